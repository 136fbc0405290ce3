// Ranges from uncertain answers: the Latin hypercube of draws, their
// percentiles and shares, and the swing of each answer.
#include "thermopt/ranges.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "c_locale.h"
#include "chart_axis.h"
#include "rendered_text.h"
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
        char name[64];
        (void)std::snprintf(name, sizeof name, "%s_payback_years", measures[m].name);
        columns[m] = result_column_named(name);
    }
}

// Where a measure's priced component stands in a result: the component as
// computed and the improved one. A measure was priced on a difference of one
// kilojoule where the first was not above the second.
struct priced_component {
    const double* computed;
    const double* improved;
};

priced_component priced_component_of(const audit_result& r, int index) {
    const measure& m = measures[index];
    const subout& row = r.rows.*m.row;
    if (m.row == &out::furnace_tune) {
        return {&r.actual_losses.furnace, &row.ideal};
    }
    if (m.row == &out::setback_temp) {
        return {&r.rows.yearly_usage.actual, &row.ideal};
    }
    return {&row.actual, &row.ideal};
}

// The nearest-rank index of percentile p of n sorted figures: the
// ceil(p / 100 * n)-th, counted from 0.
std::size_t nearest_rank(int p, std::size_t n) {
    return (static_cast<std::size_t>(p) * n + 99) / 100 - 1;
}

// The slots the figures are counted into, from the least to the most: about
// half as many as there are figures, so that a slot holds two or so.
constexpr std::size_t most_slots = 4096;

std::size_t slot_count(std::size_t n) {
    std::size_t slots = 64;
    while (2 * slots < n && slots < most_slots) {
        slots *= 2;
    }
    return slots;
}

// Two figures at a time, or four slots, where the machine has instructions
// for them.
using figure_pair = double __attribute__((vector_size(16)));
using mask_pair = std::int64_t __attribute__((vector_size(16)));
using slot_pair = std::int32_t __attribute__((vector_size(8)));
using slot_quad = std::uint32_t __attribute__((vector_size(16)));

inline figure_pair load_pair(const double* at) {
    figure_pair v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// The least and the most of the n figures that are numbers, and how many
// are: two pairs side by side, so that no comparison waits on the last (a
// comparison with NaN is false: NaN changes neither end).
std::size_t figure_span(const double* values, std::size_t n, double& least, double& most) {
    figure_pair lo[2] = {{HUGE_VAL, HUGE_VAL}, {HUGE_VAL, HUGE_VAL}};
    figure_pair hi[2] = {{-HUGE_VAL, -HUGE_VAL}, {-HUGE_VAL, -HUGE_VAL}};
    mask_pair nans = {0, 0};  // minus the NaNs seen in each lane
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        for (std::size_t j = 0; j < 2; ++j) {
            const figure_pair x = load_pair(values + i + 2 * j);
            lo[j] = x < lo[j] ? x : lo[j];
            hi[j] = x > hi[j] ? x : hi[j];
            nans += x != x;
        }
    }
    least = std::min(std::min(lo[0][0], lo[0][1]), std::min(lo[1][0], lo[1][1]));
    most = std::max(std::max(hi[0][0], hi[0][1]), std::max(hi[1][0], hi[1][1]));
    auto missing = static_cast<std::size_t>(-(nans[0] + nans[1]));
    for (; i < n; ++i) {
        const double x = values[i];
        least = x < least ? x : least;
        most = x > most ? x : most;
        missing += std::isnan(x) ? 1 : 0;
    }
    return n - missing;
}

