// thermopt: one house audited whole, in one call.
//
// A house's audit is made of steps that each take the record before them:
// the bills give the calibrated answers, the answers give the audit, the
// audit gives the work plan, and the answers with their ranges give the
// draws. `audit_house` runs them in that order for one `house_request` and
// fills one `house_result`, each part of which is there or says why not.
// Every front-end (the screens, the batch, the browser file, Python) makes
// its request and this one call, so that a new input or measure is added
// here and in the column table and reaches them all.
//
// The steps' own calls (`calibrate`, `audit_calibrated`, `make_plan`,
// `draw_ranges`) stay public for programs that want one of them alone. As
// they do, `audit_house` reads no file, prints nothing, keeps no state and
// allocates nothing: the draws' room is the caller's, and every call may
// run beside others on records of their own. Its texts and numbers are the
// C locale's.
#ifndef THERMOPT_HOUSE_H
#define THERMOPT_HOUSE_H

#include <cstddef>
#include <cstdint>

#include "thermopt/audit.h"
#include "thermopt/calibration.h"
#include "thermopt/plan.h"
#include "thermopt/ranges.h"

namespace thermopt {

// Which ranges a request asks for.
enum class ranges_wanted : std::uint8_t {
    none,     // none: the ranges are neither checked nor drawn
    checked,  // resolved around the house's answers, so that a range that does not hold its
              // answer is refused, but not drawn
    page,     // drawn for the page: the headline figures, without each draw's own plan
    columns,  // drawn for the columns: every figure column, with each draw's own plan where
              // the plan is wanted
};

// Everything one house's audit is made from. Start from
// default_house_request() and set what differs: an input added later (a
// weather file, a heating system, rebates) comes with a default there that
// leaves every result as it was, so that a front-end that does not know of
// it is unchanged.
struct house_request {
    link answers;  // the survey answers as given (before the closed rooms are taken off)
    prices costs;
    economics terms;  // the work plan's
    // the heating fuel's bills to calibrate to, the caller's; null for none
    const bill_set* bills;
    // how the bills are read, and the answers measured: those are never
    // changed by the calibration and are drawn exact in the ranges, with
    // bills or without
    calibration_options calibrating;
    range_input ranges;  // the ranges and the number of draws
    bool plan;           // whether the work plan is wanted
    ranges_wanted drawn;
    // the name of the price set the fuel prices were taken from, for the
    // plan's page ("us-2022"); null for the built-in prices
    const char* price_set = nullptr;
    // the household's income band, for the rebates; none pays no rebate
    income_band income = income_band::none;
    // the rebates typed by measure, as plan_inputs takes them; none given
    // leaves them to the income band
    typed_rebate rebates[plan_measure_count] = {};
};

// The request of the built-in house: the default answers, prices, economics
// and calibration options, no bills, each answer's default uncertainty at
// default_draws draws, the plan wanted, no ranges.
house_request default_house_request();

// The room audit_house may use, the caller's: the draws' workspace of
// thermopt/ranges.h, of at least the request's draws where ranges are drawn
// (capacity 0 where none are).
struct house_workspace {
    range_workspace draws;
};

// What became of one part of a house's result.
enum class house_part : std::uint8_t {
    made,            // its record is filled (a plan's own reason says whether it has a package)
    not_asked,       // the request did not ask for it, or gave nothing for it (no bills)
    invalid_survey,  // an answer or a price failed validation: the audit's failures say which
    bills_refused,   // the bills were refused (calibration.refusal says why); nothing after
                     // the calibration is made
    range_refused,   // a range does not hold its answer, or the draws are out of their range:
                     // range_refusal says which
    no_room,         // the workspace holds fewer houses than the draws
    checked,         // the ranges passed their check and, as asked, were not drawn
};
// The part's state in words, for messages: "made", "not asked", "invalid
// survey", "bills refused", "range refused", "no room", "checked".
const char* house_part_words(house_part part);

// What audit_house found. A part whose state is not `made` holds nothing to
// be read (the calibration's refusal and the range's refusal excepted, as
// their states say).
struct house_result {
    // the audit of the answers as given: always made; its `valid` says
    // whether the survey passed validation, its failures why not
    audit_result audit;
    house_part calibration_state;
    calibration calibrated;  // the calibration to the bills
    house_part calibrated_state;
    audit_result calibrated_audit;  // the audit of the calibrated house
    // the answers every later part is of: the calibrated ones where the
    // house was calibrated, else as given
    link answers;
    house_part plan_state;
    work_plan plan;  // of the house's audit, at the request's economics and the savings scale
    house_part ranges_state;
    // which bought-by-delivery fuel fuel type 4 is, the request's
    // (calibrating.delivered): the page shows propane and kerosene in kBtu
    bill_fuel delivered;
    range_check range_refusal;  // where ranges_state is range_refused
    ranges_result ranges;       // around `answers`, at the calibrated fuel prices where calibrated
};

// Audits the house of `request` in the order the library fixes: its
// answers (audit); with bills, their calibration and the audit of the
// calibrated house (calibrate, audit_calibrated); the work plan of the
// house as audited, calibrated where it was, its savings scaled as the
// calibration says (make_plan); the ranges around its answers, every answer
// the request measured drawn exact, at the calibrated fuel prices
// (resolve_ranges, draw_ranges). Needs the request, which it only reads,
// and a workspace of at least request.ranges.draws houses where ranges are
// drawn. Fills every part's state in `result` and every part made; nothing
// else of `result` is written, so that a record used again costs only what
// is made. An invalid survey has its audit and, where asked, its plan (with
// the reason invalid_audit) and nothing else; refused bills stop the call
// after the calibration; a refused range or a workspace too small leaves
// the ranges out. Returns true where every part asked for is made (ranges
// asked only to be checked count as made once they pass).
bool audit_house(const house_request& request, const house_workspace& workspace,
                 house_result& result);

// The audit every later part of `result` is of: the calibrated house's where
// it was calibrated, else the audit of the answers as given.
inline const audit_result& house_audit(const house_result& result) {
    return result.calibrated_state == house_part::made ? result.calibrated_audit : result.audit;
}

// What the column table reads of a house: its audit, its plan where made
// (null otherwise: the plan's columns are then empty) and its calibration
// where made. Needs a result audit_house filled.
inline result_sources columns_of(const house_result& result) {
    return {&house_audit(result), result.plan_state == house_part::made ? &result.plan : nullptr,
            result.calibration_state == house_part::made ? &result.calibrated : nullptr};
}

// Reads every column of a house into `figures`, as read_columns reads the
// row of columns_of(result). Needs a valid house audit.
void read_columns(const house_result& result, double* figures);

// Renders the web page of a house, as every front-end shows and saves it:
// its audit, its plan, its "Your bills" section where it was calibrated and
// its ranges where they were drawn (render_page of thermopt/ranges.h), into
// `buffer` as snprintf writes; ranged_page_capacity is always enough.
// Returns the length of the whole page, or -1 for an invalid house audit or
// a house without its plan.
int render_page(const house_result& result, char* buffer, std::size_t size);

// Renders the page as render_page of thermopt/ranges.h does, fuel type 4
// taken as `delivered`: propane or kerosene has its energy in kBtu, its
// name beside the answer and its price a million Btu, while oil (or any
// other value) renders the same bytes as that call. The same needs and
// returns.
int render_page(const audit_result& result, const work_plan& plan, const calibration* calibrated,
                const ranges_result* ranged, bill_fuel delivered, char* buffer, std::size_t size);

// Renders the report of the calibrated house (render_report of its audit)
// into `buffer` as snprintf writes, report_capacity always enough. Returns
// the length of the whole report, or -1 where the house was not calibrated.
int render_calibrated_report(const house_result& result, char* buffer, std::size_t size);

}  // namespace thermopt

#endif
