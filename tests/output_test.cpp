// The yearly usage row and the seven measure rows, on small hand-made houses.
#include <gtest/gtest.h>

#include "thermopt.h"

using thermopt::building;
using thermopt::default_answers;
using survey = thermopt::link;
using thermopt::loss;
using thermopt::out;
using thermopt::subout;

namespace {

// A house with round figures: a seasonal total of 1000 kJ at a dollar per kJ.
struct small_house {
    building actual = {};
    loss actual_loss = {};
    loss ideal_loss = {};
    survey shell = default_answers;
    out output = {};

    // The measure functions take the season's total from output.yearly_usage, so yearly_usage has
    // to run before any of them. The roof loss of 1000 exists only to set that total; clearing it
    // afterwards lets a test fill in just the component it is about.
    small_house() {
        actual.energy_cost = 1.0;
        actual_loss.roof_loss = 1000.0;
        thermopt::yearly_usage(actual, actual_loss, ideal_loss, shell, output);
        actual_loss.roof_loss = 0.0;
    }
};

// The ideal sum is 1 + 2 + 3 + 4 + 5 + 6 + 7 = 28. The actual losses cancel, -21 + 21 = 0, and the
// 0 becomes 1 so that the ratio can be formed: 28 / 1 * 100 = 2800 percent, at a cost of 1 * 2e-6.
TEST(YearlyUsage, SevenLossesSummedAndATotalOfZeroTakenAsOne) {
    small_house h;
    h.actual.energy_cost = 2e-6;
    h.ideal_loss = {1, 2, 3, 4, 1000, 5, 6, 7};
    h.actual_loss = {-1, -2, -3, -4, 1000, -5, -6, 21};
    thermopt::yearly_usage(h.actual, h.actual_loss, h.ideal_loss, h.shell, h.output);
    const subout& row = h.output.yearly_usage;
    EXPECT_EQ(row.ideal, 28.0);  // casement loss left out
    EXPECT_EQ(row.actual, 1.0);
    EXPECT_EQ(row.cost, 2e-6);
    EXPECT_EQ(row.sav, 2800.0);
    EXPECT_EQ(row.pbkyr, 1.0);
    EXPECT_EQ(row.code, 0.0);

    // Only a total of exactly 0 is replaced.
    h.actual_loss = {-10, 0, 0, 0, 0, 0, 0, 0};
    thermopt::yearly_usage(h.actual, h.actual_loss, h.ideal_loss, h.shell, h.output);
    EXPECT_EQ(h.output.yearly_usage.actual, -10.0);  // a negative total is kept
}

// Each measure row that compares one loss component, with the field it reads
// and the code that says no retrofit is needed.
struct component_measure {
    // Pointers to members let one loop set the right loss and read the right row for each measure.
    // Component and row must belong to the function beside them, since nothing checks the pairing.
    const char* name;
    double loss::*component;
    subout out::*row;
    void (*measure)(building&, loss&, const loss&, const survey&, out&);
    double no_retrofit_code;
};

// The test tables store function pointers of one exact type. This function and the six after it
// have that type and pass their arguments on unchanged, so measures can be swapped in a table row.
void attic(building& b, loss& a, const loss& i, const survey& s, out& o) {
    thermopt::attic_insulation(b, a, i, s, o);
}
void seal(building& b, loss& a, const loss& i, const survey& s, out& o) {
    thermopt::caulk_and_seal(b, a, i, s, o);
}
void wall(building& b, loss& a, const loss& i, const survey& s, out& o) {
    thermopt::wall_insulation(b, a, i, s, o);
}
void floor(building& b, loss& a, const loss& i, const survey& s, out& o) {
    thermopt::floor_insulation(b, a, i, s, o);
}
void furnace(building& b, loss& a, const loss& i, const survey& s, out& o) {
    thermopt::furnace_tune(b, a, i, s, o);
}
void thermostat(building& b, loss& a, const loss& i, const survey& s, out& o) {
    thermopt::setback_temp(b, a, i, s, o);
}
void windows(building& b, loss& a, const loss& i, const survey& s, out& o) {
    thermopt::storm_windows(b, a, i, s, o);
}

// The attic row numbers its codes the other way round: there 1 recommends the work and 2 says the
// insulation is adequate, while in the other rows here 2 recommends and 1 does not. The furnace
// and thermostat rows are absent because their guards behave differently.
const component_measure component_measures[] = {
    {"attic", &loss::roof_loss, &out::attic_insulation, attic, 2.0},
    {"sealing", &loss::infiltration_loss, &out::caulk_and_seal, seal, 1.0},
    {"windows", &loss::window_loss, &out::storm_windows, windows, 1.0},
    {"walls", &loss::wall_loss, &out::wall_insulation, wall, 1.0},
    {"floor", &loss::floor_loss, &out::floor_insulation, floor, 1.0},
};

// A component that is not above its ideal is raised to the ideal plus 1, here 501, so the saving
// is never 0 and the payback can be divided by it. The raised value goes back into the caller's
// losses, while the row keeps the loss as found.
TEST(MeasureRows, ComponentNotAboveIdealIsPricedOnOneKilojoule) {
    for (const component_measure& m : component_measures) {
        for (const double found : {500.0, 400.0}) {  // equal to, and below, the ideal
            SCOPED_TRACE(::testing::Message() << m.name << " at " << found);
            small_house h;
            // Areas of 10 give the attic, wall and floor work a cost; with an area of 0 the cost
            // and the payback would be 0. The single glazing of 2.0 is above the 1.4 of one
            // window, so the payback decides that code.
            h.actual.floor_area = 10.0;
            h.actual.wall_area = 10.0;
            h.actual.single_window_area = 2.0;
            h.ideal_loss.*m.component = 500.0;
            h.actual_loss.*m.component = found;
            m.measure(h.actual, h.actual_loss, h.ideal_loss, h.shell, h.output);
            const subout& row = h.output.*m.row;
            EXPECT_EQ(row.ideal, 500.0);
            EXPECT_EQ(row.actual, found);  // the loss table shows the loss as found
            EXPECT_EQ(h.actual_loss.*m.component, 501.0);
            EXPECT_EQ(row.sav, 0.1);  // 1 kJ of a 1000 kJ season
            EXPECT_GT(row.pbkyr, 15.0);
            EXPECT_EQ(row.code, m.no_retrofit_code);
        }
    }
}

// Here the raised value appears in the row itself and the caller's furnace loss stays 0, the
// reverse of the component rows. The tune-up costs 60, so saving 1 kJ at a dollar pays back in 60
// years.
TEST(MeasureRows, RowsThatHoldTheirOwnGuard) {
    small_house h;
    h.actual.furnace_efficiency = 0.5;
    h.actual_loss.furnace_loss = 0.0;  // tune-up ideal 0.0 as well: not above it
    thermopt::furnace_tune(h.actual, h.actual_loss, h.ideal_loss, h.shell, h.output);
    EXPECT_EQ(h.output.furnace_tune.actual, 1.0);
    EXPECT_EQ(h.actual_loss.furnace_loss, 0.0);
    EXPECT_EQ(h.output.furnace_tune.pbkyr, 60.0);

    // The thermostat row compares whole seasons: the sum of the losses passed in against the
    // stored yearly total, both 1000. The total is taken as 1001, but the saving is still a
    // percentage of 1000, hence exactly 0.1. At a cost of 80 the payback is 80 years.
    loss setback_loss = {1000.0, 0, 0, 0, 0, 0, 0, 0};  // the same as the season
    thermopt::setback_temp(h.actual, h.actual_loss, setback_loss, h.shell, h.output);
    const subout& row = h.output.setback_temp;
    EXPECT_EQ(row.ideal, 1000.0);
    EXPECT_EQ(row.actual, 1001.0);
    EXPECT_EQ(row.sav, 0.1);
    EXPECT_EQ(row.pbkyr, 80.0);
    EXPECT_EQ(row.code, 1.0);
}

// Houses priced so that a measure pays back in exactly 15.0 years.
TEST(MeasureRows, PaybackOfExactlyFifteenYears) {
    struct fifteen_case {
        const char* name;
        subout out::*row;
        void (*measure)(building&, loss&, const loss&, const survey&, out&);
        void (*price)(small_house&);
        double code;
    };
    // Fifteen years is the limit, and the measures treat it differently: the attic needs a payback
    // below 15, whereas the other five are still recommended at exactly 15.
    const fifteen_case cases[] = {
        {"attic adequate", &out::attic_insulation, attic,
         [](small_house& h) {
             // The cost is 6.25 * 2.4 = 15 and the yearly gain is 2 kJ * 0.5 = 1. A roof_rm of 4.0
             // is low enough that the payback alone decides the code.
             h.actual.floor_area = 6.25;
             h.actual.energy_cost = 0.5;
             h.actual.roof_rm = 4.0;
             h.ideal_loss.roof_loss = 1.0;
             h.actual_loss.roof_loss = 3.0;
         },
         2.0},
        {"sealing recommended", &out::caulk_and_seal, seal,
         [](small_house& h) {
             // Sealing costs 75 whatever the house, and it saves 5 a year here.
             h.ideal_loss.infiltration_loss = 1.0;
             h.actual_loss.infiltration_loss = 6.0;
         },
         2.0},
        {"walls recommended", &out::wall_insulation, wall,
         [](small_house& h) {
             // Walls cost 5 per unit of area, so 3 * 5 = 15 against a gain of 1.
             h.actual.wall_area = 3.0;
             h.ideal_loss.wall_loss = 1.0;
             h.actual_loss.wall_loss = 2.0;
         },
         2.0},
        {"floor recommended", &out::floor_insulation, floor,
         [](small_house& h) {
             // Floors cost 2 per unit of area, so 15 * 2 = 30 against a gain of 2.
             h.actual.floor_area = 15.0;
             h.ideal_loss.floor_loss = 1.0;
             h.actual_loss.floor_loss = 3.0;
         },
         2.0},
        {"tune-up recommended", &out::furnace_tune, furnace,
         [](small_house& h) {
             // An answer of 2 would rule the tune-up out before its payback counts.
             h.shell.last_tune_up = 1;
             h.actual.furnace_efficiency = 0.75;
             h.actual.energy_cost = 5.7e-06;
             // The tuned loss is (1 - 0.75 * 1.11) / 0.25 = 0.67 of the present one. The 0.33
             // saved is about 701754 kJ, worth 4 at this price, and 60 / 4 = 15. The long fraction
             // makes the quotient land on 15.0 exactly.
             h.actual_loss.furnace_loss = 2126528.4423179156;
         },
         2.0},
        {"thermostat recommended", &out::setback_temp, thermostat,
         [](small_house& h) {
             // Saving 16 kJ at a third of a dollar gains 16 / 3 a year, and 80 / (16 / 3) = 15.
             h.actual.energy_cost = 1.0 / 3.0;
             h.ideal_loss.roof_loss = 1000.0 - 16.0;  // the setback house's season
         },
         2.0},
    };
    for (const fifteen_case& c : cases) {
        SCOPED_TRACE(c.name);
        small_house h;
        c.price(h);
        c.measure(h.actual, h.actual_loss, h.ideal_loss, h.shell, h.output);
        const subout& row = h.output.*c.row;
        // This has to hold before the code means anything: a payback a rounding step away from
        // 15.0 would test one side of the limit and not the limit itself.
        ASSERT_EQ(row.pbkyr, 15.0);
        EXPECT_EQ(row.code, c.code);
    }
}

// Both conditions must hold, and both limits are exclusive: a roof_rm of 7.48 still allows the
// work, while 7.5 counts as adequate even though the payback is 14.4 years.
TEST(MeasureRows, AtticRecommendedOnlyBelowTheLimitsOfPaybackAndResistance) {
    struct attic_case {
        double floor_area;
        double roof_rm;
        double code;
    };
    // 6.0 m2 pays back in 14.4 years, 6.25 m2 in exactly 15
    const attic_case cases[] = {
        {6.0, 4.0, 1.0}, {6.0, 7.48, 1.0}, {6.0, 7.5, 2.0}, {6.25, 4.0, 2.0}};
    for (const attic_case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.floor_area << " m2, R " << c.roof_rm);
        small_house h;
        h.actual.floor_area = c.floor_area;
        h.actual.energy_cost = 0.5;
        h.actual.roof_rm = c.roof_rm;
        h.ideal_loss.roof_loss = 1.0;
        h.actual_loss.roof_loss = 3.0;
        thermopt::attic_insulation(h.actual, h.actual_loss, h.ideal_loss, h.shell, h.output);
        EXPECT_EQ(h.output.attic_insulation.code, c.code);
    }
}

