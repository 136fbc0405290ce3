// Ranges from uncertain answers: the Latin hypercube of draws, their
// percentiles and shares, and the swing of each answer.
#include "thermopt/ranges.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "c_locale.h"
#include "thermopt.h"
#include "thermopt/plan.h"

namespace thermopt {

namespace {

constexpr answer_range exact_range = {range_form::exact, 0.0, 0.0};

constexpr answer_range offsets(double low, double high) { return {range_form::offsets, low, high}; }

}  // namespace

const uncertainty uncertainties[answer_count] = {
    {"daytime_temp", offsets(-2, 2), "the daytime setting",
     "check it before buying a setback thermostat"},
    {"nighttime_temp", offsets(-2, 2), "the nighttime setting",
     "check it before buying a setback thermostat"},
    {"attic_insulation_inches", offsets(-2, 2), "the attic's insulation",
     "measure it before insulating"},
    {"wall_insulation_inches", offsets(-1, 1), "the walls' insulation",
     "measure it before insulating the walls"},
    {"storm_window_percent", offsets(-20, 20), "the share of storm windows",
     "count them before buying storm windows"},
    {"unheated_rooms", exact_range, "the number of closed rooms", "count them before insulating"},
    {"fuel_type", exact_range, "the fuel", "check it before spending money"},
    {"heat_type", exact_range, "the furnace type", "check it before a tune-up"},
    {"furnace_age", exact_range, "the furnace's age", "check it before a tune-up"},
    {"last_tune_up", exact_range, "the last tune-up", "check it before a tune-up"},
    {"drafts", offsets(-1, 1), "the draft rating", "check it before sealing"},
    {"window_coverage", offsets(-1, 1), "the window coverage",
     "measure it before buying storm windows"},
    {"square_feet",
     {range_form::percent, 10, 10},
     "the heated area",
     "measure it before spending money"},
    {"wall_material", exact_range, "the wall material", "check it before insulating the walls"},
    {"basement_type", exact_range, "the floor's insulation",
     "check it before insulating the floor"},
    {"story_height", exact_range, "the number of stories", "check it before insulating"},
    {"heating_zone", exact_range, "the heating zone", "check it before spending money"},
};

range_input default_range_input() {
    range_input input = {};
    for (int i = 0; i < answer_count; ++i) {
        input.ranges[i] = uncertainties[i].range;
        input.measured[i] = false;
    }
    input.draws = default_draws;
    return input;
}

namespace {

// The largest story height validation accepts: the float just below 5.
constexpr float highest_story_height = 4.9999995F;

double answer_value(const link& survey, const answer& a) {
    return a.whole != nullptr ? static_cast<double>(survey.*a.whole)
                              : static_cast<double>(survey.story_height);
}

void set_answer(link& survey, const answer& a, double value) {
    if (a.whole != nullptr) {
        survey.*a.whole = static_cast<std::int16_t>(value);
    } else {
        survey.story_height = static_cast<float>(value);
    }
}

// The ends of a range as asked for, in the answer's values, before they are
// held inside validation.
void asked_ends(const answer& a, double value, const answer_range& r, double& lower,
                double& upper) {
    const bool whole = a.whole != nullptr;
    const double low = whole ? whole_number(r.low) : r.low;
    const double high = whole ? whole_number(r.high) : r.high;
    switch (r.form) {
    case range_form::offsets:
        lower = value + low;
        upper = value + high;
        return;
    case range_form::values:
        lower = low;
        upper = high;
        return;
    case range_form::percent:
        // the part of the answer below and above it, outward to whole values
        lower = value - value * r.low / 100.0;
        upper = value + value * r.high / 100.0;
        if (whole) {
            lower = std::floor(lower);
            upper = std::ceil(upper);
        }
        return;
    case range_form::exact:
        break;
    }
    lower = value;
    upper = value;
}

}  // namespace

range_check resolve_ranges(const link& survey, const range_input& input, drawn_ranges& drawn) {
    drawn = {};
    for (int i = 0; i < answer_count; ++i) {
        const answer& a = answers[i];
        const double value = answer_value(survey, a);
        const answer_range& r = input.ranges[i];
        drawn.of[i] = {false, value, value};
        if (input.measured[i] || r.form == range_form::exact) {
            continue;
        }
        if (std::isnan(r.low) || std::isnan(r.high)) {
            return {range_refusal::no_number, a.item, r.low, r.high};
        }
        double lower = value;
        double upper = value;
        asked_ends(a, value, r, lower, upper);
        if (!(lower <= value && value <= upper)) {
            return {range_refusal::not_holding, a.item, lower, upper};
        }
        // held inside validation: a whole answer by its bounds, the story
        // height by its whole stories
        if (a.whole != nullptr) {
            lower = std::max(lower, static_cast<double>(a.lower));
            upper = std::min(upper, static_cast<double>(a.upper));
        } else {
            lower = std::max(lower, static_cast<double>(a.lower));
            upper = std::min(upper, static_cast<double>(highest_story_height));
        }
        drawn.of[i] = {true, lower, upper};
    }
    // no draw leaves the closed rooms without heated area: the area at least
    // one square foot more than the rooms of the answer take, the rooms at
    // most those that leave a square foot of the smallest area drawn
    drawn_range& area = drawn.of[12];
    drawn_range& rooms = drawn.of[5];
    area.lower = std::max(area.lower, closed_room_square_feet * rooms.lower + 1.0);
    rooms.upper = std::min(rooms.upper, std::floor((area.lower - 1.0) / closed_room_square_feet));
    for (drawn_range& d : drawn.of) {
        d.ranged = d.ranged && d.lower < d.upper;
    }
    if (input.draws < min_draws || input.draws > max_draws) {
        return {range_refusal::draws, 0, static_cast<double>(input.draws),
                static_cast<double>(input.draws)};
    }
    drawn.draws = input.draws;
    return {range_refusal::none, 0, 0.0, 0.0};
}

int describe_range_check(const range_check& check, const link& survey, const range_input& input,
                         char* buffer, std::size_t size) {
    const c_locale_scope c_numbers;
    if (check.refusal == range_refusal::draws) {
        return std::snprintf(buffer, size, "draws: %d is outside %d to %d", input.draws, min_draws,
                             max_draws);
    }
    if (check.item < 1 || check.item > answer_count) {
        return -1;
    }
    const answer& a = answers[check.item - 1];
    switch (check.refusal) {
    case range_refusal::not_holding:
        return std::snprintf(buffer, size,
                             "item %d, %s: the range %g to %g does not hold the answer %g", a.item,
                             a.words, check.lower, check.upper, answer_value(survey, a));
    case range_refusal::no_number:
        return std::snprintf(buffer, size, "item %d, %s: an end of the range is no number", a.item,
                             a.words);
    case range_refusal::none:
    case range_refusal::draws:
        break;
    }
    return -1;
}

// xoshiro256** 1.0 (Blackman and Vigna), its state filled by splitmix64.
namespace {

std::uint64_t rotate_left(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

std::uint64_t splitmix64(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// FNV-1a over the bytes of `value`, lowest first, whatever the machine's order.
void hash_bytes(std::uint64_t& hash, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        hash ^= (value >> (8 * i)) & 0xffU;
        hash *= 0x100000001b3ULL;
    }
}

}  // namespace

draw_generator seeded_generator(const link& survey, int draws) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const answer& a : answers) {
        if (a.whole != nullptr) {
            hash_bytes(hash, static_cast<std::uint16_t>(survey.*a.whole), 2);
        } else {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &survey.story_height, sizeof bits);
            hash_bytes(hash, bits, 4);
        }
    }
    hash_bytes(hash, static_cast<std::uint32_t>(draws), 4);
    draw_generator g = {};
    for (std::uint64_t& word : g.state) {
        word = splitmix64(hash);
    }
    return g;
}

