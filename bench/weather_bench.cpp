// What reading a weather file costs: three years of a station's daily
// summaries as Climate Data Online gives them (every field quoted, a name
// with a comma, TAVG empty beside TMAX and TMIN), from its bytes and from
// disk, the degree days they give three years of monthly bills, and the
// calibration of a house to those bills with the weather already read.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/bills_fixture.h"
#include "thermopt/audit.h"
#include "thermopt/calibration.h"
#include "thermopt/weather.h"

namespace {

constexpr int years = 3;

long first_day() {
    long day = 0;
    (void)thermopt::read_bill_date("2022-01-01", 10, day);
    return day;
}

const std::string& three_years() {
    static const std::string text = [] {
        std::string t =
            "\"STATION\",\"NAME\",\"DATE\",\"PRCP\",\"SNOW\",\"SNWD\",\"TAVG\","
            "\"TMAX\",\"TMIN\"\n";
        const long first = first_day();
        for (long d = 0; d < 365L * years + 1; ++d) {
            char date[11];
            thermopt::write_bill_date(first + d, date);
            // a mean from 26 F in January to 72 F in July
            const double mean =
                49.0 - 23.0 * std::cos(2.0 * M_PI * static_cast<double>(d) / 365.25);
            char row[160];
            (void)std::snprintf(
                row, sizeof row,
                "\"USW00000001\",\"EXAMPLE AIRPORT, MA US\",\"%s\",\"0.02\",\"0.0\","
                "\"0.0\",\"\",\"%.0f\",\"%.0f\"\n",
                date, mean + 8.0, mean - 8.0);
            t += row;
        }
        return t;
    }();
    return text;
}

void weather_from_bytes(benchmark::State& state) {
    const std::string& text = three_years();
    for (auto _ : state) {
        thermopt::weather w = {};
        thermopt::weather_refusal why = {};
        if (!thermopt::read_weather(text.data(), text.size(), false, w, why)) {
            state.SkipWithError(why.words);
            return;
        }
        benchmark::DoNotOptimize(w.days);
        thermopt::free_weather(w);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(text.size()));
}
BENCHMARK(weather_from_bytes)->Unit(benchmark::kMicrosecond);

void weather_from_disk(benchmark::State& state) {
    char name[] = "/tmp/thermopt-weather-bench-XXXXXX";
    const int fd = mkstemp(name);
    const std::string& text = three_years();
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        close(fd) != 0) {
        state.SkipWithError("cannot write the weather file");
        return;
    }
    for (auto _ : state) {
        thermopt::weather w = {};
        thermopt::weather_refusal why = {};
        int error = 0;
        if (thermopt::read_weather_file(name, false, w, error, why) !=
            thermopt::weather_file_status::read) {
            state.SkipWithError("the weather file was not read");
            break;
        }
        benchmark::DoNotOptimize(w.days);
        thermopt::free_weather(w);
    }
    (void)unlink(name);
}
BENCHMARK(weather_from_disk)->Unit(benchmark::kMicrosecond);

void degree_days_of_36_bills(benchmark::State& state) {
    const std::string& text = three_years();
    thermopt::weather w = {};
    thermopt::weather_refusal why = {};
    if (!thermopt::read_weather(text.data(), text.size(), false, w, why)) {
        state.SkipWithError(why.words);
        return;
    }
    static thermopt::bill_set bills;
    static thermopt::bill_set out;
    bills.count = 0;
    const long first = first_day();
    for (int m = 0; m < 12 * years; ++m) {
        bills.bills[bills.count++] = {
            first + m * 30, first + (m + 1) * 30, 80.0, 0, std::nan(""), false, m + 2, false};
    }
    for (auto _ : state) {
        thermopt::degree_day_assignment what;
        thermopt::assign_degree_days(w, 0, bills, out, what);
        benchmark::DoNotOptimize(out.bills[0].hdd65);
    }
    thermopt::free_weather(w);
}
BENCHMARK(degree_days_of_36_bills)->Unit(benchmark::kMicrosecond);

