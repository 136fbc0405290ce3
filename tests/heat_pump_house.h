// The house whose work plan keeps a cold-climate heat pump: large and drafty,
// in the coldest zone, on an old oil furnace never tuned, at the 2022 prices.
// The plan, rebate and HPXML tests share it.
#ifndef THERMOPT_TESTS_HEAT_PUMP_HOUSE_H
#define THERMOPT_TESTS_HEAT_PUMP_HOUSE_H

#include "thermopt/audit.h"

namespace thermopt_test {

inline thermopt::link heat_pump_house() {
    thermopt::link h = thermopt::default_answers;
    h.daytime_temp = 68;
    h.fuel_type = 4;
    h.heat_type = 5;
    h.furnace_age = 3;
    h.last_tune_up = 1;
    h.drafts = 4;
    h.square_feet = 4000;
    h.story_height = 2.0F;
    h.heating_zone = 1;
    return h;
}

// The built-in prices with the fuel prices of the set us-2022.
inline thermopt::prices prices_of_2022() {
    thermopt::prices costs = thermopt::default_prices;
    thermopt::apply_price_set(*thermopt::price_set_named("us-2022"), costs);
    return costs;
}

}  // namespace thermopt_test

#endif
