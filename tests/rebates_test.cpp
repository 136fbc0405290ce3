// The rebates' arithmetic on a table of cases: the caps, the shares by
// income, the whole-home steps at 20 % and 35 %, the household's $14,000,
// and the larger programme paid.
#include "thermopt/rebates.h"

#include <cmath>

#include <gtest/gtest.h>

#include "thermopt.h"
#include "thermopt/plan.h"

namespace {

using thermopt::income_band;
using thermopt::rebate_package;
using thermopt::rebate_programme;

TEST(Rebates, ArithmeticOnATableOfCases) {
    const double none = NAN;
    const struct {
        const char* what;
        rebate_package package;
        double electrification, whole_home;
        rebate_programme paid_by;
    } cases[] = {
        {"no income band: nothing",
         {income_band::none, 20000.0, 14000.0, true, 3000.0, 0.5, true},
         0.0,
         0.0,
         rebate_programme::none},
        {"low: the heat pump's whole cost up to $8,000, the envelope's up to $1,600",
         {income_band::low, 17000.0, 14000.0, true, 3000.0, none, false},
         9600.0,
         0.0,
         rebate_programme::electrification},
        {"low, below the caps: the whole cost",
         {income_band::low, 6500.0, 6000.0, true, 500.0, none, false},
         6500.0,
         0.0,
         rebate_programme::electrification},
        {"moderate: half of each cost",
         {income_band::moderate, 17000.0, 14000.0, true, 3000.0, none, false},
         7000.0 + 1500.0,
         0.0,
         rebate_programme::electrification},
        {"moderate: half, then the heat pump's cap",
         {income_band::moderate, 22000.0, 20000.0, true, 2000.0, none, false},
         8000.0 + 1000.0,
         0.0,
         rebate_programme::electrification},
        {"moderate, the envelope's half over its cap",
         {income_band::moderate, 5000.0, 0.0, false, 5000.0, none, false},
         1600.0,
         0.0,
         rebate_programme::electrification},
        {"high: no electrification share",
         {income_band::high, 17000.0, 14000.0, true, 3000.0, none, false},
         0.0,
         0.0,
         rebate_programme::none},
        {"a heat pump in place of electric heat pays no electrification rebate",
         {income_band::low, 14000.0, 14000.0, false, 0.0, none, false},
         0.0,
         0.0,
         rebate_programme::none},
        {"whole-home below 20 %: nothing",
         {income_band::moderate, 10000.0, 0.0, false, 0.0, 0.1999, true},
         0.0,
         0.0,
         rebate_programme::none},
        {"whole-home at 20 %: $2,000 or half",
         {income_band::moderate, 10000.0, 0.0, false, 0.0, 0.20, true},
         0.0,
         2000.0,
         rebate_programme::whole_home},
        {"whole-home at 20 %, a cheap package: half its cost",
         {income_band::high, 3000.0, 0.0, false, 0.0, 0.3499, true},
         0.0,
         1500.0,
         rebate_programme::whole_home},
        {"whole-home at 35 %: $4,000 or half",
         {income_band::high, 10000.0, 0.0, false, 0.0, 0.35, true},
         0.0,
         4000.0,
         rebate_programme::whole_home},
        {"whole-home, low, at 20 %: $4,000 or 80 %",
         {income_band::low, 4000.0, 0.0, false, 0.0, 0.25, true},
         0.0,
         3200.0,
         rebate_programme::whole_home},
        {"whole-home, low, at 35 %: $8,000 or 80 %",
         {income_band::low, 20000.0, 0.0, false, 0.0, 0.40, true},
         0.0,
         8000.0,
         rebate_programme::whole_home},
        {"whole-home needs the calibration",
         {income_band::low, 20000.0, 0.0, false, 0.0, 0.40, false},
         0.0,
         0.0,
         rebate_programme::none},
        {"both: the larger is paid",
         {income_band::moderate, 20000.0, 14000.0, true, 6000.0, 0.40, true},
         7000.0 + 1600.0,
         4000.0,
         rebate_programme::electrification},
        {"both: the whole-home larger",
         {income_band::moderate, 9000.0, 0.0, false, 1000.0, 0.40, true},
         500.0,
         4000.0,
         rebate_programme::whole_home},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const thermopt::rebate_result r = thermopt::rebates_of(c.package);
        EXPECT_DOUBLE_EQ(r.electrification, c.electrification);
        EXPECT_DOUBLE_EQ(r.whole_home, c.whole_home);
        EXPECT_EQ(r.paid_by, c.paid_by);
        EXPECT_DOUBLE_EQ(r.paid, c.paid_by == rebate_programme::none         ? 0.0
                                 : c.paid_by == rebate_programme::whole_home ? c.whole_home
                                                                             : c.electrification);
        EXPECT_EQ(r.whole_home_words == nullptr, c.whole_home > 0.0);
    }
}

TEST(Rebates, TheHouseholdCapAndTheBands) {
    // the two electrification caps add to $9,600, under the household's
    // $14,000, which the upgrades modelled here never reach
    rebate_package p = {income_band::low, 1e6, 1e6, true, 1e6, NAN, false};
    EXPECT_DOUBLE_EQ(thermopt::electrification_rebate(p), 9600.0);
    EXPECT_LE(thermopt::electrification_rebate(p), 14000.0);
    EXPECT_EQ(thermopt::income_band_named("low"), income_band::low);
    EXPECT_EQ(thermopt::income_band_named("moderate"), income_band::moderate);
    EXPECT_EQ(thermopt::income_band_named("high"), income_band::high);
    EXPECT_EQ(thermopt::income_band_named("Low"), income_band::none);
    EXPECT_EQ(thermopt::income_band_named(nullptr), income_band::none);
    // why the whole-home rebates pay nothing, in words
    p.band = income_band::moderate;
    EXPECT_STREQ(thermopt::rebates_of(p).whole_home_words, "no whole yearly use known");
    p.savings_share = 0.5;
    EXPECT_STREQ(thermopt::rebates_of(p).whole_home_words,
                 "the model is not calibrated to the bills");
    p.calibrated = true;
    p.savings_share = 0.1;
    EXPECT_STREQ(thermopt::rebates_of(p).whole_home_words, "savings below 20 %");
}

}  // namespace

