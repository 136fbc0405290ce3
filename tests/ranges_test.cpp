// Ranges from uncertain answers: the ranges as drawn, the generator, the
// Latin hypercube, the percentiles against distributions enumerated whole,
// the draws left out and the swing of each answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bills_fixture.h"
#include "thermopt.h"
#include "thermopt/calibration.h"
#include "thermopt/ranges.h"

using thermopt::answer_range;
using thermopt::audit_result;
using thermopt::default_answers;
using thermopt::drawn_ranges;
using thermopt::range_check;
using thermopt::range_form;
using thermopt::range_input;
using thermopt::range_refusal;
using thermopt::ranges_result;
using survey = thermopt::link;

namespace {

// Items are numbered from one, while the library's tables and the arrays in range_input and
// drawn_ranges are indexed from zero. Code below therefore subtracts one: item_attic is 3 and its
// range sits at ranges[2].
constexpr int item_daytime = 1;
constexpr int item_nighttime = 2;
constexpr int item_attic = 3;
constexpr int item_wall = 4;
constexpr int item_storm = 5;
constexpr int item_rooms = 6;
constexpr int item_drafts = 11;
constexpr int item_coverage = 12;
constexpr int item_area = 13;
constexpr int item_stories = 16;
constexpr int item_zone = 17;

// Turns a column's name into its index. An unknown name is recorded as a test failure and gives
// index 0, so callers that use the result directly as a subscript stay inside the table while the
// failure is reported.
int column(const char* name) {
    const int k = thermopt::result_column_named(name);
    if (k < 0) {
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    return k;
}

// Looked up once while the program's globals are initialised, before a test runs, and then shared
// by the tests as a plain index.
const int cost_column = column("seasonal_cost_dollars");

// A range input with every answer exact.
range_input all_exact(int draws = thermopt::default_draws) {
    // Starts from the default input so that fields not set here, such as the measured flags, keep
    // their default values.
    range_input input = thermopt::default_range_input();
    for (answer_range& r : input.ranges) {
        // The two zeros are not read as values: an exact answer of 6 resolves to an unranged 6 to
        // 6, as the "exact" case of GivenRangesHeldInsideValidation shows.
        r = {range_form::exact, 0, 0};
    }
    input.draws = draws;
    return input;
}

// The workspace of a test and what the draws found.
struct drawn {
    // These three buffers are the workspace lent to draw_ranges. The houses stay readable after
    // the draw, which lets tests audit each one again and compare the outcome with the result.
    std::vector<survey> houses;
    std::vector<std::uint32_t> strata;
    std::vector<double> figures;
    ranges_result result = {};
    // Holds what draw_ranges returned. Tests assert it before reading the result, because a
    // refused draw leaves nothing worth comparing.
    bool ok = false;

    // Resolves the ranges, sizes the workspace and draws, all in one step. With the defaults it
    // fills in the figures of the table and includes the plan; passing headline or a null plan
    // asks for less.
    drawn(const survey& s, const range_input& input,
          thermopt::range_figures which = thermopt::range_figures::every_column,
          const thermopt::prices& costs = thermopt::default_prices,
          const thermopt::plan_inputs* plan = &thermopt::default_plan_inputs) {
        drawn_ranges ranges;
        const range_check check = thermopt::resolve_ranges(s, input, ranges);
        // An EXPECT rather than an ASSERT, since GoogleTest's fatal assertions return from the
        // function with a value-less return and so cannot be used in a constructor.
        EXPECT_EQ(check.refusal, range_refusal::none) << "item " << check.item;
        // The same count sizes the three buffers and is handed over as the room available, so they
        // must change together. RefusedWithoutRoomOrAValidHouse shows that 999 places for 1000
        // draws are refused.
        const auto n = static_cast<std::size_t>(input.draws);
        houses.resize(n);
        strata.resize(n);
        // Each draw needs range_workspace_columns figures, so this buffer is that many times
        // longer than the other two.
        figures.resize(n * thermopt::range_workspace_columns);
        ok = thermopt::draw_ranges(s, costs, ranges, plan, which,
                                   {houses.data(), strata.data(), figures.data(), n}, result);
    }
};

TEST(Uncertainties, OnePerAnswerInItemOrder) {
    for (int i = 0; i < thermopt::answer_count; ++i) {
        // The two tables are parallel: the entry at an index must describe the same answer in
        // both. The swing sentence relies on it, because it takes its subject and advice from
        // uncertainties[item - 1].
        EXPECT_STREQ(thermopt::uncertainties[i].field, thermopt::answers[i].field);
        // An empty subject or advice would leave a hole in the sentence that describe_first_check
        // builds from them.
        EXPECT_NE(std::strlen(thermopt::uncertainties[i].subject), 0U);
        EXPECT_NE(std::strlen(thermopt::uncertainties[i].advice), 0U);
    }
}

// The default ranges around a house, each held inside its validation range.
TEST(ResolveRanges, DefaultsAreOffsetsAndTenPercentOfTheAreaRoundedOutward) {
    struct expected {
        int item;
        double lower;
        double upper;
    };
    struct house_case {
        const char* name;
        survey s;
        // Must be listed in ascending item order, because the check below walks it once, in step
        // with the items.
        std::vector<expected> ranged;
    };
    // Each answer lies at or near a bound so that one end is cut. A daytime setting of 99 would
    // reach 101 and is held at 100, and storm windows at 10 percent would fall to -10 and are held
    // at 0, leaving 0 to 30.
    survey edges = default_answers;
    edges.daytime_temp = 99;
    edges.nighttime_temp = 40;
    edges.attic_insulation_inches = 0;
    edges.wall_insulation_inches = 6;
    edges.storm_window_percent = 10;
    edges.drafts = 4;
    edges.window_coverage = 1;
    // Ten percent either way gives ends that are not whole. Rounding outward takes the lower one
    // down to 2110 and the upper one up to 2580, so the range never becomes narrower than asked.
    edges.square_feet = 2345;  // 2110.5 to 2579.5
    survey big = default_answers;
    // Ten percent more would be 31900, beyond the bound, while the lower end of 26100 is not
    // affected.
    big.square_feet = 29000;  // held at 30000
    const house_case cases[] = {
        {"built-in answers",
         default_answers,
         {{item_daytime, 63, 67},
          {item_nighttime, 53, 57},
          {item_attic, 4, 8},
          {item_wall, 2, 4},
          {item_storm, 79, 99},
          {item_drafts, 1, 3},
          {item_coverage, 1, 3},
          {item_area, 2250, 2750}}},
        {"answers at their bounds",
         edges,
         {{item_daytime, 97, 100},
          {item_nighttime, 40, 42},
          {item_attic, 0, 2},
          {item_wall, 5, 6},
          {item_storm, 0, 30},
          {item_drafts, 3, 4},
          {item_coverage, 1, 2},
          {item_area, 2110, 2580}}},
        {"area near its upper bound",
         big,
         {{item_daytime, 63, 67},
          {item_nighttime, 53, 57},
          {item_attic, 4, 8},
          {item_wall, 2, 4},
          {item_storm, 79, 99},
          {item_drafts, 1, 3},
          {item_coverage, 1, 3},
          {item_area, 26100, 30000}}},
    };
    for (const house_case& c : cases) {
        SCOPED_TRACE(c.name);
        drawn_ranges ranges;
        const range_check check =
            thermopt::resolve_ranges(c.s, thermopt::default_range_input(), ranges);
        ASSERT_EQ(check.refusal, range_refusal::none);
        EXPECT_EQ(ranges.draws, 1000);
        // Cursor into the expected ranges. It moves on when its item is met, so an item that is
        // not listed must come out unranged, and a listed item that comes out unranged fails too.
        std::size_t next = 0;
        for (int i = 0; i < thermopt::answer_count; ++i) {
            const thermopt::drawn_range& d = ranges.of[i];
            // The size is tested first, since after the last expected range the cursor points one
            // past the end of the vector.
            if (next < c.ranged.size() && c.ranged[next].item == i + 1) {
                EXPECT_TRUE(d.ranged) << "item " << i + 1;
                EXPECT_EQ(d.lower, c.ranged[next].lower) << "item " << i + 1;
                EXPECT_EQ(d.upper, c.ranged[next].upper) << "item " << i + 1;
                ++next;
            } else {
                EXPECT_FALSE(d.ranged) << "item " << i + 1;
            }
        }
    }
}

// Ranges as a caller gives them: values, signed offsets, exact, a lock, and
// the closed rooms and the area held so that some heated area is left.
TEST(ResolveRanges, GivenRangesHeldInsideValidation) {
    // One range given for one answer of one house, with the other answers exact, and the ends it
    // should resolve to. For an unranged outcome both ends are the answer itself.
    struct range_case {
        const char* name;
        survey s;
        int item;
        answer_range range;
        // A measured answer is taken as exact even when a range is given for it, as the case with
        // offsets -2 and 2 shows: it resolves to 6 to 6.
        bool measured;
        int checked_item;  // the answer whose drawn range is checked
        bool ranged;
        double lower;
        double upper;
    };
    survey small = default_answers;
    // Three closed rooms take 360 of the 500 square feet, 120 each. That figure gives the limits
    // below: the area may not fall under 361, and a fourth room still fits (480) while a fifth
    // would not (600).
    small.square_feet = 500;
    small.unheated_rooms = 3;  // 140 square feet left
    const survey d = default_answers;
    // Offsets are signed and added to the answer, so -5 and 3 around 65 give 60 to 68. Percentages
    // are both given as positive numbers: 90 and 10 around 500 would give 50 to 550, and the 50 is
    // then raised to 361. The upper story height is the largest float below five, because five
    // itself is not accepted.
    const range_case cases[] = {
        {"values", d, item_attic, {range_form::values, 2, 12}, false, item_attic, true, 2, 12},
        {"values beyond validation",
         d,
         item_attic,
         {range_form::values, -5, 40},
         false,
         item_attic,
         true,
         0,
         18},
        {"values taken toward zero",
         d,
         item_attic,
         {range_form::values, 5.9, 7.9},
         false,
         item_attic,
         true,
         5,
         7},
        {"offsets",
         d,
         item_daytime,
         {range_form::offsets, -5, 3},
         false,
         item_daytime,
         true,
         60,
         68},
        {"one-sided offsets",
         d,
         item_daytime,
         {range_form::offsets, 0, 3},
         false,
         item_daytime,
         true,
         65,
         68},
        {"exact", d, item_attic, {range_form::exact, 0, 0}, false, item_attic, false, 6, 6},
        {"measured is exact",
         d,
         item_attic,
         {range_form::offsets, -2, 2},
         true,
         item_attic,
         false,
         6,
         6},
        {"a range of one value is exact",
         d,
         item_attic,
         {range_form::values, 6, 6},
         false,
         item_attic,
         false,
         6,
         6},
        {"stories, real numbers",
         d,
         item_stories,
         {range_form::offsets, -0.5, 0.25},
         false,
         item_stories,
         true,
         2.0,
         2.75},
        {"stories below five",
         d,
         item_stories,
         {range_form::values, 1, 9},
         false,
         item_stories,
         true,
         1,
         double{4.9999995F}},
        {"the area keeps a square foot beside the rooms",
         small,
         item_area,
         {range_form::percent, 90, 10},
         false,
         item_area,
         true,
         361,
         550},
        {"the rooms keep a square foot of the least area",
         small,
         item_rooms,
         {range_form::values, 0, 6},
         false,
         item_rooms,
         true,
         0,
         4},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from exact answers isolates the case: what is checked can come from the one
        // range set here and from the house, not from another range.
        range_input input = all_exact();
        input.ranges[c.item - 1] = c.range;
        input.measured[c.item - 1] = c.measured;
        drawn_ranges ranges;
        ASSERT_EQ(thermopt::resolve_ranges(c.s, input, ranges).refusal, range_refusal::none);
        const thermopt::drawn_range& r = ranges.of[c.checked_item - 1];
        EXPECT_EQ(r.ranged, c.ranged);
        // Compared to within a few units in the last place, since the ends for the area and the
        // story height come from floating-point arithmetic.
        EXPECT_DOUBLE_EQ(r.lower, c.lower);
        EXPECT_DOUBLE_EQ(r.upper, c.upper);
    }
    // rooms ranged against a ranged area: 3 rooms at most, as the 450 square
    // feet of the least area allow
    range_input input = all_exact();
    // Both answers are ranged at once here, so the limit on rooms has to follow the smallest area
    // that can be drawn, not the area given. Three rooms take 360 of 450 square feet; four would
    // take 480.
    input.ranges[item_rooms - 1] = {range_form::values, 0, 6};
    input.ranges[item_area - 1] = {range_form::percent, 10, 10};
    drawn_ranges ranges;
    ASSERT_EQ(thermopt::resolve_ranges(small, input, ranges).refusal, range_refusal::none);
    EXPECT_EQ(ranges.of[item_rooms - 1].upper, 3);
    // Ten percent off 500 is 450, which is above the 361 that the three rooms given require, so
    // the area's own lower end stays as asked.
    EXPECT_EQ(ranges.of[item_area - 1].lower, 450);
}

TEST(ResolveRanges, RangesThatDoNotHoldTheAnswerAreRefusedAndNamed) {
    // An input that must be refused, with the refusal expected and the exact sentence describing
    // it. Each case has one thing wrong, so the refusal can have no other cause.
    struct refused_case {
        int item;
        answer_range range;
        int draws;
        range_refusal refusal;
        const char* message;
    };
    // The sentences show resolved values rather than the numbers as typed: offsets 1 and 3 around
    // 65 are reported as 66 to 68. A reversed range such as 8 to 4 gets no refusal of its own and
    // is reported as not holding the answer.
    const refused_case cases[] = {
        {item_attic,
         {range_form::values, 8, 12},
         1000,
         range_refusal::not_holding,
         "item 3, attic insulation inches: the range 8 to 12 does not hold the answer 6"},
        {item_daytime,
         {range_form::offsets, 1, 3},
         1000,
         range_refusal::not_holding,
         "item 1, daytime temperature: the range 66 to 68 does not hold the answer 65"},
        {item_attic,
         {range_form::values, 8, 4},
         1000,
         range_refusal::not_holding,
         "item 3, attic insulation inches: the range 8 to 4 does not hold the answer 6"},
        {item_stories,
         {range_form::values, 3, 4},
         1000,
         range_refusal::not_holding,
         "item 16, story height: the range 3 to 4 does not hold the answer 2.5"},
        {item_zone,
         {range_form::values, NAN, 4},
         1000,
         range_refusal::no_number,
         "item 17, heating zone: an end of the range is no number"},
        {item_attic,
         {range_form::exact, 0, 0},
         99,
         range_refusal::draws,
         "draws: 99 is outside 100 to 100000"},
        {item_attic,
         {range_form::exact, 0, 0},
         100001,
         range_refusal::draws,
         "draws: 100001 is outside 100 to 100000"},
    };
    for (const refused_case& c : cases) {
        SCOPED_TRACE(c.message);
        // The number of draws goes in here so that the cases of 99 and 100001, one step outside
        // the limits, can carry a harmless exact range.
        range_input input = all_exact(c.draws);
        input.ranges[c.item - 1] = c.range;
        drawn_ranges ranges;
        const range_check check = thermopt::resolve_ranges(default_answers, input, ranges);
        EXPECT_EQ(check.refusal, c.refusal);
        char text[160];
        // The returned length leaves out the terminating zero, which is why it is compared with
        // strlen of the message.
        const int n =
            thermopt::describe_range_check(check, default_answers, input, text, sizeof text);
        EXPECT_EQ(std::string(text), c.message);
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.message)));
    }
    // the fewest and the most draws accepted
    for (const int draws : {thermopt::min_draws, thermopt::max_draws}) {
        drawn_ranges at_bound;
        // The limits themselves are accepted, which together with the refusals of 99 and 100001
        // pins them to both sides.
        EXPECT_EQ(thermopt::resolve_ranges(default_answers, all_exact(draws), at_bound).refusal,
                  range_refusal::none)
            << draws;
        EXPECT_EQ(at_bound.draws, draws);
    }
    // the draws and the ranges both accepted: nothing to describe
    drawn_ranges ranges;
    const range_check fine =
        thermopt::resolve_ranges(default_answers, thermopt::default_range_input(), ranges);
    // Eight bytes are enough, since an accepted input yields -1 in place of a length.
    char text[8];
    EXPECT_EQ(thermopt::describe_range_check(fine, default_answers, thermopt::default_range_input(),
                                             text, sizeof text),
              -1);
}

