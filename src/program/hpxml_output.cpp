// HPXML documents from the program: the time a new one is created at, and
// the batch's folder of them, one a row.
#include "hpxml_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pcshell.h"
#include "shown_text.h"
#include "thermopt/hpxml.h"

#ifndef THERMOPT_VERSION
#error "THERMOPT_VERSION is set by the build"
#endif

namespace thermopt {

void hpxml_time_now(char* buffer, std::size_t size) {
    std::time_t now = std::time(nullptr);
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    // The first byte must be a digit because strtoll would also take leading blanks or a sign, so
    // "-5" or " 5" leaves the current time in place.
    if (epoch != nullptr && *epoch >= '0' && *epoch <= '9') {
        char* end = nullptr;
        errno = 0;
        const long long seconds = std::strtoll(epoch, &end, 10);
        // Only a whole number that did not overflow counts: "12x" stops at the x and is ignored.
        // The bound keeps the year to the four digits the date format has.
        if (errno == 0 && *end == '\0' && seconds <= 253402300799LL) {  // up to the year 9999
            now = static_cast<std::time_t>(seconds);
        }
    }
    std::tm utc = {};
    // strftime returns 0 where the text and its end do not fit; the 19 characters need a buffer of
    // 20 bytes.
    if (gmtime_r(&now, &utc) == nullptr ||
        std::strftime(buffer, size, "%Y-%m-%dT%H:%M:%S", &utc) == 0) {
        (void)std::snprintf(buffer, size, "1970-01-01T00:00:00");
    }
}

namespace {

// Whether the open folder holds nothing but "." and "..".
bool empty_folder(int fd, int& error) {
    // closedir also closes the descriptor it reads from, so it gets a copy and the caller's `fd`
    // stays open. Where fdopendir fails the copy is still ours to close.
    const int copy = dup(fd);
    DIR* d = copy >= 0 ? fdopendir(copy) : nullptr;
    if (d == nullptr) {
        error = errno;
        if (copy >= 0) {
            close(copy);
        }
        return false;
    }
    bool empty = true;
    // readdir returns null both at the end and on a fault, and only errno tells them apart, so it
    // is cleared first.
    errno = 0;
    for (const dirent* e = readdir(d); e != nullptr && empty; e = readdir(d)) {
        empty = std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0;
    }
    // Once an entry is found the answer is settled, and errno from the further readdir is ignored.
    // False with `error` 0 therefore means not empty, and false with a number means unreadable.
    error = empty ? errno : 0;
    closedir(d);
    return empty && error == 0;
}

// How a row's id became its document's file name.
enum class id_made { as_it_is, made_safe, cut };

// The file name of a row's document: its id with every byte but ASCII
// letters, digits, '-', '_' and '.' as '_', no leading '.', at most 200
// bytes, then ".xml"; row-LINE.xml for a row without an id. Returns what
// was done to the id.
id_made file_name(long line, const char* id, std::size_t length, char* name, std::size_t size) {
    constexpr std::size_t most = 200;
    if (length == 0) {
        (void)std::snprintf(name, size, "row-%ld.xml", line);
        return id_made::as_it_is;
    }
    std::size_t n = 0;
    bool safe = true;
    for (std::size_t i = 0; i < length && i < most && n + 5 < size; ++i) {
        const char c = id[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || (c == '.' && n > 0);
        name[n++] = plain ? c : '_';
        safe = safe && plain;
    }
    (void)std::snprintf(name + n, size - n, ".xml");
    return n < length ? id_made::cut : safe ? id_made::as_it_is : id_made::made_safe;
}

// The batch's line of the row that wrote the document `name` of the folder,
// from the row it records, or 0 where it cannot be read.
long row_of(int folder, const char* name) {
    const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return 0;
    }
    char head[4096];
    // One read of at most 4095 bytes; a row element further in is not found and gives 0.
    const ssize_t n = read(fd, head, sizeof head - 1);
    close(fd);
    if (n <= 0) {
        return 0;
    }
    head[n] = '\0';
    const char* at = std::strstr(head, "<t:row line=\"");
    // 13 is the length of the text searched for, so strtol starts at the first digit and stops at
    // the closing quote.
    return at != nullptr ? std::strtol(at + 13, nullptr, 10) : 0;
}

// `name` is printed as it is, since file_name leaves only plain characters in it; the folder's
// name comes from outside and is escaped.
void tell_file(std::FILE* told, const hpxml_folder& folder, const char* name, const char* what,
               int reason) {
    (void)std::fputs("thermopt: ", told);
    print_escaped(told, folder.name);
    (void)std::fprintf(told, "/%s: %s: %s\n", name, what, std::strerror(reason));
}

}  // namespace

int open_hpxml_folder(const char* path, hpxml_folder& folder, std::FILE* told) {
    folder = {};
    // Set before anything can fail, so that close_hpxml_folder does nothing after a refusal.
    folder.fd = -1;
    folder.name = path;
    hpxml_time_now(folder.created, sizeof folder.created);
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Where mkdir fails, errno is now its own, and that is the reason told below.
    if (fd < 0 && errno == ENOENT && mkdir(path, 0777) == 0) {
        fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (fd < 0) {
        // Kept at once, as the printing may change errno.
        const int reason = errno;
        (void)std::fputs("thermopt: ", told);
        print_escaped(told, path);
        if (reason == ENOTDIR) {
            (void)std::fputs(": the HPXML documents' folder is no folder\n", told);
            return usage_error;
        }
        (void)std::fprintf(told, ": cannot make the HPXML documents' folder: %s\n",
                           std::strerror(reason));
        return report_not_written;
    }
    int error = 0;
    if (!empty_folder(fd, error)) {
        close(fd);
        (void)std::fputs("thermopt: ", told);
        print_escaped(told, path);
        if (error != 0) {
            (void)std::fprintf(told, ": cannot read the HPXML documents' folder: %s\n",
                               std::strerror(error));
            return report_not_written;
        }
        (void)std::fputs(": the HPXML documents' folder is not empty (it must be empty or new)\n",
                         told);
        return usage_error;
    }
    folder.fd = fd;
    return -1;
}

namespace {

// Writes `length` bytes of `text` into a new file `name` of the folder (see
// write_row_document); false once told. A name another file has is told
// with `how` the name came to be.
bool write_new_file(hpxml_folder& folder, const char* name, const char* how, long line,
                    const char* text, long length, std::FILE* told) {
    const int fd =
        openat(folder.fd, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int reason = errno;
        folder.failed = true;
        if (reason == EEXIST) {
            const long other = row_of(folder.fd, name);
            (void)std::fputs("thermopt: ", told);
            print_escaped(told, folder.name);
            if (other > 0) {
                (void)std::fprintf(told,
                                   "/%s: the document of line %ld has the name of line %ld's, "
                                   "%s; not written\n",
                                   name, line, other, how);
            } else {
                (void)std::fprintf(told,
                                   "/%s: the document of line %ld has the name of another "
                                   "file there, %s; not written\n",
                                   name, line, how);
            }
        } else {
            tell_file(told, folder, name, "cannot create", reason);
        }
        return false;
    }
    int reason = 0;
    for (long at = 0; at < length && reason == 0;) {
        const ssize_t n = write(fd, text + at, static_cast<std::size_t>(length - at));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            reason = n < 0 ? errno : EIO;
            break;
        }
        at += n;
    }
    if (close(fd) != 0 && reason == 0 && errno != EINTR) {
        reason = errno;
    }
    if (reason != 0) {
        // no document cut short is left behind
        (void)unlinkat(folder.fd, name, 0);
        tell_file(told, folder, name, "cannot write", reason);
        folder.failed = true;
        return false;
    }
    return true;
}

}  // namespace

bool write_row_document(hpxml_folder& folder, long line, const char* id, std::size_t id_length,
                        const house_request& request, const house_result& house, std::FILE* told) {
    // a house with ten years of monthly bills fits; a longer document (of a
    // long id) is rendered once more into room of its own, never cut
    static char room[std::size_t{1} << 18];
    hpxml_writing w = {};
    w.created = folder.created;
    w.version = THERMOPT_VERSION;
    w.row_line = line;
    w.row_id = id;
    w.row_id_length = id_length;
    const long length = render_hpxml(w, request, house, room, sizeof room, nullptr, 0);
    char name[256];
    const id_made made = file_name(line, id, id_length, name, sizeof name);
    // how the name came to be another's: the id as it was made a file name,
    // or else the file system's way with names (one that ignores case)
    const char* how = made == id_made::cut         ? "once its id is cut to its first 200 bytes"
                      : made == id_made::made_safe ? "once its id is made safe for a file name"
                                                   : "as this file system takes names";
    char* text = room;
    if (length >= static_cast<long>(sizeof room)) {
        const auto size = static_cast<std::size_t>(length) + 1;
        text = static_cast<char*>(std::malloc(size));
        if (text == nullptr || render_hpxml(w, request, house, text, size, nullptr, 0) != length) {
            std::free(text);
            tell_file(told, folder, name, "cannot write", ENOMEM);
            folder.failed = true;
            return false;
        }
    }
    if (length < 0) {
        tell_file(told, folder, name, "cannot write", EINVAL);
        folder.failed = true;
        return false;
    }
    const bool written = write_new_file(folder, name, how, line, text, length, told);
    if (text != room) {
        std::free(text);
    }
    return written;
}

bool close_hpxml_folder(hpxml_folder& folder, std::FILE* told) {
    if (folder.fd < 0) {
        return true;
    }
    bool ok = !folder.failed;
    // One call flushes the folder's whole file system, instead of a sync for each document; it
    // runs even when a row failed, for the documents that were written.
    if (syncfs(folder.fd) != 0) {
        (void)std::fputs("thermopt: ", told);
        print_escaped(told, folder.name);
        (void)std::fprintf(told, ": cannot write: %s\n", std::strerror(errno));
        ok = false;
    }
    close(folder.fd);
    folder.fd = -1;
    return ok;
}

}  // namespace thermopt
