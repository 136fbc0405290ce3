// thermopt: the heating audit of one single-family house, as a library.
//
// Give `audit` the seventeen survey answers, and the prices when they are not
// the built-in ones; it validates them and, for a valid survey, models the
// house as it is, with every retrofit done and on an ideal thermostat
// schedule, and fills the yearly usage and the seven retrofit measures.
// `render_report` and `write_report` turn a valid result into the plain-text
// report, `render_page` into the web page, and `result_columns` reads its
// figures one by one, as the batch writes them (with the work plan of
// thermopt/plan.h). Nothing here reads or writes a file or the terminal
// on its own, keeps state between calls or allocates memory: every function may be called from
// several threads at once on results of their own. The text written and the
// numbers read are the C locale's, whatever locale the process has chosen.
#ifndef THERMOPT_AUDIT_H
#define THERMOPT_AUDIT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace thermopt {

// The seventeen survey answers, in item order (item 1 first).
struct link {
    std::int16_t daytime_temp;             // 1: degrees Fahrenheit
    std::int16_t nighttime_temp;           // 2: degrees Fahrenheit
    std::int16_t attic_insulation_inches;  // 3: fiberglass-equivalent inches
    std::int16_t wall_insulation_inches;   // 4: fiberglass-equivalent inches
    std::int16_t storm_window_percent;     // 5: percent of well-sealed two-pane windows
    std::int16_t unheated_rooms;           // 6: closed, unheated rooms
    std::int16_t fuel_type;                // 7: 1 no cost, 2 gas, 3 electric, 4 oil
    std::int16_t heat_type;        // 8: 1 none, 2 gravity, 3 water/steam, 4 electric, 5 forced air
    std::int16_t furnace_age;      // 9: 1 up to 15 years, 2 16 to 25, 3 over 25
    std::int16_t last_tune_up;     // 10: 1 over two years ago, 2 within two years
    std::int16_t drafts;           // 11: 1 none to 4 drafty
    std::int16_t window_coverage;  // 12: 1 10 %, 2 15 %, 3 20 %
    std::int16_t square_feet;      // 13: heated floor area
    std::int16_t wall_material;    // 14: 1 wood, 2 brick, 3 siding
    std::int16_t basement_type;    // 15: floor insulated over unheated areas: 1 yes, 2 no
    float story_height;            // 16: number of stories
    std::int16_t heating_zone;     // 17: 1 coldest to 6 warmest
};

// The answers every run starts from.
constexpr link default_answers = {65, 55, 6, 3, 99, 0, 2, 2, 1, 2, 2, 2, 2500, 1, 2, 2.5F, 2};

// The facts of one survey answer: its item number, its field name, its name
// in words and the range that validation accepts, both bounds included. The
// story height is the one answer that is not a whole number: it is tested by
// its whole number of stories and has no `whole` member.
struct answer {
    const char* field;
    const char* words;
    std::int16_t link::*whole;
    int item;
    std::int16_t lower;
    std::int16_t upper;
};
constexpr int answer_count = 17;
// Every answer, in item order; answers[i].item is i + 1.
extern const answer answers[answer_count];
// Whether answer `a` of `survey` lies in its range as validation tests it:
// a whole-number answer as stored, the story height by its whole number of
// stories. Closed rooms that take the whole heated area are a failure of the
// survey, not of one answer's value, and are not tested here.
bool answer_accepted(const link& survey, const answer& a);
// The heated area each closed, unheated room takes, square feet.
constexpr int closed_room_square_feet = 120;

// A number taken toward zero to a whole number, held at the 16-bit range, as a
// typed answer is stored; a value that is no number at all becomes the lowest
// 16-bit value, which every range of the survey rejects.
inline std::int16_t whole_number(double value) {
    if (!(value == value)) {
        return INT16_MIN;
    }
    if (value >= 32767.0) {
        return INT16_MAX;
    }
    if (value <= -32768.0) {
        return INT16_MIN;
    }
    return static_cast<std::int16_t>(value);
}

