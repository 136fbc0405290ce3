// The heating system measures: the heat pump's seasonal COP against a
// computation of its own, and the plan's choice between the systems.
#include "thermopt/heating_system.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "heat_pump_house.h"
#include "thermopt.h"
#include "thermopt/plan.h"

namespace {

using namespace thermopt;

// The bin hours as the rating standard prints them, typed again here, from
// 62 degrees F down.
const std::vector<double> region_hours[] = {
    {.215, .189, .163, .143, .112, .088, .056, .024, .008, .002},
    {.153, .142, .138, .137, .135, .118, .092, .047, .021, .009, .005, .002, .001},
    {.132, .111, .103, .093, .100, .109, .126, .087, .055, .036, .026, .013, .006, .002, .001},
    {.106, .092, .086, .076, .078, .087, .102, .094, .074, .055, .047, .038, .029, .018, .010, .005,
     .002, .001},
};
const double region_design[] = {27.0, 17.0, 5.0, -10.0};

// The seasonal COP worked bin by bin for a house of 250 W/F, in watt-hours:
// the capacity from the design point (cap(T) = cap(Td) + slope (T - Td),
// slope 0.3 / 42 of the capacity at 47 F a degree), the COP by hand from its
// three points, the compressor off at -13 F and below.
double hand_scop(int region) {
    const double ua = 250.0;
    const double design_load = ua * (65.0 - region_design[region]);
    // capacity at 47 F: design load over its share at the design temperature
    const double share_design = 0.70 + 0.30 * (region_design[region] - 5.0) / 42.0;
    const double c47 = design_load / share_design;
    double heat = 0.0;
    double electricity = 0.0;
    const std::vector<double>& hours = region_hours[region];
    for (std::size_t j = 0; j < hours.size(); ++j) {
        const double t = 62.0 - 5.0 * static_cast<double>(j);
        const double load = ua * (65.0 - t) * hours[j];
        double cop = 0.0;
        if (t >= 17.0) {
            cop = 2.2 + 0.9 * (t - 17.0) / 30.0;  // 0.03 a degree from 17 to 47
        } else {
            cop = 1.75 + 0.45 * (t - 5.0) / 12.0;  // 0.0375 a degree from 5 to 17
        }
        cop = std::fmax(cop, 1.0);
        const double capacity =
            t > -13.0 ? c47 * std::fmax(0.0, 0.70 + 0.30 * (t - 5.0) / 42.0) * hours[j] : 0.0;
        const double by_pump = std::fmin(load, capacity);
        electricity += by_pump / cop + (load - by_pump);
        heat += load;
    }
    return heat / electricity;
}

TEST(SeasonalCop, EachZoneByItsRegionAsWorkedByHand) {
    // the figures the guide gives, zone 1 to zone 6
    const double guide[6] = {2.2045, 2.5502, 2.5502, 2.7918, 2.7918, 2.9251};
    const int region_of[6] = {3, 2, 2, 1, 1, 0};
    for (int zone = 1; zone <= 6; ++zone) {
        SCOPED_TRACE(zone);
        const climate_region* r = region_of_zone(zone);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->number, region_of[zone - 1] + 2);
        const double scop = seasonal_cop(default_heat_pump, *r);
        EXPECT_NEAR(scop, hand_scop(region_of[zone - 1]), 1e-12);
        EXPECT_NEAR(scop, guide[zone - 1], 5e-5);
    }
    EXPECT_EQ(region_of_zone(0), nullptr);
    EXPECT_EQ(region_of_zone(7), nullptr);
    // every region's hours add up to the whole season
    for (const climate_region& r : climate_regions) {
        double sum = 0.0;
        for (const double f : r.fractions) {
            sum += f;
        }
        EXPECT_NEAR(sum, 1.0, 1e-9) << r.number;
    }
}

