// The engine for Python: its tables, one audit as a result object, and the
// audit of many houses over numpy columns. Everything it knows of answers,
// prices and result columns it reads from the library's tables; the package
// around it (thermopt/__init__.py) checks what a caller passes and builds the
// frames.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "number.h"
#include "thermopt/audit.h"
#include "thermopt/calibration.h"
#include "thermopt/house.h"
#include "thermopt/plan.h"
#include "thermopt/ranges.h"
#include "thermopt/weather.h"
#ifdef THERMOPT_WITH_HPXML
#include "thermopt/hpxml.h"
#endif

namespace py = pybind11;

namespace {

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
float single(double value) {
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
void store_answer(link& survey, const answer& a, double value) {
    if (std::isnan(value)) {
        return;
    }
    const float typed = single(value);
    if (a.whole != nullptr) {
        survey.*a.whole = thermopt::whole_number(typed);
    } else {
        survey.story_height = typed;
    }
}

// An answer's text read as the screens read a typed one, rounded once to
// single precision; NaN where the whole text is not one number.
double answer_from_text(const std::string& text) {
    float value = 0.0F;
    return thermopt::read_answer(text.data(), text.size(), value) ? static_cast<double>(value)
                                                                  : NAN;
}

// The messages of a result's failures, in the library's words.
std::vector<std::string> failure_messages(const audit_result& r) {
    std::vector<std::string> messages;
    for (int i = 0; i < r.failure_count; ++i) {
        char text[256];
        const int n = thermopt::describe_failure(r, i, text, sizeof text);
        if (n >= 0) {
            messages.emplace_back(text, static_cast<std::size_t>(n) < sizeof text
                                            ? static_cast<std::size_t>(n)
                                            : sizeof text - 1);
        }
    }
    return messages;
}

// A figure as the batch writes it: no finite number is no figure (NaN).
double figure(const result_column& c, const result_sources& r) {
    const double value = c.read(r);
    return std::isfinite(value) ? value : NAN;
}

// The economics of a run from one value per economic item, NaN where the
// default stays. Values not accepted are a ValueError with the library's
// message of each.
economics run_economics(const std::vector<double>& values) {
    if (values.size() != static_cast<std::size_t>(thermopt::economic_item_count)) {
        throw py::value_error("one value for each economic item is needed");
    }
    economics terms = thermopt::default_economics;
    std::string why;
    for (int i = 0; i < thermopt::economic_item_count; ++i) {
        const economic_item& e = thermopt::economic_items[i];
        if (std::isnan(values[i])) {
            continue;
        }
        if (!thermopt::economic_accepted(e, values[i])) {
            char text[256];
            (void)thermopt::describe_economic(e, values[i], text, sizeof text);
            why += (why.empty() ? "" : "; ") + std::string(text);
        }
        terms.*e.value = values[i];
    }
    if (!why.empty()) {
        throw py::value_error(why);
    }
    return terms;
}

// Why a price of the model is not accepted, in its quoted unit.
std::string price_failure(const price_item& p, double model) {
    char text[256];
    const int n = thermopt::describe_price(p, model, text, sizeof text);
    return n < 0 ? std::string(p.words) : std::string(text);
}

// The model's prices from the run's prices quoted in their units, one per
// price item, NaN where the default stays. Prices outside their ranges are a
// ValueError with the library's message of each.
prices run_prices(const std::vector<double>& quoted) {
    if (quoted.size() != static_cast<std::size_t>(thermopt::price_count)) {
        throw py::value_error("one price for each price item is needed");
    }
    prices costs = thermopt::default_prices;
    for (int i = 0; i < thermopt::price_count; ++i) {
        if (!std::isnan(quoted[i])) {
            costs.*thermopt::price_items[i].value =
                thermopt::from_quoted(thermopt::price_items[i], quoted[i]);
        }
    }
    std::string why;
    for (const price_item& p : thermopt::price_items) {
        if (!thermopt::price_accepted(p, costs.*p.value)) {
            why += (why.empty() ? "" : "; ") + price_failure(p, costs.*p.value);
        }
    }
    if (!why.empty()) {
        throw py::value_error(why);
    }
    return costs;
}

// One audited house, as Python sees it: its request, and what audit_house
// made of it, calibrated to its bills where it was given them. The request
// points to the house's own bills, so a house is never copied.
struct house {
    thermopt::house_request request;
    thermopt::bill_set bills;  // those it was calibrated to
    thermopt::house_result audited;
    bool ranged_page;  // audited with ranges or draws asked for: its page shows them

    house() = default;
    house(const house&) = delete;
    house& operator=(const house&) = delete;
    ~house() = default;
    // the audit every figure is of: the calibrated house's where it was calibrated
    const audit_result& result() const { return thermopt::house_audit(audited); }
    const work_plan& plan() const { return audited.plan; }
    bool calibrated_ok() const { return audited.calibration_state == thermopt::house_part::made; }
    result_sources row() const { return thermopt::columns_of(audited); }
};

// The ranges asked for from Python: one (form, low, high) per answer, form
// -1 for the default uncertainty, 0 exact, 1 offsets, 2 values, 3 percents.
thermopt::range_input range_request(const std::vector<std::tuple<int, double, double>>& ranges,
                                    int draws) {
    thermopt::range_input input = thermopt::default_range_input();
    if (!ranges.empty() && ranges.size() != static_cast<std::size_t>(thermopt::answer_count)) {
        throw py::value_error("one range for each answer is needed");
    }
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const auto [form, low, high] = ranges[i];
        if (form < -1 || form > 3) {
            throw py::value_error("no such form of range");
        }
        if (form >= 0) {
            input.ranges[i] = {static_cast<thermopt::range_form>(form), low, high};
        }
    }
    input.draws = draws;
    return input;
}

// The ValueError of a house whose range was refused, in the library's words.
[[noreturn]] void refuse_range(const thermopt::house_request& q, const thermopt::house_result& h) {
    char text[320];
    (void)thermopt::describe_range_check(h.range_refusal, h.answers, q.ranges, text, sizeof text);
    throw py::value_error(text);
}

// Bills from Python: (start, end, quantity, unit, hdd65, estimated[, line[,
// fuel]]) each, the dates as YYYY-MM-DD, hdd65 NaN where not given, the
// fuel "" for the house's heating fuel. A ValueError names the row (from 1)
// and the column at fault.
void read_bills(const py::list& given, thermopt::bill_set& bills) {
    if (given.size() > static_cast<std::size_t>(thermopt::bills_capacity)) {
        throw py::value_error("bills: more than " + std::to_string(thermopt::bills_capacity) +
                              " bills");
    }
    bills.count = 0;
    long row = 0;
    for (const py::handle item : given) {
        ++row;
        const auto fields = item.cast<py::tuple>();
        thermopt::bill& b = bills.bills[bills.count];
        const std::string where = "bills row " + std::to_string(row) + ": column ";
        for (int k = 0; k < 2; ++k) {
            const auto date = fields[k].cast<std::string>();
            if (!thermopt::read_bill_date(date.data(), date.size(), k == 0 ? b.start : b.end)) {
                std::string why = where;
                why += k == 0 ? "start: '" : "end: '";
                why += date;
                why += "' is not a date (YYYY-MM-DD)";
                throw py::value_error(why);
            }
        }
        b.quantity = fields[2].cast<double>();
        const auto fuel = fields.size() > 7 ? fields[7].cast<std::string>() : std::string();
        thermopt::bill_fuel of = thermopt::bill_fuel::gas;
        b.fuel_given = !fuel.empty();
        if (b.fuel_given && !thermopt::find_bill_fuel(fuel.data(), fuel.size(), of)) {
            std::string why = where;
            why += "fuel: '";
            why += fuel;
            why +=
                "' is not a fuel whose bills are read (gas, electricity, oil, propane, kerosene)";
            throw py::value_error(why);
        }
        const auto unit = fields[3].cast<std::string>();
        b.unit = b.fuel_given ? thermopt::find_bill_unit(unit.data(), unit.size(), of)
                              : thermopt::find_any_bill_unit(unit.data(), unit.size());
        if (b.unit < 0) {
            std::string why = where;
            why += "unit: '";
            why += unit;
            why += b.fuel_given ? "' is not a unit of " + fuel
                                : std::string(
                                      "' is not a unit of a bill (therms, ccf, kcf, Mcf, "
                                      "kBtu, MBtu, kWh, MWh, gal)");
            throw py::value_error(why);
        }
        b.hdd65 = fields[4].cast<double>();
        b.estimated = fields[5].cast<bool>();
        // where the bill was given: its row of the caller's frame where it says
        b.line = fields.size() > 6 ? fields[6].cast<long>() : row;
        ++bills.count;
    }
}

// A calibration's refusal as Python's ValueError.
[[noreturn]] void refuse_bills(const thermopt::bill_refusal& why) {
    throw py::value_error(why.line > 0 ? "bills row " + std::to_string(why.line) + ": " + why.words
                                       : std::string("bills: ") + why.words);
}

// The calibration's options from Python: (ccf_therms, normal_hdd65, the
// fields measured); an unknown field is a ValueError.
thermopt::calibration_options calibration_options_from(
    const std::tuple<double, double, std::vector<std::string>>& calibrating) {
    thermopt::calibration_options options = thermopt::default_calibration_options;
    options.ccf_therms = std::get<0>(calibrating);
    options.normal_hdd65 = std::get<1>(calibrating);
    for (const std::string& field : std::get<2>(calibrating)) {
        if (!thermopt::measure_answer(options.measured, field.c_str())) {
            throw py::value_error("measured: '" + field + "' is no answer's field");
        }
    }
    return options;
}

std::unique_ptr<house> audit_one(
    const std::vector<double>& values, const std::vector<double>& quoted,
    const std::vector<double>& terms, const py::object& bills,
    const std::tuple<double, double, std::vector<std::string>>& calibrating,
    const std::vector<std::tuple<int, double, double>>& ranges, int draws, bool ranged_page) {
    if (values.size() != static_cast<std::size_t>(thermopt::answer_count)) {
        throw py::value_error("one value for each answer is needed");
    }
    auto h = std::make_unique<house>();
    thermopt::house_request& q = h->request;
    q = thermopt::default_house_request();
    q.costs = run_prices(quoted);
    q.terms = run_economics(terms);
    for (int i = 0; i < thermopt::answer_count; ++i) {
        store_answer(q.answers, thermopt::answers[i], values[i]);
    }
    // the bills and their options are read now; what is wrong with them is
    // told only where the survey passes
    std::exception_ptr bills_fault;
    if (!bills.is_none()) {
        try {
            q.calibrating = calibration_options_from(calibrating);
            read_bills(bills.cast<py::list>(), h->bills);
            q.bills = &h->bills;
        } catch (...) {
            bills_fault = std::current_exception();
        }
    }
    q.ranges = range_request(ranges, draws);
    // the ranges are checked at once, and drawn when they are read
    q.drawn = thermopt::ranges_wanted::checked;
    (void)thermopt::audit_house(q, {}, h->audited);
    if (h->audited.audit.valid) {
        if (bills_fault) {
            std::rethrow_exception(bills_fault);
        }
        if (h->audited.calibration_state == thermopt::house_part::bills_refused) {
            refuse_bills(h->audited.calibrated.refusal);
        }
        if (h->audited.ranges_state == thermopt::house_part::range_refused) {
            refuse_range(q, h->audited);
        }
    }
    h->ranged_page = ranged_page;
    return h;
}

// The house of `h` audited again with its ranges drawn as `drawn` asks, in a
// workspace of its own, without the interpreter's lock; a ValueError where
// a range is refused or the draws cannot be made.
std::unique_ptr<thermopt::house_result> drawn_house(const house& h, thermopt::ranges_wanted drawn) {
    thermopt::house_request q = h.request;
    q.drawn = drawn;
    const auto n = static_cast<std::size_t>(q.ranges.draws);
    std::vector<link> houses(n);
    std::vector<std::uint32_t> strata(n);
    std::vector<double> figures(n * thermopt::range_workspace_columns);
    auto found = std::make_unique<thermopt::house_result>();
    {
        py::gil_scoped_release unlocked;
        (void)thermopt::audit_house(q, {{houses.data(), strata.data(), figures.data(), n}}, *found);
    }
    if (found->ranges_state == thermopt::house_part::range_refused) {
        refuse_range(q, *found);
    }
    if (found->ranges_state != thermopt::house_part::made) {
        throw py::value_error("the house could not be drawn");
    }
    return found;
}

// A calibration as a dict, the names those of the record's fields.
py::object calibration_dict(const house& h) {
    if (!h.calibrated_ok()) {
        return py::none();
    }
    const thermopt::calibration& c = h.audited.calibrated;
    const auto route_words = [](thermopt::calibration_route r) {
        switch (r) {
        case thermopt::calibration_route::detailed:
            return "detailed";
        case thermopt::calibration_route::electric:
            return "electric";
        case thermopt::calibration_route::simplified:
            return "simplified";
        case thermopt::calibration_route::none:
            break;
        }
        return "none";
    };
    py::dict d;
    d["grade"] = thermopt::grade_words(c.grade);
    d["reason"] = std::string(c.reason);
    d["notes"] = std::string(c.notes);
    d["route"] = route_words(c.route);
    d["bills"] = c.bills.count;
    d["days_covered"] = c.days_covered;
    d["unit"] = thermopt::bill_units[c.unit].name;
    d["total_use_kj"] = c.total_use_kj;
    d["baseload_kj_per_day"] = c.baseload_kj_per_day;
    d["slope_kj_per_degree_day"] = c.slope_kj_per_degree_day;
    d["cv_rmse"] = c.cv_rmse;
    d["r_squared"] = c.r_squared;
    d["zone_degree_days"] = c.zone_degree_days;
    d["normal_hdd65"] = c.normal_hdd65;
    d["heating_use_kj"] = c.heating_use_kj;
    d["heating_use_units"] = c.heating_use_units;
    d["normal_heating_use_kj"] = c.normal_heating_use_kj;
    d["model_kj"] = c.model_kj;
    d["calibrated_model_kj"] = c.calibrated_model_kj;
    d["ratio_before"] = c.ratio_before;
    d["ratio_after"] = c.ratio_after;
    d["combinations"] = c.combinations;
    py::list changes;
    for (int i = 0; i < c.change_count; ++i) {
        py::dict change;
        change["field"] = thermopt::answers[c.changes[i].item - 1].field;
        change["from"] = c.changes[i].from;
        change["to"] = c.changes[i].to;
        changes.append(change);
    }
    d["changes"] = changes;
    d["climate_scale"] = c.climate_scale;
    d["savings_scale"] = c.savings_scale;
    std::string text(thermopt::calibration_text_capacity, '\0');
    const int n = thermopt::describe_calibration(c, text.data(), text.size());
    text.resize(n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), text.size() - 1) : 0);
    d["text"] = text;
    return std::move(d);
}