// The published generator: xoshiro256** from the state {1, 2, 3, 4}.
TEST(Generator, IsXoshiro256StarStar) {
    // The first two values can be followed by hand. The output is taken from the second word: 2
    // times 5 is 10, rotated left by 7 bits is 1280, times 9 is 11520. The step then turns that
    // word into 2 ^ (3 ^ 1), which is 0, so the second output is 0.
    thermopt::draw_generator g = {{1, 2, 3, 4}};
    EXPECT_EQ(thermopt::next_bits(g), 11520U);
    EXPECT_EQ(thermopt::next_bits(g), 0U);
    EXPECT_EQ(thermopt::next_bits(g), 1509978240U);
    // The fourth output is the first here to need more than 32 bits, so it also catches state or
    // arithmetic kept in a narrower type.
    EXPECT_EQ(thermopt::next_bits(g), 1215971899390074240U);
}

TEST(Generator, SeededFromTheAnswersAndTheDraws) {
    // Builds a fresh generator for each call and compares first outputs, so the result depends on
    // the seed alone and not on earlier draws.
    const auto first = [](const survey& s, int draws) {
        thermopt::draw_generator g = thermopt::seeded_generator(s, draws);
        return thermopt::next_bits(g);
    };
    survey warmer = default_answers;
    warmer.heating_zone = 3;
    survey taller = default_answers;
    // The next float above 2.5. The seed has to take in the story height at its full precision;
    // rounding it to a few decimals would make this house share its draws with the default one.
    taller.story_height = 2.5000002F;
    const std::uint64_t seed = first(default_answers, 1000);
    // The same answers and the same number of draws must give the same seed, or a house shown
    // twice would get different percentiles.
    EXPECT_EQ(first(default_answers, 1000), seed);
    EXPECT_NE(first(default_answers, 1001), seed);
    EXPECT_NE(first(warmer, 1000), seed);
    EXPECT_NE(first(taller, 1000), seed);
}

TEST(Generator, UniformAndBoundedDrawsStayInRangeWithoutBias) {
    thermopt::draw_generator g = thermopt::seeded_generator(default_answers, 1000);
    // The bounds cover the edges of the 32-bit type: 1 allows nothing but 0, 7 does not divide a
    // power of two, so a plain remainder could favour some values, and 4294967295 is the largest
    // bound that fits.
    for (const std::uint32_t n : {1U, 2U, 7U, 1000U, 4294967295U}) {
        // Capped at 1000 counters, because one for each value of the largest bound would need
        // several gigabytes. Counting is skipped for bounds above 1000 to match.
        std::vector<int> seen(std::min(n, 1000U));
        for (int i = 0; i < 70000; ++i) {
            const std::uint32_t v = thermopt::next_below(g, n);
            ASSERT_LT(v, n);
            if (n <= 1000) {
                ++seen[v];
            }
        }
        if (n == 7) {
            for (const int count : seen) {
                // 70000 draws over 7 values give 10000 each, with a standard deviation of about
                // 93, so 400 is more than four deviations. The fixed seed makes the outcome the
                // same on each run.
                EXPECT_NEAR(count, 10000, 400);
            }
        }
    }
    // Starting the least at 1 and the most at 0, the opposite ends, lets the first draw replace
    // both.
    double least = 1.0;
    double most = 0.0;
    for (int i = 0; i < 10000; ++i) {
        const double u = thermopt::next_uniform(g);
        least = std::min(least, u);
        most = std::max(most, u);
    }
    EXPECT_GE(least, 0.0);
    // With 10000 draws the chance that none falls below 0.001 is about 1 in 20000. The checks at
    // both ends thus show that the draws fill the interval and do not merely stay inside it.
    EXPECT_LT(least, 0.001);
    // Strictly below one: a draw of exactly 1.0 would fall past the last stratum when scaled to a
    // range.
    EXPECT_LT(most, 1.0);
    EXPECT_GT(most, 0.999);
}

