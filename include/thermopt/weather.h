// thermopt: the weather the bills were billed in.
//
// Most bills print no degree days. Give `read_weather` a station's daily
// weather as CSV text (the daily summaries of NOAA's Climate Data Online,
// GHCN-Daily, or a plain `date,hdd65` file) and `assign_degree_days` gives
// each bill that has none the degree days of its own days, so that the
// calibration can weather-normalise the bills.
//
// `read_weather` and `assign_degree_days` read nothing but their arguments,
// print nothing and keep no state; `read_weather` allocates the record's
// storage with malloc, which `free_weather` releases. `read_weather_file`
// (in the library thermopt::files, beside the engine) reads a file whole
// through POSIX and hands its bytes to `read_weather`.
#ifndef THERMOPT_WEATHER_H
#define THERMOPT_WEATHER_H

#include <cstddef>
#include <cstdint>

#include "thermopt/calibration.h"

namespace thermopt {

// How a file gives each day's degree days: from its own HDD65 column, from
// the midpoint of its TMAX and TMIN, or from its TAVG. One kind for the
// whole file, whichever columns a row happens to fill.
enum class weather_source : int { hdd65, midpoint, tavg };

// The ranges a day's figures are accepted in, both bounds included.
constexpr double weather_temperature_lower_f = -65.0;
constexpr double weather_temperature_upper_f = 140.0;
constexpr double weather_hdd65_lower = 0.0;
constexpr double weather_hdd65_upper = 130.0;
// The cell GHCN-Daily writes for a value it does not have, beside an empty one.
constexpr double weather_missing_mark = 9999.9;
// The largest weather file read, as for a bills file.
constexpr long long weather_file_limit = 64LL << 20;
// The longest station id kept; a longer one is refused.
constexpr std::size_t weather_station_id_capacity = 64;
// The share of a bill's days the weather may lack and still give the bill
// its degree days: a tenth.
constexpr double weather_missing_share_allowed = 0.10;

// One day of one station, its figure as the file's source gives it: the
// day's degree days at 65 F, or its mean temperature in F.
struct weather_day {
    double value;
    std::int32_t day;      // day number, as read_bill_date gives it
    std::int32_t station;  // index in weather::stations
    std::int32_t line;     // the row it came from
};

// One station's days: days[first] up to days[first + count], in date order.
struct weather_station {
    std::size_t id_at;  // its id in weather::ids
    std::size_t id_length;
    long first;
    long count;
};

// A weather file read: every station's days, in station and date order,
// each day once. A file without a STATION column holds one station whose id
// is empty. Days marked missing are left out.
struct weather {
    weather_source source;
    bool celsius;         // the temperatures were in C (converted to F)
    bool station_column;  // the file names each row's station
    long rows;            // days given, with their repeats
    long missing_rows;    // rows that give no figure (an empty cell, 9999.9)
    int station_count;
    weather_station* stations;
    char* ids;  // the stations' ids, one after the other
    long day_count;
    weather_day* days;
};

// Why a weather file was refused: the row to blame (0 where none is) and
// what was wrong, in words without the file or the row.
struct weather_refusal {
    long line;
    char words[240];
};

// Reads a weather file's bytes (`length` of them from `text`, which needs no
// terminating zero). The header row, the first row that is not blank, names
// DATE and either HDD65, or TMAX and TMIN, or TAVG, in any order and letter
// case, quoted or not; other columns are ignored, and a STATION column names
// each row's station. Dates are YYYY-MM-DD (a time after a T is ignored).
// Temperatures are in F, or in C where `celsius`. An empty cell or 9999.9
// in a column read is a missing day. Fills `out` and returns true; returns
// false with `out` empty and the first fault in `why` for: no header, no
// DATE or no figure columns, a row that is not CSV or has another number of
// fields than the header, a date or figure that is no date or number, a
// temperature outside -65 to 140 F or degree days outside 0 to 130, a
// station id longer than 64 bytes, a day given twice with different figures,
// more than INT32_MAX rows, or no memory. A file of rows that are all
// missing is read, with no days.
bool read_weather(const char* text, std::size_t length, bool celsius, weather& out,
                  weather_refusal& why);

// Releases what read_weather allocated and empties `w`; safe on an empty or
// already released record.
void free_weather(weather& w);

// The station whose id is `id` (`length` bytes, exactly as the file gives
// it), or -1 where the file has none. A file without a STATION column has one
// station, 0, whatever id is asked for.
int find_weather_station(const weather& w, const char* id, std::size_t length);

// The degree days at 65 F of day `value` of a file of source `source`.
inline double weather_hdd65(weather_source source, double value) {
    // a day's degree days: how far its mean temperature is below 65 F, F·day
    return source == weather_source::hdd65 ? value : (value < 65.0 ? 65.0 - value : 0.0);
}

// A bill the weather gave no degree days, and why: the days it covers and
// how many of them the station lacks.
struct unweathered_bill {
    long line;
    long start;
    long end;
    long days;
    long missing;
};

// What assign_degree_days did to a set of bills.
struct degree_day_assignment {
    int given;    // bills whose degree days came from the weather
    int own;      // bills that kept their own
    int lacking;  // bills left without any: more than a tenth of their days missing
    unweathered_bill lacked[bills_capacity];
};

// Gives each bill of `bills` without its own degree days (hdd65 NaN) those
// of its days at station `station` of `w`: with at most a tenth of its days
// missing, the mean of its present days' degree days times its days; with
// more, none (it stays NaN, and the calibration then takes the simplified
// route and says that not every bill gives its degree days). A bill that
// runs backwards or covers no day is left as it is, for the bills' own check
// to refuse. A station outside the file's (-1 among them) gives no days.
// Writes the bills into `out` (which may not be `bills`) and what was done
// into `what`.
void assign_degree_days(const weather& w, int station, const bill_set& bills, bill_set& out,
                        degree_day_assignment& what);

// Writes, as snprintf does, the bills the weather could not give degree
// days, one sentence to a line ("The weather lacks 6 of the 30 days of the
// bill of line 4 (2024-01-03 to 2024-02-02): it has no degree days."; the
// first five, then how many more); "" where every bill has its degree days.
// Returns the length of the whole text.
int describe_degree_days(const degree_day_assignment& what, char* buffer, std::size_t size);

// Why a weather file could not be read.
enum class weather_file_status : int {
    read,        // read and taken
    unreadable,  // cannot be opened or read (`error` is errno)
    refused,     // larger than 64 MiB, or refused by read_weather (`why`)
};

// Reads the file `name` whole, at most 64 MiB, and hands it to read_weather.
// Returns the status with `w` filled where read; with `error` the errno of a
// file that cannot be read, or `why` the fault of one refused. Prints nothing.
weather_file_status read_weather_file(const char* name, bool celsius, weather& w, int& error,
                                      weather_refusal& why);

}  // namespace thermopt

#endif
