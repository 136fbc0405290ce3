// A weather file read whole from disk, for read_weather.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "thermopt/weather.h"

namespace thermopt {

namespace {

weather_file_status too_large(weather_refusal& why) {
    why.line = 0;
    (void)std::snprintf(why.words, sizeof why.words, "the weather file is larger than 64 MiB");
    return weather_file_status::refused;
}

}  // namespace

weather_file_status read_weather_file(const char* name, bool celsius, weather& w, int& error,
                                      weather_refusal& why) {
    // Reset before anything can fail, so an early return leaves no result or error of an earlier
    // call behind.
    w = {};
    why = {};
    error = 0;
    const int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return weather_file_status::unreadable;
    }
    struct stat info = {};
    if (fstat(fd, &info) != 0) {
        error = errno;
        (void)close(fd);
        return weather_file_status::unreadable;
    }
    if (S_ISREG(info.st_mode) && info.st_size > weather_file_limit) {
        (void)close(fd);
        return too_large(why);
    }
    // a regular file in one block of its size; a pipe in growing ones, one
    // byte past the limit at most
    std::size_t room = S_ISREG(info.st_mode) ? static_cast<std::size_t>(info.st_size) + 1 : 1 << 16;
    // The extra byte in `room` lets a regular file reach its end without growing: 1000 bytes get a
    // block of 1001, and the read after them asks for one byte and gets 0. It also keeps the
    // request above zero for an empty file.
    char* bytes = static_cast<char*>(std::malloc(room));
    std::size_t used = 0;
    weather_file_status status = weather_file_status::read;
    while (bytes != nullptr) {
        if (used == room) {
            // Doubles up to one byte past the limit; once the block has that size and is full,
            // `more` is no larger than `room` and the input is refused.
            const std::size_t more = room * 2 < static_cast<std::size_t>(weather_file_limit) + 1
                                         ? room * 2
                                         : static_cast<std::size_t>(weather_file_limit) + 1;
            char* grown = more > room ? static_cast<char*>(std::realloc(bytes, more)) : nullptr;
            if (more <= room) {
                status = too_large(why);
                break;
            }
            // A failed realloc leaves the old block allocated, so it is freed here; the null then
            // ends as ENOMEM below.
            if (grown == nullptr) {
                std::free(bytes);
                bytes = nullptr;
                break;
            }
            bytes = grown;
            room = more;
        }
        const ssize_t n = read(fd, bytes + used, room - used);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
            status = weather_file_status::unreadable;
            break;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    (void)close(fd);
    if (bytes == nullptr) {
        error = ENOMEM;
        return weather_file_status::unreadable;
    }
    if (status == weather_file_status::read &&
        used > static_cast<std::size_t>(weather_file_limit)) {
        status = too_large(why);
    }
    if (status == weather_file_status::read && !read_weather(bytes, used, celsius, w, why)) {
        status = weather_file_status::refused;
    }
    std::free(bytes);
    return status;
}

}  // namespace thermopt