// One result row: a retrofit measure, or the yearly usage. Losses in
// kilojoules per heating season, cost in dollars, saving in percent, payback
// in years; `code` 1.0 or 2.0 is the measure's verdict, as the report reads it.
struct subout {
    double ideal;
    double actual;
    double cost;
    double sav;
    double pbkyr;
    double code;
};

// The eight result rows.
struct out {
    subout yearly_usage;
    subout attic_insulation;
    subout furnace_tune;
    subout caulk_and_seal;
    subout storm_windows;
    subout wall_insulation;
    subout setback_temp;
    subout floor_insulation;
};

// The seven measures in the order of the report, with the row each reads and
// the code that recommends it.
struct measure {
    const char* name;  // attic_insulation ... setback_temp
    subout out::*row;
    int recommend_code;
};
constexpr int measure_count = 7;
extern const measure measures[measure_count];

// Whether the report recommends a measure, from its row of `rows`.
bool recommended(const out& rows, const measure& m);

// The prices an audit works with: what each bought fuel costs and what each
// measure costs to install, in the units the model computes in. The fuel that
// costs nothing keeps a fixed token price.
struct prices {
    double gas;               // dollars per kilojoule
    double electricity;       // dollars per kilojoule
    double oil;               // dollars per kilojoule
    double attic_insulation;  // dollars per square metre of attic floor
    double wall_insulation;   // dollars per square metre of outside wall
    double storm_windows;     // dollars per window
    double floor_insulation;  // dollars per square metre of floor
    double caulk_and_seal;    // dollars a job
    double furnace_tune;      // dollars a job
    double setback_temp;      // dollars a job
    // the work plan's new heating systems, installed
    double furnace_replacement;  // dollars a furnace
    double boiler_replacement;   // dollars a boiler
    double heat_pump;            // dollars a heat pump
    // the heat pump the house heats with already, on electricity (fuel type
    // 3): the factor on the default heat pump's COPs that its rating gives
    // (thermopt/heating_system.h), its seasonal COP over its zone's bins then
    // its efficiency; 0 where it has none, the heat type then giving it. Not
    // a price: it is here so that every audit of the house, the
    // calibration's and the draws' too, prices its heat alike. Outside
    // cop_factor_lower to cop_factor_upper it fails validation.
    double heat_pump_cop_factor;
};

// The prices every audit uses unless it is given others; the systems' as
// installed on average in 2023 (U.S. EIA, "Updated Buildings Sector
// Appliance and Equipment Costs and Efficiencies", 2023), a heat pump's in
// place of a gas furnace.
constexpr prices default_prices = {5.7e-06, 2.5e-05, 5.9e-06, 2.4,    5.0,    50.0,    2.0,
                                   75.0,    60.0,    80.0,    4280.0, 8339.0, 14247.0, 0.0};

// The facts of one price as people quote it: its field name (the batch's
// column and the command line's option), its name and unit in words, the
// size of the quoted unit in the model's unit (a therm is 105,505.6 kJ, a
// square foot 0.0929 square metre), and the range validation accepts, in the
// quoted unit, both bounds included.
struct price_item {
    const char* field;  // gas_price ... setback_temp_cost
    const char* words;  // "price of gas"
    const char* unit;   // "dollars a therm"
    double prices::*value;
    double unit_size;  // model units in one quoted unit
    double lower;
    double upper;
};
constexpr int price_count = 13;
// Every price: the three fuels, the seven measures in the order of
// `measures`, then the three system measures of thermopt/heating_system.h.
extern const price_item price_items[price_count];

// A named set of fuel prices, over the built-in ones: its name as the
// options give it, where it comes from in words, and the three fuels'
// prices in dollars per kilojoule. A set leaves the measures' costs as they
// are.
struct price_set {
    const char* name;   // "us-2022"
    const char* words;  // "the U.S. residential averages of 2022 (EIA, ...)"
    double gas;
    double electricity;
    double oil;
};
constexpr int price_set_count = 1;
extern const price_set price_sets[price_set_count];
// The set named `name`, or null where none is (or `name` is null).
const price_set* price_set_named(const char* name);
// `costs` with the fuel prices of `set`.
void apply_price_set(const price_set& set, prices& costs);

