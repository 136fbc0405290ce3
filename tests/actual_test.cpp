// The house as surveyed, derived from the ideal house.
#include <gtest/gtest.h>

#include "thermopt.h"

using thermopt::building;
using thermopt::default_answers;
using survey = thermopt::link;

namespace {

// Builds the pair the way heat_loss does. The survey is taken by value because
// set_ideal_parameters wants a non-const link&, which the constexpr default_answers cannot bind
// to; ideal_out hands back the reference house when a test compares against it.
building actual_of(survey shell, building* ideal_out = nullptr) {
    building ideal = {};
    thermopt::set_ideal_parameters(ideal, shell);
    // The copy must come first: fields that set_actual_parameters leaves alone keep their ideal
    // values.
    building actual = ideal;
    thermopt::set_actual_parameters(actual, ideal, shell);
    if (ideal_out != nullptr) {
        *ideal_out = ideal;
    }
    return actual;
}

TEST(ActualHouse, DefaultAnswers) {
    building ideal;
    const building a = actual_of(default_answers, &ideal);
    EXPECT_NEAR(a.roof_rm, 4.33, 1e-12);
    EXPECT_NEAR(a.wall_rm, 2.49, 1e-12);
    EXPECT_EQ(a.floor_rm, 1.0);
    // 99 percent storm windows split 14.964 m2 of glass: 1 percent is 0.14964 single, the rest
    // 14.81436 double.
    EXPECT_NEAR(a.single_window_area, 0.14964, 1e-12);
    EXPECT_NEAR(a.double_window_area, 14.81436, 1e-12);
    EXPECT_NEAR(a.infiltration, 0.57229, 1e-5);
    EXPECT_DOUBLE_EQ(a.furnace_efficiency, 0.75);
    EXPECT_EQ(a.daytime_temp, 65.0);
    EXPECT_EQ(a.nighttime_temp, 55.0);
    EXPECT_EQ(a.adj_degree_days, 6100.0);
    // what the survey does not describe stays as in the ideal house
    EXPECT_EQ(a.roof_area, ideal.roof_area);
    EXPECT_EQ(a.wall_area, ideal.wall_area);
    EXPECT_EQ(a.floor_area, ideal.floor_area);
    EXPECT_EQ(a.heated_volume, ideal.heated_volume);
    EXPECT_EQ(a.energy_cost, ideal.energy_cost);
    EXPECT_EQ(a.langleys, ideal.langleys);
    EXPECT_EQ(a.ground_temp, ideal.ground_temp);
}

TEST(ActualHouse, DegreeDaysFollowTheDaytimeSettingDownToAFloorOf100) {
    struct degree_day_case {
        std::int16_t zone;
        std::int16_t daytime;
        std::int16_t nighttime;
        double degree_days;
    };
    // Each degree away from 65 moves the season by 180 degree days. Zone 6 has 2000 at 65, so 55
    // gives 2000 - 1800 = 200, while 50 gives 2000 - 2700 = -700, which becomes 100.
    const degree_day_case cases[] = {
        {6, 50, 40, 100.0},     // -700 raised to the floor
        {6, 55, 40, 200.0},     // above the floor, kept
        {1, 100, 40, 13600.0},  // 7300 + 35 x 180
        {2, 65, 90, 6100.0},    // the night setting plays no part
    };
    for (const degree_day_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zone " << c.zone << " day " << c.daytime);
        survey shell = default_answers;
        shell.heating_zone = c.zone;
        shell.daytime_temp = c.daytime;
        shell.nighttime_temp = c.nighttime;
        EXPECT_EQ(actual_of(shell).adj_degree_days, c.degree_days);
    }
}

TEST(ActualHouse, SurveyedEnvelope) {
    survey shell = default_answers;
    shell.storm_window_percent = 0;
    shell.basement_type = 1;
    shell.drafts = 4;
    building ideal;
    const building a = actual_of(shell, &ideal);
    // With no storm windows the ideal house's whole double-pane area turns single.
    EXPECT_EQ(a.single_window_area, ideal.double_window_area);
    EXPECT_EQ(a.double_window_area, 0.0);
    EXPECT_EQ(a.floor_rm, 3.5);
    // Dividing by the ideal value isolates the drafts factor from the size of the house.
    EXPECT_NEAR(a.infiltration / ideal.infiltration, 2.35, 1e-12);

    shell.drafts = 1;
    const building sealed = actual_of(shell, &ideal);
    EXPECT_NEAR(sealed.infiltration / ideal.infiltration, 1.1, 1e-12);
}

TEST(ActualHouse, UntunedFurnaceLosesATenth) {
    survey shell = default_answers;
    shell.heat_type = 4;
    shell.last_tune_up = 1;
    // 0.855 is 0.95 x 0.9; the default last_tune_up of 2 would not bring the reduction.
    EXPECT_NEAR(actual_of(shell).furnace_efficiency, 0.855, 1e-12);
}

}  // namespace
