// Validation of the answers and the analysis as a whole.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"
#include "thermopt.h"

using survey = thermopt::link;
using thermopt::default_answers;
using thermopt::out;

namespace {

// The comparison goes byte by byte, so a negative zero in a row counts as not zero.
bool all_zero(const out& output) {
    const out zero = {};
    return std::memcmp(&output, &zero, sizeof output) == 0;
}

// GoogleTest builds a new fixture object for each test, so `result` starts zeroed in each. Within
// one test it is reused from run to run, and the tests that loop therefore also need `audit` to
// replace what an earlier, failed run left there.
class Analysis : public ::testing::Test {
protected:
    // Audits the answers; returns 0 for a valid survey, 1 for an invalid one,
    // with the result rows in `output` and the failures in `result`.
    int run(const survey& shell, out& output) {
        thermopt::audit(shell, result);
        // The rows are copied for an invalid survey too, so that a test can check that they hold
        // nothing but zeros.
        output = result.rows;
        return result.valid ? 0 : 1;
    }
    // Kept as a member so that a test can go on to read the failures, the answers and the derived
    // figures after `run` has returned just a status.
    thermopt::audit_result result = {};
};

TEST_F(Analysis, EveryBoundIsAValidValue) {
    struct bound_case {
        const char* name;
        // A pointer to member lets one loop set a different answer in each case. It fits the
        // 16-bit answers only; the story height is a float and has a test of its own.
        std::int16_t survey::*field;
        std::int16_t lower;
        std::int16_t upper;
    };
    const bound_case cases[] = {
        {"daytime", &survey::daytime_temp, 40, 100},
        {"nighttime", &survey::nighttime_temp, 40, 100},
        {"attic", &survey::attic_insulation_inches, 0, 18},
        {"wall", &survey::wall_insulation_inches, 0, 6},
        {"storm", &survey::storm_window_percent, 0, 99},
        {"rooms", &survey::unheated_rooms, 0, 6},
        {"fuel", &survey::fuel_type, 1, 4},
        {"heat", &survey::heat_type, 1, 5},
        {"age", &survey::furnace_age, 1, 3},
        {"tune-up", &survey::last_tune_up, 1, 2},
        {"drafts", &survey::drafts, 1, 4},
        {"windows", &survey::window_coverage, 1, 3},
        {"area", &survey::square_feet, 100, 30000},
        {"material", &survey::wall_material, 1, 3},
        {"basement", &survey::basement_type, 1, 2},
        {"zone", &survey::heating_zone, 1, 6},
    };
    for (const bound_case& c : cases) {
        // For the daytime temperature the tries are 39 (refused), 40 and 100 (accepted), 101
        // (refused), then the two ends of the 16-bit range. The casts are needed because adding to
        // a 16-bit value gives an int, which braces will not narrow. The largest bound is 30000,
        // so one more still fits.
        const struct {
            std::int16_t value;
            bool valid;
        } tries[] = {{static_cast<std::int16_t>(c.lower - 1), false},
                     {c.lower, true},
                     {c.upper, true},
                     {static_cast<std::int16_t>(c.upper + 1), false},
                     {INT16_MIN, false},
                     {INT16_MAX, false}};
        for (const auto& t : tries) {
            SCOPED_TRACE(::testing::Message() << c.name << " = " << t.value);
            // Starting again from the default answers leaves a single answer changed, which is why
            // exactly one failure is expected. The area of 100 can pass only while the default
            // answers close no room, as one closed room takes 120 square feet.
            survey shell = default_answers;
            shell.*c.field = t.value;
            out output = {};
            const int status = run(shell, output);
            EXPECT_EQ(status, t.valid ? 0 : 1);
            EXPECT_EQ(result.failure_count, t.valid ? 0 : 1);
            EXPECT_EQ(all_zero(output), !t.valid);
        }
    }
}

TEST_F(Analysis, StoryHeightCountsByItsWholeStories) {
    const float inf = std::numeric_limits<float>::infinity();
    // The fraction is dropped before the range of 1 to 4 is applied: 4.9 counts as 4 and passes,
    // 0.9 and -0.5 count as 0 and fail. 4.999999F lies just under 5 as a float, so rounding
    // anywhere on the way would refuse it. 1e9, the infinities and the NaN have no 16-bit value,
    // and converting them to one is undefined in C++, so they have to be refused before such a
    // conversion.
    const struct {
        float height;
        bool valid;
    } cases[] = {{1.0F, true},  {4.5F, true},  {4.9F, true},   {4.999999F, true},
                 {0.9F, false}, {5.0F, false}, {-1.0F, false}, {-0.5F, false},
                 {1e9F, false}, {inf, false},  {-inf, false},  {std::nanf(""), false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        survey shell = default_answers;
        shell.story_height = c.height;
        out output = {};
        EXPECT_EQ(run(shell, output), c.valid ? 0 : 1);
        EXPECT_EQ(result.failure_count, c.valid ? 0 : 1);
    }
}

TEST_F(Analysis, OneMessagePerBadAnswerAndNothingElse) {
    survey shell = default_answers;
    shell.fuel_type = 5;
    shell.heating_zone = 7;
    out output = {};
    EXPECT_EQ(run(shell, output), 1);
    // An assertion that stops the test, because the next lines read the first two failures. They
    // are expected in item order, fuel type (7) before heating zone (17).
    ASSERT_EQ(result.failure_count, 2);
    EXPECT_EQ(result.failures[0].item, 7);
    EXPECT_EQ(result.failures[1].item, 17);
    EXPECT_TRUE(all_zero(output));
    EXPECT_EQ(result.answers.fuel_type, 5);  // answers untouched

    // answers are tested one by one: a night above the day passes
    shell = default_answers;
    shell.daytime_temp = 40;
    shell.nighttime_temp = 100;
    EXPECT_EQ(run(shell, output), 0);
    // The same `result` held two failures a moment ago, so a count of 0 also shows that a new
    // audit clears the old ones.
    EXPECT_EQ(result.failure_count, 0);
}

TEST_F(Analysis, DefaultAnswersGiveTheKnownResultRows) {
    survey shell = default_answers;
    out output = {};
    ASSERT_EQ(run(shell, output), 0);
    EXPECT_EQ(result.answers.square_feet, 2500);
    EXPECT_EQ(result.adjusted_degree_days, 6100.0);
    EXPECT_EQ(result.fuel_cost_per_kj, 5.7e-06);

    // the figures to the digits the audit is known by
    const auto near = [](double value, double expected, double digits) {
        EXPECT_NEAR(value, expected, digits) << "expected " << expected;
    };
    near(output.yearly_usage.ideal, 6.8468e7, 5e2);
    near(output.yearly_usage.actual, 9.79892e7, 5e1);
    // The cost is the actual usage times the fuel price: 9.79892e7 * 5.7e-06 is about 558.54. The
    // `sav` of this row is the ideal usage as a percentage of the actual, 6.8468e7 / 9.79892e7 or
    // 69.873.
    near(output.yearly_usage.cost, 558.54, 5e-3);
    near(output.yearly_usage.sav, 69.873, 5e-4);
    EXPECT_EQ(output.yearly_usage.pbkyr, 1.0);
    EXPECT_EQ(output.yearly_usage.code, 0.0);

    // In the rows of the measures `sav` is a percentage of the yearly usage, and the payback
    // follows from it: 4.2239 percent of 558.54 is about 23.59 a year, and 222.96 / 23.59 gives
    // 9.45 years. The caulking and floor rows below work out in the same way, so a change to the
    // yearly cost moves all of these paybacks.
    near(output.attic_insulation.sav, 4.2239, 5e-5);
    near(output.attic_insulation.cost, 222.96, 5e-3);
    near(output.attic_insulation.pbkyr, 9.4505, 5e-5);
    EXPECT_EQ(output.attic_insulation.code, 1.0);

    near(output.furnace_tune.pbkyr, 1.2737, 5e-5);
    EXPECT_EQ(output.furnace_tune.code, 1.0);

    near(output.caulk_and_seal.sav, 12.610, 5e-4);
    EXPECT_EQ(output.caulk_and_seal.cost, 75.0);
    near(output.caulk_and_seal.pbkyr, 1.0649, 5e-5);
    EXPECT_EQ(output.caulk_and_seal.code, 2.0);

    EXPECT_EQ(output.storm_windows.code, 1.0);

    near(output.wall_insulation.ideal, 1.8336e7, 5e2);
    near(output.wall_insulation.actual, 1.8262e7, 5e2);
    // The ideal wall loss is above the actual one here, so the difference would be negative. The
    // row shows the percentage that one single unit of usage makes up, about 1.02e-6, instead of a
    // zero or negative saving.
    EXPECT_EQ(output.wall_insulation.sav, 100.0 / output.yearly_usage.actual);
    EXPECT_EQ(output.wall_insulation.code, 1.0);

    near(output.floor_insulation.sav, 9.5860, 5e-5);
    near(output.floor_insulation.cost, 185.8, 5e-3);
    near(output.floor_insulation.pbkyr, 3.4702, 5e-5);
    EXPECT_EQ(output.floor_insulation.code, 2.0);

    // The payback is 80 divided by the price of one unit of usage, about 1.4e7 years: a finite
    // figure where a saving of zero would have meant a division by zero.
    EXPECT_EQ(output.setback_temp.pbkyr, 80.0 / 5.7e-06);
    EXPECT_EQ(output.setback_temp.code, 1.0);
}

// Closed rooms take 120 square feet each; a house they take whole is no
// house to analyse, and the failure says so after those of the answers.
TEST_F(Analysis, HeatedAreaNetOfClosedRooms) {
    // The cases close in on the limit from both sides: 121 - 120 leaves 1 and passes, 240 - 2 *
    // 120 leaves 0 and fails, 700 - 6 * 120 would be -20 and fails. Each area and room count is
    // within its own range, so only the combination can be refused. The messages also cover the
    // wording for one room and for several.
    const struct {
        std::int16_t square_feet;
        std::int16_t rooms;
        bool valid;
        const char* line;  // of the report, or the message of the failure
    } cases[] = {
        {1000, 2, true, " square feet: \t760\n"},
        {1000, 0, true, " square feet: \t1000\n"},
        {121, 1, true, " square feet: \t1\n"},  // one square foot left
        {240, 2, false,
         "item 13, heated square feet: 2 closed rooms of 120 square feet take the whole 240 "
         "square feet"},
        {120, 1, false,
         "item 13, heated square feet: 1 closed room of 120 square feet takes the whole 120 "
         "square feet"},
        {100, 1, false,
         "item 13, heated square feet: 1 closed room of 120 square feet takes the whole 100 "
         "square feet"},
        {700, 6, false,
         "item 13, heated square feet: 6 closed rooms of 120 square feet take the whole 700 "
         "square feet"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        survey shell = default_answers;
        shell.square_feet = c.square_feet;
        shell.unheated_rooms = c.rooms;
        out output = {};
        ASSERT_EQ(run(shell, output), c.valid ? 0 : 1);
        char text[thermopt::report_capacity];
        if (c.valid) {
            ASSERT_GT(thermopt::render_report(result, text, sizeof text), 0);
            const std::string report = text;
            EXPECT_NE(report.find(c.line), std::string::npos);
            EXPECT_FALSE(thermopt_test::shows_non_number(report));
            // A valid survey has no failure to describe, so the checks below are for the refused
            // cases only.
            continue;
        }
        ASSERT_EQ(result.failure_count, 1);
        EXPECT_TRUE(result.failures[0].no_heated_area);
        // An invalid result gives -1 and no report; the same buffer then takes the failure's
        // message.
        EXPECT_EQ(thermopt::render_report(result, text, sizeof text), -1);
        ASSERT_GT(thermopt::describe_failure(result, 0, text, sizeof text), 0);
        EXPECT_STREQ(text, c.line);
    }
    // with the area or the rooms out of range, only they are named
    survey shell = default_answers;
    // Six closed rooms would take 720 square feet, far more than 99, yet the one failure expected
    // is the range of the area. The flag tells the two kinds of failure for item 13 apart.
    shell.square_feet = 99;
    shell.unheated_rooms = 6;
    out output = {};
    EXPECT_EQ(run(shell, output), 1);
    ASSERT_EQ(result.failure_count, 1);
    EXPECT_FALSE(result.failures[0].no_heated_area);
}

// Each failed answer in words, with its value as stored and its range.
TEST_F(Analysis, FailuresNamedInItemOrder) {
    // The values are matched to the members by position, so this line depends on the order in
    // which the survey declares them, which is also the order of the item numbers. Each value lies
    // outside its range.
    survey shell = {200, 39, 19, -1, 100, 7, 0, 6, 4, 3, 5, 0, 30001, 4, 0, 5.0F, 9};
    out output = {};
    ASSERT_EQ(run(shell, output), 1);
    const char* const expected[] = {
        "item 1, daytime temperature: 200 is outside 40 to 100",
        "item 2, nighttime temperature: 39 is outside 40 to 100",
        "item 3, attic insulation inches: 19 is outside 0 to 18",
        "item 4, wall insulation inches: -1 is outside 0 to 6",
        "item 5, percent of storm windows: 100 is outside 0 to 99",
        "item 6, closed, unheated rooms: 7 is outside 0 to 6",
        "item 7, fuel type: 0 is outside 1 to 4",
        "item 8, furnace type: 6 is outside 1 to 5",
        "item 9, furnace age: 4 is outside 1 to 3",
        "item 10, last tune-up: 3 is outside 1 to 2",
        "item 11, drafts: 5 is outside 1 to 4",
        "item 12, window coverage: 0 is outside 1 to 3",
        "item 13, heated square feet: 30001 is outside 100 to 30000",
        "item 14, wall material: 4 is outside 1 to 3",
        "item 15, floor insulated over unheated areas: 0 is outside 1 to 2",
        "item 16, story height: 5 is outside 1 to 4 whole stories",
        "item 17, heating zone: 9 is outside 1 to 6",
    };
    // Stops the test on another count, since the loop indexes both the failures and the expected
    // texts up to 16.
    ASSERT_EQ(result.failure_count, 17);
    for (int i = 0; i < 17; ++i) {
        char text[256];
        EXPECT_GT(thermopt::describe_failure(result, i, text, sizeof text), 0);
        EXPECT_STREQ(text, expected[i]);
    }
    char text[256];
    // Valid indexes run from 0 to 16; one past the last is answered with -1.
    EXPECT_EQ(thermopt::describe_failure(result, 17, text, sizeof text), -1);

    // the story height as typed, fraction and all
    shell = default_answers;
    // The message has to show 0.9, neither the 0 whole stories that were compared with the range
    // nor the longer digits of the nearest float.
    shell.story_height = 0.9F;
    ASSERT_EQ(run(shell, output), 1);
    EXPECT_GT(thermopt::describe_failure(result, 0, text, sizeof text), 0);
    EXPECT_STREQ(text, "item 16, story height: 0.9 is outside 1 to 4 whole stories");
}

}  // namespace

namespace {

// Houses that differ in every coded answer: each zone, fuel, furnace and wall.
std::vector<survey> contrasting_houses() {
    std::vector<survey> houses;
    // The three loops give 6 * 4 * 5 = 120 houses. The other answers are derived from the loop
    // variables and stay within their ranges, because the tests that use these houses expect valid
    // results.
    for (std::int16_t zone = 1; zone <= 6; ++zone) {
        for (std::int16_t fuel = 1; fuel <= 4; ++fuel) {
            for (std::int16_t heat = 1; heat <= 5; ++heat) {
                survey s = default_answers;
                s.heating_zone = zone;
                s.fuel_type = fuel;
                s.heat_type = heat;
                // The remainder plus one stays within 1 to 3: zone 1 with heat 1 gives 3, zone 1
                // with heat 2 gives 1. Mixing two variables keeps the wall from simply following
                // the zone.
                s.wall_material = static_cast<std::int16_t>(1 + (zone + heat) % 3);
                s.furnace_age = static_cast<std::int16_t>(1 + fuel % 3);
                s.last_tune_up = static_cast<std::int16_t>(1 + heat % 2);
                s.drafts = static_cast<std::int16_t>(1 + (zone + fuel) % 4);
                s.daytime_temp = static_cast<std::int16_t>(55 + 3 * heat);
                // At most two rooms are closed, 240 square feet, which the default area of 2500
                // easily covers.
                s.unheated_rooms = static_cast<std::int16_t>(zone % 3);
                s.story_height = 1.0F + 0.5F * static_cast<float>(fuel);
                houses.push_back(s);
            }
        }
    }
    return houses;
}

// The result of each house, as one run audits it.
std::vector<thermopt::audit_result> audit_all(const std::vector<survey>& houses) {
    // One result per house, at the same index, so that tests can pair `results[i]` with
    // `houses[i]`.
    std::vector<thermopt::audit_result> results(houses.size());
    for (std::size_t i = 0; i < houses.size(); ++i) {
        thermopt::audit(houses[i], results[i]);
    }
    return results;
}

// The sizes are compared first, so that the byte comparison never runs past the end of the shorter
// list. Comparing bytes is stricter than comparing numbers: 0.0 and -0.0 differ, and even the last
// bit of a figure counts.
bool same_results(const std::vector<thermopt::audit_result>& a,
                  const std::vector<thermopt::audit_result>& b) {
    return a.size() == b.size() &&
           std::memcmp(a.data(), b.data(), a.size() * sizeof(thermopt::audit_result)) == 0;
}

TEST(Library, ReportAgreesWithTheResultForContrastingHouses) {
    const std::vector<survey> houses = contrasting_houses();
    const std::vector<thermopt::audit_result> results = audit_all(houses);
    for (std::size_t i = 0; i < houses.size(); ++i) {
        SCOPED_TRACE(i);
        const thermopt::audit_result& r = results[i];
        ASSERT_TRUE(r.valid);
        char text[thermopt::report_capacity];
        const int n = thermopt::render_report(r, text, sizeof text);
        ASSERT_GT(n, 0);
        const std::string report(text, static_cast<std::size_t>(n));
        char expected[128];
        // The text around the figure pins it to its sentence. A cost of 558.54 is looked for as
        // "about $559. Compare".
        std::snprintf(expected, sizeof expected, "about $%.0f. Compare", r.rows.yearly_usage.cost);
        EXPECT_NE(report.find(expected), std::string::npos) << expected;
        std::snprintf(expected, sizeof expected, " heating zone: (%d)", houses[i].heating_zone);
        EXPECT_NE(report.find(expected), std::string::npos) << expected;
        std::snprintf(expected, sizeof expected, " fuel type: (%d)", houses[i].fuel_type);
        EXPECT_NE(report.find(expected), std::string::npos) << expected;
        // The report shows the heated area, not the one answered: zone 1 closes one room, so 2500
        // becomes 2380.
        std::snprintf(expected, sizeof expected, " square feet: \t%d\n",
                      houses[i].square_feet - 120 * houses[i].unheated_rooms);
        EXPECT_NE(report.find(expected), std::string::npos) << expected;
        std::snprintf(expected, sizeof expected, " adjusted degree days: \t%.0f\n",
                      r.adjusted_degree_days);
        EXPECT_NE(report.find(expected), std::string::npos) << expected;
        // written to a stream, the same bytes
        std::FILE* stream = std::tmpfile();
        ASSERT_NE(stream, nullptr);
        EXPECT_TRUE(thermopt::write_report(r, stream));
        // C requires a repositioning between writing to a stream and reading from it.
        std::rewind(stream);
        char back[thermopt::report_capacity];
        // The read asks for the whole buffer rather than for `n` bytes, so anything written after
        // the report would raise the count and fail.
        EXPECT_EQ(std::fread(back, 1, sizeof back, stream), static_cast<std::size_t>(n));
        EXPECT_EQ(std::memcmp(back, text, static_cast<std::size_t>(n)), 0);
        std::fclose(stream);
    }
}

// The library keeps nothing between calls: the same answers give the same
// result, a second time and from several threads at once.
TEST(Library, SameResultTwiceAndFromSeveralThreads) {
    const std::vector<survey> houses = contrasting_houses();
    const std::vector<thermopt::audit_result> first = audit_all(houses);
    EXPECT_TRUE(same_results(audit_all(houses), first));
    // All four slots exist before the first thread starts. Growing the vector later would move
    // them and leave the threads with dangling references.
    std::vector<std::vector<thermopt::audit_result>> seen(4);
    std::vector<std::thread> threads;
    for (auto& results : seen) {
        // Each thread writes to its own slot and only reads the shared houses, so the test needs
        // no lock. Only the last of the 20 rounds is kept for comparison; the repetition gives the
        // threads more time to overlap.
        threads.emplace_back([&houses, &results] {
            for (int round = 0; round < 20; ++round) {
                results = audit_all(houses);
            }
        });
    }
    for (std::thread& t : threads) {
        // The slots may be read only after the joins, and a thread destroyed while still joinable
        // would end the program.
        t.join();
    }
    for (const auto& results : seen) {
        EXPECT_TRUE(same_results(results, first));
    }
}

// However far out of its range an answer is, it is named and never looked up.
TEST(Library, EveryInvalidAnswerIsNamedNeverUsed) {
    // The loop runs over the library's own table of answers, so an answer added there is tested
    // without a change here.
    for (const thermopt::answer& a : thermopt::answers) {
        // For the fuel type, 1 to 4, this tries 0, 5 and 7 and then both ends of the 16-bit range.
        const double values[] = {a.lower - 1.0, a.upper + 1.0, a.upper + 3.0, -32768.0, 32767.0};
        for (const double value : values) {
            SCOPED_TRACE(::testing::Message() << a.field << " = " << value);
            survey s = default_answers;
            // `whole` is null for the answer that is not a 16-bit number, the story height, and
            // must not be used as a member pointer then.
            if (a.whole != nullptr) {
                s.*a.whole = thermopt::whole_number(value);
            } else {
                s.story_height = static_cast<float>(value);
            }
            thermopt::audit_result r = {};
            thermopt::audit(s, r);
            EXPECT_FALSE(r.valid);
            // At least one failure must exist before the first is read.
            ASSERT_GE(r.failure_count, 1);
            EXPECT_EQ(r.failures[0].item, a.item);
            EXPECT_TRUE(all_zero(r.rows));
            char text[256];
            EXPECT_EQ(thermopt::render_report(r, text, sizeof text), -1);
            EXPECT_GT(thermopt::describe_failure(r, 0, text, sizeof text), 0);
        }
    }
}

}  // namespace

namespace {

// The seven losses of each variant of the house are that variant's own: the
// setback house's add up to the usage its measure is priced from, and the
// actual house's to the yearly usage, for thermostat settings away from the
// ideal schedule, where the two differ.
TEST(VariantLosses, EachVariantAddsUpToItsOwnUsage) {
    // The sum may differ from the library's in its last bits through the order of addition; the
    // comparisons for equality below allow for that with a tolerance of a few units in the last
    // place.
    const auto sum = [](const thermopt::seasonal_losses& l) {
        return l.roof + l.wall + l.window + l.floor + l.infiltration + l.setback + l.furnace;
    };
    for (const auto& [day, night] : {std::pair<int, int>{72, 70}, {65, 55}, {60, 50}}) {
        SCOPED_TRACE(std::to_string(day) + "/" + std::to_string(night));
        survey house = default_answers;
        house.daytime_temp = static_cast<std::int16_t>(day);
        house.nighttime_temp = static_cast<std::int16_t>(night);
        thermopt::audit_result r = {};
        thermopt::audit(house, r);
        ASSERT_TRUE(r.valid);
        EXPECT_DOUBLE_EQ(sum(r.actual_losses), r.rows.yearly_usage.actual);
        // The setback sum is compared only where the measure saves more than one unit of usage.
        // Below that the row need not hold the plain usage of the setback house.
        if (r.rows.setback_temp.actual > r.rows.setback_temp.ideal + 1.0) {
            EXPECT_DOUBLE_EQ(sum(r.setback_losses), r.rows.setback_temp.ideal);
        }
        // At 65/55 both variants may have the same losses. At the other settings equal sums would
        // mean that one variant's losses had been stored for both.
        if (day != 65 || night != 55) {
            EXPECT_NE(sum(r.setback_losses), sum(r.actual_losses));
        }
    }
}

}  // namespace
