// The rebates' arithmetic on a table of cases: the caps, the shares by
// income, the whole-home steps at 20 % and 35 %, the household's $14,000,
// and the larger programme paid.
#include "thermopt/rebates.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "heat_pump_house.h"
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
    thermopt::link h = thermopt_test::heat_pump_house();
    thermopt::prices costs = thermopt_test::prices_of_2022();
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

namespace {

using thermopt::plan_measure_count;

// The oil house of OfAPlansPackage, whose package ends in a heat pump, with
// its attic and floor insulation's unit costs times `envelope_factor`.
thermopt::audit_result oil_house(double envelope_factor) {
    thermopt::link h = thermopt_test::heat_pump_house();
    thermopt::prices costs = thermopt_test::prices_of_2022();
    costs.attic_insulation *= envelope_factor;
    costs.floor_insulation *= envelope_factor;
    thermopt::audit_result result;
    thermopt::audit(h, costs, result);
    return result;
}

// The plan's measures by index, as the cases name them.
constexpr int attic = 0;
constexpr int storm = 2;
constexpr int floor_ins = 3;
constexpr int caulk = 4;
constexpr int setback = 6;
constexpr int pump = thermopt::measure_count + thermopt::heat_pump;

// The typed rebates and the statute's, line by line. The built-in gas house
// keeps caulking and sealing ($75), floor ($185.80) and attic insulation
// ($222.96); the oil house those for $75, $371.60 and $445.92, the setback
// thermostat ($80) and a heat pump ($14,247). Each line's rebate is given in
// cents as worked out by hand: a typed one is the line's own, up to its
// cost; the electrification rebates' heat pump part is the heat pump's and
// their envelope part is shared by the insulation and air sealing in
// proportion to cost, the whole-home rebates by every line not typed, each
// share in whole cents with the cents left over to the largest remainders.
TEST(Rebates, LineByLineOnATableOfCases) {
    const double nan = NAN;
    struct line_rebate {
        int measure;
        double dollars;
    };
    const struct {
        const char* what;
        bool oil;
        double envelope_factor;
        income_band band;
        bool whole_use;  // the whole use known (s = 0.5) and the model calibrated
        std::vector<line_rebate> typed;
        std::vector<line_rebate> lines;  // every kept line's rebate
        double package;                  // the package's rebate
        rebate_programme paid_by;
    } cases[] = {
        {"no income band, none typed: no figure",
         false,
         1.0,
         income_band::none,
         false,
         {},
         {{caulk, nan}, {floor_ins, nan}, {attic, nan}},
         nan,
         rebate_programme::none},
        {"one typed, no income band: that line alone",
         false,
         1.0,
         income_band::none,
         false,
         {{attic, 100.0}},
         {{caulk, 0.0}, {floor_ins, 0.0}, {attic, 100.0}},
         100.0,
         rebate_programme::none},
        {"typed over its cost: paid up to the cost",
         false,
         1.0,
         income_band::none,
         false,
         {{attic, 1000.0}},
         {{caulk, 0.0}, {floor_ins, 0.0}, {attic, 222.96}},
         222.96,
         rebate_programme::none},
        {"typed over a cost in fractions of a cent: the whole cost, nothing left to pay",
         true,
         1.001,
         income_band::none,
         false,
         {{attic, 1000.0}},
         {{caulk, 0.0}, {setback, 0.0}, {floor_ins, 0.0}, {attic, 445.92 * 1.001}, {pump, 0.0}},
         446.37,
         rebate_programme::none},
        {"typed for a measure left out: nothing paid, the figures given",
         false,
         1.0,
         income_band::none,
         false,
         {{storm, 300.0}},
         {{caulk, 0.0}, {floor_ins, 0.0}, {attic, 0.0}},
         0.0,
         rebate_programme::none},
        {"moderate: half of each envelope line",
         false,
         1.0,
         income_band::moderate,
         false,
         {},
         {{caulk, 37.50}, {floor_ins, 92.90}, {attic, 111.48}},
         241.88,
         rebate_programme::electrification},
        {"moderate, attic typed: the statute's half of the other two",
         false,
         1.0,
         income_band::moderate,
         false,
         {{attic, 50.0}},
         {{caulk, 37.50}, {floor_ins, 92.90}, {attic, 50.0}},
         180.40,
         rebate_programme::electrification},
        {"low, caulking typed as 0: it gets nothing, the others all their cost",
         false,
         1.0,
         income_band::low,
         false,
         {{caulk, 0.0}},
         {{caulk, 0.0}, {floor_ins, 185.80}, {attic, 222.96}},
         408.76,
         rebate_programme::electrification},
        {"moderate, a heat pump for oil: its half, the envelope's half, none for the thermostat",
         true,
         1.0,
         income_band::moderate,
         false,
         {},
         {{caulk, 37.50}, {setback, 0.0}, {floor_ins, 185.80}, {attic, 222.96}, {pump, 7123.50}},
         7569.76,
         rebate_programme::electrification},
        {"low: the heat pump up to $8,000, the envelope's whole cost under $1,600",
         true,
         1.0,
         income_band::low,
         false,
         {},
         {{caulk, 75.0}, {setback, 0.0}, {floor_ins, 371.60}, {attic, 445.92}, {pump, 8000.0}},
         8892.52,
         rebate_programme::electrification},
        {"low, the envelope over $1,600: the cap shared by cost, cents to the largest remainders",
         true,
         3.0,
         income_band::low,
         false,
         {},
         {{caulk, 47.48}, {setback, 0.0}, {floor_ins, 705.69}, {attic, 846.83}, {pump, 8000.0}},
         9600.0,
         rebate_programme::electrification},
        {"high, s of 50 %: the whole-home $4,000 shared by cost over every line",
         true,
         1.0,
         income_band::high,
         true,
         {},
         {{caulk, 19.71}, {setback, 21.03}, {floor_ins, 97.66}, {attic, 117.20}, {pump, 3744.40}},
         4000.0,
         rebate_programme::whole_home},
        {"high, s of 50 %, the heat pump typed: half the others' cost, the typed one",
         true,
         1.0,
         income_band::high,
         true,
         {{pump, 5000.0}},
         {{caulk, 37.50}, {setback, 40.0}, {floor_ins, 185.80}, {attic, 222.96}, {pump, 5000.0}},
         5486.26,
         rebate_programme::whole_home},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const thermopt::audit_result result = oil_house(c.envelope_factor);
        thermopt::audit_result gas;
        thermopt::audit(thermopt::default_answers, thermopt::default_prices, gas);
        const thermopt::audit_result& r = c.oil ? result : gas;
        thermopt::plan_inputs inputs = thermopt::default_plan_inputs;
        thermopt::work_plan bare;
        thermopt::make_plan(r, inputs, bare);
        if (c.whole_use) {
            // s: the site energy the package saves over the whole use
            const double saved =
                seasonal_total(r.actual_losses) - bare.seasonal_cost_after / r.costs.electricity;
            inputs.whole_use_kj = saved / 0.5;
            inputs.calibrated = true;
        }
        inputs.income = c.band;
        for (const line_rebate& t : c.typed) {
            inputs.rebates[t.measure] = {true, t.dollars};
        }
        thermopt::work_plan plan;
        thermopt::make_plan(r, inputs, plan);
        ASSERT_EQ(plan.line_count, static_cast<int>(c.lines.size()));
        EXPECT_EQ(plan.rebates.paid_by, c.paid_by);
        long long cents = 0;
        for (int k = 0; k < plan.line_count; ++k) {
            const thermopt::ledger_line& l = plan.lines[k];
            SCOPED_TRACE(thermopt::plan_measure_name(l.measure));
            // ranked, kept and priced on the full cost, as without rebates
            EXPECT_EQ(l.measure, bare.lines[k].measure);
            EXPECT_EQ(l.cost, bare.lines[k].cost);
            EXPECT_EQ(l.sir, bare.lines[k].sir);
            EXPECT_EQ(l.total_sir, bare.lines[k].total_sir);
            double expected = -1.0;
            for (const line_rebate& e : c.lines) {
                expected = e.measure == l.measure ? e.dollars : expected;
            }
            if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(l.rebate));
                EXPECT_TRUE(std::isnan(l.net_cost));
                EXPECT_TRUE(std::isnan(l.net_payback_years));
                continue;
            }
            EXPECT_NEAR(l.rebate, expected, 1e-9);
            // whole cents or the whole cost, at most the cost, and the
            // payback on what is left
            if (l.rebate != l.cost) {
                EXPECT_NEAR(l.rebate * 100.0, std::round(l.rebate * 100.0), 1e-6);
            }
            EXPECT_LE(l.rebate, l.cost);
            EXPECT_NEAR(l.net_cost, l.cost - l.rebate, 1e-9);
            EXPECT_NEAR(l.net_payback_years, l.net_cost / l.yearly_savings, 1e-12);
            cents += std::llround(l.rebate * 100.0);
        }
        if (std::isnan(c.package)) {
            EXPECT_TRUE(std::isnan(plan.package_rebate));
            EXPECT_TRUE(std::isnan(plan.package_net_cost));
            EXPECT_TRUE(std::isnan(plan.package_net_payback_years));
            continue;
        }
        // the lines add up to the package to the cent
        EXPECT_NEAR(plan.package_rebate, c.package, 1e-9);
        EXPECT_EQ(cents, std::llround(plan.package_rebate * 100.0));
        EXPECT_NEAR(plan.package_net_cost, plan.package_cost - plan.package_rebate, 1e-9);
        EXPECT_NEAR(plan.package_net_payback_years,
                    plan.package_net_cost / plan.package_yearly_savings, 1e-12);
        EXPECT_EQ(plan.package_sir, bare.package_sir);
    }
}