// The ranges of a house as a dict: the draws, those without heating need,
// the percentiles of every figure column (p10, p50, p90, the draws that
// count), the shares by measure, the draws with no saving and the swings.
py::dict house_ranges(const house& h) {
    if (!h.result().valid) {
        throw py::value_error(
            "an invalid survey has no ranges: " +
            py::str("; ").attr("join")(failure_messages(h.result())).cast<std::string>());
    }
    const std::unique_ptr<thermopt::house_result> found =
        drawn_house(h, thermopt::ranges_wanted::columns);
    const thermopt::ranges_result& r = found->ranges;
    py::dict out;
    out["draws"] = r.draws;
    out["draws_without_heating_need"] = r.draws_without_heating_need;
    py::dict percentiles;
    for (int k = 0; k < thermopt::result_column_count; ++k) {
        const result_column& c = thermopt::result_columns[k];
        if (c.verdict || c.text != nullptr) {
            continue;
        }
        const thermopt::figure_percentiles& p = r.columns[k];
        const auto shown = [](double v) { return std::isfinite(v) ? v : NAN; };
        percentiles[c.name] = py::make_tuple(shown(p.p10), shown(p.p50), shown(p.p90), p.count);
    }
    out["percentiles"] = percentiles;
    py::dict recommended;
    py::dict kept;
    py::dict no_saving;
    for (int m = 0; m < thermopt::measure_count; ++m) {
        recommended[thermopt::measures[m].name] = r.recommended_share[m];
        kept[thermopt::measures[m].name] = r.kept_share[m];
        no_saving[thermopt::measures[m].name] = r.no_saving[m];
    }
    out["recommended_share"] = recommended;
    out["kept_share"] = kept;
    out["no_saving"] = no_saving;
    py::list swings;
    for (int i = 0; i < r.swing_count; ++i) {
        const thermopt::answer_swing& s = r.swings[i];
        swings.append(py::make_tuple(thermopt::answers[s.item - 1].field, s.lower, s.upper,
                                     s.cost_lower, s.cost_upper, s.width));
    }
    out["swings"] = swings;
    char sentence[256];
    (void)thermopt::describe_first_check(r, sentence, sizeof sentence);
    out["first_check"] = std::string(sentence);
    return out;
}

// The page of a valid house as --html writes it: with its calibration where
// it was calibrated to bills, and where it was audited with ranges or draws
// asked for, with them as --ranges adds them (the headline figures drawn as
// the program draws them, around the answers as audited, calibrated where
// they were, without the plans of the draws).
std::string house_page(const house& h) {
    std::unique_ptr<thermopt::house_result> found;
    if (h.ranged_page) {
        found = drawn_house(h, thermopt::ranges_wanted::page);
    }
    std::string text(thermopt::ranged_page_capacity, '\0');
    const int length =
        thermopt::render_page(found != nullptr ? *found : h.audited, text.data(), text.size());
    if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
        throw py::value_error("the result could not be rendered");
    }
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string rendered(const audit_result& r, int (*render)(const audit_result&, char*, std::size_t),
                     std::size_t capacity) {
    if (!r.valid) {
        throw py::value_error("an invalid survey has no report: " +
                              py::str("; ").attr("join")(failure_messages(r)).cast<std::string>());
    }
    std::string text(capacity, '\0');
    const int n = render(r, text.data(), text.size());
    if (n < 0 || static_cast<std::size_t>(n) >= text.size()) {
        throw py::value_error("the result could not be rendered");
    }
    text.resize(static_cast<std::size_t>(n));
    return text;
}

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
};