// A Latin hypercube: every stratum of each ranged answer drawn once, so a
// whole answer whose values divide the draws evenly takes each value equally
// often, and the sorted story heights fall one in each stratum.
TEST(Draws, EachRangedAnswerTakesEveryStratumOnce) {
    // 1000 draws split evenly over the four drafts values, 250 each, but not over the three
    // coverage values, where each gets 333 or 334. The story height is continuous and is checked
    // stratum by stratum.
    range_input input = all_exact(1000);
    input.ranges[item_drafts - 1] = {range_form::values, 1, 4};
    input.ranges[item_coverage - 1] = {range_form::values, 1, 3};
    input.ranges[item_stories - 1] = {range_form::values, 1.5, 3.5};
    drawn d(default_answers, input);
    ASSERT_TRUE(d.ok);
    // Indexed directly by the answer's value, which starts at 1, so each array has one slot more
    // than there are values.
    int drafts[5] = {};
    int coverage[4] = {};
    std::vector<double> stories;
    for (const survey& h : d.houses) {
        ++drafts[h.drafts];
        ++coverage[h.window_coverage];
        stories.push_back(h.story_height);
        EXPECT_EQ(h.attic_insulation_inches, 6);  // exact answers as given
    }
    // Nothing may land in slot 0, as the range starts at 1.
    EXPECT_EQ(drafts[0], 0);
    for (int v = 1; v <= 4; ++v) {
        EXPECT_EQ(drafts[v], 250) << "drafts " << v;
    }
    for (int v = 1; v <= 3; ++v) {
        EXPECT_NEAR(coverage[v], 333, 1) << "coverage " << v;
    }
    // After sorting, the height at index k must belong to stratum k, because each stratum is drawn
    // once. The strata are shuffled among the draws, so the houses' own order says nothing.
    std::sort(stories.begin(), stories.end());
    for (std::size_t k = 0; k < stories.size(); ++k) {
        // The range of 2.0 is cut into 1000 strata of 0.002. For k = 500 the height must lie
        // between 2.5 and 2.502. The slack of 1e-6 covers the rounding when the height is stored
        // as a float.
        EXPECT_GE(stories[k], 1.5 + 2.0 * static_cast<double>(k) / 1000 - 1e-6) << k;
        EXPECT_LE(stories[k], 1.5 + 2.0 * static_cast<double>(k + 1) / 1000 + 1e-6) << k;
    }
    // the same house draws the same houses
    drawn again(default_answers, input);
    for (std::size_t k = 0; k < d.houses.size(); ++k) {
        for (const thermopt::answer& a : thermopt::answers) {
            // Whole-number answers are reached through a member pointer. It is null for an answer
            // that is not whole, which is why the story height is compared on its own after the
            // loop.
            if (a.whole != nullptr) {
                ASSERT_EQ(d.houses[k].*a.whole, again.houses[k].*a.whole) << k;
            }
        }
        ASSERT_EQ(d.houses[k].story_height, again.houses[k].story_height) << k;
    }
}

// The fewest and the most draws accepted are drawn, a Latin hypercube still.
TEST(Draws, TheFewestAndTheMostDrawsAccepted) {
    for (const int draws : {thermopt::min_draws, thermopt::max_draws}) {
        SCOPED_TRACE(draws);
        range_input input = all_exact(draws);
        // Five values, which divide both limits evenly: 100 draws give 20 of each value and 100000
        // give 20000.
        input.ranges[item_attic - 1] = {range_form::values, 4, 8};
        // The headline figures and no plan are enough here, since the test looks at the houses and
        // the count of costs, and they keep the largest draw from doing unneeded work.
        drawn d(default_answers, input, thermopt::range_figures::headline, thermopt::default_prices,
                nullptr);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(d.result.draws, draws);
        int attic[9] = {};
        for (const survey& h : d.houses) {
            ++attic[h.attic_insulation_inches];
        }
        for (int v = 4; v <= 8; ++v) {
            EXPECT_EQ(attic[v], draws / 5) << "attic " << v;
        }
        // A count equal to the draws means that no house was left out for lack of a heating need.
        EXPECT_EQ(d.result.columns[cost_column].count, draws);
    }
}

// An odd number of draws: the last draw is drawn as the others are, so a
// range of as many values as draws takes each value once, and one of two
// values takes the upper one in half the draws or one more, the last draw
// among them in some counts.
TEST(Draws, AnOddCountDrawsItsLastLikeTheOthers) {
    // Gathers over the whole loop whether the last draw ever took the upper value. A single count
    // cannot decide this, since there the last draw may rightly get the lower one.
    bool last_at_top = false;
    // Twenty odd counts from 101 to 139, so the chance that a properly shuffled last draw takes
    // the lower value in all of them is about one in a million.
    for (int draws = 101; draws < 140; draws += 2) {
        SCOPED_TRACE(draws);
        range_input input = all_exact(draws);
        input.ranges[item_attic - 1] = {range_form::values, 6, 7};
        // Exactly as many whole values as draws: with 101 draws the area runs from 2500 to 2600.
        // Each value is then one stratum wide.
        input.ranges[item_area - 1] = {range_form::values, 2500, 2500.0 + draws - 1};
        drawn d(default_answers, input, thermopt::range_figures::headline, thermopt::default_prices,
                nullptr);
        ASSERT_TRUE(d.ok);
        std::vector<int> areas(static_cast<std::size_t>(draws));
        int upper = 0;
        for (const survey& h : d.houses) {
            // These two are fatal because the area is used as an index into the counters right
            // after them.
            ASSERT_GE(h.square_feet, 2500);
            ASSERT_LT(h.square_feet, 2500 + draws);
            ++areas[static_cast<std::size_t>(h.square_feet - 2500)];
            ASSERT_TRUE(h.attic_insulation_inches == 6 || h.attic_insulation_inches == 7);
            upper += h.attic_insulation_inches == 7 ? 1 : 0;
        }
        // There are as many counters as draws, so this many ones means that each area was drawn
        // exactly once, with no gap and no repeat.
        EXPECT_EQ(std::count(areas.begin(), areas.end(), 1), draws);
        // With 101 draws over two values the middle stratum straddles both, so the upper value is
        // taken 50 or 51 times.
        EXPECT_GE(upper, draws / 2);
        EXPECT_LE(upper, draws / 2 + 1);
        last_at_top = last_at_top || d.houses.back().attic_insulation_inches == 7;
    }
    EXPECT_TRUE(last_at_top);
}

// The nearest rank: one ranged answer of four values, each drawn exactly a
// quarter of the time, so the 50th percentile is the last draw of the second
// value, and one rank too many would give the third.
TEST(Percentiles, NearestRankOfEvenlyDrawnValues) {
    // Counts that four divides, so each drafts value gets exactly a quarter. With 100 draws in
    // order of cost, ranks 1 to 25 hold the lowest cost, 26 to 50 the second and 76 to 100 the
    // fourth.
    for (const int draws : {100, 1000, 2000}) {
        SCOPED_TRACE(draws);
        range_input input = all_exact(draws);
        input.ranges[item_drafts - 1] = {range_form::values, 1, 4};
        drawn d(default_answers, input);
        ASSERT_TRUE(d.ok);
        // The four costs that can occur, from direct audits. They are sorted afterwards because
        // the percentiles follow cost and not the order of the answers.
        std::vector<double> costs;
        for (std::int16_t v = 1; v <= 4; ++v) {
            survey s = default_answers;
            s.drafts = v;
            audit_result r;
            thermopt::audit(s, r);
            costs.push_back(r.rows.yearly_usage.cost);
        }
        std::sort(costs.begin(), costs.end());
        const thermopt::figure_percentiles& p = d.result.columns[cost_column];
        EXPECT_EQ(p.count, draws);
        // Exact equality is meant: a percentile by nearest rank is one of the drawn figures, never
        // a value interpolated between two, and the drawn house is audited to the same bits.
        EXPECT_EQ(p.p10, costs[0]);
        EXPECT_EQ(p.p50, costs[1]);
        EXPECT_EQ(p.p90, costs[3]);
    }
}

