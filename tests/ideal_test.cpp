// The ideal house derived from the survey answers.
#include <gtest/gtest.h>

#include "thermopt.h"

using thermopt::building;
using thermopt::default_answers;
using survey = thermopt::link;

namespace {

// The survey comes in by non-const reference because set_ideal_parameters writes the remaining
// heated area back into shell.square_feet. A test that checks that answer must pass its own object
// and read it after this call. The building starts zeroed, so a field the model does not set reads
// as 0.
building ideal_of(survey& shell) {
    building ideal = {};
    thermopt::set_ideal_parameters(ideal, shell);
    return ideal;
}

// With 2500 square feet on 2.5 stories the floor area is 2500 * 0.0929 / 2.5 = 92.9, and the
// expected roof area is 1.31 times that, 121.699.
TEST(IdealHouse, DefaultAnswers) {
    survey shell = default_answers;
    const building b = ideal_of(shell);
    EXPECT_NEAR(b.wall_rm, 2.48, 1e-12);
    EXPECT_NEAR(b.roof_rm, 8.11, 1e-12);
    EXPECT_EQ(b.floor_rm, 4.5);
    EXPECT_NEAR(b.floor_area, 92.9, 1e-9);
    EXPECT_NEAR(b.wall_area, 148.64, 1e-9);
    EXPECT_NEAR(b.double_window_area, 14.964, 1e-9);
    EXPECT_NEAR(b.roof_area, 121.699, 1e-9);
    EXPECT_EQ(b.single_window_area, 0.0);
    EXPECT_NEAR(b.heated_volume, 566.0, 1e-9);
    EXPECT_NEAR(b.infiltration, 0.37733, 1e-5);
    EXPECT_DOUBLE_EQ(b.furnace_efficiency, 0.75);
    EXPECT_EQ(b.energy_cost, 5.7e-06);
    EXPECT_EQ(b.daytime_temp, 65.0);
    EXPECT_EQ(b.nighttime_temp, 55.0);
    EXPECT_EQ(b.adj_degree_days, 6100.0);
    EXPECT_EQ(b.langleys, 220.0);
    EXPECT_EQ(b.ground_temp, 45.0);
    // The default answers close no rooms, so the write-back leaves the area as it was entered.
    EXPECT_EQ(shell.square_feet, 2500);
}

// Each closed room takes 120 square feet, so 1000 - 2 * 120 = 760 is written back. The floor area
// still comes from the 1000, as 1000 * 0.0929 / 1.0 = 92.9, while walls, volume and infiltration
// follow the 760.
TEST(IdealHouse, ClosedRoomsLowerTheHeatedAreaButNotTheFloor) {
    survey shell = default_answers;
    shell.square_feet = 1000;
    shell.unheated_rooms = 2;
    shell.story_height = 1.0F;
    const building b = ideal_of(shell);
    EXPECT_EQ(shell.square_feet, 760);
    EXPECT_NEAR(b.floor_area, 92.9, 1e-9);  // from the area as entered
    EXPECT_NEAR(b.wall_area, 81.954, 1e-3);
    EXPECT_NEAR(b.heated_volume, 172.064, 1e-9);
    EXPECT_NEAR(b.infiltration, 0.11471, 1e-5);
}

// One room uses up 120 square feet and two use up 240, so the heated area ends at exactly 0.
// Walls, volume and infiltration drop to 0 with it, but the double window area keeps a floor of
// 0.1.
TEST(IdealHouse, NoHeatedAreaLeft) {
    struct area_case {
        std::int16_t square_feet;
        std::int16_t rooms;
        double floor_area;
    };
    // exactly used up (validation rejects such a house; the model still holds)
    const area_case cases[] = {{120, 1, 11.148}, {240, 2, 22.296}};
    for (const area_case& c : cases) {
        SCOPED_TRACE(c.square_feet);
        survey shell = default_answers;
        shell.square_feet = c.square_feet;
        shell.unheated_rooms = c.rooms;
        shell.story_height = 1.0F;
        const building b = ideal_of(shell);
        EXPECT_EQ(shell.square_feet, 0);
        EXPECT_EQ(b.wall_area, 0.0);
        EXPECT_EQ(b.heated_volume, 0.0);
        EXPECT_EQ(b.infiltration, 0.0);
        EXPECT_NEAR(b.double_window_area, 0.1, 1e-15);
        EXPECT_NEAR(b.floor_area, c.floor_area, 1e-9);
    }
}

// A height of 4.5 lies above the 4.0 that the survey screen gives as its upper limit, yet the
// model divides by it as it stands and does not clamp it.
TEST(IdealHouse, StoryHeightDividesTheFloorArea) {
    survey shell = default_answers;
    shell.story_height = 4.5F;
    EXPECT_NEAR(ideal_of(shell).floor_area, 2500 * 0.0929 / 4.5, 1e-9);
}

// Heat type 4 keeps 0.95 at ages 1 and 3, whereas type 5 loses 0.02 with each step of age.
TEST(IdealHouse, FurnaceEfficiencyByTypeAndAge) {
    struct furnace_case {
        std::int16_t heat_type;
        std::int16_t age;
        double efficiency;
    };
    const furnace_case cases[] = {
        {1, 1, 0.75}, {2, 2, 0.70}, {3, 3, 0.65}, {4, 1, 0.95},
        {4, 3, 0.95}, {5, 1, 0.80}, {5, 2, 0.78}, {5, 3, 0.76},
    };
    for (const furnace_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "heat type " << c.heat_type << " age " << c.age);
        survey shell = default_answers;
        shell.heat_type = c.heat_type;
        shell.furnace_age = c.age;
        EXPECT_NEAR(ideal_of(shell).furnace_efficiency, c.efficiency, 1e-12);
    }
}