namespace {

// One step of the generator: the next 64 bits.
inline std::uint64_t step(std::uint64_t (&s)[4]) {
    const std::uint64_t result = rotate_left(s[1] * 5, 7) * 9;
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rotate_left(s[3], 45);
    return result;
}

// The top 53 bits, times 2^-53: a uniform number in [0, 1).
inline double uniform(std::uint64_t (&s)[4]) {
    return static_cast<double>(step(s) >> 11) * 0x1.0p-53;
}

// The top 32 bits times n, the draws of the few low products that would
// favour some results rejected (Lemire's method): a whole number in [0, n).
inline std::uint32_t below(std::uint64_t (&s)[4], std::uint32_t n) {
    std::uint64_t m = (step(s) >> 32) * n;
    auto low = static_cast<std::uint32_t>(m);
    if (low < n) {
        const std::uint32_t threshold = (0U - n) % n;
        while (low < threshold) {
            m = (step(s) >> 32) * n;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<std::uint32_t>(m >> 32);
}

}  // namespace

std::uint64_t next_bits(draw_generator& g) { return step(g.state); }

double next_uniform(draw_generator& g) { return uniform(g.state); }

std::uint32_t next_below(draw_generator& g, std::uint32_t n) { return below(g.state, n); }

namespace {

bool ends_with(const char* name, const char* suffix) {
    const std::size_t length = std::strlen(name);
    const std::size_t tail = std::strlen(suffix);
    return length >= tail && std::strcmp(name + length - tail, suffix) == 0;
}

// The payback column of each measure, found by its name.
void payback_columns(int (&columns)[measure_count]) {
    for (int m = 0; m < measure_count; ++m) {
        columns[m] = -1;
        const std::size_t length = std::strlen(measures[m].name);
        for (int k = 0; k < result_column_count; ++k) {
            const char* c = result_columns[k].name;
            if (std::strncmp(c, measures[m].name, length) == 0 &&
                std::strcmp(c + length, "_payback_years") == 0) {
                columns[m] = k;
            }
        }
    }
}

// Whether the measure at `index` of `measures` was priced on a difference of
// one kilojoule: its component as computed was not above the improved one.
bool priced_on_one_kilojoule(const audit_result& r, int index) {
    const measure& m = measures[index];
    const subout& row = r.rows.*m.row;
    if (m.row == &out::furnace_tune) {
        return !(r.actual_losses.furnace > row.ideal);
    }
    if (m.row == &out::setback_temp) {
        return !(r.rows.yearly_usage.actual > row.ideal);
    }
    return !(row.actual > row.ideal);
}

// The nearest-rank index of percentile p of n sorted figures: the
// ceil(p / 100 * n)-th, counted from 0.
std::size_t nearest_rank(int p, std::size_t n) {
    return (static_cast<std::size_t>(p) * n + 99) / 100 - 1;
}

// Copies the n figures of `from` into `to`, those below `pivot` from the
// front and the others from the back, without a branch on the figures (which
// are in no order a branch could foresee); returns how many are below. Each
// figure is stored at both ends, and the end it does not go to moves on past
// it, so the next figure's store replaces it there.
std::size_t split_below(const double* from, std::size_t n, double pivot, double* to) {
    double* low = to;
    double* high = to + n;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = from[i];
        const bool below = x < pivot;
        *low = x;
        high[-1] = x;
        low += below ? 1 : 0;
        high -= below ? 0 : 1;
    }
    return static_cast<std::size_t>(low - to);
}

// The same for the figures not above `pivot`.
std::size_t split_not_above(const double* from, std::size_t n, double pivot, double* to) {
    double* low = to;
    double* high = to + n;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = from[i];
        const bool not_above = x <= pivot;
        *low = x;
        high[-1] = x;
        low += not_above ? 1 : 0;
        high -= not_above ? 0 : 1;
    }
    return static_cast<std::size_t>(low - to);
}

// The figure of rank `rank` (from 0) of the n figures of `values`, which
// keep their values but may change their order; `scratch` has room for 2 * n.
double select_rank(double* values, std::size_t n, std::size_t rank, double* scratch) {
    double* const buffers[2] = {scratch, scratch + n};
    int next = 0;
    double* from = values;
    for (int rounds = 0; n > 16; ++rounds) {
        if (rounds == 64) {
            std::nth_element(from, from + rank, from + n);  // an unlucky run of pivots
            return from[rank];
        }
        // a pivot from nine figures spread over the range, taken a little on
        // the far side of the rank sought, so that the part left to search
        // is small
        double sample[9];
        for (std::size_t i = 0; i < 9; ++i) {
            const double x = from[(2 * i + 1) * n / 18];
            std::size_t j = i;
            for (; j > 0 && sample[j - 1] > x; --j) {
                sample[j] = sample[j - 1];
            }
            sample[j] = x;
        }
        const std::size_t ninths = rank * 9 / n;  // 0 to 8
        const std::size_t chosen = rank * 10 < n * 4   ? ninths + 1
                                   : rank * 10 > n * 6 ? ninths - 1
                                                       : 4;
        const double pivot = sample[chosen];
        double* const split = buffers[next];
        next ^= 1;
        const std::size_t below = split_below(from, n, pivot, split);
        if (rank < below) {
            from = split;
            n = below;
            continue;
        }
        double* const rest = buffers[next];
        next ^= 1;
        const std::size_t equal = split_not_above(split + below, n - below, pivot, rest);
        if (rank - below < equal) {
            return pivot;
        }
        from = rest + equal;
        n -= below + equal;
        rank -= below + equal;
    }
    // a few left: sorted by insertion
    for (std::size_t i = 1; i < n; ++i) {
        const double x = from[i];
        std::size_t j = i;
        for (; j > 0 && from[j - 1] > x; --j) {
            from[j] = from[j - 1];
        }
        from[j] = x;
    }
    return from[rank];
}

// The three percentiles of `n` figures, which it reorders; NaN figures are
// left out. `scratch` has room for 2 * n figures.
figure_percentiles percentiles_of(double* values, std::size_t n, double* scratch) {
    // the figures that are numbers to the front, and their least and most
    std::size_t m = 0;
    double least = HUGE_VAL;
    double most = -HUGE_VAL;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = values[i];
        const bool number = !std::isnan(x);
        values[m] = x;
        m += number ? 1 : 0;
        least = number ? std::min(least, x) : least;
        most = number ? std::max(most, x) : most;
    }
    figure_percentiles p = {NAN, NAN, NAN, static_cast<int>(m)};
    if (m == 0) {
        return p;
    }
    if (least == most) {
        p.p10 = p.p50 = p.p90 = least;
        return p;
    }
    p.p10 = select_rank(values, m, nearest_rank(10, m), scratch);
    p.p50 = select_rank(values, m, nearest_rank(50, m), scratch);
    p.p90 = select_rank(values, m, nearest_rank(90, m), scratch);
    return p;
}

}  // namespace