// Every answer exact: each percentile is the point figure, each share the
// point verdict, and nothing swings.
TEST(Percentiles, AllExactEqualThePointFigures) {
    survey s = default_answers;
    s.heating_zone = 5;
    s.drafts = 3;
    // With nothing ranged, all 200 houses are the house given, so any spread in the figures would
    // come from the code and not from the draws.
    drawn d(s, all_exact(200));
    ASSERT_TRUE(d.ok);
    audit_result point;
    thermopt::audit(s, point);
    thermopt::work_plan plan;
    thermopt::make_plan(point, thermopt::default_plan_inputs, plan);
    double figures[thermopt::result_column_count];
    // Reads the point figures from the same kind of audit and plan that the draws use, so the
    // columns can be compared index by index.
    thermopt::read_columns({&point, &plan, nullptr}, figures);
    for (int i = 0; i < thermopt::measure_count; ++i) {
        // A share over identical houses can be nothing but 1 or 0.
        EXPECT_EQ(d.result.kept_share[i],
                  plan.measures[i].outcome == thermopt::measure_outcome::kept ? 1.0 : 0.0);
    }
    // Counts the verdict columns as they pass. The shares are indexed by measure, so the
    // comparison relies on the verdict columns standing in the order of the measures.
    int m = 0;
    for (int k = 0; k < thermopt::result_column_count; ++k) {
        SCOPED_TRACE(thermopt::result_columns[k].name);
        const thermopt::figure_percentiles& p = d.result.columns[k];
        if (thermopt::result_columns[k].text != nullptr) {
            // A text column has no order to take a percentile of, so its figures are NaN.
            EXPECT_TRUE(std::isnan(p.p50));
        } else if (thermopt::result_columns[k].verdict) {
            EXPECT_EQ(d.result.recommended_share[m++], figures[k]);
        } else if (p.count > 0) {
            EXPECT_EQ(p.p10, figures[k]);
            EXPECT_EQ(p.p50, figures[k]);
            EXPECT_EQ(p.p90, figures[k]);
        }
    }
    EXPECT_EQ(d.result.draws, 200);
    EXPECT_EQ(d.result.draws_without_heating_need, 0);
    EXPECT_EQ(d.result.swing_count, 0);
    // Filled with a character beforehand so that the empty string checked below must have been
    // written by the call.
    char text[16] = "x";
    EXPECT_EQ(thermopt::describe_first_check(d.result, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
}

// Houses with two or three ranged answers, whose distribution is enumerated
// whole: the percentiles of 1,000 draws lie near the enumerated ones, and the
// share that recommends each measure near the enumerated share.
TEST(Percentiles, NearTheDistributionEnumeratedWhole) {
    // Bounds in the type of the answers' fields, so the enumeration can assign them without
    // conversion.
    struct ranged_answer {
        int item;
        std::int16_t lower;
        std::int16_t upper;
    };
    struct house_case {
        const char* name;
        survey s;
        std::vector<ranged_answer> ranged;
    };
    // The houses differ in the features that change the figures, such as zone, wall material,
    // closed rooms and fuel, so the comparison does not rest on one kind of house.
    survey cold = default_answers;
    cold.heating_zone = 1;
    cold.wall_material = 3;
    survey rooms = default_answers;
    rooms.square_feet = 700;
    rooms.unheated_rooms = 2;
    survey oil = default_answers;
    oil.fuel_type = 4;
    oil.last_tune_up = 1;
    // The number of combinations runs from 76 (19 attic values times 4 drafts values) to 48096
    // (501 areas, 16 settings and 6 zones). In the case with closed rooms the area starts at 241,
    // one square foot more than the two rooms take.
    const house_case cases[] = {
        {"attic and drafts", default_answers, {{item_attic, 0, 18}, {item_drafts, 1, 4}}},
        {"area, day and zone",
         cold,
         {{item_area, 2250, 2750}, {item_daytime, 60, 75}, {item_zone, 1, 6}}},
        {"storms, walls and coverage",
         cold,
         {{item_storm, 0, 99}, {item_wall, 0, 6}, {item_coverage, 1, 3}}},
        {"a small area beside closed rooms",
         rooms,
         {{item_area, 241, 770}, {item_nighttime, 50, 60}}},
        {"oil, night and attic",
         oil,
         {{item_nighttime, 45, 65}, {item_attic, 2, 10}, {item_wall, 0, 3}}},
    };
    const int saving_columns[] = {column("attic_insulation_saving_percent"),
                                  column("caulk_and_seal_payback_years"),
                                  column("insulation_integrity_percent"),
                                  column("attic_insulation_sir"), column("package_cost_dollars")};
    for (const house_case& c : cases) {
        SCOPED_TRACE(c.name);
        range_input input = all_exact(1000);
        for (const ranged_answer& r : c.ranged) {
            input.ranges[r.item - 1] = {range_form::values, static_cast<double>(r.lower),
                                        static_cast<double>(r.upper)};
        }
        drawn d(c.s, input);
        // Without a completed draw the comparison below would read an empty result for each
        // column, so the case stops here.
        ASSERT_TRUE(d.ok);

        // every combination, each as likely
        std::vector<std::vector<double>> figures(thermopt::result_column_count);
        std::vector<double> shares(thermopt::measure_count);
        std::vector<double> kept(thermopt::measure_count);
        // The current combination, one value for each ranged answer, used like the digits of an
        // odometer.
        std::vector<std::int16_t> at;
        for (const ranged_answer& r : c.ranged) {
            at.push_back(r.lower);
        }
        std::size_t combinations = 0;
        // Visits each combination once. The first answer moves fastest: with attic 0 to 18 and
        // drafts 1 to 4 the order is (0, 1), (1, 1) up to (18, 1), then (0, 2), and it ends after
        // (18, 4).
        for (;;) {
            survey s = c.s;
            for (std::size_t i = 0; i < at.size(); ++i) {
                // Needs a whole-number answer, since the member pointer is null for the story
                // height. The cases above range none but whole ones.
                s.*thermopt::answers[c.ranged[i].item - 1].whole = at[i];
            }
            audit_result r;
            thermopt::audit(s, r);
            // Each combination must pass validation. A refused house would add meaningless figures
            // to the lists and spoil the ranks.
            ASSERT_TRUE(r.valid);
            thermopt::work_plan plan;
            thermopt::make_plan(r, thermopt::default_plan_inputs, plan);
            double row[thermopt::result_column_count];
            thermopt::read_columns({&r, &plan, nullptr}, row);
            for (int k = 0; k < thermopt::result_column_count; ++k) {
                figures[k].push_back(row[k]);
            }
            for (int m = 0; m < thermopt::measure_count; ++m) {
                shares[m] += thermopt::recommended(r.rows, thermopt::measures[m]) ? 1.0 : 0.0;
                kept[m] += plan.measures[m].outcome == thermopt::measure_outcome::kept ? 1.0 : 0.0;
            }
            ++combinations;
            std::size_t i = 0;
            // The carry: each answer at its upper end goes back to its lower end, and the search
            // moves to the next answer.
            while (i < at.size() && at[i] == c.ranged[i].upper) {
                at[i] = c.ranged[i].lower;
                ++i;
            }
            // All answers were at their upper ends and have been reset, so the combination just
            // counted was the last.
            if (i == at.size()) {
                break;
            }
            ++at[i];
        }
        // Takes the nearest rank in whole numbers, ceil(p * n / 100) less one for the index. For p
        // = 45 and 76 combinations, (3420 + 99) / 100 is 35, so index 34. It sorts the column in
        // place, which breaks the match between columns but is harmless once they have been
        // filled.
        const auto enumerated = [&](int k, int p) {
            std::vector<double>& v = figures[k];
            std::sort(v.begin(), v.end());
            return v[(static_cast<std::size_t>(p) * v.size() + 99) / 100 - 1];
        };
        // Columns compared here must hold no NaN, because the enumeration sorts them with a plain
        // less-than, and that has no valid order when NaN is among the values.
        for (const int k : {cost_column, saving_columns[0], saving_columns[2], saving_columns[3],
                            saving_columns[4]}) {
            SCOPED_TRACE(thermopt::result_columns[k].name);
            const thermopt::figure_percentiles& p = d.result.columns[k];
            // The tolerance is in ranks and not in dollars or percent: the drawn 10th percentile
            // must lie between the true 7th and 13th. This suits columns of any unit and those
            // that take a few separate values.
            EXPECT_GE(p.p10, enumerated(k, 7));
            EXPECT_LE(p.p10, enumerated(k, 13));
            EXPECT_GE(p.p50, enumerated(k, 45));
            EXPECT_LE(p.p50, enumerated(k, 55));
            EXPECT_GE(p.p90, enumerated(k, 87));
            EXPECT_LE(p.p90, enumerated(k, 93));
        }
        for (int m = 0; m < thermopt::measure_count; ++m) {
            // A share may differ from the enumerated one by five percentage points, which leaves
            // room for chance in how the strata of different answers are paired.
            EXPECT_NEAR(d.result.recommended_share[m],
                        shares[m] / static_cast<double>(combinations), 0.05)
                << thermopt::measures[m].name;
            EXPECT_NEAR(d.result.kept_share[m], kept[m] / static_cast<double>(combinations), 0.05)
                << thermopt::measures[m].name;
        }
    }
}

// Draws without heating need are left out and counted; paybacks priced on a
// difference of one kilojoule are left out of their percentiles and counted.
TEST(Percentiles, DrawsWithoutHeatingNeedAndGuardedPaybacksLeftOutAndCounted) {
    // a mild zone at low settings: the total falls below zero at 44 degrees;
    // with a bare attic, insulating it is recommended from 46
    survey mild = default_answers;
    // The daytime setting is ranged around these answers, so it has to be one that the range 40 to
    // 49 holds; 44 does.
    mild.heating_zone = 4;
    mild.daytime_temp = 44;
    mild.nighttime_temp = 44;
    mild.attic_insulation_inches = 0;
    range_input input = all_exact(1000);
    // Ten whole values over 1000 draws make exactly 100 draws of each, which allows the counts
    // below to be exact instead of approximate.
    input.ranges[item_daytime - 1] = {range_form::values, 40, 49};
    drawn d(mild, input);
    ASSERT_TRUE(d.ok);
    int without = 0;
    std::vector<double> costs;
    for (std::int16_t day = 40; day <= 49; ++day) {
        survey s = mild;
        s.daytime_temp = day;
        audit_result r;
        thermopt::audit(s, r);
        const thermopt::seasonal_losses& l = r.actual_losses;
        // The seven losses are added up here, independently of no_heating_need, so the count of
        // draws left out is checked against the losses themselves.
        if (l.roof + l.wall + l.window + l.floor + l.infiltration + l.setback + l.furnace > 0) {
            // Each setting is drawn 100 times, so its cost goes in 100 times to give the list the
            // same length and ranks as the drawn figures.
            for (int i = 0; i < 100; ++i) {
                costs.push_back(r.rows.yearly_usage.cost);
            }
        } else {
            without += 100;
        }
    }
    // Both kinds of draw must occur. If none or all of them lacked a heating need, the checks
    // below would show nothing about leaving some out.
    ASSERT_GT(without, 0);
    ASSERT_LT(without, 1000);
    EXPECT_EQ(d.result.draws_without_heating_need, without);
    // each measure's shares over the draws with a heating need alone
    std::vector<int> recommending(thermopt::measure_count);
    std::vector<int> keeping(thermopt::measure_count);
    // Goes over the houses actually drawn, since the shares are averages over those.
    for (const survey& h : d.houses) {
        audit_result r;
        thermopt::audit(h, r);
        // Skipped before the plan is made, so such a house counts neither in the share's numerator
        // nor in its divisor.
        if (thermopt::no_heating_need(r)) {
            continue;
        }
        thermopt::work_plan plan;
        thermopt::make_plan(r, thermopt::default_plan_inputs, plan);
        for (int m = 0; m < thermopt::measure_count; ++m) {
            recommending[m] += thermopt::recommended(r.rows, thermopt::measures[m]) ? 1 : 0;
            keeping[m] += plan.measures[m].outcome == thermopt::measure_outcome::kept ? 1 : 0;
        }
    }
    // At least one measure must be recommended somewhere, or the shares would all be zero and
    // match whatever the divisor was.
    ASSERT_GT(*std::max_element(recommending.begin(), recommending.end()), 0);
    for (int m = 0; m < thermopt::measure_count; ++m) {
        SCOPED_TRACE(thermopt::measures[m].name);
        // The divisor is the number of draws with a heating need. Dividing by all 1000 would make
        // each share too small by the part left out.
        EXPECT_DOUBLE_EQ(d.result.recommended_share[m], recommending[m] / (1000.0 - without));
        EXPECT_DOUBLE_EQ(d.result.kept_share[m], keeping[m] / (1000.0 - without));
    }
    const thermopt::figure_percentiles& p = d.result.columns[cost_column];
    EXPECT_EQ(p.count, 1000 - without);
    std::sort(costs.begin(), costs.end());
    // The rank is taken among the costs that remain, so the 10th percentile shifts as draws are
    // left out.
    EXPECT_EQ(p.p10, costs[(10 * costs.size() + 99) / 100 - 1]);
    // Had the draws without heating need stayed in, they would have taken the lowest ranks, and
    // this percentile would not have to be above zero.
    EXPECT_GT(p.p10, 0.0);

    // the built-in walls lose less than the ideal ones, and the built-in
    // thermostat settings are the ideal ones: no saving in any draw
    drawn point(default_answers, all_exact(100));
    ASSERT_TRUE(point.ok);
    // The first two measures save nothing in this house and must be left out in all 100 draws. The
    // attic does save, and serves as the contrast that must keep its 100 paybacks.
    for (const char* name : {"wall_insulation", "setback_temp", "attic_insulation"}) {
        SCOPED_TRACE(name);
        int m = 0;
        // Finds the measure's index by name. The loop has no other stop, so a name added to the
        // list above must exist in measures.
        while (std::strcmp(thermopt::measures[m].name, name) != 0) {
            ++m;
        }
        const thermopt::figure_percentiles& payback =
            point.result.columns[column((std::string(name) + "_payback_years").c_str())];
        const bool guarded = std::strcmp(name, "attic_insulation") != 0;
        EXPECT_EQ(point.result.no_saving[m], guarded ? 100 : 0);
        // Each draw is counted in one place or the other: 100 without a saving and no payback, or
        // none without a saving and 100 paybacks. With no payback left the percentiles are NaN.
        EXPECT_EQ(payback.count, guarded ? 0 : 100);
        EXPECT_EQ(std::isnan(payback.p50), guarded);
    }
}

TEST(Percentiles, HeadlineFiguresOnlyWhenAsked) {
    drawn d(default_answers, thermopt::default_range_input(), thermopt::range_figures::headline);
    ASSERT_TRUE(d.ok);
    // The same house and draws with all columns asked for. Both runs draw the same houses, so a
    // headline figure must be equal in both to the last bit.
    drawn every(default_answers, thermopt::default_range_input());
    for (int k = 0; k < thermopt::result_column_count; ++k) {
        // Verdict and text columns have no percentiles of this kind to compare, so they are passed
        // over.
        if (thermopt::result_columns[k].verdict || thermopt::result_columns[k].text != nullptr) {
            continue;
        }
        SCOPED_TRACE(thermopt::result_columns[k].name);
        const thermopt::figure_percentiles& p = d.result.columns[k];
        if (thermopt::headline_column(k)) {
            // a figure the house never has (a system it cannot take) is none in both
            EXPECT_TRUE(p.p50 == every.result.columns[k].p50 ||
                        (std::isnan(p.p50) && std::isnan(every.result.columns[k].p50)));
        } else {
            // A column that was not asked for is marked by NaN, which keeps it from being mistaken
            // for a figure of zero.
            EXPECT_TRUE(std::isnan(p.p50));
        }
    }
    EXPECT_TRUE(thermopt::headline_column(cost_column));
    EXPECT_TRUE(thermopt::headline_column(column("floor_insulation_payback_years")));
    EXPECT_TRUE(thermopt::headline_column(column("package_sir")));
    // Paybacks and the package's ratio belong to the headline figures, while a single measure's
    // cost and the number of measures in the package do not.
    EXPECT_FALSE(thermopt::headline_column(column("floor_insulation_cost_dollars")));
    EXPECT_FALSE(thermopt::headline_column(column("package_measures")));

    // without the plan: no plan figures, no kept shares
    drawn bare(default_answers, thermopt::default_range_input(),
               thermopt::range_figures::every_column, thermopt::default_prices, nullptr);
    ASSERT_TRUE(bare.ok);
    EXPECT_TRUE(std::isnan(bare.result.columns[column("package_sir")].p50));
    EXPECT_TRUE(std::isnan(bare.result.kept_share[0]));
    // Leaving the plan out changes neither the draws nor the audits, so the cost stays exactly the
    // same.
    EXPECT_EQ(bare.result.columns[cost_column].p50, every.result.columns[cost_column].p50);
}

// The seven losses of each house: the nearest-rank percentiles of the
// losses of the houses drawn, audited again one by one; none unless the
// headline figures were asked for.
TEST(Percentiles, LossesOfTheHousesDrawn) {
    drawn d(default_answers, thermopt::default_range_input(), thermopt::range_figures::headline);
    ASSERT_TRUE(d.ok);
    // No draw may be left out here, since the ranks below are taken over all the houses drawn.
    ASSERT_EQ(d.result.draws_without_heating_need, 0);
    const std::size_t n = d.houses.size();
    for (int l = 0; l < thermopt::loss_kind_count; ++l) {
        SCOPED_TRACE(thermopt::loss_kinds[l].name);
        // A member pointer to one loss, applied to the ideal and to the actual losses alike, so
        // the loop follows the order of the loss_kinds table.
        const auto member = thermopt::loss_kinds[l].value;
        std::vector<double> ideal;
        std::vector<double> actual;
        for (const survey& h : d.houses) {
            audit_result r;
            thermopt::audit(h, r);
            ASSERT_TRUE(r.valid);
            ideal.push_back(r.ideal_losses.*member);
            actual.push_back(r.actual_losses.*member);
        }
        std::sort(ideal.begin(), ideal.end());
        std::sort(actual.begin(), actual.end());
        // Nearest rank, less one for the index. For 1000 houses the three percentiles stand at
        // indexes 99, 499 and 899.
        const auto rank = [n](int p) {
            return static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(n))) - 1;
        };
        const thermopt::figure_percentiles& i = d.result.ideal_losses[l];
        const thermopt::figure_percentiles& a = d.result.actual_losses[l];
        EXPECT_EQ(i.count, static_cast<int>(n));
        EXPECT_EQ(i.p10, ideal[rank(10)]);
        EXPECT_EQ(i.p50, ideal[rank(50)]);
        EXPECT_EQ(i.p90, ideal[rank(90)]);
        EXPECT_EQ(a.p10, actual[rank(10)]);
        EXPECT_EQ(a.p50, actual[rank(50)]);
        EXPECT_EQ(a.p90, actual[rank(90)]);
    }
    // the roof's loss moves with the attic's insulation
    EXPECT_LT(d.result.actual_losses[0].p10, d.result.actual_losses[0].p90);
    drawn every(default_answers, thermopt::default_range_input());
    ASSERT_TRUE(every.ok);
    // The losses are gathered for the headline figures alone; in the run for every column they
    // stay NaN.
    EXPECT_TRUE(std::isnan(every.result.actual_losses[0].p50));
    // the loss columns sit beside the result's: its figures are those of
    // the draws without them
    EXPECT_EQ(every.result.columns[cost_column].p90, d.result.columns[cost_column].p90);
}

