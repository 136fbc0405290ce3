/* Loaded with LD_PRELOAD into the program under test: logs, in the order
 * they are made, the program's calls that put a file in place (write to a
 * regular file, fsync, rename, unlink), one line each to the file that
 * THERMOPT_CALL_LOG names, with the file's name. With THERMOPT_RAISE_AT_FSYNC
 * set to a signal number, raises that signal at the first fsync (or with
 * SIGNAL,N at the Nth), before the file reaches the disk: an interrupt in the
 * middle of a replacement. Also fails a read of standard input on demand
 * (THERMOPT_READ_FAILS_AFTER, below). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static void log_call(const char* call, const char* name, const char* other) {
    const char* log = getenv("THERMOPT_CALL_LOG");
    if (log == NULL) {
        return;
    }
    char line[8300];
    int n = snprintf(line, sizeof line, "%s %s%s%s\n", call, name, other != NULL ? " " : "",
                     other != NULL ? other : "");
    if (n < 0 || (size_t)n >= sizeof line) {
        return;
    }
    /* straight to the kernel, past the interposed calls */
    int fd = (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                          0644);
    if (fd >= 0) {
        (void)syscall(SYS_write, fd, line, (size_t)n);
        (void)syscall(SYS_close, fd);
    }
}

/* The name of a regular file open on `fd`, without its directory; false for
 * anything else. */
static int regular_name(int fd, char* name, size_t size) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    ssize_t n = readlink(link, path, sizeof path - 1);
    if (n < 0) {
        return 0;
    }
    path[n] = '\0';
    const char* base = strrchr(path, '/');
    snprintf(name, size, "%s", base != NULL ? base + 1 : path);
    return 1;
}

static const char* base_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash != NULL ? slash + 1 : path;
}

ssize_t write(int fd, const void* data, size_t size) {
    static ssize_t (*real)(int, const void*, size_t);
    if (real == NULL) {
        real = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    }
    char name[4096];
    if (regular_name(fd, name, sizeof name)) {
        log_call("write", name, NULL);
    }
    return real(fd, data, size);
}

int fsync(int fd) {
    static int (*real)(int);
    static int raised;
    if (real == NULL) {
        real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    }
    char name[4096];
    if (regular_name(fd, name, sizeof name)) {
        log_call("fsync", name, NULL);
    }
    /* SIGNAL or SIGNAL,NTH: raised at the first or the NTH fsync */
    const char* sig = getenv("THERMOPT_RAISE_AT_FSYNC");
    if (sig != NULL) {
        const char* comma = strchr(sig, ',');
        if (++raised == (comma != NULL ? atoi(comma + 1) : 1)) {
            raise(atoi(sig));
        }
    }
    return real(fd);
}

int rename(const char* from, const char* to) {
    static int (*real)(const char*, const char*);
    if (real == NULL) {
        real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    }
    log_call("rename", base_name(from), base_name(to));
    return real(from, to);
}

int unlink(const char* path) {
    static int (*real)(const char*);
    if (real == NULL) {
        real = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    }
    log_call("unlink", base_name(path), NULL);
    return real(path);
}

/* With THERMOPT_READ_FAILS_AFTER=N, standard input delivers its first N bytes
 * and then fails as a failing disk does, with EIO. */
ssize_t read(int fd, void* data, size_t size) {
    static ssize_t (*real)(int, void*, size_t);
    static size_t delivered;
    if (real == NULL) {
        real = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    }
    const char* limit = getenv("THERMOPT_READ_FAILS_AFTER");
    if (fd != 0 || limit == NULL) {
        return real(fd, data, size);
    }
    const size_t left = strtoul(limit, NULL, 10) - delivered;
    if (left == 0) {
        errno = EIO;
        return -1;
    }
    const ssize_t n = real(fd, data, size < left ? size : left);
    if (n > 0) {
        delivered += (size_t)n;
    }
    return n;
}