TEST(SeasonalCop, CurvesAndTheirBounds) {
    const heat_pump_rating& d = default_heat_pump;
    const struct {
        double t, share, cop;
    } cases[] = {
        {47.0, 1.0, 3.1},
        {17.0, 0.7857142857142857, 2.2},
        {5.0, 0.70, 1.75},
        {62.0, 1.1071428571428572, 3.55},    // the upper line beyond 47
        {-13.0, 0.5714285714285714, 1.075},  // the lower line beyond 5
        {-23.0, 0.5, 1.0},                   // held at a COP of 1
        {-93.0, 0.0, 1.0},                   // no capacity below none
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(capacity_share(d, c.t), c.share, 1e-12) << c.t;
        EXPECT_NEAR(heat_pump_cop(d, c.t), c.cop, 1e-12) << c.t;
    }
    const climate_region& cold = *region_of_zone(1);
    // a smaller unit leaves the cold bins partly to resistance; a lockout
    // at 40 F leaves every colder bin to resistance
    heat_pump_rating smaller = d;
    smaller.sizing = 0.6;
    EXPECT_LT(seasonal_cop(smaller, cold), seasonal_cop(d, cold));
    heat_pump_rating locked = d;
    locked.lockout = 40.0;
    EXPECT_LT(seasonal_cop(locked, cold), seasonal_cop(d, cold));
    // all resistance: a lockout above every bin
    locked.lockout = 62.0;
    EXPECT_DOUBLE_EQ(seasonal_cop(locked, cold), 1.0);
}

TEST(SeasonalCop, ARatedHeatPumpByItsFactor) {
    // HSPF 9 is a SCOP of 2.638 in region IV
    EXPECT_NEAR(scop_of_hspf(9.0), 2.6377491207502930, 1e-12);
    EXPECT_NEAR(scop_of_hspf2(7.65), scop_of_hspf(9.0), 1e-12);
    const double k = cop_factor_for(default_heat_pump, scop_of_hspf(9.0));
    ASSERT_TRUE(std::isfinite(k));
    heat_pump_rating rated = default_heat_pump;
    rated.cop47 *= k;
    rated.cop17 *= k;
    rated.cop5 *= k;
    EXPECT_NEAR(seasonal_cop(rated, climate_regions[2]), scop_of_hspf(9.0), 1e-7);
    // the defaults are their own factor of 1
    EXPECT_NEAR(
        cop_factor_for(default_heat_pump, seasonal_cop(default_heat_pump, climate_regions[2])), 1.0,
        1e-7);
    // below all resistance, or above what any factor reaches
    EXPECT_TRUE(std::isnan(cop_factor_for(default_heat_pump, 0.9)));
    EXPECT_TRUE(std::isnan(cop_factor_for(default_heat_pump, 50.0)));
}

TEST(SystemMeasures, WhoCanTakeWhich) {
    const struct {
        std::int16_t fuel, heat;
        bool pump_already;
        bool furnace, boiler, pump;
    } cases[] = {
        {2, 5, false, true, false, true},    // gas forced air
        {2, 2, false, true, false, true},    // gas gravity furnace
        {4, 3, false, false, true, true},    // oil boiler
        {2, 1, false, false, false, true},   // gas space heaters
        {3, 4, false, false, false, true},   // electric resistance, the classic case
        {3, 4, true, false, false, false},   // a heat pump already
        {1, 2, false, false, false, false},  // the fuel that costs nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fuel << " " << c.heat << " " << c.pump_already);
        EXPECT_EQ(
            system_ineligible_words(furnace_replacement, c.fuel, c.heat, c.pump_already) == nullptr,
            c.furnace);
        EXPECT_EQ(
            system_ineligible_words(boiler_replacement, c.fuel, c.heat, c.pump_already) == nullptr,
            c.boiler);
        EXPECT_EQ(system_ineligible_words(heat_pump, c.fuel, c.heat, c.pump_already) == nullptr,
                  c.pump);
    }
    EXPECT_EQ(new_unit_afue(2, 5, 0.0), 0.95);
    EXPECT_EQ(new_unit_afue(2, 3, 0.0), 0.90);
    EXPECT_EQ(new_unit_afue(4, 3, 0.0), 0.87);
    EXPECT_EQ(new_unit_afue(4, 5, 0.0), 0.87);
    EXPECT_EQ(new_unit_afue(2, 3, 0.92), 0.92);
}

// A plan made at `costs`, with the house as it stands and its ideal house.
struct planned {
    audit_result result;
    work_plan plan;
    house_variants houses;
};
void plan_of(const thermopt::link& survey, const prices& costs, const plan_inputs& inputs,
             planned& p) {
    audit(survey, costs, p.result);
    ASSERT_TRUE(p.result.valid);
    make_plan(p.result, inputs, p.plan);
    ASSERT_EQ(p.plan.reason, no_plan_reason::none);
    thermopt::link shell = p.result.answers;
    shell.square_feet = static_cast<std::int16_t>(shell.square_feet + 120 * shell.unheated_rooms);
    build_variants(shell, p.result.costs, p.houses);
}

