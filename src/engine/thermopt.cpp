// Validation of the survey answers and the fixed order of the analysis.
#include "thermopt.h"
#include "c_locale.h"
#include "thermopt/heating_system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// Fuels by the therm, the kilowatt-hour and the US gallon of No. 2 heating
// oil, from the International Table Btu of 1.055056 kJ; areas by the square
// foot of 0.0929 square metre; windows and jobs as they are.
constexpr double kj_per_btu = 1.055056;
constexpr double kj_per_therm = 100000.0 * kj_per_btu;
constexpr double kj_per_kwh = 3600.0;
constexpr double kj_per_gallon_of_oil = 138500.0 * kj_per_btu;
constexpr double square_metres_per_square_foot = 0.0929;

constexpr price_item price_items[price_count] = {
    {"gas_price", "price of gas", "dollars a therm", &prices::gas, kj_per_therm, 0.01, 100.0},
    {"electricity_price", "price of electricity", "dollars a kWh", &prices::electricity, kj_per_kwh,
     0.001, 10.0},
    {"oil_price", "price of oil", "dollars a US gallon", &prices::oil, kj_per_gallon_of_oil, 0.01,
     100.0},
    {"attic_insulation_cost", "cost of attic insulation", "dollars a square foot of attic floor",
     &prices::attic_insulation, square_metres_per_square_foot, 0.01, 100.0},
    {"wall_insulation_cost", "cost of wall insulation", "dollars a square foot of wall",
     &prices::wall_insulation, square_metres_per_square_foot, 0.01, 100.0},
    {"storm_windows_cost", "cost of storm windows", "dollars a window", &prices::storm_windows, 1.0,
     1.0, 10000.0},
    {"floor_insulation_cost", "cost of floor insulation", "dollars a square foot of floor",
     &prices::floor_insulation, square_metres_per_square_foot, 0.01, 100.0},
    {"caulk_and_seal_cost", "cost of caulking and sealing", "dollars a job",
     &prices::caulk_and_seal, 1.0, 1.0, 100000.0},
    {"furnace_tune_cost", "cost of a furnace tune-up", "dollars a job", &prices::furnace_tune, 1.0,
     1.0, 100000.0},
    {"setback_temp_cost", "cost of a setback thermostat", "dollars a job", &prices::setback_temp,
     1.0, 1.0, 100000.0},
    {"furnace_replacement_cost", "cost of a high-efficiency furnace", "dollars a unit",
     &prices::furnace_replacement, 1.0, 1.0, 100000.0},
    {"boiler_replacement_cost", "cost of a high-efficiency boiler", "dollars a unit",
     &prices::boiler_replacement, 1.0, 1.0, 100000.0},
    {"heat_pump_cost", "cost of a cold-climate heat pump", "dollars a unit", &prices::heat_pump,
     1.0, 1.0, 100000.0},
};

// The national residential averages of 2022 from EIA's State Energy Data
// System: electricity $0.1504 a kWh, natural gas $1.416 a therm, fuel oil
// $29.70 a million Btu.
const price_set price_sets[price_set_count] = {
    {"us-2022", "the U.S. residential averages of 2022 (EIA, State Energy Data System)",
     1.416 / kj_per_therm, 0.1504 / kj_per_kwh, 29.70 / (1.0e6 * kj_per_btu)},
};

const price_set* price_set_named(const char* name) {
    for (int i = 0; name != nullptr && i < price_set_count; ++i) {
        if (std::strcmp(price_sets[i].name, name) == 0) {
            return &price_sets[i];
        }
    }
    return nullptr;
}

void apply_price_set(const price_set& set, prices& costs) {
    costs.gas = set.gas;
    costs.electricity = set.electricity;
    costs.oil = set.oil;
}

double from_quoted(const price_item& item, double quoted) { return quoted / item.unit_size; }

double to_quoted(const price_item& item, double model) { return model * item.unit_size; }

bool price_accepted(const price_item& item, double model) {
    // the bounds divided as a quoted price is, so a price quoted at a bound
    // is inside it; no number at all is outside every range
    return model >= item.lower / item.unit_size && model <= item.upper / item.unit_size;
}

