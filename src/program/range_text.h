// A range of an answer as people type it, for the command line's --range and
// the browser file's ranges: "exact", LOW:HIGH values, -A:+B offsets from
// the answer (both ends signed) or -A%:+B% percents of it.
#ifndef THERMOPT_RANGE_TEXT_H
#define THERMOPT_RANGE_TEXT_H

#include <cmath>
#include <cstddef>
#include <cstring>

#include "number.h"
#include "thermopt/ranges.h"

namespace thermopt {

// What is wrong with a typed range.
enum class range_text_fault {
    none,
    form,     // not one of the forms
    offsets,  // offsets that do not hold the answer: the low one above 0 or the high one below
};

// One end of a range: a number, signed or not, a percent where it ends in %.
inline bool read_range_end(const char* text, std::size_t length, double& value, bool& is_signed,
                           bool& percent) {
    percent = length > 0 && text[length - 1] == '%';
    if (percent) {
        --length;
    }
    is_signed = length > 0 && is_sign(static_cast<unsigned char>(text[0]));
    return length > 0 && read_price(text, length, value) && std::isfinite(value);
}

// Reads the `length` bytes at `text` as a range into `range`, which it leaves
// as it was for a fault.
inline range_text_fault read_range_text(const char* text, std::size_t length, answer_range& range) {
    if (length == 5 && std::memcmp(text, "exact", 5) == 0) {
        range = {range_form::exact, 0.0, 0.0};
        return range_text_fault::none;
    }
    const void* found = std::memchr(text, ':', length);
    if (found == nullptr) {
        return range_text_fault::form;
    }
    const auto colon = static_cast<std::size_t>(static_cast<const char*>(found) - text);
    double low = 0.0;
    double high = 0.0;
    bool low_signed = false;
    bool high_signed = false;
    bool low_percent = false;
    bool high_percent = false;
    if (!read_range_end(text, colon, low, low_signed, low_percent) ||
        !read_range_end(text + colon + 1, length - colon - 1, high, high_signed, high_percent) ||
        low_signed != high_signed || low_percent != high_percent || (low_percent && !low_signed)) {
        return range_text_fault::form;
    }
    if (low_signed && (low > 0.0 || high < 0.0)) {
        return range_text_fault::offsets;
    }
    if (low_percent) {
        range = {range_form::percent, -low, high};
    } else {
        range = {low_signed ? range_form::offsets : range_form::values, low, high};
    }
    return range_text_fault::none;
}

}  // namespace thermopt

#endif
