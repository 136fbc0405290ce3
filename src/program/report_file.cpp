// The safe replacement of a report file.
#include "report_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace thermopt {

namespace {

// Writes all of `data` to `fd`; 0 or the error.
int write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : EIO;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

bool fail(file_error& error, const char* what, int reason) {
    error = {what, reason};
    return false;
}

// The replacement under way, for a signal handler: the temporary file to
// remove, or the file being rewritten in place. `state` is set only once
// the names are complete, and cleared before they change.
struct unfinished_file {
    char temp_name[4096];
    char target[4096];
    volatile sig_atomic_t state;  // no_file, temporary_file or file_in_place
};
enum : sig_atomic_t { no_file, temporary_file, file_in_place };
unfinished_file unfinished = {{}, {}, no_file};

void mark_unfinished(const replacement& file, sig_atomic_t state);

// The name a chain of symbolic links starting at `path` finally comes to, in
// `target`; a link to a missing file ends at the missing name. False when the
// chain loops, runs too long or names something too long.
bool follow_links(const char* path, char (&target)[4096], int& reason) {
    const std::size_t length = std::strlen(path);
    if (length >= sizeof target) {
        reason = ENAMETOOLONG;
        return false;
    }
    std::memcpy(target, path, length + 1);
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info = {};
        if (lstat(target, &info) != 0 || !S_ISLNK(info.st_mode)) {
            return true;
        }
        char link_text[PATH_MAX];
        const ssize_t n = readlink(target, link_text, sizeof link_text - 1);
        if (n < 0) {
            reason = errno;
            return false;
        }
        link_text[n] = '\0';
        if (link_text[0] == '/') {
            std::memcpy(target, link_text, static_cast<std::size_t>(n) + 1);
            continue;
        }
        // a relative link is read from the directory the link stands in
        char* slash = std::strrchr(target, '/');
        const std::size_t keep =
            slash != nullptr ? static_cast<std::size_t>(slash - target) + 1 : 0;
        if (keep + static_cast<std::size_t>(n) >= sizeof target) {
            reason = ENAMETOOLONG;
            return false;
        }
        std::memcpy(target + keep, link_text, static_cast<std::size_t>(n) + 1);
    }
    reason = ELOOP;
    return false;
}

// The new file's temporary name, beside `target`: same directory, the file
// name with a suffix that mkstemp fills; a file name too long to take the
// suffix within the system's limit of a name is cut short for it.
bool temporary_name(const char* target, char (&name)[4096]) {
    constexpr std::size_t name_max = 255;  // bytes of one name, NAME_MAX
    constexpr std::size_t suffix = 7;      // ".XXXXXX"
    const char* slash = std::strrchr(target, '/');
    const std::size_t directory =
        slash != nullptr ? static_cast<std::size_t>(slash - target) + 1 : 0;
    const std::size_t base = std::strlen(target) - directory;
    const int kept =
        static_cast<int>(directory + (base + suffix > name_max ? name_max - suffix : base));
    return std::snprintf(name, sizeof name, "%.*s.XXXXXX", kept, target) <
           static_cast<int>(sizeof name);
}

}  // namespace

interrupts_held::interrupts_held() : before_() {
    sigset_t held = {};
    // neither can fail for these signals and a set of this process's own
    (void)sigemptyset(&held);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        (void)sigaddset(&held, sig);
    }
    (void)sigprocmask(SIG_BLOCK, &held, &before_);
}

interrupts_held::~interrupts_held() { (void)sigprocmask(SIG_SETMASK, &before_, nullptr); }

namespace {

void mark_unfinished(const replacement& file, sig_atomic_t state) {
    const interrupts_held held;
    unfinished.state = no_file;
    std::memcpy(unfinished.temp_name, file.temp_name, sizeof unfinished.temp_name);
    std::memcpy(unfinished.target, file.target, sizeof unfinished.target);
    unfinished.state = state;
}

}  // namespace

