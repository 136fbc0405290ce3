// Validation of the survey answers and the fixed order of the analysis.
#include "thermopt.h"

#include <cstdio>

namespace thermopt {

void check_limit(std::int16_t test, std::int16_t lower_limit, std::int16_t upper_limit,
                 std::int16_t& result) {
    if (test < lower_limit || test > upper_limit) {
        std::printf("\nAn input was out of range! Please try again.\n\n");
        result = 1;
    }
}

namespace {

// Every answer is tested, always all seventeen, so each bad one gets its message.
std::int16_t validate(const link& shell) {
    std::int16_t result = 0;
    check_limit(shell.daytime_temp, 40, 100, result);
    check_limit(shell.nighttime_temp, 40, 100, result);
    check_limit(shell.attic_insulation_inches, 0, 18, result);
    check_limit(shell.wall_insulation_inches, 0, 6, result);
    check_limit(shell.storm_window_percent, 0, 99, result);
    check_limit(shell.unheated_rooms, 0, 6, result);
    check_limit(shell.fuel_type, 1, 4, result);
    check_limit(shell.heat_type, 1, 5, result);
    check_limit(shell.furnace_age, 1, 3, result);
    check_limit(shell.last_tune_up, 1, 2, result);
    check_limit(shell.drafts, 1, 4, result);
    check_limit(shell.window_coverage, 1, 3, result);
    check_limit(shell.square_feet, 100, 30000, result);
    check_limit(shell.wall_material, 1, 3, result);
    check_limit(shell.basement_type, 1, 2, result);
    // The story height counts by its whole number of stories.
    check_limit(whole_number(shell.story_height), 1, 4, result);
    check_limit(shell.heating_zone, 1, 6, result);
    return result;
}

// The seven losses of one variant; the setback loss needs the five before it
// and the furnace loss all six.
void fill_losses(building& sample, loss& sample_loss, const link& shell) {
    roof_loss(sample, sample_loss, shell);
    wall_loss(sample, sample_loss, shell);
    window_loss(sample, sample_loss, shell);
    floor_loss(sample, sample_loss, shell);
    infiltration_loss(sample, sample_loss, shell);
    setback_loss(sample, sample_loss, shell);
    furnace_loss(sample, sample_loss, shell);
}

}  // namespace

int heat_loss(link& shell, out& output) {
    if (validate(shell) != 0) {
        return answer_out_of_range;
    }

    building ideal;
    set_ideal_parameters(ideal, shell);
    building actual = ideal;
    set_actual_parameters(actual, ideal, shell);
    // The surveyed house run on the ideal thermostat schedule.
    building setback = actual;
    setback.daytime_temp = ideal.daytime_temp;
    setback.nighttime_temp = ideal.nighttime_temp;
    setback.adj_degree_days = ideal.adj_degree_days;

    loss ideal_loss = {};
    loss actual_loss = {};
    loss setbck_loss = {};
    fill_losses(ideal, ideal_loss, shell);
    fill_losses(actual, actual_loss, shell);
    fill_losses(setback, setbck_loss, shell);

    yearly_usage(actual, actual_loss, ideal_loss, shell, output);
    attic_insulation(actual, actual_loss, ideal_loss, shell, output);
    furnace_tune(actual, actual_loss, ideal_loss, shell, output);
    caulk_and_seal(actual, actual_loss, ideal_loss, shell, output);
    storm_windows(actual, actual_loss, ideal_loss, shell, output);
    wall_insulation(actual, actual_loss, ideal_loss, shell, output);
    floor_insulation(actual, actual_loss, ideal_loss, shell, output);
    setback_temp(actual, actual_loss, setbck_loss, shell, output);

    return write_printout_file(shell, output, actual) ? report_written : report_not_written;
}

}  // namespace thermopt