namespace {

// A plan's rebates: a heat pump in place of oil, the envelope measures
// beside it; the whole-home share from the home's whole use.
TEST(Rebates, OfAPlansPackage) {
    thermopt::link h = thermopt::default_answers;
    h.daytime_temp = 68;
    h.fuel_type = 4;
    h.heat_type = 5;
    h.furnace_age = 3;
    h.last_tune_up = 1;
    h.drafts = 4;
    h.square_feet = 4000;
    h.story_height = 2.0F;
    h.heating_zone = 1;
    thermopt::prices costs = thermopt::default_prices;
    thermopt::apply_price_set(*thermopt::price_set_named("us-2022"), costs);
    thermopt::audit_result result;
    thermopt::audit(h, costs, result);
    thermopt::plan_inputs inputs = thermopt::default_plan_inputs;
    thermopt::work_plan plan;
    // no income band: no rebate, and no figure
    thermopt::make_plan(result, inputs, plan);
    ASSERT_EQ(plan.system, thermopt::measure_count + thermopt::heat_pump);
    EXPECT_EQ(plan.rebates.paid_by, rebate_programme::none);
    EXPECT_TRUE(std::isnan(plan.package_rebate));
    EXPECT_TRUE(std::isnan(plan.package_net_cost));
    inputs.income = income_band::moderate;
    thermopt::make_plan(result, inputs, plan);
    double envelope = 0.0;
    for (int k = 0; k < plan.line_count; ++k) {
        const int m = plan.lines[k].measure;
        envelope += m == 0 || m == 1 || m == 3 || m == 4 ? plan.lines[k].cost : 0.0;
    }
    const double pump = std::fmin(8000.0, 0.5 * costs.heat_pump);
    EXPECT_DOUBLE_EQ(plan.rebates.electrification, pump + std::fmin(1600.0, 0.5 * envelope));
    EXPECT_EQ(plan.rebates.paid_by, rebate_programme::electrification);
    EXPECT_DOUBLE_EQ(plan.package_net_cost, plan.package_cost - plan.package_rebate);
    // the whole use known and calibrated: s is the site energy saved over it
    const double saved =
        seasonal_total(result.actual_losses) - (plan.seasonal_cost_after / costs.electricity);
    inputs.whole_use_kj = saved / 0.5;
    inputs.calibrated = true;
    thermopt::make_plan(result, inputs, plan);
    EXPECT_NEAR(plan.savings_share, 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(plan.rebates.whole_home, 4000.0);
    EXPECT_EQ(plan.rebates.whole_home_words, nullptr);
}

}  // namespace
