// Prices as an input of the library, the page it renders and the houses of the
// golden batch: what a price moves, what it leaves alone, and how a bad one is
// named.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"
#include "thermopt/audit.h"

using thermopt::audit_result;
using thermopt::default_prices;
using thermopt::prices;
using survey = thermopt::link;

namespace {

const std::string golden_dir = THERMOPT_GOLDEN_DIR;

// The houses of the golden batch input, by id: the answers of each row that
// has all seventeen.
std::vector<std::pair<std::string, survey>> golden_houses() {
    std::vector<std::pair<std::string, survey>> houses;
    std::istringstream in(thermopt_test::read_file(golden_dir + "/houses.csv"));
    std::string line;
    std::getline(in, line);  // the header names the answers in item order
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::istringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) {
            cells.push_back(cell);
        }
        if (cells.size() != 1 + thermopt::answer_count) {
            continue;
        }
        survey s = thermopt::default_answers;
        bool complete = true;
        for (int i = 0; i < thermopt::answer_count; ++i) {
            const std::string& cell = cells[static_cast<std::size_t>(i) + 1];
            complete = complete && !cell.empty();
            const float value = std::strtof(cell.c_str(), nullptr);
            const thermopt::answer& a = thermopt::answers[i];
            if (a.whole != nullptr) {
                s.*a.whole = thermopt::whole_number(value);
            } else {
                s.story_height = value;
            }
        }
        if (complete) {
            houses.emplace_back(cells[0], s);
        }
    }
    return houses;
}

std::string report_of(const audit_result& r) {
    char text[thermopt::report_capacity];
    const int n = thermopt::render_report(r, text, sizeof text);
    return n < 0 ? "" : std::string(text, static_cast<std::size_t>(n));
}

// The eight rows of two results, row by row.
const thermopt::subout& row(const audit_result& r, int i) {
    return i < 0 ? r.rows.yearly_usage : r.rows.*thermopt::measures[i].row;
}

TEST(Prices, DefaultPricesGiveTheSameResultsAndReports) {
    const auto houses = golden_houses();
    ASSERT_GE(houses.size(), 120U);
    for (const auto& [id, s] : houses) {
        SCOPED_TRACE(id);
        audit_result plain = {};
        audit_result priced = {};
        thermopt::audit(s, plain);
        thermopt::audit(s, default_prices, priced);
        EXPECT_EQ(plain.valid, id[0] == 'h');  // the contrasting houses, then bad ones
        EXPECT_EQ(std::memcmp(&plain, &priced, sizeof plain), 0);
        EXPECT_EQ(report_of(plain), report_of(priced));
    }
}

// A fuel's price doubled doubles the seasonal cost and halves every payback of
// the houses that burn it, and moves nothing for the others.
TEST(Prices, FuelPriceDoubledHalvesThePaybacksThatDependOnIt) {
    const struct {
        int fuel;
        double prices::*price;
    } fuels[] = {{2, &prices::gas}, {3, &prices::electricity}, {4, &prices::oil}};
    for (const auto& f : fuels) {
        prices doubled = default_prices;
        doubled.*f.price = 2.0 * (default_prices.*f.price);
        for (int fuel = 1; fuel <= 4; ++fuel) {
            SCOPED_TRACE(::testing::Message()
                         << "price of fuel " << f.fuel << ", house on " << fuel);
            survey s = thermopt::default_answers;
            s.fuel_type = static_cast<std::int16_t>(fuel);
            audit_result before = {};
            audit_result after = {};
            thermopt::audit(s, before);
            thermopt::audit(s, doubled, after);
            ASSERT_TRUE(after.valid);
            if (fuel != f.fuel) {
                EXPECT_EQ(std::memcmp(&before.rows, &after.rows, sizeof before.rows), 0);
                continue;
            }
            EXPECT_EQ(after.rows.yearly_usage.cost, 2.0 * before.rows.yearly_usage.cost);
            for (int m = 0; m < thermopt::measure_count; ++m) {
                SCOPED_TRACE(thermopt::measures[m].name);
                EXPECT_EQ(row(after, m).pbkyr, row(before, m).pbkyr / 2.0);
                EXPECT_EQ(row(after, m).cost, row(before, m).cost);
                EXPECT_EQ(row(after, m).sav, row(before, m).sav);
            }
        }
    }
}

// A measure's cost changed moves that measure's cost and payback alone.
TEST(Prices, MeasureCostMovesThatMeasureAlone) {
    for (int m = 0; m < thermopt::measure_count; ++m) {
        const thermopt::price_item& item = thermopt::price_items[3 + m];
        SCOPED_TRACE(item.field);
        ASSERT_EQ(std::string(item.field), std::string(thermopt::measures[m].name) + "_cost");
        prices tripled = default_prices;
        tripled.*item.value = 3.0 * (default_prices.*item.value);
        audit_result before = {};
        audit_result after = {};
        thermopt::audit(thermopt::default_answers, before);
        thermopt::audit(thermopt::default_answers, tripled, after);
        ASSERT_TRUE(after.valid);
        for (int other = -1; other < thermopt::measure_count; ++other) {
            const thermopt::subout& b = row(before, other);
            const thermopt::subout& a = row(after, other);
            if (other != m) {
                EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "row " << other;
                continue;
            }
            EXPECT_NEAR(a.cost, 3.0 * b.cost, 1e-9 * b.cost);
            EXPECT_NEAR(a.pbkyr, 3.0 * b.pbkyr, 1e-9 * b.pbkyr);
            EXPECT_EQ(a.sav, b.sav);
        }
    }
}

