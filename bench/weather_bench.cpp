// What reading a weather file costs: three years of a station's daily
// summaries as Climate Data Online gives them (every field quoted, a name
// with a comma, TAVG empty beside TMAX and TMIN), from its bytes and from
// disk, and the degree days they give three years of monthly bills.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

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

}  // namespace

BENCHMARK_MAIN();