// The house as the kept measures other than the tune-up leave it.
building envelope_of(const planned& p) {
    building b = p.houses.actual;
    for (int k = 0; k < p.plan.line_count; ++k) {
        switch (p.plan.lines[k].measure) {
        case 0:
            b.roof_rm = p.houses.ideal.roof_rm;
            break;
        case 1:
            b.wall_rm = p.houses.ideal.wall_rm;
            break;
        case 2:
            b.single_window_area = p.houses.ideal.single_window_area;
            b.double_window_area = p.houses.ideal.double_window_area;
            break;
        case 3:
            b.floor_rm = p.houses.ideal.floor_rm;
            break;
        case 4:
            b.infiltration = p.houses.ideal.infiltration;
            break;
        case 6:
            b.daytime_temp = p.houses.ideal.daytime_temp;
            b.nighttime_temp = p.houses.ideal.nighttime_temp;
            b.adj_degree_days = p.houses.ideal.adj_degree_days;
            break;
        default:
            break;
        }
    }
    return b;
}

// Q, the six losses other than the furnace's, of a house, kJ a season.
double heat_delivered(const building& b) {
    const seasonal_losses l = recomputed_losses(b);
    return l.roof + l.wall + l.window + l.floor + l.infiltration + l.setback;
}

// A heat pump the house has: the audit prices its heat at its seasonal COP
// over the zone's bins, its COPs times the factor, the survey's tune-up rule
// on it as on any system; the factor counts only on electricity, and one out
// of its range fails validation, named.
TEST(SeasonalCop, AHeatPumpTheHouseHasIsPricedAtItsOwn) {
    struct installed_case {
        const char* what;
        std::int16_t fuel;
        std::int16_t zone;
        std::int16_t tune;
        double factor;
        double efficiency;  // NaN: the audit is refused
    };
    const double rated = cop_factor_for(default_heat_pump, scop_of_hspf(9.0));
    const installed_case cases[] = {
        {"the defaults in zone 1", 3, 1, 2, 1.0,
         seasonal_cop(default_heat_pump, climate_regions[3])},
        {"the defaults in zone 6", 3, 6, 2, 1.0,
         seasonal_cop(default_heat_pump, climate_regions[0])},
        {"HSPF 9 in zone 2, its rating's own region", 3, 2, 2, rated, scop_of_hspf(9.0)},
        {"HSPF 9 in zone 2, not tuned for two years", 3, 2, 1, rated, scop_of_hspf(9.0) * 0.9},
        {"no heat pump: electric resistance", 3, 2, 2, 0.0, 0.95},
        {"a factor on gas counts for nothing", 2, 2, 2, 1.0, NAN},
        {"a factor below its range", 3, 2, 2, 0.01, NAN},
        {"a factor that is no number", 3, 2, 2, NAN, NAN},
    };
    for (const installed_case& c : cases) {
        SCOPED_TRACE(c.what);
        thermopt::link house = default_answers;
        house.fuel_type = c.fuel;
        house.heat_type = 4;
        house.heating_zone = c.zone;
        house.last_tune_up = c.tune;
        prices costs = default_prices;
        costs.heat_pump_cop_factor = c.factor;
        audit_result with;
        audit(house, costs, with);
        if (c.fuel != 3) {
            // on gas the factor changes nothing
            audit_result without;
            audit(house, default_prices, without);
            ASSERT_TRUE(with.valid && without.valid);
            EXPECT_EQ(with.actual_losses.furnace, without.actual_losses.furnace);
            continue;
        }
        if (std::isnan(c.efficiency)) {
            ASSERT_FALSE(with.valid);
            ASSERT_EQ(with.failure_count, 1);
            char words[160];
            ASSERT_GT(describe_failure(with, 0, words, sizeof words), 0);
            EXPECT_NE(std::strstr(words, "the heat pump's factor on its COPs"), nullptr) << words;
            EXPECT_NE(std::strstr(words, "outside 0.05 to 20"), nullptr) << words;
            continue;
        }
        ASSERT_TRUE(with.valid);
        const seasonal_losses& l = with.actual_losses;
        // the system's loss on the six others: Q x (1 / e - 0.99)
        const double q = l.roof + l.wall + l.window + l.floor + l.infiltration + l.setback;
        EXPECT_NEAR(l.furnace, q * (1.0 / c.efficiency - 0.99), 1e-6 * q);
    }
}

