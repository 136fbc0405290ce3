// What the page's charts share, whichever file draws them: the rule their
// axes are ticked by, and figures and dollars written as the page writes
// them ("31,234", "$1,234").
#ifndef THERMOPT_CHART_AXIS_H
#define THERMOPT_CHART_AXIS_H

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "rendered_text.h"

namespace thermopt {

// The first tick of an axis by `step` at or below `least`.
inline double first_tick(double least, double step) {
    return std::floor(least / step + 1e-9) * step;
}

// The last tick of an axis by `step` from `first` that reaches `most`, a
// step past `first` at the least.
inline double last_tick(double most, double step, double first = 0.0) {
    return std::fmax(std::ceil(most / step - 1e-9) * step, first + step);
}

// The step of every chart's axis over `least` to `most`: the smallest of 1,
// 2 or 5 times a power of ten, `finest` at the finest (itself a power of
// ten), that makes at most ten steps from the first tick at or below
// `least` to the last at or past `most`, and for which `fits(step, first
// tick, last tick)` holds, the test that keeps the axis's labels apart.
// Returns the widest of `most - least` and `finest` where no step fits.
template <typename test>
double axis_step(double least, double most, double finest, const test& fits) {
    double power = finest;
    for (int k = 0; k < 24; ++k) {
        for (const double m : {1.0, 2.0, 5.0}) {
            const double step = m * power;
            const double first = first_tick(least, step);
            const double last = last_tick(most, step, first);
            if ((last - first) / step <= 10.0 + 1e-9 && fits(step, first, last)) {
                return step;
            }
        }
        power *= 10.0;
    }
    return std::fmax(most - least, finest);
}

// A figure with `decimals` places, its thousands set apart by commas
// ("31,234"); a figure that rounds to zero has no sign.
inline void put_grouped(rendered_text& p, double value, int decimals) {
    char digits[64];
    const int n = std::snprintf(digits, sizeof digits, "%.*f", decimals, value);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof digits || !std::isfinite(value)) {
        put(p, "%s", n > 0 && static_cast<std::size_t>(n) < sizeof digits ? digits : "");
        return;
    }
    const char* s = digits;
    if (*s == '-') {
        ++s;
        if (std::strspn(s, "0.") != std::strlen(s)) {
            put(p, "-");
        }
    }
    const std::size_t whole = std::strcspn(s, ".");
    for (std::size_t i = 0; i < whole; ++i) {
        put(p, "%s%c", i > 0 && (whole - i) % 3 == 0 ? "," : "", s[i]);
    }
    put(p, "%s", s + whole);
}

// Dollars rounded to the dollar, the sign before the dollar sign, the
// thousands set apart.
inline void put_dollars(rendered_text& p, double dollars) {
    if (dollars <= -0.5) {
        put(p, "-$");
        put_grouped(p, -dollars, 0);
    } else {
        put(p, "$");
        put_grouped(p, std::fmax(dollars, 0.0), 0);
    }
}

// The width of a label of whole dollars ("$12,000") in a chart's units, in
// its 13-unit type: about 8.5 units a digit and the dollar sign, 4.5 a comma
// (a wide sans-serif's figures are 0.64 em, its comma half that).
inline double dollar_label_width(double dollars) {
    char digits[64];
    const int n = std::snprintf(digits, sizeof digits, "%.0f", std::fabs(dollars));
    const int count = n > 0 && static_cast<std::size_t>(n) < sizeof digits ? n : 1;
    const int commas = (count - 1) / 3;
    return 8.5 * (1 + count) + 4.5 * static_cast<double>(commas);
}

}  // namespace thermopt

#endif