bool headline_column(int column) {
    if (column < 0 || column >= result_column_count || result_columns[column].verdict ||
        result_columns[column].text != nullptr) {
        return false;
    }
    const char* name = result_columns[column].name;
    return std::strcmp(name, "seasonal_cost_dollars") == 0 ||
           std::strcmp(name, "insulation_integrity_percent") == 0 ||
           std::strcmp(name, "package_cost_dollars") == 0 ||
           std::strcmp(name, "package_yearly_savings_dollars") == 0 ||
           ends_with(name, "_saving_percent") || ends_with(name, "_payback_years") ||
           ends_with(name, "_sir");
}

bool draw_ranges(const link& survey, const prices& costs, const drawn_ranges& ranges,
                 const plan_inputs* plan_terms, range_figures figures, const range_workspace& work,
                 ranges_result& result, double fuel_scale) {
    const int n = ranges.draws;
    if (n < 1 || work.capacity < static_cast<std::size_t>(n) || work.houses == nullptr ||
        work.strata == nullptr || work.figures == nullptr) {
        return false;
    }
    audit_result r;
    audit_scaled(survey, costs, fuel_scale, r);
    if (!r.valid) {
        return false;
    }
    work_plan plan;
    const result_sources sources = {&r, plan_terms != nullptr ? &plan : nullptr, nullptr};

    // the draws: for each ranged answer a permutation of the strata, then in
    // draw order one uniform within its stratum
    draw_generator generator = seeded_generator(survey, n);
    std::uint64_t(&g)[4] = generator.state;
    for (int d = 0; d < n; ++d) {
        work.houses[d] = survey;
    }
    for (int i = 0; i < answer_count; ++i) {
        const drawn_range& range = ranges.of[i];
        if (!range.ranged) {
            continue;
        }
        const answer& a = answers[i];
        for (int d = 0; d < n; ++d) {
            work.strata[d] = static_cast<std::uint32_t>(d);
        }
        for (int d = n - 1; d > 0; --d) {
            std::swap(work.strata[d], work.strata[below(g, static_cast<std::uint32_t>(d) + 1)]);
        }
        const double lo = range.lower;
        const double hi = range.upper;
        for (int d = 0; d < n; ++d) {
            const double k = work.strata[d];
            const double u = uniform(g);
            if (a.whole != nullptr) {
                // a whole value of lo to hi, each as likely
                const double v = lo + std::floor((k + u) / n * (hi - lo + 1.0));
                work.houses[d].*a.whole = static_cast<std::int16_t>(std::min(v, hi));
            } else {
                // stories, a real number of lo to hi
                const double v = lo + (k + u) / n * (hi - lo);
                work.houses[d].story_height = static_cast<float>(std::min(v, hi));
            }
        }
    }

    // the columns kept of each draw: those asked for and the verdicts
    bool asked[result_column_count];
    int kept_columns[result_column_count];
    int kept_count = 0;
    for (int k = 0; k < result_column_count; ++k) {
        asked[k] = !result_columns[k].verdict && result_columns[k].text == nullptr &&
                   (figures == range_figures::every_column || headline_column(k));
        if (asked[k] || result_columns[k].verdict) {
            kept_columns[kept_count++] = k;
        }
    }
    int payback_column[measure_count];
    payback_columns(payback_column);
    for (int& count : result.no_saving) {
        count = 0;
    }
    int keeping[measure_count] = {};

    const std::size_t stride = work.capacity;
    std::size_t kept = 0;
    result.draws = n;
    result.draws_without_heating_need = 0;
    double row[result_column_count];
    for (int d = 0; d < n; ++d) {
        audit_scaled(work.houses[d], costs, fuel_scale, r);
        if (!r.valid) {
            return false;
        }
        if (no_heating_need(r)) {
            ++result.draws_without_heating_need;
            continue;
        }
        if (plan_terms != nullptr) {
            make_plan(r, *plan_terms, plan);
            for (int m = 0; m < measure_count; ++m) {
                keeping[m] += plan.reason == no_plan_reason::none &&
                                      plan.measures[m].outcome == measure_outcome::kept
                                  ? 1
                                  : 0;
            }
        }
        read_columns(sources, row);
        for (int m = 0; m < measure_count; ++m) {
            if (priced_on_one_kilojoule(r, m)) {
                ++result.no_saving[m];
                if (payback_column[m] >= 0) {
                    row[payback_column[m]] = NAN;
                }
            }
        }
        for (int c = 0; c < kept_count; ++c) {
            const int k = kept_columns[c];
            work.figures[static_cast<std::size_t>(k) * stride + kept] = row[k];
        }
        if (figures == range_figures::headline) {
            for (int l = 0; l < loss_kind_count; ++l) {
                const std::size_t at = static_cast<std::size_t>(result_column_count + l) * stride;
                work.figures[at + kept] = r.ideal_losses.*loss_kinds[l].value;
                work.figures[at + static_cast<std::size_t>(loss_kind_count) * stride + kept] =
                    r.actual_losses.*loss_kinds[l].value;
            }
        }
        ++kept;
    }

    double* const scratch =
        work.figures + static_cast<std::size_t>(result_column_count + 2 * loss_kind_count) * stride;
    int verdict = 0;
    for (int k = 0; k < result_column_count; ++k) {
        figure_percentiles& p = result.columns[k];
        p = {NAN, NAN, NAN, 0};
        double* const values = work.figures + static_cast<std::size_t>(k) * stride;
        if (result_columns[k].verdict) {
            double recommending = 0.0;
            for (std::size_t d = 0; d < kept; ++d) {
                recommending += values[d];
            }
            result.recommended_share[verdict++] =
                kept > 0 ? recommending / static_cast<double>(kept) : NAN;
        } else if (asked[k]) {
            p = percentiles_of(values, kept, scratch);
        }
    }

    for (int l = 0; l < loss_kind_count; ++l) {
        result.ideal_losses[l] = result.actual_losses[l] = {NAN, NAN, NAN, 0};
        if (figures == range_figures::headline) {
            double* const ideal =
                work.figures + static_cast<std::size_t>(result_column_count + l) * stride;
            result.ideal_losses[l] = percentiles_of(ideal, kept, scratch);
            result.actual_losses[l] = percentiles_of(
                ideal + static_cast<std::size_t>(loss_kind_count) * stride, kept, scratch);
        }
    }

    for (int m = 0; m < measure_count; ++m) {
        result.kept_share[m] =
            plan_terms != nullptr && kept > 0 ? keeping[m] / static_cast<double>(kept) : NAN;
    }

    // the swing of each ranged answer, widest first, in item order where
    // two are as wide
    result.swing_count = 0;
    for (int i = 0; i < answer_count; ++i) {
        const drawn_range& range = ranges.of[i];
        if (!range.ranged) {
            continue;
        }
        link end = survey;
        set_answer(end, answers[i], range.lower);
        audit_scaled(end, costs, fuel_scale, r);
        const double cost_lower = r.rows.yearly_usage.cost;
        set_answer(end, answers[i], range.upper);
        audit_scaled(end, costs, fuel_scale, r);
        const double cost_upper = r.rows.yearly_usage.cost;
        answer_swing s = {answers[i].item, range.lower, range.upper,
                          cost_lower,      cost_upper,  std::fabs(cost_upper - cost_lower)};
        int at = result.swing_count++;
        while (at > 0 && result.swings[at - 1].width < s.width) {
            result.swings[at] = result.swings[at - 1];
            --at;
        }
        result.swings[at] = s;
    }
    return true;
}

