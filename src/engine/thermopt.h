// thermopt: the records that carry one house audit through the heat-loss
// analysis to the report (the survey answers and the result rows are the
// library's own, in thermopt/audit.h), and the operations that the stages
// call across module lines.
#ifndef THERMOPT_THERMOPT_H
#define THERMOPT_THERMOPT_H

#include <cstdint>

#include "thermopt/audit.h"

namespace thermopt {

// One variant of the house (ideal, actual or setback), metric areas and volume.
struct building {
    double roof_rm;             // roof and attic resistance, m2 K / W
    double wall_rm;             // outside wall resistance, m2 K / W
    double floor_rm;            // lowest floor resistance, m2 K / W
    double roof_area;           // m2
    double wall_area;           // gross outside wall area, m2
    double floor_area;          // one story, m2
    double casement_area;       // never computed or read
    double single_window_area;  // m2
    double double_window_area;  // m2
    double heated_volume;       // m3
    double infiltration;        // air-leakage factor
    double furnace_efficiency;  // fraction of 1
    double energy_cost;         // dollars per kilojoule
    double daytime_temp;        // degrees Fahrenheit
    double nighttime_temp;      // degrees Fahrenheit
    double adj_degree_days;     // Fahrenheit degree days of the season
    double langleys;            // solar radiation
    double ground_temp;         // degrees Fahrenheit
};

// Seasonal heat losses of one variant, kilojoules per heating season.
struct loss {
    double roof_loss;
    double wall_loss;
    double window_loss;
    double floor_loss;
    double casement_loss;  // never written or read
    double infiltration_loss;
    double furnace_loss;
    double setback_loss;  // change by the thermostat schedule; negative is a saving
};

// What heat_loss returns: the analysis done, or an answer or price out of range.
enum : int {
    report_written = 0,
    answer_out_of_range = 1,
};

// Validation of every answer and price, then the fixed order of the analysis. Returns
// answer_out_of_range, with every failure in `checks` and nothing analysed, or
// report_written with `output` and `actual` filled and `shell` net of the
// closed rooms; the report itself is the caller's to write. The fuels are
// analysed at their prices times `fuel_scale`, validated as given.
int heat_loss(link& shell, out& output, building& actual, audit_result& checks,
              const prices& costs = default_prices, double fuel_scale = 1.0);
// The analysis of heat_loss without its validation, for answers and prices
// already known to pass it: never to be called on any others.
void analyse(link& shell, out& output, building& actual, audit_result& checks, const prices& costs,
             double fuel_scale);
// audit, with the fuels analysed at their prices times `fuel_scale`.
void audit_scaled(const link& survey, const prices& costs, double fuel_scale, audit_result& result);
// audit_scaled of a survey and prices known to pass validation, as the draws
// of a range are by the way they are drawn: the same result, valid, without
// testing them again, into a record that need not be cleared first (its
// failures, of which there are none, are left as they were). Never to be
// called on answers or prices not known to pass.
void audit_validated(const link& survey, const prices& costs, double fuel_scale,
                     audit_result& result);
// Sets `result` to 1 when `test` lies outside lower_limit to upper_limit.
void check_limit(std::int16_t test, std::int16_t lower_limit, std::int16_t upper_limit,
                 std::int16_t& result);

// Building models.
void set_ideal_parameters(building& ideal, link& shell, const prices& costs = default_prices);
void set_actual_parameters(building& actual, const building& ideal, const link& shell);

// The three variants of one house, as the analysis builds them from the
// answers before any measure is priced.
struct house_variants {
    building ideal;    // every retrofit done
    building actual;   // as surveyed
    building setback;  // as surveyed, on the ideal thermostat schedule
};
// Builds the ideal, actual and setback houses from valid answers and prices,
// lowering `shell`'s square feet by the closed rooms as the ideal house does.
void build_variants(link& shell, const prices& costs, house_variants& houses);

// Component heat losses, called in this order for each building.
void roof_loss(building& sample, loss& sample_loss, const link& shell);
void wall_loss(building& sample, loss& sample_loss, const link& shell);
void window_loss(building& sample, loss& sample_loss, const link& shell);
void floor_loss(building& sample, loss& sample_loss, const link& shell);
void infiltration_loss(building& sample, loss& sample_loss, const link& shell);
void setback_loss(building& sample, loss& sample_loss, const link& shell);
void furnace_loss(building& sample, loss& sample_loss, const link& shell);
// The seven losses of `sample`, in the order they must be computed; the zero
// guards write into `sample` as each formula does.
void fill_losses(building& sample, loss& sample_loss, const link& shell);
// The house with these changes, recomputed: the seven seasonal losses of
// `house` as the analysis computes them, on a copy of it, so that the caller's
// building is left as it was. Kilojoules per heating season.
seasonal_losses recomputed_losses(const building& house);
// The seven losses added in the analysis's order, kilojoules per season.
double seasonal_total(const seasonal_losses& l);

// Yearly usage and the seven measures, each measure priced at `costs`.
void yearly_usage(const building& actual, const loss& actual_loss, const loss& ideal_loss,
                  const link& shell, out& output);
void attic_insulation(const building& actual, loss& actual_loss, const loss& ideal_loss,
                      const link& shell, out& output, const prices& costs = default_prices);
void furnace_tune(const building& actual, const loss& actual_loss, const loss& ideal_loss,
                  const link& shell, out& output, const prices& costs = default_prices);
void caulk_and_seal(const building& actual, loss& actual_loss, const loss& ideal_loss,
                    const link& shell, out& output, const prices& costs = default_prices);
void storm_windows(building& actual, loss& actual_loss, const loss& ideal_loss, const link& shell,
                   out& output, const prices& costs = default_prices);
void wall_insulation(const building& actual, loss& actual_loss, const loss& ideal_loss,
                     const link& shell, out& output, const prices& costs = default_prices);
void floor_insulation(const building& actual, loss& actual_loss, const loss& ideal_loss,
                      const link& shell, out& output, const prices& costs = default_prices);
void setback_temp(const building& actual, const loss& actual_loss, const loss& setbck_loss,
                  const link& shell, out& output, const prices& costs = default_prices);

// The rows of the report's loss table: the format of each, which takes the
// ideal and the actual figure of its row, and the row.
struct loss_row {
    const char* format;
    subout out::*row;
};
constexpr int loss_row_count = 6;
extern const loss_row loss_rows[loss_row_count];

// Whether a result can be rendered: valid, with every coded answer one that
// the report has a line for (a result filled by hand may not be).
bool has_report(const audit_result& result);
// The report of a valid result, rendered into `buffer` as snprintf does.
int write_printout_file(const audit_result& result, char* buffer, std::size_t size);
// The report's line (for the heating zone its paragraph) for one answer, with
// the line end; item 1 to 17 of a valid result.
int answer_line(const link& shell, int item, char* buffer, std::size_t size);
// The report's paragraph for one measure of `measures`, as the report writes it.
int measure_paragraph(const out& output, int index, char* buffer, std::size_t size);

}  // namespace thermopt

#endif