// The slot of each of n figures, least <= x <= most: floor((x - least) *
// scale), held at most the last slot, and the figures counted by slot. The
// slot never falls as x grows (each operation rounds monotonically), so
// every figure in a lower slot is below every figure in a higher one.
void count_slots(const double* values, std::size_t n, double least, double scale, std::int32_t last,
                 std::uint32_t* slots, std::uint32_t* counts) {
    const figure_pair from = {least, least};
    const figure_pair times = {scale, scale};
    const slot_pair top = {last, last};
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
        const slot_pair s =
            __builtin_convertvector((load_pair(values + i) - from) * times, slot_pair);
        const slot_pair held = s < top ? s : top;
        std::memcpy(slots + i, &held, sizeof held);
        ++counts[held[0]];
        ++counts[held[1]];
    }
    for (; i < n; ++i) {
        const auto s = static_cast<std::int32_t>((values[i] - least) * scale);
        slots[i] = static_cast<std::uint32_t>(s < last ? s : last);
        ++counts[slots[i]];
    }
}

// Copies the figures of n whose slot is one of the three sought into their
// slot's place: four slots tested at once, most holding none of them.
void gather_slots(const double* values, const std::uint32_t* slots, std::size_t n,
                  const std::uint32_t (&sought)[3], double* const (&start)[3]) {
    std::size_t gathered[3] = {0, 0, 0};
    const auto put = [&](std::size_t i) {
        const std::uint32_t s = slots[i];
        for (int r = 0; r < 3; ++r) {
            if (s == sought[r]) {
                start[r][gathered[r]++] = values[i];
                return;
            }
        }
    };
    const slot_quad a = {sought[0], sought[0], sought[0], sought[0]};
    const slot_quad b = {sought[1], sought[1], sought[1], sought[1]};
    const slot_quad c = {sought[2], sought[2], sought[2], sought[2]};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        slot_quad q;
        std::memcpy(&q, slots + i, sizeof q);
        const auto hit = (q == a) | (q == b) | (q == c);
        std::uint64_t halves[2];
        std::memcpy(halves, &hit, sizeof halves);
        if ((halves[0] | halves[1]) != 0) {
            for (std::size_t j = i; j < i + 4; ++j) {
                put(j);
            }
        }
    }
    for (; i < n; ++i) {
        put(i);
    }
}

// The figure of rank `rank` (from 0) among the n figures of `values`, which
// may change their order.
double rank_among(double* values, std::size_t n, std::size_t rank) {
    if (n <= 24) {
        // a few: sorted by insertion
        for (std::size_t i = 1; i < n; ++i) {
            const double x = values[i];
            std::size_t j = i;
            for (; j > 0 && values[j - 1] > x; --j) {
                values[j] = values[j - 1];
            }
            values[j] = x;
        }
        return values[rank];
    }
    // many in one slot are most often one figure drawn many times
    const double first = values[0];
    bool same = true;
    for (std::size_t i = 1; i < n; ++i) {
        same = same && values[i] == first;
    }
    if (same) {
        return first;
    }
    std::nth_element(values, values + rank, values + n);
    return values[rank];
}

}  // namespace

