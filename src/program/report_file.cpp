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
// name with a suffix that mkstemp fills.
bool temporary_name(const char* target, char (&name)[4096]) {
    return std::snprintf(name, sizeof name, "%s.XXXXXX", target) < static_cast<int>(sizeof name);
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
        if (file.regular && ftruncate(file.fd, 0) != 0) {
            reason = errno;
            close(file.fd);
            return fail(error, "cannot write", reason);
        }
        return true;
    }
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

bool finish_replacement(replacement& file, file_error& error) {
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
    if (!file.in_place && std::rename(file.temp_name, file.target) != 0) {
        reason = errno;
        abandon_replacement(file);
        return fail(error, "cannot replace", reason);
    }
    return true;
}

void abandon_replacement(replacement& file) {
    if (file.fd >= 0) {
        close(file.fd);
        file.fd = -1;
    }
    if (file.temp_name[0] != '\0') {
        unlink(file.temp_name);
        file.temp_name[0] = '\0';
    }
}

bool replace_file(const char* path, const char* data, std::size_t size, file_error& error) {
    replacement file = {};
    return begin_replacement(path, file, error) && write_replacement(file, data, size, error) &&
           finish_replacement(file, error);
}

}  // namespace thermopt
