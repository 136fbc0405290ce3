// thermopt: the work plan of one audited house.
//
// The audit prices each measure alone against the ideal house. The plan asks
// what to do first and what all of it costs and saves together: each measure
// applied alone to the house as it stands gives its savings-to-investment
// ratio (SIR, the present value of its lifetime savings over its cost); the
// eligible measures are ranked by it and applied one after the other, each
// priced on the house the earlier ones have improved, and kept when its SIR
// there is at least 1. `make_plan` fills the ledger of that package from a
// valid audit and the economics (the lifetimes, the discount rate and the
// fuel price escalation). Like the audit it reads no file, keeps no state and
// allocates nothing: it may be called from several threads at once.
#ifndef THERMOPT_PLAN_H
#define THERMOPT_PLAN_H

#include <cmath>
#include <cstddef>

#include "thermopt/audit.h"
#include "thermopt/heating_system.h"
#include "thermopt/rebates.h"

namespace thermopt {

// The economics of the measures: real rates in percent a year (3 is 3 %),
// each measure's lifetime in whole years, and what a new heating system is
// rated at.
struct economics {
    double discount_rate;              // percent a year, real
    double escalation;                 // real fuel price escalation, percent a year
    double attic_insulation_lifetime;  // years
    double wall_insulation_lifetime;
    double storm_windows_lifetime;
    double floor_insulation_lifetime;
    double caulk_and_seal_lifetime;
    double furnace_tune_lifetime;
    double setback_temp_lifetime;
    double furnace_replacement_lifetime;  // years
    double boiler_replacement_lifetime;
    double heat_pump_lifetime;
    double furnace_afue;         // a new furnace's or boiler's AFUE; 0 for the one by fuel
    double heat_pump_cop47;      // the new heat pump's COP at 47 degrees F
    double heat_pump_cop17;      // at 17 degrees F
    double heat_pump_cop5;       // at 5 degrees F
    double heat_pump_capacity5;  // its capacity at 5 degrees F over that at 47
    double heat_pump_sizing;     // its capacity at the design temperature over the design load
    double heat_pump_lockout;    // degrees F, at or below which its compressor is off
};

// The economics every plan uses unless it is given others: a real discount
// rate of 3 %, no escalation, the lifetimes weatherization programs commonly
// use (21 years for a furnace, 25 for a boiler, 15 for a heat pump), a new
// furnace's or boiler's AFUE by its fuel, and a cold-climate heat pump.
constexpr economics default_economics = {3.0,
                                         0.0,
                                         20.0,
                                         20.0,
                                         15.0,
                                         20.0,
                                         10.0,
                                         3.0,
                                         15.0,
                                         21.0,
                                         25.0,
                                         15.0,
                                         0.0,
                                         default_heat_pump.cop47,
                                         default_heat_pump.cop17,
                                         default_heat_pump.cop5,
                                         default_heat_pump.capacity5,
                                         default_heat_pump.sizing,
                                         default_heat_pump.lockout};

// The facts of one economic item: its field name (the batch's column), its
// name and unit in words, its default, and the range validation accepts,
// both bounds included. A lifetime is a whole number of years.
struct economic_item {
    const char* field;  // discount_rate, escalation, attic_insulation_lifetime, ...
    const char* words;  // "discount rate"
    const char* unit;   // "percent a year", "years"
    double economics::*value;
    double default_value;
    double lower;
    double upper;
    bool whole;
    bool zero_is_default = false;  // 0 is accepted too, and stands for the default by house
};
// The plan's measures: the seven of `measures`, then the system measures of
// thermopt/heating_system.h; a plan's index from measure_count on is
// system_measures[index - measure_count].
constexpr int plan_measure_count = measure_count + system_measure_count;
// The items that rate a new heating system: the AFUE, then the heat pump's six.
constexpr int system_item_count = 7;
constexpr int economic_item_count = 2 + plan_measure_count + system_item_count;
// Every economic item: the discount rate, the escalation, the seven
// lifetimes in the order of `measures`, the three of the system measures,
// then furnace_afue and the heat pump's heat_pump_cop47, heat_pump_cop17,
// heat_pump_cop5, heat_pump_capacity5, heat_pump_sizing, heat_pump_lockout.
extern const economic_item economic_items[economic_item_count];
// The lifetime item of the plan's measure `index` (0 to plan_measure_count - 1).
const economic_item& lifetime_item(int index);
// The heat pump the economics rate a new one at.
heat_pump_rating heat_pump_of(const economics& e);

// Whether `value` is accepted for `item`: a number within its range, both
// bounds included, and a whole number where the item is one.
bool economic_accepted(const economic_item& item, double value);
// Writes why `value` is not accepted for `item` into `buffer`, at most `size`
// bytes with the terminating zero, for example "discount rate: 25 percent a
// year is outside 0 to 20" or "lifetime of attic insulation: 2.5 years is not
// a whole number". Returns the length of the whole message, as snprintf does.
int describe_economic(const economic_item& item, double value, char* buffer, std::size_t size);
// The index in `economic_items` of the first item of `e` that is not
// accepted, or -1 when every one is.
int first_rejected_economic(const economics& e);

// A rebate typed for one measure: what a programme pays for it, dollars.
struct typed_rebate {
    bool given;
    double dollars;  // 0 or more
};

// What a plan is made from besides the audit: the economics, and a factor
// on every dollar and fuel saving and on the seasonal costs before and after
// the package (1 for the model's own figures; a calibration scales them by
// the bills over the model), applied before any SIR is computed or any
// choice made. Costs of the measures are never scaled.
struct plan_inputs {
    economics terms;
    double savings_scale;  // a positive number
    // the name of the price set the fuel prices come from ("us-2022"), or
    // null for the built-in prices; a page names it
    const char* price_set = nullptr;
    // the house heats with a heat pump already (from an HPXML document)
    bool heats_with_heat_pump = false;
    // the rebates: the household's income band (none: no rebate), the home's
    // whole yearly site use of every fuel by its bills (kJ, NaN where not
    // known) and whether the calibration's grade is `calibrated`
    income_band income = income_band::none;
    double whole_use_kj = NAN;
    bool calibrated = false;
    // a rebate typed for a measure (--rebate=MEASURE=DOLLARS), by the plan's
    // index of the measure: what a programme pays for it, in place of the
    // statute's share, and at most the measure's cost; one not given is left
    // to the income band. Each given one is from 0 to most_typed_rebate.
    typed_rebate rebates[plan_measure_count] = {};
};
constexpr plan_inputs default_plan_inputs = {default_economics, 1.0};

// Why a house has no plan.
enum class no_plan_reason {
    none,             // the plan is made
    invalid_audit,    // the audit is not valid
    no_heating_need,  // the house's seasonal total is not above zero
    bad_inputs,       // an economic item, the savings scale or a typed rebate is not accepted
};

// What became of a measure in the plan.
enum class measure_outcome {
    kept,             // in the package
    ineligible,       // ruled out by the report for a reason other than payback
    saves_nothing,    // its yearly savings on the house so far are not above zero
    sir_below_one,    // its SIR on the house so far is below 1
    no_heating_need,  // the house would lose no heat after it
    smaller_npv,      // a system measure: another one has the larger net present value
    replaced,         // the furnace tune-up: the new heating system kept replaces it
};

// One measure as the plan priced it, in the order of `measures`.
struct plan_measure {
    measure_outcome outcome;
    const char* ineligible_words;  // why it is ruled out ("brick walls"), or null
    double cost;                   // dollars, unscaled
    double present_value_factor;   // dollars now per dollar saved a year, over its lifetime
    double yearly_savings_alone;   // dollars a year, applied alone to the house as it stands
    double sir_alone;              // its SIR applied alone
    double sir_tried;              // its SIR where the package tried it; NaN if never tried
    // A system measure, where the package tried it on the house as the kept
    // envelope measures leave it; NaN for the others and where not tried:
    double yearly_savings_tried;  // dollars a year
    double net_present_value;     // lifetime savings now less the cost, dollars
    double efficiency;            // the new AFUE, or the heat pump's seasonal COP
    double electricity_kwh;       // a heat pump's electricity a season, kWh
};

// One line of the ledger: a measure kept, in the order it is applied.
struct ledger_line {
    int measure;                 // index into `measures`
    double cost;                 // dollars
    double yearly_savings;       // dollars a year, on the house as improved so far
    double yearly_fuel_savings;  // the fuel's own unit a year; NaN for the fuel that costs nothing
    // a heat pump in place of gas or oil: the electricity it adds, as a
    // saving below zero, kWh a year; NaN for every other line
    double yearly_electricity_savings;
    double yearly_electricity_dollars;  // what that electricity costs, below zero; NaN likewise
    double sir_alone;                   // applied alone to the house as it stands
    double sir;                         // on the house as improved so far
    double total_cost;                  // the package so far, dollars
    double total_yearly_savings;        // the package so far, dollars a year
    double total_sir;                   // the package so far
    // what the rebates pay for this line, dollars in whole cents (or its
    // whole cost, where they pay all of it), its cost after them (never
    // below 0) and the homeowner's payback on that net
    // cost, years (the net cost over the yearly savings; NaN where these are
    // not above 0). NaN, all three, where no rebate is given (no income band
    // and none typed). The lines' rebates add up to the package's to the
    // cent: a typed rebate is the line's own; the electrification rebates'
    // heat pump part is the heat pump's, their envelope part is shared by
    // the insulation and air sealing lines and the whole-home rebates by
    // every line without a typed rebate, in proportion to their costs.
    double rebate;
    double net_cost;
    double net_payback_years;
};

// The work plan of one house.
struct work_plan {
    no_plan_reason reason;  // none when the plan is made; then the rest is filled
    plan_inputs inputs;     // what it was made from, as given
    plan_measure measures[plan_measure_count];  // the seven of `measures`, then the systems
    int line_count;                             // measures kept
    ledger_line lines[plan_measure_count];      // the kept ones, in the order applied
    // of the seven of `measures`: those eligible but left out, in the order
    // tried, then the ineligible ones, then the tune-up a new system replaced
    int left_out_count;
    int left_out[plan_measure_count];  // indexes of the plan's measures
    int system;                        // the plan's index of the system measure kept, or -1
    const char* fuel_unit;  // "therms", "kWh", "US gallons"; null for the fuel that costs nothing
    double seasonal_cost_before;    // dollars a season, the house as it stands
    double seasonal_cost_after;     // dollars a season, after the whole package
    double package_cost;            // dollars; 0 when nothing is kept
    double package_yearly_savings;  // dollars a year
    double package_sir;             // NaN when nothing is kept
    // The statute's rebates (thermopt/rebates.h) of the package's lines that
    // have no typed rebate; where no income band is given they pay nothing.
    rebate_result rebates;
    double savings_share;  // site energy the package saves over the whole use; NaN unknown
    // What the rebates pay the package, the statute's and the typed ones,
    // dollars in whole cents; its cost less that, dollars; and the payback on
    // that net cost, years (NaN where the package saves nothing). NaN, all
    // three, where no rebate is given (no income band and none typed).
    double package_rebate;
    double package_net_cost;
    double package_net_payback_years;
};

// The dollar present value of one dollar a year saved over `years` years,
// at real discount rate and escalation in percent a year:
// the sum over t = 1 .. years of ((1 + e) / (1 + d))^t.
double present_value_factor(double discount_rate, double escalation, int years);

// Whether the model finds no heating need for a valid audited house: its
// seasonal total, the seven actual losses added before the guard against a
// total of zero, is not above zero. Its costs and paybacks then mean nothing.
bool no_heating_need(const audit_result& result);

// Fills `plan` whole from `result` and `inputs`. Needs a valid audit, whose
// answers and prices it reads; for an invalid audit (or one filled by hand
// that says it is valid with a coded answer out of its range), a house with
// no heating need or inputs not accepted (an economic item, the savings
// scale, a typed rebate outside 0 to most_typed_rebate) it sets only
// `reason` and `inputs`, and leaves the rest zero. Never fails otherwise.
void make_plan(const audit_result& result, const plan_inputs& inputs, work_plan& plan);

// The words of a measure's outcome for a left-out measure: "ineligible",
// "saves nothing", "SIR below 1", "no heating need after it"; "kept" for one
// in the package.
const char* outcome_words(measure_outcome outcome);
// The sentence that says why a house has no plan, or "" when it has one.
const char* no_plan_words(no_plan_reason reason);
// The words of the plan's measure `index` in its ledger ("attic insulation",
// "cold-climate heat pump").
const char* measure_words(int index);
// The name of the plan's measure `index` ("attic_insulation", "heat_pump").
const char* plan_measure_name(int index);

// The names of the kept measures of `plan`, in package order, separated by
// single spaces, written into `buffer` as snprintf writes; the length of the
// whole text is returned. Empty when nothing is kept or there is no plan.
int package_names(const work_plan& plan, char* buffer, std::size_t size);

// Renders the web page of a valid result with its work plan `plan` (made
// from the same result) as render_page(result, ...) renders it at the
// default economics: the same page, its "Work plan" section from `plan`.
// Returns the length of the whole page, or -1 for an invalid result.
int render_page(const audit_result& result, const work_plan& plan, char* buffer, std::size_t size);

}  // namespace thermopt

#endif
