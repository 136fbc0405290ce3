// thermopt: how sure an audit is. Each survey answer may have a range of
// values it could take; the house is audited again for many houses drawn from
// those ranges (a Latin hypercube), and each figure of the result is given as
// its 10th, 50th and 90th percentile over the draws, each verdict as the
// share of draws that recommend its measure. The seasonal cost at each end of
// every answer's range, with the other answers as given, says which answer is
// worth checking first.
//
// Call resolve_ranges once to turn the ranges asked for into the ranges drawn
// (held inside validation), then draw_ranges with a workspace of the caller's.
// Nothing here allocates memory, keeps state, reads a file or prints: every
// function may be called from several threads at once on records of their
// own. The same house with the same ranges and draws gives the same figures on
// every machine and compiler: the draws come from the library's own generator,
// seeded from the answers and the number of draws.
#ifndef THERMOPT_RANGES_H
#define THERMOPT_RANGES_H

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "thermopt/audit.h"
#include "thermopt/plan.h"

namespace thermopt {

struct calibration;

// How the range of one answer is given.
enum class range_form : std::uint8_t {
    exact,    // no range: the answer as given
    offsets,  // low and high are added to the answer: low at most 0, high at least 0
    values,   // low and high are values of the answer, both included
    percent,  // low and high percent of the answer below and above it; the lower end is
              // rounded down and the upper end up to a whole value
};

// The range of one answer as asked for. Low and high of a whole-valued answer
// are taken toward zero to whole numbers, as a typed value is stored.
struct answer_range {
    range_form form;
    double low;
    double high;
};

// The documented uncertainty of one answer: its default range, and the words
// of the sentence on what to check first ("the attic's insulation moves the
// cost by $180; measure it before insulating").
struct uncertainty {
    const char* field;    // as in `answers`
    answer_range range;   // the default
    const char* subject;  // "the attic's insulation"
    const char* advice;   // "measure it before insulating"
};
// Every answer's default uncertainty, in item order: uncertainties[i] is that
// of answers[i].
extern const uncertainty uncertainties[answer_count];

// The number of draws: the default and the accepted range, both included.
constexpr int default_draws = 1000;
constexpr int min_draws = 100;
constexpr int max_draws = 100000;

// What a caller asks for: a range per answer, the answers locked as measured
// (which are exact whatever their range says), and the number of draws.
struct range_input {
    answer_range ranges[answer_count];  // in item order
    bool measured[answer_count];        // in item order
    int draws;
};
// The default uncertainty of every answer, none measured, default_draws draws.
range_input default_range_input();

// The range of one answer as it is drawn, both ends included: whole values
// for a whole-valued answer, stories for the story height.
struct drawn_range {
    bool ranged;  // false: the answer is drawn exact, at its value
    double lower;
    double upper;
};
struct drawn_ranges {
    drawn_range of[answer_count];  // in item order
    int draws;
};

// Why resolve_ranges refused what it was given.
enum class range_refusal : std::uint8_t {
    none,
    not_holding,  // the range of answer `item` does not hold its answer
    no_number,    // an end of the range of answer `item` is no number
    draws,        // the number of draws is outside min_draws to max_draws
};
struct range_check {
    range_refusal refusal;
    int item;      // the answer refused (1 to 17), 0 for the draws
    double lower;  // the range refused, as its answer's values
    double upper;
};

// Turns the ranges asked for into the ranges drawn, around the answers of
// `survey`, which must be a valid survey as `audit` judges it (the answers as
// given, before the closed rooms are taken from the area). Each range is
// held inside its answer's validation range, and the heated area's lower end
// and the closed rooms' upper end are held so that no draw leaves the closed
// rooms without heated area. Fills `drawn` and returns a check whose refusal
// is none; otherwise returns the first refusal, in item order, with the draws
// checked last, and `drawn` is not to be used.
range_check resolve_ranges(const link& survey, const range_input& input, drawn_ranges& drawn);

// Writes the message of a refusal into `buffer`, at most `size` bytes with the
// terminating zero, for example "item 3, attic insulation inches: the range 8
// to 12 does not hold the answer 6" or "draws: 50 is outside 100 to 100000".
// Returns the length of the whole message, as snprintf does, or -1 for a check
// that refused nothing.
int describe_range_check(const range_check& check, const link& survey, const range_input& input,
                         char* buffer, std::size_t size);

// The room the draws need, of the caller's: `houses` for `capacity` surveys,
// `strata` for `capacity` numbers and `figures` for capacity *
// range_workspace_columns figures (a column of figures for each result
// column, one for each loss of the ideal and of the actual house, and two
// more in which they are sorted out).
constexpr std::size_t range_workspace_columns = result_column_count + 2 * loss_kind_count + 2;
struct range_workspace {
    link* houses;
    std::uint32_t* strata;
    double* figures;
    std::size_t capacity;
};

// The three percentiles of one figure over the draws that count for it: the
// nearest-rank value, the ceil(p / 100 * n)-th of the n sorted figures. NaN
// where no draw counts or where the figure was not asked for.
struct figure_percentiles {
    double p10;
    double p50;
    double p90;
    int count;  // the draws that count for the figure
};

// The 10th, 50th and 90th percentile of the n figures of `values` that are
// numbers (NaN figures are left out and not counted): the nearest-rank
// values, exactly those of the figures sorted. Needs room of the caller's
// for n figures in `scratch` and n slots in `slots`; `values` keeps its
// figures but not their order. Every figure may be any double, infinities
// included; with no number among them, the percentiles are NaN and the
// count 0.
figure_percentiles nearest_rank_percentiles(double* values, std::size_t n, double* scratch,
                                            std::uint32_t* slots);

// One answer's swing: the seasonal cost with the answer at each end of its
// range and every other answer as given.
struct answer_swing {
    int item;
    double lower;       // the answer's value at the lower end
    double upper;       // and at the upper end
    double cost_lower;  // seasonal cost in dollars with the answer at `lower`
    double cost_upper;  // and at `upper`
    double width;       // |cost_upper - cost_lower|, dollars
};

// Which figures get percentiles: those of the page (the seasonal cost, the
// insulation integrity, each measure's saving, payback and SIR, the
// package's cost, yearly savings and SIR, and the seven seasonal losses of
// the ideal and of the actual house) or every figure column of the result.
// The text columns have none.
enum class range_figures : std::uint8_t { headline, every_column };

// Whether result column `column` of `result_columns` is one of the headline
// figures.
bool headline_column(int column);

// What draw_ranges found.
struct ranges_result {
    int draws;                       // drawn
    int draws_without_heating_need;  // whose seasonal total was not above zero: left out
    // by result column, in the order of `result_columns`: the percentiles of a
    // figure column; a verdict column has none
    figure_percentiles columns[result_column_count];
    // by measure, in the order of `measures`, over the draws with a heating need
    double recommended_share[measure_count];  // the share of draws that recommend it, 0 to 1
    double kept_share[measure_count];         // the share of draws whose own plan keeps it; NaN
                                              // where the draws were made without the plan
    int no_saving[measure_count];       // draws priced on a difference of one kilojoule: their
                                        // payback is left out of its percentiles
    answer_swing swings[answer_count];  // the answers with a range, widest swing first
    int swing_count;
    // by loss, in the order of `loss_kinds`, in kilojoules: the seasonal
    // losses of the ideal and of the actual house; NaN unless the headline
    // figures were asked for
    figure_percentiles ideal_losses[loss_kind_count];
    figure_percentiles actual_losses[loss_kind_count];
};

// Audits `survey` at `costs` for every draw of `ranges` (from resolve_ranges
// on the same survey), and makes each draw's own work plan from `plan_terms`
// unless it is null (the plan's columns are then empty, with no
// percentiles), in a Latin hypercube over the answers with a range: for
// each of them in item order, a random permutation of the draws' strata, and
// in stratum k with a uniform u in [0, 1) the value lo + floor((k + u) / N *
// (hi - lo + 1)), held at most hi, or lo + (k + u) / N * (hi - lo) for the
// story height. Fills `result` with the percentiles of `figures`, the shares,
// the draws left out and the swing of each ranged answer. Needs a workspace of
// at least ranges.draws; returns false, with `result` not to be used, where the
// workspace is smaller or the survey or the prices are not valid. With bills,
// `survey` is the calibrated answers and `fuel_scale` the calibration's
// savings scale: every fuel price is taken times it, as the calibrated audit
// takes them (1 for the model's own figures).
bool draw_ranges(const link& survey, const prices& costs, const drawn_ranges& ranges,
                 const plan_inputs* plan_terms, range_figures figures, const range_workspace& work,
                 ranges_result& result, double fuel_scale = 1.0);

// Writes the sentence on the answer to check first into `buffer`, as
// snprintf does: the answer with the widest swing, for example "the attic's
// insulation moves the cost by $180; measure it before insulating". Returns
// the length of the whole sentence, or 0 (an empty sentence) where no answer
// with a range moves the cost by a dollar or more.
int describe_first_check(const ranges_result& result, char* buffer, std::size_t size);

// Renders a result's ranges as a section of HTML for the page and the
// browser file, into `buffer` as snprintf writes (the length of the whole
// text returned, ranges_section_capacity always enough): the seasonal cost
// and the insulation integrity as ranges, the sentence on what to check
// first, a chart and a table of each answer's swing, and "recommended in 87 %
// of the likely houses" for each measure. Each figure also stands in a data-
// attribute with every digit, for programs that read the page. The swing
// chart has a line at `point_cost`, the seasonal cost of the answers as
// given, where it is a number.
constexpr std::size_t ranges_section_capacity = 16384;
int render_ranges(const ranges_result& result, char* buffer, std::size_t size,
                  double point_cost = std::nan(""));

// Renders the whole web page of a house with its ranges, as every front-end
// shows and saves it: the page of render_page of thermopt/calibration.h and,
// where `ranged` is not null (the headline figures of draw_ranges on the
// house the page shows: with bills, around the calibrated answers), a
// whisker on each bar of the losses chart and on each dot of the
// saving-against-payback chart from the figure's 10th to its 90th
// percentile, its ends also in data- attributes with every digit, and the
// section of render_ranges at the end of the main part, after the climate.
// A figure without percentiles gets no whisker. With `ranged` null the page
// is byte for byte the page without ranges. Into `buffer` as snprintf
// writes, the length of the whole page returned, ranged_page_capacity
// always enough; -1 for an invalid result.
constexpr std::size_t ranged_page_capacity = page_capacity + ranges_section_capacity;
int render_page(const audit_result& result, const work_plan& plan, const calibration* calibrated,
                const ranges_result* ranged, char* buffer, std::size_t size);

// The project's own generator (xoshiro256**, seeded through splitmix64), so
// that draws are the same wherever the library is built.
struct draw_generator {
    std::uint64_t state[4];
};
// The generator of the draws of `survey` with `draws` draws.
draw_generator seeded_generator(const link& survey, int draws);
// The next 64 random bits.
std::uint64_t next_bits(draw_generator& g);
// A uniform number in [0, 1), of 53 random bits.
double next_uniform(draw_generator& g);
// A uniform whole number in [0, n), n from 1 to 2^32 - 1, without bias.
std::uint32_t next_below(draw_generator& g, std::uint32_t n);

}  // namespace thermopt

#endif
