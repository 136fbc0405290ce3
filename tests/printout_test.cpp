// The report file: its text, and that a failed write never costs the user
// the report an earlier run left.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "support.h"
#include "thermopt.h"

using survey = thermopt::link;
using thermopt::default_answers;
using thermopt::out;
using thermopt_test::capture_stdout;
using thermopt_test::directory_listing;
using thermopt_test::drain;
using thermopt_test::read_file;
using thermopt_test::write_file;

namespace {

const std::string golden_dir = THERMOPT_GOLDEN_DIR;

class Report : public thermopt_test::ScratchDirectory {
protected:
    // The default analysis; returns its status.
    int analyse(survey shell = default_answers) {
        out output = {};
        int status = -1;
        printed = capture_stdout([&] { status = thermopt::heat_loss(shell, output); });
        return status;
    }
    std::string printed;
};

TEST_F(Report, DefaultReportByteForByte) {
    write_file("printout.txt", std::string(20000, 'x'));  // an earlier, longer report
    ASSERT_EQ(analyse(), 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(read_file("printout.txt"), read_file(golden_dir + "/default_report.txt"));
    EXPECT_EQ(directory_listing("."), "printout.txt\n");
}

TEST_F(Report, NewReportHasTheModeOfANewFile) {
    for (const mode_t mask : {022, 077, 002}) {
        SCOPED_TRACE(mask);
        const mode_t before = umask(mask);
        const int status = analyse();
        umask(before);
        ASSERT_EQ(status, 0);
        struct stat info = {};
        ASSERT_EQ(stat("printout.txt", &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
    }
}

TEST_F(Report, StoryHeightWithOneDecimal) {
    for (const auto& [height, line] : {std::pair{1.5F, " story height: \t1.5 \n\n"},
                                       std::pair{4.0F, " story height: \t4.0 \n\n"},
                                       std::pair{4.96F, " story height: \t5.0 \n\n"}}) {
        survey shell = default_answers;
        shell.story_height = height;
        ASSERT_EQ(analyse(shell), 0);
        EXPECT_NE(read_file("printout.txt").find(line), std::string::npos) << line;
    }
}

// The report written from hand-made result rows.
std::string report_of(const out& output) {
    thermopt::building actual = {};
    actual.adj_degree_days = 6100.0;
    actual.energy_cost = 5.7e-06;
    EXPECT_TRUE(thermopt::write_printout_file(default_answers, output, actual));
    return read_file("printout.txt");
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(Report, AtticAndWallParagraphsReadTheirCodesTheOppositeWay) {
    out output = {};
    output.attic_insulation = {0, 0, 222.96, 7.6, 3.14, 1.0};
    output.wall_insulation = {0, 0, 500.0, 2.4, 20.0, 1.0};
    std::string report = report_of(output);
    EXPECT_TRUE(has(report, "cut about 8 percent"));
    EXPECT_TRUE(has(report, "approximately $223 and would pay for\nitself in 3.1 years."));
    EXPECT_TRUE(has(report, "The existing wall insulation is adequate"));

    output.attic_insulation.code = 2.0;
    output.wall_insulation.code = 2.0;
    report = report_of(output);
    EXPECT_TRUE(has(report, "The existing attic insulation is adequate."));
    EXPECT_TRUE(has(report,
                    "WALL INSULATION\n\nA retrofit to the existing wall insulation is "
                    "recommended. If the\nR value were raised to the equivalent of 3 "
                    "inches of fiberglass then\nyou would cut about 2 percent"));
    EXPECT_TRUE(has(report, "$500 and would pay for\nitself in 20.0 years.\n\nWINDOWS"));
}

TEST_F(Report, EveryRecommendationWithItsOwnFigures) {
    out output = {};
    output.yearly_usage = {0, 0, 1234.4, 101.2, 1.0, 0.0};
    output.attic_insulation = {0, 0, 1, 1, 1, 2.0};
    output.wall_insulation = {0, 0, 101.0, 11.0, 1.14, 2.0};
    output.storm_windows = {0, 0, 50.0, 12.0, 2.24, 2.0};
    output.floor_insulation = {0, 0, 103.0, 13.0, 3.34, 2.0};
    output.caulk_and_seal = {0, 0, 75.0, 14.0, 4.44, 2.0};
    output.furnace_tune = {0, 0, 60.0, 15.0, 5.54, 2.0};
    output.setback_temp = {0, 0, 80.0, 16.0, 6.64, 2.0};
    const std::string report = report_of(output);
    EXPECT_TRUE(has(report, "about $1234. Compare"));
    EXPECT_TRUE(has(report, "subtract about 20% for the hot water"));
    EXPECT_TRUE(has(report, "be 101 percent of the ideal"));

    // each paragraph in its place, with the figures of its own row
    const char* const paragraphs[] = {
        "ATTIC INSULATION\n\nThe existing attic insulation is adequate.",
        "WALL INSULATION\n\nA retrofit to the existing wall insulation is recommended.",
        "about 11 percent from your seasonal heating costs.\nThis retrofit would cost "
        "approximately $101 and would pay for\nitself in 1.1 years.",
        "WINDOWS\n\nA retrofit",
        "about 12 percent from your seasonal heating costs.\nThis retrofit would cost "
        "approximately $50 per window, and each\nwindow would pay for itself in 2.2 years.",
        "FLOOR INSULATION\n\nA retrofit",
        "about 13 percent from your\nseasonal heating costs. The retrofit would cost "
        "approximately $103\nand would pay for itself in 3.3 years.",
        "SEAL AND WEATHERSTRIP\n\nA complete sealing",
        "cut about 14 percent from your seasonal heating costs.\nThis retrofit would cost "
        "approximately $75 and would pay for\nitself in 4.4 years.",
        "FURNACE TUNE-UP\n\nA furnace tune-up",
        "about 15 percent from your seasonal heating costs. A tune-up would\ncost "
        "approximately $60 and would pay for itself in 5.5 years.",
        "INDOOR TEMPERATURES\n\nIf the daytime",
        "you would cut about 16 percent from your\nseasonal heating costs. An automatic "
        "thermostat would cost\napproximately $80 and would pay for itself in 6.6 years.\n\n",
    };
    std::size_t at = 0;
    for (const char* paragraph : paragraphs) {
        const auto found = report.find(paragraph, at);
        ASSERT_NE(found, std::string::npos) << paragraph;
        at = found + std::strlen(paragraph);
    }
    EXPECT_EQ(at, report.size());  // nothing after the last paragraph
}

// A run in a child process, so that a file-size limit or a removed directory
// cannot touch the tests; `prepare` runs in the child first.
struct child_run {
    int status;
    std::string printed;  // standard output
    std::string reason;   // standard error
};

// The child writes into pipes, which a file-size limit does not touch.
child_run run_in_child(const std::function<void()>& prepare) {
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        return {-1, "", ""};
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        prepare();
        survey shell = default_answers;
        out output = {};
        const int status = thermopt::heat_loss(shell, output);
        std::fflush(stdout);
        _exit(status);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    child_run run = {-1, drain(out_pipe[0]), drain(err_pipe[0])};
    int wait_status = 0;
    waitpid(pid, &wait_status, 0);
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
    return run;
}

TEST_F(Report, FailedWriteKeepsTheEarlierReport) {
    const struct {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"file-size limit part way",
         [] {
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit = {1000, 1000};
             setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"file-size limit at the first byte",
         [] {
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit = {0, 0};
             setrlimit(RLIMIT_FSIZE, &limit);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("printout.txt", "the earlier report\n");
        const child_run run = run_in_child(c.prepare);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.printed, "Disk error...");
        EXPECT_TRUE(has(run.reason, "File too large")) << run.reason;
        EXPECT_EQ(read_file("printout.txt"), "the earlier report\n");
        EXPECT_EQ(directory_listing("."), "printout.txt\n");  // no temporary file left
    }
}

TEST_F(Report, ReportThatCannotTakeItsPlace) {
    // something that is not a file stands where the report goes
    ASSERT_EQ(mkdir("printout.txt", 0755), 0);
    write_file("printout.txt/kept", "x");
    const child_run run = run_in_child([] {});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.printed, "Disk error...");
    EXPECT_EQ(read_file("printout.txt/kept"), "x");
    EXPECT_EQ(directory_listing("."), "printout.txt\n");
}

TEST_F(Report, CurrentDirectoryRemoved) {
    const std::string gone = dir_ + "/gone";
    ASSERT_EQ(mkdir(gone.c_str(), 0755), 0);
    const child_run run = run_in_child([&] {
        if (chdir(gone.c_str()) != 0 || rmdir(gone.c_str()) != 0) {
            _exit(99);
        }
    });
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.printed, "Disk error...");
    EXPECT_TRUE(has(run.reason, "No such file or directory")) << run.reason;
    EXPECT_EQ(directory_listing("."), "");
}

}  // namespace
