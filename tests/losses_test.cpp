// Seasonal heat losses of one variant of the house.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "thermopt.h"

using thermopt::building;
using thermopt::default_answers;
using survey = thermopt::link;
using thermopt::loss;

namespace {

// The order matters: the setback loss is a factor of the summed envelope losses, and the furnace
// loss is a share of those plus the setback loss, so each must run after the losses it sums. The
// building is not const because a zero divisor is raised inside it.
void fill(building& b, loss& l) {
    const survey shell = default_answers;
    thermopt::roof_loss(b, l, shell);
    thermopt::wall_loss(b, l, shell);
    thermopt::window_loss(b, l, shell);
    thermopt::floor_loss(b, l, shell);
    thermopt::infiltration_loss(b, l, shell);
    thermopt::setback_loss(b, l, shell);
    thermopt::furnace_loss(b, l, shell);
}

struct default_houses {
    building ideal;
    building actual;
    building setback;
};

// One survey object serves both parameter calls, with the ideal house first because the actual
// house is derived from it.
default_houses default_buildings() {
    survey shell = default_answers;
    default_houses h = {};
    thermopt::set_ideal_parameters(h.ideal, shell);
    // The actual house begins as a copy, so a field that set_actual_parameters does not touch
    // keeps its ideal value.
    h.actual = h.ideal;
    thermopt::set_actual_parameters(h.actual, h.ideal, shell);
    // The setback house is the actual building with the ideal thermostat: only the two
    // temperatures and the degree days are replaced.
    h.setback = h.actual;
    h.setback.daytime_temp = h.ideal.daytime_temp;
    h.setback.nighttime_temp = h.ideal.nighttime_temp;
    h.setback.adj_degree_days = h.ideal.adj_degree_days;
    return h;
}

// Four significant figures, as the loss table shows them.
void expect_four_figures(double value, double expected) {
    // The tolerance is relative, 0.05 percent of the expected value. Without std::abs the negative
    // setback losses would give a negative tolerance, which no value could meet.
    EXPECT_NEAR(value, expected, std::abs(expected) * 5e-4) << "expected about " << expected;
}

// The furnace figure can be checked by hand: at an efficiency of 0.75 the share is 1 / 0.75 - 1 +
// 0.01 = 0.3433, and the other six actual losses sum to about 7.294e7, which gives 2.504e7.
TEST(Losses, DefaultHouses) {
    default_houses h = default_buildings();
    loss ideal = {};
    loss actual = {};
    loss setback = {};
    fill(h.ideal, ideal);
    fill(h.actual, actual);
    fill(h.setback, setback);

    expect_four_figures(ideal.roof_loss, 4.660e6);
    expect_four_figures(ideal.wall_loss, 1.834e7);
    expect_four_figures(ideal.window_loss, 1.092e7);
    expect_four_figures(ideal.floor_loss, 2.684e6);
    expect_four_figures(ideal.infiltration_loss, 2.392e7);
    expect_four_figures(ideal.setback_loss, -9.551e6);
    expect_four_figures(ideal.furnace_loss, 1.750e7);

    expect_four_figures(actual.roof_loss, 8.799e6);
    expect_four_figures(actual.wall_loss, 1.826e7);
    expect_four_figures(actual.window_loss, 1.120e7);
    expect_four_figures(actual.floor_loss, 1.208e7);
    expect_four_figures(actual.infiltration_loss, 3.627e7);
    expect_four_figures(actual.setback_loss, -1.367e7);
    expect_four_figures(actual.furnace_loss, 2.504e7);

    // at 65 and 55 degrees the setback house is the actual house
    EXPECT_EQ(setback.roof_loss, actual.roof_loss);
    EXPECT_EQ(setback.setback_loss, actual.setback_loss);
    EXPECT_EQ(setback.furnace_loss, actual.furnace_loss);
}

// The guard replaces a divisor of exactly 0 by 0.01 and stores it in the building, so later calls
// see the raised value too. It does not test for small or negative values in general: -0.5 passes
// through unchanged.
TEST(Losses, ZeroDivisorIsRaisedInTheBuildingAndNegativeIsKept) {
    struct guard_case {
        const char* name;
        double building::*field;
        void (*compute)(building&, loss&, const survey&);
    };
    const guard_case cases[] = {
        {"roof", &building::roof_rm, thermopt::roof_loss},
        {"wall", &building::wall_rm, thermopt::wall_loss},
        {"floor", &building::floor_rm, thermopt::floor_loss},
        {"furnace", &building::furnace_efficiency, thermopt::furnace_loss},
    };
    const survey shell = default_answers;
    for (const guard_case& c : cases) {
        SCOPED_TRACE(c.name);
        building zero = default_buildings().actual;
        building small = zero;
        zero.*c.field = 0.0;
        small.*c.field = 0.01;
        loss zero_loss = {};
        loss small_loss = {};
        // With no other loss the furnace share would be 0 at either efficiency, and the comparison
        // would prove nothing.
        zero_loss.roof_loss = small_loss.roof_loss = 1.0;  // a sum for the furnace
        c.compute(zero, zero_loss, shell);
        c.compute(small, small_loss, shell);
        EXPECT_EQ(zero.*c.field, 0.01);
        // Comparing bytes covers the whole struct, including the components that this function
        // should leave alone.
        EXPECT_EQ(std::memcmp(&zero_loss, &small_loss, sizeof(loss)), 0);

        building negative = default_buildings().actual;
        negative.*c.field = -0.5;
        loss negative_loss = {};
        c.compute(negative, negative_loss, shell);
        EXPECT_EQ(negative.*c.field, -0.5);
    }
}

TEST(Losses, SetbackFactor) {
    struct setback_case {
        double daytime;
        double nighttime;
        double degree_days;
        double factor;
        double tolerance;
    };
    const setback_case cases[] = {
        {65, 55, 6100, -0.1578, 1e-4}, {65, 65, 6100, 0.0147, 1e-4},  {65, 65, 2000, -0.0677, 1e-4},
        {65, 65, 100, -0.2888, 1e-4},  {50, 60, 6100, 0.18717, 1e-9}, {50, 60, 100, 0.18717, 1e-9},
        {54, 40, 100, -0.9552, 1e-4},  {40, 100, 100, 2.5672, 1e-4},
    };
    const survey shell = default_answers;
    for (const setback_case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.daytime << "/" << c.nighttime << " at " << c.degree_days);
        building b = {};
        b.daytime_temp = c.daytime;
        b.nighttime_temp = c.nighttime;
        b.adj_degree_days = c.degree_days;
        // the five envelope losses sum to one, so the setback loss is the factor
        loss l = {0.25, 0.25, 0.125, 0.125, 99.0, 0.25, 0.0, 0.0};
        thermopt::setback_loss(b, l, shell);
        EXPECT_NEAR(l.setback_loss, c.factor, c.tolerance);
        EXPECT_EQ(l.casement_loss, 99.0);
    }
}

