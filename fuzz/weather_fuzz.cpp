// Arbitrary bytes as a weather file, in F and in C.
//
// On every input: the reader takes the file or refuses it in words, never
// both; a file taken holds each station's days once, in date order, every
// figure in its range; and the degree days it gives a year of bills are
// each a number from 0 to 130 a day, or none where the file lacks the days.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "thermopt/calibration.h"
#include "thermopt/weather.h"

namespace {

[[noreturn]] void fault(const char* what) {
    (void)std::fprintf(stderr, "weather fuzz: %s\n", what);
    std::abort();
}

void check(const thermopt::weather& w) {
    long counted = 0;
    for (int s = 0; s < w.station_count; ++s) {
        const thermopt::weather_station& st = w.stations[s];
        if (st.first < 0 || st.count < 0 || st.first + st.count > w.day_count) {
            fault("a station's days outside the file's");
        }
        counted += st.count;
        for (long i = st.first; i < st.first + st.count; ++i) {
            const thermopt::weather_day& d = w.days[i];
            if (d.station != s || (i > st.first && w.days[i - 1].day >= d.day)) {
                fault("days out of order, or given twice");
            }
            const double hdd = thermopt::weather_hdd65(w.source, d.value);
            if (!(hdd >= 0.0 && hdd <= 130.0)) {
                fault("a day's degree days outside 0 to 130");
            }
        }
    }
    if (counted != w.day_count) {
        fault("days of no station");
    }
}

// A year of monthly bills from the file's first day, through each station.
void weather_bills(const thermopt::weather& w) {
    static thermopt::bill_set bills;
    static thermopt::bill_set out;
    bills.count = 0;
    const long first = w.day_count > 0 ? w.days[0].day : 19723;
    for (int m = 0; m < 12; ++m) {
        bills.bills[bills.count++] = {
            first + m * 30, first + (m + 1) * 30, 50.0, 0, std::nan(""), false, m + 2, false};
    }
    for (int s = -1; s <= w.station_count && s < 4; ++s) {
        thermopt::degree_day_assignment what = {};
        thermopt::assign_degree_days(w, s, bills, out, what);
        if (what.given + what.lacking != bills.count) {
            fault("a bill neither given degree days nor said to lack them");
        }
        for (int i = 0; i < out.count; ++i) {
            const double hdd = out.bills[i].hdd65;
            if (!std::isnan(hdd) && !(hdd >= 0.0 && hdd <= 130.0 * 30)) {
                fault("a bill's degree days outside 0 to 130 a day");
            }
        }
        char words[2048];
        const int n = thermopt::describe_degree_days(what, words, sizeof words);
        if ((n > 0) != (what.lacking > 0)) {
            fault("bills lacking degree days not said, or said of none");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const bool celsius : {false, true}) {
        thermopt::weather w = {};
        thermopt::weather_refusal why = {};
        const bool read =
            thermopt::read_weather(reinterpret_cast<const char*>(data), size, celsius, w, why);
        if (read == (why.words[0] != '\0')) {
            fault(read ? "a file taken with a refusal" : "a file refused without a word");
        }
        if (!read && (w.days != nullptr || w.stations != nullptr)) {
            fault("a refused file left days behind");
        }
        if (read) {
            check(w);
            weather_bills(w);
        }
        thermopt::free_weather(w);
    }
    return 0;
}
