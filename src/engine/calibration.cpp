// The audit checked against the house's bills: the bills' heating use
// weather-normalised, the model compared with it, and the answers people
// most often misjudge searched for the house that matches it.
#include "thermopt/calibration.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "c_locale.h"
#include "thermopt.h"

namespace thermopt {

namespace {

// Energy by the International Table Btu of 1.055056 kJ.
constexpr double kj_per_btu = kj_per_kbtu / 1000.0;
// 100,000 Btu at 1.055056 kJ each make 105,505.6 kJ.
constexpr double kj_per_therm = 100000.0 * kj_per_btu;
constexpr double kj_per_kwh = 3600.0;

// What a bill may be, and what bills are enough.
constexpr long shortest_metered_bill = 10;           // days, shorter ones merged
constexpr long longest_metered_bill = 65;            // days, longer ones kept out of the fit
// Tested against the heat of a bill, not its quantity, so one limit serves ccf, kWh and gallons
// alike. 100 therms are 10,550,560 kJ, the 10.55 GJ that the refusal names.
constexpr double most_therms_a_day = 100.0;          // heat of a bill, more is malformed
constexpr double least_heating_share = 0.10;         // of the bills' total, less is too little
constexpr long fewest_days_in_a_year = 330;          // billed days, first test
// 430 days: a year and one more bill of the longest length the fit takes, so a run of bills that
// starts in mid-period can still hold a year.
constexpr long longest_span = 365 + 65;              // days the first test's bills lie within
// Compared with >=, so 185 billed days pass and 184 do not.
constexpr long fewest_days_by_weather = 185;         // more than 184 billed days, second test
constexpr double fewest_electric_degree_days = 5.0;  // per day, for the electric fit
// 65 less -65 is 130 degree days in one day; a 30-day bill may therefore claim at most 3,900.
constexpr double most_degree_days_a_day = 130.0;     // base 65 F, at -65 F all day
constexpr double largest_cv_rmse = 0.20;
constexpr double acceptance_share = 0.05;  // of the bills' heating use
// 5 MBtu, the acceptance's absolute error, kJ
constexpr double acceptance_kj = 5.0e6 * kj_per_btu;

// Compares the terminated word `a` with `length` characters of `b`, which needs no terminator. The
// lengths are matched first, so the loop stays inside both. Letters are folded by ASCII arithmetic
// ('G' is 71, 71 - 65 + 97 = 103, 'g') and so do not depend on the locale.
bool same_letters(const char* a, const char* b, std::size_t length) {
    if (std::strlen(a) != length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The mark of a figure that is not known. The descriptions below test it with isfinite and leave
// its line out, so a result must hold this rather than zero until it has been worked out.
double nan() { return std::nan(""); }

}  // namespace

// Indexed by the value of bill_fuel, and find_bill_fuel casts the index back to the enum, so the
// words must stand in the enum's order.
const char* const bill_fuel_words[bill_fuel_count] = {"gas", "electricity", "oil", "propane",
                                                      "kerosene"};

// Letter case does not count. `fuel` is written only when a word matches; on false it keeps what
// the caller had in it.
bool find_bill_fuel(const char* name, std::size_t length, bill_fuel& fuel) {
    for (int f = 0; f < bill_fuel_count; ++f) {
        if (same_letters(bill_fuel_words[f], name, length)) {
            fuel = static_cast<bill_fuel>(f);
            return true;
        }
    }
    return false;
}

// The columns are the name, kJ per unit, hundreds of cubic feet per unit (0 where the energy is
// fixed), the fuel and whether it is metered. Row numbers matter: fuel_unit returns 0, 5, 7, 8 and
// 9 by position, bills store the row, and units_present gives each row a bit. A new unit therefore
// goes at the end. The same name may stand once for each of several fuels, so a name alone does
// not settle a row.
const bill_unit bill_units[bill_unit_count] = {
    {"therms", kj_per_therm, 0.0, bill_fuel::gas, true},
    {"ccf", kj_per_therm, 1.0, bill_fuel::gas, true},
    {"Mcf", kj_per_therm, 10.0, bill_fuel::gas, true},
    {"kBtu", 1000.0 * kj_per_btu, 0.0, bill_fuel::gas, true},
    {"MBtu", 1.0e6 * kj_per_btu, 0.0, bill_fuel::gas, true},
    {"kWh", kj_per_kwh, 0.0, bill_fuel::electricity, true},
    {"MWh", 1000.0 * kj_per_kwh, 0.0, bill_fuel::electricity, true},
    // a US gallon of No. 2 heating oil, of propane and of kerosene
    {"gal", 138500.0 * kj_per_btu, 0.0, bill_fuel::oil, false},
    {"gal", 91500.0 * kj_per_btu, 0.0, bill_fuel::propane, false},
    {"gal", 135000.0 * kj_per_btu, 0.0, bill_fuel::kerosene, false},
    {"kcf", kj_per_therm, 10.0, bill_fuel::gas, true},
    {"kBtu", 1000.0 * kj_per_btu, 0.0, bill_fuel::electricity, true},
    {"MBtu", 1.0e6 * kj_per_btu, 0.0, bill_fuel::electricity, true},
    {"kBtu", 1000.0 * kj_per_btu, 0.0, bill_fuel::oil, false},
    {"MBtu", 1.0e6 * kj_per_btu, 0.0, bill_fuel::oil, false},
    {"kBtu", 1000.0 * kj_per_btu, 0.0, bill_fuel::propane, false},
    {"MBtu", 1.0e6 * kj_per_btu, 0.0, bill_fuel::propane, false},
    {"kBtu", 1000.0 * kj_per_btu, 0.0, bill_fuel::kerosene, false},
    {"MBtu", 1.0e6 * kj_per_btu, 0.0, bill_fuel::kerosene, false},
};

// Tells a unit that is recognised but has no row in bill_units from one that is simply unknown:
// the first gives words for a message, the second null.
const char* unread_bill_unit(const char* name, std::size_t length) {
    if (same_letters("cords", name, length)) {
        return "wood, in cords";
    }
    if (same_letters("lbs", name, length) || same_letters("tonnes", name, length)) {
        return "pellets, in lbs or tonnes";
    }
    return nullptr;
}

// The fuel has to match as well as the name, since "kBtu" stands in the table for five fuels: for
// gas it gives row 3, for electricity row 11. -1 means the fuel has no unit of that name.
int find_bill_unit(const char* name, std::size_t length, bill_fuel fuel) {
    for (int u = 0; u < bill_unit_count; ++u) {
        if (bill_units[u].fuel == fuel && same_letters(bill_units[u].name, name, length)) {
            return u;
        }
    }
    return -1;
}

// Gives the first row of that name whatever its fuel, so "gal" gives the oil row and "kBtu" the
// gas row. For a bill that names no fuel this is provisional: taken_unit moves it to the row of
// the house's fuel.
int find_any_bill_unit(const char* name, std::size_t length) {
    for (int u = 0; u < bill_unit_count; ++u) {
        if (same_letters(bill_units[u].name, name, length)) {
            return u;
        }
    }
    return -1;
}

// A bill that names its fuel keeps its row. One that does not is looked up again by the name of
// its unit among the heating fuel's rows: row 3, kBtu of gas, becomes row 11 in a house heated by
// electricity, while ccf there gives -1. A row outside the table also gives -1, before the table
// is read.
int taken_unit(const bill& b, bill_fuel heating) {
    if (b.unit < 0 || b.unit >= bill_unit_count) {
        return -1;
    }
    return b.fuel_given ? b.unit
                        : find_bill_unit(bill_units[b.unit].name,
                                         std::strlen(bill_units[b.unit].name), heating);
}

// The row of the unit each fuel's yearly figures are told in: therms, kWh, or gallons of that
// fuel. The numbers are positions in bill_units and must be changed with it.
int fuel_unit(bill_fuel fuel) {
    switch (fuel) {
    case bill_fuel::gas:
        return 0;
    case bill_fuel::electricity:
        return 5;
    case bill_fuel::oil:
        return 7;
    case bill_fuel::propane:
        return 8;
    case bill_fuel::kerosene:
        return 9;
    }
    return 0;
}

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long days_from_date(long year, long month, long day) {
    // The year is counted from March, so January and February belong to the year before. That puts
    // the leap day at the very end of a year, where it cannot shift the months that follow.
    year -= month <= 2 ? 1 : 0;
    // Division rounds toward zero in C++, so 399 is taken off a negative year to round down
    // instead. year_of_era then lies in 0 to 399 for any year.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long year_of_era = year - era * 400;
    // March is month 0 here, and (153 × month + 2) / 5 gives the days before a month: 31 for
    // April, 306 for January. For 1970-01-01 the year is 1969, the era 4 and the year of the era
    // 369, so the day of the era is 135,080; 4 × 146,097 + 135,080 - 719,468 is 0, as it should
    // be.
    const long day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

bool leap_year(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must be 1 to 12, as it indexes the table unchecked. Of the century years only those
// divisible by 400 have a 29 February: 2000 has one, 1900 does not.
long month_length(long year, long month) {
    constexpr long lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leap_year(year) ? 29 : lengths[month - 1];
}

}  // namespace

// Takes exactly YYYY-MM-DD. The length is tested before any character is read, so shorter text is
// never indexed past its end, and `day` is written only when the whole date holds.
bool read_bill_date(const char* text, std::size_t length, long& day) {
    if (length != 10 || text[4] != '-' || text[7] != '-') {
        return false;
    }
    long parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    std::size_t at = 0;
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < widths[p]; ++i, ++at) {
            if (text[at] < '0' || text[at] > '9') {
                return false;
            }
            parts[p] = parts[p] * 10 + (text[at] - '0');
        }
        ++at;  // the hyphen
    }
    const long year = parts[0];
    const long month = parts[1];
    // The month's range is tested before month_length is called, which relies on it; swapping the
    // tests would index its table out of range for month 0 or 13. 2023-02-29 fails here, as that
    // February has 28 days.
    if (year < 1900 || year > 2999 || month < 1 || month > 12 || parts[2] < 1 ||
        parts[2] > month_length(year, month)) {
        return false;
    }
    day = days_from_date(year, month, parts[2]);
    return true;
}

void write_bill_date(long day, char* buffer) {
    // the date of a day number, by whole eras of 400 years
    const long z = day + 719468;
    // The same rounding down as in days_from_date, for day numbers before the first era: 146,096
    // is one less than the days of 400 years.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long day_of_era = z - era * 146097;
    // The subtractions take out the leap days that have passed, so that dividing by 365 gives
    // whole years. For day 0 the day of the era is 135,080: less 92, plus 3, less 0 is 134,991,
    // and over 365 that is 369, the year days_from_date started from.
    const long year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const long day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Undoes the month formula of days_from_date: day 306 of the March year gives month 10, which
    // the lines below turn into January, day 1, and so into the following calendar year.
    const long shifted_month = (5 * day_of_year + 2) / 153;
    const long d = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const long m = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    const long y = year_of_era + era * 400 + (m <= 2 ? 1 : 0);
    // A year below zero is written as 0000 and one above 9999 by its last four digits, so the text
    // keeps its width whatever the day number.
    const long parts[3] = {y < 0 ? 0 : y % 10000, m, d};
    const int widths[3] = {4, 2, 2};
    int at = 0;
    for (int p = 0; p < 3; ++p) {
        long value = parts[p];
        for (int i = widths[p] - 1; i >= 0; --i) {
            // Digits are filled from the right, so a short number gets its leading zeros. With the
            // hyphens and the closing nul the date takes 11 bytes, which the caller's buffer must
            // hold.
            buffer[at + i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        at += widths[p];
        buffer[at++] = p < 2 ? '-' : '\0';
    }
}

// Answers are numbered from 1 and the mask's bits from 0, so item 11, the drafts, sets bit 10.
// Bits already set are kept, so calls add up. Calibrate puts such a mask to is_measured and leaves
// a measured answer out of the search. An unknown field returns false and changes nothing.
bool measure_answer(std::uint32_t& measured, const char* field) {
    for (const answer& a : answers) {
        if (std::strcmp(a.field, field) == 0) {
            measured |= 1U << (a.item - 1);
            return true;
        }
    }
    return false;
}

// Each row gives the field, its member of link, the answer's number, the size of a step and how
// many steps the search goes each way. A reach of 2 gives up to five values and a reach of 1 up to
// three, so the search tries at most 5 × 5 × 5 × 3 × 3 × 3 = 3,375 houses. Another row or a longer
// reach multiplies that. The order of the rows also settles ties, through earlier().
const searched_answer searched_answers[searched_answer_count] = {
    {"daytime_temp", &link::daytime_temp, 1, 1, 2},
    {"nighttime_temp", &link::nighttime_temp, 2, 1, 2},
    {"attic_insulation_inches", &link::attic_insulation_inches, 3, 1, 2},
    {"wall_insulation_inches", &link::wall_insulation_inches, 4, 1, 1},
    {"storm_window_percent", &link::storm_window_percent, 5, 25, 1},
    {"drafts", &link::drafts, 11, 1, 1},
};

namespace {

__attribute__((format(printf, 3, 4))) bool refuse(bill_refusal& why, long line, const char* format,
                                                  ...) {
    why.line = line;
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(why.words, sizeof why.words, format, args);
    va_end(args);
    return false;
}

// The energy of a bill, kJ: its quantity in its unit, a ccf at the therms
// the utility gives it.
double bill_kj(const bill& b, double ccf_therms) {
    // The row is read unchecked, so b.unit must be in the table already. Gas by volume has no
    // fixed heat: 3 Mcf at 1.03 therms a ccf are 3 × 10 × 1.03 = 30.9 therms, then times kJ per
    // therm.
    const bill_unit& u = bill_units[b.unit];
    if (u.ccf > 0.0) {
        // ccf × therms per ccf × kJ per therm
        return b.quantity * u.ccf * ccf_therms * u.kj_per_unit;
    }
    return b.quantity * u.kj_per_unit;
}

}  // namespace

namespace {

// The group a bill is checked in: its fuel, or bill_fuel_count for a bill
// that names none (one of the house's heating fuel).
int fuel_group(const bill& b) {
    // A unit outside the table also falls into the last group, so the table is not read with it.
    return b.fuel_given && b.unit >= 0 && b.unit < bill_unit_count
               ? static_cast<int>(bill_units[b.unit].fuel)
               : bill_fuel_count;
}

// The lines a check names for one kind of change, as "3 into 4, 7 into 8".
struct line_list {
    // `count` goes on rising after the text is full. It picks between the singular and plural
    // wording, and 0 means there is nothing to say.
    char text[120];
    int count;
};

__attribute__((format(printf, 2, 3))) void list_line(line_list& l, const char* format, ...) {
    const std::size_t used = std::strlen(l.text);
    // Once 112 of the 120 bytes are used, further lines are not written: the first of them adds an
    // ellipsis, and the full stop at the end shows the later ones that it is already there.
    if (used + 8 >= sizeof l.text) {
        if (used + 4 < sizeof l.text && l.text[used - 1] != '.') {
            (void)std::snprintf(l.text + used, sizeof l.text - used, ", ...");
        }
        ++l.count;
        return;
    }
    if (l.count > 0) {
        (void)std::snprintf(l.text + used, sizeof l.text - used, ", ");
    }
    const std::size_t at = std::strlen(l.text);
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(l.text + at, sizeof l.text - at, format, args);
    va_end(args);
    ++l.count;
}

// Two neighbouring bills as one: the earlier `a` and the later `b`.
checked_bill joined(const checked_bill& a, const checked_bill& b) {
    checked_bill j = a;
    j.end = b.end;
    // The billed days are added rather than taken from start to end, so days between the two bills
    // that neither covers do not dilute the use per day.
    j.days = a.days + b.days;
    j.kj = a.kj + b.kj;
    // -1 stands for unknown degree days. Adding it to a real figure would give a wrong but
    // plausible sum, so one unknown part makes the whole unknown.
    j.hdd65 = a.hdd65 >= 0.0 && b.hdd65 >= 0.0 ? a.hdd65 + b.hdd65 : -1.0;
    j.last_line = b.last_line;
    return j;
}

// Checks the bills of `group` in `given` (each already checked on its own)
// and adds them, merged, to `checked`. False with the fault in `why`.
bool check_group(const bill_set& given, int group, double ccf_therms, checked_bills& checked,
                 bill_refusal& why) {
    char from[11];
    char to[11];
    // in date order: indices sorted by start, the file's order kept among equals
    int order[bills_capacity];
    int n = 0;
    for (int i = 0; i < given.count; ++i) {
        if (fuel_group(given.bills[i]) != group) {
            continue;
        }
        // An insertion sort on indices, which leaves the caller's bills where they are. The strict
        // comparison below is what keeps bills of equal start in the order given.
        int at = n++;
        while (at > 0 && given.bills[order[at - 1]].start > given.bills[i].start) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = i;
    }
    // a bill that encloses another, shorter one (a yearly statement beside
    // the monthly bills) is dropped
    line_list enclosing = {};
    bool dropped[bills_capacity] = {};
    for (int a = 0; a < n; ++a) {
        const bill& outer = given.bills[order[a]];
        for (int k = 0; k < n && !dropped[a]; ++k) {
            const bill& inner = given.bills[order[k]];
            // The outer bill must be strictly longer, so two bills with the same dates do not drop
            // each other; they go on to the overlap test and are refused there. Without this step
            // a yearly statement would be refused as an overlap with its own monthly bills.
            dropped[a] = k != a && outer.start <= inner.start && inner.end <= outer.end &&
                         outer.end - outer.start > inner.end - inner.start;
        }
        if (dropped[a]) {
            list_line(enclosing, "%ld", outer.line);
        }
    }
    int kept[bills_capacity];
    int m = 0;
    for (int k = 0; k < n; ++k) {
        if (!dropped[k]) {
            kept[m++] = order[k];
        }
    }
    for (int k = 1; k < m; ++k) {
        const bill& before = given.bills[kept[k - 1]];
        const bill& b = given.bills[kept[k]];
        // A bill may start on the day the one before it ends, since the end day is not counted in
        // its days. As the bills are sorted by start, testing neighbours is enough to rule out any
        // overlap.
        if (b.start < before.end) {
            write_bill_date(b.start, from);
            write_bill_date(before.end, to);
            return refuse(why, b.line,
                          "the bill overlaps the bill of line %ld: it starts on %s, before that "
                          "one's end %s",
                          before.line, from, to);
        }
    }
    // estimated reads merged into the next actual read
    line_list estimated = {};
    checked_bill reads[bills_capacity];
    bool metered[bills_capacity];
    int r = 0;
    checked_bill pending = {};
    bool open = false;
    for (int k = 0; k < m; ++k) {
        const bill& b = given.bills[kept[k]];
        // + 0.0 takes a quantity or degree days of -0 as 0, as they print
        const double kj = bill_kj(b, ccf_therms) + 0.0;
        // Degree days that were not given arrive as NaN. They become -1 here so that joined and
        // the every_hdd65 test can tell them by a plain comparison with zero.
        const double hdd = std::isnan(b.hdd65) ? -1.0 : b.hdd65 + 0.0;
        const checked_bill one = {b.start, b.end, b.end - b.start, kj, hdd, b.line, b.line, true};
        pending = open ? joined(pending, one) : one;
        open = true;
        if (b.estimated) {
            if (k + 1 == m) {
                return refuse(why, b.line,
                              "the last read is estimated, with no actual read to merge it into");
            }
            continue;
        }
        open = false;
        if (pending.first_line != pending.last_line) {
            list_line(estimated, "%ld into %ld", pending.first_line, pending.last_line);
        }
        // The read that closes the run decides whether the merged bill counts as metered.
        metered[r] = bill_units[b.unit].metered;
        reads[r++] = pending;
    }
    // a metered bill shorter than 10 days merged into the later bill it
    // touches, else the earlier one; dropped where it touches none
    line_list merged = {};
    line_list lone = {};
    const int first = checked.count;
    for (int k = 0; k < r; ++k) {
        const checked_bill& b = reads[k];
        if (metered[k] && b.end - b.start < shortest_metered_bill) {
            if (k + 1 < r && reads[k + 1].start == b.end) {
                list_line(merged, "%ld into %ld", b.last_line, reads[k + 1].last_line);
                // The sum replaces the next read and is tested in its turn, so short bills add up:
                // one of 4 days and one of 5 make 9, still too short, and go on into the bill
                // after them if it touches.
                reads[k + 1] = joined(b, reads[k + 1]);
                continue;
            }
            // `first` marks where this group begins in `checked`, so a short bill is never merged
            // into a bill of another fuel.
            if (checked.count > first && checked.bills[checked.count - 1].end == b.start) {
                checked_bill& earlier = checked.bills[checked.count - 1];
                list_line(merged, "%ld into %ld", b.last_line, earlier.last_line);
                earlier = joined(earlier, b);
                continue;
            }
            list_line(lone, "%ld", b.last_line);
            continue;
        }
        // One kept bill that is not metered makes the whole set count as deliveries, and calibrate
        // then fits nothing through it.
        checked.metered = checked.metered && metered[k];
        checked.bills[checked.count] = b;
        checked.bills[checked.count].in_fit = true;
        // metered[] follows the kept bills from here on
        metered[checked.count - first] = metered[k];
        ++checked.count;
    }
    // a metered bill longer than 65 days counts, but stays out of the fit
    line_list long_bills = {};
    for (int k = first; k < checked.count; ++k) {
        checked_bill& b = checked.bills[k];
        // 65 days still go into the fit and 66 do not. This is tested after the merging, so a bill
        // that grew past the limit by taking in a short one is caught too.
        b.in_fit = !(metered[k - first] && b.end - b.start > longest_metered_bill);
        if (!b.in_fit) {
            list_line(long_bills, "%ld", b.last_line);
        }
        if (k > first) {
            // The bills are in date order and do not overlap, so this is zero where they touch and
            // otherwise the unbilled days between them. Gaps are reported in the notes and do not
            // refuse the bills.
            const long gap = b.start - checked.bills[k - 1].end;
            if (gap > 0) {
                checked.gap_days += gap;
                ++checked.gaps;
            }
        }
        // Bills kept out of the fit may lack degree days without blocking it.
        checked.every_hdd65 = checked.every_hdd65 && (!b.in_fit || b.hdd65 >= 0.0);
    }
    // each change, the lines it took, and why
    const struct {
        // References to the lists filled above. The sentences come out in the order of this table.
        const line_list& lines;
        const char* one;
        const char* more;
        const char* why;
    } changes[] = {
        {enclosing, "A bill that encloses others, dropped: line",
         "Bills that enclose others, dropped: lines", "They would count the days twice."},
        {estimated, "An estimated read merged into the next actual read: line",
         "Estimated reads merged into the next actual read: lines",
         "The actual read sets the estimate right."},
        {merged, "A bill shorter than 10 days merged into the bill it touches: line",
         "Bills shorter than 10 days merged into the bills they touch: lines",
         "A meter change or a move-in is too short to fit alone."},
        {lone, "A bill shorter than 10 days that touches no other, dropped: line",
         "Bills shorter than 10 days that touch no other, dropped: lines",
         "Too short to fit alone."},
        {long_bills, "A bill longer than 65 days, counted but kept out of the fit: line",
         "Bills longer than 65 days, counted but kept out of the fit: lines",
         "Too long to follow the weather."},
    };
    for (const auto& change : changes) {
        if (change.lines.count > 0) {
            const std::size_t used = std::strlen(checked.said);
            (void)std::snprintf(checked.said + used, sizeof checked.said - used, "%s %s. %s ",
                                change.lines.count == 1 ? change.one : change.more,
                                change.lines.text, change.why);
        }
    }
    // Counts the bills before drops and merges, so that describe_calibration can tell that some
    // were dropped or merged by comparing it with `count`.
    checked.given += n;
    return true;
}

// Empties `checked` for check_group to fill.
void start_checked(checked_bills& checked) {
    // The entries of the array are left as they are, since a count of zero puts them out of use.
    // `metered` and `every_hdd65` start true because check_group only ever clears them.
    checked.count = 0;
    checked.given = 0;
    checked.metered = true;
    checked.every_hdd65 = true;
    checked.gap_days = 0;
    checked.gaps = 0;
    checked.units_present = 0;
    checked.said[0] = '\0';
}

// Checks each bill on its own and marks its unit present in `checked`.
bool check_each(const bill_set& given, double ccf_therms, checked_bills& checked,
                bill_refusal& why) {
    why.line = 0;
    why.words[0] = '\0';
    // A fault already recorded while the bills were read comes before any check here, and its
    // words are passed on unchanged.
    if (given.unread.words[0] != '\0') {
        why = given.unread;
        return false;
    }
    // This guards the loops over the bill array here and in check_group, whose local arrays hold
    // bills_capacity entries.
    if (given.count < 0 || given.count > bills_capacity) {
        return refuse(why, 0, "more than %d bills", bills_capacity);
    }
    char from[11];
    char to[11];
    for (int i = 0; i < given.count; ++i) {
        const bill& b = given.bills[i];
        if (b.unit < 0 || b.unit >= bill_unit_count) {
            return refuse(why, b.line, "the bill has no unit");
        }
        // The later checks divide by the bill's days, so this one has to come before them. A bill
        // that ends on its start day has no days and is refused as well.
        if (b.end <= b.start) {
            write_bill_date(b.start, from);
            write_bill_date(b.end, to);
            return refuse(why, b.line, "the bill runs backwards: it ends on %s, %s its start %s",
                          to, b.end == b.start ? "the day of" : "before", from);
        }
        if (!std::isfinite(b.quantity)) {
            return refuse(why, b.line, "the bill's quantity is not a finite number");
        }
        if (b.quantity < 0.0) {
            return refuse(why, b.line, "the bill's quantity %g is negative", b.quantity);
        }
        // NaN is let through, as it means the degree days were not given: it fails this test and
        // both comparisons that follow. Only an infinite, a negative or an impossibly large figure
        // is refused.
        if (std::isinf(b.hdd65)) {
            return refuse(why, b.line, "the bill's degree days are not a finite number");
        }
        if (b.hdd65 < 0.0) {
            return refuse(why, b.line, "the bill's degree days %g are negative", b.hdd65);
        }
        const long days = b.end - b.start;
        if (b.hdd65 > most_degree_days_a_day * static_cast<double>(days)) {
            return refuse(why, b.line,
                          "the bill's degree days %g are more than %.0f a day over its %ld days",
                          b.hdd65, most_degree_days_a_day, days);
        }
        // the bill's heat a day, in therms
        const double therms_a_day =
            bill_kj(b, ccf_therms) / kj_per_therm / static_cast<double>(b.end - b.start);
        // Energy is compared, so one limit holds for every unit: 3,100 therms over 30 days are
        // 103.3 a day and are refused.
        if (therms_a_day > most_therms_a_day) {
            return refuse(why, b.line,
                          "the bill's %g %s over %ld days is the heat of %.0f therms a day, more "
                          "than %.0f (10.55 GJ) a day",
                          b.quantity, bill_units[b.unit].name, b.end - b.start, therms_a_day,
                          most_therms_a_day);
        }
        // One bit for each row of bill_units, whose 19 rows fit an int.
        checked.units_present |= 1 << b.unit;
    }
    return true;
}

}  // namespace

bool check_bills(const bill_set& given, double ccf_therms, checked_bills& checked,
                 bill_refusal& why) {
    // The refusals and notes print quantities and dates, and this keeps their decimal point under
    // any locale. It is undone on every way out.
    const c_locale_scope c_numbers;
    start_checked(checked);
    if (!check_each(given, ccf_therms, checked, why)) {
        return false;
    }
    // Each fuel is checked apart, so a gas bill and a power bill of the same month do not overlap.
    // The last turn, at bill_fuel_count, takes the bills that name no fuel. The results of all
    // groups gather in one `checked`, and check_each must have passed first, as the groups use
    // units and days unchecked.
    for (int group = 0; group <= bill_fuel_count; ++group) {
        if (!check_group(given, group, ccf_therms, checked, why)) {
            return false;
        }
    }
    return true;
}

// The words are string constants, which the caller must not free. A value outside the enum reads
// as not calibrated.
const char* grade_words(calibration_grade grade) {
    switch (grade) {
    case calibration_grade::calibrated:
        return "calibrated";
    case calibration_grade::not_weather_normalised:
        return "calibrated, not weather-normalised";
    case calibration_grade::scaled:
        return "scaled";
    case calibration_grade::not_calibrated:
        return "not calibrated";
    }
    return "not calibrated";
}

namespace {

// Text added to a record's words, cut where its room ends.
__attribute__((format(printf, 3, 4))) void add_words(char* text, std::size_t size,
                                                     const char* format, ...) {
    // `text` must already be terminated, as the new words start at its nul. When it is full,
    // nothing more is added and what is there stays.
    const std::size_t used = std::strlen(text);
    if (used + 1 >= size) {
        return;
    }
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(text + used, size - used, format, args);
    va_end(args);
}

// A fit of use per day against degree days per day.
struct fit {
    bool done;  // enough bills, and a slope at all
    // The baseload is in kJ a day and the slope in kJ per degree day. Figures that were not
    // reached stay NaN.
    double baseload;
    double slope;
    double cv_rmse;
    double r_squared;
    int bills;  // fitted
    // The baseload was set from particular bills instead of coming out of the least squares.
    bool baseload_fixed;
};

double use_per_day(const checked_bill& b) { return b.kj / static_cast<double>(b.days); }
// Degree days of -1, for unknown, would come out as a small negative figure here. Calibrate
// therefore runs a fit only when every_hdd65 holds.
double degree_days_per_day(const checked_bill& b) { return b.hdd65 / static_cast<double>(b.days); }

// CV(RMSE) and R² of a fit over the bills `take` admits, unweighted, with
// n - `parameters` degrees of freedom.
template <class Take>
void fit_quality(const checked_bills& bills, Take take, int parameters, fit& f) {
    // The number of admitted bills must exceed `parameters`, as the scatter is divided by the
    // difference. detailed_fit makes sure of 3 bills against 2, electric_fit of 2 against 1.
    double sum_y = 0.0;
    int n = 0;
    for (int i = 0; i < bills.count; ++i) {
        if (take(bills.bills[i])) {
            sum_y += use_per_day(bills.bills[i]);
            ++n;
        }
    }
    const double mean_y = sum_y / n;
    double residual = 0.0;
    double spread = 0.0;
    for (int i = 0; i < bills.count; ++i) {
        const checked_bill& b = bills.bills[i];
        if (!take(b)) {
            continue;
        }
        const double y = use_per_day(b);
        // the fit's use per day, kJ a day
        const double fitted = f.baseload + f.slope * degree_days_per_day(b);
        residual += (y - fitted) * (y - fitted);
        spread += (y - mean_y) * (y - mean_y);
    }
    // √(Σ (yᵢ − ŷᵢ)² ÷ (n − p)) ÷ ȳ: the fit's scatter as a share of the mean use per day
    f.cv_rmse = std::sqrt(residual / (n - parameters)) / mean_y;
    // Bills that all use the same per day have no spread to explain, so R² is left unknown rather
    // than dividing by zero.
    f.r_squared = spread > 0.0 ? 1.0 - residual / spread : nan();
    f.bills = n;
}

// Use per day = baseload + slope × degree days per day, least squares
// weighted by each bill's days; a baseload below zero is fixed at the mean
// use per day of the three bills with the fewest degree days per day.
fit detailed_fit(const checked_bills& bills) {
    fit f = {false, nan(), nan(), nan(), nan(), bills.count, false};
    const int n = bills.count;
    // Two bills always lie on a line exactly and would leave no degree of freedom for the scatter.
    // The fallback below also needs three bills to average.
    if (n < 3) {
        return f;
    }
    // Weighting by days lets a 60-day bill count twice as much as a 30-day one. With three 30-day
    // bills at 0, 10 and 20 degree days a day using 100, 300 and 500, the means are 10 and 300,
    // sxx is 6,000 and sxy 120,000, so the slope is 20 and the baseload 300 - 20 × 10 = 100.
    double w = 0.0;
    double wx = 0.0;
    double wy = 0.0;
    for (int i = 0; i < n; ++i) {
        const double days = static_cast<double>(bills.bills[i].days);
        w += days;
        wx += days * degree_days_per_day(bills.bills[i]);
        wy += days * use_per_day(bills.bills[i]);
    }
    const double mean_x = wx / w;
    const double mean_y = wy / w;
    double sxx = 0.0;
    double sxy = 0.0;
    for (int i = 0; i < n; ++i) {
        const double days = static_cast<double>(bills.bills[i].days);
        const double dx = degree_days_per_day(bills.bills[i]) - mean_x;
        sxx += days * dx * dx;
        sxy += days * dx * (use_per_day(bills.bills[i]) - mean_y);
    }
    // Bills with the same degree days per day give no slope. Written with a not, the test also
    // stops on NaN. `done` stays false and calibrate falls back to the simplified route.
    if (!(sxx > 0.0)) {
        return f;
    }
    // kJ a day per degree day, and kJ a day
    f.slope = sxy / sxx;
    f.baseload = mean_y - f.slope * mean_x;
    if (f.baseload < 0.0) {
        // the three bills with the fewest degree days per day, the earliest among equals
        int lowest[3] = {-1, -1, -1};
        for (int k = 0; k < 3; ++k) {
            for (int i = 0; i < n; ++i) {
                // Bills already picked in an earlier round are skipped, so the three are different
                // ones. At least three bills exist at this point, so each round finds one.
                if (i == lowest[0] || i == lowest[1]) {
                    continue;
                }
                if (lowest[k] < 0 || degree_days_per_day(bills.bills[i]) <
                                         degree_days_per_day(bills.bills[lowest[k]])) {
                    lowest[k] = i;
                }
            }
        }
        f.baseload = (use_per_day(bills.bills[lowest[0]]) + use_per_day(bills.bills[lowest[1]]) +
                      use_per_day(bills.bills[lowest[2]])) /
                     3.0;
        // With the baseload held, the line has to pass through it at zero degree days, so the
        // slope is refitted as Σ w x (y - baseload) / Σ w x². Keeping the old slope would leave it
        // belonging to the discarded baseload.
        double wxy = 0.0;
        double wxx = 0.0;
        for (int i = 0; i < n; ++i) {
            const double days = static_cast<double>(bills.bills[i].days);
            const double x = degree_days_per_day(bills.bills[i]);
            wxy += days * x * (use_per_day(bills.bills[i]) - f.baseload);
            wxx += days * x * x;
        }
        if (!(wxx > 0.0)) {
            return f;
        }
        f.slope = wxy / wxx;
        f.baseload_fixed = true;
    }
    f.done = true;
    fit_quality(
        bills, [](const checked_bill& /*b*/) { return true; }, 2, f);
    return f;
}

double lowest_use_per_day(const checked_bills& bills) {
    // The list must hold at least one bill. Calibrate returns earlier when the house's fuel has
    // none.
    double lowest = use_per_day(bills.bills[0]);
    for (int i = 1; i < bills.count; ++i) {
        const double y = use_per_day(bills.bills[i]);
        lowest = y < lowest ? y : lowest;
    }
    return lowest;
}

// Electricity: the baseload fixed at the lowest bill's use per day, the
// slope fitted through the bills with at least 5 degree days per day.
fit electric_fit(const checked_bills& bills) {
    fit f = {false, lowest_use_per_day(bills), nan(), nan(), nan(), 0, true};
    // Bills below 5 degree days a day can still set the baseload, but do not pull on the slope.
    // The same test is handed to fit_quality, so the scatter is judged over the bills that were
    // fitted.
    const auto heated = [](const checked_bill& b) {
        return degree_days_per_day(b) >= fewest_electric_degree_days;
    };
    double wxy = 0.0;
    double wxx = 0.0;
    int n = 0;
    for (int i = 0; i < bills.count; ++i) {
        const checked_bill& b = bills.bills[i];
        if (!heated(b)) {
            continue;
        }
        const double days = static_cast<double>(b.days);
        const double x = degree_days_per_day(b);
        wxy += days * x * (use_per_day(b) - f.baseload);
        wxx += days * x * x;
        ++n;
    }
    f.bills = n;
    // One bill alone would fit the slope exactly and leave no degree of freedom for the scatter,
    // since one parameter is fitted here.
    if (n < 2 || !(wxx > 0.0)) {
        return f;
    }
    f.slope = wxy / wxx;
    f.done = true;
    fit_quality(bills, heated, 1, f);
    return f;
}

// Whether the bills are enough: 330 billed days within 430, or more than
// 184 billed days that hold at least half the normal year's degree days,
// with a cold bill and a mild one.
bool enough_bills(const checked_bills& bills, double normal, char* why, std::size_t size) {
    // For each bill as a start, adds the days of the bills that end within 430 days of that start,
    // and keeps the largest sum. The loop relies on the date order left by check_group. Billed
    // days are counted, not the span, so gaps do not help: twelve 30-day bills give 360 and pass.
    long best = 0;
    for (int i = 0; i < bills.count; ++i) {
        long days = 0;
        for (int j = i;
             j < bills.count && bills.bills[j].end - bills.bills[i].start <= longest_span; ++j) {
            days += bills.bills[j].days;
        }
        best = days > best ? days : best;
    }
    if (best >= fewest_days_in_a_year) {
        return true;
    }
    long days = 0;
    double hdd = 0.0;
    bool cold = false;
    bool mild = false;
    // With 7,300 normal degree days the average is 20 a day, so a cold bill needs more than 24 and
    // a mild one fewer than 4, and the bills together must hold at least 3,650. The cold and mild
    // bills make sure the fit spans both ends of the weather.
    const double normal_per_day = normal / 365.0;
    for (int i = 0; i < bills.count; ++i) {
        days += bills.bills[i].days;
        hdd += bills.bills[i].hdd65;
        cold = cold || degree_days_per_day(bills.bills[i]) > 1.2 * normal_per_day;
        mild = mild || degree_days_per_day(bills.bills[i]) < 0.2 * normal_per_day;
    }
    // Unknown degree days rule this test out, as the sums above would rest on the -1 marks.
    if (bills.every_hdd65 && days >= fewest_days_by_weather && hdd >= 0.5 * normal && cold &&
        mild) {
        return true;
    }
    (void)std::snprintf(why, size,
                        "too few bills: %ld billed days within %ld, where %ld are needed%s", best,
                        longest_span, fewest_days_in_a_year,
                        bills.every_hdd65 ? ", and they hold too few degree days or no cold and "
                                            "mild bill to stand in for a year"
                                          : "");
    return false;
}

// The seasonal total of the actual house of `shell` (net of its closed
// rooms) beside `ideal`, as the analysis adds it, kJ.
double seasonal_total(const building& ideal, const link& shell) {
    building actual = ideal;
    // Applies the same adjustments as set_actual_parameters makes for any survey, to a fresh copy
    // of the ideal house. `ideal` itself is not touched, so the search can use one for all its
    // trials.
    set_actual_parameters(actual, ideal, shell);
    double total = thermopt::seasonal_total(recomputed_losses(actual));
    // A total of exactly zero becomes 1 kJ, so a ratio with the model below the line does not
    // divide by zero.
    if (total == 0.0) {
        total = total + 1.0;
    }
    return total;
}

// The values one searched answer takes: the given one first, then a step
// down, a step up, two down, two up, each held in its range, without one
// that holding made equal to another.
struct candidates {
    int count;
    // Room for the given value and two steps each way, the longest reach in searched_answers.
    // Index 0 is the given value, and the search counts any other pick as a change.
    std::int16_t value[5];
    int steps[5];
};

candidates values_of(const searched_answer& s, std::int16_t given, bool locked) {
    candidates c = {1, {given}, {0}};
    // A measured answer offers its given value alone, so no combination can change it.
    if (locked) {
        return c;
    }
    const answer& a = answers[s.item - 1];
    // Given 68 with a step of 1 and a reach of 2, the values are 68, 67, 69, 66 and 70 where the
    // range allows them. The order matters, as earlier() prefers the lower index when all else is
    // equal.
    for (int k = 1; k <= s.reach; ++k) {
        for (const int sign : {-1, 1}) {
            int v = given + sign * k * s.step;
            v = v < a.lower ? a.lower : v > a.upper ? a.upper : v;
            bool seen = false;
            for (int i = 0; i < c.count; ++i) {
                // A value held at the end of its range can repeat one already listed, even the
                // given one. Listing it twice would count a change that changes nothing.
                seen = seen || c.value[i] == v;
            }
            if (!seen) {
                c.value[c.count] = static_cast<std::int16_t>(v);
                c.steps[c.count] = k;
                ++c.count;
            }
        }
    }
    return c;
}

// One combination of the searched answers, by the index of each value.
struct combination {
    // Index 0 means the answer as given, so `changes` is the number of picks that are not 0, and
    // `steps` adds up how far they moved.
    int pick[searched_answer_count];
    int changes;
    int steps;
    double distance;  // |ratio − 1|
    bool accepted;
};

// Whether `a` comes before `b` in item order: it changes an earlier answer,
// or, changing the same ones, takes an earlier value of the first that differs.
bool earlier(const combination& a, const combination& b) {
    // The first pass looks only at which answers change, the second at the values they take. Two
    // different combinations always differ in one of the passes, so the choice never depends on
    // the order in which they are tried.
    for (int i = 0; i < searched_answer_count; ++i) {
        if ((a.pick[i] != 0) != (b.pick[i] != 0)) {
            return a.pick[i] != 0;
        }
    }
    for (int i = 0; i < searched_answer_count; ++i) {
        if (a.pick[i] != b.pick[i]) {
            return a.pick[i] < b.pick[i];
        }
    }
    return false;
}

// The choice among accepted combinations: fewest changes, then nearest,
// then fewest steps, then the earliest.
bool better_accepted(const combination& a, const combination& b) {
    // Few changes come before closeness here: a house that matches with one answer changed beats a
    // closer one that needs two, since every accepted house is close enough already.
    if (a.changes != b.changes) {
        return a.changes < b.changes;
    }
    if (a.distance != b.distance) {
        return a.distance < b.distance;
    }
    if (a.steps != b.steps) {
        return a.steps < b.steps;
    }
    return earlier(a, b);
}

// The nearest, where none is accepted: nearest, then fewest changes, fewest
// steps, the earliest.
bool nearer(const combination& a, const combination& b) {
    // Closeness comes first here, because whatever this combination still misses becomes a scale
    // on the dollar figures.
    if (a.distance != b.distance) {
        return a.distance < b.distance;
    }
    if (a.changes != b.changes) {
        return a.changes < b.changes;
    }
    if (a.steps != b.steps) {
        return a.steps < b.steps;
    }
    return earlier(a, b);
}

bool within_acceptance(double model, double bills) {
    // Either limit is enough. 5 % of 100 MBtu is 5 MBtu, so below that use the absolute limit is
    // the wider one and above it the share is.
    const double error = std::fabs(model - bills);
    return error <= acceptance_share * bills || error <= acceptance_kj;
}

void not_calibrated(calibration& c, const char* why) {
    c.grade = calibration_grade::not_calibrated;
    (void)std::snprintf(c.reason, sizeof c.reason, "%s", why);
}

}  // namespace

// Checks options, survey and bills, turns the heating fuel's bills into a yearly heating use, then
// searches the answers for a house whose modelled season matches it. False means a refusal, with
// the words in result.refusal. True covers everything else, including bills that are too few or
// show no heating: those give the grade not_calibrated and a reason. The steps depend on each
// other in this order, since each one uses figures the earlier ones stored in the result.
bool calibrate(const link& survey, const prices& costs, const bill_set& bills,
               const calibration_options& options, calibration& result) {
    const c_locale_scope c_numbers;
    calibration& c = result;
    // Stays false until the bills have been checked, and describe_calibration returns -1 for such
    // a result.
    c.valid = false;
    c.refusal.line = 0;
    c.refusal.words[0] = '\0';
    c.grade = calibration_grade::not_calibrated;
    c.route = calibration_route::none;
    c.reason[0] = '\0';
    c.notes[0] = '\0';
    start_checked(c.bills);
    c.fuel = bill_fuel::gas;
    c.unit = 0;
    c.zone_degree_days = nan();
    c.normal_hdd65 = nan();
    c.days_covered = 0;
    c.total_use_kj = 0.0;
    c.baseload_kj_per_day = nan();
    c.slope_kj_per_degree_day = nan();
    c.cv_rmse = nan();
    c.r_squared = nan();
    c.heating_use_kj = nan();
    c.heating_use_units = nan();
    c.normal_heating_use_kj = nan();
    c.model_kj = nan();
    c.calibrated_model_kj = nan();
    c.ratio_before = nan();
    c.ratio_after = nan();
    c.combinations = 0;
    c.change_count = 0;
    // With the survey's own answers and scales of 1 in place from the start, a return before the
    // search leaves a result that audit_calibrated can still use: it gives the audit of the
    // answers as given.
    c.answers = survey;
    c.climate_scale = 1.0;
    c.savings_scale = 1.0;
    for (fuel_use& use : c.uses) {
        use = {0, 0, 0.0, nan(), nan()};
    }
    c.yearly_total_kj = nan();
    c.station = bills.station;

    // The condition is written as a negated range so that NaN, which fails both comparisons, is
    // refused too. The same form is used for the normal degree days below.
    if (!(options.ccf_therms >= ccf_therms_lower && options.ccf_therms <= ccf_therms_upper)) {
        return refuse(c.refusal, 0, "%g therms in a ccf is outside %g to %g", options.ccf_therms,
                      ccf_therms_lower, ccf_therms_upper);
    }
    // Zero means that no normal was given; the zone's degree days then stand in for it, and the
    // climate scale stays 1.
    const bool normal_given = options.normal_hdd65 != 0.0;
    if (normal_given && !(options.normal_hdd65 >= normal_hdd65_lower &&
                          options.normal_hdd65 <= normal_hdd65_upper)) {
        return refuse(c.refusal, 0, "normal degree days %g are outside %g to %g",
                      options.normal_hdd65, normal_hdd65_lower, normal_hdd65_upper);
    }
    static_assert(sizeof(audit_result) < 4096, "the audit is kept on the stack");
    audit_result given = {};
    // Run before the bills are looked at, as the rest needs valid answers. Its yearly usage is
    // used further down as the model's figure for the survey as given.
    audit(survey, costs, given);
    if (!given.valid) {
        return refuse(c.refusal, 0, "the survey's answers are not all valid");
    }

    // the house's heating fuel, whose bills true the model
    bool heated_by_bills = true;
    switch (survey.fuel_type) {
    case 2:
        c.fuel = bill_fuel::gas;
        break;
    case 3:
        c.fuel = bill_fuel::electricity;
        break;
    case 4:
        // Any other choice of delivered fuel counts as oil.
        c.fuel = options.delivered == bill_fuel::propane || options.delivered == bill_fuel::kerosene
                     ? options.delivered
                     : bill_fuel::oil;
        break;
    default:
        heated_by_bills = false;
        for (int i = 0; i < bills.count && i < bills_capacity; ++i) {
            // With no heating fuel that takes bills, a bill without a fuel of its own cannot be
            // placed. Bills that do name one are kept for the yearly use by fuel.
            if (!bills.bills[i].fuel_given) {
                return refuse(c.refusal, bills.bills[i].line,
                              "the house's fuel costs nothing and takes no bills");
            }
        }
        break;
    }
    c.unit = fuel_unit(c.fuel);
    // each bill that names no fuel taken as the house's fuel, in its unit of that name
    static_assert(sizeof(bill_set) < 8704, "the bills are copied on the stack");
    // Units and fuels are settled on a copy, so the caller's bills stay as they were.
    bill_set of_fuel = bills;
    bool malformed = false;
    for (int i = 0; i < of_fuel.count && i < bills_capacity && !malformed; ++i) {
        bill& b = of_fuel.bills[i];
        // A unit outside the table is passed over here; check_each refuses it with its own words.
        if (b.fuel_given || b.unit < 0 || b.unit >= bill_unit_count) {
            continue;
        }
        const int u = taken_unit(b, c.fuel);
        if (u < 0) {
            (void)refuse(c.refusal, b.line, "the unit %s is not one of %s, the house's fuel",
                         bill_units[b.unit].name, bill_fuel_words[static_cast<int>(c.fuel)]);
            malformed = true;
        }
        b.unit = u < 0 ? b.unit : u;
        b.fuel_given = u >= 0;
    }
    static_assert(sizeof(checked_bills) < 16384, "the checked bills are kept on the stack");
    checked_bills each_fuel = {};
    // check_bills is skipped when a unit has already failed, because it begins by clearing the
    // refusal and would wipe out those words.
    malformed = malformed || !check_bills(of_fuel, options.ccf_therms, each_fuel, c.refusal);
    // The caller chooses what malformed bills mean: a refusal, or a valid result graded
    // not_calibrated that carries the fault in its reason. The second way goes on to fill in the
    // model's figures before it returns.
    if (malformed && !options.malformed_not_calibrated) {
        return false;
    }
    c.valid = true;
    if (!malformed) {
        c.refusal.line = 0;
        c.refusal.words[0] = '\0';
        // each fuel's yearly use, where its bills cover enough of a year
        bool every_use = true;
        double total = 0.0;
        for (int f = 0; f < bill_fuel_count; ++f) {
            fuel_use& use = c.uses[f];
            // Emptied for each fuel, since check_bills gathered all fuels in one list. check_group
            // has already passed these same bills, so its answer is not needed and its refusal
            // goes into a throwaway.
            start_checked(each_fuel);
            bill_refusal why = {};
            (void)check_group(of_fuel, f, options.ccf_therms, each_fuel, why);
            for (int i = 0; i < each_fuel.count; ++i) {
                use.days += each_fuel.bills[i].days;
                use.total_kj += each_fuel.bills[i].kj;
            }
            use.bills = each_fuel.count;
            // Below 330 billed days the yearly figures stay NaN. At 330 days, 660 therms become
            // 660 × 365 / 330 = 730 a year.
            if (use.days >= fewest_days_in_a_year) {
                // the bills' use over a year of 365 days, kJ
                use.yearly_kj = use.total_kj * 365.0 / static_cast<double>(use.days);
                use.yearly_units =
                    use.yearly_kj / bill_units[fuel_unit(static_cast<bill_fuel>(f))].kj_per_unit;
                total += use.yearly_kj;
            } else if (use.bills > 0) {
                // One fuel with bills but too few days leaves the total of all fuels unknown, as a
                // sum without it would read as the whole home's use.
                every_use = false;
            }
            if (f == static_cast<int>(c.fuel) && heated_by_bills) {
                // Only the heating fuel's bills go on to the fit. For a house with the no-cost
                // fuel this list stays empty, which the test for no bills further down then
                // explains.
                c.bills = each_fuel;
            }
        }
        const bool any = c.uses[0].bills + c.uses[1].bills + c.uses[2].bills + c.uses[3].bills +
                             c.uses[4].bills >
                         0;
        c.yearly_total_kj = any && every_use ? total : nan();
    }

    // two climates: the model's zone, and the house's own where given
    link shell = survey;
    building ideal = {};
    // The ideal house is worked out once. The trial houses differ only in searched answers and are
    // each adjusted from this one.
    set_ideal_parameters(ideal, shell, costs);
    c.zone_degree_days = ideal.adj_degree_days;
    c.normal_hdd65 = normal_given ? options.normal_hdd65 : nan();
    const double normal = normal_given ? options.normal_hdd65 : c.zone_degree_days;
    c.model_kj = given.rows.yearly_usage.actual;
    c.calibrated_model_kj = c.model_kj;

    // Handled only now, so that the result already holds the zone, the normal and the model's
    // figures.
    if (malformed) {
        char why[sizeof c.reason];
        if (c.refusal.line > 0) {
            (void)std::snprintf(why, sizeof why, "the bill of line %ld is malformed: %s",
                                c.refusal.line, c.refusal.words);
        } else {
            (void)std::snprintf(why, sizeof why, "the bills are malformed: %s", c.refusal.words);
        }
        not_calibrated(c, why);
        return true;
    }
    for (int i = 0; i < c.bills.count; ++i) {
        c.days_covered += c.bills.bills[i].days;
        c.total_use_kj += c.bills.bills[i].kj;
    }
    if (c.bills.count == 0) {
        // the fuels the bills are of, where none is the heating fuel
        char fuels[96] = "";
        int named = 0;
        for (int f = 0; f < bill_fuel_count; ++f) {
            if (c.uses[f].bills > 0) {
                add_words(fuels, sizeof fuels, "%s%s", named == 0 ? "" : " and ",
                          bill_fuel_words[f]);
                ++named;
            }
        }
        if (named == 0) {
            not_calibrated(c, "no bills were given");
        } else if (!heated_by_bills) {
            (void)std::snprintf(c.reason, sizeof c.reason,
                                "the bills are of %s; the house heats with the no-cost fuel",
                                fuels);
        } else {
            (void)std::snprintf(c.reason, sizeof c.reason,
                                "the bills are of %s; the house heats with %s", fuels,
                                bill_fuel_words[static_cast<int>(c.fuel)]);
        }
        c.grade = calibration_grade::not_calibrated;
        return true;
    }
    add_words(c.notes, sizeof c.notes, "%s", c.bills.said);
    if (c.bills.gaps > 0) {
        add_words(c.notes, sizeof c.notes, "%d gap%s of %ld day%s in all between bills. ",
                  c.bills.gaps, c.bills.gaps == 1 ? "" : "s", c.bills.gap_days,
                  c.bills.gap_days == 1 ? "" : "s");
    }
    // a heat pump is priced at its seasonal COP only where the prices carry
    // its factor; at the resistance's 0.95 its bills would true nothing
    if (options.heat_pump && costs.heat_pump_cop_factor == 0.0) {
        not_calibrated(c,
                       "the house heats with a heat pump, which the model prices as electric "
                       "resistance at 0.95: its bills cannot true the model");
        return true;
    }
    // On false the reason has already been written into c.reason by the call.
    if (!enough_bills(c.bills, normal, c.reason, sizeof c.reason)) {
        c.grade = calibration_grade::not_calibrated;
        return true;
    }

    // the bills' heating use: the fit through the bills it takes
    checked_bills in_fit = c.bills;
    in_fit.count = 0;
    for (int i = 0; i < c.bills.count; ++i) {
        if (c.bills.bills[i].in_fit) {
            in_fit.bills[in_fit.count++] = c.bills.bills[i];
        }
    }
    // Doubles as the flag for the route: empty means the fit is used, and otherwise it holds the
    // words that say why not, which end up in the reason.
    char no_fit[160] = "";
    fit f = {false, nan(), nan(), nan(), nan(), 0, false};
    const bool delivered = !c.bills.metered;
    if (delivered) {
        (void)std::snprintf(no_fit, sizeof no_fit, "%s comes as deliveries",
                            bill_fuel_words[static_cast<int>(c.fuel)]);
    } else if (!c.bills.every_hdd65) {
        (void)std::snprintf(no_fit, sizeof no_fit, "not every bill gives its degree days");
    } else {
        f = c.fuel == bill_fuel::electricity ? electric_fit(in_fit) : detailed_fit(in_fit);
        if (!f.done) {
            (void)std::snprintf(no_fit, sizeof no_fit, "too few bills with degree days to fit");
        } else if (!(f.slope > 0.0)) {
            // A flat or falling line ends the calibration here instead of passing to the
            // simplified route. Its figures are kept so that they can be reported.
            c.cv_rmse = f.cv_rmse;
            c.r_squared = f.r_squared;
            c.slope_kj_per_degree_day = f.slope;
            not_calibrated(c,
                           "the fit's slope is not above zero: use does not rise with the degree "
                           "days, so the bills show no heating to true the model");
            return true;
        } else if (!(f.cv_rmse <= largest_cv_rmse)) {
            (void)std::snprintf(no_fit, sizeof no_fit,
                                "the fit's CV(RMSE) of %.1f %% is above %.0f %%", 100.0 * f.cv_rmse,
                                100.0 * largest_cv_rmse);
        }
    }
    // The figures are stored even when the scatter was too large for the fit to be used, so the
    // description can show them.
    if (f.done) {
        c.cv_rmse = f.cv_rmse;
        c.r_squared = f.r_squared;
        c.slope_kj_per_degree_day = f.slope;
    }
    const bool fitted = no_fit[0] == '\0';
    if (fitted) {
        c.route = c.fuel == bill_fuel::electricity ? calibration_route::electric
                                                   : calibration_route::detailed;
        c.baseload_kj_per_day = f.baseload;
        // the heating slope at the zone's year, kJ
        c.heating_use_kj = f.slope * c.zone_degree_days;
        // The same slope at two climates: 10,000 kJ per degree day gives 60 GJ in a zone of 6,000
        // degree days and 50 GJ at a normal of 5,000. The model works with the zone's year, so the
        // match is made on the first figure.
        c.normal_heating_use_kj = normal_given ? f.slope * options.normal_hdd65 : nan();
        if (f.baseload_fixed && c.fuel != bill_fuel::electricity) {
            add_words(c.notes, sizeof c.notes,
                      "The fitted baseload came out below zero: it is fixed at the mean use per "
                      "day of the three bills with the fewest degree days per day. ");
        }
    } else {
        c.route = calibration_route::simplified;
        // Taken over all the heating fuel's bills, including the long ones kept out of the fit.
        c.baseload_kj_per_day = lowest_use_per_day(c.bills);
        // With 1,000 therms over 360 days and a lowest bill of 1 therm a day, 640 therms are
        // heating, or 640 × 365 / 360 = 648.9 a year. A house whose normal is 5,000 degree days in
        // a zone of 6,000 has that multiplied by 1.2 to compare with the model.
        const double days = static_cast<double>(c.days_covered);
        // the total less the baseload, over a year of 365 days, kJ
        const double yearly = (c.total_use_kj - c.baseload_kj_per_day * days) * 365.0 / days;
        // a year of the bills is taken as a normal one of the house's climate
        c.heating_use_kj =
            normal_given ? yearly * c.zone_degree_days / options.normal_hdd65 : yearly;
        c.normal_heating_use_kj = normal_given ? yearly : nan();
    }
    c.heating_use_units = c.heating_use_kj / bill_units[c.unit].kj_per_unit;
    c.ratio_before = c.model_kj / c.heating_use_kj;
    // the bills' own heating, their total less the baseload on every billed day, as a share
    const double heating_share =
        (c.total_use_kj - c.baseload_kj_per_day * static_cast<double>(c.days_covered)) /
        c.total_use_kj;
    // Tested before the share, so bills that never rise above their baseload get the plainer
    // reason. The ratio may have been divided by zero above and is put back to NaN.
    if (!(c.heating_use_kj > 0.0)) {
        not_calibrated(c, "the bills show no heating use above their baseload");
        c.ratio_before = nan();
        return true;
    }
    // Bills that are nearly all baseload would make the match rest on a small difference of large
    // figures. The negated form also stops on NaN.
    if (!(heating_share >= least_heating_share)) {
        (void)std::snprintf(c.reason, sizeof c.reason,
                            "the bills' heating use is %.1f %% of their total, below %.0f %%: too "
                            "little heating to true the model",
                            100.0 * heating_share, 100.0 * least_heating_share);
        c.grade = calibration_grade::not_calibrated;
        c.ratio_before = nan();
        return true;
    }

    // the search
    candidates each[searched_answer_count];
    for (int i = 0; i < searched_answer_count; ++i) {
        const searched_answer& s = searched_answers[i];
        each[i] = values_of(s, survey.*s.value, is_measured(options.measured, s.item));
    }
    combination best = {};
    combination nearest = {};
    bool found = false;
    c.combinations = 0;
    // One counter for each answer, worked like the wheels of an odometer. All at zero is the
    // survey as given, so it is tried first.
    int pick[searched_answer_count] = {0, 0, 0, 0, 0, 0};
    for (;;) {
        link trial = shell;
        combination k = {};
        for (int i = 0; i < searched_answer_count; ++i) {
            trial.*searched_answers[i].value = each[i].value[pick[i]];
            k.pick[i] = pick[i];
            k.changes += pick[i] != 0 ? 1 : 0;
            k.steps += each[i].steps[pick[i]];
        }
        // Each trial goes through the same adjustment and loss calculation as the audit, so its
        // total can be set directly against the bills' heating use.
        const double model = seasonal_total(ideal, trial);
        k.distance = std::fabs(model / c.heating_use_kj - 1.0);
        k.accepted = within_acceptance(model, c.heating_use_kj);
        // Kept up to date whether or not anything is accepted, so there is a house to scale from
        // if nothing is. The first trial always fills it, as the zeroed start would otherwise look
        // like a perfect match.
        if (c.combinations == 0 || nearer(k, nearest)) {
            nearest = k;
        }
        if (k.accepted && (!found || better_accepted(k, best))) {
            best = k;
            found = true;
        }
        ++c.combinations;
        int i = searched_answer_count - 1;
        // The last answer turns fastest; when it has run through its values it goes back to zero
        // and the one before it moves on. When the first answer wraps as well, i falls below zero
        // and each combination has been tried once.
        while (i >= 0 && ++pick[i] == each[i].count) {
            pick[i] = 0;
            --i;
        }
        if (i < 0) {
            break;
        }
    }
    const combination& chosen = found ? best : nearest;
    for (int i = 0; i < searched_answer_count; ++i) {
        const searched_answer& s = searched_answers[i];
        c.answers.*s.value = each[i].value[chosen.pick[i]];
        // Only answers moved off their given value are listed, with both values, in the order of
        // searched_answers.
        if (chosen.pick[i] != 0) {
            c.changes[c.change_count++] = {s.item, survey.*s.value, c.answers.*s.value};
        }
    }
    link calibrated_shell = shell;
    for (const searched_answer& s : searched_answers) {
        calibrated_shell.*s.value = c.answers.*s.value;
    }
    // Worked out again from the chosen answers, so ratio_after describes the very house handed to
    // the caller.
    c.calibrated_model_kj = seasonal_total(ideal, calibrated_shell);
    c.ratio_after = c.calibrated_model_kj / c.heating_use_kj;
    // A zone of 6,000 and a normal of 5,000 degree days give 0.833. It is applied to the yearly
    // figures and not to the match, which was made at the zone's degree days on both sides.
    if (normal_given) {
        // the zone's year brought to the house's own, on every yearly figure
        c.climate_scale = options.normal_hdd65 / c.zone_degree_days;
        add_words(c.notes, sizeof c.notes,
                  "The yearly figures are scaled by the house's normal %.0f degree days over "
                  "the zone's %.0f. ",
                  options.normal_hdd65, c.zone_degree_days);
    }
    char changed[64];
    (void)std::snprintf(changed, sizeof changed, "%d answer%s changed", c.change_count,
                        c.change_count == 1 ? "" : "s");
    if (found) {
        c.grade =
            fitted ? calibration_grade::calibrated : calibration_grade::not_weather_normalised;
        if (fitted) {
            (void)std::snprintf(
                c.reason, sizeof c.reason,
                "the model is within 5 %% of the bills' weather-normalised heating use "
                "(a fit of %d bills, CV(RMSE) %.1f %%), with %s",
                f.bills, 100.0 * c.cv_rmse, c.change_count == 0 ? "no answer changed" : changed);
        } else {
            (void)std::snprintf(c.reason, sizeof c.reason,
                                "the model is within 5 %% of the bills' heating use, with %s; "
                                "the bills are not weather-normalised: %s",
                                c.change_count == 0 ? "no answer changed" : changed, no_fit);
        }
        // The chosen house matches the bills, so only the difference in climate is left to scale.
        c.savings_scale = c.climate_scale;
        return true;
    }
    c.grade = calibration_grade::scaled;
    // what the nearest combination still misses: bills over model
    const double left_over = c.heating_use_kj / c.calibrated_model_kj;
    // If the bills show 80 and the nearest house 100, 0.8 of the model is real; with a climate
    // scale of 0.833 the dollar figures are scaled by 0.667.
    c.savings_scale = left_over * c.climate_scale;
    (void)std::snprintf(
        c.reason, sizeof c.reason,
        "no combination of the searched answers brings the model within 5 %% of "
        "the bills' heating use: the nearest, with %s, is %.1f %% off, so every "
        "dollar figure is scaled by %.3f%s%s",
        c.change_count == 0 ? "no answer changed" : changed, 100.0 * std::fabs(c.ratio_after - 1.0),
        left_over, fitted ? "" : "; the bills are not weather-normalised: ", fitted ? "" : no_fit);
    return true;
}

// Runs the audit on the answers calibrate settled on, with its savings scale.
void audit_calibrated(const calibration& calibrated, const prices& costs, audit_result& result) {
    audit_scaled(calibrated.answers, costs, calibrated.savings_scale, result);
}

// Writes one entry for each change, parted by blanks, in the form field:68>66. Returns the length
// of the whole text even when it was cut, as snprintf does, so a first call with a null buffer and
// size 0 tells how much room is needed.
int describe_changes(const calibration& c, char* buffer, std::size_t size) {
    const c_locale_scope c_numbers;
    int length = 0;
    if (size > 0) {
        buffer[0] = '\0';
    }
    for (int i = 0; i < c.change_count; ++i) {
        const answer_change& ch = c.changes[i];
        // Held at `size`, so that once the buffer is full snprintf gets no room, writes nothing
        // and only counts.
        const std::size_t at =
            static_cast<std::size_t>(length) < size ? static_cast<std::size_t>(length) : size;
        const int n =
            std::snprintf(buffer == nullptr ? nullptr : buffer + at, size - at, "%s%s:%d>%d",
                          i == 0 ? "" : " ", answers[ch.item - 1].field, ch.from, ch.to);
        if (n < 0) {
            return n;
        }
        length += n;
    }
    return length;
}

namespace {

// A text built a piece at a time into a caller's buffer, as snprintf does:
// the length of the whole kept however much fits.
struct text_out {
    char* buffer;
    std::size_t size;
    // Counts the whole text and can pass `size`, so it must be held to `size` before it is used as
    // a place in the buffer.
    std::size_t length;
};

__attribute__((format(printf, 2, 3))) void say(text_out& t, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::size_t at = t.length < t.size ? t.length : t.size;
    const int n =
        std::vsnprintf(t.buffer == nullptr ? nullptr : t.buffer + at, t.size - at, format, args);
    va_end(args);
    // A formatting error, which vsnprintf reports as a negative number, adds nothing to the
    // length.
    t.length += n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace

namespace {

// Copies `from` (null for none) into `to` of `size` bytes for one line of
// a message: each control character a blank, cut where it must be before a
// whole UTF-8 character.
void one_line_copy(const char* from, char* to, std::size_t size) {
    std::size_t n = from != nullptr ? std::strlen(from) : 0;
    if (n >= size) {
        // `size` must be at least 1, to leave a place for the nul.
        n = size - 1;
        // In UTF-8 a byte of the form 10xxxxxx continues a character. While the first byte to be
        // left out is one, the cut moves back, so a two-byte character across the end is dropped
        // whole.
        while (n > 0 && (static_cast<unsigned char>(from[n]) & 0xC0U) == 0x80U) {
            --n;  // not into the middle of a character
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(from[i]);
        to[i] = b < 0x20U || b == 0x7FU ? ' ' : from[i];
    }
    to[n] = '\0';
}

// Whether `name` ends in a typical year's mark: TMY, TMY2 or TMY3 after a
// '_', a '-' or a blank, letter case not counted.
bool typical_year_name(const char* name) {
    const std::size_t n = std::strlen(name);
    for (const char* mark : {"TMY", "TMY2", "TMY3"}) {
        const std::size_t m = std::strlen(mark);
        // Something must stand before the mark, and it must be one of the three separators:
        // "Anytown_tmy3" counts, while "TMY3" alone or "AnytownTMY3" does not. Testing the length
        // first keeps the index from going below zero.
        if (n <= m || std::strchr("_- ", name[n - m - 1]) == nullptr) {
            continue;
        }
        bool same = true;
        for (std::size_t i = 0; i < m; ++i) {
            const char b = name[n - m + i];
            same = same && (b == mark[i] || (b >= 'a' && b <= 'z' && b - 'a' + 'A' == mark[i]));
        }
        if (same) {
            return true;
        }
    }
    return false;
}

}  // namespace

void name_bill_station(const char* name, const char* wban, const char* type, const char* file,
                       bill_station& station) {
    // Cleared first, so parts that are not found stay empty and say_station can leave them out.
    station = {};
    one_line_copy(name, station.name, sizeof station.name);
    one_line_copy(wban, station.wban, sizeof station.wban);
    // The number has to be one to five digits and nothing else. "123" is padded to USW00000123;
    // anything else leaves the id empty and the station is then told by name.
    const std::size_t digits = std::strspn(station.wban, "0123456789");
    if (digits >= 1 && digits <= 5 && station.wban[digits] == '\0') {
        // a first-order station's GHCN-Daily id: the network's USW, then the
        // WBAN number in eight digits
        (void)std::snprintf(station.ghcn_id, sizeof station.ghcn_id, "USW000%.*s%.5s",
                            static_cast<int>(5 - digits), "00000", station.wban);
    }
    const bool typical_type =
        type != nullptr && (std::strcmp(type, "TMY") == 0 || std::strcmp(type, "TMY2") == 0 ||
                            std::strcmp(type, "TMY3") == 0);
    // A file that is given is taken as a typical year's by itself. Without one, the station's own
    // name is used, if either the type or the end of the name marks it as typical.
    if (file != nullptr && file[0] != '\0') {
        one_line_copy(file, station.typical_year, sizeof station.typical_year);
    } else if (station.name[0] != '\0' && (typical_type || typical_year_name(station.name))) {
        one_line_copy(station.name, station.typical_year, sizeof station.typical_year);
    }
}

namespace {

// The station the bills' weather is told from, and a typical-year file said
// not to be that weather, one sentence to a line.
void say_station(text_out& t, const bill_station& s) {
    // Nothing known means no sentence at all, so a calibration without a station prints no empty
    // line about it.
    if (s.name[0] == '\0' && s.wban[0] == '\0' && s.typical_year[0] == '\0') {
        return;
    }
    const char* name = s.name[0] != '\0' ? s.name : "(no name)";
    if (s.ghcn_id[0] != '\0') {
        say(t,
            "Weather station: %s, WBAN %s: the daily summaries of GHCN-Daily station %s hold the "
            "weather the bills were billed in.\n",
            name, s.wban, s.ghcn_id);
    } else if (s.wban[0] != '\0') {
        say(t,
            "Weather station: %s, WBAN %s, which makes no GHCN-Daily id: find its daily "
            "summaries by its name.\n",
            name, s.wban);
    } else {
        say(t,
            "Weather station: %s, without a WBAN number: find its daily summaries by its "
            "name.\n",
            name);
    }
    if (s.typical_year[0] != '\0') {
        say(t, "The weather file %s is a typical year, not the weather the bills were billed in.\n",
            s.typical_year);
    }
}

}  // namespace

// Builds the report a line at a time, leaving out any line whose figures are NaN or whose lists
// are empty. Returns the length of the whole text, however much of it fitted, or -1 for a result
// that calibrate refused. A null buffer may be passed with size 0 to measure.
int describe_calibration(const calibration& c, char* buffer, std::size_t size) {
    const c_locale_scope c_numbers;
    if (!c.valid) {
        return -1;
    }
    text_out t = {buffer, size, 0};
    if (size > 0) {
        buffer[0] = '\0';
    }
    const bill_unit& u = bill_units[c.unit];
    say(t, "Calibration: %s: %s.\n", grade_words(c.grade), c.reason);
    if (c.bills.count > 0) {
        say(t, "Bills: %d of %s over %ld days, %.0f %s in all", c.bills.count,
            bill_fuel_words[static_cast<int>(c.fuel)], c.days_covered,
            c.total_use_kj / u.kj_per_unit, u.name);
        if (c.bills.given != c.bills.count) {
            // the merges and drops are said with the notes below
            say(t, ", of %d given (merged or dropped as said below)", c.bills.given);
        }
        say(t, ".\n");
    }
    say_station(t, c.station);
    // the home's use of each fuel, where the bills are of more than one
    int fuels = 0;
    for (const fuel_use& use : c.uses) {
        fuels += use.bills > 0 ? 1 : 0;
    }
    // Also said when the one fuel billed is not the heating fuel, since no line about bills was
    // printed above and its use would otherwise go unmentioned.
    if (fuels > 1 || (fuels == 1 && c.bills.count == 0)) {
        say(t, "Yearly use by the bills:");
        const char* between = " ";
        for (int f = 0; f < bill_fuel_count; ++f) {
            const fuel_use& use = c.uses[f];
            if (use.bills == 0) {
                continue;
            }
            const char* unit = bill_units[fuel_unit(static_cast<bill_fuel>(f))].name;
            if (std::isfinite(use.yearly_kj)) {
                say(t, "%s%s %.0f %s (%.0f kBtu)", between, bill_fuel_words[f], use.yearly_units,
                    unit, use.yearly_kj / kj_per_kbtu);
            } else {
                say(t, "%s%s over %ld billed days, too few for a year", between, bill_fuel_words[f],
                    use.days);
            }
            between = ", ";
        }
        if (std::isfinite(c.yearly_total_kj)) {
            say(t, "; all fuels %.0f kBtu", c.yearly_total_kj / kj_per_kbtu);
        }
        say(t, ".\n");
    }
    if (std::isfinite(c.heating_use_kj)) {
        say(t, "Heating use of the bills: %.0f %s (%.4g kJ) a year at the zone's %.0f degree days",
            c.heating_use_units, u.name, c.heating_use_kj, c.zone_degree_days);
        if (std::isfinite(c.normal_heating_use_kj)) {
            say(t, ", %.0f %s at the house's normal %.0f", c.normal_heating_use_kj / u.kj_per_unit,
                u.name, c.normal_hdd65);
        }
        say(t, "; baseload %.1f %s a day.\n", c.baseload_kj_per_day / u.kj_per_unit, u.name);
    }
    if (std::isfinite(c.cv_rmse)) {
        // The superscript two is passed as its UTF-8 bytes, so the format string itself stays
        // plain ASCII.
        say(t, "Fit: %.4g %s per degree day, CV(RMSE) %.1f %%, R%s %.3f.\n",
            c.slope_kj_per_degree_day / u.kj_per_unit, u.name, 100.0 * c.cv_rmse, "\xC2\xB2",
            c.r_squared);
    }
    if (std::isfinite(c.ratio_before)) {
        say(t, "Model to bills: %.3f as given, %.3f calibrated.\n", c.ratio_before, c.ratio_after);
    }
    for (int i = 0; i < c.change_count; ++i) {
        const answer_change& ch = c.changes[i];
        say(t, "Your bills suggest %s %d, not %d.\n", answers[ch.item - 1].words, ch.to, ch.from);
    }
    // Paybacks go the other way from dollars: savings scaled by 0.8 take 1 / 0.8 = 1.25 times as
    // long to pay a cost back.
    if (c.savings_scale != 1.0) {
        say(t, "Every dollar figure is scaled by %.3f and every payback by %.3f.\n",
            c.savings_scale, 1.0 / c.savings_scale);
    }
    if (c.notes[0] != '\0') {
        say(t, "%s\n", c.notes);
    }
    return static_cast<int>(t.length);
}

// Makes the monthly bills the model itself would produce, the reverse of what calibrate does.
// month_share is indexed from January, whatever the first month, so it needs an entry for each
// calendar month billed; noise is null or holds one entry for each bill, as a share of its use.
bool model_bills(const link& survey, const prices& costs, bill_fuel fuel, int year, int first_month,
                 int months, const double* month_share, double baseload_kj_per_day,
                 const double* noise, bill_set& bills) {
    // Set before the checks, so a call that returns false leaves a set without bills.
    bills.count = 0;
    bills.station = {};
    if (months < 0 || months > bills_capacity || first_month < 1 || first_month > 12 ||
        survey.fuel_type == 1) {
        return false;
    }
    static_assert(sizeof(audit_result) < 4096, "the audit is kept on the stack");
    audit_result result = {};
    audit(survey, costs, result);
    if (!result.valid) {
        return false;
    }
    link shell = survey;
    building ideal = {};
    set_ideal_parameters(ideal, shell, costs);
    const double zone = ideal.adj_degree_days;
    const double total = result.rows.yearly_usage.actual;
    const int unit = fuel_unit(fuel);
    long y = year;
    long m = first_month;
    for (int i = 0; i < months; ++i) {
        bill& b = bills.bills[i];
        b.start = days_from_date(y, m, 1);
        // The month is moved on between the two dates, so each bill ends on the day the next one
        // starts and no gaps or overlaps arise. December moves into January of the next year.
        m = m == 12 ? 1 : m + 1;
        y = m == 1 ? y + 1 : y;
        b.end = days_from_date(y, m, 1);
        // m already stands at the following month, so this steps back to the one being billed,
        // with January giving December.
        const long month = m == 1 ? 12 : m - 1;
        const double days = static_cast<double>(b.end - b.start);
        // the zone's year spread over the months, degree days
        b.hdd65 = zone * month_share[month - 1];
        // the model's season spread by the degree days, plus the baseload, kJ
        const double kj = (total * b.hdd65 / zone + baseload_kj_per_day * days) *
                          (1.0 + (noise != nullptr ? noise[i] : 0.0));
        b.quantity = kj / bill_units[unit].kj_per_unit;
        b.unit = unit;
        b.estimated = false;
        b.line = i + 2;
    }
    bills.count = months;
    return true;
}

}  // namespace thermopt