namespace {

// Each price's range in the model's units, divided once, as price_accepted
// divides it, for the validation of every audit.
struct model_range {
    double lower;
    double upper;
};
struct model_ranges {
    model_range of[price_count];
};
constexpr model_ranges price_ranges = [] {
    model_ranges r = {};
    for (int i = 0; i < price_count; ++i) {
        r.of[i] = {price_items[i].lower / price_items[i].unit_size,
                   price_items[i].upper / price_items[i].unit_size};
    }
    return r;
}();

}  // namespace

int describe_price(const price_item& item, double model, char* buffer, std::size_t size) {
    const c_locale_scope c_numbers;
    // the price in its quoted unit, with the fewest digits from six on that
    // still show it outside its range (100.0000001 is not shown as 100)
    const double quoted = to_quoted(item, model);
    char shown[32];
    for (int digits = 6; digits <= 17; ++digits) {
        (void)std::snprintf(shown, sizeof shown, "%.*g", digits, quoted);
        const double back = std::strtod(shown, nullptr);
        if (!(back >= item.lower && back <= item.upper)) {
            break;
        }
    }
    return std::snprintf(buffer, size, "%s: %s %s is outside %g to %g", item.words, shown,
                         item.unit, item.lower, item.upper);
}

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

}  // namespace

bool answer_accepted(const link& survey, const answer& a) {
    std::int16_t failed = 0;
    check_limit(tested_value(survey, a), a.lower, a.upper, failed);
    return failed == 0;
}

namespace {

// Every answer is tested, always all seventeen, so each bad one is named.
// Closed rooms that take the whole heated area leave no house to analyse.
// Then every price.
std::int16_t validate(const link& shell, const prices& costs, audit_result& checks) {
    std::int16_t result = 0;
    checks.failure_count = 0;
    bool rooms_and_area_valid = true;
    for (const answer& a : answers) {
        if (!answer_accepted(shell, a)) {
            checks.failures[checks.failure_count++] = {a.item, false, 0};
            rooms_and_area_valid = rooms_and_area_valid && a.whole != &link::unheated_rooms &&
                                   a.whole != &link::square_feet;
            result = 1;
        }
    }
    // square feet less 120 per closed room: with both in range no overflow
    const int net = shell.square_feet - closed_room_square_feet * shell.unheated_rooms;
    if (rooms_and_area_valid && net <= 0) {
        checks.failures[checks.failure_count++] = {13, true, 0};
        result = 1;
    }
    for (int i = 0; i < price_count; ++i) {
        const double model = costs.*price_items[i].value;
        if (!(model >= price_ranges.of[i].lower && model <= price_ranges.of[i].upper)) {
            checks.failures[checks.failure_count++] = {0, false, i};
            result = 1;
        }
    }
    // a heat pump the house has, by the factor its rating gives
    const double factor = costs.heat_pump_cop_factor;
    if (factor != 0.0 && !(factor >= cop_factor_lower && factor <= cop_factor_upper)) {
        checks.failures[checks.failure_count++] = {0, false, price_count};
        result = 1;
    }
    return result;
}

// The seven losses of a variant as the result shows them.
seasonal_losses seven_losses(const loss& l) {
    return {l.roof_loss,         l.wall_loss,    l.window_loss, l.floor_loss,
            l.infiltration_loss, l.setback_loss, l.furnace_loss};
}

}  // namespace

void build_variants(link& shell, const prices& costs, house_variants& houses) {
    set_ideal_parameters(houses.ideal, shell, costs);
    houses.actual = houses.ideal;
    set_actual_parameters(houses.actual, houses.ideal, shell);
    // The surveyed house run on the ideal thermostat schedule.
    houses.setback = houses.actual;
    houses.setback.daytime_temp = houses.ideal.daytime_temp;
    houses.setback.nighttime_temp = houses.ideal.nighttime_temp;
    houses.setback.adj_degree_days = houses.ideal.adj_degree_days;
}

