// audit_house: which parts a request gets and why the others are absent, its
// parts those of the steps called one by one, and a result record used again.
#include "thermopt/house.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bills_fixture.h"

namespace {

using thermopt::house_part;
using thermopt::ranges_wanted;

// Room for the draws of one house.
struct room {
    // All three vectors are sized from the draws and never resized afterwards, so the pointers
    // that space() hands out stay good for as long as the room lives. With 0 draws they are empty,
    // which is enough for a request that draws nothing.
    std::vector<thermopt::link> houses;
    std::vector<std::uint32_t> strata;
    std::vector<double> figures;
    explicit room(int draws)
        : houses(static_cast<std::size_t>(draws)),
          strata(static_cast<std::size_t>(draws)),
          figures(static_cast<std::size_t>(draws) * thermopt::range_workspace_columns) {}
    // The workspace borrows the room's storage and owns nothing, so the room has to outlive the
    // call that uses it. The size goes along with the pointers, which is how audit_house can tell
    // that 99 houses are too few for 100 draws.
    thermopt::house_workspace space() {
        return {{houses.data(), strata.data(), figures.data(), houses.size()}};
    }
};

// The house the bills were made from has drafts 3; the survey says 2.
thermopt::link drafty() {
    thermopt::link house = thermopt::default_answers;
    // The one answer that differs from default_answers. Bills made from this house don't fit the
    // survey as given, so a calibration that starts from the defaults has something to change.
    house.drafts = 3;
    return house;
}

const thermopt::bill_set& gas_bills() {
    // Built at the first call and kept to the end of the program, so a request can hold the
    // address of the set without owning it, and tests that share the bills don't make them again.
    static const thermopt::bill_set bills =
        thermopt_test::house_bills(drafty(), thermopt::bill_fuel::gas, 7);
    return bills;
}

const thermopt::bill_set& electric_bills() {
    static const thermopt::bill_set bills =
        thermopt_test::house_bills(drafty(), thermopt::bill_fuel::electricity, 7);
    return bills;
}

std::string page_of(const thermopt::house_result& house) {
    std::string text(thermopt::ranged_page_capacity, '\0');
    // A return of zero or less leaves an empty string. The tests read that as "no page", so a
    // house that can't be rendered needs no separate flag.
    const int n = thermopt::render_page(house, text.data(), text.size());
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

std::vector<double> columns(const thermopt::house_result& house) {
    // read_columns gets a bare pointer without a length, so the vector must have its full
    // result_column_count of figures before the call.
    std::vector<double> figures(thermopt::result_column_count);
    thermopt::read_columns(house, figures.data());
    return figures;
}

// Figures the same bit for bit, NaN where either is.
void expect_same(const std::vector<double>& a, const std::vector<double>& b) {
    // The assertion leaves this helper but not the test that called it. It has to come first,
    // since the loop reads b at the indices of a.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t k = 0; k < a.size(); ++k) {
        // Comparing bytes lets a NaN match the same NaN, which == would never do; it also tells
        // 0.0 from -0.0. The index names the column in a failure, so both vectors must be in the
        // order of result_columns.
        EXPECT_EQ(std::memcmp(&a[k], &b[k], sizeof a[k]), 0) << thermopt::result_columns[k].name;
    }
}

TEST(AuditHouse, EachPartMadeOrAbsentWithItsReason) {
    struct request_case {
        const char* what;
        thermopt::link answers;
        const thermopt::bill_set* bills;
        bool plan;
        ranges_wanted drawn;
        const char* range;  // a range of the attic's insulation as values, or null
        int room;           // houses in the workspace
        // False in this table exactly where a part that was asked for is refused: an invalid
        // survey, refused bills, a refused range or no room. A part that was not asked for doesn't
        // make the call fail.
        bool returned;
        house_part calibration;
        house_part plan_state;
        house_part ranges;
    };
    thermopt::link too_small = thermopt::default_answers;
    // Below the 100 square feet that the validity check in the loop goes by. The other rows keep
    // the default area or drafty()'s, which is the same.
    too_small.square_feet = 50;
    // The rows show how far a refusal reaches. Refused bills take the plan and the ranges with
    // them, while a refused range or a small workspace leaves the plan made. An invalid survey
    // still gets a plan record, one that holds the reason why there is no plan.
    const request_case cases[] = {
        {"the built-in house", thermopt::default_answers, nullptr, true, ranges_wanted::none,
         nullptr, 0, true, house_part::not_asked, house_part::made, house_part::not_asked},
        {"no plan wanted", thermopt::default_answers, nullptr, false, ranges_wanted::none, nullptr,
         0, true, house_part::not_asked, house_part::not_asked, house_part::not_asked},
        {"calibrated, drawn for the columns", drafty(), &gas_bills(), true, ranges_wanted::columns,
         nullptr, 100, true, house_part::made, house_part::made, house_part::made},
        {"an invalid survey", too_small, &gas_bills(), true, ranges_wanted::page, nullptr, 100,
         false, house_part::invalid_survey, house_part::made, house_part::invalid_survey},
        {"bills of another fuel", thermopt::default_answers, &electric_bills(), true,
         ranges_wanted::page, nullptr, 100, false, house_part::bills_refused,
         house_part::bills_refused, house_part::bills_refused},
        {"a range that does not hold its answer", thermopt::default_answers, nullptr, true,
         ranges_wanted::page, "10:12", 100, false, house_part::not_asked, house_part::made,
         house_part::range_refused},
        {"ranges checked only", thermopt::default_answers, nullptr, true, ranges_wanted::checked,
         nullptr, 0, true, house_part::not_asked, house_part::made, house_part::checked},
        {"a range refused when only checked", thermopt::default_answers, nullptr, true,
         ranges_wanted::checked, "10:12", 0, false, house_part::not_asked, house_part::made,
         house_part::range_refused},
        {"a workspace too small", thermopt::default_answers, nullptr, true, ranges_wanted::page,
         nullptr, 99, false, house_part::not_asked, house_part::made, house_part::no_room},
    };
    for (const request_case& c : cases) {
        SCOPED_TRACE(c.what);
        thermopt::house_request q = thermopt::default_house_request();
        q.answers = c.answers;
        q.bills = c.bills;
        q.plan = c.plan;
        q.drawn = c.drawn;
        // With 100 draws a room of 100 is just enough and one of 99 is refused. The rows with a
        // room of 0 still succeed, because they draw nothing or only have their ranges checked.
        q.ranges.draws = 100;
        // The text in the row is not parsed; being non-null it only asks for the range. The bounds
        // are written out again here, so a row with other bounds needs this assignment changed
        // too.
        if (c.range != nullptr) {
            q.ranges.ranges[2] = {thermopt::range_form::values, 10, 12};
        }
        room r(c.room);
        auto house = std::make_unique<thermopt::house_result>();
        // An expectation and not an assertion, since false is the right answer in several rows and
        // the states must be looked at after a refusal as well.
        EXPECT_EQ(thermopt::audit_house(q, r.space(), *house), c.returned);
        EXPECT_EQ(house->calibration_state, c.calibration);
        EXPECT_EQ(house->calibrated_state, c.calibration);
        EXPECT_EQ(house->plan_state, c.plan_state);
        EXPECT_EQ(house->ranges_state, c.ranges);
        // The audit's validity follows the survey alone. With bills of another fuel, calibration,
        // plan and ranges are all refused, yet the audit of the answers as given is still valid.
        EXPECT_EQ(house->audit.valid, c.answers.square_feet >= 100);
        if (c.calibration == house_part::bills_refused) {
            EXPECT_STRNE(house->calibrated.refusal.words, "");
        }
        if (c.ranges == house_part::range_refused) {
            // Items count from 1 and the array from 0, so the range put at index 2 is reported as
            // item 3.
            EXPECT_EQ(house->range_refusal.item, 3);
        }
        // For the 50 square foot house "made" means that the plan record was filled in, not that
        // it lists work; its reason says why it doesn't.
        if (c.plan_state == house_part::made && !house->audit.valid) {
            EXPECT_EQ(house->plan.reason, thermopt::no_plan_reason::invalid_audit);
        }
        // the page needs a valid audit and its plan; the columns read no plan where none
        // was made
        EXPECT_EQ(!page_of(*house).empty(), house->audit.valid && c.plan_state == house_part::made);
        // The null pointer keeps a reader of the columns away from a plan record that this call
        // didn't fill.
        EXPECT_EQ(thermopt::columns_of(*house).plan == nullptr, c.plan_state != house_part::made);
        char report[thermopt::report_capacity];
        EXPECT_EQ(thermopt::render_calibrated_report(*house, report, sizeof report) > 0,
                  c.calibration == house_part::made);
    }
}

// The parts of one call are those of the steps called one by one, in the
// order the call fixes.
TEST(AuditHouse, ThePartsAreThoseOfTheStepsOneByOne) {
    thermopt::house_request q = thermopt::default_house_request();
    q.bills = &gas_bills();
    q.drawn = ranges_wanted::columns;
    q.ranges.draws = 200;
    room r(200);
    auto house = std::make_unique<thermopt::house_result>();
    ASSERT_TRUE(thermopt::audit_house(q, r.space(), *house));

    auto c = std::make_unique<thermopt::calibration>();
    // Called with the default options, so the steps by hand match the single call as long as the
    // request's own calibrating is left as default_house_request gives it.
    ASSERT_TRUE(thermopt::calibrate(q.answers, q.costs, gas_bills(),
                                    thermopt::default_calibration_options, *c));
    // If no answer changed, the calibrated house and the surveyed one would be the same, and the
    // comparisons below could not tell which of them audit_house had used.
    ASSERT_NE(c->change_count, 0);
    thermopt::audit_result calibrated;
    thermopt::audit_calibrated(*c, q.costs, calibrated);
    thermopt::work_plan plan;
    thermopt::make_plan(calibrated, {q.terms, c->savings_scale}, plan);
    thermopt::drawn_ranges drawn;
    // The ranges are resolved around the calibrated answers, not those of the request, so this has
    // to follow calibrate. Resolved around q.answers they could centre on another house.
    ASSERT_EQ(thermopt::resolve_ranges(c->answers, q.ranges, drawn).refusal,
              thermopt::range_refusal::none);
    // A workspace of its own, so the draws by hand can't pick up figures that audit_house left in
    // the first room.
    room by_hand(200);
    auto ranged = std::make_unique<thermopt::ranges_result>();
    const thermopt::plan_inputs inputs = {q.terms, c->savings_scale};
    // The savings scale goes in twice, once within the plan's inputs and once for the draws
    // themselves. The figures asked for are every column, to match ranges_wanted::columns in the
    // request.
    ASSERT_TRUE(thermopt::draw_ranges(c->answers, q.costs, drawn, &inputs,
                                      thermopt::range_figures::every_column, by_hand.space().draws,
                                      *ranged, c->savings_scale));

    // The result holds the answers after calibration, which the check on change_count has shown to
    // differ from the survey's.
    EXPECT_EQ(std::memcmp(&house->answers, &c->answers, sizeof c->answers), 0);
    std::vector<double> expected(thermopt::result_column_count);
    thermopt::read_columns({&calibrated, &plan, c.get()}, expected.data());
    expect_same(columns(*house), expected);
    for (int k = 0; k < thermopt::result_column_count; ++k) {
        EXPECT_EQ(
            std::memcmp(&house->ranges.columns[k], &ranged->columns[k], sizeof ranged->columns[k]),
            0)
            << thermopt::result_columns[k].name;
    }
    std::string page(thermopt::ranged_page_capacity, '\0');
    page.resize(static_cast<std::size_t>(
        thermopt::render_page(calibrated, plan, c.get(), ranged.get(), page.data(), page.size())));
    EXPECT_EQ(page_of(*house), page);
    char mine[thermopt::report_capacity];
    char theirs[thermopt::report_capacity];
    const int n = thermopt::render_calibrated_report(*house, mine, sizeof mine);
    // Once the lengths are known to be equal, n can serve for both buffers below.
    ASSERT_EQ(n, thermopt::render_report(calibrated, theirs, sizeof theirs));
    EXPECT_EQ(std::string(mine, static_cast<std::size_t>(n)),
              std::string(theirs, static_cast<std::size_t>(n)));
}

// An answer measured is drawn exact, with bills or without.
TEST(AuditHouse, AMeasuredAnswerIsDrawnExact) {
    for (const bool billed : {false, true}) {
        SCOPED_TRACE(billed ? "with bills" : "without bills");
        // Made anew in each turn, because measure_answer marks the request further down and the
        // mark would otherwise carry over into the turn with bills.
        thermopt::house_request q = thermopt::default_house_request();
        q.bills = billed ? &gas_bills() : nullptr;
        q.drawn = ranges_wanted::page;
        q.ranges.draws = 100;
        room r(100);
        auto house = std::make_unique<thermopt::house_result>();
        ASSERT_TRUE(thermopt::audit_house(q, r.space(), *house));
        // Looks through the house pointer at the time of the call, so the same lambda serves both
        // audits. Entries past swing_count are not read.
        const auto swings_drafts = [&] {
            for (int i = 0; i < house->ranges.swing_count; ++i) {
                if (house->ranges.swings[i].item == 11) {
                    return true;
                }
            }
            return false;
        };
        // The control: drafts must swing the result before it is measured, or its absence
        // afterwards would prove nothing.
        EXPECT_TRUE(swings_drafts());
        ASSERT_TRUE(thermopt::measure_answer(q.calibrating.measured, "drafts"));
        ASSERT_TRUE(thermopt::audit_house(q, r.space(), *house));
        EXPECT_FALSE(swings_drafts());
    }
}

// A result record used again for another house holds nothing of the one
// before: its columns and page are those of a fresh record.
TEST(AuditHouse, ARecordUsedAgainKeepsNothingOfTheHouseBefore) {
    thermopt::house_request calibrated = thermopt::default_house_request();
    calibrated.bills = &gas_bills();
    calibrated.drawn = ranges_wanted::page;
    calibrated.ranges.draws = 100;
    thermopt::house_request plain = thermopt::default_house_request();
    // Makes the plain house differ from the first in its survey too, so figures left over from the
    // first audit would show in the columns.
    plain.answers.attic_insulation_inches = 12;
    room r(100);
    auto used = std::make_unique<thermopt::house_result>();
    auto fresh = std::make_unique<thermopt::house_result>();
    ASSERT_TRUE(thermopt::audit_house(calibrated, r.space(), *used));
    // The order matters: the record is first filled with calibration and ranges, then overwritten
    // by a request that asks for neither.
    ASSERT_TRUE(thermopt::audit_house(plain, r.space(), *used));
    ASSERT_TRUE(thermopt::audit_house(plain, r.space(), *fresh));
    EXPECT_EQ(used->calibration_state, house_part::not_asked);
    EXPECT_EQ(used->ranges_state, house_part::not_asked);
    expect_same(columns(*used), columns(*fresh));
    EXPECT_EQ(page_of(*used), page_of(*fresh));
    // The first audit put calibrated answers here; the second must put back the survey's own.
    EXPECT_EQ(std::memcmp(&used->answers, &plain.answers, sizeof plain.answers), 0);
}

// Fuel type 4 read as propane or kerosene: the page gives the house's energy
// in kBtu with the fuel named, never the oil's gallons, which are not the
// fuel's; as oil it stays the page of render_page without the fuel.
TEST(AuditHouse, APropaneOrKeroseneHouseInKbtuWithItsFuelNamed) {
    thermopt::house_request q = thermopt::default_house_request();
    q.answers.fuel_type = 4;
    room r(0);
    auto house = std::make_unique<thermopt::house_result>();
    ASSERT_TRUE(thermopt::audit_house(q, r.space(), *house));
    const std::string oil = page_of(*house);
    std::string text(thermopt::ranged_page_capacity, '\0');
    const int n = thermopt::render_page(house->audit, house->plan, nullptr, nullptr, text.data(),
                                        text.size());
    ASSERT_GT(n, 0);
    // The buffer still has its full capacity, so it is cut to the n characters written before it
    // is compared.
    EXPECT_EQ(oil, text.substr(0, static_cast<std::size_t>(n)));
    EXPECT_NE(oil.find("Seasonal heat loss, gallons and kBtu"), std::string::npos);

    for (const thermopt::bill_fuel fuel :
         {thermopt::bill_fuel::propane, thermopt::bill_fuel::kerosene}) {
        const std::string name = thermopt::bill_fuel_words[static_cast<int>(fuel)];
        SCOPED_TRACE(name);
        // The one change to the request between pages; fuel type 4 and all other answers stay, so
        // the differences come from the delivered fuel.
        q.calibrating.delivered = fuel;
        ASSERT_TRUE(thermopt::audit_house(q, r.space(), *house));
        const std::string page = page_of(*house);
        // The closing tag is part of the search, so that the caption must end right after kBtu.
        EXPECT_NE(page.find("Seasonal heat loss, kBtu</caption>"), std::string::npos);
        EXPECT_NE(page.find("(4) oil: " + name + ", priced as oil by its heat"), std::string::npos);
        EXPECT_NE(page.find(" kBtu of " + name), std::string::npos);
        EXPECT_NE(page.find("a million Btu</span> of " + name + " (priced as oil, "),
                  std::string::npos);
        // a gallon only as the oil's price is quoted, no amount in gallons
        EXPECT_EQ(page.find("gallons"), std::string::npos);
    }
}

}  // namespace
