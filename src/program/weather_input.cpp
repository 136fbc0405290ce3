// The --weather file of a run, and what it gave the bills.
#include "weather_input.h"

#include <cstring>

#include "pcshell.h"
#include "shown_text.h"

namespace thermopt {

// Loads a run's weather file, gives the bills degree days from it and puts the outcome in words.
// The calls go in that order on one `weather`: the reading fills it, weather_the_bills takes a
// station of it by index, and the assignment that returns is what tell_weathered_bills counts
// from. Reading gives -1 for success; otherwise it writes one line to `told` and returns a code
// that tells a file that could not be read from one whose content was refused.
int read_run_weather(const char* name, bool celsius, weather& w, std::FILE* told) {
    free_weather(w);
    int error = 0;
    weather_refusal why = {};
    const weather_file_status status = read_weather_file(name, celsius, w, error, why);
    if (status == weather_file_status::read) {
        return -1;
    }
    if (status == weather_file_status::unreadable) {
        (void)std::fprintf(told, "thermopt: %s: %s\n", name, std::strerror(error));
        return input_unreadable;
    }
    // A refusal with no line above 0 concerns no single line, so the name stands alone.
    if (why.line > 0) {
        (void)std::fprintf(told, "thermopt: %s:%ld: ", name, why.line);
    } else {
        (void)std::fprintf(told, "thermopt: %s: ", name);
    }
    print_escaped(told, why.words);
    (void)std::fputc('\n', told);
    return answer_out_of_range;
}

degree_day_assignment weather_the_bills(const weather& w, int station, bill_set& bills) {
    // The assignment reads from this copy while it writes to `bills`, so its input and output are
    // separate sets.
    const bill_set given = bills;
    degree_day_assignment what = {};
    assign_degree_days(w, station, given, bills, what);
    return what;
}

void tell_weathered_bills(const char* name, const weather& w, const degree_day_assignment& what,
                          std::FILE* told) {
    // Indexed by the number of `w.source`, so the order here must follow weather_source.
    const char* const sources[] = {"its HDD65", "the midpoint of its TMAX and TMIN", "its TAVG"};
    (void)std::fprintf(told, "Weather: %d bill%s took %s degree days from ", what.given,
                       what.given == 1 ? "" : "s", what.given == 1 ? "its" : "their");
    print_escaped(told, name);
    (void)std::fprintf(told, " (%s%s)", sources[static_cast<int>(w.source)],
                       w.source == weather_source::hdd65 ? ""
                       : w.celsius                       ? ", in C"
                                                         : ", in F");
    if (what.own > 0) {
        (void)std::fprintf(told, "; %d kept %s own", what.own, what.own == 1 ? "its" : "their");
    }
    (void)std::fputs(".\n", told);
    // With even one bill served, the dates are left out.
    if (what.given == 0 && what.lacking > 0) {
        // the likely fault: a station's file of other years than the bills'
        if (w.station_count > 0 && w.stations[0].count > 0) {
            const weather_station& st = w.stations[0];
            char first[11];
            char last[11];
            write_bill_date(w.days[st.first].day, first);
            // Stations share one `days` array: a `first` of 10 and a `count` of 5 end at day 14.
            // The check for a count above 0 keeps this index from falling before `first`.
            write_bill_date(w.days[st.first + st.count - 1].day, last);
            (void)std::fprintf(told, "The weather file's days run from %s to %s.\n", first, last);
        } else {
            (void)std::fputs("The weather file gives no day's figure.\n", told);
        }
    }
    char text[1024];
    const int n = describe_degree_days(what, text, sizeof text);
    if (n > 0) {
        (void)std::fputs(text, told);
    }
}

}  // namespace thermopt
