// Writing a report file as opening it by name would, and safely: a report is
// never left cut short, and an earlier one is never lost to a failed write.
#ifndef THERMOPT_REPORT_FILE_H
#define THERMOPT_REPORT_FILE_H

#include <cstddef>

namespace thermopt {

// Why a file could not be written: the step that failed ("cannot create",
// "cannot write", "cannot replace") and the error number.
struct file_error {
    const char* what;
    int reason;
};

// Puts `size` bytes of `data` into the file `path` names, as opening it by
// name for writing would: a symbolic link is followed to the file it finally
// names (a link to a missing file creates that file), and a file this user may
// not write is refused and left untouched. An existing file keeps its
// permission bits (and its owner and group where the process may set them); a
// new one gets 0666 less the umask. The new text goes to a temporary file in
// the same directory that takes the old one's place only once it is on the
// disk; where no temporary file can be made there (the directory is not
// writable), or the file has a second hard link, the file is rewritten in
// place instead. Returns true once the file holds the whole text; on failure
// returns false with `error` set, and leaves no temporary file behind.
bool replace_file(const char* path, const char* data, std::size_t size, file_error& error);

// The same replacement for a text written a piece at a time: begin, write
// the pieces, then finish, which puts the whole text in the file's place, or
// abandon, which leaves the old file as it was (a file rewritten in place has
// lost its old text by then). Each returns false with `error` set on failure,
// and the replacement is then over: nothing more is to be called.
struct replacement {
    int fd;
    bool in_place;
    bool regular;
    char temp_name[4096];
    char target[4096];
};
bool begin_replacement(const char* path, replacement& file, file_error& error);
bool write_replacement(replacement& file, const char* data, std::size_t size, file_error& error);
bool finish_replacement(replacement& file, file_error& error);
void abandon_replacement(replacement& file);

}  // namespace thermopt

#endif