template <class T>
void read_as(const char* at, py::ssize_t stride, py::ssize_t count, double* values) {
    for (py::ssize_t i = 0; i < count; ++i) {
        T value;
        std::memcpy(&value, at + i * stride, sizeof value);
        values[i] = static_cast<double>(value);
    }
}

decltype(column::read) reader(const py::dtype& type) {
    const char kind = type.kind();
    const py::ssize_t size = type.itemsize();
    if (kind == 'f') {
        if (size == 8) {
            return read_as<double>;
        }
        if (size == 4) {
            return read_as<float>;
        }
    } else if (kind == 'i') {
        switch (size) {
        case 1:
            return read_as<std::int8_t>;
        case 2:
            return read_as<std::int16_t>;
        case 4:
            return read_as<std::int32_t>;
        case 8:
            return read_as<std::int64_t>;
        default:
            break;
        }
    } else if (kind == 'u') {
        switch (size) {
        case 1:
            return read_as<std::uint8_t>;
        case 2:
            return read_as<std::uint16_t>;
        case 4:
            return read_as<std::uint32_t>;
        case 8:
            return read_as<std::uint64_t>;
        default:
            break;
        }
    }
    return nullptr;
}

double value_at(const column& c, py::ssize_t row) {
    double value = NAN;
    c.read(c.data + row * c.stride, c.stride, 1, &value);
    return value;
}

// The statuses of a row, as the batch names them, by their codes.
constexpr const char* status_names[] = {"ok", "out_of_range", "invalid"};
enum status_code : std::int8_t { ok = 0, out_of_range = 1, invalid = 2 };

// One row's survey and prices from the values of its columns (value i of
// column i at values[i * spacing]), from the built-in answers and the run's
// prices; NaN leaves an answer or a price as it was. Returns false where a
// price of the row is outside its range, or an end of its own range is no
// finite number: the row is invalid then, as a bad cell makes it, and is
// not audited.
bool read_row(const std::vector<column>& columns, const double* values, py::ssize_t spacing,
              const prices& run, link& survey, prices& costs) {
    survey = thermopt::default_answers;
    costs = run;
    bool accepted = true;
    for (const column& c : columns) {
        const double value = *values;
        values += spacing;
        if (c.answer >= 0) {
            store_answer(survey, thermopt::answers[c.answer], value);
        } else if (c.price >= 0 && !std::isnan(value)) {
            const price_item& p = thermopt::price_items[c.price];
            const double model = thermopt::from_quoted(p, value);
            accepted = accepted && thermopt::price_accepted(p, model);
            costs.*p.value = model;
        } else if (c.price < 0) {
            accepted = accepted && (std::isnan(value) || std::isfinite(value));
        }
    }
    return accepted;
}

// The ranges row `at` is drawn with: the run's, and where the row gives an
// answer a range of its own (its low or high column, or both), that range as
// values, an end it leaves empty (NaN) the row's answer in `survey`, as the
// batch reads a row's FIELD_low and FIELD_high.
void row_ranges(const std::vector<column>& columns, py::ssize_t at, const link& survey,
                thermopt::range_input& uncertain) {
    std::array<std::array<double, thermopt::answer_count>, 2> ends{};
    ends[0].fill(NAN);
    ends[1].fill(NAN);
    bool given[thermopt::answer_count] = {};
    for (const column& c : columns) {
        const int a = c.low >= 0 ? c.low : c.high;
        if (a < 0) {
            continue;
        }
        const double value = value_at(c, at);
        if (std::isnan(value)) {
            continue;
        }
        given[a] = true;
        ends[c.low >= 0 ? 0 : 1][a] = value;
    }
    for (int a = 0; a < thermopt::answer_count; ++a) {
        if (given[a]) {
            const answer& each = thermopt::answers[a];
            const double value = each.whole != nullptr ? static_cast<double>(survey.*each.whole)
                                                       : static_cast<double>(survey.story_height);
            uncertain.ranges[a] = {thermopt::range_form::values,
                                   std::isnan(ends[0][a]) ? value : ends[0][a],
                                   std::isnan(ends[1][a]) ? value : ends[1][a]};
        }
    }
}

// The bills of every row of a frame, row after row: row i's are
// all[first[i]] to all[first[i + 1]], none where it has none.
struct frame_bills {
    std::vector<thermopt::bill> all;
    std::vector<std::size_t> first;
    thermopt::calibration_options calibrating;
    std::vector<double> normals;  // each row's normal degree days, NaN for the run's; or none
};

// The bills of row `at` into `bills`, and its calibration's options with
// its own normal degree days where it gives them; false where it has more
// than a house takes.
bool row_bills(const frame_bills& b, py::ssize_t at, thermopt::bill_set& bills,
               thermopt::calibration_options& options) {
    const std::size_t from = b.first[static_cast<std::size_t>(at)];
    const std::size_t to = b.first[static_cast<std::size_t>(at) + 1];
    bills.count = 0;
    if (to - from > static_cast<std::size_t>(thermopt::bills_capacity)) {
        return false;
    }
    for (std::size_t k = from; k < to; ++k) {
        bills.bills[bills.count++] = b.all[k];
    }
    options = b.calibrating;
    if (!b.normals.empty() && !std::isnan(b.normals[static_cast<std::size_t>(at)])) {
        options.normal_hdd65 = b.normals[static_cast<std::size_t>(at)];
    }
    return true;
}

std::string refusal_text(const thermopt::bill_refusal& why) {
    return why.line > 0 ? "bills row " + std::to_string(why.line) + ": " + why.words
                        : std::string("bills: ") + why.words;
}

// The name of an input column, for a message.
std::string column_name(const column& c) {
    if (c.price >= 0) {
        return thermopt::price_items[c.price].field;
    }
    return std::string(thermopt::answers[c.low >= 0 ? c.low : c.high].field) +
           (c.low >= 0 ? "_low" : "_high");
}

// What a row that is not ok comes to, in the batch's words: each price
// outside its range and each end of its own range that is no finite number,
// by its column, in the order of the columns (`audited` null: the row was
// not audited); otherwise the failures of its audit, its bills' refusal
// (`too_many_bills` where it has more bills than a house takes) or its
// range's.
std::string row_errors(const std::vector<column>& columns, py::ssize_t row, const prices& run,
                       const thermopt::house_request& q, const thermopt::house_result* audited,
                       bool too_many_bills) {
    std::string all;
    if (audited == nullptr) {
        link survey;
        prices costs;
        std::vector<double> values(columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            values[i] = value_at(columns[i], row);
        }
        (void)read_row(columns, values.data(), 1, run, survey, costs);
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const column& c = columns[i];
            const double value = values[i];
            if (c.answer >= 0 || std::isnan(value)) {
                continue;
            }
            std::string why;
            if (c.price >= 0) {
                const price_item& p = thermopt::price_items[c.price];
                const double model = thermopt::from_quoted(p, value);
                if (!thermopt::price_accepted(p, model)) {
                    why = price_failure(p, model);
                }
            } else if (!std::isfinite(value)) {
                why = std::string("'") + (value > 0 ? "inf" : "-inf") + "' is not a number";
            }
            if (!why.empty()) {
                all += (all.empty() ? "column " : "; column ") + column_name(c) + ": " + why;
            }
        }
        return all;
    }
    const thermopt::house_result& h = *audited;
    for (const std::string& m : failure_messages(h.audit)) {
        all += (all.empty() ? "" : "; ") + m;
    }
    if (!h.audit.valid) {
        return all;
    }
    if (too_many_bills) {
        return "bills: more than " + std::to_string(thermopt::bills_capacity) + " bills";
    }
    if (h.calibration_state == thermopt::house_part::bills_refused) {
        return refusal_text(h.calibrated.refusal);
    }
    if (h.ranges_state == thermopt::house_part::range_refused) {
        char text[320];
        if (thermopt::describe_range_check(h.range_refusal, h.answers, q.ranges, text,
                                           sizeof text) >= 0) {
            all += text;
        }
    }
    return all;
}

// Whether result column `k` is read from the plan: the plan's own columns
// after the measures', and the heating system's.
bool is_plan_column(int k) {
    constexpr int first_plan = 7 + 6 * thermopt::measure_count;
    static const int first_system = thermopt::result_column_named("furnace_replacement_sir");
    static const int first_rebate = thermopt::result_column_named("package_rebate_dollars");
    return (k >= first_plan && k < first_plan + thermopt::plan_column_count) ||
           (k >= first_system && k < first_system + thermopt::system_column_count) ||
           (k >= first_rebate && k < first_rebate + thermopt::rebate_column_count);
}

// The result columns a frame gets, by their places in result_columns: the
// figures, the verdicts and the texts, each in the batch's order; without the
// plan, none of the plan's.
struct frame_layout {
    std::vector<int> figures;
    std::vector<int> verdicts;
    std::vector<int> texts;

