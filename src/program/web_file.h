// thermopt --web: the audit in a web browser, from the file installed with
// the program.
#ifndef THERMOPT_WEB_FILE_H
#define THERMOPT_WEB_FILE_H

#include <cstddef>

namespace thermopt {

// The exit status of --web when the browser file is not where it belongs.
constexpr int web_file_missing = 4;

// Finds the browser file for the program at `program` (the path of the
// running program): share/thermopt/thermopt.html of the prefix it is
// installed under, or thermopt.html beside it in a build folder. Writes its
// full path into `path`, at most `size` bytes with the terminating zero, and
// returns true; false when neither file can be read or the path does not fit.
bool find_web_file(const char* program, char* path, std::size_t size);

// Prints the browser file's path on standard output and, on a desktop (a
// display to show it on), opens it with xdg-open, which starts the user's
// browser. Returns 0; web_file_missing, having said so on standard error,
// when there is no browser file; report_not_written when standard output
// cannot be written. A desktop whose xdg-open cannot be started is told on
// standard error and still gets the path.
int open_web_file();

}  // namespace thermopt

#endif