const double kwh = 3600.0;

TEST(SystemPlan, TheHeatPumpWinsInAnElectricHouse) {
    thermopt::link house = default_answers;
    house.fuel_type = 3;
    house.heat_type = 4;
    house.heating_zone = 1;
    house.attic_insulation_inches = 12;
    house.square_feet = 3000;
    planned p;
    plan_of(house, default_prices, default_plan_inputs, p);
    const int pump = measure_count + heat_pump;
    ASSERT_EQ(p.plan.system, pump);
    const ledger_line& last = p.plan.lines[p.plan.line_count - 1];
    EXPECT_EQ(last.measure, pump);
    // its season: Q x (1 / SCOP + 0.01) of electricity, against Q x (1 / 0.95 + 0.01)
    const double q = heat_delivered(envelope_of(p));
    const double scop = seasonal_cop(default_heat_pump, *region_of_zone(1));
    const double before = q * (1.0 / 0.95 + 0.01);
    const double after = q * (1.0 / scop + 0.01);
    const double price = default_prices.electricity;
    EXPECT_NEAR(last.yearly_savings, (before - after) * price, 1e-6);
    EXPECT_NEAR(last.yearly_fuel_savings, (before - after) / kwh, 1e-6);
    EXPECT_TRUE(std::isnan(last.yearly_electricity_savings));  // no fuel switched
    EXPECT_NEAR(p.plan.measures[pump].electricity_kwh, after / kwh, 1e-6);
    EXPECT_NEAR(p.plan.seasonal_cost_after, after * price, 1e-6);
    EXPECT_NEAR(last.total_cost, p.plan.package_cost, 1e-9);
    // electric heat has no furnace or boiler to replace
    EXPECT_EQ(p.plan.measures[measure_count + furnace_replacement].outcome,
              measure_outcome::ineligible);
    EXPECT_EQ(p.plan.measures[measure_count + boiler_replacement].outcome,
              measure_outcome::ineligible);
    char names[256];
    (void)package_names(p.plan, names, sizeof names);
    EXPECT_NE(std::strstr(names, "heat_pump"), nullptr) << names;
}

TEST(SystemPlan, TheFurnaceWinsAndReplacesTheTuneUp) {
    // an old, untuned gas furnace in a cold zone at 2022's prices
    thermopt::link house = default_answers;
    house.heat_type = 5;
    house.furnace_age = 3;
    house.last_tune_up = 1;
    house.heating_zone = 1;
    house.square_feet = 3500;
    prices costs = thermopt_test::prices_of_2022();
    planned p;
    plan_of(house, costs, default_plan_inputs, p);
    const int furnace = measure_count + furnace_replacement;
    ASSERT_EQ(p.plan.system, furnace);
    EXPECT_EQ(p.plan.measures[5].outcome, measure_outcome::replaced);
    EXPECT_EQ(p.plan.left_out[p.plan.left_out_count - 1], 5);
    // the heat pump saves less than it costs here, or pays less
    const measure_outcome pump = p.plan.measures[measure_count + heat_pump].outcome;
    EXPECT_TRUE(pump == measure_outcome::sir_below_one || pump == measure_outcome::smaller_npv ||
                pump == measure_outcome::saves_nothing);
    // the package again without the tune-up, the furnace last at its AFUE
    double cost = 0.0;
    double savings = 0.0;
    for (int k = 0; k < p.plan.line_count; ++k) {
        EXPECT_NE(p.plan.lines[k].measure, 5);
        cost += p.plan.lines[k].cost;
        savings += p.plan.lines[k].yearly_savings;
    }
    EXPECT_EQ(p.plan.lines[p.plan.line_count - 1].measure, furnace);
    EXPECT_NEAR(cost, p.plan.package_cost, 1e-9);
    EXPECT_NEAR(savings, p.plan.package_yearly_savings, 1e-9);
    const double q = heat_delivered(envelope_of(p));
    EXPECT_NEAR(p.plan.seasonal_cost_after, q * (1.0 / 0.95 + 0.01) * costs.gas, 1e-6);
    // the package's savings are the season before less the season after
    EXPECT_NEAR(p.plan.package_yearly_savings,
                p.plan.seasonal_cost_before - p.plan.seasonal_cost_after, 1e-6);
}