// The nearest-rank percentiles of figures of every kind against the same
// figures sorted: spread evenly, one far from the rest, on a few values
// drawn many times, spread wider or narrower than scaling can hold,
// infinite, NaN among them, and too few to count into slots.
TEST(Percentiles, NearestRankOfAnyFigures) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A fixed seed repeats the same figures on each run. The checks hold for any figures all the
    // same, because the expected ranks come from sorting whatever was made.
    std::mt19937_64 random(24);
    const auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    struct figures_case {
        const char* name;
        std::vector<double> values;
    };
    std::vector<figures_case> cases;
    // Adds a case of n figures, each made from its index, which lets a case place special values
    // at chosen positions.
    const auto add = [&](const char* name, std::size_t n, auto make) {
        figures_case c = {name, {}};
        for (std::size_t i = 0; i < n; ++i) {
            c.values.push_back(make(i));
        }
        cases.push_back(c);
    };
    add("even", 1000, [&](std::size_t) { return uniform(-50, 50); });
    // The single large figure stretches the span to 1e12, so any even division of that span puts
    // the other 999 figures together in its first part.
    add("one outlier", 1000, [&](std::size_t i) { return i == 500 ? 1e12 : uniform(0, 1); });
    // Powers of two from 2^-500 to 2^499. On a linear scale nearly all of them lie next to zero,
    // although no two are equal.
    add("doubling", 1000,
        [&](std::size_t i) { return std::ldexp(1.0, static_cast<int>(i % 1000) - 500); });
    add("twenty values", 1000, [&](std::size_t) { return std::floor(uniform(0, 20)) * 7.5; });
    // 334 ones and 667 twos. The 10th percentile is rank 101, a one, and the 50th is rank 501, a
    // two, so both values must come out at the right ranks.
    add("two values", 1001, [&](std::size_t i) { return i % 3 == 0 ? 1.0 : 2.0; });
    // The span is zero, so a scale worked out by dividing by it would be infinite.
    add("all one", 1000, [&](std::size_t) { return 42.0; });
    // The largest less the smallest can pass the largest double and become infinite, although each
    // figure is finite.
    add("whole range of doubles", 999,
        [&](std::size_t i) { return i % 2 == 0 ? -1.7e308 : 1.7e308 * uniform(0, 1); });
    // Two neighbouring doubles, as narrow a span above zero as there can be near 1. Scaling must
    // still keep them apart.
    add("one step apart", 1000,
        [&](std::size_t i) { return i % 2 == 0 ? 1.0 : std::nextafter(1.0, 2.0); });
    // These are subnormal numbers, and the reciprocal of so small a span overflows to infinity.
    add("tiny", 1000, [&](std::size_t) { return uniform(0, 1) * 1e-310; });
    // One figure at each infinity. They belong at the ends of the order and count as figures,
    // unlike NaN.
    add("infinite ends", 1000, [&](std::size_t i) {
        return i == 3 ? inf : i == 7 ? -inf : uniform(1, 2);
    });
    // 201 of the 1003 figures are NaN. The count must come out as 802 and the ranks must be taken
    // among those.
    add("NaN among them", 1003, [&](std::size_t i) { return i % 5 == 0 ? nan : uniform(0, 9); });
    add("NaN alone", 100, [&](std::size_t) { return nan; });
    // Negative and positive zero compare equal, so they may come out in any order among
    // themselves. The odd indexes that seven divides give 1.0 instead.
    add("signed zeros", 1000,
        [&](std::size_t i) { return i % 2 == 0 ? -0.0 : 0.0 + (i % 7 == 0); });
    // From one figure to nine. With one, all three percentiles are that figure; with nine, the
    // 90th is the last, as (810 + 99) / 100 is 9.
    for (std::size_t n = 1; n <= 9; ++n) {
        add("a few", n, [&](std::size_t) { return uniform(-1, 1); });
    }
    add("many", 100000, [&](std::size_t) { return std::floor(uniform(0, 5000)); });
    for (const figures_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.values.size()) + " figures");
        std::vector<double> sorted;
        // NaN is removed before sorting, because std::sort needs a consistent order and NaN has
        // none.
        for (double x : c.values) {
            if (!std::isnan(x)) {
                sorted.push_back(x);
            }
        }
        std::sort(sorted.begin(), sorted.end());
        // A copy, since the function may reorder the figures it is given and the case should stay
        // as it was. The scratch and slot buffers are as long as the figures.
        std::vector<double> values = c.values;
        std::vector<double> scratch(values.size());
        std::vector<std::uint32_t> slots(values.size());
        const thermopt::figure_percentiles p = thermopt::nearest_rank_percentiles(
            values.data(), values.size(), scratch.data(), slots.data());
        EXPECT_EQ(p.count, static_cast<int>(sorted.size()));
        if (sorted.empty()) {
            EXPECT_TRUE(std::isnan(p.p10) && std::isnan(p.p50) && std::isnan(p.p90));
            // Has to stop here: for an empty list the rank would be 0 less one, which wraps to a
            // huge unsigned index.
            continue;
        }
        const auto rank = [&](int q) {
            return sorted[(static_cast<std::size_t>(q) * sorted.size() + 99) / 100 - 1];
        };
        EXPECT_EQ(p.p10, rank(10));
        EXPECT_EQ(p.p50, rank(50));
        EXPECT_EQ(p.p90, rank(90));
        // the figures are kept, in some order
        std::vector<double> kept;
        // The figures that are not NaN must be the first ones in the array afterwards, with none
        // lost or repeated, so reading that many from the front gives them all back.
        for (std::size_t i = 0; i < sorted.size(); ++i) {
            kept.push_back(values[i]);
        }
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, sorted);
    }
}

