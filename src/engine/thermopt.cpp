// Validation of the survey answers and the fixed order of the analysis.
#include "thermopt.h"

#include <cstdio>

namespace thermopt {

const answer answers[answer_count] = {
    {"daytime_temp", "daytime temperature", &link::daytime_temp, 1, 40, 100},
    {"nighttime_temp", "nighttime temperature", &link::nighttime_temp, 2, 40, 100},
    {"attic_insulation_inches", "attic insulation inches", &link::attic_insulation_inches, 3, 0,
     18},
    {"wall_insulation_inches", "wall insulation inches", &link::wall_insulation_inches, 4, 0, 6},
    {"storm_window_percent", "percent of storm windows", &link::storm_window_percent, 5, 0, 99},
    {"unheated_rooms", "closed, unheated rooms", &link::unheated_rooms, 6, 0, 6},
    {"fuel_type", "fuel type", &link::fuel_type, 7, 1, 4},
    {"heat_type", "furnace type", &link::heat_type, 8, 1, 5},
    {"furnace_age", "furnace age", &link::furnace_age, 9, 1, 3},
    {"last_tune_up", "last tune-up", &link::last_tune_up, 10, 1, 2},
    {"drafts", "drafts", &link::drafts, 11, 1, 4},
    {"window_coverage", "window coverage", &link::window_coverage, 12, 1, 3},
    {"square_feet", "heated square feet", &link::square_feet, 13, 100, 30000},
    {"wall_material", "wall material", &link::wall_material, 14, 1, 3},
    {"basement_type", "floor insulated over unheated areas", &link::basement_type, 15, 1, 2},
    {"story_height", "story height", nullptr, 16, 1, 4},
    {"heating_zone", "heating zone", &link::heating_zone, 17, 1, 6},
};

const measure measures[measure_count] = {
    {"attic_insulation", &out::attic_insulation, 1},
    {"wall_insulation", &out::wall_insulation, 2},
    {"storm_windows", &out::storm_windows, 2},
    {"floor_insulation", &out::floor_insulation, 2},
    {"caulk_and_seal", &out::caulk_and_seal, 2},
    {"furnace_tune", &out::furnace_tune, 2},
    {"setback_temp", &out::setback_temp, 2},
};

bool recommended(const out& rows, const measure& m) {
    return static_cast<int>((rows.*m.row).code) == m.recommend_code;
}

void check_limit(std::int16_t test, std::int16_t lower_limit, std::int16_t upper_limit,
                 std::int16_t& result) {
    if (test < lower_limit || test > upper_limit) {
        result = 1;
    }
}

namespace {

// The value validation tests: a whole-number answer as stored, the story
// height by its whole number of stories.
std::int16_t tested_value(const link& shell, const answer& a) {
    return a.whole != nullptr ? shell.*a.whole : whole_number(shell.story_height);
}

// Every answer is tested, always all seventeen, so each bad one is named.
// Closed rooms that take the whole heated area leave no house to analyse.
std::int16_t validate(const link& shell, audit_result& checks) {
    std::int16_t result = 0;
    checks.failure_count = 0;
    bool rooms_and_area_valid = true;
    for (const answer& a : answers) {
        std::int16_t failed = 0;
        check_limit(tested_value(shell, a), a.lower, a.upper, failed);
        if (failed != 0) {
            checks.failures[checks.failure_count++] = {a.item, false};
            rooms_and_area_valid = rooms_and_area_valid && a.whole != &link::unheated_rooms &&
                                   a.whole != &link::square_feet;
            result = 1;
        }
    }
    // square feet less 120 per closed room: with both in range no overflow
    const int net = shell.square_feet - closed_room_square_feet * shell.unheated_rooms;
    if (rooms_and_area_valid && net <= 0) {
        checks.failures[checks.failure_count++] = {13, true};
        result = 1;
    }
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

int heat_loss(link& shell, out& output, building& actual, audit_result& checks) {
    if (validate(shell, checks) != 0) {
        return answer_out_of_range;
    }

    building ideal;
    set_ideal_parameters(ideal, shell);
    actual = ideal;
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
    return report_written;
}

void audit(const link& survey, audit_result& result) {
    result = {};
    result.answers = survey;
    building actual = {};
    result.valid = heat_loss(result.answers, result.rows, actual, result) == report_written;
    if (result.valid) {
        result.adjusted_degree_days = actual.adj_degree_days;
        result.fuel_cost_per_kj = actual.energy_cost;
    }
}

int describe_failure(const audit_result& result, int index, char* buffer, std::size_t size) {
    if (index < 0 || index >= result.failure_count) {
        return -1;
    }
    const failure& f = result.failures[index];
    const answer& a = answers[f.item - 1];
    const link& shell = result.answers;
    if (f.no_heated_area) {
        const bool one = shell.unheated_rooms == 1;
        return std::snprintf(buffer, size,
                             "item %d, %s: %d closed room%s of %d square feet take%s the whole "
                             "%d square feet",
                             a.item, a.words, shell.unheated_rooms, one ? "" : "s",
                             closed_room_square_feet, one ? "s" : "", shell.square_feet);
    }
    if (a.whole == nullptr) {
        return std::snprintf(buffer, size, "item %d, %s: %g is outside %d to %d whole stories",
                             a.item, a.words, static_cast<double>(shell.story_height), a.lower,
                             a.upper);
    }
    return std::snprintf(buffer, size, "item %d, %s: %d is outside %d to %d", a.item, a.words,
                         shell.*a.whole, a.lower, a.upper);
}

}  // namespace thermopt
