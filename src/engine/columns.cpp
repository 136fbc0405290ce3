// The figures of a result by name, in the batch's order, and the seven
// losses of each variant of the house.
#include <utility>

#include "thermopt.h"

namespace thermopt {

namespace {

template <subout out::*Row, double subout::*Field>
double row_figure(const audit_result& r) {
    return (r.rows.*Row).*Field;
}

template <int Measure>
double verdict(const audit_result& r) {
    return recommended(r.rows, measures[Measure]) ? 1.0 : 0.0;
}

double net_square_feet(const audit_result& r) { return r.answers.square_feet; }
double adjusted_degree_days(const audit_result& r) { return r.adjusted_degree_days; }
double fuel_cost_per_kj(const audit_result& r) { return r.fuel_cost_per_kj; }

}  // namespace

// The six columns of the measure at `index` of `measures`, named by it.
#define THERMOPT_MEASURE_COLUMNS(name, index)                                               \
    {#name "_ideal_kj", "kJ", false, row_figure<&out::name, &subout::ideal>},               \
        {#name "_actual_kj", "kJ", false, row_figure<&out::name, &subout::actual>},         \
        {#name "_saving_percent", "percent", false, row_figure<&out::name, &subout::sav>},  \
        {#name "_cost_dollars", "dollars", false, row_figure<&out::name, &subout::cost>},   \
        {#name "_payback_years", "years", false, row_figure<&out::name, &subout::pbkyr>}, { \
#name "_recommended", "", true, verdict < index>                                    \
    }

constexpr result_column result_columns[result_column_count] = {
    {"net_square_feet", "square feet", false, net_square_feet},
    {"adjusted_degree_days", "Fahrenheit degree days", false, adjusted_degree_days},
    {"fuel_cost_per_kj", "dollars per kJ", false, fuel_cost_per_kj},
    {"usage_ideal_kj", "kJ", false, row_figure<&out::yearly_usage, &subout::ideal>},
    {"usage_actual_kj", "kJ", false, row_figure<&out::yearly_usage, &subout::actual>},
    {"seasonal_cost_dollars", "dollars", false, row_figure<&out::yearly_usage, &subout::cost>},
    {"insulation_integrity_percent", "percent", false,
     row_figure<&out::yearly_usage, &subout::sav>},
    THERMOPT_MEASURE_COLUMNS(attic_insulation, 0),
    THERMOPT_MEASURE_COLUMNS(wall_insulation, 1),
    THERMOPT_MEASURE_COLUMNS(storm_windows, 2),
    THERMOPT_MEASURE_COLUMNS(floor_insulation, 3),
    THERMOPT_MEASURE_COLUMNS(caulk_and_seal, 4),
    THERMOPT_MEASURE_COLUMNS(furnace_tune, 5),
    THERMOPT_MEASURE_COLUMNS(setback_temp, 6),
};

#undef THERMOPT_MEASURE_COLUMNS

namespace {

// Each column read through its own reader, which the compiler sees whole.
template <std::size_t... K>
void read_each(const audit_result& result, double* figures, std::index_sequence<K...> /*k*/) {
    ((figures[K] = result_columns[K].read(result)), ...);
}

}  // namespace

void read_columns(const audit_result& result, double* figures) {
    read_each(result, figures, std::make_index_sequence<result_column_count>{});
}

const loss_kind loss_kinds[loss_kind_count] = {
    {"roof", "through the roof", &seasonal_losses::roof},
    {"wall", "through the walls", &seasonal_losses::wall},
    {"window", "through the windows", &seasonal_losses::window},
    {"floor", "through the floor", &seasonal_losses::floor},
    {"infiltration", "by air leakage", &seasonal_losses::infiltration},
    {"setback", "by the thermostat schedule", &seasonal_losses::setback},
    {"furnace", "in the furnace", &seasonal_losses::furnace},
};

}  // namespace thermopt