    explicit frame_layout(bool with_plan) {
        for (int k = 0; k < thermopt::result_column_count; ++k) {
            const result_column& c = thermopt::result_columns[k];
            if (!with_plan && is_plan_column(k)) {
                continue;
            }
            (c.text != nullptr ? texts : c.verdict ? verdicts : figures).push_back(k);
        }
    }
};

// Where the audit of many houses writes, `rows` houses in all: a row per
// figure column, a row per verdict and its mask, one status per house, and
// for each text column a row of slots. The audit leaves in each slot the
// number of its text among the texts of the thread that audited it, plus
// one, as an integer (0 for none); they are made Python's objects after.
struct frame_outputs {
    const frame_layout* layout;
    double* figures;
    bool* verdicts;
    bool* missing;
    std::int8_t* statuses;
    PyObject** text_slots;
    py::ssize_t rows;
    // with draws: for each figure column its p10, p50 and p90, then for each
    // measure its recommended and kept shares, then the draws without
    // heating need
    const thermopt::range_input* uncertain;  // null without draws
    double* percentiles;
    double* shares;
    double* without_heating_need;
    bool own_ranges;  // a row may have its own range columns
    // with bills: each row's bills, calibrate(d) with `calibrating`; null without
    const struct frame_bills* bills;
    // false: no row's plan is made, and the plan's columns are left out
    // (their ranges are NaN)
    bool with_plan;
};

// The texts one thread has met, each once, by number.
struct met_texts {
    std::vector<std::string> texts;
    std::unordered_map<std::string, std::int32_t> numbers;
    std::int32_t last = -1;  // the number of the text met last, which most rows repeat

    std::int32_t number(const char* words, std::size_t length) {
        if (last >= 0 && texts[static_cast<std::size_t>(last)].size() == length &&
            std::memcmp(texts[static_cast<std::size_t>(last)].data(), words, length) == 0) {
            return last;
        }
        std::string text(words, length);
        const auto found = numbers.find(text);
        if (found != numbers.end()) {
            last = found->second;
            return last;
        }
        const auto n = static_cast<std::int32_t>(texts.size());
        numbers.emplace(text, n);
        texts.push_back(std::move(text));
        last = n;
        return n;
    }
};

// The range columns of row `at`, NaN where it has none.
void put_ranges(const frame_outputs& to, py::ssize_t at, const thermopt::ranges_result* ranged) {
    const py::ssize_t rows = to.rows;
    const auto shown = [](double v) { return std::isfinite(v) ? v : NAN; };
    py::ssize_t f = 0;
    for (int k = 0; k < thermopt::result_column_count; ++k) {
        const result_column& c = thermopt::result_columns[k];
        if (c.verdict || c.text != nullptr) {
            continue;
        }
        const thermopt::figure_percentiles* p = ranged != nullptr ? &ranged->columns[k] : nullptr;
        to.percentiles[(3 * f) * rows + at] = p != nullptr ? shown(p->p10) : NAN;
        to.percentiles[(3 * f + 1) * rows + at] = p != nullptr ? shown(p->p50) : NAN;
        to.percentiles[(3 * f + 2) * rows + at] = p != nullptr ? shown(p->p90) : NAN;
        ++f;
    }
    for (py::ssize_t m = 0; m < thermopt::measure_count; ++m) {
        to.shares[(2 * m) * rows + at] = ranged != nullptr ? ranged->recommended_share[m] : NAN;
        to.shares[(2 * m + 1) * rows + at] = ranged != nullptr ? ranged->kept_share[m] : NAN;
    }
    to.without_heating_need[at] =
        ranged != nullptr ? static_cast<double>(ranged->draws_without_heating_need) : NAN;
}

// Copies `count` values from `from` to `out`, output memory the call has just
// had from the kernel and does not read again: where the machine has them,
// with stores that go past the cache, so that no line of it is first read
// from memory only to be overwritten whole. The thread that writes so ends
// with end_fresh_writes() before another reads what it wrote.
template <class T>
void put_fresh(T* out, const T* from, py::ssize_t count) {
    std::size_t bytes = static_cast<std::size_t>(count) * sizeof(T);
#if defined(__SSE2__)
    auto* to = reinterpret_cast<char*>(out);
    const auto* in = reinterpret_cast<const char*>(from);
    const std::size_t head =
        std::min<std::size_t>(bytes, (16 - reinterpret_cast<std::uintptr_t>(to) % 16) % 16);
    std::memcpy(to, in, head);
    to += head;
    in += head;
    bytes -= head;
    for (; bytes >= 16; bytes -= 16, to += 16, in += 16) {
        _mm_stream_si128(reinterpret_cast<__m128i*>(to),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(in)));
    }
    std::memcpy(to, in, bytes);
#else
    std::memcpy(out, from, bytes);
#endif
}