// The sum is 1 + 2 + 3 + 4 + 5 - 5 = 10: the setback loss counts and the casement loss of 1000
// does not. At 0.95 the share is 1 / 0.95 - 1 + 0.01 = 0.062632.
TEST(Losses, FurnaceTakesItsShareOfAllSixLosses) {
    const survey shell = default_answers;
    building b = {};
    b.furnace_efficiency = 0.95;
    loss l = {1.0, 2.0, 3.0, 4.0, 1000.0, 5.0, 0.0, -5.0};
    thermopt::furnace_loss(b, l, shell);
    EXPECT_NEAR(l.furnace_loss, 10.0 * 0.062632, 1e-5);

    // The second call finds the first furnace loss still in l. The result of exactly a hundredth
    // of 10 shows that the old value is overwritten and does not enter its own sum.
    b.furnace_efficiency = 1.0;
    thermopt::furnace_loss(b, l, shell);
    EXPECT_NEAR(l.furnace_loss, 10.0 * 0.01, 1e-12);
}

// The sign is kept: a room at ground temperature loses nothing, and one 5 degrees colder than the
// ground gains heat, so its loss is negative.
TEST(Losses, FloorLossFollowsDaytimeAgainstGround) {
    const survey shell = default_answers;
    building b = default_buildings().actual;
    loss l = {};
    b.daytime_temp = b.ground_temp;
    thermopt::floor_loss(b, l, shell);
    EXPECT_EQ(l.floor_loss, 0.0);
    b.daytime_temp = b.ground_temp - 5.0;
    thermopt::floor_loss(b, l, shell);
    EXPECT_LT(l.floor_loss, 0.0);
}

}  // namespace