// Answers that rule a measure out whatever it would pay.
TEST(MeasureRows, AnswersThatRuleAMeasureOut) {
    small_house h;
    h.ideal_loss = {1.0, 1.0, 1.0, 1.0, 0.0, 1.0, 0.0, 0.0};
    // The 900s stand for walls, infiltration and furnace. Each makes its measure pay back in under
    // a year, the walls for example in 5 / 899, so only the answers below can produce a code of 1.
    h.actual_loss = {0.0, 900.0, 0.0, 0.0, 0.0, 900.0, 900.0, 0.0};
    h.actual.wall_area = 1.0;
    h.actual.furnace_efficiency = 0.75;
    h.shell.wall_material = 2;  // brick
    h.shell.drafts = 1;         // well sealed
    h.shell.last_tune_up = 2;   // tuned within two years
    thermopt::wall_insulation(h.actual, h.actual_loss, h.ideal_loss, h.shell, h.output);
    thermopt::caulk_and_seal(h.actual, h.actual_loss, h.ideal_loss, h.shell, h.output);
    thermopt::furnace_tune(h.actual, h.actual_loss, h.ideal_loss, h.shell, h.output);
    for (const subout* row :
         {&h.output.wall_insulation, &h.output.caulk_and_seal, &h.output.furnace_tune}) {
        EXPECT_LT(row->pbkyr, 1.0);
        EXPECT_GT(row->sav, 0.0);
        EXPECT_EQ(row->code, 1.0);
    }
    EXPECT_EQ(h.output.wall_insulation.cost, 5.0);
    EXPECT_EQ(h.output.caulk_and_seal.cost, 75.0);
    EXPECT_EQ(h.output.furnace_tune.cost, 60.0);
}