// Orders a thread's put_fresh stores before whatever it does next.
void end_fresh_writes() {
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

// The rows of a frame in runs of `rows` (the last shorter), handed out in
// order to the threads that take them, each run's thread and the messages
// of its rows that are not ok kept.
struct frame_runs {
    py::ssize_t rows;   // in a run
    py::ssize_t count;  // of runs
    std::atomic<py::ssize_t> next{0};
    std::vector<int> taken_by;  // the thread that audited each run
    std::vector<std::vector<std::pair<py::ssize_t, std::string>>> errors;  // by run
};

// Audits runs of rows of the columns at the run's prices and economics into
// `to`, taking the next run not yet taken until none is left, as thread
// `thread`; the texts met go into `met`. Touches nothing of Python's: it
// runs without the interpreter's lock, on a thread of its own, and is the
// first to write its rows of every output, so that the pages under them are
// had by as many threads as there are. A thread slowed by others' work on
// its core takes fewer runs.
void audit_rows(const std::vector<column>& columns, const prices& run,
                const thermopt::plan_inputs& plan_terms, frame_runs& runs, int thread,
                const frame_outputs& to, met_texts& met) {
    // a block of rows at a time, its figures gathered row by row, so
    // that each output column is then written in runs of a block
    constexpr py::ssize_t block = 256;
    constexpr int width = thermopt::result_column_count;
    const frame_layout& layout = *to.layout;
    std::vector<double> gathered(static_cast<std::size_t>(width) * block);
    std::vector<double> values(block);
    std::vector<link> surveys(block);
    std::vector<prices> row_costs(block);
    std::vector<char> accepted(block);
    std::vector<std::int8_t> row_statuses(block);
    const auto flags = std::make_unique<bool[]>(2 * block);  // a verdict's, then its mask
    const bool has_prices =
        std::any_of(columns.begin(), columns.end(), [](const column& c) { return c.answer < 0; });
    constexpr std::size_t room = thermopt::column_text_capacity;
    char words[room];
    const py::ssize_t rows = to.rows;
    // each row's request, the run's but for what the row gives, and what
    // audit_house makes of it
    auto q = std::make_unique<thermopt::house_request>(thermopt::default_house_request());
    q->terms = plan_terms.terms;
    if (to.uncertain != nullptr) {
        q->ranges = *to.uncertain;
    }
    if (to.bills != nullptr) {
        q->calibrating = to.bills->calibrating;
    }
    auto h = std::make_unique<thermopt::house_result>();
    auto bills = std::make_unique<thermopt::bill_set>();
    // the workspace of the draws
    const std::size_t draws =
        to.uncertain != nullptr ? static_cast<std::size_t>(to.uncertain->draws) : 0;
    std::vector<link> houses(draws);
    std::vector<std::uint32_t> strata(draws);
    std::vector<double> drawn_figures(draws * thermopt::range_workspace_columns);
    const thermopt::house_workspace space = {
        {houses.data(), strata.data(), drawn_figures.data(), draws}};
    for (py::ssize_t taken = runs.next++; taken < runs.count; taken = runs.next++) {
        runs.taken_by[static_cast<std::size_t>(taken)] = thread;
        std::vector<std::pair<py::ssize_t, std::string>>& errors =
            runs.errors[static_cast<std::size_t>(taken)];
        const py::ssize_t end = std::min(rows, (taken + 1) * runs.rows);
        for (py::ssize_t start = taken * runs.rows; start < end; start += block) {
            const py::ssize_t count = end - start < block ? end - start : block;
            // the block's surveys and prices, a column at a time
            for (py::ssize_t j = 0; j < count; ++j) {
                surveys[j] = thermopt::default_answers;
                accepted[j] = 1;
            }
            if (has_prices) {
                std::fill(row_costs.begin(), row_costs.begin() + count, run);
            }
            for (const column& c : columns) {
                double* const v = values.data();
                c.read(c.data + start * c.stride, c.stride, count, v);
                if (c.answer >= 0) {
                    // as store_answer stores each, the answer's place read once
                    const answer& a = thermopt::answers[c.answer];
                    if (a.whole != nullptr) {
                        std::int16_t link::*const whole = a.whole;
                        for (py::ssize_t j = 0; j < count; ++j) {
                            if (!std::isnan(v[j])) {
                                surveys[j].*whole = thermopt::whole_number(single(v[j]));
                            }
                        }
                    } else {
                        for (py::ssize_t j = 0; j < count; ++j) {
                            if (!std::isnan(v[j])) {
                                surveys[j].story_height = single(v[j]);
                            }
                        }
                    }
                    continue;
                }
                if (c.price < 0) {
                    // an end of a row's own range: any number, or none
                    for (py::ssize_t j = 0; j < count; ++j) {
                        if (std::isinf(v[j])) {
                            accepted[j] = 0;
                        }
                    }
                    continue;
                }
                const price_item& p = thermopt::price_items[c.price];
                for (py::ssize_t j = 0; j < count; ++j) {
                    if (!std::isnan(v[j])) {
                        const double model = thermopt::from_quoted(p, v[j]);
                        if (!thermopt::price_accepted(p, model)) {
                            accepted[j] = 0;
                        }
                        row_costs[j].*p.value = model;
                    }
                }
            }
            for (py::ssize_t j = 0; j < count; ++j) {
                status_code status = invalid;
                bool valid = false;
                bool too_many_bills = false;
                if (accepted[j] != 0) {
                    q->answers = surveys[j];
                    q->costs = has_prices ? row_costs[j] : run;
                    if (to.uncertain != nullptr && to.own_ranges) {
                        q->ranges = *to.uncertain;
                        row_ranges(columns, start + j, surveys[j],
                                   q->ranges);  // of the answers as given
                    }
                    if (to.bills != nullptr) {
                        // a house with more bills than one takes is audited
                        // only to see whether its answers pass
                        too_many_bills = !row_bills(*to.bills, start + j, *bills, q->calibrating);
                        q->bills = too_many_bills ? nullptr : bills.get();
                    }
                    q->plan = to.with_plan && !too_many_bills;
                    q->drawn = to.uncertain != nullptr && !too_many_bills
                                   ? thermopt::ranges_wanted::columns
                                   : thermopt::ranges_wanted::none;
                    // calibrated where it has bills: every figure is then of
                    // the calibrated house, its draws around its answers
                    (void)thermopt::audit_house(*q, space, *h);
                    valid = h->audit.valid;
                    status = valid ? ok : out_of_range;
                    if (valid && to.bills != nullptr &&
                        (too_many_bills ||
                         h->calibration_state == thermopt::house_part::bills_refused)) {
                        status = invalid;  // its bills refused
                        valid = false;
                    }
                    if (valid && to.uncertain != nullptr &&
                        h->ranges_state != thermopt::house_part::made) {
                        status = invalid;  // its range refused
                        valid = false;
                    }
                }
                const result_sources row = thermopt::columns_of(*h);
                double* const at = gathered.data() + j * width;
                if (valid) {
                    thermopt::read_columns(row, at);
                } else {
                    std::fill(at, at + width, NAN);
                }
                if (to.uncertain != nullptr) {
                    put_ranges(to, start + j, valid ? &h->ranges : nullptr);
                }
                row_statuses[j] = status;
                if (status != ok) {
                    errors.emplace_back(start + j, row_errors(columns, start + j, run, *q,
                                                              accepted[j] != 0 ? h.get() : nullptr,
                                                              too_many_bills));
                }
                for (std::size_t t = 0; t < layout.texts.size(); ++t) {
                    const result_column& c = thermopt::result_columns[layout.texts[t]];
                    const int n = valid ? c.text(row, words, room) : -1;
                    const std::int32_t number =
                        n < 0 ? -1 : met.number(words, std::min<std::size_t>(n, room - 1));
                    // the number, plus one, stands in the slot's bytes until the texts are made
                    const std::uintptr_t held = static_cast<std::uintptr_t>(number) + 1;
                    std::memcpy(to.text_slots + static_cast<py::ssize_t>(t) * rows + start + j,
                                &held, sizeof held);
                }
            }
            // each output's rows of the block gathered, then written at once
            put_fresh(to.statuses + start, row_statuses.data(), count);
            for (std::size_t v = 0; v < layout.verdicts.size(); ++v) {
                const double* const from = gathered.data() + layout.verdicts[v];
                for (py::ssize_t j = 0; j < count; ++j) {
                    flags[j] = from[j * width] == 1.0;
                    flags[block + j] = std::isnan(from[j * width]);
                }
                put_fresh(to.verdicts + static_cast<py::ssize_t>(v) * rows + start, flags.get(),
                          count);
                put_fresh(to.missing + static_cast<py::ssize_t>(v) * rows + start,
                          flags.get() + block, count);
            }
            for (std::size_t f = 0; f < layout.figures.size(); ++f) {
                // as the batch writes them: no finite number is no figure
                const double* const from = gathered.data() + layout.figures[f];
                for (py::ssize_t j = 0; j < count; ++j) {
                    const double value = from[j * width];
                    values[j] = std::isfinite(value) ? value : NAN;
                }
                put_fresh(to.figures + static_cast<py::ssize_t>(f) * rows + start, values.data(),
                          count);
            }
        }
    }
    end_fresh_writes();
}

// Runs part(0) to part(parts - 1), each on a thread of its own where one can
// be had (here otherwise); false where a part ran out of room.
template <class Part>
bool run_parts(py::ssize_t parts, const Part& part) {
    std::vector<char> done(static_cast<std::size_t>(parts), 0);
    const auto one = [&](py::ssize_t k) {
        try {
            part(k);
            done[static_cast<std::size_t>(k)] = 1;
        } catch (const std::bad_alloc&) {
            done[static_cast<std::size_t>(k)] = 0;
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(static_cast<std::size_t>(parts));
    for (py::ssize_t k = 1; k < parts; ++k) {
        try {
            workers.emplace_back(one, k);
        } catch (const std::system_error&) {
            one(k);  // no thread to be had: this part runs here
        }
    }
    one(0);
    for (std::thread& w : workers) {
        w.join();
    }
    return std::find(done.begin(), done.end(), 0) == done.end();
}

// Gives `object` `count` more references at once, as `count` Py_INCREFs
// would; the interpreter's lock is held.
void add_references(PyObject* object, py::ssize_t count) {
    Py_SET_REFCNT(object, Py_REFCNT(object) + count);
}

// Audits every row of the columns at the run's prices on `threads` threads,
// each taking the next run of rows in order until none is left (the figures
// of a row do not depend on which thread audits it). Returns the
// figures (one row per figure column, one column per house), the verdicts and
// their mask (true where a row has no verdict), the texts, the status codes
// and the errors (one string per house, the messages joined by "; ", empty
// where none). Without the plan, its columns are not among them.
py::tuple audit_columns(const py::list& inputs, py::ssize_t rows, const std::vector<double>& quoted,
                        const std::vector<double>& terms, int threads,
                        const std::vector<std::tuple<int, double, double>>& ranges, int draws,
                        const py::object& row_bills,
                        const std::tuple<double, double, std::vector<std::string>>& calibrating,
                        const std::vector<double>& normals, bool with_plan) {
    const prices run = run_prices(quoted);
    // each row's bills, read while the interpreter's lock is held
    std::unique_ptr<frame_bills> bills;
    if (!row_bills.is_none()) {
        bills = std::make_unique<frame_bills>();
        bills->calibrating = calibration_options_from(calibrating);
        bills->first.push_back(0);
        auto one = std::make_unique<thermopt::bill_set>();
        for (const py::handle given : row_bills.cast<py::list>()) {
            if (given.is_none()) {
                bills->first.push_back(bills->all.size());
                continue;
            }
            read_bills(given.cast<py::list>(), *one);
            bills->all.insert(bills->all.end(), one->bills, one->bills + one->count);
            bills->first.push_back(bills->all.size());
        }
        if (bills->first.size() != static_cast<std::size_t>(rows) + 1 ||
            (!normals.empty() && normals.size() != static_cast<std::size_t>(rows))) {
            throw py::value_error("one list of bills for each row is needed");
        }
        bills->normals = normals;
    }
    const thermopt::plan_inputs plan_terms = {run_economics(terms), 1.0};
    if (threads < 1) {
        throw py::value_error("threads must be at least 1");
    }
    constexpr int answers_and_prices = thermopt::answer_count + thermopt::price_count;
    std::vector<column> columns;
    std::vector<py::array> held;  // kept alive while the columns are read
    bool own_ranges = false;
    for (const py::handle item : inputs) {
        const auto pair = item.cast<py::tuple>();
        const auto code = pair[0].cast<int>();
        py::array values = pair[1].cast<py::array>();
        if (values.ndim() != 1 || values.shape(0) != rows) {
            throw py::value_error("a column of the wrong length");
        }
        const auto read = reader(values.dtype());
        if (read == nullptr) {
            throw py::type_error("a column that is not numeric");
        }
        if (code < 0 || code >= answers_and_prices + 2 * thermopt::answer_count) {
            throw py::value_error("no such answer, price or end of a range");
        }
        if (code >= answers_and_prices && draws <= 0) {
            throw py::value_error("a row's own range needs draws");
        }
        const int range_end = code - answers_and_prices;  // low ends first, then high ends
        column c = {code < thermopt::answer_count ? code : -1,
                    code >= thermopt::answer_count && code < answers_and_prices
                        ? code - thermopt::answer_count
                        : -1,
                    range_end >= 0 && range_end < thermopt::answer_count ? range_end : -1,
                    range_end >= thermopt::answer_count ? range_end - thermopt::answer_count : -1,
                    static_cast<const char*>(values.data()),
                    values.strides(0),
                    read};
        own_ranges = own_ranges || range_end >= 0;
        columns.push_back(c);
        held.push_back(std::move(values));
    }

    // every output made, none of it touched: the thread that audits a run
    // of rows writes its rows first
    const frame_layout layout(with_plan);
    const auto figure_count = static_cast<py::ssize_t>(layout.figures.size());
    const auto verdict_count = static_cast<py::ssize_t>(layout.verdicts.size());
    const auto text_count = static_cast<py::ssize_t>(layout.texts.size());
    py::array_t<double> figures({figure_count, rows});
    py::array_t<bool> verdicts({verdict_count, rows});
    py::array_t<bool> missing({verdict_count, rows});
    py::array_t<std::int8_t> statuses(rows);
    // numpy makes an object array's slots null (no page touched yet)
    py::array texts(py::dtype("O"), std::vector<py::ssize_t>{text_count, rows});
    py::array errors(py::dtype("O"), std::vector<py::ssize_t>{rows});
    auto** const text_at = static_cast<PyObject**>(texts.mutable_data());
    auto** const error_at = static_cast<PyObject**>(errors.mutable_data());
    // with draws, the range columns
    thermopt::range_input uncertain = range_request(ranges, draws > 0 ? draws : 1000);
    const py::ssize_t drawn_rows = draws > 0 ? rows : 0;
    int all_figures = 0;
    for (const result_column& c : thermopt::result_columns) {
        all_figures += c.verdict || c.text != nullptr ? 0 : 1;
    }
    py::array_t<double> percentiles({static_cast<py::ssize_t>(3 * all_figures), drawn_rows});
    py::array_t<double> shares({static_cast<py::ssize_t>(2 * thermopt::measure_count), drawn_rows});
    py::array_t<double> without(drawn_rows);
    const frame_outputs to = {&layout,
                              figures.mutable_data(),
                              verdicts.mutable_data(),
                              missing.mutable_data(),
                              statuses.mutable_data(),
                              text_at,
                              rows,
                              draws > 0 ? &uncertain : nullptr,
                              percentiles.mutable_data(),
                              shares.mutable_data(),
                              without.mutable_data(),
                              own_ranges,
                              bills.get(),
                              with_plan};
    // the rows in runs handed out in order, eight or more to a thread where
    // the frame is long enough, so that the threads end together: at most
    // 2,048 rows, at least a block of 256 (a row with draws costs a thousand
    // audits: one row at least); no more threads than runs, so that a short
    // frame is not spread thin
    frame_runs runs;
    const py::ssize_t least = draws > 0 ? 1 : 256;
    const py::ssize_t spread = 8 * static_cast<py::ssize_t>(threads);
    const py::ssize_t even = (rows + spread - 1) / spread;
    runs.rows = std::clamp<py::ssize_t>(even, least, 2048);
    runs.count = (rows + runs.rows - 1) / runs.rows;
    runs.taken_by.assign(static_cast<std::size_t>(runs.count), 0);
    runs.errors.resize(static_cast<std::size_t>(runs.count));
    const py::ssize_t parts = std::max<py::ssize_t>(1, std::min<py::ssize_t>(threads, runs.count));
    std::vector<met_texts> met(static_cast<std::size_t>(parts));
    // a thread that ran out of room leaves numbers in its slots: they are
    // made null again before the arrays can be freed
    const auto clear_slots = [&] { std::fill(text_at, text_at + text_count * rows, nullptr); };
    bool done = false;
    {
        py::gil_scoped_release unlocked;
        done = run_parts(parts, [&](py::ssize_t part) {
            audit_rows(columns, run, plan_terms, runs, static_cast<int>(part), to,
                       met[static_cast<std::size_t>(part)]);
        });
        if (!done) {
            clear_slots();
        }
    }
    if (!done) {
        throw std::bad_alloc();
    }

    // each text made once, shared by every row that has it; each failed
    // row's message made on its own, by run; "" the rest's
    std::unordered_map<std::string, py::object> known_texts;
    std::vector<std::vector<PyObject*>> objects(static_cast<std::size_t>(parts));
    std::vector<std::vector<PyObject*>> messages(static_cast<std::size_t>(runs.count));
    const py::str none_failed("");
    try {
        for (py::ssize_t part = 0; part < parts; ++part) {
            for (const std::string& text : met[static_cast<std::size_t>(part)].texts) {
                auto found = known_texts.find(text);
                if (found == known_texts.end()) {
                    found = known_texts.emplace(text, py::str(text)).first;
                }
                objects[static_cast<std::size_t>(part)].push_back(found->second.ptr());
            }
        }
        for (std::size_t k = 0; k < runs.errors.size(); ++k) {
            for (const auto& [row, words] : runs.errors[k]) {
                messages[k].push_back(py::str(words).release().ptr());
            }
        }
    } catch (...) {
        clear_slots();
        for (const std::vector<PyObject*>& made : messages) {
            for (PyObject* o : made) {
                Py_DECREF(o);
            }
        }
        throw;
    }
    // the slots of each run filled by the thread that audited it, with its
    // own texts, counting what it stores: the references are added after, at
    // once, under the lock
    std::vector<std::vector<py::ssize_t>> uses(static_cast<std::size_t>(parts));
    std::vector<py::ssize_t> nones(static_cast<std::size_t>(parts), 0);
    std::vector<py::ssize_t> empties(static_cast<std::size_t>(parts), 0);
    {
        py::gil_scoped_release unlocked;
        // nothing here allocates but the counts, made before
        for (py::ssize_t part = 0; part < parts; ++part) {
            uses[static_cast<std::size_t>(part)].assign(
                objects[static_cast<std::size_t>(part)].size(), 0);
        }
        (void)run_parts(parts, [&](py::ssize_t part) {
            const auto k = static_cast<std::size_t>(part);
            PyObject* const* const own = objects[k].data();
            py::ssize_t* const used = uses[k].data();
            py::ssize_t none_count = 0;
            py::ssize_t empty = 0;
            for (py::ssize_t taken = 0; taken < runs.count; ++taken) {
                if (runs.taken_by[static_cast<std::size_t>(taken)] != part) {
                    continue;
                }
                const py::ssize_t begin = taken * runs.rows;
                const py::ssize_t end = std::min(rows, begin + runs.rows);
                for (py::ssize_t t = 0; t < text_count; ++t) {
                    PyObject** const slot = text_at + t * rows;
                    for (py::ssize_t at = begin; at < end; ++at) {
                        std::uintptr_t number = 0;
                        std::memcpy(&number, slot + at, sizeof number);
                        if (number == 0) {
                            slot[at] = Py_None;
                            ++none_count;
                        } else {
                            slot[at] = own[number - 1];
                            ++used[number - 1];
                        }
                    }
                }
                const auto& failed = runs.errors[static_cast<std::size_t>(taken)];
                PyObject* const* const made = messages[static_cast<std::size_t>(taken)].data();
                std::size_t next = 0;
                for (py::ssize_t at = begin; at < end; ++at) {
                    if (next < failed.size() && failed[next].first == at) {
                        error_at[at] = made[next++];  // its one reference, made above
                    } else {
                        error_at[at] = none_failed.ptr();
                        ++empty;
                    }
                }
            }
            nones[k] = none_count;
            empties[k] = empty;
        });
    }
    for (py::ssize_t part = 0; part < parts; ++part) {
        const auto k = static_cast<std::size_t>(part);
        for (std::size_t i = 0; i < objects[k].size(); ++i) {
            add_references(objects[k][i], uses[k][i]);
        }
        add_references(Py_None, nones[k]);
        add_references(none_failed.ptr(), empties[k]);
    }
    if (draws > 0) {
        return py::make_tuple(figures, verdicts, missing, texts, statuses, errors, percentiles,
                              shares, without);
    }
    return py::make_tuple(figures, verdicts, missing, texts, statuses, errors);
}

py::object column_value(const house& h, const result_column& c) {
    if (!h.result().valid) {
        return py::none();
    }
    if (c.text != nullptr) {
        char text[thermopt::column_text_capacity];
        const int n = c.text(h.row(), text, sizeof text);
        return n < 0 ? py::none() : py::object(py::str(text));
    }
    if (c.verdict) {
        return py::bool_(c.read(h.row()) == 1.0);
    }
    return py::float_(figure(c, h.row()));
}

// Text of the engine's as Python shows it, any byte that is not UTF-8 replaced.
py::str engine_text(const char* text, std::size_t length) {
    PyObject* decoded =
        PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(length), "backslashreplace");
    if (decoded == nullptr) {
        throw py::error_already_set();
    }
    return py::reinterpret_steal<py::str>(decoded);
}

#ifdef THERMOPT_WITH_HPXML
// The answers of one building of an HPXML document's bytes: (building id, how
// it was chosen, schema version, a value per answer, and per answer its
// source and words and the line the program tells of it, None for an answer
// the document gave, and its weather station's name, WBAN, GHCN-Daily id and
// typical-year file). A document that cannot be read is a ValueError naming
// its line.
py::tuple read_hpxml_bytes(const py::bytes& document, const char* building) {
    const std::string_view bytes = document;
    auto reading = std::make_unique<thermopt::hpxml_reading>();
    bool ok = false;
    {
        py::gil_scoped_release unlocked;
        ok = thermopt::read_hpxml(bytes.data(), bytes.size(), building, *reading);
    }
    if (!ok) {
        throw py::value_error(std::to_string(reading->error_line) + ": " + reading->error);
    }
    py::list values;
    py::list origins;
    constexpr const char* source_names[] = {"given", "rule", "built_in"};
    for (int i = 0; i < thermopt::answer_count; ++i) {
        const answer& a = thermopt::answers[i];
        if (a.whole != nullptr) {
            values.append(reading->answers.*a.whole);
        } else {
            values.append(static_cast<double>(reading->answers.story_height));
        }
        const thermopt::hpxml_origin& o = reading->origins[i];
        py::object told = py::none();
        if (o.source != thermopt::hpxml_source::given) {
            char line[384];
            if (thermopt::describe_origin(*reading, a.item, line, sizeof line) >= 0) {
                told = py::str(line);
            }
        }
        origins.append(py::make_tuple(source_names[static_cast<int>(o.source)], o.words, told));
    }
    const thermopt::bill_station& s = reading->bills.station;
    return py::make_tuple(reading->building_id, reading->building_choice, reading->schema_version,
                          values, origins,
                          py::make_tuple(engine_text(s.name, std::strlen(s.name)),
                                         engine_text(s.wban, std::strlen(s.wban)),
                                         engine_text(s.ghcn_id, std::strlen(s.ghcn_id)),
                                         engine_text(s.typical_year, std::strlen(s.typical_year))));
}

// The audit of `h` as an HPXML document: new (document None), or written
// back into the document's bytes, into the building `building` names (its
// BuildingID id), or the one the reader chooses. A ValueError for an invalid
// survey or a document that cannot be written back.
py::str hpxml_of(const house& h, const py::object& document, const py::object& building,
                 const std::string& created, const std::string& version) {
    thermopt::hpxml_writing w = {};
    w.created = created.c_str();
    w.version = version.c_str();
    std::string bytes;
    if (!document.is_none()) {
        bytes = std::string(document.cast<py::bytes>());
        const std::string id = building.is_none() ? "" : building.cast<std::string>();
        auto reading = std::make_unique<thermopt::hpxml_reading>();
        if (!thermopt::read_hpxml(bytes.data(), bytes.size(),
                                  building.is_none() ? nullptr : id.c_str(), *reading)) {
            throw py::value_error(std::to_string(reading->error_line) + ": " + reading->error);
        }
        w.document = bytes.data();
        w.document_length = bytes.size();
        w.building_index = reading->building_index;
    }
    char error[256] = "";
    std::string text;
    long n = 0;
    {
        py::gil_scoped_release unlocked;
        // the bills as a Consumption where the house was calibrated to them
        n = thermopt::render_hpxml(w, h.request, h.audited, nullptr, 0, error, sizeof error);
        if (n >= 0) {
            text.resize(static_cast<std::size_t>(n) + 1);
            n = thermopt::render_hpxml(w, h.request, h.audited, text.data(), text.size(), error,
                                       sizeof error);
            text.resize(n >= 0 ? static_cast<std::size_t>(n) : 0);
        }
    }
    if (n < 0) {
        throw py::value_error(error);
    }
    return py::str(text);
}
#endif

// A weather file read, kept for the bills of every house it serves.
struct weather_record {
    thermopt::weather w = {};
    weather_record() = default;
    weather_record(const weather_record&) = delete;
    weather_record& operator=(const weather_record&) = delete;
    ~weather_record() { thermopt::free_weather(w); }
};

// The weather file's bytes read: (the record, 0, "") or (None, row, what
// is wrong), the row 0 where none is to blame.
py::tuple read_weather_bytes(const py::bytes& text, bool celsius) {
    char* data = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(text.ptr(), &data, &size) != 0) {
        throw py::error_already_set();
    }
    auto record = std::make_unique<weather_record>();
    thermopt::weather_refusal why = {};
    bool read = false;
    {
        py::gil_scoped_release unlocked;
        read =
            thermopt::read_weather(data, static_cast<std::size_t>(size), celsius, record->w, why);
    }
    if (!read) {
        return py::make_tuple(py::none(), why.line, engine_text(why.words, std::strlen(why.words)));
    }
    return py::make_tuple(py::cast(std::move(record)), 0, "");
}

// The degree days the weather's station `station` (-1 for none) gives bills
// as the package makes them, (start, end, quantity, unit, hdd65, ...) with
// dates as YYYY-MM-DD: each bill's hdd65, its own where it has one, NaN
// where it gets none, and the words on the bills that get none.
py::tuple weather_degree_days(const weather_record& r, int station, const py::list& rows) {
    std::vector<double> hdd65;
    std::string words;
    thermopt::bill_set bills = {};
    thermopt::bill_set out = {};
    thermopt::degree_day_assignment what = {};
    const std::size_t n = rows.size();
    for (std::size_t from = 0; from < n; from += thermopt::bills_capacity) {
        bills.count = 0;
        for (std::size_t i = from; i < n && i < from + thermopt::bills_capacity; ++i) {
            const py::tuple row = rows[i].cast<py::tuple>();
            thermopt::bill& b = bills.bills[bills.count++];
            b = {0, 0, 0.0, 0, row[4].cast<double>(), false, static_cast<long>(i) + 1, false};
            for (int end = 0; end < 2; ++end) {
                const std::string date = py::str(row[end]);
                long day = 0;
                (void)thermopt::read_bill_date(date.data(), date.size(), day);
                (end == 0 ? b.start : b.end) = day;
            }
        }
        thermopt::assign_degree_days(r.w, station, bills, out, what);
        for (int i = 0; i < out.count; ++i) {
            hdd65.push_back(out.bills[i].hdd65);
        }
        char text[1024];
        const int length = thermopt::describe_degree_days(what, text, sizeof text);
        words.append(text,
                     static_cast<std::size_t>(std::min(length, static_cast<int>(sizeof text) - 1)));
    }
    return py::make_tuple(hdd65, words);
}

void add_weather(py::module_& m) {
    py::class_<weather_record> weather(m, "Weather", "A daily weather file, read.");
    weather.def_property_readonly(
        "stations",
        [](const weather_record& r) {
            py::list ids;
            for (int s = 0; s < r.w.station_count; ++s) {
                const thermopt::weather_station& st = r.w.stations[s];
                ids.append(engine_text(r.w.ids + st.id_at, st.id_length));
            }
            return ids;
        },
        "The stations' ids in the order of the file, [''] for a file without a STATION column.");
    weather.def_property_readonly(
        "station_column", [](const weather_record& r) { return r.w.station_column; },
        "Whether the file names each row's station.");
    weather.def(
        "station",
        [](const weather_record& r, const std::string& id) {
            return thermopt::find_weather_station(r.w, id.data(), id.size());
        },
        py::arg("id"), "The index of the station `id`, or -1.");
    weather.def("degree_days", weather_degree_days, py::arg("station"), py::arg("rows"),
                "Each bill's degree days from the station's days, and the words on those left "
                "without.");
    m.def("read_weather", read_weather_bytes, py::arg("text"), py::arg("celsius"),
          "A weather file's bytes read: (Weather, 0, '') or (None, row, what is wrong).");
}

}  // namespace

