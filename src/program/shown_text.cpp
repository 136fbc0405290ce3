// Text for a terminal and for JSON: well-formed UTF-8 and escaped control bytes.
#include "shown_text.h"

#include <cstring>

namespace thermopt {

// Reads text[0] before looking at n, so n must be at least 1. The lead byte fixes the length and
// narrows the second byte's range; later bytes take the full 0x80 to 0xBF.
std::size_t utf8_length(const unsigned char* text, std::size_t n) {
    const unsigned char c = text[0];
    if (c < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // the range of the second byte
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        // E0 9F BF would spell U+07FF, which fits in two bytes, so E0 needs A0 or more next; ED A0
        // 80 would be the surrogate U+D800, so ED stops at 9F.
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length test comes first, so text[1] is read only when it exists.
    if (n < length || text[1] < low || text[1] > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (text[i] < 0x80 || text[i] > 0xBF) {
            return 0;
        }
    }
    return length;
}

void print_escaped(std::FILE* to, const char* text, std::size_t length) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < length;) {
        const unsigned char c = bytes[i];
        std::size_t n = utf8_length(bytes + i, length - i);
        // U+0080 to U+009F are well-formed as C2 80 to C2 9F, so they need a test of their own; C2
        // 9B comes out as \xc2\x9b.
        const bool c1 = n == 2 && c == 0xC2 && bytes[i + 1] < 0xA0;
        if (n == 0 || c1 || c < 0x20 || c == 0x7F) {
            // A malformed byte is stepped over alone and decoding resumes at the next: E2 82 41
            // prints \xe2\x82A, keeping the A.
            n = n == 0 ? 1 : n;
            for (std::size_t k = 0; k < n; ++k) {
                const unsigned char b = bytes[i + k];
                const char* named = b == 0      ? "\\0"
                                    : b == '\t' ? "\\t"
                                    : b == '\n' ? "\\n"
                                    : b == '\r' ? "\\r"
                                                : nullptr;
                if (named != nullptr) {
                    (void)std::fputs(named, to);
                } else {
                    (void)std::fprintf(to, "\\x%02x", b);
                }
            }
        } else {
            (void)std::fwrite(text + i, 1, n, to);
        }
        i += n;
    }
}

void print_escaped(std::FILE* to, const char* text) { print_escaped(to, text, std::strlen(text)); }

}  // namespace thermopt