// A typed rebate that is no number, below 0 or past $1,000,000 leaves the
// house without a plan, as an economic item out of range does.
TEST(Rebates, TypedOutOfRangeIsNoPlan) {
    thermopt::audit_result result;
    thermopt::audit(thermopt::default_answers, thermopt::default_prices, result);
    const struct {
        double dollars;
        bool accepted;
    } cases[] = {{0.0, true},         {1e6, true},  {-0.01, false},
                 {1e6 + 0.01, false}, {NAN, false}, {INFINITY, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dollars);
        EXPECT_EQ(thermopt::typed_rebate_accepted(c.dollars), c.accepted);
        thermopt::plan_inputs inputs = thermopt::default_plan_inputs;
        inputs.rebates[storm] = {true, c.dollars};
        thermopt::work_plan plan;
        thermopt::make_plan(result, inputs, plan);
        EXPECT_EQ(plan.reason, c.accepted ? thermopt::no_plan_reason::none
                                          : thermopt::no_plan_reason::bad_inputs);
    }
    // one not given is not read
    thermopt::plan_inputs inputs = thermopt::default_plan_inputs;
    inputs.rebates[storm] = {false, -5.0};
    thermopt::work_plan plan;
    thermopt::make_plan(result, inputs, plan);
    EXPECT_EQ(plan.reason, thermopt::no_plan_reason::none);
}

}  // namespace