PYBIND11_MODULE(_thermopt, m) {
    m.doc() = "The thermopt engine; use the package thermopt, which checks what it is given.";
    m.attr("__version__") = THERMOPT_VERSION;

    py::list answer_table;
    py::dict defaults;
    for (const answer& a : thermopt::answers) {
        answer_table.append(py::make_tuple(a.field, a.words, a.item, a.lower, a.upper));
        if (a.whole != nullptr) {
            defaults[a.field] = thermopt::default_answers.*a.whole;
        } else {
            defaults[a.field] = static_cast<double>(thermopt::default_answers.story_height);
        }
    }
    m.attr("answers") = answer_table;
    m.attr("default_answers") = defaults;

    py::list price_table;
    py::dict default_quoted;
    for (const price_item& p : thermopt::price_items) {
        price_table.append(py::make_tuple(p.field, p.words, p.unit, p.lower, p.upper));
        default_quoted[p.field] = thermopt::to_quoted(p, thermopt::default_prices.*p.value);
    }
    m.attr("price_items") = price_table;
    m.attr("default_prices") = default_quoted;

    py::list economic_table;
    for (const economic_item& e : thermopt::economic_items) {
        economic_table.append(
            py::make_tuple(e.field, e.words, e.unit, e.default_value, e.lower, e.upper, e.whole));
    }
    m.attr("economic_items") = economic_table;

    py::list columns;
    for (const result_column& c : thermopt::result_columns) {
        columns.append(py::make_tuple(c.name, c.unit, c.verdict, c.text != nullptr));
    }
    m.attr("result_columns") = columns;
    // the plan's columns, which follow the house's and the measures' in
    // `result_columns`, and the heating system's
    py::list plan_columns;
    for (int k = 0; k < thermopt::result_column_count; ++k) {
        if (is_plan_column(k)) {
            plan_columns.append(thermopt::result_columns[k].name);
        }
    }
    m.attr("plan_columns") = plan_columns;
    py::tuple statuses(3);
    for (int i = 0; i < 3; ++i) {
        statuses[i] = status_names[i];
    }
    m.attr("statuses") = statuses;

    auto result = py::class_<house>(m, "Result", "The audit of one house.");
    result.def_property_readonly(
        "valid", [](const house& h) { return h.result().valid; },
        "Whether every answer and price was in range, so that the house was analysed.");
    result.def_property_readonly(
        "failures", [](const house& h) { return failure_messages(h.result()); },
        "What failed validation, one message each, in the library's words.");
    result.def(
        "report",
        [](const house& h) {
            return rendered(h.result(), thermopt::render_report, thermopt::report_capacity);
        },
        "The report as printout.txt holds it; a ValueError for an invalid survey.");
    result.def(
        "page",
        [](const house& h) {
            if (!h.result().valid) {
                return rendered(h.result(), thermopt::render_page, thermopt::page_capacity);
            }
            return house_page(h);
        },
        "The web page as --html writes it (with --bills where the audit was calibrated, with "
        "--ranges where it was given ranges or draws); a ValueError for an invalid survey.");
    result.def_property_readonly(
        "plan",
        [](const house& h) {
            py::list lines;
            for (int k = 0; k < h.plan().line_count; ++k) {
                const thermopt::ledger_line& l = h.plan().lines[k];
                py::dict line;
                line["step"] = k + 1;
                line["measure"] = thermopt::plan_measure_name(l.measure);
                line["cost_dollars"] = l.cost;
                line["yearly_savings_dollars"] = l.yearly_savings;
                line["yearly_fuel_savings"] = l.yearly_fuel_savings;
                line["yearly_electricity_kwh"] =
                    std::isnan(l.yearly_electricity_savings)
                        ? py::object(py::none())
                        : py::object(py::float_(l.yearly_electricity_savings));
                line["fuel_unit"] = h.plan().fuel_unit != nullptr
                                        ? py::object(py::str(h.plan().fuel_unit))
                                        : py::object(py::none());
                line["sir_alone"] = l.sir_alone;
                line["sir"] = l.sir;
                line["total_cost_dollars"] = l.total_cost;
                line["total_yearly_savings_dollars"] = l.total_yearly_savings;
                line["total_sir"] = l.total_sir;
                lines.append(line);
            }
            return lines;
        },
        "The work plan's ledger: one dict per kept measure in the order to do them (step, "
        "measure, cost_dollars, yearly_savings_dollars, yearly_fuel_savings, "
        "yearly_electricity_kwh, fuel_unit, sir_alone, sir, total_cost_dollars, "
        "total_yearly_savings_dollars, total_sir); yearly_electricity_kwh is a heat pump's "
        "electricity added in place of gas or oil, below zero, None on every other line; empty "
        "where nothing is kept or there is no plan.");
    result.def_property_readonly(
        "plan_left_out",
        [](const house& h) {
            py::list left;
            for (int k = 0; k < h.plan().left_out_count; ++k) {
                const int i = h.plan().left_out[k];
                const thermopt::plan_measure& m = h.plan().measures[i];
                py::dict line;
                line["measure"] = thermopt::measures[i].name;
                line["reason"] = thermopt::outcome_words(m.outcome);
                line["ineligible_because"] = m.ineligible_words != nullptr
                                                 ? py::object(py::str(m.ineligible_words))
                                                 : py::object(py::none());
                line["sir_alone"] = m.sir_alone;
                line["sir_in_package"] = m.sir_tried;
                left.append(line);
            }
            return left;
        },
        "The measures the work plan leaves out, in the order tried and then the ineligible "
        "ones: one dict each (measure, reason, ineligible_because, sir_alone, sir_in_package).");
    result.def_property_readonly(
        "no_plan",
        [](const house& h) {
            return h.plan().reason == thermopt::no_plan_reason::none
                       ? py::object(py::none())
                       : py::object(py::str(thermopt::no_plan_words(h.plan().reason)));
        },
        "Why the house has no work plan, or None where it has one.");
    result.def("_ranges", house_ranges,
               "The ranges of the house's figures, drawn afresh; a ValueError for an invalid "
               "survey.");
    result.def("__repr__", [](const house& h) {
        if (!h.result().valid) {
            const std::vector<std::string> failures = failure_messages(h.result());
            return "<thermopt.Result invalid: " + (failures.empty() ? "" : failures[0]) +
                   (failures.size() > 1 ? "; ..." : "") + ">";
        }
        char text[96];
        (void)std::snprintf(text, sizeof text, "<thermopt.Result valid: seasonal cost $%.2f>",
                            h.result().rows.yearly_usage.cost);
        return std::string(text);
    });
    result.def_property_readonly(
        "calibration", calibration_dict,
        "The calibration to the bills, as a dict (grade, reason, notes, route, bills, "
        "days_covered, unit, total_use_kj, baseload_kj_per_day, slope_kj_per_degree_day, cv_rmse, "
        "r_squared, zone_degree_days, normal_hdd65, heating_use_kj, heating_use_units, "
        "normal_heating_use_kj, model_kj, calibrated_model_kj, ratio_before, ratio_after, "
        "combinations, changes, climate_scale, savings_scale, text); None where no bills were "
        "given. The column of the same name is its grade.");
    for (const result_column& c : thermopt::result_columns) {
        if (std::strcmp(c.name, "calibration") == 0) {
            continue;  // Result.calibration is the whole record
        }
        std::string doc = c.text != nullptr ? std::string("The words of the column")
                          : c.verdict       ? "Whether the report recommends the measure"
                                            : std::string("The figure in ") + c.unit +
                                            ", NaN where it is no finite number";
        doc += "; None for an invalid survey.";
        result.def_property_readonly(
            c.name, [column = &c](const house& h) { return column_value(h, *column); },
            doc.c_str());
    }

    m.def("audit", audit_one, py::arg("values"), py::arg("prices"), py::arg("economics"),
          py::arg("bills").none(true), py::arg("calibrating"),
          py::arg("ranges") = std::vector<std::tuple<int, double, double>>{},
          py::arg("draws") = thermopt::default_draws, py::arg("ranged_page") = false,
          "Audits one house: a value per answer, a quoted price per price item and a value per "
          "economic item, NaN for the default; calibrated to `bills` (a list of (start, end, "
          "quantity, unit, hdd65, estimated)) where they are given, with (ccf_therms, "
          "normal_hdd65, measured fields); a range per answer, (-1, 0, 0) for its default, and "
          "the draws of its ranges; with `ranged_page`, its page shows them.");
    m.attr("default_draws") = thermopt::default_draws;
    m.attr("min_draws") = thermopt::min_draws;
    m.attr("max_draws") = thermopt::max_draws;
    m.attr("default_ccf_therms") = thermopt::default_calibration_options.ccf_therms;
    m.def("audit_columns", audit_columns, py::arg("columns"), py::arg("rows"), py::arg("prices"),
          py::arg("economics"), py::arg("threads") = 1,
          py::arg("ranges") = std::vector<std::tuple<int, double, double>>{}, py::arg("draws") = 0,
          py::arg("bills") = py::none(),
          py::arg("calibrating") =
              std::tuple<double, double, std::vector<std::string>>{
                  thermopt::default_calibration_options.ccf_therms, 0.0, {}},
          py::arg("normals") = std::vector<double>{}, py::arg("plan") = true,
          "Audits many houses from (code, numpy array) columns on `threads` threads; codes count "
          "the answers, then the prices; with `bills` (a list of bills or None per row) each "
          "house is calibrated to its own; with `plan` false no row's plan is made, and the "
          "plan's columns are left out (their ranges NaN); with draws, codes past the prices "
          "are a row's own range, each answer's low end, then each high end.");
#ifdef THERMOPT_WITH_HPXML
    m.attr("hpxml_max_bytes") = thermopt::hpxml_max_bytes;
    m.def("hpxml", hpxml_of, py::arg("result"), py::arg("document").none(true),
          py::arg("building").none(true), py::arg("created"), py::arg("version"),
          "The audit of a result as an HPXML document, new or written back.");
    m.def("read_hpxml", read_hpxml_bytes, py::arg("document"), py::arg("building").none(true),
          "The answers of one building of an HPXML document's bytes, with their sources.");
#endif
    m.def("read_answer", answer_from_text, py::arg("text"),
          "An answer's text as the screens read it, rounded once to single precision; NaN "
          "where it is not one number.");
    m.def(
        "check_economics", [](const std::vector<double>& values) { (void)run_economics(values); },
        py::arg("economics"), "A ValueError where an economic item is not accepted.");
    m.def(
        "check_prices", [](const std::vector<double>& quoted) { (void)run_prices(quoted); },
        py::arg("prices"), "A ValueError where a quoted price is outside its range.");
    add_weather(m);
}
