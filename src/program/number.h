// The grammar of a typed number, shared by the survey screens and the batch.
#ifndef THERMOPT_NUMBER_H
#define THERMOPT_NUMBER_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace thermopt {

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_sign(int c) { return c == '+' || c == '-'; }

// Adds a decimal digit to a count that stops growing at `limit`.
inline long add_digit(long count, int digit, long limit) {
    return count >= limit / 10 ? limit : count * 10 + digit;
}

// Reads a real number from `in`, which has peek(ahead), the byte `ahead`
// places past the next one unread or -1 where the input ends, and advance():
// an optional sign, digits with at most one decimal point, and an exponent
// that counts only when complete, rounded to single precision. Returns false,
// having consumed nothing, when no number starts here; otherwise consumes
// the number and no byte after it, looking ahead only as far as a byte that
// cannot continue it.
template <class Source>
bool scan_real(Source& in, float& value) {
    const std::size_t sign = is_sign(in.peek(0)) ? 1 : 0;
    const bool starts_number =
        is_digit(in.peek(sign)) || (in.peek(sign) == '.' && is_digit(in.peek(sign + 1)));
    if (!starts_number) {
        return false;
    }
    const bool negative = in.peek(0) == '-';
    if (sign != 0) {
        in.advance();
    }

    // The number is taken as 0.DIGITS times ten to the power `scale`, with
    // leading zeros dropped. Beyond the digits kept, only whether any further
    // digit is nonzero can still change the rounding to single precision.
    constexpr std::size_t kept = 200;
    constexpr long scale_limit = 1000000;
    char digits[kept + 2];  // the kept digits, a rounding digit and the end
    std::size_t count = 0;
    bool more_nonzero = false;
    long scale = 0;
    bool point = false;
    for (int c = in.peek(0); is_digit(c) || (c == '.' && !point); c = in.peek(0)) {
        in.advance();
        if (c == '.') {
            point = true;
        } else if (count == 0 && c == '0') {
            if (point && scale > -scale_limit) {
                --scale;  // a zero between the point and the first digit
            }
        } else {
            if (count < kept) {
                digits[count++] = static_cast<char>(c);
            } else if (c != '0') {
                more_nonzero = true;
            }
            if (!point && scale < scale_limit) {
                ++scale;  // a digit before the point
            }
        }
    }
    // the exponent counts only with at least one digit; the look-ahead stops
    // at the first byte that cannot continue it, so it never waits for a line
    // beyond the one being read
    const int e = in.peek(0);
    const std::size_t exponent_sign = (e == 'e' || e == 'E') && is_sign(in.peek(1)) ? 1 : 0;
    if ((e == 'e' || e == 'E') && is_digit(in.peek(1 + exponent_sign))) {
        const bool exponent_negative = in.peek(1) == '-';
        in.advance();
        if (exponent_sign != 0) {
            in.advance();
        }
        long exponent = 0;
        for (int c = in.peek(0); is_digit(c); c = in.peek(0)) {
            exponent = add_digit(exponent, c - '0', scale_limit);
            in.advance();
        }
        scale += exponent_negative ? -exponent : exponent;
    }

    if (count == 0) {
        value = negative ? -0.0F : 0.0F;
        return true;
    }
    if (more_nonzero) {
        digits[count++] = '1';
    }
    digits[count] = '\0';
    char text[kept + 32];
    // at most 1 + 2 + 201 + 1 + 8 bytes, always within the buffer
    (void)std::snprintf(text, sizeof text, "%s0.%se%ld", negative ? "-" : "", digits, scale);
    value = std::strtof(text, nullptr);
    return true;
}

// Reads a price: the whole of `text`, `length` bytes, is an optional sign,
// digits with at most one decimal point and an optional exponent with digits,
// read to double precision. False for anything else, and for a text too long
// to be a price.
inline bool read_price(const char* text, std::size_t length, double& value) {
    char copy[64];
    if (length == 0 || length >= sizeof copy) {
        return false;
    }
    std::size_t at = is_sign(text[0]) ? 1 : 0;
    std::size_t digits = 0;
    bool point = false;
    for (; at < length && (is_digit(text[at]) || (text[at] == '.' && !point)); ++at) {
        point = point || text[at] == '.';
        digits += is_digit(text[at]) ? 1 : 0;
    }
    if (digits == 0) {
        return false;
    }
    if (at < length && (text[at] == 'e' || text[at] == 'E')) {
        at += at + 1 < length && is_sign(text[at + 1]) ? 2 : 1;
        const std::size_t first = at;
        while (at < length && is_digit(text[at])) {
            ++at;
        }
        if (at == first) {
            return false;
        }
    }
    if (at != length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        copy[i] = text[i];
    }
    copy[length] = '\0';
    value = std::strtod(copy, nullptr);
    return true;
}

// A text read whole as a number of the screens' grammar.
struct text_source {
    const char* text;
    std::size_t length;
    std::size_t at;
    int peek(std::size_t ahead) const {
        return at + ahead < length ? static_cast<unsigned char>(text[at + ahead]) : -1;
    }
    void advance() { ++at; }
};

// Reads an answer: the whole of `text`, `length` bytes, is one number as
// scan_real reads it, rounded once to single precision. False for anything
// else, `value` then left as it was.
inline bool read_answer(const char* text, std::size_t length, float& value) {
    text_source source = {text, length, 0};
    float read = 0.0F;
    if (!scan_real(source, read) || source.at != length) {
        return false;
    }
    value = read;
    return true;
}

}  // namespace thermopt

#endif