namespace {

// The page's decision names the package's cost after the rebates and who
// pays them; its ledger gives each line's rebate, net cost and payback, a
// typed rebate cut to its cost is said so, and without rebates the page has
// none of it.
TEST(Rebates, OnThePage) {
    thermopt::audit_result result;
    thermopt::audit(thermopt::default_answers, thermopt::default_prices, result);
    const struct {
        const char* what;
        income_band band;
        double attic;  // the rebate typed for attic insulation; NaN none
        const char* decision;
        const char* ledger;  // in the ledger, or in the Rebates paragraphs
    } cases[] = {
        {"none", income_band::none, NAN, "times over their lives.</p>", nullptr},
        {"the statute's", income_band::moderate, NAN,
         "times over their lives; after $242 of rebates (the electrification rebates), they "
         "cost you $242.</p>",
         "<td class=\"n\">$111.48</td><td class=\"n\">$111.48</td><td class=\"n\">4.2 "
         "years</td>"},
        {"typed and the statute's", income_band::moderate, 50.0,
         "; after $180 of rebates (the electrification rebates and those given by measure), "
         "they cost you $303.</p>",
         "attic insulation $50.00."},
        {"typed over its cost", income_band::none, 1000.0,
         "; after $223 of rebates (the rebates given by measure), they cost you $261.</p>",
         "attic insulation $1,000.00, more than its cost: paid up to it, $222.96"},
        {"a band that pays nothing", income_band::high, NAN, "; no rebate pays for them.</p>",
         "<b>$0.00</b>"},
    };
    static char page[thermopt::page_capacity];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        thermopt::plan_inputs inputs = thermopt::default_plan_inputs;
        inputs.income = c.band;
        if (!std::isnan(c.attic)) {
            inputs.rebates[attic] = {true, c.attic};
        }
        thermopt::work_plan plan;
        thermopt::make_plan(result, inputs, plan);
        const int n = thermopt::render_page(result, plan, page, sizeof page);
        ASSERT_GT(n, 0);
        const std::string text(page, static_cast<std::size_t>(n));
        EXPECT_NE(text.find(c.decision), std::string::npos);
        const bool rebates = c.ledger != nullptr;
        EXPECT_EQ(text.find("Payback on net cost") != std::string::npos, rebates);
        EXPECT_EQ(text.find("<h3>Rebates</h3>") != std::string::npos, rebates);
        if (rebates) {
            EXPECT_NE(text.find(c.ledger), std::string::npos);
        }
    }
}

}  // namespace