// Three calendar years of monthly gas bills, 2022 to 2024, that print no
// degree days, of a house whose drafts are one step worse than its survey
// says: each bill the model's seasonal use spread by the weather's degree
// days of its month (the zone's year taken as the weather's), plus a therm
// a day, times 1 ± 3 %.
struct billed_house {
    thermopt::weather w = {};
    thermopt::link survey = thermopt::default_answers;
    thermopt::bill_set bills = {};
    const char* fault = nullptr;

    explicit billed_house(const thermopt::link& given) : survey(given) {
        const std::string& text = three_years();
        thermopt::weather_refusal why = {};
        if (!thermopt::read_weather(text.data(), text.size(), false, w, why)) {
            fault = "the weather was refused";
            return;
        }
        thermopt::link truth = given;
        truth.drafts = static_cast<std::int16_t>(given.drafts + 1);
        thermopt::audit_result model = {};
        thermopt::audit(truth, thermopt::default_prices, model);
        static thermopt::calibration none;
        const thermopt::bill_set no_bills = {};
        (void)thermopt::calibrate(truth, thermopt::default_prices, no_bills,
                                  thermopt::default_calibration_options, none);
        const double total = model.rows.yearly_usage.actual;  // kJ a year
        const double zone = none.zone_degree_days;            // F·day a year
        int y = 2022;
        int m = 1;
        for (int i = 0; i < 12 * years; ++i) {
            char date[40];
            (void)std::snprintf(date, sizeof date, "%04d-%02d-01", y, m);
            thermopt::bill& b = bills.bills[i];
            (void)thermopt::read_bill_date(date, 10, b.start);
            m = m == 12 ? 1 : m + 1;
            y = m == 1 ? y + 1 : y;
            (void)std::snprintf(date, sizeof date, "%04d-%02d-01", y, m);
            (void)thermopt::read_bill_date(date, 10, b.end);
            b.unit = thermopt::fuel_unit(thermopt::bill_fuel::gas);
            b.hdd65 = std::nan("");
            b.line = i + 2;
        }
        bills.count = 12 * years;
        static thermopt::bill_set weathered;
        thermopt::degree_day_assignment what;
        thermopt::assign_degree_days(w, 0, bills, weathered, what);
        if (what.given != bills.count) {
            fault = "a bill got no degree days";
            return;
        }
        double noise[12 * years];
        thermopt_test::three_percent_noise(1, noise, 12 * years);
        const double therm = thermopt::bill_units[bills.bills[0].unit].kj_per_unit;
        for (int i = 0; i < bills.count; ++i) {
            thermopt::bill& b = bills.bills[i];
            const double days = static_cast<double>(b.end - b.start);
            // the season spread by the month's degree days, plus a therm a day, kJ
            const double kj =
                (total * weathered.bills[i].hdd65 / zone + therm * days) * (1.0 + noise[i]);
            b.quantity = kj / therm;
        }
    }
    ~billed_house() { thermopt::free_weather(w); }
    billed_house(const billed_house&) = delete;
    billed_house& operator=(const billed_house&) = delete;
};

// The house's degree days from the weather, the fit, the search and the
// audit of the calibrated house, as a front-end calls them once the
// weather is read: the default survey (its search 2,250 combinations), and
// one away from every bound (3,375, the most there are).
void calibrate_36_bills(benchmark::State& state) {
    thermopt::link given = thermopt::default_answers;
    if (state.range(0) != 0) {
        given.storm_window_percent = 50;
    }
    const billed_house house(given);
    if (house.fault != nullptr) {
        state.SkipWithError(house.fault);
        return;
    }
    static thermopt::bill_set weathered;
    static thermopt::calibration c;
    thermopt::audit_result result;
    for (auto _ : state) {
        thermopt::degree_day_assignment what;
        thermopt::assign_degree_days(house.w, 0, house.bills, weathered, what);
        thermopt::calibrate(house.survey, thermopt::default_prices, weathered,
                            thermopt::default_calibration_options, c);
        thermopt::audit_calibrated(c, thermopt::default_prices, result);
        benchmark::DoNotOptimize(result);
    }
    if (!c.valid || c.grade != thermopt::calibration_grade::calibrated ||
        c.route != thermopt::calibration_route::detailed) {
        state.SkipWithError("the bills were not calibrated by the detailed route");
        return;
    }
    state.counters["bills"] = c.bills.count;
    state.counters["combinations"] = c.combinations;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(calibrate_36_bills)->ArgName("widest")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