TEST(SystemPlan, AHeatPumpInPlaceOfOilSwitchesTheFuel) {
    // a large, drafty house in the coldest zone on an old, untuned oil furnace
    thermopt::link house = thermopt_test::heat_pump_house();
    prices costs = thermopt_test::prices_of_2022();
    planned p;
    plan_of(house, costs, default_plan_inputs, p);
    const int pump = measure_count + heat_pump;
    ASSERT_EQ(p.plan.system, pump);
    // the furnace pays more on each dollar, the heat pump more in all: the
    // larger net present value is kept
    const plan_measure& furnace = p.plan.measures[measure_count + furnace_replacement];
    EXPECT_GT(furnace.sir_tried, p.plan.measures[pump].sir_tried);
    EXPECT_LT(furnace.net_present_value, p.plan.measures[pump].net_present_value);
    EXPECT_EQ(furnace.outcome, measure_outcome::smaller_npv);
    EXPECT_EQ(p.plan.measures[5].outcome, measure_outcome::replaced);
    const ledger_line& last = p.plan.lines[p.plan.line_count - 1];
    const building envelope = envelope_of(p);
    const double q = heat_delivered(envelope);
    const double oil_before = seasonal_total(recomputed_losses(envelope));
    const double scop = seasonal_cop(default_heat_pump, *region_of_zone(1));
    const double electricity = q * (1.0 / scop + 0.01);
    // all the oil saved, the heat pump's electricity added as a saving below zero
    EXPECT_NEAR(last.yearly_fuel_savings, oil_before / (138500.0 * 1.055056), 1e-9);
    EXPECT_NEAR(last.yearly_electricity_savings, -electricity / kwh, 1e-6);
    EXPECT_NEAR(last.yearly_savings, oil_before * costs.oil - electricity * costs.electricity,
                1e-6);
}

TEST(SystemPlan, NoSystemWhereNoneCanBeTakenOrNonePays) {
    planned p;
    // the default house: a tuned gravity furnace on gas at $0.60 a therm
    plan_of(default_answers, default_prices, default_plan_inputs, p);
    EXPECT_EQ(p.plan.system, -1);
    EXPECT_EQ(p.plan.measures[measure_count + furnace_replacement].outcome,
              measure_outcome::sir_below_one);
    EXPECT_EQ(p.plan.measures[measure_count + boiler_replacement].outcome,
              measure_outcome::ineligible);
    EXPECT_NEAR(p.plan.measures[measure_count + heat_pump].efficiency,
                seasonal_cop(default_heat_pump, *region_of_zone(2)), 1e-12);
    // a house that heats with a heat pump already takes none; nor does one
    // whose fuel costs nothing
    thermopt::link electric = default_answers;
    electric.fuel_type = 3;
    electric.heat_type = 4;
    plan_inputs already = default_plan_inputs;
    already.heats_with_heat_pump = true;
    plan_of(electric, default_prices, already, p);
    EXPECT_EQ(p.plan.system, -1);
    thermopt::link free_fuel = default_answers;
    free_fuel.fuel_type = 1;
    plan_of(free_fuel, default_prices, default_plan_inputs, p);
    for (int s = 0; s < system_measure_count; ++s) {
        const plan_measure& m = p.plan.measures[measure_count + s];
        EXPECT_EQ(m.outcome, measure_outcome::ineligible) << s;
        EXPECT_NE(m.ineligible_words, nullptr);
        EXPECT_TRUE(std::isnan(m.sir_tried));
    }
}

TEST(PriceSets, TheUsAveragesOf2022) {
    const price_set* set = price_set_named("us-2022");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(price_set_named("us-2021"), nullptr);
    EXPECT_EQ(price_set_named(nullptr), nullptr);
    prices costs = default_prices;
    apply_price_set(*set, costs);
    EXPECT_NEAR(to_quoted(price_items[0], costs.gas), 1.416, 1e-12);
    EXPECT_NEAR(to_quoted(price_items[1], costs.electricity), 0.1504, 1e-12);
    // $29.70 a million Btu is $4.113 a gallon of 138,500 Btu
    EXPECT_NEAR(to_quoted(price_items[2], costs.oil), 4.11345, 1e-5);
    EXPECT_EQ(costs.heat_pump, default_prices.heat_pump);  // the costs stay
}

}  // namespace
