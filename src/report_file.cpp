// The safe replacement of a report file.
#include "report_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace thermopt {

namespace {

// Writes all of `data` to `fd`, then has it reach the disk; 0 or the error.
int write_all(int fd, const char* data, std::size_t size, bool regular) {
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
    // a terminal or a pipe has no disk to reach
    if (regular && fsync(fd) != 0) {
        return errno;
    }
    return 0;
}

// Closes a descriptor written to; a failing close can be the first word of a
// failed write (on a network file system), so it counts.
int close_written(int fd, int reason) {
    if (close(fd) != 0 && reason == 0) {
        return errno;
    }
    return reason;
}

bool fail(file_error& error, const char* what, int reason) {
    error = {what, reason};
    return false;
}

// The name a chain of symbolic links starting at `path` finally comes to, in
// `target`; a link to a missing file ends at the missing name. False when the
// chain loops, runs too long or names something too long.
bool follow_links(const char* path, char (&target)[PATH_MAX], int& reason) {
    if (std::strlen(path) >= sizeof target) {
        reason = ENAMETOOLONG;
        return false;
    }
    std::strcpy(target, path);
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
            std::strcpy(target, link_text);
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
// name with a suffix that mkstemp fills.
bool temporary_name(const char* target, char (&name)[PATH_MAX]) {
    return std::snprintf(name, sizeof name, "%s.XXXXXX", target) < static_cast<int>(sizeof name);
}

// Rewrites an existing file in place, through the descriptor that opened it.
bool rewrite_in_place(int fd, const struct stat& info, const char* data, std::size_t size,
                      file_error& error) {
    const bool regular = S_ISREG(info.st_mode);
    int reason = 0;
    if (regular && ftruncate(fd, 0) != 0) {
        reason = errno;
    }
    if (reason == 0) {
        reason = write_all(fd, data, size, regular);
    }
    reason = close_written(fd, reason);
    return reason == 0 || fail(error, "cannot write", reason);
}

}  // namespace

bool replace_file(const char* path, const char* data, std::size_t size, file_error& error) {
    char target[PATH_MAX];
    int reason = 0;
    if (!follow_links(path, target, reason)) {
        return fail(error, "cannot create", reason);
    }

    // An existing file is opened as opening it by name would: a file this
    // user may not write is refused here and left as it is.
    struct stat info = {};
    const int existing = open(target, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (existing < 0 && errno != ENOENT) {
        return fail(error, "cannot write", errno);
    }
    if (existing >= 0 && fstat(existing, &info) != 0) {
        reason = errno;
        close(existing);
        return fail(error, "cannot write", reason);
    }
    if (existing >= 0 && (!S_ISREG(info.st_mode) || info.st_nlink > 1)) {
        // a device or pipe is written as it is; a second hard link would be
        // lost to a new file, so the one file both names share is rewritten
        return rewrite_in_place(existing, info, data, size, error);
    }

    char temp_name[PATH_MAX];
    if (!temporary_name(target, temp_name)) {
        if (existing >= 0) {
            close(existing);
        }
        return fail(error, "cannot create", ENAMETOOLONG);
    }
    const int fd = mkstemp(temp_name);
    if (fd < 0) {
        reason = errno;
        if (existing >= 0 && (reason == EACCES || reason == EPERM || reason == EROFS)) {
            // no new file can stand beside it, but the file itself may be written
            return rewrite_in_place(existing, info, data, size, error);
        }
        if (existing >= 0) {
            close(existing);
        }
        return fail(error, "cannot create", reason);
    }
    if (existing >= 0) {
        close(existing);
    }

    // The old file's protections, or those of any newly created file. The
    // owner first: a change of owner may clear the mode's set-id bits.
    mode_t mode = 0;
    if (existing >= 0) {
        if (fchown(fd, info.st_uid, info.st_gid) != 0) {
            // an ordinary user may still give the file the old group
            (void)!fchown(fd, static_cast<uid_t>(-1), info.st_gid);
        }
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    reason = fchmod(fd, mode) != 0 ? errno : 0;
    if (reason == 0) {
        reason = write_all(fd, data, size, true);
    }
    reason = close_written(fd, reason);
    if (reason != 0) {
        unlink(temp_name);
        return fail(error, "cannot write", reason);
    }
    if (std::rename(temp_name, target) != 0) {
        reason = errno;
        unlink(temp_name);
        return fail(error, "cannot replace", reason);
    }
    return true;
}

}  // namespace thermopt
