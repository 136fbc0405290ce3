// Arbitrary bytes typed at the three survey screens, then the analysis.
//
// On every input: the screens end; a survey is valid exactly when every answer
// was in range and some heated area is left; only a valid one has a report,
// which fits its buffer and never shows a figure that is no number; and every
// failure has its message.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "console.h"
#include "pcshell.h"

namespace {

// The accepted range of each whole-number answer, in item order.
struct bounds {
    std::int16_t thermopt::link::*field;
    int lower;
    int upper;
};
const bounds accepted[] = {
    {&thermopt::link::daytime_temp, 40, 100},
    {&thermopt::link::nighttime_temp, 40, 100},
    {&thermopt::link::attic_insulation_inches, 0, 18},
    {&thermopt::link::wall_insulation_inches, 0, 6},
    {&thermopt::link::storm_window_percent, 0, 99},
    {&thermopt::link::unheated_rooms, 0, 6},
    {&thermopt::link::fuel_type, 1, 4},
    {&thermopt::link::heat_type, 1, 5},
    {&thermopt::link::furnace_age, 1, 3},
    {&thermopt::link::last_tune_up, 1, 2},
    {&thermopt::link::drafts, 1, 4},
    {&thermopt::link::window_coverage, 1, 3},
    {&thermopt::link::square_feet, 100, 30000},
    {&thermopt::link::wall_material, 1, 3},
    {&thermopt::link::basement_type, 1, 2},
    {&thermopt::link::heating_zone, 1, 6},
};

bool all_in_range(const thermopt::link& shell) {
    for (const bounds& b : accepted) {
        const int value = shell.*b.field;
        if (value < b.lower || value > b.upper) {
            return false;
        }
    }
    // one to four whole stories, with any fraction, and some heated area left
    return shell.story_height >= 1.0F && shell.story_height < 5.0F &&
           shell.square_feet > 120 * shell.unheated_rooms;
}

bool shows_non_number(const char* report) {
    for (const char* bad : {"nan", "NAN", "INF"}) {
        if (std::strstr(report, bad) != nullptr) {
            return true;
        }
    }
    for (const char* at = std::strstr(report, "inf"); at != nullptr;
         at = std::strstr(at + 1, "inf")) {
        if (std::strncmp(at, "infiltration", 12) != 0) {
            return true;
        }
    }
    return false;
}

char fuzz_dir[256];
char typed_path[4096];

// The scratch directory goes when the fuzzer ends.
void remove_scratch() {
    unlink(typed_path);
    rmdir(fuzz_dir);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // a directory of its own, in memory where the machine has it
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::snprintf(fuzz_dir, sizeof fuzz_dir, "%s/thermopt-fuzz-XXXXXX", base);
    if (mkdtemp(fuzz_dir) == nullptr || chdir(fuzz_dir) != 0) {
        std::abort();
    }
    std::snprintf(typed_path, sizeof typed_path, "%s/typed", fuzz_dir);
    std::atexit(remove_scratch);
    // the screens are not what is checked here
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = open(typed_path, O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        std::abort();
    }
    thermopt::console::read_from(fd);
    unlink("printout.txt");

    thermopt::link shell = thermopt::default_answers;
    thermopt::write_screen_1(shell);
    thermopt::write_screen_2(shell);
    thermopt::write_screen_3(shell);
    std::fflush(stdout);
    close(fd);
    const bool valid = all_in_range(shell);
    static thermopt::audit_result result;
    thermopt::audit(shell, result);

    if (result.valid != valid || (result.failure_count == 0) != valid) {
        std::fprintf(stderr, "audit says %s with %d failures for answers %s\n",
                     result.valid ? "valid" : "invalid", result.failure_count,
                     valid ? "in range" : "out of range");
        std::abort();
    }
    static char text[thermopt::report_capacity];
    const int n = thermopt::render_report(result, text, sizeof text);
    if ((n >= 0) != valid || n >= static_cast<int>(sizeof text)) {
        std::fprintf(stderr, "report of %d bytes for a %s survey\n", n,
                     valid ? "valid" : "invalid");
        std::abort();
    }
    if (n >= 0 && shows_non_number(text)) {
        std::fprintf(stderr, "report shows a figure that is no number\n");
        std::abort();
    }
    for (int i = 0; i < result.failure_count; ++i) {
        char message[256];
        const int length = thermopt::describe_failure(result, i, message, sizeof message);
        if (length <= 0 || length >= static_cast<int>(sizeof message)) {
            std::abort();
        }
    }
    return 0;
}
