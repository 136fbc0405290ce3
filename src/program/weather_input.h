// The --weather file of a run: read before any screen, its refusals told.
#ifndef THERMOPT_WEATHER_INPUT_H
#define THERMOPT_WEATHER_INPUT_H

#include <cstdio>

#include "thermopt/calibration.h"
#include "thermopt/weather.h"

namespace thermopt {

// Reads the weather file `name` into `w` (released first). Returns -1 with
// `w` filled, or the exit status once the fault is told on `told` with the
// file and, where one is to blame, the row: input_unreadable for a file that
// cannot be read, answer_out_of_range for one refused.
int read_run_weather(const char* name, bool celsius, weather& w, std::FILE* told);

// Gives `bills` the degree days of station `station` of `w`, in place, and
// returns what was done.
degree_day_assignment weather_the_bills(const weather& w, int station, bill_set& bills);

// Tells on `told` what the weather file `name` gave the bills: how many took
// their degree days from it, and each bill it could not give any.
void tell_weathered_bills(const char* name, const weather& w, const degree_day_assignment& what,
                          std::FILE* told);

}  // namespace thermopt

#endif
