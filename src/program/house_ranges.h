// The ranges of one house in an ordinary run (--ranges without --batch):
// its draws and their summary on standard error. The page with them is the
// library's (render_page of thermopt/ranges.h).
#ifndef THERMOPT_HOUSE_RANGES_H
#define THERMOPT_HOUSE_RANGES_H

#include <cstdio>

#include "command_line.h"
#include "thermopt/audit.h"
#include "thermopt/calibration.h"
#include "thermopt/ranges.h"

namespace thermopt {

// Draws the ranges of the house `given` (valid, as audit judges it) as the
// browser file draws them: the headline figures, without the draws' own
// plans, at chosen.costs, every answer of chosen.measured exact. Where
// `calibrated` is given, around its answers and with its savings scale on
// every fuel price. Returns -1 with `ranged` filled, or the exit status once
// the fault is told on standard error: usage_error for a --range that does
// not hold its answer, report_not_written where the draws find no memory.
int draw_house_ranges(const options& chosen, const link& given, const calibration* calibrated,
                      ranges_result& ranged);

// The ranges in short on `to`: the seasonal cost's 10th, 50th and 90th
// percentile, the draws left out, and the answer to check first.
void tell_ranges(const ranges_result& ranged, std::FILE* to);

}  // namespace thermopt

#endif
