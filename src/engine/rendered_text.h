// A text rendered into a caller's buffer as snprintf renders one: what fits
// goes in, and the length of the whole text is counted past the room, so a
// caller can tell how large a buffer the text needs.
#ifndef THERMOPT_RENDERED_TEXT_H
#define THERMOPT_RENDERED_TEXT_H

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace thermopt {

struct rendered_text {
    char* buffer;
    std::size_t size;
    std::size_t length;
};

// Adds a formatted piece.
__attribute__((format(printf, 2, 3))) inline void put(rendered_text& t, const char* format, ...) {
    const std::size_t room = t.length < t.size ? t.size - t.length : 0;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(room > 0 ? t.buffer + t.length : nullptr, room, format, args);
    va_end(args);
    if (n > 0) {
        t.length += static_cast<std::size_t>(n);
    }
}

// Adds `n` bytes as they are, with no format to read.
inline void put_bytes(rendered_text& t, const char* bytes, std::size_t n) {
    if (t.length < t.size) {
        const std::size_t room = t.size - t.length;
        std::memcpy(t.buffer + t.length, bytes, n < room ? n : room);
    }
    t.length += n;
}

// Ends the text in `buffer`, the text's own, as snprintf does, and returns what
// snprintf returns: the length of the whole text.
inline int finish(const rendered_text& t, char* buffer) {
    if (t.size > 0) {
        buffer[t.length < t.size ? t.length : t.size - 1] = '\0';
    }
    return static_cast<int>(t.length);
}

}  // namespace thermopt

#endif