// The draws are audited without testing each again, so every house drawn
// must pass validation: random houses, each answer ranged over the whole of
// its validation range, and closed rooms against a small area. Their
// figures are those of the houses drawn, audited one by one.
TEST(Draws, EveryHouseDrawnPassesValidation) {
    // A fixed seed, so a house that fails is the same one in the next run and can be found by its
    // number.
    std::mt19937 random(2412);
    const auto pick = [&](int lower, int upper) {
        return std::uniform_int_distribution<int>(lower, upper)(random);
    };
    const int integrity = column("insulation_integrity_percent");
    for (int h = 0; h < 24; ++h) {
        survey s = default_answers;
        for (const thermopt::answer& a : thermopt::answers) {
            if (a.whole != nullptr) {
                // Each whole answer is picked over its full validation range, ends included. The
                // area and the closed rooms are then set again below, because they are also tied
                // to each other.
                s.*a.whole = static_cast<std::int16_t>(pick(a.lower, a.upper));
            }
        }
        s.story_height = static_cast<float>(pick(10, 39)) / 10.0F;
        // Each third house gets a small area, where the closed rooms come close to taking it all.
        s.square_feet = static_cast<std::int16_t>(h % 3 == 0 ? pick(400, 900) : pick(800, 4000));
        // Keeps at least one square foot heated. For 400 square feet and rooms of 120 the limit is
        // 399 / 120, so three rooms.
        s.unheated_rooms = static_cast<std::int16_t>(std::min<int>(
            s.unheated_rooms, (s.square_feet - 1) / thermopt::closed_room_square_feet));
        audit_result point;
        thermopt::audit(s, point);
        // The house itself must be valid, or draw_ranges would refuse it and the test would say
        // nothing about the drawn houses.
        ASSERT_TRUE(point.valid) << "house " << h;
        range_input input = all_exact(200);
        for (int i = 0; i < thermopt::answer_count; ++i) {
            const thermopt::answer& a = thermopt::answers[i];
            // from far below the bounds to far above, held inside them
            input.ranges[i] = {range_form::offsets, -40000.0, 40000.0};
            if (a.whole == nullptr) {
                input.ranges[i] = {range_form::values, -1e9, 1e9};
            }
        }
        // Set after the loop, as it replaces the wide offsets given to the area there.
        input.ranges[item_area - 1] = {range_form::percent, 60, 60};
        drawn d(s, input, thermopt::range_figures::headline);
        ASSERT_TRUE(d.ok) << "house " << h;
        std::vector<double> costs;
        std::vector<double> integrities;
        for (const survey& house : d.houses) {
            audit_result r;
            thermopt::audit(house, r);
            // This is the condition the test exists for: audit does validate, so a drawn house
            // that breaks a bound shows up here.
            ASSERT_TRUE(r.valid) << "house " << h;
            // Houses without a heating need are left out, as the percentiles leave them out;
            // otherwise the ranks would not agree.
            if (!thermopt::no_heating_need(r)) {
                costs.push_back(r.rows.yearly_usage.cost);
                integrities.push_back(r.rows.yearly_usage.sav);
            }
        }
        // With no cost left, the index of the 90th percentile below would wrap around.
        ASSERT_FALSE(costs.empty());
        std::sort(costs.begin(), costs.end());
        std::sort(integrities.begin(), integrities.end());
        const std::size_t p90 = (90 * costs.size() + 99) / 100 - 1;
        EXPECT_EQ(d.result.columns[cost_column].p90, costs[p90]) << "house " << h;
        EXPECT_EQ(d.result.columns[integrity].p90, integrities[p90]) << "house " << h;
    }
}

// Each draw is audited into the record of the last without clearing it: the
// result is audit's, field by field and bit for bit, whatever the record
// held before (here every byte 0xff, NaN in every figure).
TEST(Draws, AuditedWithoutClearingAsAuditAudits) {
    drawn d(default_answers, thermopt::default_range_input(), thermopt::range_figures::headline);
    ASSERT_TRUE(d.ok);
    // Compares bytes instead of values, so that NaN equals the same NaN and negative zero differs
    // from positive zero. Either would slip past or break a comparison with ==.
    const auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    // Member pointers to the eight rows and, below, to the six figures of a row, so that 48
    // figures can be compared in two loops. A row or figure added to the structs has to be added
    // here to be covered.
    const thermopt::subout thermopt::out::*const rows[] = {
        &thermopt::out::yearly_usage,  &thermopt::out::attic_insulation,
        &thermopt::out::furnace_tune,  &thermopt::out::caulk_and_seal,
        &thermopt::out::storm_windows, &thermopt::out::wall_insulation,
        &thermopt::out::setback_temp,  &thermopt::out::floor_insulation};
    const double thermopt::subout::*const fields[] = {
        &thermopt::subout::ideal, &thermopt::subout::actual, &thermopt::subout::cost,
        &thermopt::subout::sav,   &thermopt::subout::pbkyr,  &thermopt::subout::code};
    // Each 37th house, 28 of the 1000, which is enough variety without auditing all of them twice.
    for (std::size_t k = 0; k < d.houses.size(); k += 37) {
        SCOPED_TRACE("draw " + std::to_string(k));
        audit_result expected;
        // A scale other than 1 makes a difference visible if one of the two functions were to
        // ignore it.
        thermopt::audit_scaled(d.houses[k], thermopt::default_prices, 1.25, expected);
        ASSERT_TRUE(expected.valid);
        audit_result got;
        // A field that audit_validated did not write would keep these bytes and differ from the
        // expected record.
        std::memset(&got, 0xff, sizeof got);
        thermopt::audit_validated(d.houses[k], thermopt::default_prices, 1.25, got);
        EXPECT_TRUE(got.valid);
        // Both the flag and the count have to be written as well, since neither can be relied on
        // to be zero beforehand.
        EXPECT_EQ(got.failure_count, 0);
        for (const thermopt::answer& a : thermopt::answers) {
            if (a.whole != nullptr) {
                EXPECT_EQ(got.answers.*a.whole, expected.answers.*a.whole) << a.field;
            }
        }
        EXPECT_EQ(got.answers.story_height, expected.answers.story_height);
        for (const thermopt::price_item& p : thermopt::price_items) {
            EXPECT_TRUE(same(got.costs.*p.value, expected.costs.*p.value)) << p.field;
        }
        EXPECT_TRUE(same(got.adjusted_degree_days, expected.adjusted_degree_days));
        EXPECT_TRUE(same(got.fuel_cost_per_kj, expected.fuel_cost_per_kj));
        for (std::size_t r = 0; r < std::size(rows); ++r) {
            for (std::size_t f = 0; f < std::size(fields); ++f) {
                EXPECT_TRUE(same(got.rows.*rows[r].*fields[f], expected.rows.*rows[r].*fields[f]))
                    << "row " << r << ", field " << f;
            }
        }
        for (const thermopt::loss_kind& l : thermopt::loss_kinds) {
            EXPECT_TRUE(same(got.ideal_losses.*l.value, expected.ideal_losses.*l.value)) << l.name;
            EXPECT_TRUE(same(got.actual_losses.*l.value, expected.actual_losses.*l.value))
                << l.name;
            EXPECT_TRUE(same(got.setback_losses.*l.value, expected.setback_losses.*l.value))
                << l.name;
        }
    }
}

