// The built program end to end: answers piped in, the report and the exit
// status out, and the ends a run can come to.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

using thermopt_test::directory_listing;
using thermopt_test::drain;
using thermopt_test::file_exists;
using thermopt_test::read_file;
using thermopt_test::write_file;

namespace {

const std::string program = THERMOPT_PROGRAM;
const std::string golden_dir = THERMOPT_GOLDEN_DIR;
const std::string closing = "\n\nThe results have been written to printout.txt...\n";
const std::string out_of_range = "\nAn input was out of range! Please try again.\n\n";
const std::string normal_text = "\x1b[0m";

struct run_result {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;
    std::string printed;
    std::string reason;
};

enum class input_kind { text, closed };

struct run_options {
    input_kind input = input_kind::text;
    std::string typed;
    rlim_t file_size_limit = RLIM_INFINITY;
    int interrupt = 0;              // a signal sent once the first screen is drawn
    bool remove_directory = false;  // the current directory removed before the start
};

// Runs the program in the current directory.
run_result run_program(const run_options& options) {
    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        return {};
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], STDIN_FILENO);
        if (options.input == input_kind::closed) {
            close(STDIN_FILENO);
        }
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        for (const int fd :
             {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) {
            close(fd);
        }
        if (options.remove_directory &&
            (mkdir("gone", 0755) != 0 || chdir("gone") != 0 || rmdir("../gone") != 0)) {
            _exit(126);
        }
        if (options.file_size_limit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {options.file_size_limit, options.file_size_limit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    run_result result;
    if (options.interrupt != 0) {
        // the first screen is on the terminal once its prompt line has come
        std::string seen;
        char buffer[4096];
        while (seen.find("\x1b[25;1H") == std::string::npos) {
            const ssize_t n = read(out_pipe[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        kill(pid, options.interrupt);
        result.printed = seen;
    } else {
        const ssize_t written = write(in_pipe[1], options.typed.data(), options.typed.size());
        EXPECT_EQ(written, static_cast<ssize_t>(options.typed.size()));
    }
    close(in_pipe[1]);
    result.printed += drain(out_pipe[0]);
    result.reason = drain(err_pipe[0]);
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    if (WIFEXITED(wait_status)) {
        result.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        result.signal = WTERMSIG(wait_status);
    }
    return result;
}

bool ends_with(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class Program : public thermopt_test::ScratchDirectory {};

TEST_F(Program, AnswersFromAFile) {
    const run_result run = run_program({input_kind::text, "C\nC\nC\n"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file("printout.txt"), read_file(golden_dir + "/default_report.txt"));
    EXPECT_TRUE(ends_with(run.printed, "\x1b[H\x1b[2J" + closing + normal_text));
    EXPECT_EQ(run.reason, "");
}

TEST_F(Program, TwoChangedAnswers) {
    const run_result run = run_program({input_kind::text, "3 12\nC\n11 1\nC\nC\n"});
    EXPECT_EQ(run.status, 0);
    const std::string report = read_file("printout.txt");
    EXPECT_NE(report.find(" attic insul inches:  12\n"), std::string::npos);
    EXPECT_NE(report.find(" drafts: (1) well sealed \n"), std::string::npos);
    EXPECT_NE(report.find("The existing attic insulation is adequate."), std::string::npos);
    EXPECT_NE(report.find("The existing infiltration rate is low enough."), std::string::npos);
}

// Every way a run ends: its status, what it prints, and what it leaves of
// an earlier report.
TEST_F(Program, EndsOfARun) {
    const struct {
        const char* name;
        run_options options;
        int status;
        int signal;
        bool new_report;
        std::string printed_end;
    } cases[] = {
        {"empty input", {input_kind::text, ""}, 0, 0, true, closing + normal_text},
        {"input closed", {input_kind::closed, ""}, 0, 0, true, closing + normal_text},
        {"end of input inside an entry",
         {input_kind::text, "C\nC\n16"},
         1,
         0,
         false,
         out_of_range + normal_text},
        {"two answers out of range",
         {input_kind::text, "1 150\n2 -1e9\nC\nC\nC\n"},
         1,
         0,
         false,
         "\x1b[H\x1b[2J" + out_of_range + out_of_range + normal_text},
        {"huge item and value",
         {input_kind::text, "C\nC\n99999999999 5\n13 1e39\n"},
         1,
         0,
         false,
         out_of_range + normal_text},
        {"report cut short",
         {input_kind::text, "", 1000},
         2,
         0,
         false,
         "Disk error..." + normal_text},
        {"no room for a single byte",
         {input_kind::text, "", 0},
         2,
         0,
         false,
         "Disk error..." + normal_text},
        {"current directory removed",
         {input_kind::text, "", RLIM_INFINITY, 0, true},
         2,
         0,
         false,
         "Disk error..." + normal_text},
        {"interrupted on screen 1",
         {input_kind::text, "", RLIM_INFINITY, SIGINT},
         -1,
         SIGINT,
         false,
         normal_text},
        {"terminated on screen 1",
         {input_kind::text, "", RLIM_INFINITY, SIGTERM},
         -1,
         SIGTERM,
         false,
         normal_text},
        {"hung up on screen 1",
         {input_kind::text, "", RLIM_INFINITY, SIGHUP},
         -1,
         SIGHUP,
         false,
         normal_text},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("printout.txt", "the earlier report\n");
        const run_result run = run_program(c.options);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(read_file("printout.txt") != "the earlier report\n", c.new_report);
        EXPECT_EQ(directory_listing("."), "printout.txt\n");
        EXPECT_TRUE(ends_with(run.printed, c.printed_end))
            << run.printed.substr(run.printed.size() > 200 ? run.printed.size() - 200 : 0);
        EXPECT_EQ(run.printed.find(closing) != std::string::npos, c.status == 0);
    }
}

// Every bound typed at the screens, and numbers that a 16-bit wrap-around
// would turn into valid answers.
TEST_F(Program, TypedAnswersAtAndPastEveryBound) {
    struct bound {
        int item;
        int lower;
        int upper;
    };
    const bound bounds[] = {{1, 40, 100}, {2, 40, 100}, {3, 0, 18},       {4, 0, 6},  {5, 0, 99},
                            {6, 0, 6},    {7, 1, 4},    {8, 1, 5},        {9, 1, 3},  {10, 1, 2},
                            {11, 1, 4},   {12, 1, 3},   {13, 100, 30000}, {14, 1, 3}, {15, 1, 2},
                            {16, 1, 4},   {17, 1, 6}};
    struct typed_case {
        std::string entry;
        int status;
    };
    std::vector<typed_case> cases;
    for (const bound& b : bounds) {
        const std::string item = std::to_string(b.item) + " ";
        cases.push_back({item + std::to_string(b.lower - 1), 1});
        cases.push_back({item + std::to_string(b.lower), 0});
        cases.push_back({item + std::to_string(b.upper), 0});
        cases.push_back({item + std::to_string(b.upper + 1), 1});
        cases.push_back({item + std::to_string(b.upper) + ".999", 0});  // truncated to the bound
        cases.push_back({item + std::to_string(b.lower + 65536), 1});
        cases.push_back({item + "1e30", 1});
        cases.push_back({item + "-1e30", 1});
    }
    const typed_case more[] = {
        {"16 4.999999", 0},
        {"16 4.9999999", 1},  // the nearest single is 5
        {"16 0.99999", 1},
        {"16 -0.5", 1},
        {"16 1e-45", 1},
        {"13 65636", 1},
        {"1 65601", 1},
        {"65539 12", 0},  // no item 3
        {"99999999999999999999 5", 0},
        {"-65533 5", 0},
    };
    cases.insert(cases.end(), std::begin(more), std::end(more));
    for (const typed_case& c : cases) {
        SCOPED_TRACE(c.entry);
        // the entry on whichever screen holds its item, the others ended
        const int item = std::atoi(c.entry.c_str());
        const int screen = item >= 1 && item <= 6 ? 0 : item >= 7 && item <= 12 ? 1 : 2;
        std::string typed;
        for (int s = 0; s < 3; ++s) {
            typed += (s == screen ? c.entry + "\n" : "") + "C\n";
        }
        unlink("printout.txt");
        const run_result run = run_program({input_kind::text, typed});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(file_exists("printout.txt"), c.status == 0);
        if (c.entry == "65539 12") {
            EXPECT_NE(read_file("printout.txt").find(" attic insul inches:  6\n"),
                      std::string::npos);
        }
    }
}

}  // namespace