bool begin_replacement(const char* path, replacement& file, file_error& error) {
    file.fd = -1;
    file.in_place = false;
    file.regular = true;
    file.temp_name[0] = '\0';
    int reason = 0;
    if (!follow_links(path, file.target, reason)) {
        return fail(error, "cannot create", reason);
    }

    // An existing file is opened as opening it by name would: a file this
    // user may not write is refused here and left as it is.
    struct stat info = {};
    const int existing = open(file.target, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (existing < 0 && errno != ENOENT) {
        return fail(error, "cannot write", errno);
    }
    if (existing >= 0 && fstat(existing, &info) != 0) {
        reason = errno;
        close(existing);
        return fail(error, "cannot write", reason);
    }
    // A device or pipe is written as it is; a second hard link would be lost
    // to a new file, so the one file both names share is rewritten; so is a
    // file beside which no new file can be made.
    bool in_place = existing >= 0 && (!S_ISREG(info.st_mode) || info.st_nlink > 1);
    // from the moment the temporary file exists, the signal handlers know it
    const interrupts_held held;
    if (!in_place) {
        if (!temporary_name(file.target, file.temp_name)) {
            reason = ENAMETOOLONG;
        } else if ((file.fd = mkstemp(file.temp_name)) < 0) {
            reason = errno;
            in_place = existing >= 0 && (reason == EACCES || reason == EPERM || reason == EROFS);
        }
        if (file.fd < 0 && !in_place) {
            if (existing >= 0) {
                close(existing);
            }
            return fail(error, "cannot create", reason);
        }
    }
    if (in_place) {
        file.temp_name[0] = '\0';
        file.in_place = true;
        file.regular = S_ISREG(info.st_mode);
        file.fd = existing;
        if (file.regular) {
            mark_unfinished(file, file_in_place);
        }
        if (file.regular && ftruncate(file.fd, 0) != 0) {
            reason = errno;
            abandon_replacement(file);
            return fail(error, "cannot write", reason);
        }
        return true;
    }
    mark_unfinished(file, temporary_file);
    if (existing >= 0) {
        close(existing);
    }

    // The old file's protections, or those of any newly created file. The
    // owner first: a change of owner may clear the mode's set-id bits.
    mode_t mode = 0;
    if (existing >= 0) {
        if (fchown(file.fd, info.st_uid, info.st_gid) != 0) {
            // an ordinary user may still give the file the old group; where
            // not, the file is the user's own with the user's group
            const int kept_group = fchown(file.fd, static_cast<uid_t>(-1), info.st_gid);
            (void)kept_group;
        }
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (fchmod(file.fd, mode) != 0) {
        reason = errno;
        abandon_replacement(file);
        return fail(error, "cannot create", reason);
    }
    return true;
}

bool write_replacement(replacement& file, const char* data, std::size_t size, file_error& error) {
    const int reason = write_all(file.fd, data, size);
    if (reason != 0) {
        abandon_replacement(file);
        return fail(error, "cannot write", reason);
    }
    return true;
}

namespace {

// Copies the finished temporary file into the file it was to replace, in
// place: for a directory that lets this user make a file but not rename it
// over the old one (another user's file in a sticky directory). The file is
// opened as opening it by name would, so only a file this user may write
// is changed. Returns 0 or the error, with the step that failed in `what`.
int copy_in_place(const replacement& file, const char*& what) {
    what = "cannot read the temporary file";
    const int from = open(file.temp_name, O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        return errno;
    }
    what = "cannot write in place";
    const int to = open(file.target, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    int reason = to < 0 ? errno : 0;
    if (reason == 0 && ftruncate(to, 0) != 0) {
        reason = errno;
    }
    char buffer[1 << 16];
    while (reason == 0) {
        const ssize_t n = read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            what = "cannot read the temporary file";
            reason = errno;
        } else if (n == 0) {
            break;
        } else {
            reason = write_all(to, buffer, static_cast<std::size_t>(n));
        }
    }
    if (reason == 0 && fsync(to) != 0) {
        reason = errno;
    }
    if (to >= 0 && close(to) != 0 && reason == 0) {
        reason = errno;
    }
    close(from);
    return reason;
}

}  // namespace

bool finish_replacement(replacement& file, file_error& error, void (*placed)(const void*),
                        const void* context) {
    // a terminal or a pipe has no disk to reach
    int reason = file.regular && fsync(file.fd) != 0 ? errno : 0;
    // a failing close can be the first word of a failed write (on a network
    // file system), so it counts
    if (close(file.fd) != 0 && reason == 0) {
        reason = errno;
    }
    file.fd = -1;
    if (reason != 0) {
        abandon_replacement(file);
        return fail(error, "cannot write", reason);
    }
    {
        // the file in its place and the handlers told so, with no interrupt
        // between
        const interrupts_held held;
        if (file.in_place || std::rename(file.temp_name, file.target) == 0) {
            unfinished.state = no_file;
            if (placed != nullptr) {
                placed(context);
            }
            return true;
        }
        reason = errno;
    }
    const char* what = "cannot replace";
    if (reason == EPERM || reason == EACCES || reason == EBUSY) {
        // the directory refuses the rename: the file is written in place
        mark_unfinished(file, file_in_place);
        reason = copy_in_place(file, what);
    }
    {
        const interrupts_held held;
        abandon_replacement(file);
        if (reason == 0 && placed != nullptr) {
            placed(context);
        }
    }
    return reason == 0 || fail(error, what, reason);
}

void abandon_replacement(replacement& file) {
    const interrupts_held held;
    unfinished.state = no_file;
    if (file.fd >= 0) {
        close(file.fd);
        file.fd = -1;
    }
    if (file.temp_name[0] != '\0') {
        unlink(file.temp_name);
        file.temp_name[0] = '\0';
    }
}

const char* remove_unfinished_replacement(bool& cut_short) {
    const sig_atomic_t state = unfinished.state;
    unfinished.state = no_file;
    cut_short = state == file_in_place;
    if (state != no_file && unfinished.temp_name[0] != '\0') {
        // nothing is left to do about a file that cannot be removed now
        (void)unlink(unfinished.temp_name);
    }
    return state != no_file ? unfinished.target : nullptr;
}

bool names_open_file(const char* name, int fd) {
    struct stat open_file = {};
    struct stat named = {};
    if (fstat(fd, &open_file) != 0 || !S_ISREG(open_file.st_mode)) {
        return false;
    }
    const int found =
        std::strcmp(name, "-") == 0 ? fstat(STDOUT_FILENO, &named) : stat(name, &named);
    return found == 0 && named.st_dev == open_file.st_dev && named.st_ino == open_file.st_ino;
}

namespace {

// The directory of `path` as an absolute name without links, and the last
// part of `path`, as one name in `whole`; false when the directory is not
// there to resolve.
bool resolved_name(const char* path, char (&whole)[4096]) {
    char target[4096];
    int reason = 0;
    if (!follow_links(path, target, reason)) {
        return false;
    }
    char* slash = std::strrchr(target, '/');
    const char* base = slash != nullptr ? slash + 1 : target;
    char directory[PATH_MAX];
    if (slash == target) {
        std::memcpy(directory, "/", 2);
    } else if (slash != nullptr) {
        *slash = '\0';
        if (realpath(target, directory) == nullptr) {
            return false;
        }
    } else if (realpath(".", directory) == nullptr) {
        return false;
    }
    return std::snprintf(whole, sizeof whole, "%s/%s", directory, base) <
           static_cast<int>(sizeof whole);
}

// The folder `path` names as an absolute name without links in `whole`: a
// folder not made yet by its resolved parent and its last part. False when
// neither can be resolved.
bool folder_name(const char* path, char (&whole)[4096]) {
    static_assert(PATH_MAX <= 4096, "realpath writes up to PATH_MAX bytes");
    char trimmed[4096];
    const std::size_t length = std::strlen(path);
    if (length == 0 || length >= sizeof trimmed) {
        return false;
    }
    std::memcpy(trimmed, path, length + 1);
    // "docs/" is the folder "docs"
    for (std::size_t end = length; end > 1 && trimmed[end - 1] == '/'; --end) {
        trimmed[end - 1] = '\0';
    }
    if (realpath(trimmed, whole) != nullptr) {
        return true;
    }
    return errno == ENOENT && resolved_name(trimmed, whole);
}

}  // namespace

bool file_in_folder(const char* file, const char* folder) {
    char target[4096];
    int reason = 0;
    if (!follow_links(file, target, reason)) {
        return false;
    }
    // the folder the file would be written in
    char* slash = std::strrchr(target, '/');
    if (slash == nullptr) {
        std::memcpy(target, ".", 2);
    } else {
        slash[slash == target ? 1 : 0] = '\0';
    }
    char holding[4096];
    char named[4096];
    if (!folder_name(target, holding) || !folder_name(folder, named)) {
        return false;
    }
    const std::size_t length = std::strlen(named);
    return std::strncmp(holding, named, length) == 0 &&
           (holding[length] == '\0' || holding[length] == '/');
}

bool same_file(const char* a, const char* b) {
    struct stat first = {};
    struct stat second = {};
    const bool first_there = stat(a, &first) == 0;
    const bool second_there = stat(b, &second) == 0;
    if (first_there && second_there) {
        return S_ISREG(first.st_mode) && first.st_dev == second.st_dev &&
               first.st_ino == second.st_ino;
    }
    if (first_there || second_there) {
        return false;
    }
    char first_name[4096];
    char second_name[4096];
    return resolved_name(a, first_name) && resolved_name(b, second_name) &&
           std::strcmp(first_name, second_name) == 0;
}

namespace {

// What one named file is, as the check of a run's files compares them.
struct file_identity {
    bool there;     // looked up: dev, ino and type are set
    bool standard;  // standard input (an input) or output (an output)
    dev_t dev;
    ino_t ino;
    mode_t type;  // S_IFMT bits
};

file_identity identify(const named_file& f) {
    file_identity id = {};
    const int standard_fd = f.role == file_role::input ? STDIN_FILENO : STDOUT_FILENO;
    struct stat info = {};
    if (f.dash_is_standard && std::strcmp(f.name, "-") == 0) {
        id.standard = true;
        id.there = fstat(standard_fd, &info) == 0;
    } else {
        id.there = stat(f.name, &info) == 0;
    }
    if (!id.there) {
        return id;
    }
    id.dev = info.st_dev;
    id.ino = info.st_ino;
    id.type = info.st_mode & S_IFMT;
    // an input that is standard input's file, by a name for the stream
    // (/dev/stdin) or its own, shares what standard input reads; an output
    // named for standard output's pipe writes into it, but a regular file
    // or a device (the /dev/null that standard output also is) is written
    // anew by its name
    struct stat standard = {};
    const bool by_name = f.role == file_role::output && (id.type == S_IFREG || id.type == S_IFCHR);
    if (!id.standard && !by_name && fstat(standard_fd, &standard) == 0 &&
        standard.st_dev == id.dev && standard.st_ino == id.ino) {
        id.standard = true;
    }
    return id;
}

bool same_identity(const file_identity& a, const file_identity& b) {
    return a.there && b.there && a.dev == b.dev && a.ino == b.ino;
}

bool is_stream(mode_t type) { return type == S_IFIFO || type == S_IFSOCK; }

// How two of a run's files clash, `a` listed before `b`.
file_clash clash_of(const named_file& a, const file_identity& ia, const named_file& b,
                    const file_identity& ib) {
    if (a.role == file_role::folder || b.role == file_role::folder) {
        const named_file& folder = a.role == file_role::folder ? a : b;
        const named_file& other = a.role == file_role::folder ? b : a;
        const file_identity& other_id = a.role == file_role::folder ? ib : ia;
        return other.role == file_role::output && !other_id.standard &&
                       file_in_folder(other.name, folder.name)
                   ? file_clash::in_folder
                   : file_clash::none;
    }
    if (a.role == file_role::input && b.role == file_role::input) {
        if (ia.standard && ib.standard) {
            return file_clash::standard_input;
        }
        return same_identity(ia, ib) && is_stream(ia.type) ? file_clash::one_stream
                                                           : file_clash::none;
    }
    if (a.role == file_role::output && b.role == file_role::output) {
        if (ia.standard && ib.standard) {
            return file_clash::standard_output;
        }
        if (same_identity(ia, ib)) {
            return ia.type == S_IFCHR ? file_clash::none : file_clash::one_file;
        }
        // two files not made yet: the same name once links are followed
        char first[4096];
        char second[4096];
        return !ia.there && !ib.there && !ia.standard && !ib.standard &&
                       resolved_name(a.name, first) && resolved_name(b.name, second) &&
                       std::strcmp(first, second) == 0
                   ? file_clash::one_file
                   : file_clash::none;
    }
    // an input and an output: a device or a socket (a terminal, or the one
    // connection a service was started on) may be both
    return same_identity(ia, ib) && ia.type != S_IFCHR && ia.type != S_IFSOCK ? file_clash::one_file
                                                                              : file_clash::none;
}

}  // namespace

file_clash_found find_file_clash(const named_file* files, int count) {
    // a run lists a few files, or with --hpxml-csv any number of documents;
    // two inputs that are files of their own never clash, so each pair
    // compared holds an output, a folder or a stream
    struct looked_up {
        file_identity id;
        bool plain_input;
    };
    looked_up small[16];
    looked_up* ids = count <= 16 ? small
                                 : static_cast<looked_up*>(std::calloc(
                                       static_cast<std::size_t>(count), sizeof(looked_up)));
    int small_others[16];
    int* others =
        count <= 16 ? small_others
                    : static_cast<int*>(std::calloc(static_cast<std::size_t>(count), sizeof(int)));
    file_clash_found found = {file_clash::none, -1, -1};
    if (ids == nullptr || others == nullptr) {
        // nothing to compare with: opening the files goes on as ever
        count = 0;
    }
    int other_count = 0;
    for (int i = 0; i < count; ++i) {
        ids[i].id = identify(files[i]);
        ids[i].plain_input =
            files[i].role == file_role::input && !ids[i].id.standard && !is_stream(ids[i].id.type);
        if (!ids[i].plain_input) {
            others[other_count++] = i;
        }
    }
    for (int j = 0; j < count && found.kind == file_clash::none; ++j) {
        for (int k = 0; k < other_count && found.kind == file_clash::none; ++k) {
            const int i = others[k];
            // each pair once, the earlier first
            if (i == j || (!ids[j].plain_input && i > j)) {
                continue;
            }
            const int first = i < j ? i : j;
            const int second = i < j ? j : i;
            const file_clash kind =
                clash_of(files[first], ids[first].id, files[second], ids[second].id);
            if (kind != file_clash::none) {
                found = {kind, first, second};
            }
        }
    }
    if (ids != small) {
        std::free(ids);
    }
    if (others != small_others) {
        std::free(others);
    }
    return found;
}

bool replace_file(const char* path, const char* data, std::size_t size, file_error& error) {
    replacement file = {};
    return begin_replacement(path, file, error) && write_replacement(file, data, size, error) &&
           finish_replacement(file, error);
}

}  // namespace thermopt
