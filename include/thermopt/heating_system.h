// thermopt: a new heating system for the work plan, and the seasonal COP of
// a heat pump.
//
// The model prices a heating system by its seasonal efficiency e: the
// season's input is Q x (1 / e + 0.01), Q being the six losses other than
// the furnace's. A new furnace or boiler is a new e on the same fuel; a heat
// pump is a new e, its seasonal COP (SCOP), on electricity. The SCOP comes
// from a bin calculation over the outdoor temperature bins of a climate
// region: the load of each bin is met by the heat pump up to its capacity
// there, at its COP there, and the rest by resistance at a COP of 1. This is
// not the rating procedure's HSPF: there is no load-line factor, no cycling
// or defrost loss and no cut-out band; capacity and COP are read straight
// off the lines through their rated points. Everything here is a pure
// function of its arguments.
#ifndef THERMOPT_HEATING_SYSTEM_H
#define THERMOPT_HEATING_SYSTEM_H

#include <cstdint>

namespace thermopt {

// The three system measures, in the plan's order after the seven of
// `measures`: they are alternatives, of which the plan keeps one at most.
constexpr int system_measure_count = 3;
enum system_kind : int {
    furnace_replacement = 0,  // a high-efficiency furnace, same fuel
    boiler_replacement = 1,   // a high-efficiency boiler, same fuel
    heat_pump = 2,            // a cold-climate air-source heat pump, on electricity
};
struct system_measure {
    const char* name;   // furnace_replacement, boiler_replacement, heat_pump
    const char* words;  // "high-efficiency furnace", ...
};
extern const system_measure system_measures[system_measure_count];

// What a heat pump is rated at: COPs at three outdoor temperatures, its
// capacity at 5 degrees F as a share of that at 47, its size and the
// outdoor temperature at or below which its compressor is off.
struct heat_pump_rating {
    double cop47;      // COP at 47 degrees F
    double cop17;      // COP at 17 degrees F
    double cop5;       // COP at 5 degrees F
    double capacity5;  // capacity at 5 degrees F over that at 47
    double sizing;     // capacity at the design temperature over the design load
    double lockout;    // degrees F: at or below it, resistance alone
};
// A cold-climate heat pump at the cold-climate minimums at 5 degrees F and
// the COPs measured in the field.
constexpr heat_pump_rating default_heat_pump = {3.1, 2.2, 1.75, 0.70, 1.0, -13.0};

// The outdoor temperature bins: 62, 57, ... -23 degrees F.
constexpr int temperature_bin_count = 18;
// The temperature of bin `bin` (0 to 17), degrees F: 62 - 5 x bin.
double bin_temperature(int bin);

// One climate region of the heating rating: its number (2 to 5), its
// design temperature and the share of the heating season's hours in each
// bin, from 62 degrees F down.
struct climate_region {
    int number;
    double design_temperature;  // degrees F
    double fractions[temperature_bin_count];
};
constexpr int climate_region_count = 4;
// Regions II to V, in that order.
extern const climate_region climate_regions[climate_region_count];
// The region a heating zone (1 coldest to 6 warmest) is read as: zone 1 as
// V, zones 2 and 3 as IV, 4 and 5 as III, 6 as II. Null for a zone out of
// 1 to 6.
const climate_region* region_of_zone(int heating_zone);

// The heat pump's capacity at `temperature` (degrees F) as a share of its
// capacity at 47 degrees F: on the line through 1 at 47 and capacity5 at 5,
// never below 0.
double capacity_share(const heat_pump_rating& rating, double temperature);
// The heat pump's COP at `temperature` (degrees F): on the segments through
// its COPs at 5, 17 and 47, the nearer segment's line beyond them, never
// below 1.
double heat_pump_cop(const heat_pump_rating& rating, double temperature);
// The seasonal COP of a heat pump rated `rating` over `region`'s bins:
// every bin's load over every bin's electricity, the unit sized to
// rating.sizing times the design load. The house's heat-loss rate cancels.
// NaN for a rating that is no number.
double seasonal_cop(const heat_pump_rating& rating, const climate_region& region);

// The factor on all three COPs of `rating` that makes its seasonal COP in
// region IV at a sizing of 1 equal `scop` (found by bisection, to 1e-9), as
// a rated heat pump the house already has is read. NaN where no factor from
// 0.05 to 20 reaches it.
double cop_factor_for(const heat_pump_rating& rating, double scop);
// The seasonal COP a heating seasonal performance factor stands for in region
// IV: HSPF / 3.412, or for the 2023 rating HSPF2 / 0.85 / 3.412.
double scop_of_hspf(double hspf);
double scop_of_hspf2(double hspf2);
// The seasonal COP of a heat pump a house heats with already: the default
// heat pump with its three COPs times `cop_factor` (1 for one with no rating,
// cop_factor_for's for a rated one), at a sizing of 1, over the bins of the
// region heating zone `heating_zone` is read as. NaN for a zone out of 1 to 6
// or a factor that is no positive number.
double installed_heat_pump_scop(double cop_factor, int heating_zone);
// The factors a heat pump the house has may take, both bounds included: those
// cop_factor_for searches.
constexpr double cop_factor_lower = 0.05;
constexpr double cop_factor_upper = 20.0;

// The AFUE a new furnace or boiler reaches in service, for fuel type
// `fuel_type` (2 gas, 4 oil) and heat type `heat_type` (3 hot water or steam):
// a condensing gas furnace 0.95, a gas boiler on radiators 0.90, an oil unit
// 0.87; `afue` over all three when it is not 0.
double new_unit_afue(std::int16_t fuel_type, std::int16_t heat_type, double afue);

// Why a house cannot take system measure `kind`, or null when it can:
// furnaces for heat types 2 and 5, boilers for 3, both on gas or oil; a heat
// pump on gas, electricity or oil, unless the house already heats with one.
const char* system_ineligible_words(int kind, std::int16_t fuel_type, std::int16_t heat_type,
                                    bool heats_with_heat_pump);

}  // namespace thermopt

#endif
