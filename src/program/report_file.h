// Writing a report file as opening it by name would, and safely: a report is
// never left cut short, and an earlier one is never lost to a failed write.
#ifndef THERMOPT_REPORT_FILE_H
#define THERMOPT_REPORT_FILE_H

#include <signal.h>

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
// place instead, and so it is when the directory refuses the rename (a file
// of another user's in a sticky directory such as /tmp): the finished
// temporary file is then copied into it and removed. Returns true once the
// file holds the whole text; on failure returns false with `error` set, and
// leaves no temporary file behind.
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
// `placed(context)`, where given, is called once the file is in its place,
// with no interrupt let through in between: to change what an interrupt says.
bool finish_replacement(replacement& file, file_error& error, void (*placed)(const void*) = nullptr,
                        const void* context = nullptr);
void abandon_replacement(replacement& file);

// For a signal handler that ends the run: removes the temporary file of a
// replacement under way, so the old file stays as it was. Returns the name
// of the file being replaced, or null when none is; `cut_short` tells
// whether it was being rewritten in place, which the end of the run may
// leave incomplete. Safe to call from a signal handler; one replacement is
// under way at a time.
const char* remove_unfinished_replacement(bool& cut_short);

// Holds back SIGINT, SIGTERM and SIGHUP for as long as it lives, then lets
// any that came meanwhile through: for the steps that make, rename or remove
// a file and tell the signal handlers so, which an interrupt may not split.
// Holds nest; each gives back the signal mask it found.
class interrupts_held {
public:
    interrupts_held();
    ~interrupts_held();
    interrupts_held(const interrupts_held&) = delete;
    interrupts_held& operator=(const interrupts_held&) = delete;

private:
    sigset_t before_;
};

// Whether the file `name` names, as opening it by name would reach it
// (standard output for "-"), is the regular file open on `fd`: the same
// device and inode. A terminal, a pipe or a device is never the same file.
bool names_open_file(const char* name, int fd);

// Whether two names, as opening them by name would reach them, are the same
// regular file: the same device and inode, or, for files not made yet, the
// same name in the same directory once symbolic links are followed.
bool same_file(const char* a, const char* b);

// The files a run reads and writes, for the one check that no output takes
// the place of an input or of another output. A run lists every input and
// output it has (an option added later joins the list) and asks
// find_file_clash before it reads or writes anything.
enum class file_role { input, output, folder };
struct named_file {
    const char* option;  // as the messages name it: "--bills", "-o", "standard output"
    const char* name;    // as given
    file_role role;
    bool dash_is_standard;  // "-" is standard input (an input) or output (an output)
};

enum class file_clash {
    none,
    one_file,         // an output names an input, or another output, by any path or link
    standard_output,  // two outputs write to standard output
    standard_input,   // two inputs read standard input
    one_stream,       // two inputs read one pipe or socket
    in_folder,        // an output lies in a folder that is to hold the documents alone
};
struct file_clash_found {
    file_clash kind;
    int first;   // the earlier in the list
    int second;  // the later
};

// The first pair of `files` that cannot both be what the run names them:
// by device and inode for files that exist (a symbolic or hard link is the
// file it reaches; "-" is the file standard input or output is), else by
// the name once the folder's links are followed. A character device such
// as /dev/null or a terminal takes any number of outputs and is an input
// beside any output; standard input and output, and a pipe or socket, are
// each one stream, which two inputs cannot share and two outputs would
// mix. A name that cannot be looked up (not there, no permission) clashes
// with nothing: opening it says what is wrong. Returns {none, -1, -1}
// where every file is its own.
file_clash_found find_file_clash(const named_file* files, int count);

// Whether the file `file` names, as writing it by name would reach it, would
// be written in the folder `folder` or in a folder under it, symbolic links
// followed; a folder not made yet counts by its name. False where either
// cannot be resolved.
bool file_in_folder(const char* file, const char* folder);

}  // namespace thermopt

#endif
