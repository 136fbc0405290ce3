// A new heating system: the seasonal COP of a heat pump by its bins, and
// the AFUE of a new furnace or boiler.
#include "thermopt/heating_system.h"

#include <cmath>

namespace thermopt {

const system_measure system_measures[system_measure_count] = {
    {"furnace_replacement", "high-efficiency furnace"},
    {"boiler_replacement", "high-efficiency boiler"},
    {"heat_pump", "cold-climate heat pump"},
};

// The fractional bin hours of the heating season in each region, from the
// 62 degrees F bin down: AHRI Standard 210/240-2008, table 17, as 10 CFR 430
// subpart B appendix M took it. Each region's design temperature is its
// outdoor design temperature there.
const climate_region climate_regions[climate_region_count] = {
    {2, 27.0, {.215, .189, .163, .143, .112, .088, .056, .024, .008, .002}},
    {3, 17.0, {.153, .142, .138, .137, .135, .118, .092, .047, .021, .009, .005, .002, .001}},
    {4,
     5.0,
     {.132, .111, .103, .093, .100, .109, .126, .087, .055, .036, .026, .013, .006, .002, .001}},
    {5,
     -10.0,
     {.106, .092, .086, .076, .078, .087, .102, .094, .074, .055, .047, .038, .029, .018, .010,
      .005, .002, .001}},
};

double bin_temperature(int bin) { return 62.0 - 5.0 * bin; }

const climate_region* region_of_zone(int heating_zone) {
    // zone 1 coldest: V; 2 and 3: IV; 4 and 5: III; 6: II
    static constexpr int region_index[] = {3, 2, 2, 1, 1, 0};
    if (heating_zone < 1 || heating_zone > 6) {
        return nullptr;
    }
    return &climate_regions[region_index[heating_zone - 1]];
}

double capacity_share(const heat_pump_rating& rating, double temperature) {
    // the straight line through (47 F, 1) and (5 F, capacity5)
    const double share = rating.capacity5 + (1.0 - rating.capacity5) * (temperature - 5.0) / 42.0;
    return share > 0.0 ? share : 0.0;
}

double heat_pump_cop(const heat_pump_rating& rating, double temperature) {
    // below 17 F the line through the COPs at 5 and 17, above it the line
    // through those at 17 and 47
    const double cop =
        temperature < 17.0
            ? rating.cop5 + (rating.cop17 - rating.cop5) * (temperature - 5.0) / 12.0
            : rating.cop17 + (rating.cop47 - rating.cop17) * (temperature - 17.0) / 30.0;
    return cop > 1.0 ? cop : 1.0;
}

double seasonal_cop(const heat_pump_rating& rating, const climate_region& region) {
    // per unit heat-loss rate, so each bin's load is 65 - T an hour
    const double design_load = 65.0 - region.design_temperature;
    const double design_share = capacity_share(rating, region.design_temperature);
    // the capacity at 47 F that meets sizing x the design load at the design temperature
    const double capacity47 = design_share > 0.0 ? rating.sizing * design_load / design_share : 0.0;
    double load = 0.0;
    double electricity = 0.0;
    for (int j = 0; j < temperature_bin_count; ++j) {
        const double t = bin_temperature(j);
        const double f = region.fractions[j];
        // the bin's heat load, heat-loss rate x degrees below 65 F x its share of hours
        const double bin_load = f * (65.0 - t);
        const double capacity =
            t > rating.lockout ? f * capacity47 * capacity_share(rating, t) : 0.0;
        const double delivered = bin_load < capacity ? bin_load : capacity;
        // the compressor's share at its COP, the rest by resistance at 1
        electricity += delivered / heat_pump_cop(rating, t) + (bin_load - delivered);
        load += bin_load;
    }
    // seasonal COP: the season's heat over the season's electricity
    return load / electricity;
}

namespace {

// The seasonal COP in region IV at a sizing of 1 of `rating` with its three
// COPs times k.
double scaled_scop(const heat_pump_rating& rating, double k) {
    const heat_pump_rating scaled = {
        rating.cop47 * k, rating.cop17 * k, rating.cop5 * k, rating.capacity5, 1.0, rating.lockout};
    return seasonal_cop(scaled, climate_regions[2]);
}

}  // namespace

double cop_factor_for(const heat_pump_rating& rating, double scop) {
    const auto scop_at = [&rating](double k) { return scaled_scop(rating, k); };
    double low = cop_factor_lower;
    double high = cop_factor_upper;
    // the seasonal COP rises with the factor, not always strictly: where the
    // COPs are all held at 1 it is flat
    if (!(scop >= scop_at(low) && scop <= scop_at(high))) {
        return NAN;
    }
    while (high - low > 1e-9) {
        const double mid = (low + high) / 2.0;
        if (scop_at(mid) < scop) {
            low = mid;
        } else {
            high = mid;
        }
    }
    return (low + high) / 2.0;
}

double installed_heat_pump_scop(double cop_factor, int heating_zone) {
    const climate_region* region = region_of_zone(heating_zone);
    if (region == nullptr || !(cop_factor > 0.0)) {
        return NAN;
    }
    const heat_pump_rating& d = default_heat_pump;
    const heat_pump_rating scaled = {d.cop47 * cop_factor,
                                     d.cop17 * cop_factor,
                                     d.cop5 * cop_factor,
                                     d.capacity5,
                                     1.0,
                                     d.lockout};
    return seasonal_cop(scaled, *region);
}

// HSPF in Btu per watt-hour over the 3.412 Btu in one watt-hour
double scop_of_hspf(double hspf) { return hspf / 3.412; }

// HSPF2 read as 0.85 of the older rating
double scop_of_hspf2(double hspf2) { return hspf2 / 0.85 / 3.412; }

double new_unit_afue(std::int16_t fuel_type, std::int16_t heat_type, double afue) {
    if (afue != 0.0) {
        return afue;
    }
    if (fuel_type == 4) {
        return 0.87;  // oil does not condense in service
    }
    // return water from radiators too hot to condense most of the season
    return heat_type == 3 ? 0.90 : 0.95;
}

const char* system_ineligible_words(int kind, std::int16_t fuel_type, std::int16_t heat_type,
                                    bool heats_with_heat_pump) {
    if (kind == heat_pump) {
        if (heats_with_heat_pump) {
            return "the house heats with a heat pump already";
        }
        return fuel_type == 1 ? "the fuel costs nothing" : nullptr;
    }
    if (heats_with_heat_pump || (fuel_type != 2 && fuel_type != 4)) {
        return "not heated by gas or oil";
    }
    if (kind == furnace_replacement) {
        return heat_type == 2 || heat_type == 5 ? nullptr : "no furnace";
    }
    return heat_type == 3 ? nullptr : "no boiler";
}

}  // namespace thermopt