// The model's value of a price quoted in its item's unit (dollars a therm to
// dollars per kilojoule, say): quoted / unit_size.
double from_quoted(const price_item& item, double quoted);
// A price of the model in its item's quoted unit: model * unit_size.
double to_quoted(const price_item& item, double model);
// Whether a price of the model lies in its item's range, as validation tests
// it: a price quoted at a bound is inside; no number at all is outside.
bool price_accepted(const price_item& item, double model);
// Writes why a price of the model is not accepted into `buffer`, at most
// `size` bytes with the terminating zero, in its quoted unit, for example
// "price of gas: -1 dollars a therm is outside 0.01 to 100". Returns the
// length of the whole message, as snprintf does.
int describe_price(const price_item& item, double model, char* buffer, std::size_t size);

// One answer or price that failed validation: its item number, whether it is
// the heated area that the closed rooms took whole (item 13) rather than an
// answer outside its range; a price has item 0 and its index in `price_items`,
// the heat pump's factor on its COPs item 0 and price_count.
struct failure {
    int item;
    bool no_heated_area;
    int price;
};

// The seven seasonal heat losses of one variant of the house, kilojoules per
// heating season, as the analysis computed them (before any measure priced a
// component that would not fall on a difference of one kilojoule). The
// schedule's loss is below zero where a night setback saves heat.
struct seasonal_losses {
    double roof;
    double wall;
    double window;
    double floor;
    double infiltration;
    double setback;
    double furnace;
};

// What `audit` found.
struct audit_result {
    bool valid;         // every answer and price in range and some heated area left
    int failure_count;  // the failures: answers in item order, the area check, prices, the factor
    failure failures[answer_count + 1 + price_count + 1];
    link answers;                    // as analysed: square_feet net of the closed rooms
    prices costs;                    // as given
    double adjusted_degree_days;     // Fahrenheit degree days of the actual house
    double fuel_cost_per_kj;         // dollars per kilojoule
    out rows;                        // the eight result rows; all zero when not valid
    seasonal_losses ideal_losses;    // every retrofit done
    seasonal_losses actual_losses;   // as surveyed; they add up to rows.yearly_usage.actual
    seasonal_losses setback_losses;  // as surveyed, on the ideal thermostat schedule
};

// The seven losses by name, in the order the analysis computes them.
struct loss_kind {
    const char* name;   // roof, wall, window, floor, infiltration, setback, furnace
    const char* words;  // "through the roof", ...
    double seasonal_losses::*value;
};
constexpr int loss_kind_count = 7;
extern const loss_kind loss_kinds[loss_kind_count];

// Audits one house at `costs`. Needs the answers and the prices, which it only
// reads; fills `result` whole. An invalid survey (an answer out of its range,
// however far, closed rooms that take the whole heated area, or a price
// outside its range or no number at all) gets valid false and its failures,
// and nothing is analysed: no answer, whatever its value, is used to look up a
// table before it has passed validation.
void audit(const link& survey, const prices& costs, audit_result& result);
// Audits one house at the default prices, as audit(survey, default_prices, result).
void audit(const link& survey, audit_result& result);

// Writes the message for failure `index` of `result` into `buffer`, at most
// `size` bytes with the terminating zero, in words without a prefix, for
// example "item 1, daytime temperature: 200 is outside 40 to 100" or "price of
// gas: -1 dollars a therm is outside 0.01 to 100". Returns
// the length of the whole message (as snprintf does), or -1 when `index` is
// not a failure of `result`.
int describe_failure(const audit_result& result, int index, char* buffer, std::size_t size);

