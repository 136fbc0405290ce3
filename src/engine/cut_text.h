// Texts cut to a room of so many bytes: a cut falls between characters of
// UTF-8, never inside one, and a text that was cut ends with "…" to say so.
#ifndef THERMOPT_CUT_TEXT_H
#define THERMOPT_CUT_TEXT_H

#include <cstddef>
#include <cstring>

namespace thermopt {

// The mark at the end of a text that was cut: U+2026, three bytes.
constexpr char cut_mark[] = "\xe2\x80\xa6";
constexpr std::size_t cut_mark_bytes = sizeof cut_mark - 1;

// How much of text[0, n) a cut at n keeps without splitting a character:
// the bytes of a sequence that the cut would leave incomplete are dropped.
inline std::size_t whole_characters(const char* text, std::size_t n) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const unsigned char c = bytes[n - back];
        if ((c & 0xC0) != 0x80) {  // the last lead byte
            const std::size_t wanted = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return wanted > back ? n - back : n;
        }
    }
    return n;
}

// For a buffer of `size` bytes that snprintf filled, returning `n`: when the
// text did not fit, it is cut back to a whole character and ends with "…",
// all within `size`. A text that fitted is left as it is.
inline void mark_cut(char* buffer, std::size_t size, int n) {
    if (n < 0 || size == 0 || static_cast<std::size_t>(n) < size) {
        return;
    }
    if (size <= cut_mark_bytes) {
        buffer[whole_characters(buffer, size - 1)] = '\0';
        return;
    }
    const std::size_t kept = whole_characters(buffer, size - 1 - cut_mark_bytes);
    std::memcpy(buffer + kept, cut_mark, sizeof cut_mark);
}

// `text` as shown in at most `most` bytes (and "…" past them, when it is
// longer), in `shown`, which holds `most` + 4 bytes; returns `shown`.
template <std::size_t size>
const char* cut_to(const char* text, std::size_t most, char (&shown)[size]) {
    static_assert(size > cut_mark_bytes, "room for the mark");
    const std::size_t length = std::strlen(text);
    const std::size_t limit = most < size - 1 - cut_mark_bytes ? most : size - 1 - cut_mark_bytes;
    if (length <= limit && length < size) {
        std::memcpy(shown, text, length + 1);
        return shown;
    }
    const std::size_t kept = whole_characters(text, limit);
    std::memcpy(shown, text, kept);
    std::memcpy(shown + kept, cut_mark, sizeof cut_mark);
    return shown;
}

}  // namespace thermopt

#endif