// Fuel numbers start at 1, hence the index fuel - 1. The order of the prices is therefore the
// order of the answers.
TEST(IdealHouse, FuelPrices) {
    const double prices[] = {5e-10, 5.7e-06, 2.5e-05, 5.9e-06};
    for (std::int16_t fuel = 1; fuel <= 4; ++fuel) {
        survey shell = default_answers;
        shell.fuel_type = fuel;
        EXPECT_EQ(ideal_of(shell).energy_cost, prices[fuel - 1]) << "fuel " << fuel;
    }
}

// Rows follow the answer numbers from 1, and only one answer differs from the defaults at a time.
// Zone 2 and wall material 1 repeat the figures of the default house.
TEST(IdealHouse, ClimateAndWallsByAnswer) {
    struct zone_case {
        double roof_rm;
        double degree_days;
        double langleys;
        double ground_temp;
    };
    const zone_case zones[] = {
        {10.3, 7300, 100, 37}, {8.11, 6100, 220, 45}, {8.11, 5000, 150, 47},
        {8.11, 4000, 240, 52}, {6.38, 3000, 400, 57}, {6.38, 2000, 400, 62},
    };
    for (std::int16_t zone = 1; zone <= 6; ++zone) {
        SCOPED_TRACE(zone);
        survey shell = default_answers;
        shell.heating_zone = zone;
        const building b = ideal_of(shell);
        const zone_case& z = zones[zone - 1];
        EXPECT_NEAR(b.roof_rm, z.roof_rm, 1e-12);
        EXPECT_EQ(b.adj_degree_days, z.degree_days);
        EXPECT_EQ(b.langleys, z.langleys);
        EXPECT_EQ(b.ground_temp, z.ground_temp);
    }
    const double walls[] = {2.48, 2.08, 2.766};
    for (std::int16_t material = 1; material <= 3; ++material) {
        survey shell = default_answers;
        shell.wall_material = material;
        EXPECT_NEAR(ideal_of(shell).wall_rm, walls[material - 1], 1e-12) << material;
    }
}

}  // namespace
