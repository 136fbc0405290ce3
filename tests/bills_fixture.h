// Bills made by the model from a known house: a calendar year of monthly
// bills with a baseload and ±3 % noise from a generator of the tests' own,
// so that the same seed gives the same bills on every machine.
#ifndef THERMOPT_TESTS_BILLS_FIXTURE_H
#define THERMOPT_TESTS_BILLS_FIXTURE_H

#include <cstdint>
#include <cstdio>
#include <string>

#include "thermopt/calibration.h"

namespace thermopt_test {

// The months' shares of a heating year's degree days, January first.
constexpr double month_share[12] = {0.19, 0.16, 0.13, 0.08, 0.03, 0.01,
                                    0.0,  0.0,  0.02, 0.07, 0.13, 0.18};

// `n` draws in -0.03 to 0.03 from `seed`: a 64-bit linear congruential
// generator, its top 53 bits as a fraction.
inline void three_percent_noise(std::uint64_t seed, double* draws, int n) {
    std::uint64_t x = seed;
    for (int i = 0; i < n; ++i) {
        x = x * 6364136223846793005ULL + 1442695040888963407ULL;
        const double fraction = static_cast<double>(x >> 11) / 9007199254740992.0;
        draws[i] = (fraction * 2.0 - 1.0) * 0.03;
    }
}

// The bills of 2023 of `house` at the default prices, in the fuel's own
// unit, with a baseload of a therm (gas, delivered fuels) or 10 kWh a day.
inline thermopt::bill_set house_bills(const thermopt::link& house, thermopt::bill_fuel fuel,
                                      std::uint64_t seed) {
    double noise[12];
    three_percent_noise(seed, noise, 12);
    const double baseload = fuel == thermopt::bill_fuel::electricity ? 36000.0 : 105505.6;
    thermopt::bill_set bills = {};
    (void)thermopt::model_bills(house, thermopt::default_prices, fuel, 2023, 1, 12, month_share,
                                baseload, noise, bills);
    return bills;
}

// Bills as the command line and the batch read them: the header, then one
// row a bill; `id` (when not null) first on every row; degree days and
// estimated reads where asked.
inline std::string bills_csv(const thermopt::bill_set& bills, const char* id, bool hdd65,
                             bool header = true) {
    std::string text;
    if (header) {
        text = std::string(id != nullptr ? "id," : "") + "start,end,quantity,unit" +
               (hdd65 ? ",hdd65" : "") + ",estimated\n";
    }
    for (int i = 0; i < bills.count; ++i) {
        const thermopt::bill& b = bills.bills[i];
        char from[11];
        char to[11];
        thermopt::write_bill_date(b.start, from);
        thermopt::write_bill_date(b.end, to);
        char row[256];
        (void)std::snprintf(row, sizeof row, "%s%s%s,%s,%.17g,%s", id != nullptr ? id : "",
                            id != nullptr ? "," : "", from, to, b.quantity,
                            thermopt::bill_units[b.unit].name);
        text += row;
        if (hdd65) {
            (void)std::snprintf(row, sizeof row, ",%.17g", b.hdd65);
            text += row;
        }
        text += b.estimated ? ",yes\n" : ",no\n";
    }
    return text;
}

// The houses of the bills files kept beside the goldens: each one's true
// answers, fuel and id. Their bills are made by house_bills with seed 1.
struct fixture_house {
    const char* id;
    thermopt::link truth;
    thermopt::bill_fuel fuel;
    bool hdd65;  // the bills print their degree days
};
inline const fixture_house* fixture_houses(int& count) {
    static fixture_house houses[3];
    houses[0] = {"drafty", thermopt::default_answers, thermopt::bill_fuel::gas, true};
    houses[0].truth.drafts = 3;
    houses[1] = {"oil", thermopt::default_answers, thermopt::bill_fuel::oil, false};
    houses[1].truth.fuel_type = 4;
    houses[1].truth.attic_insulation_inches = 3;
    houses[2] = {"electric", thermopt::default_answers, thermopt::bill_fuel::electricity, true};
    houses[2].truth.fuel_type = 3;
    houses[2].truth.heat_type = 4;
    houses[2].truth.storm_window_percent = 50;
    count = 3;
    return houses;
}

// house.csv: the first house's bills alone; houses.csv: every house's, by id.
inline std::string fixture_file(const char* name) {
    int count = 0;
    const fixture_house* houses = fixture_houses(count);
    if (std::string(name) == "house.csv") {
        return bills_csv(house_bills(houses[0].truth, houses[0].fuel, 1), nullptr, true);
    }
    std::string text = "id,start,end,quantity,unit,hdd65,estimated\n";
    for (int i = 0; i < count; ++i) {
        thermopt::bill_set bills = house_bills(houses[i].truth, houses[i].fuel, 1);
        if (!houses[i].hdd65) {
            for (int b = 0; b < bills.count; ++b) {
                bills.bills[b].hdd65 = -1.0;
            }
        }
        std::string rows = bills_csv(bills, houses[i].id, true, false);
        // a bill without its degree days leaves the cell empty
        for (std::string::size_type at; (at = rows.find(",-1,")) != std::string::npos;) {
            rows.replace(at, 4, ",,");
        }
        text += rows;
    }
    return text;
}

}  // namespace thermopt_test

#endif
