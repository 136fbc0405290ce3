// The actual house: the ideal house adjusted to the survey answers.
#include "thermopt.h"

namespace thermopt {

void set_actual_parameters(building& actual, const building& ideal, const link& shell) {
    // 0.63 per inch of attic insulation over a bare roof
    actual.roof_rm = static_cast<double>(shell.attic_insulation_inches) * 0.63 + 0.55;
    // the ideal cavity insulation taken out, the surveyed inches put in
    actual.wall_rm =
        ideal.wall_rm + static_cast<double>(shell.wall_insulation_inches) * 0.63 - 1.88;
    // bare floor, or insulated over unheated areas
    actual.floor_rm = 1.0;
    if (shell.basement_type == 1) {
        actual.floor_rm = actual.floor_rm + 2.5;
    }
    // the windows that are not well-sealed two-pane count as single glazing
    actual.single_window_area = (100.0 - static_cast<double>(shell.storm_window_percent)) / 100.0 *
                                ideal.double_window_area;
    actual.double_window_area = ideal.double_window_area - actual.single_window_area;
    // even a well-sealed house leaks 1.1 times the ideal air
    actual.infiltration =
        ((static_cast<double>(shell.drafts) - 1.0) / 2.4 + 1.1) * ideal.infiltration;
    // a furnace not tuned for over two years loses a tenth of its efficiency
    if (shell.last_tune_up == 1) {
        actual.furnace_efficiency = ideal.furnace_efficiency * 0.9;
    } else {
        actual.furnace_efficiency = ideal.furnace_efficiency * 1.0;
    }
    actual.daytime_temp = shell.daytime_temp;
    actual.nighttime_temp = shell.nighttime_temp;
    // 180 degree days per degree of daytime setting away from 65
    actual.adj_degree_days =
        ideal.adj_degree_days - (65.0 - static_cast<double>(shell.daytime_temp)) * 180.0;
    if (actual.adj_degree_days < 100.0) {
        actual.adj_degree_days = 100.0;
    }
}

}  // namespace thermopt