// The figures are counted into slots between the least and the most; the
// slot holding each rank sought is found from the counts, and the rank is
// taken among that slot's figures alone.
figure_percentiles nearest_rank_percentiles(double* values, std::size_t n, double* scratch,
                                            std::uint32_t* slots) {
    double least = HUGE_VAL;
    double most = -HUGE_VAL;
    const std::size_t m = figure_span(values, n, least, most);
    figure_percentiles p = {NAN, NAN, NAN, static_cast<int>(m)};
    if (m == 0) {
        return p;
    }
    if (least == most) {
        p.p10 = p.p50 = p.p90 = least;
        return p;
    }
    if (m < n) {
        // the numbers to the front
        std::size_t at = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = values[i];
            values[at] = x;
            at += std::isnan(x) ? 0 : 1;
        }
    }
    const std::size_t ranks[3] = {nearest_rank(10, m), nearest_rank(50, m), nearest_rank(90, m)};
    const std::size_t slot_total = slot_count(m);
    const double spread = most - least;
    const double scale = static_cast<double>(slot_total) / spread;
    if (!std::isfinite(spread) || !std::isfinite(scale)) {
        // an infinite figure, or a spread too wide or too narrow to scale
        p.p10 = rank_among(values, m, ranks[0]);
        p.p50 = rank_among(values, m, ranks[1]);
        p.p90 = rank_among(values, m, ranks[2]);
        return p;
    }
    std::uint32_t counts[most_slots];
    std::fill(counts, counts + slot_total, 0U);
    count_slots(values, m, least, scale, static_cast<std::int32_t>(slot_total - 1), slots, counts);
    // the slot of each rank, and the figures in the slots before it
    std::uint32_t slot[3] = {};
    std::size_t before[3] = {};
    std::size_t below = 0;
    std::uint32_t at = 0;
    for (int r = 0; r < 3; ++r) {
        // one slot at a time to a multiple of four, then four at a time
        // while all four lie below the rank (the slot total is a multiple of
        // four), then one at a time
        while ((at & 3U) != 0 && below + counts[at] <= ranks[r]) {
            below += counts[at++];
        }
        while ((at & 3U) == 0) {
            const std::size_t four = counts[at] + counts[at + 1] + counts[at + 2] + counts[at + 3];
            if (below + four > ranks[r]) {
                break;
            }
            below += four;
            at += 4;
        }
        while (below + counts[at] <= ranks[r]) {
            below += counts[at++];
        }
        slot[r] = at;
        before[r] = below;
    }
    // each slot's figures gathered apart in `scratch`, a slot sought twice
    // gathered once
    double* start[3] = {scratch, nullptr, nullptr};
    for (int r = 1; r < 3; ++r) {
        start[r] = slot[r] == slot[r - 1] ? start[r - 1] : start[r - 1] + counts[slot[r - 1]];
    }
    gather_slots(values, slots, m, slot, start);
    double found[3];
    for (int r = 0; r < 3; ++r) {
        found[r] = rank_among(start[r], counts[slot[r]], ranks[r] - before[r]);
    }
    p.p10 = found[0];
    p.p50 = found[1];
    p.p90 = found[2];
    return p;
}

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

