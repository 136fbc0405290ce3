// Bills as real meters make them: short reads merged into the bill they
// touch, statements that enclose other bills dropped, long periods kept out
// of the fit; bills of every fuel, the heating fuel's trueing the model and
// each fuel's yearly use in the record and the columns.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bills_fixture.h"
#include "thermopt/audit.h"
#include "thermopt/calibration.h"

using thermopt::bill;
using thermopt::bill_fuel;
using thermopt::bill_set;
using thermopt::calibration;
using thermopt::calibration_grade;
using thermopt::default_answers;
using thermopt::default_calibration_options;

namespace {

// Stands both for degree days a bill does not give and, in the column table below, for a yearly
// use that has no figure. It equals nothing, itself included, so it has to be tested with
// std::isnan.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// EXPECT and not ASSERT, since a fatal assertion of googletest can only stand in a function that
// returns void. A date that cannot be read is reported with its text and the test goes on.
long day(const char* date) {
    long d = 0;
    EXPECT_TRUE(thermopt::read_bill_date(date, std::strlen(date), d)) << date;
    return d;
}

// A bill of `days` days from `start`, in the unit `unit` of `fuel` (the
// house's heating fuel where `given` is false).
bill bill_of(const char* start, long days, double quantity, const char* unit,
             bill_fuel fuel = bill_fuel::gas, bool given = false, bool estimated = false) {
    const long from = day(start);
    // Without `given` the unit is looked up by its name alone and `fuel` has no effect; with it
    // the unit must belong to `fuel`.
    const int u = given ? thermopt::find_bill_unit(unit, std::strlen(unit), fuel)
                        : thermopt::find_any_bill_unit(unit, std::strlen(unit));
    // A unit not found is negative. The failure is reported here, but the bill is still built with
    // that index.
    EXPECT_GE(u, 0) << unit;
    // The end is the start plus the days, so it is the day the next bill starts: 31 days from
    // 2024-01-01 end on 2024-02-01, and a bill from that day touches this one. The line is left
    // for set_of to number.
    return {from, from + days, quantity, u, nan, estimated, 0, given};
}

bill_set set_of(const std::vector<bill>& bills) {
    bill_set s = {};
    for (const bill& b : bills) {
        s.bills[s.count] = b;
        s.bills[s.count].line = s.count + 2;
        ++s.count;
    }
    return s;
}

TEST(BillUnits, BelongToFuels) {
    struct unit_case {
        const char* name;
        bill_fuel fuel;
        bool found;
        // Compared only where the unit is found; the rows that are not found hold false as a
        // filler.
        bool metered;
    };
    // One name can belong to several fuels: kBtu is looked up for gas, electricity and oil, and
    // must give a unit of the fuel asked for each time. Gas and electricity units are metered
    // here, those of oil, propane and kerosene are not.
    const unit_case cases[] = {
        {"kBtu", bill_fuel::gas, true, true},
        {"kBtu", bill_fuel::electricity, true, true},
        {"kBtu", bill_fuel::oil, true, false},
        {"MBtu", bill_fuel::propane, true, false},
        {"mbtu", bill_fuel::kerosene, true, false},
        {"gal", bill_fuel::kerosene, true, false},
        {"gal", bill_fuel::gas, false, false},
        {"kcf", bill_fuel::gas, true, true},
        {"therms", bill_fuel::electricity, false, false},
        {"kWh", bill_fuel::oil, false, false},
    };
    for (const unit_case& c : cases) {
        const int u = thermopt::find_bill_unit(c.name, std::strlen(c.name), c.fuel);
        EXPECT_EQ(u >= 0, c.found) << c.name << " " << static_cast<int>(c.fuel);
        // EXPECT lets the loop go on after a unit that is not found, so a negative index has to be
        // kept from the table.
        if (u >= 0) {
            EXPECT_EQ(thermopt::bill_units[u].fuel, c.fuel) << c.name;
            EXPECT_EQ(thermopt::bill_units[u].metered, c.metered) << c.name;
        }
    }
    // a kcf is a thousand cubic feet, as an Mcf
    EXPECT_EQ(thermopt::bill_units[thermopt::find_bill_unit("kcf", 3, bill_fuel::gas)].ccf, 10.0);
    // Units of fuels the bills do not cover are named in words, for a message; a unit that can be
    // read, such as therms, gives null.
    EXPECT_STREQ(thermopt::unread_bill_unit("cords", 5), "wood, in cords");
    EXPECT_STREQ(thermopt::unread_bill_unit("tonnes", 6), "pellets, in lbs or tonnes");
    EXPECT_EQ(thermopt::unread_bill_unit("therms", 6), nullptr);
    // Starts as gas, so that the propane expected below can only come from the call.
    bill_fuel f = bill_fuel::gas;
    EXPECT_TRUE(thermopt::find_bill_fuel("Propane", 7, f));
    EXPECT_EQ(f, bill_fuel::propane);
    EXPECT_FALSE(thermopt::find_bill_fuel("wood", 4, f));
}

// Each change the check makes, with what it says.
TEST(CheckBills, ShortEnclosingAndLongPeriodsAsMetersMakeThem) {
    struct shape_case {
        const char* what;
        std::vector<bill> bills;
        int count;
        long first_start_offset;  // days after 2024-01-01 of the first checked bill
        long first_days;
        bool first_in_fit;
        // A part of the message is enough, but an empty text means that nothing at all may be
        // said.
        const char* said;
    };
    // Each row is one rule, with its limits: a metered bill under 10 days is merged into a bill it
    // touches, the later one if there is one, and 10 days stand alone; 70 days are counted but not
    // fitted. In the first row the 5 days from 2024-02-01 end on 2024-02-06, where the next bill
    // starts. In the third, the read ends on 2024-01-04 and the next starts on the 10th, so
    // nothing touches it. The same 5 days as a delivery of gallons are left as they are.
    const shape_case cases[] = {
        {"a read of 5 days merged into the later bill it touches",
         {bill_of("2024-01-01", 31, 50, "therms"), bill_of("2024-02-01", 5, 5, "therms"),
          bill_of("2024-02-06", 30, 40, "therms")},
         2,
         0,
         31,
         true,
         "A bill shorter than 10 days merged into the bill it touches: line 3 into 4."},
        {"a last read of 4 days merged into the earlier one",
         {bill_of("2024-01-01", 31, 50, "therms"), bill_of("2024-02-01", 4, 5, "therms")},
         1,
         0,
         35,
         true,
         "merged into the bill it touches: line 3 into 2."},
        {"a move-in read of 3 days that touches no bill, dropped",
         {bill_of("2024-01-01", 3, 5, "kWh"), bill_of("2024-01-10", 31, 500, "kWh")},
         1,
         9,
         31,
         true,
         "touches no other, dropped: line 2."},
        {"exactly 10 days is a bill of its own",
         {bill_of("2024-01-01", 10, 15, "therms"), bill_of("2024-01-11", 30, 40, "therms")},
         2,
         0,
         10,
         true,
         ""},
        {"a yearly statement beside the monthly bills, dropped",
         {bill_of("2024-01-01", 31, 50, "therms"), bill_of("2024-01-01", 366, 600, "therms"),
          bill_of("2024-02-01", 29, 45, "therms")},
         2,
         0,
         31,
         true,
         "A bill that encloses others, dropped: line 3. They would count the days twice."},
        {"a period of 70 days counted, out of the fit",
         {bill_of("2024-01-01", 70, 90, "therms"), bill_of("2024-03-11", 30, 40, "therms")},
         2,
         0,
         70,
         false,
         "A bill longer than 65 days, counted but kept out of the fit: line 2. Too long to follow "
         "the weather."},
        {"an estimated read merged, and said",
         {bill_of("2024-01-01", 31, 50, "therms", bill_fuel::gas, false, true),
          bill_of("2024-02-01", 29, 45, "therms")},
         1,
         0,
         60,
         true,
         "An estimated read merged into the next actual read: line 2 into 3. The actual read sets "
         "the estimate right."},
        {"a delivery of 5 days stays a delivery",
         {bill_of("2024-01-01", 5, 100, "gal"), bill_of("2024-01-06", 90, 300, "gal")},
         2,
         0,
         5,
         true,
         ""},
        {"the same days in two fuels do not overlap",
         {bill_of("2024-01-01", 31, 50, "therms", bill_fuel::gas, true),
          bill_of("2024-01-01", 31, 700, "kWh", bill_fuel::electricity, true)},
         2,
         0,
         31,
         true,
         ""},
    };
    for (const shape_case& c : cases) {
        const bill_set s = set_of(c.bills);
        // One object serves all the cases, so check_bills has to set the count, the bills and the
        // text afresh. The row of exactly 10 days, which expects no text, follows one that leaves
        // a text behind.
        static thermopt::checked_bills checked;
        thermopt::bill_refusal why = {};
        ASSERT_TRUE(thermopt::check_bills(s, 1.037, checked, why)) << c.what << ": " << why.words;
        // Fatal, since the first bill looked at below means nothing if the count is wrong. It ends
        // the test, so later rows are not run.
        ASSERT_EQ(checked.count, c.count) << c.what;
        EXPECT_EQ(checked.bills[0].start, day("2024-01-01") + c.first_start_offset) << c.what;
        EXPECT_EQ(checked.bills[0].days, c.first_days) << c.what;
        EXPECT_EQ(checked.bills[0].in_fit, c.first_in_fit) << c.what;
        // std::strstr finds an empty text in any string, so a row with nothing to say needs a
        // comparison of its own.
        if (c.said[0] == '\0') {
            EXPECT_STREQ(checked.said, "") << c.what;
        } else {
            EXPECT_NE(std::strstr(checked.said, c.said), nullptr) << c.what << ": " << checked.said;
        }
    }
    // the quantities of a merge are added
    const bill_set merged = set_of(cases[0].bills);
    static thermopt::checked_bills checked;
    thermopt::bill_refusal why = {};
    ASSERT_TRUE(thermopt::check_bills(merged, 1.037, checked, why));
    // The merged bill takes the start of the short read, not that of the bill it went into.
    EXPECT_EQ(checked.bills[1].start, day("2024-02-01"));
    // 5 and 40 therms make 45, at 105505.6 kJ each 4747752 kJ. The 1.037 given to check_bills
    // plays no part for therms.
    EXPECT_NEAR(checked.bills[1].kj, 45.0 * 105505.6, 1e-6);
}

// What a house's bills of several fuels give: the heating fuel's trues the
// model as alone, each fuel's yearly use is reported, and bills of other
// fuels alone leave the house not calibrated with the reason.
TEST(Calibrate, BillsOfEveryFuel) {
    const thermopt::link house = default_answers;  // heats with gas
    bill_set gas = thermopt_test::house_bills(house, bill_fuel::gas, 1);
    bill_set electricity = thermopt_test::house_bills(house, bill_fuel::electricity, 2);
    // The electricity bills carry their own fuel, so they are not taken for bills of the house's
    // heating fuel. The shift of 20 keeps their lines apart from those of the twelve gas bills.
    for (int i = 0; i < electricity.count; ++i) {
        electricity.bills[i].fuel_given = true;
        electricity.bills[i].line += 20;
    }
    // The result with gas bills only, against which the mixed set is measured.
    calibration alone = {};
    ASSERT_TRUE(thermopt::calibrate(house, thermopt::default_prices, gas,
                                    default_calibration_options, alone));
    bill_set both = gas;
    // Electricity goes after gas; the half year at the end of this test cuts the set by its count
    // and relies on that order.
    for (int i = 0; i < electricity.count; ++i) {
        both.bills[both.count++] = electricity.bills[i];
    }
    calibration c = {};
    ASSERT_TRUE(
        thermopt::calibrate(house, thermopt::default_prices, both, default_calibration_options, c))
        << c.refusal.words;
    // Compared exactly, without a tolerance: bills of another fuel must not enter the fit at all.
    EXPECT_EQ(c.grade, alone.grade);
    EXPECT_EQ(c.heating_use_kj, alone.heating_use_kj);
    EXPECT_EQ(c.savings_scale, alone.savings_scale);
    // Only the bills of the heating fuel are kept here, although the set held electricity's too.
    EXPECT_EQ(c.bills.count, 12);
    // a year of each: the totals, over 365 days, are the yearly use
    const thermopt::fuel_use& g = c.uses[static_cast<int>(bill_fuel::gas)];
    // The uses are indexed by the fuel's own number.
    const thermopt::fuel_use& e = c.uses[static_cast<int>(bill_fuel::electricity)];
    EXPECT_EQ(g.days, 365);
    EXPECT_NEAR(g.yearly_kj, alone.total_use_kj, 1e-6);
    // Electricity's yearly units are kWh, of 3600 kJ each.
    EXPECT_NEAR(e.yearly_units * 3600.0, e.yearly_kj, 1e-6);
    EXPECT_NEAR(c.yearly_total_kj, g.yearly_kj + e.yearly_kj, 1e-6);
    // A fuel without bills has no figure, not zero, and does not spoil the total checked above.
    EXPECT_TRUE(std::isnan(c.uses[static_cast<int>(bill_fuel::oil)].yearly_kj));

    // the columns, in kBtu
    thermopt::audit_result r = {};
    thermopt::audit(house, r);
    // The row holds pointers, so the audit and the calibration must outlive the reads below.
    const thermopt::result_sources row = {&r, nullptr, &c};
    const struct {
        const char* column;
        double kj;
    } columns[] = {{"use_gas_kbtu", g.yearly_kj},
                   {"use_electricity_kbtu", e.yearly_kj},
                   {"use_oil_kbtu", nan},
                   {"use_total_kbtu", c.yearly_total_kj}};
    for (const auto& col : columns) {
        const int k = thermopt::result_column_named(col.column);
        ASSERT_GE(k, 0) << col.column;
        const double v = thermopt::result_columns[k].read(row);
        // A difference from NaN is NaN, which no tolerance accepts, so a column without a figure
        // is tested apart.
        if (std::isnan(col.kj)) {
            EXPECT_TRUE(std::isnan(v)) << col.column;
        } else {
            EXPECT_NEAR(v, col.kj / 1055.056, 1e-6) << col.column;
        }
    }
    // the new columns follow every column there was
    EXPECT_EQ(thermopt::result_column_named("use_gas_kbtu"),
              thermopt::result_column_named("savings_scale") + 1);
    // The calibration's columns are one block from "calibration" on, and the total is its last. A
    // column added after it changes this position.
    EXPECT_EQ(
        thermopt::result_column_named("use_total_kbtu"),
        thermopt::result_column_named("calibration") + thermopt::calibration_column_count - 1);

    // only electricity's bills for a gas house
    calibration other = {};
    // True although nothing can be fitted: bills of the wrong fuel are not a refusal, and the
    // grade and the reason tell the outcome.
    ASSERT_TRUE(thermopt::calibrate(house, thermopt::default_prices, electricity,
                                    default_calibration_options, other));
    EXPECT_EQ(other.grade, calibration_grade::not_calibrated);
    EXPECT_STREQ(other.reason, "the bills are of electricity; the house heats with gas");
    EXPECT_EQ(other.savings_scale, 1.0);
    // Index 1 is electricity. Its yearly use is the same as in the mixed set, so it does not
    // depend on a calibrated model.
    EXPECT_NEAR(other.uses[1].yearly_kj, e.yearly_kj, 1e-6);
    char words[thermopt::calibration_text_capacity];
    // Fatal, so that the text is searched only once it has been written.
    ASSERT_GT(thermopt::describe_calibration(other, words, sizeof words), 0);
    EXPECT_NE(std::strstr(words, "Yearly use by the bills: electricity "), nullptr) << words;

    // half a year of electricity: no yearly figure, and no total
    bill_set half = both;
    // The twelve gas bills and the first six of electricity, which cover 181 days.
    half.count = 18;
    calibration part = {};
    ASSERT_TRUE(thermopt::calibrate(house, thermopt::default_prices, half,
                                    default_calibration_options, part));
    EXPECT_TRUE(std::isnan(part.uses[1].yearly_kj));
    EXPECT_EQ(part.uses[1].days, 181);
    // Gas still has its full year, but a fuel with bills and no yearly figure takes the total
    // away; a sum without it would pass for the whole house. Oil, with no bills, did not do so
    // above.
    EXPECT_TRUE(std::isnan(part.yearly_total_kj));
}

// What the bills show of the heating decides whether they can true the
// model at all.
TEST(Calibrate, TooLittleHeatingOrNoneRisingWithTheCold) {
    const thermopt::link house = default_answers;
    // flat use: the heating is a sliver of the whole
    bill_set flat = thermopt_test::house_bills(house, bill_fuel::gas, 1);
    for (int i = 0; i < flat.count; ++i) {
        // The degree days must still be numbers here: after the next line the product with 0.0
        // would be NaN, and so would the quantity. As it stands the term adds nothing, and the
        // quantities are 105 for the first bill and 100 for the others.
        flat.bills[i].quantity = 100.0 + (i == 0 ? 5.0 : 0.0) + 0.0 * flat.bills[i].hdd65;
        flat.bills[i].hdd65 = nan;
    }
    // After the loop, which would otherwise set it back to 100.
    flat.bills[3].quantity = 90.0;
    calibration c = {};
    ASSERT_TRUE(
        thermopt::calibrate(house, thermopt::default_prices, flat, default_calibration_options, c));
    EXPECT_EQ(c.grade, calibration_grade::not_calibrated);
    EXPECT_NE(std::strstr(c.reason, "below 10 %: too little heating to true the model"), nullptr)
        << c.reason;
    // Not calibrated means the model is left as it was: a scale of 1 and no changes.
    EXPECT_EQ(c.savings_scale, 1.0);
    EXPECT_EQ(c.change_count, 0);
}

// A malformed bill refuses the bills, or, as an HPXML document's, leaves the
// house not calibrated with the bill's line named.
TEST(Calibrate, MalformedBillRefusedOrNotCalibrated) {
    const thermopt::link house = default_answers;
    bill_set bills = thermopt_test::house_bills(house, bill_fuel::gas, 1);
    bills.bills[4].end = bills.bills[4].start;
    calibration refused = {};
    // By default one malformed bill refuses the whole set, and the call returns false with the
    // line in the refusal.
    EXPECT_FALSE(thermopt::calibrate(house, thermopt::default_prices, bills,
                                     default_calibration_options, refused));
    EXPECT_EQ(refused.refusal.line, 6);
    thermopt::calibration_options lenient = default_calibration_options;
    // The same fault now gives true with the grade not calibrated; the refusal is still filled in,
    // so the line can be read from it as well as from the reason.
    lenient.malformed_not_calibrated = true;
    calibration c = {};
    ASSERT_TRUE(thermopt::calibrate(house, thermopt::default_prices, bills, lenient, c));
    EXPECT_EQ(c.grade, calibration_grade::not_calibrated);
    EXPECT_NE(std::strstr(c.reason, "the bill of line 6 is malformed: the bill runs backwards"),
              nullptr)
        << c.reason;
    EXPECT_EQ(c.refusal.line, 6);
    EXPECT_EQ(c.savings_scale, 1.0);
    // a bill the reader could not read at all
    bill_set unread = thermopt_test::house_bills(house, bill_fuel::gas, 1);
    // The bills themselves are sound here; the record of an unread one is enough to stop the
    // calibration.
    unread.unread.line = 40;
    (void)std::snprintf(unread.unread.words, sizeof unread.unread.words, "no date");
    ASSERT_TRUE(thermopt::calibrate(house, thermopt::default_prices, unread, lenient, c));
    EXPECT_STREQ(c.reason, "the bill of line 40 is malformed: no date");
    EXPECT_FALSE(thermopt::calibrate(house, thermopt::default_prices, unread,
                                     default_calibration_options, c));
}

}  // namespace
