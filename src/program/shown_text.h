// Text for a terminal and for JSON: what is well-formed UTF-8, and text with
// its control bytes escaped, so that no name or cell from outside can move the
// cursor, set a window title or hide its own message.
#ifndef THERMOPT_SHOWN_TEXT_H
#define THERMOPT_SHOWN_TEXT_H

#include <cstddef>
#include <cstdio>

#include "../engine/cut_text.h"  // whole_characters, cut_to, mark_cut

namespace thermopt {

// The length of the well-formed UTF-8 sequence at text[0, n), or 0 when
// the bytes there are none (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, or a sequence cut off).
std::size_t utf8_length(const unsigned char* text, std::size_t n);

// Writes `length` bytes of `text` to `to`: control bytes (C0, DEL and C1) and
// bytes that are no part of well-formed UTF-8 as escapes (\0, \t, \n, \r,
// \xHH), the rest as they are. Write errors are the stream's.
void print_escaped(std::FILE* to, const char* text, std::size_t length);
// The same for a text ended by a zero byte.
void print_escaped(std::FILE* to, const char* text);

}  // namespace thermopt

#endif