// Renders the report of a valid result into `buffer`, at most `size` bytes with
// the terminating zero. Returns the length of the whole report, so a result
// larger than `size` can be rendered again into a larger buffer (as snprintf
// does); report_capacity is always enough. Returns -1 for an invalid result,
// which has no report, and writes nothing then; so it does for a result that
// says it is valid but holds a coded answer (fuel, furnace, zone, ...) outside
// its range, which `audit` never gives.
constexpr std::size_t report_capacity = 8192;
int render_report(const audit_result& result, char* buffer, std::size_t size);

// Writes the report of a valid result to `file`. Returns false when the result
// is invalid (nothing is written) or a write to `file` fails.
bool write_report(const audit_result& result, std::FILE* file);

// Renders the web page of a valid result (one self-contained HTML document
// with its charts) into `buffer`, as render_report renders the report: at most
// `size` bytes with the terminating zero, the length of the whole page
// returned, page_capacity always enough, -1 for an invalid result.
constexpr std::size_t page_capacity = 65536;
int render_page(const audit_result& result, char* buffer, std::size_t size);

struct work_plan;    // thermopt/plan.h
struct calibration;  // thermopt/calibration.h

// What one row of results is read from: a valid audit and the records made
// from it. A record a front-end has not made is null, and its columns are
// then empty.
struct result_sources {
    const audit_result* audit;  // a valid audit; never null
    const work_plan* plan;      // its work plan, thermopt/plan.h
    // the calibration to the bills the audit is of, thermopt/calibration.h
    const calibration* calibrated = nullptr;
};

// One column of a result as the batch writes it: its name, its unit in words
// and how to read it. A verdict column holds 1 where the report recommends its
// measure and 0 where not; a text column holds words (`text` is set, `read`
// gives no number); every other column holds a figure, which may be no finite
// number where the model divides by a difference of zero or the row has no
// such figure (a house with no plan, a package with nothing in it).
struct result_column {
    const char* name;  // net_square_feet, ..., setback_temp_recommended, ..., warning
    const char* unit;  // "square feet", "kJ", "dollars", ...; "" for a verdict or a text
    bool verdict;
    double (*read)(const result_sources& row);
    // A text column's words for `row`, written into `buffer` as snprintf
    // writes, the length of the whole text returned; -1 where the row has
    // none (no plan). Null for a figure or verdict column.
    int (*text)(const result_sources& row, char* buffer, std::size_t size);
};
// The plan's columns: each measure's stand-alone SIR, the package's
// measures, cost, yearly savings and SIR, the seasonal cost after it.
constexpr int plan_column_count = measure_count + 5;
// The calibration's columns: its grade, the days billed, the bills' heating
// use, the model over the bills before and after, the answers changed and
// the savings scale; then the home's yearly use of each fuel by its bills,
// and of all its fuels, in kBtu.
constexpr int calibration_column_count = 13;
// The plan's heating system columns: the SIR of each system measure where
// the plan tried it, the heat pump's seasonal COP and its electricity a
// season; empty where the house cannot take it.
constexpr int system_column_count = 5;
// The rebates' columns: what the package is paid, and its cost after it;
// empty where no income band is given.
constexpr int rebate_column_count = 2;
constexpr int result_column_count = 7 + 6 * measure_count + plan_column_count + 1 +
                                    calibration_column_count + system_column_count +
                                    rebate_column_count;
// Every result column, in the batch's order: the house's figures, six for
// each measure in the order of `measures`, the plan's, `warning`
// (no_heating_need where the model finds no heating need, else empty), the
// calibration's, the heating system's, then the rebates'.
// `read` and `text` need a valid audit.
extern const result_column result_columns[result_column_count];
// The index in `result_columns` of the column named `name`, or -1 where no
// column has that name (or `name` is null).
int result_column_named(const char* name);
// Reads every column of a row into `figures`, which has room for
// result_column_count, in the order of `result_columns`: figures[k] is
// result_columns[k].read(row), no number for a text column. One call for a
// whole row, for front-ends that read many results.
void read_columns(const result_sources& row, double* figures);
// The longest text any text column writes, with its terminating zero.
constexpr std::size_t column_text_capacity = 256;

}  // namespace thermopt

#endif
