// The grammar of a typed number, shared by the survey screens, the batch and
// the bills file.
#ifndef THERMOPT_NUMBER_H
#define THERMOPT_NUMBER_H

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace thermopt {

inline bool is_digit(int c) { return c >= '0' && c <= '9'; }
inline bool is_sign(int c) { return c == '+' || c == '-'; }

// Adds a decimal digit to a count that stops growing at `limit`.
inline long long add_digit(long long count, int digit, long long limit) {
    return count >= limit / 10 ? limit : count * 10 + digit;
}

// Reads a number from `in`, which has peek(ahead), the byte `ahead` places
// past the next one unread or -1 where the input ends, and advance(): an
// optional sign, digits with at most one decimal point, and an exponent that
// counts only when complete. Puts it in `text` as the C library reads it,
// with the same value: 0.DIGITS times ten to a power, of any length typed.
// Returns false, having consumed nothing, when no number starts here;
// otherwise consumes the number and no byte after it, looking ahead only as
// far as a byte that cannot continue it.
constexpr std::size_t kept_digits = 800;  // more than a double's rounding ever reads
struct number_text {
    char text[kept_digits + 40];
};
template <class Source>
bool scan_number(Source& in, number_text& out) {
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
    // digit is nonzero can still change the rounding. The scale is counted
    // exactly for any input that can be typed (it stops at 10^17, which no
    // input reaches), so a long run of digits and an exponent that makes up
    // for it give the number they write.
    constexpr long long scale_limit = 100000000000000000LL;
    char digits[kept_digits + 2];  // the kept digits, a rounding digit and the end
    std::size_t count = 0;
    bool more_nonzero = false;
    long long scale = 0;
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
            if (count < kept_digits) {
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
        long long exponent = 0;
        for (int c = in.peek(0); is_digit(c); c = in.peek(0)) {
            exponent = add_digit(exponent, c - '0', scale_limit);
            in.advance();
        }
        scale += exponent_negative ? -exponent : exponent;
    }

    if (count == 0) {
        (void)std::snprintf(out.text, sizeof out.text, "%s0", negative ? "-" : "");
        return true;
    }
    if (more_nonzero) {
        digits[count++] = '1';
    }
    digits[count] = '\0';
    // 0.DIGITS lies in [0.1, 1): past ten to the 400th a double is infinite,
    // below ten to the -400th it is zero, however far beyond
    const long long shown_scale = scale > 400 ? 400 : scale < -400 ? -400 : scale;
    // at most 1 + 2 + 801 + 1 + 4 bytes, always within the text
    (void)std::snprintf(out.text, sizeof out.text, "%s0.%se%lld", negative ? "-" : "", digits,
                        shown_scale);
    return true;
}

// A typed number rounded once, to single precision, as the C library rounds.
template <class Source>
bool scan_real(Source& in, float& value) {
    number_text number;
    if (!scan_number(in, number)) {
        return false;
    }
    value = std::strtof(number.text, nullptr);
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

// Reads a price: the whole of `text`, `length` bytes, of any length, is an
// optional sign, digits with at most one decimal point and an optional
// exponent with digits, read to double precision. False for anything else.
inline bool read_price(const char* text, std::size_t length, double& value) {
    text_source source = {text, length, 0};
    number_text number;
    if (!scan_number(source, number) || source.at != length) {
        return false;
    }
    value = std::strtod(number.text, nullptr);
    return true;
}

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