// A tune-up multiplies the efficiency by 1.11, which passes 1 once the efficiency exceeds about
// 0.9009. Here 0.95 * 1.11 = 1.0545 and the ideal is -0.0545 / 0.05 * 100 = -109. The saving of
// 209 kJ is 20.9 percent of the season, although the furnace loses only 10 percent.
TEST(MeasureRows, FurnaceAboveOneOverElevenPercentHasANegativeIdeal) {
    small_house h;
    h.actual.furnace_efficiency = 0.95;
    h.actual_loss.furnace_loss = 100.0;
    h.shell.last_tune_up = 1;
    thermopt::furnace_tune(h.actual, h.actual_loss, h.ideal_loss, h.shell, h.output);
    EXPECT_NEAR(h.output.furnace_tune.ideal, (1.0 - 0.95 * 1.11) / 0.05 * 100.0, 1e-9);
    EXPECT_LT(h.output.furnace_tune.ideal, 0.0);
    EXPECT_GT(h.output.furnace_tune.sav, 10.0);  // more than the furnace loss itself
}

TEST(StormWindows, SingleGlazedArea) {
    struct window_case {
        double single_area;
        double area_used;
        double code;
    };
    // less than one window's worth of single glazing is no retrofit; exactly
    // one window leaves the decision to the payback (here short)
    const window_case cases[] = {{0.0, 0.1, 1.0}, {1.39, 1.39, 1.0}, {1.4, 1.4, 2.0}};
    for (const window_case& c : cases) {
        SCOPED_TRACE(c.single_area);
        small_house h;
        h.actual.single_window_area = c.single_area;
        h.ideal_loss.window_loss = 100.0;
        h.actual_loss.window_loss = 800.0;
        thermopt::storm_windows(h.actual, h.actual_loss, h.ideal_loss, h.shell, h.output);
        const subout& row = h.output.storm_windows;
        // An area of 0 is raised to 0.1 in the building itself, because the payback divides by it.
        EXPECT_EQ(h.actual.single_window_area, c.area_used);
        EXPECT_EQ(row.cost, 50.0);
        EXPECT_EQ(row.sav, 70.0);
        // The payback is that of a single window: the 700 kJ saved is spread over the area and
        // multiplied by the 1.4 of one window. At 1.4 this is 50 / 700. The sav figure above uses
        // the whole 700 kJ instead.
        EXPECT_DOUBLE_EQ(row.pbkyr, 50.0 / (700.0 / c.area_used * 1.4));
        EXPECT_EQ(row.code, c.code);
    }
}

// The zero losses are still lifted to a saving of 1 kJ, but no area means no cost. The payback is
// then 0 / 1 = 0, which is within 15 years, so the code is 2.
TEST(WallInsulation, NoWallsAtAll) {
    small_house h;  // wall area 0 and both wall losses 0
    thermopt::wall_insulation(h.actual, h.actual_loss, h.ideal_loss, h.shell, h.output);
    EXPECT_EQ(h.output.wall_insulation.cost, 0.0);
    EXPECT_EQ(h.output.wall_insulation.pbkyr, 0.0);
    EXPECT_EQ(h.output.wall_insulation.code, 2.0);
}

}  // namespace
