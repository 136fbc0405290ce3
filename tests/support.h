// Shared fixtures of the tests: a scratch directory to run the audit in, and
// the capture of what a call prints on standard output.
#ifndef THERMOPT_TESTS_SUPPORT_H
#define THERMOPT_TESTS_SUPPORT_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace thermopt_test {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

inline void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a directory, sorted, one per line.
inline std::string directory_listing(const std::string& dir) {
    std::string command = "ls -A '" + dir + "'";
    std::FILE* p = popen(command.c_str(), "r");
    std::string names;
    char buffer[256];
    while (p != nullptr && std::fgets(buffer, sizeof buffer, p) != nullptr) {
        names += buffer;
    }
    if (p != nullptr) {
        pclose(p);
    }
    return names;
}

// Whether a report shows a figure that is no number ("infiltration" is a word).
inline bool shows_non_number(const std::string& report) {
    for (const char* bad : {"nan", "NAN", "INF"}) {
        if (report.find(bad) != std::string::npos) {
            return true;
        }
    }
    for (auto at = report.find("inf"); at != std::string::npos; at = report.find("inf", at + 1)) {
        if (report.compare(at, 12, "infiltration") != 0) {
            return true;
        }
    }
    return false;
}

// Runs each test in a new empty directory of its own, removed afterwards.
class ScratchDirectory : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/thermopt-test-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir_ = name;
        ASSERT_NE(getcwd(previous_, sizeof previous_), nullptr);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override {
        ASSERT_EQ(chdir(previous_), 0);
        std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string dir_;
    char previous_[4096] = {};
};

// Ends the test run at once: a check that went on could pass on nothing.
[[noreturn]] inline void cannot_go_on(const char* what) {
    std::perror(what);
    std::abort();
}

// What `call` prints on standard output; the test's own output is unaffected.
// A capture that cannot be set up or read back ends the run loudly.
inline std::string capture_stdout(const std::function<void()>& call) {
    std::fflush(stdout);
    char name[] = "/tmp/thermopt-out-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        cannot_go_on("capture_stdout: mkstemp");
    }
    const int saved = dup(STDOUT_FILENO);
    if (saved < 0 || dup2(fd, STDOUT_FILENO) < 0) {
        cannot_go_on("capture_stdout: dup");
    }
    call();
    std::fflush(stdout);
    if (dup2(saved, STDOUT_FILENO) < 0) {
        cannot_go_on("capture_stdout: dup2");
    }
    close(saved);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    for (off_t at = 0; (n = pread(fd, buffer, sizeof buffer, at)) > 0; at += n) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    if (n < 0) {
        cannot_go_on("capture_stdout: pread");
    }
    close(fd);
    unlink(name);
    return text;
}

// Everything left to read from a descriptor, which is then closed.
inline std::string drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return text;
}

// The fields of a CSV line, a quoted one unquoted ("calibrated, not
// weather-normalised" holds a comma).
inline std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// How often `part` stands in `text`.
inline int count_of(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// A descriptor that reads `text` and then meets the end of input.
inline int input_of(const std::string& text) {
    int ends[2];
    if (pipe(ends) != 0) {
        return -1;
    }
    const ssize_t written = write(ends[1], text.data(), text.size());
    close(ends[1]);
    return written == static_cast<ssize_t>(text.size()) ? ends[0] : -1;
}

}  // namespace thermopt_test

#endif