int heat_loss(link& shell, out& output, building& actual, audit_result& checks, const prices& costs,
              double fuel_scale) {
    if (validate(shell, costs, checks) != 0) {
        return answer_out_of_range;
    }
    analyse(shell, output, actual, checks, costs, fuel_scale);
    return report_written;
}

void analyse(link& shell, out& output, building& actual, audit_result& checks, const prices& costs,
             double fuel_scale) {
    // the fuels bought at their prices times the scale: every dollar figure
    // the analysis derives from them follows it
    prices analysed = costs;
    analysed.gas = analysed.gas * fuel_scale;
    analysed.electricity = analysed.electricity * fuel_scale;
    analysed.oil = analysed.oil * fuel_scale;
    house_variants houses;
    build_variants(shell, analysed, houses);
    building& ideal = houses.ideal;
    actual = houses.actual;
    building& setback = houses.setback;

    loss ideal_loss = {};
    loss actual_loss = {};
    loss setbck_loss = {};
    fill_losses(ideal, ideal_loss, shell);
    fill_losses(actual, actual_loss, shell);
    fill_losses(setback, setbck_loss, shell);
    checks.ideal_losses = seven_losses(ideal_loss);
    checks.actual_losses = seven_losses(actual_loss);
    checks.setback_losses = seven_losses(setbck_loss);

    yearly_usage(actual, actual_loss, ideal_loss, shell, output);
    attic_insulation(actual, actual_loss, ideal_loss, shell, output, costs);
    furnace_tune(actual, actual_loss, ideal_loss, shell, output, costs);
    caulk_and_seal(actual, actual_loss, ideal_loss, shell, output, costs);
    storm_windows(actual, actual_loss, ideal_loss, shell, output, costs);
    wall_insulation(actual, actual_loss, ideal_loss, shell, output, costs);
    floor_insulation(actual, actual_loss, ideal_loss, shell, output, costs);
    setback_temp(actual, actual_loss, setbck_loss, shell, output, costs);
}

void audit_scaled(const link& survey, const prices& costs, double fuel_scale,
                  audit_result& result) {
    result = {};
    result.answers = survey;
    result.costs = costs;
    building actual = {};
    result.valid =
        heat_loss(result.answers, result.rows, actual, result, costs, fuel_scale) == report_written;
    if (result.valid) {
        result.adjusted_degree_days = actual.adj_degree_days;
        result.fuel_cost_per_kj = actual.energy_cost;
    }
}

void audit_validated(const link& survey, const prices& costs, double fuel_scale,
                     audit_result& result) {
    // each field set as audit sets it, not cleared first: the analysis sets
    // every row whole but for the usage row's code, which stays zero; the
    // failures, of which there are none, are left as they were
    result.valid = true;
    result.failure_count = 0;
    result.answers = survey;
    result.costs = costs;
    result.rows.yearly_usage.code = 0.0;
    building actual;  // the analysis sets it whole
    analyse(result.answers, result.rows, actual, result, costs, fuel_scale);
    result.adjusted_degree_days = actual.adj_degree_days;
    result.fuel_cost_per_kj = actual.energy_cost;
}

void audit(const link& survey, const prices& costs, audit_result& result) {
    audit_scaled(survey, costs, 1.0, result);
}

void audit(const link& survey, audit_result& result) { audit(survey, default_prices, result); }

int describe_failure(const audit_result& result, int index, char* buffer, std::size_t size) {
    const c_locale_scope c_numbers;
    if (index < 0 || index >= result.failure_count) {
        return -1;
    }
    const failure& f = result.failures[index];
    if (f.item == 0 && f.price == price_count) {
        return std::snprintf(buffer, size,
                             "the heat pump's factor on its COPs: %g is outside %g to %g",
                             result.costs.heat_pump_cop_factor, cop_factor_lower, cop_factor_upper);
    }
    if (f.item == 0) {
        const price_item& p = price_items[f.price];
        return describe_price(p, result.costs.*p.value, buffer, size);
    }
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