// Ranges not made by resolve_ranges that would draw a house validation
// refuses: nothing is drawn.
TEST(Draws, RefusedWhereTheRangesLeaveValidation) {
    // Accepted ranges that each case copies and spoils in one place, so a refusal can be traced to
    // that place.
    drawn_ranges good;
    ASSERT_EQ(thermopt::resolve_ranges(default_answers, all_exact(100), good).refusal,
              range_refusal::none);
    struct bad_case {
        const char* name;
        int item;
        double lower;
        double upper;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The limits for the house below, with one closed room in 900 square feet: nine rooms would
    // take 1080, and an area of 100 is less than the single room's 120. Five is refused as a story
    // height because the bound lies just below it.
    const bad_case cases[] = {
        {"drafts below their bounds", item_drafts, 0, 2},
        {"drafts above their bounds", item_drafts, 1, 9},
        {"attic without an end", item_attic, nan, 8},
        {"attic ends reversed", item_attic, 8, 4},
        {"stories up to five", item_stories, 1, 5},
        {"closed rooms taking the area", item_rooms, 0, 9},
        {"an area too small for the rooms", item_area, 100, 2000},
        {"an infinite area", item_area, 800, std::numeric_limits<double>::infinity()},
    };
    std::vector<survey> houses(100);
    std::vector<std::uint32_t> strata(100);
    std::vector<double> figures(100 * thermopt::range_workspace_columns);
    survey s = default_answers;
    // The room and the area fit each other as given, so the house is valid and the cases about
    // rooms and area fail by their ranges.
    s.unheated_rooms = 1;
    s.square_feet = 900;
    for (const bad_case& c : cases) {
        SCOPED_TRACE(c.name);
        drawn_ranges ranges = good;
        // Written straight into the resolved ranges, past the clamping and the checks that
        // resolve_ranges would apply.
        ranges.of[c.item - 1] = {true, c.lower, c.upper};
        ranges_result result;
        EXPECT_FALSE(thermopt::draw_ranges(
            s, thermopt::default_prices, ranges, nullptr, thermopt::range_figures::headline,
            {houses.data(), strata.data(), figures.data(), 100}, result));
    }
}

TEST(Draws, RefusedWithoutRoomOrAValidHouse) {
    drawn_ranges ranges;
    ASSERT_EQ(
        thermopt::resolve_ranges(default_answers, thermopt::default_range_input(), ranges).refusal,
        range_refusal::none);
    // One place fewer than the 1000 draws asked for. Writing that many houses would run past the
    // end, so the call must refuse before it draws.
    std::vector<survey> houses(999);
    std::vector<std::uint32_t> strata(999);
    std::vector<double> figures(999 * thermopt::range_workspace_columns);
    ranges_result result;
    EXPECT_FALSE(thermopt::draw_ranges(default_answers, thermopt::default_prices, ranges, nullptr,
                                       thermopt::range_figures::headline,
                                       {houses.data(), strata.data(), figures.data(), 999},
                                       result));
    // Now there is room for all the draws, so the second refusal can come from the house alone.
    houses.resize(1000);
    strata.resize(1000);
    figures.resize(1000 * thermopt::range_workspace_columns);
    survey bad = default_answers;
    bad.fuel_type = 9;
    EXPECT_FALSE(thermopt::draw_ranges(
        bad, thermopt::default_prices, ranges, nullptr, thermopt::range_figures::headline,
        {houses.data(), strata.data(), figures.data(), 1000}, result));
}

// The swing of each ranged answer, widest first, and the sentence on the
// widest.
TEST(Swings, CostAtEachEndWidestFirst) {
    drawn d(default_answers, thermopt::default_range_input());
    ASSERT_TRUE(d.ok);
    // One swing for each answer that the default ranges vary, the eight listed in the
    // ResolveRanges test. Exact answers have none.
    EXPECT_EQ(d.result.swing_count, 8);
    for (int i = 0; i < d.result.swing_count; ++i) {
        const thermopt::answer_swing& s = d.result.swings[i];
        SCOPED_TRACE(s.item);
        const thermopt::answer& a = thermopt::answers[s.item - 1];
        // Both houses differ from the given one in a single answer, so the swing measures that
        // answer alone with the others held at their given values.
        survey low = default_answers;
        survey high = default_answers;
        low.*a.whole = static_cast<std::int16_t>(s.lower);
        high.*a.whole = static_cast<std::int16_t>(s.upper);
        audit_result r;
        thermopt::audit(low, r);
        EXPECT_EQ(s.cost_lower, r.rows.yearly_usage.cost);
        thermopt::audit(high, r);
        EXPECT_EQ(s.cost_upper, r.rows.yearly_usage.cost);
        // The absolute difference, because the cost falls as some answers rise, insulation for
        // one, and the list is ordered by size.
        EXPECT_EQ(s.width, std::fabs(s.cost_upper - s.cost_lower));
        if (i > 0) {
            // Equal widths are allowed here; their order is settled in the test AsWideInItemOrder.
            EXPECT_GE(d.result.swings[i - 1].width, s.width);
        }
    }
    const thermopt::answer_swing& first = d.result.swings[0];
    char text[160];
    const int n = thermopt::describe_first_check(d.result, text, sizeof text);
    char width[32];
    (void)std::snprintf(width, sizeof width, "$%.0f", first.width);
    // Built from the same table the library uses, with the width rounded to whole dollars, so a
    // change in the wording of the table does not break this check.
    const std::string expected = std::string(thermopt::uncertainties[first.item - 1].subject) +
                                 " moves the cost by " + width + "; " +
                                 thermopt::uncertainties[first.item - 1].advice;
    EXPECT_EQ(std::string(text), expected);
    EXPECT_EQ(n, static_cast<int>(expected.size()));

    // the attic alone: its sentence as the user reads it
    range_input attic = all_exact();
    // Around 6 inches this is 0 to 8, from a bare attic upward.
    attic.ranges[item_attic - 1] = {range_form::offsets, -6, 2};
    drawn a(default_answers, attic);
    // Fatal, since the first swing is read right after it.
    ASSERT_EQ(a.result.swing_count, 1);
    thermopt::describe_first_check(a.result, text, sizeof text);
    (void)std::snprintf(width, sizeof width, "%.0f", a.result.swings[0].width);
    // Here the wording is spelled out in full, so this is the place that fails when the subject or
    // the advice of the attic is changed.
    EXPECT_EQ(std::string(text), std::string("the attic's insulation moves the cost by $") + width +
                                     "; measure it before insulating");
}

// Swings as wide as each other come in item order: electric heat has no
// furnace to age, and a warm zone at a low setting loses nothing through
// the floor, so neither answer moves the cost.
TEST(Swings, AsWideInItemOrder) {
    survey warm = default_answers;
    warm.heat_type = 4;
    warm.heating_zone = 6;
    warm.daytime_temp = 62;
    range_input input = all_exact();
    // Item 15 is set before item 9, but the order in which ranges are given has no effect: ties
    // are listed by item number.
    input.ranges[15 - 1] = {range_form::values, 1, 2};  // the floor's insulation
    input.ranges[9 - 1] = {range_form::values, 1, 3};   // the furnace's age
    input.ranges[item_drafts - 1] = {range_form::offsets, -1, 1};
    drawn d(warm, input, thermopt::range_figures::headline, thermopt::default_prices, nullptr);
    ASSERT_TRUE(d.ok);
    // The two answers that do not move the cost are still listed, with a width of zero, and are
    // not dropped.
    ASSERT_EQ(d.result.swing_count, 3);
    EXPECT_EQ(d.result.swings[0].item, item_drafts);
    EXPECT_GT(d.result.swings[0].width, 1.0);
    EXPECT_EQ(d.result.swings[1].item, 9);
    EXPECT_EQ(d.result.swings[2].item, 15);
    EXPECT_EQ(d.result.swings[1].width, 0.0);
    EXPECT_EQ(d.result.swings[2].width, 0.0);
}

}  // namespace

namespace {

// The ranges as the page and the browser file show them: every figure read
// back from its data- attribute, each measure's share in words.
TEST(RenderRanges, SectionHoldsTheFiguresAndTheirWords) {
    drawn d(default_answers, thermopt::default_range_input(), thermopt::range_figures::headline);
    ASSERT_TRUE(d.ok);
    std::vector<char> text(thermopt::ranges_section_capacity);
    const int n = thermopt::render_ranges(d.result, text.data(), text.size());
    ASSERT_GT(n, 0);
    // Strictly less than the capacity, which leaves space for the terminating zero and shows that
    // nothing was cut.
    ASSERT_LT(static_cast<std::size_t>(n), text.size());
    const std::string section(text.data(), static_cast<std::size_t>(n));
    const thermopt::figure_percentiles& cost = d.result.columns[cost_column];
    // Reads the number after the first occurrence of name=" in the section. The 2 skips the equals
    // sign and the quote, and strtod stops at the closing quote.
    const auto attribute = [&](const std::string& name) {
        const auto at = section.find(name + "=\"");
        EXPECT_NE(at, std::string::npos) << name;
        return std::strtod(section.c_str() + at + name.size() + 2, nullptr);
    };
    // Compared exactly, so the section must write enough digits for the number to be read back as
    // the same double. A figure rounded for display would fail.
    EXPECT_EQ(attribute("data-cost-p10"), cost.p10);
    EXPECT_EQ(attribute("data-cost-p50"), cost.p50);
    EXPECT_EQ(attribute("data-cost-p90"), cost.p90);
    char words[160];
    for (int m = 0; m < thermopt::measure_count; ++m) {
        (void)std::snprintf(words, sizeof words,
                            ": recommended in %.0f&#160;%% of the likely houses",
                            d.result.recommended_share[m] * 100.0);
        // The share is matched as text, a whole percentage with the non-breaking space written as
        // an entity, because this is what the reader sees.
        EXPECT_NE(section.find(words), std::string::npos) << thermopt::measures[m].name;
    }
    (void)thermopt::describe_first_check(d.result, words, sizeof words);
    EXPECT_NE(section.find(std::string("What to check first:</strong> ") + words),
              std::string::npos);
    // Equal numbers of opening and closing brackets, a cheap sign that no tag was left open and no
    // stray bracket came in with a text.
    EXPECT_EQ(std::count(section.begin(), section.end(), '<') -
                  std::count(section.begin(), section.end(), '>'),
              0);
    // a buffer too small gets what fits and the whole length
    char small[64];
    // As with snprintf, the return value is the length of the whole text and not of the part
    // written, so a caller can tell that it was cut and how much room it needs.
    EXPECT_EQ(thermopt::render_ranges(d.result, small, sizeof small), n);
    // 63 characters and the terminating zero fill the buffer exactly.
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
}

}  // namespace