// A price outside its range, or no number at all, is a named failure in the
// unit it is quoted in, and nothing is analysed; a price at a bound passes.
TEST(Prices, BadPricesAreNamedInTheirQuotedUnit) {
    const double nan = std::nan("");
    const struct {
        int item;
        double quoted;
        const char* message;  // null where the price is accepted
    } cases[] = {
        {0, -1.0, "price of gas: -1 dollars a therm is outside 0.01 to 100"},
        {0, 0.0, "price of gas: 0 dollars a therm is outside 0.01 to 100"},
        {0, 0.01, nullptr},
        {0, 100.0, nullptr},
        {0, 100.001, "price of gas: 100.001 dollars a therm is outside 0.01 to 100"},
        {0, 100.0000001, "price of gas: 100.0000001 dollars a therm is outside 0.01 to 100"},
        {0, 0.00999999, "price of gas: 0.00999999 dollars a therm is outside 0.01 to 100"},
        {1, 1e300, "price of electricity: 1e+300 dollars a kWh is outside 0.001 to 10"},
        {2, nan, "price of oil: nan dollars a US gallon is outside 0.01 to 100"},
        {2, HUGE_VAL, "price of oil: inf dollars a US gallon is outside 0.01 to 100"},
        {3, 0.001,
         "cost of attic insulation: 0.001 dollars a square foot of attic floor is outside "
         "0.01 to 100"},
        {5, 0.5, "cost of storm windows: 0.5 dollars a window is outside 1 to 10000"},
        {9, 1.0, nullptr},
        {9, 100001.0, "cost of a setback thermostat: 100001 dollars a job is outside 1 to 100000"},
    };
    for (const auto& c : cases) {
        const thermopt::price_item& item = thermopt::price_items[c.item];
        SCOPED_TRACE(::testing::Message() << item.field << " = " << c.quoted);
        prices p = default_prices;
        p.*item.value = thermopt::from_quoted(item, c.quoted);
        audit_result r = {};
        thermopt::audit(thermopt::default_answers, p, r);
        if (c.message == nullptr) {
            EXPECT_TRUE(r.valid);
            continue;
        }
        EXPECT_FALSE(r.valid);
        ASSERT_EQ(r.failure_count, 1);
        char text[256];
        ASSERT_GT(thermopt::describe_failure(r, 0, text, sizeof text), 0);
        EXPECT_STREQ(text, c.message);
        EXPECT_EQ(report_of(r), "");
        EXPECT_EQ(r.rows.yearly_usage.actual, 0.0);
    }

    // bad answers and a bad price: every one named, the answers first
    survey s = thermopt::default_answers;
    s.daytime_temp = 200;
    prices p = default_prices;
    p.caulk_and_seal = -5.0;
    audit_result r = {};
    thermopt::audit(s, p, r);
    ASSERT_EQ(r.failure_count, 2);
    char text[256];
    (void)thermopt::describe_failure(r, 0, text, sizeof text);
    EXPECT_STREQ(text, "item 1, daytime temperature: 200 is outside 40 to 100");
    (void)thermopt::describe_failure(r, 1, text, sizeof text);
    EXPECT_STREQ(text, "cost of caulking and sealing: -5 dollars a job is outside 1 to 100000");
}

// The page the library renders is the page the program writes with --html,
// byte for byte, for houses that differ in every coded answer.
TEST(Page, LibraryRendersTheProgramsPage) {
    const auto houses = golden_houses();
    int compared = 0;
    for (const auto& [id, s] : houses) {
        const std::string path = golden_dir + "/pages/" + id + ".html";
        if (!thermopt_test::file_exists(path)) {
            continue;
        }
        SCOPED_TRACE(id);
        audit_result r = {};
        thermopt::audit(s, r);
        static char page[thermopt::page_capacity];
        const int n = thermopt::render_page(r, page, sizeof page);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(page, static_cast<std::size_t>(n)), thermopt_test::read_file(path));
        // too small a buffer gets what fits and the whole length
        char small[64];
        EXPECT_EQ(thermopt::render_page(r, small, sizeof small), n);
        EXPECT_EQ(std::strlen(small), sizeof small - 1);
        ++compared;
    }
    EXPECT_GE(compared, 6);

    audit_result invalid = {};
    survey s = thermopt::default_answers;
    s.heating_zone = 9;
    thermopt::audit(s, invalid);
    char page[16] = "untouched";
    EXPECT_EQ(thermopt::render_page(invalid, page, sizeof page), -1);
}

}  // namespace
