// What every part of the HPXML writer writes with (writer_parts.h): the
// counted output, escaped text, plain decimals and the elements made of
// them. Uses the C library and <charconv> only.
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "writer_parts.h"

namespace thermopt::hpxml_writer {

namespace {

// The length of the UTF-8 sequence at `at` (of at most `left` bytes) of a
// character XML 1.0 may hold, or 0 for bytes that are no such character.
std::size_t xml_character(const unsigned char* at, std::size_t left) {
    const unsigned char c = at[0];
    if (c < 0x80) {
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    }
    const std::size_t n = c >= 0xc2 && c <= 0xdf   ? 2
                          : c >= 0xe0 && c <= 0xef ? 3
                          : c >= 0xf0 && c <= 0xf4 ? 4
                                                   : 0;
    if (n == 0 || n > left) {
        return 0;
    }
    unsigned long code = c & (0x7fU >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((at[i] & 0xc0) != 0x80) {
            return 0;
        }
        code = code << 6 | (at[i] & 0x3fU);
    }
    const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    if (code < least[n] || code > 0x10ffff || surrogate || code == 0xfffe || code == 0xffff) {
        return 0;
    }
    return n;
}

}  // namespace

// Formatted output, counted and stored as put() does it: formatted straight
// into the buffer (or only counted where it is full), so that no text is cut
// however long it is.
__attribute__((format(printf, 2, 3))) void putf(sink& s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool room = s.size > 0 && s.used < s.size - 1;
    const int n = room ? std::vsnprintf(s.buffer + s.used, s.size - s.used, format, args)
                       : std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        s.used += static_cast<std::size_t>(n);
    }
}

// Text as character data or an attribute's value: the five characters XML
// gives a meaning escaped, and bytes that are no character XML may hold
// (a control character, a broken UTF-8 sequence) written as "?".
void put_escaped(sink& s, const char* text, std::size_t length) {
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    const auto* end = at + length;
    while (at < end) {
        switch (*at) {
        case '&':
            put(s, "&amp;");
            break;
        case '<':
            put(s, "&lt;");
            break;
        case '>':
            put(s, "&gt;");
            break;
        case '"':
            put(s, "&quot;");
            break;
        case '\'':
            put(s, "&apos;");
            break;
        case '\r':
            put(s, "&#13;");  // kept as itself, not read as a line end
            break;
        default: {
            const std::size_t n = xml_character(at, static_cast<std::size_t>(end - at));
            if (n == 0) {
                put(s, "?");
                ++at;
                continue;
            }
            put(s, reinterpret_cast<const char*>(at), n);
            at += n;
            continue;
        }
        }
        ++at;
    }
}

void put_escaped(sink& s, const char* text) { put_escaped(s, text, std::strlen(text)); }

// A number as a plain decimal, without exponent: the fewest digits that read
// back as the same double. Not finite: nothing, and false.
bool decimal(double v, char* out, std::size_t size) {
    if (!std::isfinite(v) || size == 0) {
        return false;
    }
#ifdef __EMSCRIPTEN__
    // its C++ library converts no double: the fewest digits of "%.*g" that
    // read back the same, then as many places as they have below the units
    int digits = 1;
    char shortest[40];
    for (; digits < 17; ++digits) {
        (void)std::snprintf(shortest, sizeof shortest, "%.*g", digits, v);
        if (std::strtod(shortest, nullptr) == v) {
            break;
        }
    }
    const int exponent = v == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v))));
    const int places = digits - 1 - exponent;
    const int n = std::snprintf(out, size, "%.*f", places > 0 ? places : 0, v);
    return n > 0 && static_cast<std::size_t>(n) < size;
#else
    const std::to_chars_result r = std::to_chars(out, out + size - 1, v, std::chars_format::fixed);
    if (r.ec != std::errc()) {
        return false;
    }
    *r.ptr = '\0';
    return true;
#endif
}

void put_decimal(sink& s, double v) {
    char text[decimal_capacity];
    if (decimal(v, text, sizeof text)) {
        put(s, text);
    }
}

namespace {

// <name id="text"/>, the element the id names; <name idref="text"/>, a
// reference to the element of that id in the same document (a
// RemoteReference or LocalReference); the text escaped.
void put_tag_with(sink& s, qname prefix, const char* name, const char* attribute, const char* id,
                  const char* suffix) {
    put(s, "<");
    put(s, prefix.at, prefix.length);
    putf(s, "%s %s=\"", name, attribute);
    put_escaped(s, id);
    put(s, suffix);
    put(s, "\"/>");
}

}  // namespace

void put_id(sink& s, qname prefix, const char* name, const char* id, const char* suffix) {
    put_tag_with(s, prefix, name, "id", id, suffix);
}

void put_idref(sink& s, qname prefix, const char* name, const char* id, const char* suffix) {
    put_tag_with(s, prefix, name, "idref", id, suffix);
}

void put_number(sink& s, qname prefix, const char* name, double v) {
    put_element(s, prefix, name, [&] { put_decimal(s, v); });
}

void put_text(sink& s, qname prefix, const char* name, const char* text) {
    put_element(s, prefix, name, [&] { put_escaped(s, text); });
}

__attribute__((format(printf, 3, 4))) long refuse(char* error, std::size_t size, const char* format,
                                                  ...) {
    if (error != nullptr && size > 0) {
        va_list args;
        va_start(args, format);
        (void)std::vsnprintf(error, size, format, args);
        va_end(args);
    }
    return -1;
}

}  // namespace thermopt::hpxml_writer
