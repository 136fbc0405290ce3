// The work plan: ledgers worked out here from the recomputed losses of the
// houses they pass through, the economic items, and the plan's columns.
#include "thermopt/plan.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "thermopt.h"

namespace {

using namespace thermopt;

// The house as it stands and the ideal house of a valid audit, rebuilt from
// its answers as given.
house_variants houses_of(const audit_result& r) {
    // Each unheated room adds 120 square feet before the variants are built: 1,000 square feet
    // with two such rooms goes in as 1,240. The sum is made on a copy, so r.answers stays as
    // given, and it must still fit 16 bits after the cast.
    thermopt::link shell = r.answers;
    shell.square_feet = static_cast<std::int16_t>(shell.square_feet + 120 * shell.unheated_rooms);
    house_variants h;
    build_variants(shell, r.costs, h);
    return h;
}

// Each measure done by hand: the components that the ideal house replaces.
void done(int index, const building& ideal, building& b) {
    // The case numbers are positions in the measures table, so a change to the table's order must
    // be made here too. An index that matches no case, -1 included, falls to the thermostat.
    switch (index) {
    case 0:
        b.roof_rm = ideal.roof_rm;
        break;
    case 1:
        b.wall_rm = ideal.wall_rm;
        break;
    case 2:
        // Both areas have to change together. With the single glazing left in place, the house
        // would have its old windows and the ideal ones at once.
        b.single_window_area = 0.0;
        b.double_window_area = ideal.double_window_area;
        break;
    case 3:
        b.floor_rm = ideal.floor_rm;
        break;
    case 4:
        b.infiltration = ideal.infiltration;
        break;
    case 5:
        b.furnace_efficiency = ideal.furnace_efficiency;
        break;
    default:
        // The two temperatures are fixed figures, while the degree days come from the ideal house.
        b.daytime_temp = 65.0;
        b.nighttime_temp = 55.0;
        b.adj_degree_days = ideal.adj_degree_days;
    }
}

// The furnace's loss is one of the seven terms of the sum, so no division by its efficiency
// follows.
double season_dollars(const building& b) {
    const seasonal_losses l = recomputed_losses(b);
    return (l.roof + l.wall + l.window + l.floor + l.infiltration + l.setback + l.furnace) *
           b.energy_cost;
}

// The present-value factor in closed form, the sum of a geometric series.
double closed_form_factor(double d, double e, int years) {
    // r is what one year does to the worth of a yearly saving: escalation raises it, discounting
    // lowers it. At 3 percent with no escalation r is 1/1.03, and three years sum to 2.828611.
    // With equal rates r is 1 and the closed form would be 0/0, so the factor is then the number
    // of years.
    const double r = (1.0 + e / 100.0) / (1.0 + d / 100.0);
    return r == 1.0 ? years : r * (1.0 - std::pow(r, years)) / (1.0 - r);
}

int measure_index(const char* name) {
    for (int i = 0; i < measure_count; ++i) {
        if (std::strcmp(measures[i].name, name) == 0) {
            return i;
        }
    }
    // A misspelt name in a case gives -1, which the caller must compare with the plan's index
    // before it hands the result to done().
    return -1;
}

// The tolerance is one part in 10^9, about 5.6e-7 on a cost of 558.54. The added 1e-12 keeps it
// above zero where the wanted value is 0.
void expect_near_relative(double want, double got, const char* what) {
    EXPECT_NEAR(got, want, 1e-9 * std::fabs(want) + 1e-12) << what;
}

// One expected rejection: the name of a measure, as the measures table spells it, and the reason
// the plan must record for it.
struct left {
    const char* measure;
    measure_outcome outcome;
};

// Only the choice, its order and the reasons are written down in a case. The dollars and SIRs are
// recomputed in the test, so a new case needs no figures.
struct ledger_case {
    const char* name;
    thermopt::link answers;
    economics terms;
    std::vector<const char*> kept;  // in package order
    std::vector<left> left_out;     // eligible ones in the order tried, then the ineligible
};

// A case as the list of tests shows it: by its words, which stay the same from
// build to build, not by the bytes of its pointers.
void PrintTo(const ledger_case& c, std::ostream* out) { *out << c.name; }

thermopt::link with(std::initializer_list<std::pair<int, double>> changes) {
    thermopt::link s = default_answers;
    for (const auto& [item, value] : changes) {
        // Items are numbered from 1, the answers table from 0. Item 16, the story height, is a
        // float and is set by name, as the other branch writes through a pointer to a 16-bit
        // member. Items not listed keep their default answers.
        if (item == 16) {
            s.story_height = static_cast<float>(value);
        } else {
            s.*answers[item - 1].whole = static_cast<std::int16_t>(value);
        }
    }
    return s;
}

// Only the discount rate differs from the defaults; the escalation and the lifetimes stay, so a
// case built with it shows the effect of the rate alone.
economics at_rate(double d) {
    economics e = default_economics;
    e.discount_rate = d;
    return e;
}

using o = measure_outcome;

const ledger_case ledger_cases[] = {
    {"the default house",
     default_answers,
     default_economics,
     {"caulk_and_seal", "floor_insulation", "attic_insulation"},
     {{"setback_temp", o::saves_nothing},
      {"wall_insulation", o::saves_nothing},
      {"storm_windows", o::ineligible},
      {"furnace_tune", o::ineligible}}},
    // the tune-up pays alone (SIR 1.95) but not after the thermostat and the
    // sealing have cut the heat it works on; storm windows and the floor too
    {"a tune-up below 1 only in the package",
     with({{1, 96},
           {2, 75},
           {3, 15},
           {4, 4},
           {5, 74},
           {6, 3},
           {7, 2},
           {8, 3},
           {9, 2},
           {10, 1},
           {11, 3},
           {12, 2},
           {13, 1756},
           {14, 1},
           {15, 1},
           {16, 3},
           {17, 5}}),
     default_economics,
     {"setback_temp", "caulk_and_seal"},
     {{"storm_windows", o::sir_below_one},
      {"furnace_tune", o::sir_below_one},
      {"floor_insulation", o::sir_below_one},
      {"wall_insulation", o::saves_nothing},
      {"attic_insulation", o::ineligible}}},
    {"3.1 windows of single glazing, priced as 4",
     with({{13, 1130}, {5, 57}}),
     default_economics,
     {"floor_insulation", "caulk_and_seal", "storm_windows", "attic_insulation"},
     {{"setback_temp", o::saves_nothing},
      {"wall_insulation", o::saves_nothing},
      {"furnace_tune", o::ineligible}}},
    {"electric heat, untuned, gets no tune-up",
     with({{8, 4}, {10, 1}}),
     default_economics,
     {"caulk_and_seal", "floor_insulation", "attic_insulation"},
     {{"setback_temp", o::saves_nothing},
      {"wall_insulation", o::saves_nothing},
      {"storm_windows", o::ineligible},
      {"furnace_tune", o::ineligible}}},
    {"no discounting",
     default_answers,
     at_rate(0.0),
     {"caulk_and_seal", "floor_insulation", "attic_insulation"},
     {{"setback_temp", o::saves_nothing},
      {"wall_insulation", o::saves_nothing},
      {"storm_windows", o::ineligible},
      {"furnace_tune", o::ineligible}}},
    {"a discount rate of 20 % leaves the attic out",
     default_answers,
     at_rate(20.0),
     {"caulk_and_seal", "floor_insulation"},
     {{"attic_insulation", o::sir_below_one},
      {"setback_temp", o::saves_nothing},
      {"wall_insulation", o::saves_nothing},
      {"storm_windows", o::ineligible},
      {"furnace_tune", o::ineligible}}},
    // a cold floor in a warm zone: the attic alone would take the house's
    // whole heating need and more
    {"a measure after which the model finds no heating need",
     with({{1, 56},
           {2, 100},
           {3, 0},
           {4, 0},
           {5, 96},
           {6, 5},
           {7, 4},
           {8, 3},
           {9, 3},
           {10, 2},
           {11, 2},
           {12, 2},
           {13, 7999},
           {14, 3},
           {15, 2},
           {16, 2},
           {17, 6}}),
     default_economics,
     {"caulk_and_seal"},
     {{"attic_insulation", o::no_heating_need},
      {"wall_insulation", o::sir_below_one},
      {"floor_insulation", o::saves_nothing},
      {"setback_temp", o::saves_nothing},
      {"storm_windows", o::ineligible},
      {"furnace_tune", o::ineligible}}},
};

class Ledger : public ::testing::TestWithParam<ledger_case> {};

// Checks the plan against a second calculation in three passes: the measures taken singly, the
// package line by line, and what was left out. The savings and factors are worked out here through
// done(), season_dollars() and closed_form_factor(), while the costs are taken from the plan
// itself.
TEST_P(Ledger, IsWorkedOutFromTheRecomputedHouses) {
    const ledger_case& c = GetParam();
    audit_result r;
    audit(c.answers, default_prices, r);
    ASSERT_TRUE(r.valid);
    work_plan p;
    // The second input multiplies the savings; 1.0 leaves them as the model gives them, which the
    // unscaled figures below rely on.
    make_plan(r, {c.terms, 1.0}, p);
    ASSERT_EQ(p.reason, no_plan_reason::none);

    const house_variants h = houses_of(r);
    const double start = season_dollars(h.actual);
    expect_near_relative(start, p.seasonal_cost_before, "seasonal cost before");

    // each measure alone on the house as it stands
    for (int i = 0; i < measure_count; ++i) {
        // A fresh copy of the standing house for each measure keeps the savings of one out of the
        // next. The ineligible measures are checked too, since the plan gives them a stand-alone
        // SIR as well.
        building alone = h.actual;
        done(i, h.ideal, alone);
        const double factor = closed_form_factor(c.terms.discount_rate, c.terms.escalation,
                                                 static_cast<int>(c.terms.*lifetime_item(i).value));
        // Present value of the yearly savings over cost. A measure that saves nothing comes out at
        // zero or below, and the plan must report that same figure, not a clipped one.
        const double sir = (start - season_dollars(alone)) * factor / p.measures[i].cost;
        expect_near_relative(sir, p.measures[i].sir_alone, measures[i].name);
    }

    // then the kept ones one after the other
    ASSERT_EQ(p.line_count, static_cast<int>(c.kept.size()));
    // This house is carried from line to line, so a saving is what the measure still adds after
    // those before it. That is how a measure with an SIR above 1 alone can fall below 1 in the
    // package.
    building house = h.actual;
    double before = start;
    double cost = 0.0;
    double savings = 0.0;
    double present_value = 0.0;
    for (int k = 0; k < p.line_count; ++k) {
        const ledger_line& line = p.lines[k];
        const int i = measure_index(c.kept[k]);
        // Stops the test before done() is given a wrong index; from there on the houses would
        // differ and the later figures would say nothing.
        ASSERT_EQ(line.measure, i) << "line " << k;
        done(i, h.ideal, house);
        const double after = season_dollars(house);
        const double factor = closed_form_factor(c.terms.discount_rate, c.terms.escalation,
                                                 static_cast<int>(c.terms.*lifetime_item(i).value));
        const double saved = before - after;
        cost += line.cost;
        savings += saved;
        present_value += saved * factor;
        expect_near_relative(saved, line.yearly_savings, c.kept[k]);
        expect_near_relative(saved * factor / line.cost, line.sir, c.kept[k]);
        // The bound belongs to the kept side: an SIR of exactly 1 passes.
        EXPECT_GE(line.sir, 1.0);
        expect_near_relative(cost, line.total_cost, "running cost");
        expect_near_relative(savings, line.total_yearly_savings, "running savings");
        // The running SIR is all present value so far over all cost so far, not a mean of the
        // lines' SIRs. In the default house the first two lines give (9.0624 * 75.00 + 4.8502 *
        // 185.80) / 260.80, about 6.06, where the plain mean would be 6.96.
        expect_near_relative(present_value / cost, line.total_sir, "running SIR");
        before = after;
    }
    // With an empty package the loop does not run, and the cost after must equal the cost before.
    expect_near_relative(before, p.seasonal_cost_after, "seasonal cost after");
    expect_near_relative(cost, p.package_cost, "package cost");
    // An empty package has no cost, so its SIR would be 0/0 here; the column test below covers
    // that case.
    if (p.line_count > 0) {
        expect_near_relative(present_value / cost, p.package_sir, "package SIR");
    }

    // The count comes first for the same reason as with the kept lines: c.left_out is indexed by
    // the plan's positions.
    ASSERT_EQ(p.left_out_count, static_cast<int>(c.left_out.size()));
    for (int k = 0; k < p.left_out_count; ++k) {
        EXPECT_STREQ(measures[p.left_out[k]].name, c.left_out[k].measure) << "left out " << k;
        EXPECT_EQ(p.measures[p.left_out[k]].outcome, c.left_out[k].outcome)
            << c.left_out[k].measure;
    }
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, so the spaces and
// punctuation are dropped: "no discounting" becomes "nodiscounting". Two cases must still differ
// after that, since the names have to be unique.
INSTANTIATE_TEST_SUITE_P(Houses, Ledger, ::testing::ValuesIn(ledger_cases),
                         [](const ::testing::TestParamInfo<ledger_case>& info) {
                             std::string name;
                             for (const char* at = info.param.name; *at != '\0'; ++at) {
                                 // The cast matters because isalnum is undefined for a negative
                                 // char.
                                 if (std::isalnum(static_cast<unsigned char>(*at)) != 0) {
                                     name += *at;
                                 }
                             }
                             return name;
                         });

// Fixed figures, unlike the ledger cases, so an error shared by the library's recomputed losses
// and this file's use of them still shows. The tolerances are half of the last digit given. The
// figures also agree among themselves: 558.54 less 166.94 is 391.60, and the three costs add up to
// 483.76.
TEST(Plan, TheDefaultHouseGivesTheFiguresOfItsWorkedExample) {
    audit_result r;
    audit(default_answers, r);
    work_plan p;
    make_plan(r, default_plan_inputs, p);
    ASSERT_EQ(p.line_count, 3);
    const double costs[] = {75.00, 185.80, 222.96};
    const double savings[] = {79.68, 60.57, 26.69};
    const double sirs[] = {9.0624, 4.8502, 1.7810};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(p.lines[k].cost, costs[k], 0.005);
        EXPECT_NEAR(p.lines[k].yearly_savings, savings[k], 0.005);
        EXPECT_NEAR(p.lines[k].sir, sirs[k], 0.00005);
    }
    EXPECT_NEAR(p.package_cost, 483.76, 0.005);
    EXPECT_NEAR(p.package_yearly_savings, 166.94, 0.005);
    EXPECT_NEAR(p.package_sir, 4.0887, 0.00005);
    EXPECT_NEAR(p.seasonal_cost_before, 558.54, 0.005);
    EXPECT_NEAR(p.seasonal_cost_after, 391.60, 0.005);
    // the walls save a little less than nothing: the ideal wall is the weaker
    EXPECT_NEAR(p.measures[1].yearly_savings_alone, -0.48, 0.005);
    EXPECT_STREQ(p.fuel_unit, "therms");
    // 79.68 dollars of gas at 5.7e-06 a kJ, 105,505.6 kJ a therm
    expect_near_relative(p.lines[0].yearly_savings / (5.7e-06 * 105505.6),
                         p.lines[0].yearly_fuel_savings, "therms");
    EXPECT_STREQ(p.measures[2].ineligible_words, "less single glazing than one window");
    EXPECT_STREQ(p.measures[5].ineligible_words, "tuned within two years");
}

// The tolerance is half of the sixth decimal. The row with 3 and 2 percent has a yearly ratio of
// 1.02/1.03, and the row with two zero rates must give plain years, 7.0, where a closed form would
// divide by zero.
TEST(Plan, PresentValueFactorsAreThoseOfTheTables) {
    const struct {
        double d, e;
        int years;
        double factor;
    } cases[] = {
        {3, 0, 3, 2.828611},   {3, 0, 10, 8.530203},  {3, 0, 15, 11.937935},
        {3, 0, 20, 14.877475}, {3, 2, 20, 18.081229}, {0, 0, 7, 7.0},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(present_value_factor(c.d, c.e, c.years), c.factor, 5e-7)
            << c.d << " " << c.e << " " << c.years;
    }
}

// Equal stand-alone SIRs go in the report's order: the floor's cost is set
// so that its SIR is the sealing's to the bit, and the floor comes first.
TEST(Plan, ATieOnSirGoesInTheReportsOrder) {
    audit_result r;
    audit(default_answers, r);
    economics e = default_economics;
    // Twenty years gives the sealing the floor's factor, 14.877475 at 3 percent. The worked
    // example shows the sealing's usual one: 9.0624 * 75.00 / 79.68 is 8.530, that of ten years.
    e.caulk_and_seal_lifetime = 20.0;
    work_plan p;
    make_plan(r, {e, 1.0}, p);
    // The target can be read once, before the search, because the floor's price does not enter the
    // sealing's SIR.
    const double wanted = p.measures[4].sir_alone;
    prices costs = default_prices;
    // Cost over price gives back the area. The next statement then solves SIR = savings * factor /
    // (area * price) for the price.
    const double floor_area = p.measures[3].cost / default_prices.floor_insulation;
    costs.floor_insulation = p.measures[3].yearly_savings_alone *
                             p.measures[3].present_value_factor / wanted / floor_area;
    bool tied = false;
    // Rounding can leave the solved price a few doubles away from an exact tie, so the search
    // moves it by one representable value at a time: up when the SIR is too high, down when too
    // low. On the pass that ties, the price moves once more, but r and p already hold the tied
    // plan.
    for (int step = 0; step < 64 && !tied; ++step) {
        audit(default_answers, costs, r);
        make_plan(r, {e, 1.0}, p);
        const double sir = p.measures[3].sir_alone;
        tied = sir == wanted;
        costs.floor_insulation =
            std::nextafter(costs.floor_insulation, sir > wanted ? INFINITY : -INFINITY);
    }
    // If 64 steps find no tie the test fails here, as the order checked below would then prove
    // nothing about ties.
    ASSERT_TRUE(tied);
    ASSERT_GE(p.line_count, 2);
    EXPECT_STREQ(measures[p.lines[0].measure].name, "floor_insulation");
    EXPECT_STREQ(measures[p.lines[1].measure].name, "caulk_and_seal");
}

TEST(Plan, ScaledSavingsScaleEverySirAndTheChoices) {
    audit_result r;
    audit(default_answers, r);
    work_plan plain;
    work_plan scaled;
    make_plan(r, default_plan_inputs, plain);
    // at half the savings the attic's 1.78 falls below 1
    make_plan(r, {default_economics, 0.5}, scaled);
    for (int i = 0; i < measure_count; ++i) {
        expect_near_relative(plain.measures[i].sir_alone * 0.5, scaled.measures[i].sir_alone,
                             measures[i].name);
        // Compared exactly: the scale applies to savings and must leave a cost untouched to the
        // last bit.
        EXPECT_EQ(plain.measures[i].cost, scaled.measures[i].cost);
    }
    // The floor stays in, since its package SIR of 4.8502 halves to 2.4251, still above 1.
    EXPECT_EQ(scaled.line_count, 2);
    EXPECT_EQ(scaled.measures[0].outcome, measure_outcome::sir_below_one);
    expect_near_relative(plain.lines[0].yearly_fuel_savings * 0.5,
                         scaled.lines[0].yearly_fuel_savings, "fuel saving");
}

TEST(Plan, WhereThereIsNone) {
    audit_result r;
    work_plan p;
    thermopt::link bad = default_answers;
    // Outside the accepted 40 to 100, so the audit itself is invalid.
    bad.daytime_temp = 200;
    audit(bad, r);
    make_plan(r, default_plan_inputs, p);
    EXPECT_EQ(p.reason, no_plan_reason::invalid_audit);
    // one that says it is valid, with a fuel no table has
    audit(default_answers, r);
    // Changed after the audit, so r still says it is valid and make_plan has to look at the fuel
    // itself.
    r.answers.fuel_type = 9;
    make_plan(r, default_plan_inputs, p);
    EXPECT_EQ(p.reason, no_plan_reason::invalid_audit);

    // a floor gaining heat from warmer ground outweighs every loss
    const thermopt::link warm = with({{1, 56},
                                      {2, 50},
                                      {3, 18},
                                      {4, 1},
                                      {5, 72},
                                      {8, 3},
                                      {9, 3},
                                      {11, 4},
                                      {13, 4552},
                                      {16, 1},
                                      {17, 6}});
    audit(warm, r);
    // The audit must be valid here, or the reason checked below could not be told apart from that
    // of a bad audit.
    ASSERT_TRUE(r.valid);
    EXPECT_TRUE(no_heating_need(r));
    make_plan(r, default_plan_inputs, p);
    EXPECT_EQ(p.reason, no_plan_reason::no_heating_need);
    EXPECT_EQ(p.line_count, 0);

    // A sound audit again, so that the refusals below can come only from the plan's inputs: a rate
    // above 20, a savings scale of zero, and one that is not a number. The last fails any ordered
    // comparison, so a test for "zero or less" alone would let it through.
    audit(default_answers, r);
    EXPECT_FALSE(no_heating_need(r));
    for (const plan_inputs& in :
         {plan_inputs{at_rate(21.0), 1.0}, plan_inputs{default_economics, 0.0},
          plan_inputs{default_economics, NAN}}) {
        make_plan(r, in, p);
        EXPECT_EQ(p.reason, no_plan_reason::bad_inputs);
    }
}

TEST(EconomicItems, AreAcceptedWithinTheirRangesAndNamedOutside) {
    const economic_item& rate = economic_items[0];
    const economic_item& escalation = economic_items[1];
    const economic_item& attic = lifetime_item(0);
    EXPECT_STREQ(attic.field, "attic_insulation_lifetime");
    EXPECT_EQ(first_rejected_economic(default_economics), -1);
    const struct {
        const economic_item& item;
        double value;
        const char* message;  // null where accepted
    } cases[] = {
        {rate, 0.0, nullptr},
        {rate, 20.0, nullptr},
        {rate, 20.0000001, "discount rate: 20.0000001 percent a year is outside 0 to 20"},
        {rate, -1.0, "discount rate: -1 percent a year is outside 0 to 20"},
        {rate, NAN, "discount rate: nan percent a year is outside 0 to 20"},
        {escalation, -10.0, nullptr},
        {escalation, 10.5, "fuel price escalation: 10.5 percent a year is outside -10 to 10"},
        {attic, 1.0, nullptr},
        {attic, 50.0, nullptr},
        {attic, 51.0, "lifetime of attic insulation: 51 years is outside 1 to 50"},
        {attic, 2.5, "lifetime of attic insulation: 2.5 years is not a whole number"},
        {attic, 0.0, "lifetime of attic insulation: 0 years is outside 1 to 50"},
    };
    // A row without a message must be accepted. The messages must print enough digits to show why
    // a value fails: 20.0000001 rounded to 20 would seem to lie inside the range.
    for (const auto& c : cases) {
        EXPECT_EQ(economic_accepted(c.item, c.value), c.message == nullptr)
            << c.item.field << " " << c.value;
        if (c.message != nullptr) {
            char text[160];
            (void)describe_economic(c.item, c.value, text, sizeof text);
            EXPECT_STREQ(text, c.message);
        }
    }
    economics e = default_economics;
    e.setback_temp_lifetime = 0.5;
    // The two rates come first and the lifetimes follow in the order of the measures, the
    // thermostat last: 2 + 7 - 1 is item 8.
    EXPECT_EQ(first_rejected_economic(e), 2 + measure_count - 1);
}

// The plan's columns through the one column table, as every writer reads it.
TEST(PlanColumns, HoldThePackageAndTheWarning) {
    const auto column = [](const char* name) -> const result_column& {
        for (const result_column& c : result_columns) {
            if (std::strcmp(c.name, name) == 0) {
                return c;
            }
        }
        // ADD_FAILURE records the miss and goes on, so a valid reference must still be returned;
        // the first column serves for that.
        ADD_FAILURE() << name;
        return result_columns[0];
    };
    const auto text = [&](const char* name, const result_sources& row) {
        char words[column_text_capacity];
        const int n = column(name).text(row, words, sizeof words);
        // A negative length means the column has no value. It is shown as "(none)" to keep it
        // apart from a value that is an empty text.
        return n < 0 ? std::string("(none)") : std::string(words, static_cast<std::size_t>(n));
    };
    audit_result r;
    work_plan p;
    audit(default_answers, r);
    make_plan(r, default_plan_inputs, p);
    // The row holds pointers, so the audits and plans made into r and p further down are read
    // through it without building it again.
    const result_sources row = {&r, &p, nullptr};
    EXPECT_EQ(text("package_measures", row), "caulk_and_seal floor_insulation attic_insulation");
    EXPECT_EQ(text("warning", row), "");
    EXPECT_EQ(column("package_sir").read(row), p.package_sir);
    EXPECT_EQ(column("floor_insulation_sir").read(row), p.measures[3].sir_alone);
    EXPECT_EQ(column("cost_after_package_dollars").read(row), p.seasonal_cost_after);
    double figures[result_column_count];
    read_columns(row, figures);
    for (int k = 0; k < result_column_count; ++k) {
        // A text column has no figure and reads as NaN in the array. A number column may be NaN
        // too, and since NaN never equals itself, that pair is accepted separately.
        if (result_columns[k].text != nullptr) {
            EXPECT_TRUE(std::isnan(figures[k])) << result_columns[k].name;
        } else {
            const double one = result_columns[k].read(row);
            EXPECT_TRUE(figures[k] == one || (std::isnan(one) && std::isnan(figures[k])))
                << result_columns[k].name;
        }
    }

    // a package with nothing in it has no SIR and no names
    economics dear = default_economics;
    // At 20 percent the attic already drops out, as in the ledger case; the two prices remove the
    // rest. Ten years at that rate give a factor of about 4.19, so sealing that saves 79.68 a year
    // is worth some 334 dollars against 10,000.
    dear.discount_rate = 20.0;
    prices costs = default_prices;
    costs.caulk_and_seal = 10000.0;
    costs.floor_insulation = 100.0;
    audit(default_answers, costs, r);
    make_plan(r, {dear, 1.0}, p);
    ASSERT_EQ(p.line_count, 0);
    EXPECT_EQ(text("package_measures", row), "");
    EXPECT_TRUE(std::isnan(column("package_sir").read(row)));
    // An empty package costs a known amount, zero, so this column is a number while the SIR, with
    // no cost to divide by, is not.
    EXPECT_EQ(column("package_cost_dollars").read(row), 0.0);

    // no heating need: the warning, and no plan
    audit(with({{1, 56},
                {2, 50},
                {3, 18},
                {4, 1},
                {5, 72},
                {8, 3},
                {9, 3},
                {11, 4},
                {13, 4552},
                {16, 1},
                {17, 6}}),
          r);
    make_plan(r, default_plan_inputs, p);
    EXPECT_EQ(text("warning", row), "no_heating_need");
    // No plan at all gives "(none)", where the empty package above gave an empty text; a reader of
    // the columns can tell the two apart.
    EXPECT_EQ(text("package_measures", row), "(none)");
    EXPECT_TRUE(std::isnan(column("attic_insulation_sir").read(row)));
    // a front-end that made no plan reads none
    EXPECT_TRUE(std::isnan(column("package_cost_dollars").read({&r, nullptr, nullptr})));
}

}  // namespace
