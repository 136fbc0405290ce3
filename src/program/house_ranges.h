// The ranges of one house in an ordinary run (--ranges without --batch), as
// the program tells them on standard error: a range refused, and the ranges
// in short. The draws are audit_house's, the page with them the library's.
#ifndef THERMOPT_HOUSE_RANGES_H
#define THERMOPT_HOUSE_RANGES_H

#include <cstdio>

#include "thermopt/house.h"
#include "thermopt/ranges.h"

namespace thermopt {

// Tells on standard error why the ranges of `house` (audited from `request`,
// its ranges_state range_refused) were refused: a --range that does not hold
// its answer, named by its field, with the answer as given where the bills
// calibrated it to another, or --draws out of range; then the pointer to
// --help.
void tell_range_refusal(const house_request& request, const house_result& house);

// The ranges of `house` in short on `to`: the seasonal cost's median and
// its 10th and 90th percentile beside the point figure (the cost of the
// answers as given, or as calibrated), the draws left out, and the answer to
// check first.
void tell_ranges(const house_result& house, std::FILE* to);

}  // namespace thermopt

#endif
