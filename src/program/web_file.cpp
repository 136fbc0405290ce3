// thermopt --web: the browser file found from where the program runs, shown
// by its path and opened in the desktop's browser.
#include "web_file.h"

#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pcshell.h"

namespace thermopt {

namespace {

bool readable(const char* path) { return access(path, R_OK) == 0; }

// Whether there is a display for a browser to open on.
bool on_a_desktop() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

}  // namespace

bool find_web_file(const char* program, char* path, std::size_t size) {
    const char* slash = std::strrchr(program, '/');
    if (slash == nullptr) {
        return false;
    }
    const int folder = static_cast<int>(slash - program);
    // installed under a prefix, then beside the program in a build folder
    const char* const places[] = {"/../share/thermopt/thermopt.html", "/thermopt.html"};
    for (const char* place : places) {
        char candidate[PATH_MAX];
        const int n = std::snprintf(candidate, sizeof candidate, "%.*s%s", folder, program, place);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof candidate || !readable(candidate)) {
            continue;
        }
        char resolved[PATH_MAX];
        if (realpath(candidate, resolved) == nullptr || std::strlen(resolved) >= size) {
            continue;
        }
        std::memcpy(path, resolved, std::strlen(resolved) + 1);
        return true;
    }
    return false;
}

int open_web_file() {
    // the running program, whatever path or link started it
    char program[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", program, sizeof program - 1);
    program[n > 0 ? n : 0] = '\0';
    char path[PATH_MAX];
    if (n <= 0 || !find_web_file(program, path, sizeof path)) {
        (void)std::fprintf(stderr,
                           "thermopt: the browser file thermopt.html is not installed with "
                           "this program (looked in share/thermopt/ beside its folder)\n");
        return web_file_missing;
    }
    if (std::printf("%s\n", path) < 0 || std::fflush(stdout) != 0) {
        return report_not_written;
    }
    if (!on_a_desktop()) {
        return report_written;
    }
    // the path is one argument of its own: no shell reads it
    char opener[] = "xdg-open";
    char* const args[] = {opener, path, nullptr};
    pid_t child = 0;
    const int failed = posix_spawnp(&child, opener, nullptr, nullptr, args, environ);
    if (failed != 0) {
        (void)std::fprintf(stderr, "thermopt: xdg-open: %s; open the file above in a browser\n",
                           std::strerror(failed));
    }
    return report_written;
}

}  // namespace thermopt
