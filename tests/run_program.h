// Runs the built program as a user runs it: its input, its arguments, its
// limits and its user chosen, its exit, output and error output read back.
#ifndef THERMOPT_TESTS_RUN_PROGRAM_H
#define THERMOPT_TESTS_RUN_PROGRAM_H

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace thermopt_test {

const std::string program = THERMOPT_PROGRAM;

struct run_result {
    int status = -1;  // exit status, or -1 when ended by a signal
    int signal = 0;
    std::string printed;
    std::string reason;
};

enum class input_kind { text, closed, directory };

struct run_options {
    input_kind input = input_kind::text;
    std::string typed;
    rlim_t file_size_limit = RLIM_INFINITY;
    int interrupt = 0;              // a signal sent once the first screen is drawn
    bool remove_directory = false;  // the current directory removed before the start
    std::vector<std::string> args = {};
    bool as_nobody = false;  // run as the unprivileged user nobody
    mode_t mask = 022;
    std::vector<std::string> environment = {};  // NAME=VALUE added for the run
    // run through sh -c instead, with the program's path in $THERMOPT
    std::string shell_command = "";
    // with `interrupt`: the signal is sent, with the input still open, once
    // a file whose name starts with this stands in the current directory
    std::string interrupt_when_file = "";
};

// Whether a name in `dir` starts with `prefix`.
inline bool name_starting_with(const std::string& dir, const std::string& prefix) {
    return directory_listing(dir).find("\n" + prefix) != std::string::npos ||
           directory_listing(dir).compare(0, prefix.size(), prefix) == 0;
}

constexpr uid_t nobody = 65534;

// Whether this process may run the program as another user.
inline bool can_drop_privileges() { return geteuid() == 0; }

// The program as the user nobody can start it. The build may lie where
// nobody cannot reach it (a checkout under a private home directory such as
// /root), so nobody gets a copy of its own in a directory of /tmp that every
// user may enter; the copy is removed when the tests end. Empty, with the
// reason in `why`, when no such copy can be made or nobody cannot run it.
inline const std::string& program_for_nobody(std::string& why) {
    static std::string path;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        static char dir[] = "/tmp/thermopt-program-XXXXXX";
        if (mkdtemp(dir) == nullptr || chmod(dir, 0755) != 0) {
            failure =
                std::string("cannot make a directory for nobody in /tmp: ") + std::strerror(errno);
        } else {
            const std::string target = std::string(dir) + "/thermopt";
            const std::string command =
                "cp '" + program + "' '" + target + "' && chmod 0755 '" + target + "'";
            if (std::system(command.c_str()) != 0) {
                failure = "cannot copy the program to " + target;
            } else {
                std::atexit([] {
                    const std::string remove = std::string("rm -rf '") + dir + "'";
                    const int removed = std::system(remove.c_str());
                    (void)removed;
                });
                // nobody must be able to start it from there
                const pid_t pid = fork();
                if (pid == 0) {
                    _exit(setgroups(0, nullptr) == 0 && setgid(nobody) == 0 &&
                                  setuid(nobody) == 0 && access(target.c_str(), X_OK) == 0
                              ? 0
                              : 1);
                }
                int status = 0;
                if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
                    WEXITSTATUS(status) != 0) {
                    failure = "the user nobody cannot run " + target;
                } else {
                    path = target;
                }
            }
        }
    }
    why = failure;
    return path;
}

// Runs the program in the current directory.
inline run_result run_program(const run_options& options) {
    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        ADD_FAILURE() << "no pipes";
        return {};
    }
    std::string why;
    const std::string start = options.as_nobody ? program_for_nobody(why) : program;
    if (start.empty()) {
        ADD_FAILURE() << why;
        return {};
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        // a session of its own, with no terminal: the run never reaches the
        // terminal the tests were started from
        setsid();
        dup2(in_pipe[0], STDIN_FILENO);
        if (options.input == input_kind::closed) {
            close(STDIN_FILENO);
        } else if (options.input == input_kind::directory) {
            const int fd = open("/", O_RDONLY | O_DIRECTORY);
            dup2(fd, STDIN_FILENO);
            close(fd);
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
        if (options.as_nobody &&
            (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0)) {
            _exit(125);
        }
        umask(options.mask);
        for (const std::string& setting : options.environment) {
            putenv(const_cast<char*>(setting.c_str()));
        }
        if (!options.shell_command.empty()) {
            setenv("THERMOPT", start.c_str(), 1);
            execl("/bin/sh", "sh", "-c", options.shell_command.c_str(), nullptr);
        }
        std::vector<char*> argv = {const_cast<char*>(start.c_str())};
        for (const std::string& arg : options.args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(start.c_str(), argv.data());
        const std::string why = "cannot start " + start + ": " + std::strerror(errno) + "\n";
        (void)!write(STDERR_FILENO, why.data(), why.size());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    run_result result;
    if (options.interrupt != 0 && !options.interrupt_when_file.empty()) {
        std::signal(SIGPIPE, SIG_IGN);
        const ssize_t written = write(in_pipe[1], options.typed.data(), options.typed.size());
        EXPECT_EQ(written, static_cast<ssize_t>(options.typed.size()));
        for (int i = 0; i < 1000 && !name_starting_with(".", options.interrupt_when_file); ++i) {
            usleep(10000);
        }
        EXPECT_TRUE(name_starting_with(".", options.interrupt_when_file))
            << "no file " << options.interrupt_when_file << "...";
        kill(pid, options.interrupt);
    } else if (options.interrupt != 0) {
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
        // a run that ends before it reads all its input (a refused option
        // ends at once) closes it: the rest is not written, and that is no
        // fault of the run's
        std::signal(SIGPIPE, SIG_IGN);
        std::size_t written = 0;
        while (written < options.typed.size()) {
            const ssize_t n =
                write(in_pipe[1], options.typed.data() + written, options.typed.size() - written);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                EXPECT_TRUE(errno == EPIPE || options.input != input_kind::text)
                    << "writing the run's input: " << std::strerror(errno);
                break;
            }
            written += static_cast<std::size_t>(n);
        }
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

// The lines of `text`, without their line feeds.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace thermopt_test

#endif
