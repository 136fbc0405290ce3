// The batch inside a process that goes on after it: every way a batch ends
// gives back the descriptor of its input.
#include <dirent.h>

#include <string>

#include <gtest/gtest.h>

#include "batch.h"
#include "support.h"

namespace {

// The descriptors this process has open.
int open_descriptors() {
    int n = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) {
        return -1;
    }
    while (readdir(dir) != nullptr) {
        ++n;
    }
    closedir(dir);
    return n;
}

class BatchDescriptors : public thermopt_test::ScratchDirectory {};

TEST_F(BatchDescriptors, EveryEndClosesTheInput) {
    const struct {
        const char* name;
        const char* csv;
        const char* report;  // -o, or null for standard output
        int status;
    } cases[] = {
        {"an empty file", "", nullptr, 64},
        {"an unknown column", "colour\nred\n", nullptr, 64},
        {"a header of 65 fields",
         ",,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,\n", nullptr, 64},
        {"input file is output file", "id\na\n", "houses.csv", 64},
        {"results that cannot be written", "id\na\n", "no-such-directory/results.csv", 2},
        {"every row audited", "id\na\n", "results.csv", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        thermopt_test::write_file("houses.csv", c.csv);
        thermopt::options chosen;
        chosen.batch = "houses.csv";
        if (c.report != nullptr) {
            chosen.report = c.report;
            chosen.report_chosen = true;
        }
        const int before = open_descriptors();
        int status = -1;
        const std::string printed =
            thermopt_test::capture_stdout([&] { status = thermopt::run_batch(chosen); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(open_descriptors(), before);
    }
}

}  // namespace
