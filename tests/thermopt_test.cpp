// Validation of the answers and the analysis as a whole.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "support.h"
#include "thermopt.h"

using survey = thermopt::link;
using thermopt::default_answers;
using thermopt::out;
using thermopt_test::capture_stdout;
using thermopt_test::file_exists;
using thermopt_test::read_file;

using thermopt_test::count_of;

namespace {

const std::string out_of_range = "\nAn input was out of range! Please try again.\n\n";

bool all_zero(const out& output) {
    const out zero = {};
    return std::memcmp(&output, &zero, sizeof output) == 0;
}

class Analysis : public thermopt_test::ScratchDirectory {
protected:
    // Runs the analysis; returns its status, and what it printed in `printed`.
    int run(survey& shell, out& output) {
        int status = -1;
        printed = capture_stdout([&] { status = thermopt::heat_loss(shell, output); });
        return status;
    }
    std::string printed;
};

TEST_F(Analysis, EveryBoundIsAValidValue) {
    struct bound_case {
        const char* name;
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
            survey shell = default_answers;
            shell.*c.field = t.value;
            out output = {};
            const int status = run(shell, output);
            EXPECT_EQ(status, t.valid ? 0 : 1);
            EXPECT_EQ(count_of(printed, out_of_range), t.valid ? 0 : 1);
            EXPECT_EQ(file_exists("printout.txt"), t.valid);
            EXPECT_EQ(all_zero(output), !t.valid);
            unlink("printout.txt");
        }
    }
}

TEST_F(Analysis, StoryHeightCountsByItsWholeStories) {
    const float inf = std::numeric_limits<float>::infinity();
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
        EXPECT_EQ(count_of(printed, out_of_range), c.valid ? 0 : 1);
    }
}

TEST_F(Analysis, OneMessagePerBadAnswerAndNothingElse) {
    survey shell = default_answers;
    shell.fuel_type = 5;
    shell.heating_zone = 7;
    out output = {};
    EXPECT_EQ(run(shell, output), 1);
    EXPECT_EQ(printed, out_of_range + out_of_range);
    EXPECT_TRUE(all_zero(output));
    EXPECT_FALSE(file_exists("printout.txt"));
    EXPECT_EQ(shell.fuel_type, 5);  // answers untouched

    // answers are tested one by one: a night above the day passes
    shell = default_answers;
    shell.daytime_temp = 40;
    shell.nighttime_temp = 100;
    EXPECT_EQ(run(shell, output), 0);
    EXPECT_EQ(printed, "");
}

TEST_F(Analysis, DefaultAnswersGiveTheKnownResultRows) {
    survey shell = default_answers;
    out output = {};
    ASSERT_EQ(run(shell, output), 0);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(shell.square_feet, 2500);

    // the figures to the digits the audit is known by
    const auto near = [](double value, double expected, double digits) {
        EXPECT_NEAR(value, expected, digits) << "expected " << expected;
    };
    near(output.yearly_usage.ideal, 6.8468e7, 5e2);
    near(output.yearly_usage.actual, 9.79892e7, 5e1);
    near(output.yearly_usage.cost, 558.54, 5e-3);
    near(output.yearly_usage.sav, 69.873, 5e-4);
    EXPECT_EQ(output.yearly_usage.pbkyr, 1.0);
    EXPECT_EQ(output.yearly_usage.code, 0.0);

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
    EXPECT_EQ(output.wall_insulation.sav, 100.0 / output.yearly_usage.actual);
    EXPECT_EQ(output.wall_insulation.code, 1.0);

    near(output.floor_insulation.sav, 9.5860, 5e-5);
    near(output.floor_insulation.cost, 185.8, 5e-3);
    near(output.floor_insulation.pbkyr, 3.4702, 5e-5);
    EXPECT_EQ(output.floor_insulation.code, 2.0);

    EXPECT_EQ(output.setback_temp.pbkyr, 80.0 / 5.7e-06);
    EXPECT_EQ(output.setback_temp.code, 1.0);
}

TEST_F(Analysis, HeatedAreaOnTheReportIsNetOfClosedRooms) {
    const struct {
        std::int16_t square_feet;
        std::int16_t rooms;
        const char* line;
    } cases[] = {{1000, 2, " square feet: \t760\n"},
                 {1000, 0, " square feet: \t1000\n"},
                 {120, 1, " square feet: \t0\n"},
                 {100, 1, " square feet: \t0\n"}};  // more closed room than house
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        survey shell = default_answers;
        shell.square_feet = c.square_feet;
        shell.unheated_rooms = c.rooms;
        out output = {};
        ASSERT_EQ(run(shell, output), 0);
        const std::string report = read_file("printout.txt");
        EXPECT_NE(report.find(c.line), std::string::npos);
        EXPECT_FALSE(thermopt_test::shows_non_number(report));
    }
}

}  // namespace
