// What the parts of the Python module share: the one namespace they live
// in, the conversions between Python's values and the library's (defined in
// conversions.cpp), the input column of a frame, the statuses of a row, and
// how each part adds its names to the module. The parts are the conversions
// (conversions.cpp, which also makes the module and its tables), one house
// (house.cpp: audit and Result) and frames with their threads (frames.cpp:
// audit_columns). Each may use the library's public headers, pybind11 and
// this header; none includes another part's definitions.
#ifndef THERMOPT_PYTHON_MODULE_H
#define THERMOPT_PYTHON_MODULE_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "thermopt/audit.h"
#include "thermopt/calibration.h"
#include "thermopt/house.h"
#include "thermopt/ranges.h"

namespace thermopt_python {

namespace py = pybind11;

using thermopt::answer;
using thermopt::audit_result;
using thermopt::economic_item;
using thermopt::economics;
using thermopt::link;
using thermopt::price_item;
using thermopt::prices;
using thermopt::result_column;
using thermopt::result_sources;
using thermopt::work_plan;

// A number as a typed or CSV value is taken: rounded to single precision
// (beyond the largest float, to an infinity, as reading the text would).
inline float single(double value) {
    constexpr double overflow = 0x1.ffffffp127;  // halfway from FLT_MAX to 2^128
    if (std::fabs(value) >= overflow) {
        return value > 0 ? INFINITY : -INFINITY;
    }
    if (std::fabs(value) > FLT_MAX) {
        return value > 0 ? FLT_MAX : -FLT_MAX;
    }
    return static_cast<float>(value);
}

// Stores `value` as the answer `a` of `survey`, as the screens and the batch
// store a typed number. No number at all (NaN) leaves the answer as it is.
void store_answer(link& survey, const answer& a, double value);

// The messages of a result's failures, in the library's words.
std::vector<std::string> failure_messages(const audit_result& r);

// A figure as the batch writes it: no finite number is no figure (NaN).
double figure(const result_column& c, const result_sources& r);

// The economics of a run from one value per economic item, NaN where the
// default stays. Values not accepted are a ValueError with the library's
// message of each.
economics run_economics(const std::vector<double>& values);

// Why a price of the model is not accepted, in its quoted unit.
std::string price_failure(const price_item& p, double model);

// The model's prices from the run's prices quoted in their units, one per
// price item, NaN where the default stays. Prices outside their ranges are a
// ValueError with the library's message of each.
prices run_prices(const std::vector<double>& quoted);

// The ranges asked for from Python: one (form, low, high) per answer, form
// -1 for the default uncertainty, 0 exact, 1 offsets, 2 values, 3 percents.
thermopt::range_input range_request(const std::vector<std::tuple<int, double, double>>& ranges,
                                    int draws);

// The ValueError of a house whose range was refused, in the library's words.
[[noreturn]] void refuse_range(const thermopt::house_request& q, const thermopt::house_result& h);

// Bills from Python: (start, end, quantity, unit, hdd65, estimated[, line[,
// fuel]]) each, the dates as YYYY-MM-DD, hdd65 NaN where not given, the
// fuel "" for the house's heating fuel. A ValueError names the row (from 1)
// and the column at fault.
void read_bills(const py::list& given, thermopt::bill_set& bills);

// A calibration's refusal as Python's ValueError.
[[noreturn]] void refuse_bills(const thermopt::bill_refusal& why);

// A calibration's refusal in the words of a row's errors.
std::string refusal_text(const thermopt::bill_refusal& why);

// The calibration's options from Python: (ccf_therms, normal_hdd65, the
// fields measured); an unknown field is a ValueError.
thermopt::calibration_options calibration_options_from(
    const std::tuple<double, double, std::vector<std::string>>& calibrating);

// Whether result column `k` is read from the plan: the plan's own columns
// after the measures', and the heating system's.
bool is_plan_column(int k);

// What a column of names holds: a row's price set, or its income band; or,
// a column of numbers read as the batch reads it, the factor on the COPs of
// a heat pump the row's house has.
enum class named_column : std::int8_t { none, price_set, income, cop_factor };

// Whether a row's factor on the COPs of its heat pump is taken, as the
// batch takes its column's cell: none (NaN), or one within its range.
inline bool cop_factor_accepted(double factor) {
    return std::isnan(factor) ||
           (factor >= thermopt::cop_factor_lower && factor <= thermopt::cop_factor_upper);
}

// The codes of a column of names: NaN for an empty cell, the index in
// price_sets of a row's price set, the income_band of a row's band, or -1
// for a cell that names none, whose text is kept by its row for the message.
// A column of factors holds the factors, NaN for none, the text of each one
// refused kept by its row.
using unknown_cells = std::unordered_map<py::ssize_t, std::string>;

// One input column of a frame, read in place: where its values start, the
// bytes from one to the next, and how a run of them is read as doubles.
struct column {
    int answer;  // index into answers, or -1 for a price or a range's end
    int price;   // index into price_items, or -1
    int low;     // the answer whose row's own range this is the lower end of, or -1
    int high;    // the answer whose row's own range this is the upper end of, or -1
    const char* data;
    py::ssize_t stride;
    void (*read)(const char* at, py::ssize_t stride, py::ssize_t count, double* values);
    named_column named = named_column::none;  // a column of names' codes, as unknown_cells says
    const unknown_cells* unknown = nullptr;   // its cells that name nothing, by row
};

// A name as a message shows it: a NUL, which would end the message, as \0.
std::string shown_name(const std::string& name);

// The price set named `name`, or a ValueError "prices: unknown price set
// 'NAME' (us-2022)".
const thermopt::price_set& price_set_of(const std::string& name);

// The income band named `name`, or a ValueError "income: 'NAME' is not low,
// moderate or high".
thermopt::income_band income_of(const std::string& name);

// Why the cell of a column of names at `row` is refused, as the batch words
// it: "column prices: unknown price set 'x' (us-2022)", "column income: 'x'
// is not low, moderate or high".
std::string unknown_cell_words(const column& c, py::ssize_t row);

// The fuel prices, first among price_items: gas, electricity, oil.
constexpr int fuel_price_count = 3;

// The typed rebates from one amount in dollars per plan measure (by the
// plan's index, as plan_measure_name names them), NaN for none; an amount
// outside 0 to most_typed_rebate is a ValueError naming its measure. An
// empty list is no rebate at all.
void read_rebates(const std::vector<double>& dollars, thermopt::typed_rebate* rebates);

// `costs` with the fuel prices of `set`, each fuel given its own price
// (given[i] for price_items[i], i < fuel_price_count) left as it is.
void apply_set_over(const thermopt::price_set& set, const bool* given, prices& costs);

// How a numpy column of `type` is read as doubles, or null where it is not
// numeric.
decltype(column::read) reader(const py::dtype& type);

// The value of column `c` in row `row`, as a double.
double value_at(const column& c, py::ssize_t row);

// The statuses of a row, as the batch names them, by their codes.
inline constexpr const char* status_names[] = {"ok", "out_of_range", "invalid"};
enum status_code : std::int8_t { ok = 0, out_of_range = 1, invalid = 2 };

// One row's survey and prices from the values of its columns (value i of
// column i at values[i * spacing]), from the built-in answers and the run's
// prices; NaN leaves an answer or a price as it was. Returns false where a
// price of the row is outside its range, an end of its own range is no
// finite number, or a cell of a column of names names nothing: the row is
// invalid then, as a bad cell makes it, and is not audited.
bool read_row(const std::vector<column>& columns, const double* values, py::ssize_t spacing,
              const prices& run, link& survey, prices& costs);

// The ranges row `at` is drawn with: the run's, and where the row gives an
// answer a range of its own (its low or high column, or both), that range as
// values, an end it leaves empty (NaN) the row's answer in `survey`, as the
// batch reads a row's FIELD_low and FIELD_high.
void row_ranges(const std::vector<column>& columns, py::ssize_t at, const link& survey,
                thermopt::range_input& uncertain);

// Adds Result, audit (one house, house.cpp) and, where the HPXML reader is
// built, hpxml to the module.
void add_house(py::module_& m);

// Adds audit_columns (frames, frames.cpp) to the module.
void add_frames(py::module_& m);

}  // namespace thermopt_python

#endif