namespace {

// The data-p10 and data-p90 of each whisker of `page`, in order.
std::vector<std::pair<double, double>> whiskers(const std::string& page) {
    // Searches forward from each class attribute, so the data attributes must follow it within the
    // element. The 10 skipped is the length of data-p10=" including the quote.
    std::vector<std::pair<double, double>> found;
    for (auto at = page.find("class=\"whisker\""); at != std::string::npos;
         at = page.find("class=\"whisker\"", at + 1)) {
        const auto p10 = page.find("data-p10=\"", at);
        const auto p90 = page.find("data-p90=\"", at);
        found.emplace_back(std::strtod(page.c_str() + p10 + 10, nullptr),
                           std::strtod(page.c_str() + p90 + 10, nullptr));
    }
    return found;
}

// The page with ranges: two whiskers on each dot of the payback chart (its
// payback's and its saving's), then one on each bar of the losses, the
// ideal house's and the actual's for each loss in turn, each from the
// figure's 10th to its 90th percentile; none without ranges.
TEST(RenderPage, WhiskersFromTheTenthToTheNinetiethPercentile) {
    survey s = default_answers;
    s.heating_zone = 5;
    drawn d(s, thermopt::default_range_input(), thermopt::range_figures::headline);
    ASSERT_TRUE(d.ok);
    audit_result r;
    thermopt::audit(s, r);
    thermopt::work_plan plan;
    thermopt::make_plan(r, thermopt::default_plan_inputs, plan);
    std::vector<char> text(thermopt::page_capacity);
    // Null ranges give a page without whiskers. The result is examined before the same buffer is
    // used again for the page with ranges.
    const int plain = thermopt::render_page(r, plan, nullptr, nullptr, text.data(), text.size());
    ASSERT_GT(plain, 0);
    EXPECT_TRUE(whiskers(std::string(text.data(), static_cast<std::size_t>(plain))).empty());
    const int n = thermopt::render_page(r, plan, nullptr, &d.result, text.data(), text.size());
    ASSERT_GT(n, 0);
    ASSERT_LT(static_cast<std::size_t>(n), text.size());
    const std::string page(text.data(), static_cast<std::size_t>(n));
    // The loss whiskers in the order of the page, the ideal house's before the actual one's for
    // each loss.
    std::vector<std::pair<double, double>> want;
    for (int l = 0; l < thermopt::loss_kind_count; ++l) {
        want.emplace_back(d.result.ideal_losses[l].p10, d.result.ideal_losses[l].p90);
        want.emplace_back(d.result.actual_losses[l].p10, d.result.actual_losses[l].p90);
    }
    // Builds a column's name from the measure's name and a suffix, so the figures of a measure are
    // found without knowing where they stand in the table.
    const auto measure_column = [](int m, const char* suffix) {
        return column((std::string(thermopt::measures[m].name) + suffix).c_str());
    };
    int recommended = 0;
    for (int m = 0; m < thermopt::measure_count; ++m) {
        recommended += thermopt::recommended(r.rows, thermopt::measures[m]) ? 1 : 0;
    }
    // With a single recommended measure the pairing of whiskers below could not be told from a
    // lucky match.
    ASSERT_GT(recommended, 1);
    const auto got = whiskers(page);
    // The payback chart comes first on the page with two whiskers for each recommended measure, so
    // the loss whiskers start at this offset.
    const std::size_t measured = 2 * static_cast<std::size_t>(recommended);
    ASSERT_EQ(got.size(), want.size() + measured);
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[measured + k], want[k]) << "loss whisker " << k;
    }
    // the measures' whiskers, each the pair of one recommended measure
    for (std::size_t k = 0; k < measured; k += 2) {
        // The order of the dots in the chart is not assumed. Each pair has to match the payback
        // and the saving of one and the same measure, whichever it is.
        bool matched = false;
        for (int m = 0; m < thermopt::measure_count; ++m) {
            const auto& payback = d.result.columns[measure_column(m, "_payback_years")];
            const auto& saving = d.result.columns[measure_column(m, "_saving_percent")];
            matched = matched || (got[k] == std::make_pair(payback.p10, payback.p90) &&
                                  got[k + 1] == std::make_pair(saving.p10, saving.p90));
        }
        EXPECT_TRUE(matched) << "measure whisker " << k;
    }
}

// The page with ranges is the whole page every front-end shows and saves:
// the section of render_ranges once, at the end of the main part after the
// climate, within ranged_page_capacity for a house with every measure and
// a full set of bills; a buffer too small gets what fits of that same page
// and its whole length, wherever it is cut; without ranges, the page of the
// overload without them.
TEST(RenderPage, TheRangesSectionEndsTheMainPart) {
    // A poor house in all respects: no insulation, no storm windows and warm settings. It makes
    // the page long, which is what the check of the capacity needs.
    survey every_measure = default_answers;
    every_measure.daytime_temp = 75;
    every_measure.nighttime_temp = 75;
    every_measure.attic_insulation_inches = 0;
    every_measure.wall_insulation_inches = 0;
    every_measure.storm_window_percent = 0;
    every_measure.last_tune_up = 1;
    every_measure.drafts = 4;
    every_measure.window_coverage = 3;
    thermopt::bill_set bills = {};
    // The bills are modelled from the same house, up to the full number a bill set can hold, so
    // the calibration that follows has consistent data.
    ASSERT_TRUE(thermopt::model_bills(every_measure, thermopt::default_prices,
                                      thermopt::bill_fuel::gas, 2014, 1, thermopt::bills_capacity,
                                      thermopt_test::month_share, 105505.6, nullptr, bills));
    static thermopt::calibration calibrated;
    ASSERT_TRUE(thermopt::calibrate(every_measure, thermopt::default_prices, bills,
                                    thermopt::default_calibration_options, calibrated));
    struct page_case {
        const char* name;
        const thermopt::calibration* calibrated;
    };
    for (const page_case& c :
         {page_case{"as given", nullptr}, page_case{"with bills", &calibrated}}) {
        SCOPED_TRACE(c.name);
        // With bills the calibrated answers and their savings scale take the place of the given
        // ones. The audit, the plan and the draws must all use the same pair, or the ranges would
        // be drawn around another house than the one on the page.
        const survey& around = c.calibrated != nullptr ? c.calibrated->answers : every_measure;
        const double scale = c.calibrated != nullptr ? c.calibrated->savings_scale : 1.0;
        audit_result r;
        if (c.calibrated != nullptr) {
            thermopt::audit_calibrated(*c.calibrated, thermopt::default_prices, r);
        } else {
            thermopt::audit(every_measure, r);
        }
        thermopt::work_plan plan;
        thermopt::make_plan(r, {thermopt::default_economics, scale}, plan);
        drawn_ranges ranges;
        ASSERT_EQ(thermopt::resolve_ranges(around, thermopt::default_range_input(), ranges).refusal,
                  range_refusal::none);
        const auto n = static_cast<std::size_t>(ranges.draws);
        std::vector<survey> houses(n);
        std::vector<std::uint32_t> strata(n);
        std::vector<double> figures(n * thermopt::range_workspace_columns);
        ranges_result ranged = {};
        // The scale is passed last, after the result. Without it the drawn savings would not agree
        // with the plan made above for the calibrated house.
        ASSERT_TRUE(thermopt::draw_ranges(
            around, thermopt::default_prices, ranges, nullptr, thermopt::range_figures::headline,
            {houses.data(), strata.data(), figures.data(), n}, ranged, scale));

        std::vector<char> text(thermopt::ranged_page_capacity);
        const int length =
            thermopt::render_page(r, plan, c.calibrated, &ranged, text.data(), text.size());
        ASSERT_GT(length, 0);
        ASSERT_LT(static_cast<std::size_t>(length), text.size());
        const std::string page(text.data(), static_cast<std::size_t>(length));
        std::vector<char> section_text(thermopt::ranges_section_capacity);
        // Rendered on its own with the cost from the page's audit. The text has to match byte for
        // byte, because it is searched for as a whole in the page.
        const int s = thermopt::render_ranges(ranged, section_text.data(), section_text.size(),
                                              r.rows.yearly_usage.cost);
        ASSERT_GT(s, 0);
        const std::string section(section_text.data(), static_cast<std::size_t>(s));
        const std::string end = "</main>\n</body>\n</html>\n";
        const std::size_t at = page.find(section);
        ASSERT_NE(at, std::string::npos);
        // Searching on from one character later shows that the section stands in the page just
        // once.
        EXPECT_EQ(page.find(section, at + 1), std::string::npos);
        EXPECT_EQ(page.substr(at + section.size()), end);
        // Searches backward from the section: the last plain section to open before it must be the
        // one headed Prices.
        EXPECT_EQ(page.rfind("<section><h2>Prices</h2>", at), page.rfind("<section>", at));
        EXPECT_EQ(page.find("<h2>Your bills</h2>") != std::string::npos, c.calibrated != nullptr);

        // cut before the section, inside it, at its end and at the page's end
        for (const std::size_t size :
             {std::size_t{0}, std::size_t{1}, at, at + 1, at + section.size() / 2,
              at + section.size(), at + section.size() + 1, page.size(), page.size() + 1}) {
            // One byte more than the renderer is told about. Its mark must survive, which shows
            // that nothing is written past the size given, even for sizes 0 and 1.
            std::vector<char> small(size + 1, '#');
            // The length returned must not depend on the size of the buffer, wherever the cut
            // falls.
            EXPECT_EQ(thermopt::render_page(r, plan, c.calibrated, &ranged, small.data(), size),
                      length)
                << size;
            EXPECT_EQ(small[size], '#') << size;
            if (size > 0) {
                // A buffer of a given size holds one character fewer of the page, then the
                // terminating zero. At page.size() the last character is lost; at page.size() + 1
                // the whole page fits.
                EXPECT_EQ(std::string(small.data()), page.substr(0, size - 1)) << size;
            }
        }

        std::vector<char> plain(thermopt::page_capacity);
        std::vector<char> without(thermopt::page_capacity);
        // The overload that takes no ranges at all. Passing null ranges to the other one must give
        // the same text and length, so callers without ranges can use either.
        const int p = thermopt::render_page(r, plan, c.calibrated, plain.data(), plain.size());
        ASSERT_GT(p, 0);
        ASSERT_EQ(
            thermopt::render_page(r, plan, c.calibrated, nullptr, without.data(), without.size()),
            p);
        EXPECT_EQ(std::string(without.data()), std::string(plain.data()));
        EXPECT_EQ(std::string(plain.data()).find("class=\"ranges\""), std::string::npos);
    }
}

}  // namespace