namespace {

// Text appended to a buffer as snprintf writes it, the whole length counted.
struct section_text {
    char* buffer;
    std::size_t size;
    std::size_t length;
};

__attribute__((format(printf, 2, 3))) void add(section_text& t, const char* format, ...) {
    va_list items;
    va_start(items, format);
    const std::size_t at = t.length < t.size ? t.length : t.size;
    const int n = std::vsnprintf(t.size > 0 ? t.buffer + at : nullptr,
                                 t.size > at ? t.size - at : 0, format, items);
    va_end(items);
    if (n > 0) {
        t.length += static_cast<std::size_t>(n);
    }
}

int column_named(const char* name) {
    for (int k = 0; k < result_column_count; ++k) {
        if (std::strcmp(result_columns[k].name, name) == 0) {
            return k;
        }
    }
    return -1;
}

}  // namespace

int render_ranges(const ranges_result& result, char* buffer, std::size_t size) {
    const c_locale_scope c_numbers;
    section_text t = {buffer, size, 0};
    if (size > 0) {
        buffer[0] = '\0';
    }
    const int cost_column = column_named("seasonal_cost_dollars");
    const int integrity_column = column_named("insulation_integrity_percent");
    if (cost_column < 0 || integrity_column < 0) {
        return -1;
    }
    const figure_percentiles& cost = result.columns[cost_column];
    const figure_percentiles& integrity = result.columns[integrity_column];
    add(t, "<section class=\"ranges\"><h2>How sure it is</h2>\n");
    if (cost.count > 0) {
        add(t,
            "<p data-draws=\"%d\" data-cost-p10=\"%.17g\" data-cost-p50=\"%.17g\" "
            "data-cost-p90=\"%.17g\">Over %d likely houses, each answer drawn within its "
            "range: a seasonal cost of <strong>$%.0f</strong>, from $%.0f to $%.0f (10th to 90th "
            "percentile); an insulation integrity of %.0f percent, from %.0f to %.0f.</p>\n",
            result.draws, cost.p10, cost.p50, cost.p90, cost.count, cost.p50, cost.p10, cost.p90,
            integrity.p50, integrity.p10, integrity.p90);
    }
    if (result.draws_without_heating_need > 0) {
        add(t, "<p>%d of the %d houses drawn need no heating and are left out.</p>\n",
            result.draws_without_heating_need, result.draws);
    }
    char sentence[256];
    if (describe_first_check(result, sentence, sizeof sentence) > 0) {
        add(t, "<p><strong>What to check first:</strong> %s.</p>\n", sentence);
    }
    if (result.swing_count > 0) {
        // the tornado: each answer's cost at the two ends of its range, the
        // widest swing on top, on one scale of dollars
        double least = HUGE_VAL;
        double most = -HUGE_VAL;
        for (int i = 0; i < result.swing_count; ++i) {
            const answer_swing& s = result.swings[i];
            least = std::min({least, s.cost_lower, s.cost_upper});
            most = std::max({most, s.cost_lower, s.cost_upper});
        }
        const double span = most > least ? most - least : 1.0;
        // each answer's name above its bar, the swing in dollars beside it,
        // on the page's chart width
        constexpr double chart_width = 400.0;
        constexpr double width = 320.0;
        constexpr double row = 40.0;
        const double height = 30.0 + row * result.swing_count;
        add(t,
            "<div class=\"chart\"><svg viewBox=\"0 0 %.0f %.0f\" role=\"img\"><title>What moves "
            "the cost</title><desc>For each answer with a range, a bar from the seasonal cost "
            "with the answer at one end of its range to the cost at the other, the widest "
            "first. The table below holds the same figures.</desc>\n"
            "<text x=\"0\" y=\"16\" class=\"title\">What moves the cost</text>\n",
            chart_width, height);
        for (int i = 0; i < result.swing_count; ++i) {
            const answer_swing& s = result.swings[i];
            const double y = 30.0 + row * i;
            const double from = std::min(s.cost_lower, s.cost_upper);
            const double to = std::max(s.cost_lower, s.cost_upper);
            const double x = (from - least) / span * width;
            const double w = std::max((to - from) / span * width, 1.0);
            add(t,
                "<text x=\"0\" y=\"%.0f\">%s</text><rect class=\"ideal\" x=\"%.1f\" "
                "y=\"%.0f\" width=\"%.1f\" height=\"14\"></rect><text x=\"%.1f\" "
                "y=\"%.0f\">$%.0f</text>\n",
                y + 13.0, answers[s.item - 1].words, x, y + 18.0, w, x + w + 4.0, y + 30.0,
                s.width);
        }
        add(t, "</svg></div>\n");
        add(t,
            "<div class=\"scroll\" role=\"region\" tabindex=\"0\" aria-label=\"The cost at "
            "each end of each range\"><table><caption>The seasonal cost at each end of each "
            "answer's range</caption><thead><tr><th scope=\"col\">Answer</th><th "
            "scope=\"col\">Range</th><th scope=\"col\" class=\"n\">Cost, low end</th><th "
            "scope=\"col\" class=\"n\">Cost, high end</th><th scope=\"col\" "
            "class=\"n\">Swing</th></tr></thead><tbody>\n");
        for (int i = 0; i < result.swing_count; ++i) {
            const answer_swing& s = result.swings[i];
            add(t,
                "<tr data-item=\"%d\" data-width=\"%.17g\"><th scope=\"row\">%d, %s</th><td>%g "
                "to %g</td><td class=\"n\">$%.0f</td><td class=\"n\">$%.0f</td><td "
                "class=\"n\">$%.0f</td></tr>\n",
                s.item, s.width, s.item, answers[s.item - 1].words, s.lower, s.upper, s.cost_lower,
                s.cost_upper, s.width);
        }
        add(t, "</tbody></table></div>\n");
    }
    add(t, "<ul class=\"shares\">\n");
    for (int m = 0; m < measure_count; ++m) {
        const double share = result.recommended_share[m];
        if (!std::isfinite(share)) {
            continue;
        }
        const char* words = measure_words(m);
        add(t,
            "<li data-measure=\"%s\" data-share=\"%.17g\">%c%s: recommended in %.0f %% of the "
            "likely houses</li>\n",
            measures[m].name, share,
            static_cast<char>(words[0] >= 'a' && words[0] <= 'z' ? words[0] - 'a' + 'A' : words[0]),
            words + 1, share * 100.0);
    }
    add(t, "</ul></section>\n");
    return static_cast<int>(t.length);
}

int describe_first_check(const ranges_result& result, char* buffer, std::size_t size) {
    const c_locale_scope c_numbers;
    if (result.swing_count < 1 || !(result.swings[0].width >= 0.5)) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return 0;
    }
    const answer_swing& s = result.swings[0];
    const uncertainty& u = uncertainties[s.item - 1];
    return std::snprintf(buffer, size, "%s moves the cost by $%.0f; %s", u.subject, s.width,
                         u.advice);
}

}  // namespace thermopt