namespace {

// Random bits 32 at a time, the two halves of each step of the generator.
struct half_words {
    std::uint64_t word;
    bool held;  // the low half of `word` is still to be used
};

inline std::uint32_t next_half(std::uint64_t (&s)[4], half_words& h) {
    if (h.held) {
        h.held = false;
        return static_cast<std::uint32_t>(h.word);
    }
    h.word = step(s);
    h.held = true;
    return static_cast<std::uint32_t>(h.word >> 32);
}

// A whole number in [0, n) from 32 random bits, as `below` takes it.
inline std::uint32_t below_in_halves(std::uint64_t (&s)[4], half_words& h, std::uint32_t n) {
    std::uint64_t m = static_cast<std::uint64_t>(next_half(s, h)) * n;
    auto low = static_cast<std::uint32_t>(m);
    if (low < n) {
        const std::uint32_t threshold = (0U - n) % n;
        while (low < threshold) {
            m = static_cast<std::uint64_t>(next_half(s, h)) * n;
            low = static_cast<std::uint32_t>(m);
        }
    }
    return static_cast<std::uint32_t>(m >> 32);
}

// The whole values of one answer in each draw: in stratum k of n with the
// uniform u, lo + floor((k + u) / n * (hi - lo + 1)), held at most hi, two
// draws at a time. The part floored is never below zero, where floor is the
// whole part the machine's conversion keeps.
void whole_draws(const std::uint32_t* strata, const double* uniforms, int n, double lo, double hi,
                 link* houses, std::int16_t link::*value) {
    using whole_pair = std::int32_t __attribute__((vector_size(8)));
    const double count = n;
    const figure_pair low = {lo, lo};
    const figure_pair high = {hi, hi};
    const figure_pair strata_count = {count, count};
    const figure_pair values = {hi - lo + 1.0, hi - lo + 1.0};
    int d = 0;
    for (; d + 2 <= n; d += 2) {
        const figure_pair k = {static_cast<double>(strata[d]), static_cast<double>(strata[d + 1])};
        const figure_pair u = load_pair(uniforms + d);
        // a whole value of lo to hi, each as likely
        const figure_pair part = (k + u) / strata_count * values;
        const figure_pair v =
            low + __builtin_convertvector(__builtin_convertvector(part, whole_pair), figure_pair);
        const figure_pair held = v < high ? v : high;
        houses[d].*value = static_cast<std::int16_t>(held[0]);
        houses[d + 1].*value = static_cast<std::int16_t>(held[1]);
    }
    for (; d < n; ++d) {
        const double k = strata[d];
        const double v = lo + std::floor((k + uniforms[d]) / count * (hi - lo + 1.0));
        houses[d].*value = static_cast<std::int16_t>(std::min(v, hi));
    }
}

// Whether every house drawn from `ranges` around the valid `survey` passes
// validation: each range within its answer's bounds as a drawn value is
// stored (a whole value taken toward zero, the story height as a float), and
// the most closed rooms drawn leaving heated area in the least area drawn.
// resolve_ranges makes ranges that do; the draws are then audited without
// testing each again.
bool draws_pass_validation(const link& survey, const drawn_ranges& ranges) {
    double least[answer_count];
    double most[answer_count];
    for (int i = 0; i < answer_count; ++i) {
        const answer& a = answers[i];
        const drawn_range& d = ranges.of[i];
        if (!d.ranged) {
            least[i] = most[i] = answer_value(survey, a);
            continue;
        }
        if (!(std::isfinite(d.lower) && std::isfinite(d.upper) && d.lower <= d.upper)) {
            return false;
        }
        if (a.whole != nullptr) {
            least[i] = std::trunc(d.lower);
            most[i] = std::trunc(d.upper);
        } else {
            least[i] = whole_number(static_cast<float>(d.lower));
            most[i] = whole_number(static_cast<float>(d.upper));
        }
        if (least[i] < a.lower || most[i] > a.upper) {
            return false;
        }
    }
    // square feet less 120 a closed room, in the least area with the most rooms
    return least[12] - closed_room_square_feet * most[5] > 0;
}

}  // namespace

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
    if (!r.valid || !draws_pass_validation(survey, ranges)) {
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
        // the strata shuffled as they are laid out (Durstenfeld's inside-out
        // shuffle), each place from 32 random bits
        half_words halves = {0, false};
        for (int d = 0; d < n; ++d) {
            const std::uint32_t j = below_in_halves(g, halves, static_cast<std::uint32_t>(d) + 1);
            work.strata[d] = static_cast<std::uint32_t>(d);
            work.strata[d] = work.strata[j];
            work.strata[j] = static_cast<std::uint32_t>(d);
        }
        // then each draw's uniform in [0, 1), of 32 random bits (a stratum
        // of even 100,000 draws is cut into 40,000 steps), held for a moment
        // where the figures go
        double* const uniforms = work.figures;
        int d = 0;
        for (; d + 2 <= n; d += 2) {
            const std::uint64_t bits = step(g);
            uniforms[d] = static_cast<double>(bits >> 32) * 0x1.0p-32;
            uniforms[d + 1] = static_cast<double>(bits & 0xffffffffU) * 0x1.0p-32;
        }
        if (d < n) {
            uniforms[d] = static_cast<double>(step(g) >> 32) * 0x1.0p-32;
        }
        const double lo = range.lower;
        const double hi = range.upper;
        if (a.whole != nullptr) {
            whole_draws(work.strata, uniforms, n, lo, hi, work.houses, a.whole);
        } else {
            for (int d = 0; d < n; ++d) {
                const double k = work.strata[d];
                const double u = uniforms[d];
                // stories, a real number of lo to hi
                const double v = lo + (k + u) / n * (hi - lo);
                work.houses[d].story_height = static_cast<float>(std::min(v, hi));
            }
        }
    }

    // the columns kept of each draw, those asked for, and the verdicts,
    // which are counted
    const std::size_t stride = work.capacity;
    bool asked[result_column_count];
    int kept_columns[result_column_count];
    double* kept_figures[result_column_count];
    int kept_count = 0;
    int verdict_columns[measure_count];
    int verdict_count = 0;
    for (int k = 0; k < result_column_count; ++k) {
        asked[k] = !result_columns[k].verdict && result_columns[k].text == nullptr &&
                   (figures == range_figures::every_column || headline_column(k));
        if (asked[k]) {
            kept_columns[kept_count] = k;
            kept_figures[kept_count++] = work.figures + static_cast<std::size_t>(k) * stride;
        } else if (result_columns[k].verdict && verdict_count < measure_count) {
            verdict_columns[verdict_count++] = k;
        }
    }
    int recommending[measure_count] = {};
    int payback_column[measure_count];
    payback_columns(payback_column);
    // in the result each draw is audited into
    priced_component priced[measure_count];
    for (int m = 0; m < measure_count; ++m) {
        priced[m] = priced_component_of(r, m);
    }
    for (int& count : result.no_saving) {
        count = 0;
    }
    int keeping[measure_count] = {};

    std::size_t kept = 0;
    result.draws = n;
    result.draws_without_heating_need = 0;
    double row[result_column_count];
    for (int d = 0; d < n; ++d) {
        audit_validated(work.houses[d], costs, fuel_scale, r);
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
            if (!(*priced[m].computed > *priced[m].improved)) {
                ++result.no_saving[m];
                if (payback_column[m] >= 0) {
                    row[payback_column[m]] = NAN;
                }
            }
        }
        for (int c = 0; c < kept_count; ++c) {
            kept_figures[c][kept] = row[kept_columns[c]];
        }
        for (int v = 0; v < verdict_count; ++v) {
            recommending[v] += row[verdict_columns[v]] != 0.0 ? 1 : 0;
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
    for (int v = 0; v < measure_count; ++v) {
        result.recommended_share[v] =
            v < verdict_count && kept > 0 ? recommending[v] / static_cast<double>(kept) : NAN;
    }
    for (int k = 0; k < result_column_count; ++k) {
        result.columns[k] = {NAN, NAN, NAN, 0};
        if (asked[k]) {
            result.columns[k] = nearest_rank_percentiles(
                work.figures + static_cast<std::size_t>(k) * stride, kept, scratch, work.strata);
        }
    }

    for (int l = 0; l < loss_kind_count; ++l) {
        result.ideal_losses[l] = result.actual_losses[l] = {NAN, NAN, NAN, 0};
        if (figures == range_figures::headline) {
            double* const ideal =
                work.figures + static_cast<std::size_t>(result_column_count + l) * stride;
            result.ideal_losses[l] = nearest_rank_percentiles(ideal, kept, scratch, work.strata);
            result.actual_losses[l] =
                nearest_rank_percentiles(ideal + static_cast<std::size_t>(loss_kind_count) * stride,
                                         kept, scratch, work.strata);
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

int render_ranges(const ranges_result& result, char* buffer, std::size_t size, double point_cost) {
    const c_locale_scope c_numbers;
    rendered_text t = {buffer, size, 0};
    if (size > 0) {
        buffer[0] = '\0';
    }
    const int cost_column = result_column_named("seasonal_cost_dollars");
    const int integrity_column = result_column_named("insulation_integrity_percent");
    if (cost_column < 0 || integrity_column < 0) {
        return -1;
    }
    const figure_percentiles& cost = result.columns[cost_column];
    const figure_percentiles& integrity = result.columns[integrity_column];
    put(t, "<section class=\"ranges\"><h2>How sure it is</h2>\n");
    if (cost.count > 0) {
        put(t,
            "<p data-draws=\"%d\" data-cost-p10=\"%.17g\" data-cost-p50=\"%.17g\" "
            "data-cost-p90=\"%.17g\">Over %d likely houses, each answer drawn within its "
            "range: a median seasonal cost of <strong>",
            result.draws, cost.p10, cost.p50, cost.p90, cost.count);
        put_dollars(t, cost.p50);
        put(t, "</strong>, from ");
        put_dollars(t, cost.p10);
        put(t, " to ");
        put_dollars(t, cost.p90);
        put(t,
            " (10th to 90th percentile); a median insulation integrity of %.0f percent, from "
            "%.0f to %.0f.</p>\n",
            integrity.p50, integrity.p10, integrity.p90);
    }
    if (result.draws_without_heating_need > 0) {
        put(t, "<p>%d of the %d houses drawn need no heating and are left out.</p>\n",
            result.draws_without_heating_need, result.draws);
    }
    char sentence[256];
    if (describe_first_check(result, sentence, sizeof sentence) > 0) {
        put(t, "<p><strong>What to check first:</strong> %s.</p>\n", sentence);
    }
    if (result.swing_count > 0) {
        // the tornado: each answer's cost at the two ends of its range, the
        // widest swing on top, on one axis of dollars with a line at the
        // point figure, each end labelled with the answer's value there
        double least = HUGE_VAL;
        double most = -HUGE_VAL;
        for (int i = 0; i < result.swing_count; ++i) {
            const answer_swing& s = result.swings[i];
            least = std::min({least, s.cost_lower, s.cost_upper});
            most = std::max({most, s.cost_lower, s.cost_upper});
        }
        if (std::isfinite(point_cost)) {
            least = std::min(least, point_cost);
            most = std::max(most, point_cost);
        }
        constexpr double chart_width = 400.0;
        constexpr double left = 56.0;
        constexpr double right = 344.0;
        constexpr double top = 44.0;
        constexpr double row = 40.0;
        const double bottom = top + row * result.swing_count;
        const double height = bottom + 36.0;
        // ticked as every chart of the page is, each label in whole dollars
        // centred on its tick and clear of the next by 6 units
        const double step = axis_step(least, most, 1.0, [](double step, double first, double last) {
            const double widest = std::max(dollar_label_width(first), dollar_label_width(last));
            return (right - left) * step / (last - first) >= widest + 6.0;
        });
        const double first = first_tick(least, step);
        const double last = last_tick(most, step, first);
        const auto x_of = [&](double dollars) {
            return left + (dollars - first) / (last - first) * (right - left);
        };
        put(t,
            "<div class=\"chart\" role=\"region\" tabindex=\"0\" aria-label=\"What moves the "
            "cost\"><svg viewBox=\"0 0 %.0f %.0f\" role=\"img\"><title>What moves "
            "the cost</title><desc>For each answer with a range, a bar from the seasonal cost "
            "with the answer at one end of its range to the cost at the other, each end "
            "labelled with the answer there, the widest first, on one axis of dollars with a "
            "line at the point figure, the cost the page opens with. The table below holds the "
            "same "
            "figures.</desc>\n"
            "<text x=\"0\" y=\"16\" class=\"title\">What moves the cost</text>\n",
            chart_width, height);
        const int ticks = static_cast<int>(std::lround((last - first) / step));
        for (int k = 0; k <= ticks; ++k) {
            const double v = first + k * step;
            put(t,
                "<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#c8c8c8\">"
                "</line><text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">",
                x_of(v), top - 4.0, x_of(v), bottom, x_of(v), bottom + 16.0);
            put_dollars(t, v);
            put(t, "</text>\n");
        }
        put(t, "<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">seasonal cost, dollars</text>\n",
            (left + right) / 2.0, bottom + 32.0);
        for (int i = 0; i < result.swing_count; ++i) {
            const answer_swing& s = result.swings[i];
            const double y = top + row * i;
            const bool lower_left = s.cost_lower <= s.cost_upper;
            const double from = std::min(s.cost_lower, s.cost_upper);
            const double to = std::max(s.cost_lower, s.cost_upper);
            const double x = x_of(from);
            const double w = std::max(x_of(to) - x, 1.0);
            put(t, "<text x=\"0\" y=\"%.0f\">%s: ", y + 12.0, answers[s.item - 1].words);
            put_dollars(t, s.width);
            put(t,
                "</text><rect class=\"ideal\" x=\"%.1f\" "
                "y=\"%.0f\" width=\"%.1f\" height=\"14\" data-item=\"%d\"></rect>"
                "<text class=\"end\" x=\"%.1f\" y=\"%.0f\" text-anchor=\"end\">%g</text>"
                "<text class=\"end\" x=\"%.1f\" y=\"%.0f\">%g</text>\n",
                x, y + 18.0, w, s.item, x - 4.0, y + 30.0, lower_left ? s.lower : s.upper,
                x + w + 4.0, y + 30.0, lower_left ? s.upper : s.lower);
        }
        if (std::isfinite(point_cost)) {
            // its label centred over the line, or moved in as far as keeps
            // it inside the chart: about 7 units a letter after the dollars
            const double label = dollar_label_width(point_cost) + 7.0 * 18.0;
            const double at =
                std::clamp(x_of(point_cost), label / 2.0 + 2.0, chart_width - label / 2.0 - 2.0);
            put(t,
                "<line class=\"point\" x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" "
                "stroke=\"#1a1a1a\" stroke-width=\"2\"></line><text class=\"point\" x=\"%.1f\" "
                "y=\"%.0f\" text-anchor=\"middle\">",
                x_of(point_cost), top - 4.0, x_of(point_cost), bottom, at, top - 10.0);
            put_dollars(t, point_cost);
            put(t, ", the point figure</text>\n");
        }
        put(t, "</svg></div>\n");
        put(t,
            "<div class=\"scroll\" role=\"region\" tabindex=\"0\" aria-label=\"The cost at "
            "each end of each range\"><table><caption>The seasonal cost at each end of each "
            "answer's range</caption><thead><tr><th scope=\"col\">Answer</th><th "
            "scope=\"col\">Range</th><th scope=\"col\" class=\"n\">Cost, low end</th><th "
            "scope=\"col\" class=\"n\">Cost, high end</th><th scope=\"col\" "
            "class=\"n\">Swing</th></tr></thead><tbody>\n");
        for (int i = 0; i < result.swing_count; ++i) {
            const answer_swing& s = result.swings[i];
            put(t,
                "<tr data-item=\"%d\" data-width=\"%.17g\"><th scope=\"row\">%d, %s</th><td "
                "class=\"nb\">%g to %g</td>",
                s.item, s.width, s.item, answers[s.item - 1].words, s.lower, s.upper);
            for (const double dollars : {s.cost_lower, s.cost_upper, s.width}) {
                put(t, "<td class=\"n\">");
                put_dollars(t, dollars);
                put(t, "</td>");
            }
            put(t, "</tr>\n");
        }
        put(t, "</tbody></table></div>\n");
    }
    put(t, "<ul class=\"shares\">\n");
    for (int m = 0; m < measure_count; ++m) {
        const double share = result.recommended_share[m];
        if (!std::isfinite(share)) {
            continue;
        }
        const char* words = measure_words(m);
        put(t,
            "<li data-measure=\"%s\" data-share=\"%.17g\">%c%s: recommended in %.0f&#160;%% of the "
            "likely houses</li>\n",
            measures[m].name, share,
            static_cast<char>(words[0] >= 'a' && words[0] <= 'z' ? words[0] - 'a' + 'A' : words[0]),
            words + 1, share * 100.0);
    }
    put(t, "</ul></section>\n");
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
