// The figures of a result by name, in the batch's order, and the seven
// losses of each variant of the house.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "thermopt.h"
#include "thermopt/calibration.h"
#include "thermopt/plan.h"

namespace thermopt {

namespace {

// Row picks one subout inside out and Field one double inside that, both fixed at compile time.
// Each pair therefore makes its own plain function, whose address fits the reader slot of the
// column table. The audit pointer is followed unchecked, so a row must carry an audit even where
// its plan and calibration are null.
template <subout out::*Row, double subout::*Field>
double row_figure(const result_sources& r) {
    return (r.audit->rows.*Row).*Field;
}

// Measure indexes `measures`, while the column's name comes separately through the macro. Nothing
// ties the two together, so the index given beside a name in the table must be that measure's
// position in `measures`. The yes or no becomes 1.0 or 0.0 because all columns share one array of
// doubles.
template <int Measure>
double verdict(const result_sources& r) {
    return recommended(r.audit->rows, measures[Measure]) ? 1.0 : 0.0;
}

// The area is read from the answers kept inside the audit record, so it belongs to the same audit
// as the row's other figures.
double net_square_feet(const result_sources& r) { return r.audit->answers.square_feet; }
double adjusted_degree_days(const result_sources& r) { return r.audit->adjusted_degree_days; }
double fuel_cost_per_kj(const result_sources& r) { return r.audit->fuel_cost_per_kj; }

// A text column has no figure.
double no_figure(const result_sources& /*r*/) { return NAN; }

// The plan of a row, when it has one that was made.
const work_plan* made_plan(const result_sources& r) {
    // A missing plan and a plan that carries a reason for not being made both come back as null,
    // so callers have one test to make: figures then turn to NaN and texts to -1.
    return r.plan != nullptr && r.plan->reason == no_plan_reason::none ? r.plan : nullptr;
}

template <int Measure>
double sir_alone(const result_sources& r) {
    const work_plan* p = made_plan(r);
    return p != nullptr ? p->measures[Measure].sir_alone : NAN;
}

// Takes a figure of the whole plan, where sir_alone and system_figure go into its array of
// measures.
template <double work_plan::*Field>
double plan_figure(const result_sources& r) {
    const work_plan* p = made_plan(r);
    return p != nullptr ? p->*Field : NAN;
}

// A figure of a system measure as the plan tried it; none where the house
// cannot take it (the plan leaves it NaN).
template <int Kind, double plan_measure::*Field>
double system_figure(const result_sources& r) {
    const work_plan* p = made_plan(r);
    // The system measures follow the house's own in the plan's array, so Kind counts from
    // measure_count: the heat pump columns pass 2 and read entry measure_count + 2.
    return p != nullptr ? p->measures[measure_count + Kind].*Field : NAN;
}

// Returns -1 when there is no plan to name measures from, which a caller can tell from the 0 of an
// empty text.
int package_measures(const result_sources& r, char* buffer, std::size_t size) {
    const work_plan* p = made_plan(r);
    return p != nullptr ? package_names(*p, buffer, size) : -1;
}

// Words copied into a buffer as snprintf would write them, without a format
// to read: at most `size` bytes with the terminating zero, the whole length
// returned.
int put_words(char* buffer, std::size_t size, const char* words, std::size_t length) {
    // With a size of 0 nothing is written, so size - 1 below cannot wrap round.
    if (size > 0) {
        // One byte is held back for the terminating zero. For 15 characters, a buffer of 16 keeps
        // all 15, while a buffer of 8 keeps 7 and puts the zero at index 7.
        const std::size_t kept = length < size ? length : size - 1;
        std::memcpy(buffer, words, kept);
        buffer[kept] = '\0';
    }
    // The uncut length is returned even when the copy was cut, so a result of `size` or more tells
    // the caller that the text did not fit.
    return static_cast<int>(length);
}

// The warning rests on the audit alone, so it needs no plan or calibration and does not return -1.
// A row without a warning gives an empty text of length 0.
int warning(const result_sources& r, char* buffer, std::size_t size) {
    static constexpr char flag[] = "no_heating_need";
    // sizeof counts the terminating zero of the array, hence the 1 taken off: 15 characters for
    // this flag.
    return no_heating_need(*r.audit) ? put_words(buffer, size, flag, sizeof flag - 1)
                                     : put_words(buffer, size, "", 0);
}

// A figure of the row's calibration, when it has one.
template <auto Field>
double calibration_figure(const result_sources& r) {
    if (r.calibrated == nullptr) {
        return NAN;
    }
    // Field may point to a member of any arithmetic type, since it is declared auto; the cast
    // brings them all to the double that the table's readers return.
    return static_cast<double>(r.calibrated->*Field);
}
int calibration_grade_words(const result_sources& r, char* buffer, std::size_t size) {
    return r.calibrated != nullptr
               ? std::snprintf(buffer, size, "%s", grade_words(r.calibrated->grade))
               : -1;
}
// The text is written by describe_changes from the calibration record; -1 stands for a row that
// has none.
int answers_changed(const result_sources& r, char* buffer, std::size_t size) {
    return r.calibrated != nullptr ? describe_changes(*r.calibrated, buffer, size) : -1;
}
// The home's yearly use of fuel `Fuel` by its bills, kBtu; of all its fuels for bill_fuel_count.
template <int Fuel>
double yearly_use_kbtu(const result_sources& r) {
    if (r.calibrated == nullptr) {
        return NAN;
    }
    // A Fuel equal to bill_fuel_count is one past the last single fuel, so it takes the yearly
    // total and `uses` is not indexed beyond its end.
    const double kj =
        Fuel < bill_fuel_count ? r.calibrated->uses[Fuel].yearly_kj : r.calibrated->yearly_total_kj;
    return kj / kj_per_kbtu;
}

}  // namespace

// The six columns of the measure at `index` of `measures`, named by it.
#define THERMOPT_MEASURE_COLUMNS(name, index)                                                      \
    {#name "_ideal_kj", "kJ", false, row_figure<&out::name, &subout::ideal>, nullptr},             \
        {#name "_actual_kj", "kJ", false, row_figure<&out::name, &subout::actual>, nullptr},       \
        {#name "_saving_percent", "percent", false, row_figure<&out::name, &subout::sav>,          \
         nullptr},                                                                                 \
        {#name "_cost_dollars", "dollars", false, row_figure<&out::name, &subout::cost>, nullptr}, \
        {#name "_payback_years", "years", false, row_figure<&out::name, &subout::pbkyr>, nullptr}, \
    {                                                                                              \
#name "_recommended", "", true, verdict < index>, nullptr                                  \
    }

// The stand-alone SIR of the measure at `index` of `measures`.
#define THERMOPT_SIR_COLUMN(name, index) \
    { #name "_sir", "", false, sir_alone < index>, nullptr }

// A column's position here is also its place in the array read_columns fills and the index
// result_column_named returns, so inserting a row shifts all later ones: attic_insulation starts
// at 7 and, with six columns a measure, wall_insulation at 13. Text columns still need no_figure
// as their reader, because read_each calls every reader without a null test. result_column_count
// must match the rows, as a shortfall would leave null names and readers at the end.
constexpr result_column result_columns[result_column_count] = {
    {"net_square_feet", "square feet", false, net_square_feet, nullptr},
    {"adjusted_degree_days", "Fahrenheit degree days", false, adjusted_degree_days, nullptr},
    {"fuel_cost_per_kj", "dollars per kJ", false, fuel_cost_per_kj, nullptr},
    {"usage_ideal_kj", "kJ", false, row_figure<&out::yearly_usage, &subout::ideal>, nullptr},
    {"usage_actual_kj", "kJ", false, row_figure<&out::yearly_usage, &subout::actual>, nullptr},
    {"seasonal_cost_dollars", "dollars", false, row_figure<&out::yearly_usage, &subout::cost>,
     nullptr},
    {"insulation_integrity_percent", "percent", false, row_figure<&out::yearly_usage, &subout::sav>,
     nullptr},
    THERMOPT_MEASURE_COLUMNS(attic_insulation, 0),
    THERMOPT_MEASURE_COLUMNS(wall_insulation, 1),
    THERMOPT_MEASURE_COLUMNS(storm_windows, 2),
    THERMOPT_MEASURE_COLUMNS(floor_insulation, 3),
    THERMOPT_MEASURE_COLUMNS(caulk_and_seal, 4),
    THERMOPT_MEASURE_COLUMNS(furnace_tune, 5),
    THERMOPT_MEASURE_COLUMNS(setback_temp, 6),
    THERMOPT_SIR_COLUMN(attic_insulation, 0),
    THERMOPT_SIR_COLUMN(wall_insulation, 1),
    THERMOPT_SIR_COLUMN(storm_windows, 2),
    THERMOPT_SIR_COLUMN(floor_insulation, 3),
    THERMOPT_SIR_COLUMN(caulk_and_seal, 4),
    THERMOPT_SIR_COLUMN(furnace_tune, 5),
    THERMOPT_SIR_COLUMN(setback_temp, 6),
    {"package_measures", "", false, no_figure, package_measures},
    {"package_cost_dollars", "dollars", false, plan_figure<&work_plan::package_cost>, nullptr},
    {"package_yearly_savings_dollars", "dollars a year", false,
     plan_figure<&work_plan::package_yearly_savings>, nullptr},
    {"package_sir", "", false, plan_figure<&work_plan::package_sir>, nullptr},
    {"cost_after_package_dollars", "dollars a season", false,
     plan_figure<&work_plan::seasonal_cost_after>, nullptr},
    {"warning", "", false, no_figure, warning},
    {"calibration", "", false, no_figure, calibration_grade_words},
    {"bills_days", "days", false, calibration_figure<&calibration::days_covered>, nullptr},
    {"normalised_heating_use", "kJ", false, calibration_figure<&calibration::heating_use_kj>,
     nullptr},
    {"model_to_bills_ratio", "", false, calibration_figure<&calibration::ratio_before>, nullptr},
    {"calibrated_ratio", "", false, calibration_figure<&calibration::ratio_after>, nullptr},
    {"answers_changed", "", false, no_figure, answers_changed},
    {"savings_scale", "", false, calibration_figure<&calibration::savings_scale>, nullptr},
    {"use_gas_kbtu", "kBtu a year", false, yearly_use_kbtu<0>, nullptr},
    {"use_electricity_kbtu", "kBtu a year", false, yearly_use_kbtu<1>, nullptr},
    {"use_oil_kbtu", "kBtu a year", false, yearly_use_kbtu<2>, nullptr},
    {"use_propane_kbtu", "kBtu a year", false, yearly_use_kbtu<3>, nullptr},
    {"use_kerosene_kbtu", "kBtu a year", false, yearly_use_kbtu<4>, nullptr},
    {"use_total_kbtu", "kBtu a year", false, yearly_use_kbtu<bill_fuel_count>, nullptr},
    {"furnace_replacement_sir", "", false, system_figure<0, &plan_measure::sir_tried>, nullptr},
    {"boiler_replacement_sir", "", false, system_figure<1, &plan_measure::sir_tried>, nullptr},
    {"heat_pump_sir", "", false, system_figure<2, &plan_measure::sir_tried>, nullptr},
    {"heat_pump_scop", "", false, system_figure<2, &plan_measure::efficiency>, nullptr},
    {"heat_pump_electricity_kwh", "kWh a season", false,
     system_figure<2, &plan_measure::electricity_kwh>, nullptr},
    {"package_rebate_dollars", "dollars", false, plan_figure<&work_plan::package_rebate>, nullptr},
    {"package_net_cost_dollars", "dollars", false, plan_figure<&work_plan::package_net_cost>,
     nullptr},
};

#undef THERMOPT_MEASURE_COLUMNS
#undef THERMOPT_SIR_COLUMN

namespace {

// Each column read through its own reader, which the compiler sees whole.
template <std::size_t... K>
void read_each(const result_sources& row, double* figures, std::index_sequence<K...> /*k*/) {
    ((figures[K] = result_columns[K].read(row)), ...);
}

}  // namespace

// Names are matched exactly, case included, by a walk from the start of the table. Both a null
// name and an unknown one give -1, so the result must be tested before it is used as an index.
int result_column_named(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    for (int k = 0; k < result_column_count; ++k) {
        if (std::strcmp(result_columns[k].name, name) == 0) {
            return k;
        }
    }
    return -1;
}

// `figures` must have room for result_column_count doubles, as every slot is written. Text columns
// and figures whose plan or calibration is absent are set to NaN.
void read_columns(const result_sources& row, double* figures) {
    // The sequence 0, 1, 2 and so on becomes the pack K, which read_each unfolds into one
    // assignment per column, run in table order. Each index is then a constant into a constexpr
    // table, not a loop variable.
    read_each(row, figures, std::make_index_sequence<result_column_count>{});
}

// Each entry ties a short key and the words for a sentence to a pointer to the matching member of
// seasonal_losses, so code can loop over the losses by index and read each with `.*`. A new loss
// needs its entry here and a larger loss_kind_count.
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
