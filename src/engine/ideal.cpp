// The ideal house: the surveyed house with every retrofit done.
#include <cmath>

#include "thermopt.h"
#include "thermopt/heating_system.h"

namespace thermopt {

namespace {

// Base wall resistance by wall material: wood, brick, siding.
constexpr double wall_base[] = {0.6, 0.2, 0.886};

// Climate of each heating zone, coldest first.
struct zone_climate {
    double attic_addition;  // full attic insulation for the zone
    double degree_days;
    double langleys;
    double ground_temp;
};
constexpr zone_climate zones[] = {
    {9.75, 7300.0, 100.0, 37.0}, {7.56, 6100.0, 220.0, 45.0}, {7.56, 5000.0, 150.0, 47.0},
    {7.56, 4000.0, 240.0, 52.0}, {5.83, 3000.0, 400.0, 57.0}, {5.83, 2000.0, 400.0, 62.0},
};

double furnace_efficiency(std::int16_t heat_type, std::int16_t furnace_age) {
    const double age = furnace_age;
    switch (heat_type) {
    case 4:  // electric heat loses nothing with age
        return 0.95;
    case 5:  // forced air
        return 0.82 - 0.02 * age;
    default:  // none, gravity air, hot water or steam
        return 0.8 - 0.05 * age;
    }
}

}  // namespace

void set_ideal_parameters(building& ideal, link& shell, const prices& costs) {
    const zone_climate& zone = zones[shell.heating_zone - 1];

    // insulated wall cavity on the material's own resistance
    ideal.wall_rm = wall_base[shell.wall_material - 1];
    ideal.wall_rm = ideal.wall_rm + 1.88;
    // full attic insulation for the zone on a bare roof
    ideal.roof_rm = 0.55;
    ideal.roof_rm = ideal.roof_rm + zone.attic_addition;
    ideal.floor_rm = 4.5;
    // one story of the heated area as entered, square metres
    ideal.floor_area =
        static_cast<double>(shell.square_feet) * 0.0929 / static_cast<double>(shell.story_height);
    // each closed, unheated room takes 120 square feet off the heated area;
    // validation has made sure that some is left
    shell.square_feet = static_cast<std::int16_t>(shell.square_feet - 120 * shell.unheated_rooms);
    const double net_area = shell.square_feet;
    // four 8-foot walls around a square plan of the net area, square metres
    ideal.wall_area = std::sqrt(net_area) * 4.0 * 8.0 * 0.0929;
    // all windows double glazed: 5, 10 or 15 percent of the walls
    ideal.double_window_area =
        static_cast<double>(shell.window_coverage) * 0.05 * ideal.wall_area + 0.1;
    ideal.roof_area = ideal.floor_area * 1.31;
    ideal.single_window_area = 0.0;
    // heated air under an 8-foot ceiling, cubic metres
    ideal.heated_volume = net_area * 8.0 * 0.0283;
    // the lowest air leakage
    ideal.infiltration = ideal.heated_volume / 120.0 * 0.08;
    ideal.furnace_efficiency = furnace_efficiency(shell.heat_type, shell.furnace_age);
    // a heat pump the house has: its seasonal COP over the zone's bins
    if (shell.fuel_type == 3 && costs.heat_pump_cop_factor != 0.0) {
        ideal.furnace_efficiency =
            installed_heat_pump_scop(costs.heat_pump_cop_factor, shell.heating_zone);
    }
    // fuel price in dollars per kilojoule: no cost (a token price), gas, electric, oil
    const double fuel_price[] = {5e-10, costs.gas, costs.electricity, costs.oil};
    ideal.energy_cost = fuel_price[shell.fuel_type - 1];
    ideal.daytime_temp = 65.0;
    ideal.nighttime_temp = 55.0;
    ideal.adj_degree_days = zone.degree_days;
    ideal.langleys = zone.langleys;
    ideal.ground_temp = zone.ground_temp;
}

}  // namespace thermopt
