// The calibration to the bills: the bills' check, the fits worked by hand,
// acceptance, the search, and bills made by the model from a known house
// recovered from answers set off by a step or two.
#include "thermopt/calibration.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bills_fixture.h"
#include "thermopt.h"
#include "thermopt/plan.h"

using thermopt::bill;
using thermopt::bill_fuel;
using thermopt::bill_set;
using thermopt::calibration;
using thermopt::calibration_grade;
using thermopt::calibration_route;
using thermopt::default_answers;
using thermopt::default_calibration_options;
using thermopt::default_prices;
using survey = thermopt::link;

namespace {

constexpr double kj_per_therm = 105505.6;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

long day(const char* date) {
    long d = 0;
    EXPECT_TRUE(thermopt::read_bill_date(date, std::strlen(date), d)) << date;
    return d;
}

int unit(const char* name) { return thermopt::find_any_bill_unit(name, std::strlen(name)); }

// A bill of `days` days from `start`, in `unit_name`.
bill make_bill(const char* start, long days, double quantity, const char* unit_name,
               double hdd65 = nan, bool estimated = false, long line = 0) {
    const long from = day(start);
    return {from, from + days, quantity, unit(unit_name), hdd65, estimated, line, false};
}

bill_set set_of(const std::vector<bill>& bills) {
    bill_set s = {};
    for (const bill& b : bills) {
        s.bills[s.count] = b;
        s.bills[s.count].line = s.bills[s.count].line != 0 ? s.bills[s.count].line : s.count + 2;
        ++s.count;
    }
    return s;
}

// Twelve contiguous bills of 30 days from 2024-01-01 whose therms per day
// and degree days per day repeat the three pairs given.
bill_set twelve_bills(const double (&therms_per_day)[3], const double (&hdd_per_day)[3],
                      bool with_hdd = true) {
    bill_set s = {};
    const long first = day("2024-01-01");
    for (int i = 0; i < 12; ++i) {
        bill& b = s.bills[i];
        b.start = first + 30L * i;
        b.end = b.start + 30;
        b.quantity = therms_per_day[i % 3] * 30.0;
        b.unit = unit("therms");
        b.hdd65 = with_hdd ? hdd_per_day[i % 3] * 30.0 : nan;
        b.line = i + 2;
    }
    s.count = 12;
    return s;
}

calibration calibrated(const survey& house, const bill_set& bills,
                       thermopt::calibration_options options = default_calibration_options) {
    calibration c = {};
    thermopt::calibrate(house, default_prices, bills, options, c);
    return c;
}

// Every searched answer locked: the grade then turns on acceptance alone.
constexpr std::uint32_t all_searched =
    (1U << 0) | (1U << 1) | (1U << 2) | (1U << 3) | (1U << 4) | (1U << 10);

double model_total(const survey& house) {
    thermopt::audit_result r = {};
    thermopt::audit(house, r);
    return r.rows.yearly_usage.actual;
}

TEST(BillDates, CalendarDatesReadAndWritten) {
    struct date_case {
        const char* text;
        bool ok;
        long day;
    };
    const date_case cases[] = {
        {"1970-01-01", true, 0},  {"2024-02-29", true, 19782},
        {"2023-02-29", false, 0}, {"2000-02-29", true, 11016},
        {"1900-02-29", false, 0}, {"2024-13-01", false, 0},
        {"2024-04-31", false, 0}, {"2024-1-01", false, 0},
        {"2024/01/01", false, 0}, {"1899-12-31", false, 0},
        {"3000-01-01", false, 0}, {"2024-01-01T00", false, 0},
        {"2024-00-10", false, 0}, {"", false, 0},
    };
    for (const date_case& c : cases) {
        long d = -1;
        EXPECT_EQ(thermopt::read_bill_date(c.text, std::strlen(c.text), d), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(d, c.day) << c.text;
            char back[11];
            thermopt::write_bill_date(d, back);
            EXPECT_STREQ(back, c.text);
        }
    }
}

TEST(BillUnits, EachFuelTakesItsOwnUnitsOnly) {
    struct unit_case {
        const char* name;
        bill_fuel fuel;
        bool found;
    };
    const unit_case cases[] = {
        {"therms", bill_fuel::gas, true},      {"CCF", bill_fuel::gas, true},
        {"Mcf", bill_fuel::gas, true},         {"kBtu", bill_fuel::gas, true},
        {"MBtu", bill_fuel::gas, true},        {"kWh", bill_fuel::electricity, true},
        {"MWh", bill_fuel::electricity, true}, {"gal", bill_fuel::oil, true},
        {"gal", bill_fuel::propane, true},     {"gal", bill_fuel::kerosene, true},
        {"kWh", bill_fuel::gas, false},        {"therms", bill_fuel::oil, false},
        {"gal", bill_fuel::gas, false},        {"litres", bill_fuel::oil, false},
        {"therm", bill_fuel::gas, false},
    };
    for (const unit_case& c : cases) {
        const int u = thermopt::find_bill_unit(c.name, std::strlen(c.name), c.fuel);
        EXPECT_EQ(u >= 0, c.found) << c.name;
        if (u >= 0) {
            EXPECT_EQ(thermopt::bill_units[u].fuel, c.fuel);
        }
    }
    // a gallon of each delivered fuel by its own heat content
    EXPECT_DOUBLE_EQ(thermopt::bill_units[thermopt::fuel_unit(bill_fuel::propane)].kj_per_unit,
                     91500.0 * 1.055056);
    EXPECT_DOUBLE_EQ(thermopt::bill_units[unit("MBtu")].kj_per_unit, 10.0 * kj_per_therm);
}

TEST(CheckBills, RefusedWithTheBillNamed) {
    struct refusal_case {
        const char* what;
        std::vector<bill> bills;
        long line;
        const char* words;
    };
    const refusal_case cases[] = {
        {"backwards",
         {make_bill("2024-01-01", 30, 50, "therms"), make_bill("2024-03-01", -5, 5, "therms")},
         3,
         "runs backwards"},
        {"no day", {make_bill("2024-01-01", 0, 50, "therms")}, 2, "runs backwards"},
        {"negative", {make_bill("2024-01-01", 30, -1, "therms")}, 2, "negative"},
        {"negative degree days", {make_bill("2024-01-01", 30, 1, "therms", -3.0)}, 2, "negative"},
        {"infinite quantity",
         {make_bill("2024-01-01", 30, std::numeric_limits<double>::infinity(), "therms")},
         2,
         "the bill's quantity is not a finite number"},
        {"quantity no number", {make_bill("2024-01-01", 30, nan, "therms")}, 2, "not a finite"},
        {"infinite degree days",
         {make_bill("2024-01-01", 30, 1, "therms", std::numeric_limits<double>::infinity())},
         2,
         "the bill's degree days are not a finite number"},
        {"degree days above 130 a day",
         {make_bill("2024-01-01", 30, 50, "therms", 3900.0),
          make_bill("2024-01-31", 30, 50, "therms", 3901.0)},
         3,
         "the bill's degree days 3901 are more than 130 a day over its 30 days"},
        {"overlap",
         {make_bill("2024-01-01", 31, 50, "therms"), make_bill("2024-01-31", 30, 5, "therms")},
         3,
         "overlaps the bill of line 2"},
        {"overlap out of order",
         {make_bill("2024-02-01", 30, 50, "therms"), make_bill("2024-01-01", 32, 5, "therms")},
         2,
         "overlaps the bill of line 3"},
        {"over 100 therms a day",
         {make_bill("2024-01-01", 30, 3001, "therms")},
         2,
         "the heat of 100 therms a day, more than 100"},
        {"last estimated",
         {make_bill("2024-01-01", 30, 50, "therms"),
          make_bill("2024-01-31", 30, 50, "therms", nan, true)},
         3,
         "last read is estimated"},
    };
    for (const refusal_case& c : cases) {
        const bill_set s = set_of(c.bills);
        static thermopt::checked_bills checked;
        thermopt::bill_refusal why = {};
        EXPECT_FALSE(thermopt::check_bills(s, 1.037, checked, why)) << c.what;
        EXPECT_EQ(why.line, c.line) << c.what;
        EXPECT_NE(std::strstr(why.words, c.words), nullptr) << c.what << ": " << why.words;
    }
}

TEST(CheckBills, EstimatedReadsMergedDeliveriesOfAnyLengthGapsCounted) {
    const bill_set s = set_of({
        make_bill("2024-03-01", 31, 40, "therms", 300.0),
        make_bill("2024-01-01", 31, 100, "therms", 900.0, true),
        make_bill("2024-02-01", 29, 60, "ccf", 700.0),
        make_bill("2024-04-11", 20, 10, "therms", 80.0),
    });
    static thermopt::checked_bills checked;
    thermopt::bill_refusal why = {};
    ASSERT_TRUE(thermopt::check_bills(s, 1.0, checked, why)) << why.words;
    ASSERT_EQ(checked.count, 3);
    const thermopt::checked_bill& merged = checked.bills[0];
    EXPECT_EQ(merged.start, day("2024-01-01"));
    EXPECT_EQ(merged.end, day("2024-03-01"));
    EXPECT_EQ(merged.days, 60);
    EXPECT_DOUBLE_EQ(merged.kj, 160.0 * kj_per_therm);  // a ccf at one therm
    EXPECT_EQ(merged.hdd65, 1600.0);
    EXPECT_EQ(merged.first_line, 3);
    EXPECT_EQ(merged.last_line, 4);
    EXPECT_EQ(checked.gaps, 1);  // 2024-04-01 to 2024-04-11
    EXPECT_EQ(checked.gap_days, 10);
    EXPECT_TRUE(checked.every_hdd65);
    EXPECT_TRUE(checked.metered);

    // oil by the delivery: 120 days is a bill like any other
    const bill_set oil =
        set_of({make_bill("2024-01-01", 120, 300, "gal"), make_bill("2024-05-01", 5, 20, "gal")});
    ASSERT_TRUE(thermopt::check_bills(oil, 1.037, checked, why)) << why.words;
    EXPECT_FALSE(checked.metered);
    EXPECT_FALSE(checked.every_hdd65);
}

// The bounds of a bill that pass: a metered bill of 10 and one of 65 days,
// each kept as its own bill; 130 degree days a day; a quantity and degree
// days of -0, taken as 0; and a gap of one day, counted.
TEST(CheckBills, BillsAtTheBoundsKeptAsTheyAre) {
    const bill_set s = set_of({
        make_bill("2024-01-01", 10, 8, "therms", 1300.0),
        make_bill("2024-01-11", 65, 90, "therms", 1000.0),
        make_bill("2024-03-17", 30, -0.0, "therms", -0.0),  // a day after the last one's end
    });
    static thermopt::checked_bills checked;
    thermopt::bill_refusal why = {};
    ASSERT_TRUE(thermopt::check_bills(s, 1.037, checked, why)) << why.words;
    ASSERT_EQ(checked.count, 3);
    EXPECT_EQ(checked.bills[0].days, 10);
    EXPECT_EQ(checked.bills[0].first_line, 2);
    EXPECT_EQ(checked.bills[0].last_line, 2);
    EXPECT_EQ(checked.bills[0].hdd65, 1300.0);
    EXPECT_EQ(checked.bills[1].days, 65);
    EXPECT_EQ(checked.bills[2].kj, 0.0);
    EXPECT_FALSE(std::signbit(checked.bills[2].kj));
    EXPECT_FALSE(std::signbit(checked.bills[2].hdd65));
    EXPECT_EQ(checked.gaps, 1);
    EXPECT_EQ(checked.gap_days, 1);
}

// A year of monthly bills whose January is read after 10 days and again at
// its end: the 10-day bill is fitted as a bill of its own, and the gap of a
// day left before February is told.
TEST(CheckBills, ATenDayBillFittedAsItsOwnAndAOneDayGapTold) {
    bill_set bills = thermopt_test::house_bills(default_answers, bill_fuel::gas, 1);
    ASSERT_EQ(bills.count, 12);
    const bill january = bills.bills[0];
    ASSERT_EQ(january.end - january.start, 31);
    for (int i = bills.count; i > 1; --i) {
        bills.bills[i] = bills.bills[i - 1];
    }
    bills.count = 13;
    bill& first = bills.bills[0];
    bill& rest = bills.bills[1];
    first.end = first.start + 10;
    first.quantity = january.quantity * 10.0 / 31.0;
    first.hdd65 = january.hdd65 * 10.0 / 31.0;
    rest.start = first.end;
    rest.end = january.end - 1;  // read a day early: no bill holds January 31
    rest.quantity = january.quantity * 20.0 / 31.0;
    rest.hdd65 = january.hdd65 * 20.0 / 31.0;
    for (int i = 0; i < bills.count; ++i) {
        bills.bills[i].line = i + 2;
    }
    const calibration c = calibrated(default_answers, bills);
    ASSERT_TRUE(c.valid) << c.refusal.words;
    ASSERT_EQ(c.bills.count, 13);
    EXPECT_EQ(c.bills.bills[0].days, 10);
    EXPECT_EQ(c.bills.bills[1].days, 20);
    EXPECT_EQ(c.days_covered, 364);
    EXPECT_EQ(c.route, calibration_route::detailed) << c.reason;
    EXPECT_NE(std::strstr(c.reason, "a fit of 13 bills"), nullptr) << c.reason;
    EXPECT_NE(std::strstr(c.notes, "1 gap of 1 day in all between bills."), nullptr) << c.notes;
}

// Twelve bills whose use per day repeats 1.1, 1.9 and 3.1 therms at 0, 10
// and 20 degree days per day: by hand, the weighted fit is a slope of 0.1
// therms per degree day over a baseload of 1.0333 therms a day; the
// residuals are 1/15, -2/15 and 1/15 therms a day, so CV(RMSE) =
// √(4 × 6/225 ÷ 10) ÷ (61/30) and R² = 1 - (6/225) ÷ (182.4/90).
TEST(Fits, DetailedRouteWorkedByHand) {
    const survey house = default_answers;
    const calibration c = calibrated(house, twelve_bills({1.1, 1.9, 3.1}, {0, 10, 20}));
    ASSERT_TRUE(c.valid) << c.refusal.words;
    EXPECT_EQ(c.route, calibration_route::detailed);
    EXPECT_NEAR(c.slope_kj_per_degree_day / kj_per_therm, 0.1, 1e-12);
    EXPECT_NEAR(c.baseload_kj_per_day / kj_per_therm, 31.0 / 30.0, 1e-12);
    EXPECT_NEAR(c.cv_rmse, std::sqrt(4.0 * 6.0 / 225.0 / 10.0) / (61.0 / 30.0), 1e-12);
    EXPECT_NEAR(c.r_squared, 1.0 - (6.0 / 225.0) / (182.4 / 90.0), 1e-12);
    // the slope at zone 2's 6,100 degree days
    EXPECT_NEAR(c.heating_use_units, 610.0, 1e-9);
    EXPECT_NEAR(c.heating_use_kj, 610.0 * kj_per_therm, 1e-6);
    EXPECT_EQ(c.days_covered, 360);
    EXPECT_NEAR(c.ratio_before, model_total(house) / (610.0 * kj_per_therm), 1e-12);
}

TEST(Fits, BaseloadBelowZeroFixedAtTheThreeMildestBills) {
    // by hand: 0.4, 1.4 and 2.9 therms a day at 5, 15 and 30 degree days a
    // day lie on 0.1 a degree day over a baseload of -0.1; fixed at 0.4, the
    // slope is (5 × 0 + 15 × 1.0 + 30 × 2.5) ÷ (25 + 225 + 900)
    const calibration c = calibrated(default_answers, twelve_bills({0.4, 1.4, 2.9}, {5, 15, 30}));
    ASSERT_TRUE(c.valid);
    EXPECT_EQ(c.route, calibration_route::detailed) << c.reason;
    EXPECT_NEAR(c.baseload_kj_per_day / kj_per_therm, 0.4, 1e-12);
    EXPECT_NEAR(c.slope_kj_per_degree_day / kj_per_therm, 90.0 / 1150.0, 1e-12);
    EXPECT_NE(std::strstr(c.notes, "baseload came out below zero"), nullptr) << c.notes;
}

TEST(Fits, BaseloadFixedAtTheMeanOfThreeMildestBillsThatDiffer) {
    // by hand: nine bills on 0.1 therms a degree day over -0.1 a day and
    // three mild ones at 5, 6 and 7 degree days a day using 0.4, 0.6 and 0.5
    // therms a day: the fit's baseload is below zero, so it is fixed at
    // (0.4 + 0.6 + 0.5) / 3 = 0.5, and the slope is Σ x (y - 0.5) / Σ x² =
    // 399.2 / 5379 over the twelve bills' degree days per day x
    const double hdd[12] = {30, 28, 24, 18, 7, 5, 6, 15, 20, 22, 26, 30};
    bill_set s = {};
    const long first = day("2024-01-01");
    for (int i = 0; i < 12; ++i) {
        const double x = hdd[i];
        const double therms = x == 5 ? 0.4 : x == 6 ? 0.6 : x == 7 ? 0.5 : 0.1 * x - 0.1;
        s.bills[i] = {first + 30L * i, first + 30L * (i + 1),
                      therms * 30.0,   unit("therms"),
                      x * 30.0,        false,
                      i + 2L,          false};
    }
    s.count = 12;
    const calibration c = calibrated(default_answers, s);
    ASSERT_TRUE(c.valid) << c.refusal.words;
    EXPECT_EQ(c.route, calibration_route::detailed) << c.reason;
    EXPECT_NEAR(c.baseload_kj_per_day / kj_per_therm, 0.5, 1e-12);
    EXPECT_NEAR(c.slope_kj_per_degree_day / kj_per_therm, 399.2 / 5379.0, 1e-12);
    EXPECT_NE(std::strstr(c.notes, "baseload came out below zero"), nullptr) << c.notes;
}

TEST(Fits, ElectricBaseloadFixedSlopeThroughTheHeatedBills) {
    // kWh a day 20, 20.5, 60, 100 at 0, 2, 10 and 20 degree days per day:
    // baseload 20; the slope through the bills of 10 and 20 degree days is
    // (10 × 40 + 20 × 80) ÷ (100 + 400) = 4, exact, so CV(RMSE) is 0
    survey house = default_answers;
    house.fuel_type = 3;
    house.heat_type = 4;
    bill_set s = {};
    const long first = day("2024-01-01");
    const double kwh[] = {20, 20.5, 60, 100};
    const double hdd[] = {0, 2, 10, 20};
    for (int i = 0; i < 12; ++i) {
        s.bills[i] = {first + 30L * i,
                      first + 30L * (i + 1),
                      kwh[i % 4] * 30.0,
                      unit("kWh"),
                      hdd[i % 4] * 30.0,
                      false,
                      i + 2L,
                      false};
    }
    s.count = 12;
    const calibration c = calibrated(house, s);
    ASSERT_TRUE(c.valid) << c.refusal.words;
    EXPECT_EQ(c.route, calibration_route::electric);
    EXPECT_NEAR(c.baseload_kj_per_day / 3600.0, 20.0, 1e-12);
    EXPECT_NEAR(c.slope_kj_per_degree_day / 3600.0, 4.0, 1e-12);
    EXPECT_NEAR(c.cv_rmse, 0.0, 1e-12);
    EXPECT_NEAR(c.heating_use_units, 4.0 * 6100.0, 1e-8);

    // a bill of exactly 5 degree days a day is a heated one: 35 kWh a day
    // at 5, with 60 and 100 at 10 and 20, give a slope of (5 × 15 + 10 × 40
    // + 20 × 80) ÷ (25 + 100 + 400) over the baseload of 20 at 0
    const double five_kwh[] = {20, 35, 60, 100};
    const double five_hdd[] = {0, 5, 10, 20};
    for (int i = 0; i < 12; ++i) {
        s.bills[i].quantity = five_kwh[i % 4] * 30.0;
        s.bills[i].hdd65 = five_hdd[i % 4] * 30.0;
    }
    const calibration five = calibrated(house, s);
    ASSERT_TRUE(five.valid) << five.refusal.words;
    EXPECT_EQ(five.route, calibration_route::electric) << five.reason;
    EXPECT_NEAR(five.slope_kj_per_degree_day / 3600.0, 2075.0 / 525.0, 1e-12);
    EXPECT_NE(std::strstr(five.reason, "a fit of 9 bills"), nullptr) << five.reason;
}

TEST(Fits, SimplifiedRouteWhereNoDegreeDaysOrAPoorFit) {
    // by hand: 360 days, 4 × 30 × (1.1 + 1.9 + 3.1) = 732 therms, baseload
    // 1.1 a day: (732 - 396) × 365 ÷ 360 = 340.6667 therms
    const calibration without =
        calibrated(default_answers, twelve_bills({1.1, 1.9, 3.1}, {0, 10, 20}, false));
    ASSERT_TRUE(without.valid);
    EXPECT_EQ(without.route, calibration_route::simplified);
    EXPECT_NEAR(without.heating_use_units, 336.0 * 365.0 / 360.0, 1e-9);
    EXPECT_TRUE(std::isnan(without.cv_rmse));
    EXPECT_NE(std::strstr(without.reason, "not every bill gives its degree days"), nullptr)
        << without.reason;

    // use that falls as the weather turns cold: a slope below zero, no
    // heating to true the model by any route
    const calibration falling =
        calibrated(default_answers, twelve_bills({3.1, 1.9, 1.1}, {0, 10, 20}));
    EXPECT_EQ(falling.grade, calibration_grade::not_calibrated);
    EXPECT_EQ(falling.route, calibration_route::none);
    EXPECT_NE(std::strstr(falling.reason, "slope is not above zero"), nullptr) << falling.reason;

    // scatter far beyond 20 %
    const calibration scattered =
        calibrated(default_answers, twelve_bills({0.2, 4.0, 3.0}, {0, 10, 20}));
    EXPECT_EQ(scattered.route, calibration_route::simplified);
    EXPECT_NE(std::strstr(scattered.reason, "CV(RMSE)"), nullptr) << scattered.reason;

    // the house's normal: the bills' year is taken as one of its own climate
    thermopt::calibration_options normal = default_calibration_options;
    normal.normal_hdd65 = 5000.0;
    const calibration own =
        calibrated(default_answers, twelve_bills({1.1, 1.9, 3.1}, {0, 10, 20}, false), normal);
    EXPECT_NEAR(own.normal_heating_use_kj / kj_per_therm, 336.0 * 365.0 / 360.0, 1e-9);
    EXPECT_NEAR(own.heating_use_units, 336.0 * 365.0 / 360.0 * 6100.0 / 5000.0, 1e-9);
}

TEST(Sufficiency, AYearOfBillsOrEnoughWeather) {
    // eleven bills of 30 days, 330 in all: enough; ten: not
    const double pattern[3] = {1.1, 1.9, 3.1};
    const double hdd[3] = {0, 10, 20};
    bill_set s = twelve_bills(pattern, hdd);
    s.count = 11;
    EXPECT_NE(calibrated(default_answers, s).grade, calibration_grade::not_calibrated);
    s.count = 10;
    EXPECT_EQ(calibrated(default_answers, s).grade, calibration_grade::not_calibrated);
    // 330 days spread over more than 430 are not a year
    bill_set spread = twelve_bills(pattern, hdd);
    spread.count = 11;
    for (int i = 6; i < 11; ++i) {
        spread.bills[i].start += 120;
        spread.bills[i].end += 120;
    }
    const calibration far = calibrated(default_answers, spread);
    EXPECT_EQ(far.grade, calibration_grade::not_calibrated);
    EXPECT_NE(std::strstr(far.reason, "too few bills"), nullptr) << far.reason;
    EXPECT_NE(std::strstr(far.notes, "gap"), nullptr) << far.notes;

    // seven bills of 30 days, 210 > 184, with a cold bill of 40 degree days
    // a day (> 1.2 × 6100 / 365) and a mild one of 0, and at least 3,050
    // degree days in all: enough by the weather
    bill_set weather = {};
    const double w_hdd[] = {40, 0, 40, 40, 0, 0, 0};
    const long first = day("2024-01-01");
    for (int i = 0; i < 7; ++i) {
        weather.bills[i] = {first + 30L * i,
                            first + 30L * (i + 1),
                            (1.0 + 0.1 * w_hdd[i]) * 30,
                            unit("therms"),
                            w_hdd[i] * 30.0,
                            false,
                            i + 2L,
                            false};
    }
    weather.count = 7;
    const calibration cold = calibrated(default_answers, weather);
    EXPECT_NE(cold.grade, calibration_grade::not_calibrated) << cold.reason;
    // their 3,600 degree days are half of a normal of 7,200, and less than
    // half of 8,000, where a bill of 40 is still cold and one of 0 mild
    for (const double normal : {7200.0, 8000.0}) {
        thermopt::calibration_options o = default_calibration_options;
        o.normal_hdd65 = normal;
        const calibration by_normal = calibrated(default_answers, weather, o);
        EXPECT_EQ(by_normal.grade == calibration_grade::not_calibrated, normal == 8000.0)
            << normal << ": " << by_normal.reason;
    }
    // the same without the mild bills' degree days given: not enough
    for (int i = 0; i < 7; ++i) {
        weather.bills[i].hdd65 = w_hdd[i] == 0 ? nan : weather.bills[i].hdd65;
    }
    EXPECT_EQ(calibrated(default_answers, weather).grade, calibration_grade::not_calibrated);
}

// Bills whose heating use is `share` of the model's total for `house`, by
// the simplified route (no degree days): a first bill of the baseload alone,
// a therm a day, and eleven that share the heating evenly.
bill_set bills_at(const survey& house, double share) {
    // the heating of 360 billed days that the route takes to 365, therms
    const double heating = model_total(house) * share / kj_per_therm * 360.0 / 365.0;
    bill_set s = {};
    const long first = day("2024-01-01");
    for (int i = 0; i < 12; ++i) {
        s.bills[i] = {first + 30L * i,
                      first + 30L * (i + 1),
                      30.0 + (i == 0 ? 0.0 : heating / 11.0),
                      unit("therms"),
                      nan,
                      false,
                      i + 2L,
                      false};
    }
    s.count = 12;
    return s;
}

TEST(Acceptance, WithinFivePercentOrFiveMBtu) {
    thermopt::calibration_options locked = default_calibration_options;
    locked.measured = all_searched;
    struct acceptance_case {
        double model_over_bills;
        calibration_grade grade;
    };
    const acceptance_case cases[] = {
        {1.0, calibration_grade::not_weather_normalised},
        {1.049, calibration_grade::not_weather_normalised},
        {0.952, calibration_grade::not_weather_normalised},
        {1.06, calibration_grade::scaled},
        {0.94, calibration_grade::scaled},
    };
    for (const acceptance_case& a : cases) {
        const calibration c = calibrated(
            default_answers, bills_at(default_answers, 1.0 / a.model_over_bills), locked);
        ASSERT_TRUE(c.valid);
        EXPECT_EQ(c.grade, a.grade) << a.model_over_bills << ": " << c.reason;
        EXPECT_NEAR(c.ratio_before, a.model_over_bills, 1e-9);
        EXPECT_EQ(c.change_count, 0);
        EXPECT_EQ(c.combinations, 1);
        if (a.grade == calibration_grade::scaled) {
            EXPECT_NEAR(c.savings_scale, 1.0 / a.model_over_bills, 1e-9);
        } else {
            EXPECT_EQ(c.savings_scale, 1.0);
        }
    }
    // a smaller house: 8 to 9 % off is within 5 MBtu
    survey small = default_answers;
    small.square_feet = static_cast<std::int16_t>(default_answers.square_feet / 2);
    const double total = model_total(small);
    ASSERT_LT(total, 80.0e6 * 1.055056);
    const double off = 1.0 - 4.5e6 * 1.055056 / total;
    const calibration c = calibrated(small, bills_at(small, off), locked);
    EXPECT_EQ(c.grade, calibration_grade::not_weather_normalised) << c.reason;
    EXPECT_GT(c.ratio_before, 1.05);
}

TEST(Search, ClippedValuesDroppedLockedAnswersKept) {
    // the built-in answers: 5 daytime × 5 nighttime × 5 attic × 3 wall ×
    // storm windows 99 and 74 (124 is held at 99) × 3 drafts
    calibration c = calibrated(default_answers, bills_at(default_answers, 1.0));
    EXPECT_EQ(c.combinations, 5 * 5 * 5 * 3 * 2 * 3);
    survey edge = default_answers;
    edge.attic_insulation_inches = 0;  // -1 and -2 held at 0
    edge.drafts = 4;                   // +1 held at 4
    edge.daytime_temp = 99;            // +2 held at 100, +1 is 100 too
    c = calibrated(edge, bills_at(edge, 1.0));
    EXPECT_EQ(c.combinations, 4 * 5 * 3 * 3 * 2 * 2);
    thermopt::calibration_options locked = default_calibration_options;
    ASSERT_TRUE(thermopt::measure_answer(locked.measured, "drafts"));
    ASSERT_TRUE(thermopt::measure_answer(locked.measured, "attic_insulation_inches"));
    EXPECT_FALSE(thermopt::measure_answer(locked.measured, "draft"));
    c = calibrated(default_answers, bills_at(default_answers, 1.0), locked);
    EXPECT_EQ(c.combinations, 5 * 5 * 3 * 2);
    EXPECT_TRUE(thermopt::is_measured(locked.measured, 11));
    EXPECT_FALSE(thermopt::is_measured(locked.measured, 12));
}

TEST(Search, FewestChangesThenNearestAndTheModelAsTheAuditHasIt) {
    // bills 12 % below the model: drafts one step down closes most of it
    survey house = default_answers;
    const calibration c = calibrated(house, bills_at(house, 1.0 / 1.12));
    ASSERT_EQ(c.grade, calibration_grade::not_weather_normalised) << c.reason;
    EXPECT_EQ(c.change_count, 1);
    // the search's model is the audit's, to the bit
    thermopt::audit_result r = {};
    thermopt::audit(c.answers, r);
    EXPECT_EQ(c.calibrated_model_kj, r.rows.yearly_usage.actual);
    EXPECT_LE(std::fabs(c.ratio_after - 1.0), 0.05);
    char text[128];
    const int n = thermopt::describe_changes(c, text, sizeof text);
    EXPECT_EQ(n, static_cast<int>(std::strlen(text)));
    const thermopt::answer_change& ch = c.changes[0];
    const std::string expected = std::string(thermopt::answers[ch.item - 1].field) + ":" +
                                 std::to_string(ch.from) + ">" + std::to_string(ch.to);
    EXPECT_EQ(text, expected);
    // no single change of any other answer within 5 % is nearer
    for (const thermopt::searched_answer& s : thermopt::searched_answers) {
        if (s.item == ch.item) {
            continue;
        }
        for (const int step : {-2, -1, 1, 2}) {
            survey other = house;
            other.*s.value = static_cast<std::int16_t>(other.*s.value + step * s.step);
            if (!thermopt::answer_accepted(other, thermopt::answers[s.item - 1]) ||
                std::abs(step) > s.reach) {
                continue;
            }
            const double ratio = model_total(other) / c.heating_use_kj;
            EXPECT_FALSE(std::fabs(ratio - 1.0) <= 0.05 &&
                         std::fabs(ratio - 1.0) < std::fabs(c.ratio_after - 1.0))
                << s.field << " " << step;
        }
    }
}

TEST(Scaled, TheNearestTakenAndTheDollarFiguresScaled) {
    const survey house = default_answers;
    const calibration c = calibrated(house, bills_at(house, 3.0));
    ASSERT_EQ(c.grade, calibration_grade::scaled) << c.reason;
    EXPECT_GT(c.change_count, 0);  // every change that raises the model is taken
    EXPECT_NEAR(c.savings_scale, c.heating_use_kj / c.calibrated_model_kj, 1e-12);
    thermopt::audit_result plain = {};
    thermopt::audit(c.answers, plain);
    thermopt::audit_result scaled = {};
    thermopt::audit_calibrated(c, default_prices, scaled);
    ASSERT_TRUE(scaled.valid);
    const double s = c.savings_scale;
    EXPECT_NEAR(scaled.rows.yearly_usage.cost, plain.rows.yearly_usage.cost * s,
                1e-12 * plain.rows.yearly_usage.cost * s);
    for (const thermopt::measure& m : thermopt::measures) {
        const thermopt::subout& a = plain.rows.*m.row;
        const thermopt::subout& b = scaled.rows.*m.row;
        EXPECT_EQ(b.sav, a.sav) << m.name;
        EXPECT_NEAR(b.pbkyr, a.pbkyr / s, 1e-12 * a.pbkyr / s) << m.name;
        EXPECT_EQ(b.cost, a.cost) << m.name;  // an installed cost is no saving
    }
    // the prices stay as given, and valid however far the scale takes them
    EXPECT_EQ(scaled.costs.gas, default_prices.gas);
    // the work plan's seasonal cost is the scaled audit's
    static thermopt::work_plan plan;
    thermopt::make_plan(scaled, {thermopt::default_economics, s}, plan);
    EXPECT_NEAR(plan.seasonal_cost_before, scaled.rows.yearly_usage.cost,
                1e-12 * scaled.rows.yearly_usage.cost);
    EXPECT_NE(std::strstr(c.reason, "scaled by"), nullptr) << c.reason;
}

// Scaled at a house's own normal: what the nearest house still misses,
// times the climate's scale.
TEST(Scaled, TheClimateScaleOfTheHousesNormalOnTheScale) {
    bill_set bills = thermopt_test::house_bills(default_answers, bill_fuel::gas, 1);
    for (int i = 0; i < bills.count; ++i) {
        bills.bills[i].quantity *= 3.0;
    }
    thermopt::calibration_options o = default_calibration_options;
    o.normal_hdd65 = 5490.0;  // 0.9 of the zone's 6,100
    const calibration c = calibrated(default_answers, bills, o);
    ASSERT_EQ(c.grade, calibration_grade::scaled) << c.reason;
    EXPECT_NEAR(c.climate_scale, 0.9, 1e-12);
    EXPECT_NEAR(c.savings_scale, c.heating_use_kj / c.calibrated_model_kj * 0.9,
                1e-12 * c.savings_scale);
    const calibration plain = calibrated(default_answers, bills);
    ASSERT_EQ(plain.grade, calibration_grade::scaled) << plain.reason;
    EXPECT_NEAR(c.savings_scale, plain.savings_scale * 0.9, 1e-12 * c.savings_scale);
}

TEST(Refusals, UnitForeignToTheFuelNoCostFuelAndOptions) {
    const bill_set kwh = set_of({make_bill("2024-01-01", 30, 500, "kWh")});
    calibration c = calibrated(default_answers, kwh);  // a gas house
    EXPECT_FALSE(c.valid);
    EXPECT_EQ(c.refusal.line, 2);
    EXPECT_NE(std::strstr(c.refusal.words, "kWh is not one of gas"), nullptr) << c.refusal.words;

    survey free = default_answers;
    free.fuel_type = 1;
    c = calibrated(free, set_of({make_bill("2024-01-01", 30, 5, "therms")}));
    EXPECT_FALSE(c.valid);
    EXPECT_NE(std::strstr(c.refusal.words, "takes no bills"), nullptr);
    c = calibrated(free, bill_set{});
    EXPECT_TRUE(c.valid);
    EXPECT_EQ(c.grade, calibration_grade::not_calibrated);

    // a gallon is oil's, propane's or kerosene's by the house
    survey oil = default_answers;
    oil.fuel_type = 4;
    thermopt::calibration_options propane = default_calibration_options;
    propane.delivered = bill_fuel::propane;
    c = calibrated(oil, set_of({make_bill("2024-01-01", 120, 100, "gal")}), propane);
    ASSERT_TRUE(c.valid);
    EXPECT_DOUBLE_EQ(c.total_use_kj, 100 * 91500.0 * 1.055056);

    for (const double ccf : {0.79, 1.31, nan}) {
        thermopt::calibration_options o = default_calibration_options;
        o.ccf_therms = ccf;
        EXPECT_FALSE(calibrated(default_answers, bill_set{}, o).valid) << ccf;
    }
    for (const double normal : {99.0, 20001.0, -1.0, nan}) {
        thermopt::calibration_options o = default_calibration_options;
        o.normal_hdd65 = normal;
        EXPECT_FALSE(calibrated(default_answers, bill_set{}, o).valid) << normal;
    }
    survey bad = default_answers;
    bad.drafts = 9;
    EXPECT_FALSE(calibrated(bad, bill_set{}).valid);
}

TEST(NotCalibrated, NoBillsAHeatPumpNoHeatingUse) {
    calibration c = calibrated(default_answers, bill_set{});
    EXPECT_EQ(c.grade, calibration_grade::not_calibrated);
    EXPECT_STREQ(c.reason, "no bills were given");
    EXPECT_EQ(c.savings_scale, 1.0);

    survey electric = default_answers;
    electric.fuel_type = 3;
    electric.heat_type = 4;
    thermopt::calibration_options pump = default_calibration_options;
    pump.heat_pump = true;
    bill_set s = thermopt_test::house_bills(electric, bill_fuel::electricity, 1);
    c = calibrated(electric, s, pump);
    EXPECT_EQ(c.grade, calibration_grade::not_calibrated);
    EXPECT_NE(std::strstr(c.reason, "heat pump"), nullptr);

    // the same use every day of the year: nothing above the baseload
    c = calibrated(default_answers, twelve_bills({2.0, 2.0, 2.0}, {0, 10, 20}, false));
    EXPECT_EQ(c.grade, calibration_grade::not_calibrated);
    EXPECT_NE(std::strstr(c.reason, "no heating use"), nullptr) << c.reason;
    // none at all, each bill's quantity written -0: told as 0
    c = calibrated(default_answers, twelve_bills({-0.0, -0.0, -0.0}, {0, 10, 20}, false));
    EXPECT_NE(std::strstr(c.reason, "no heating use"), nullptr) << c.reason;
    char text[thermopt::calibration_text_capacity];
    ASSERT_GT(thermopt::describe_calibration(c, text, sizeof text), 0);
    EXPECT_NE(std::strstr(text, "baseload 0.0 therms a day"), nullptr) << text;
    EXPECT_EQ(std::strstr(text, "-0"), nullptr) << text;
}

// A house off by a step or two in one or two answers, calibrated to the bills
// of the true house, made by the model with a baseload and ±3 % noise: the
// true answers come back, or (where `changed` is null) some house within 5 %.
TEST(Recovery, BillsOfAKnownHouseBringBackItsAnswers) {
    struct recovery_case {
        const char* what;
        survey truth;
        std::vector<std::pair<std::int16_t survey::*, int>> off;  // answer, change
        bill_fuel fuel;
        const char* changed;
        calibration_route route;
    };
    survey cold_zone = default_answers;
    cold_zone.heating_zone = 1;
    cold_zone.attic_insulation_inches = 4;
    survey electric = default_answers;
    electric.fuel_type = 3;
    electric.heat_type = 4;
    const auto gas = bill_fuel::gas;
    const auto detailed = calibration_route::detailed;
    const recovery_case cases[] = {
        {"as given", default_answers, {}, gas, "", detailed},
        {"drafts off by one", default_answers, {{&survey::drafts, 1}}, gas, "drafts:3>2", detailed},
        {"drafts and wall",
         default_answers,
         {{&survey::drafts, 1}, {&survey::wall_insulation_inches, -1}},
         gas,
         "wall_insulation_inches:2>3 drafts:3>2",
         detailed},
        {"cold zone, attic and drafts",
         cold_zone,
         {{&survey::attic_insulation_inches, -2}, {&survey::drafts, 1}},
         gas,
         "attic_insulation_inches:2>4 drafts:3>2",
         detailed},
        {"off both ways, already within 5 %",
         default_answers,
         {{&survey::drafts, -1}, {&survey::storm_window_percent, -25}},
         gas,
         "",
         detailed},
        {"daytime and drafts: another house within 5 %",
         default_answers,
         {{&survey::daytime_temp, -2}, {&survey::drafts, 1}},
         gas,
         nullptr,
         detailed},
        {"electric heat, drafts off by one",
         electric,
         {{&survey::drafts, 1}},
         bill_fuel::electricity,
         "drafts:3>2",
         calibration_route::electric},
    };
    for (const recovery_case& r : cases) {
        const bill_set bills = thermopt_test::house_bills(r.truth, r.fuel, 1);
        survey given = r.truth;
        for (const auto& [field, change] : r.off) {
            given.*field = static_cast<std::int16_t>(given.*field + change);
        }
        const calibration c = calibrated(given, bills);
        ASSERT_TRUE(c.valid) << r.what << ": " << c.refusal.words;
        EXPECT_EQ(c.grade, calibration_grade::calibrated) << r.what << ": " << c.reason;
        EXPECT_EQ(c.route, r.route) << r.what;
        EXPECT_LE(c.cv_rmse, 0.2) << r.what;
        EXPECT_LE(std::fabs(c.ratio_after - 1.0), 0.05) << r.what;
        char changed[128];
        (void)thermopt::describe_changes(c, changed, sizeof changed);
        if (r.changed != nullptr) {
            EXPECT_STREQ(changed, r.changed) << r.what;
        } else {
            EXPECT_GT(c.change_count, 0) << r.what;
        }
        if (c.change_count == 0) {
            EXPECT_EQ(c.ratio_before, c.ratio_after) << r.what;
        }
        // each change from the given answer to the calibrated one
        for (int i = 0; i < c.change_count; ++i) {
            const thermopt::answer_change& ch = c.changes[i];
            EXPECT_EQ(ch.from, given.*thermopt::answers[ch.item - 1].whole) << r.what;
            EXPECT_EQ(ch.to, c.answers.*thermopt::answers[ch.item - 1].whole) << r.what;
        }
    }
}

TEST(Recovery, BeyondAnyCombinationTooFewEstimatedLongBillAndCcf) {
    const survey house = default_answers;
    // three times the model's use: nothing reaches it
    {
        bill_set bills = thermopt_test::house_bills(house, bill_fuel::gas, 1);
        for (int i = 0; i < bills.count; ++i) {
            bills.bills[i].quantity *= 3.0;
        }
        const calibration c = calibrated(house, bills);
        EXPECT_EQ(c.grade, calibration_grade::scaled) << c.reason;
        EXPECT_GT(c.savings_scale, 2.0);
    }
    // five months of bills
    {
        bill_set bills = thermopt_test::house_bills(house, bill_fuel::gas, 1);
        bills.count = 5;
        const calibration c = calibrated(house, bills);
        EXPECT_EQ(c.grade, calibration_grade::not_calibrated);
        EXPECT_NE(std::strstr(c.reason, "too few bills"), nullptr) << c.reason;
        EXPECT_EQ(c.change_count, 0);
        EXPECT_EQ(c.savings_scale, 1.0);
    }
    // March's read estimated: merged into April's, still a year of bills
    {
        bill_set bills = thermopt_test::house_bills(house, bill_fuel::gas, 1);
        bills.bills[2].estimated = true;
        const calibration c = calibrated(house, bills);
        EXPECT_EQ(c.grade, calibration_grade::calibrated) << c.reason;
        EXPECT_EQ(c.bills.count, 11);
        EXPECT_EQ(c.bills.bills[2].days, 61);  // March and April
        EXPECT_EQ(c.days_covered, 365);
    }
    // January and February, both estimated into March: 90 days, counted
    // but kept out of the fit
    {
        bill_set bills = thermopt_test::house_bills(house, bill_fuel::gas, 1);
        bills.bills[0].estimated = true;
        bills.bills[1].estimated = true;
        const calibration c = calibrated(house, bills);
        ASSERT_TRUE(c.valid) << c.refusal.words;
        EXPECT_EQ(c.bills.count, 10);
        EXPECT_FALSE(c.bills.bills[0].in_fit);
        EXPECT_EQ(c.days_covered, 365);
        EXPECT_NE(std::strstr(c.notes, "kept out of the fit: line 4."), nullptr) << c.notes;
        EXPECT_NE(std::strstr(c.notes, "merged into the next actual read: line 2 into 4"), nullptr)
            << c.notes;
    }
    // the same bills in ccf at the utility's factor
    {
        const bill_set therms = thermopt_test::house_bills(house, bill_fuel::gas, 1);
        bill_set ccf = therms;
        thermopt::calibration_options o = default_calibration_options;
        o.ccf_therms = 1.02;
        for (int i = 0; i < ccf.count; ++i) {
            ccf.bills[i].quantity /= 1.02;
            ccf.bills[i].unit = unit("ccf");
        }
        const calibration a = calibrated(house, therms);
        const calibration b = calibrated(house, ccf, o);
        EXPECT_EQ(a.grade, b.grade);
        EXPECT_NEAR(b.heating_use_kj, a.heating_use_kj, 1e-12 * a.heating_use_kj);
        EXPECT_NEAR(b.cv_rmse, a.cv_rmse, 1e-9);
        EXPECT_EQ(b.change_count, a.change_count);
        // at the default 1.037 the same ccf read as more gas
        const calibration d = calibrated(house, ccf);
        EXPECT_NEAR(d.heating_use_kj / a.heating_use_kj, 1.037 / 1.02, 1e-12);
    }
}

TEST(Words, TheRecordInWords) {
    survey given = default_answers;
    given.drafts = 1;
    const calibration c =
        calibrated(given, thermopt_test::house_bills(default_answers, bill_fuel::gas, 1));
    ASSERT_EQ(c.grade, calibration_grade::calibrated);
    char text[thermopt::calibration_text_capacity];
    const int n = thermopt::describe_calibration(c, text, sizeof text);
    ASSERT_GT(n, 0);
    ASSERT_LT(static_cast<std::size_t>(n), sizeof text);
    EXPECT_NE(std::strstr(text, "Your bills suggest drafts 2, not 1."), nullptr) << text;
    EXPECT_NE(std::strstr(text, "Calibration: calibrated: "), nullptr) << text;
    // cut short, the length of the whole is still told
    char small[16];
    EXPECT_EQ(thermopt::describe_calibration(c, small, sizeof small), n);
    EXPECT_EQ(std::strlen(small), sizeof small - 1);
    calibration refused = c;
    refused.valid = false;
    EXPECT_EQ(thermopt::describe_calibration(refused, text, sizeof text), -1);
}

TEST(Climate, TheHousesNormalScalesTheYearlyFigures) {
    thermopt::calibration_options o = default_calibration_options;
    o.normal_hdd65 = 5490.0;  // 0.9 of the zone's 6,100
    const bill_set bills = thermopt_test::house_bills(default_answers, bill_fuel::gas, 1);
    const calibration c = calibrated(default_answers, bills, o);
    ASSERT_EQ(c.grade, calibration_grade::calibrated) << c.reason;
    EXPECT_NEAR(c.climate_scale, 0.9, 1e-12);
    EXPECT_EQ(c.savings_scale, c.climate_scale);
    EXPECT_NEAR(c.normal_heating_use_kj, c.heating_use_kj * 0.9, 1e-6);
    EXPECT_NE(std::strstr(c.notes, "normal 5490 degree days"), nullptr) << c.notes;
    // the answers are not moved by the climate: the same as without it
    const calibration plain = calibrated(default_answers, bills);
    EXPECT_EQ(plain.change_count, c.change_count);
}

TEST(Columns, TheCalibrationsColumnsOfAResultRow) {
    survey given = default_answers;
    given.drafts = 3;
    const calibration c =
        calibrated(given, thermopt_test::house_bills(default_answers, bill_fuel::gas, 1));
    thermopt::audit_result a = {};
    thermopt::audit_calibrated(c, default_prices, a);
    const int first = thermopt::result_column_named("calibration");
    std::string names;
    for (int k = first; k < first + thermopt::calibration_column_count; ++k) {
        names += std::string(thermopt::result_columns[k].name) + " ";
    }
    EXPECT_EQ(names,
              "calibration bills_days normalised_heating_use model_to_bills_ratio "
              "calibrated_ratio answers_changed savings_scale use_gas_kbtu use_electricity_kbtu "
              "use_oil_kbtu use_propane_kbtu use_kerosene_kbtu use_total_kbtu ");
    char text[thermopt::column_text_capacity];
    const thermopt::result_sources with = {&a, nullptr, &c};
    thermopt::result_columns[first].text(with, text, sizeof text);
    EXPECT_STREQ(text, "calibrated");
    thermopt::result_columns[first + 5].text(with, text, sizeof text);
    EXPECT_STREQ(text, "drafts:3>2");
    EXPECT_EQ(thermopt::result_columns[first + 1].read(with), 365.0);
    EXPECT_EQ(thermopt::result_columns[first + 6].read(with), 1.0);
    // a row without a calibration has none of its columns
    const thermopt::result_sources without = {&a, nullptr, nullptr};
    EXPECT_EQ(thermopt::result_columns[first].text(without, text, sizeof text), -1);
    EXPECT_TRUE(std::isnan(thermopt::result_columns[first + 4].read(without)));
}

}  // namespace

namespace {

// The bills files beside the goldens are the model's bills of their houses:
// THERMOPT_RETAKE_BILLS=1 writes them anew after a change to the model.
TEST(BillFixtures, TheFilesAreTheModelsBillsOfTheirHouses) {
    for (const char* name : {"house.csv", "houses.csv"}) {
        const std::string path = std::string(THERMOPT_BILLS_DIR) + "/" + name;
        const std::string made = thermopt_test::fixture_file(name);
        if (std::getenv("THERMOPT_RETAKE_BILLS") != nullptr) {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr) << path;
            ASSERT_EQ(std::fwrite(made.data(), 1, made.size(), f), made.size());
            ASSERT_EQ(std::fclose(f), 0);
        }
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        std::string kept;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) {
            kept.append(buffer, n);
        }
        std::fclose(f);
        EXPECT_EQ(kept, made) << name << ": run the tests with THERMOPT_RETAKE_BILLS=1";
    }
}

}  // namespace
