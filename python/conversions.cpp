// The conversions between Python and the library: a caller's answers,
// prices, economics, bills, ranges and calibration options made the
// library's, a frame's numpy columns read as answers and prices, a weather
// file and an HPXML document read, and the library's failures and figures
// made Python's; and the module itself with the library's tables, which
// adds the names of one house (house.cpp) and of frames (frames.cpp). It may
// use the library's public headers, the program's reader of a typed number,
// pybind11 and module.h; it audits nothing.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "module.h"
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

namespace thermopt_python {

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

namespace {

// An answer's text read as the screens read a typed one, rounded once to
// single precision; NaN where the whole text is not one number.
double answer_from_text(const std::string& text) {
    float value = 0.0F;
    return thermopt::read_answer(text.data(), text.size(), value) ? static_cast<double>(value)
                                                                  : NAN;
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

}  // namespace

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

// A name as a message shows it: a NUL, which would end the message, as \0.
std::string shown_name(const std::string& name) {
    std::string shown;
    for (const char c : name) {
        shown += c == '\0' ? std::string("\\0") : std::string(1, c);
    }
    return shown;
}

// The price set named `name`, or a ValueError "prices: unknown price set
// 'NAME' (us-2022)".
const thermopt::price_set& price_set_of(const std::string& name) {
    const thermopt::price_set* set = thermopt::price_set_named(name.c_str());
    if (set == nullptr || name.find('\0') != std::string::npos) {
        std::string known;
        for (const thermopt::price_set& each : thermopt::price_sets) {
            known += (known.empty() ? "" : ", ") + std::string(each.name);
        }
        throw py::value_error("prices: unknown price set '" + shown_name(name) + "' (" + known +
                              ")");
    }
    return *set;
}

// The income band named `name`, or a ValueError "income: 'NAME' is not low,
// moderate or high".
thermopt::income_band income_of(const std::string& name) {
    const thermopt::income_band band = thermopt::income_band_named(name.c_str());
    if (band == thermopt::income_band::none || name.find('\0') != std::string::npos) {
        throw py::value_error("income: '" + shown_name(name) + "' is not low, moderate or high");
    }
    return band;
}

// Why the cell of a column of names at `row` is refused, as the batch words
// it, the cell's text cut to its first 60 bytes (at a whole character).
std::string unknown_cell_words(const column& c, py::ssize_t row) {
    std::string cell;
    if (c.unknown != nullptr) {
        const auto found = c.unknown->find(row);
        cell = found != c.unknown->end() ? found->second : std::string();
    }
    if (cell.size() > 60) {
        std::size_t cut = 60;
        while (cut > 0 && (static_cast<unsigned char>(cell[cut]) & 0xC0U) == 0x80U) {
            --cut;  // a character's continuation byte: the cut goes before the character
        }
        cell.resize(cut);
    }
    if (c.named == named_column::cop_factor) {
        // as the batch reads the cell: an infinity is no number it reads
        const double factor = value_at(c, row);
        if (std::isinf(factor)) {
            return "column heat_pump_cop_factor: '" + cell + "' is not a number";
        }
        char bounds[64];
        (void)std::snprintf(bounds, sizeof bounds, " is outside %g to %g",
                            thermopt::cop_factor_lower, thermopt::cop_factor_upper);
        return "column heat_pump_cop_factor: " + cell + bounds;
    }
    if (c.named == named_column::price_set) {
        std::string known;
        for (const thermopt::price_set& each : thermopt::price_sets) {
            known += (known.empty() ? "" : ", ") + std::string(each.name);
        }
        return "column prices: unknown price set '" + cell + "' (" + known + ")";
    }
    return "column income: '" + cell + "' is not low, moderate or high";
}

// The typed rebates from one amount in dollars per plan measure, NaN for
// none; a ValueError names each amount refused.
void read_rebates(const std::vector<double>& dollars, thermopt::typed_rebate* rebates) {
    if (dollars.empty()) {
        return;
    }
    if (dollars.size() != static_cast<std::size_t>(thermopt::plan_measure_count)) {
        throw py::value_error("one rebate for each measure of the plan is needed");
    }
    std::string why;
    for (int i = 0; i < thermopt::plan_measure_count; ++i) {
        const double given = dollars[static_cast<std::size_t>(i)];
        if (std::isnan(given)) {
            continue;
        }
        if (!thermopt::typed_rebate_accepted(given)) {
            char text[160];
            (void)std::snprintf(text, sizeof text, "rebate '%s': %g dollars is outside 0 to %.0f",
                                thermopt::plan_measure_name(i), given, thermopt::most_typed_rebate);
            why += (why.empty() ? "" : "; ") + std::string(text);
        }
        rebates[i] = {true, given};
    }
    if (!why.empty()) {
        throw py::value_error(why);
    }
}

// `costs` with the fuel prices of `set`, each fuel given its own price left
// as it is.
void apply_set_over(const thermopt::price_set& set, const bool* given, prices& costs) {
    prices from_set = costs;
    thermopt::apply_price_set(set, from_set);
    for (int i = 0; i < fuel_price_count; ++i) {
        if (!given[i]) {
            costs.*thermopt::price_items[i].value = from_set.*thermopt::price_items[i].value;
        }
    }
}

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

std::string refusal_text(const thermopt::bill_refusal& why) {
    return why.line > 0 ? "bills row " + std::to_string(why.line) + ": " + why.words
                        : std::string("bills: ") + why.words;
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

namespace {

template <class T>
void read_as(const char* at, py::ssize_t stride, py::ssize_t count, double* values) {
    for (py::ssize_t i = 0; i < count; ++i) {
        T value;
        std::memcpy(&value, at + i * stride, sizeof value);
        values[i] = static_cast<double>(value);
    }
}

}  // namespace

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
        } else if (c.named == named_column::cop_factor) {
            accepted = accepted && cop_factor_accepted(value);
            costs.heat_pump_cop_factor = std::isnan(value) ? costs.heat_pump_cop_factor : value;
        } else if (c.named != named_column::none) {
            accepted = accepted && !(value < 0);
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

namespace {

#ifdef THERMOPT_WITH_HPXML
// The answers of one building of an HPXML document's bytes: (building id, how
// it was chosen, schema version, a value per answer, and per answer its
// source and words and the line the program tells of it, None for an answer
// the document gave, and its weather station's name, WBAN, GHCN-Daily id and
// typical-year file, the factor on a heat pump's COPs, the delivered fuel
// item 7's oil is, "propane" or "kerosene", None for fuel oil; then its bills
// of every fuel as read_bills takes them, each named by its element's line,
// None where the document has none to calibrate to; the bill that could not
// be read, (line, words), or None; the words on the bills of fuels that are
// not read, "" for none; and whether a blower door gave item 11). A document
// that cannot be read is a ValueError naming its line.
// The bills of a reading as read_bills takes them, (start, end, quantity,
// unit, hdd65, estimated, line, fuel) each, where the program calibrates the
// house to them: where the document has bills of a fuel that is read, or
// only of fuels that are not (no bill then); None where it has none at all.
py::object document_bills(const thermopt::hpxml_reading& reading) {
    if (!reading.bills_found && reading.bills_skipped[0] == '\0') {
        return py::none();
    }
    py::list bills;
    for (int i = 0; i < reading.bills.count; ++i) {
        const thermopt::bill& b = reading.bills.bills[i];
        char start[11];
        char end[11];
        thermopt::write_bill_date(b.start, start);
        thermopt::write_bill_date(b.end, end);
        const thermopt::bill_unit& unit = thermopt::bill_units[b.unit];
        bills.append(py::make_tuple(start, end, b.quantity, unit.name, b.hdd65, b.estimated, b.line,
                                    thermopt::bill_fuel_words[static_cast<int>(unit.fuel)]));
    }
    return std::move(bills);
}

// The answers a reading holds measured, by field name in item order: a
// blower door's drafts and those thermopt's extension records.
py::tuple measured_fields(const thermopt::hpxml_reading& reading) {
    py::list fields;
    for (int i = 0; i < thermopt::answer_count; ++i) {
        const answer& a = thermopt::answers[i];
        const bool drafts = reading.drafts_measured && std::strcmp(a.field, "drafts") == 0;
        if (drafts || (reading.measured & (std::uint32_t{1} << (a.item - 1))) != 0) {
            fields.append(py::str(a.field));
        }
    }
    return py::tuple(fields);
}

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
    return py::make_tuple(
        reading->building_id, reading->building_choice, reading->schema_version, values, origins,
        py::make_tuple(engine_text(s.name, std::strlen(s.name)),
                       engine_text(s.wban, std::strlen(s.wban)),
                       engine_text(s.ghcn_id, std::strlen(s.ghcn_id)),
                       engine_text(s.typical_year, std::strlen(s.typical_year))),
        reading->heat_pump_cop_factor,
        reading->delivered_fuel == 1   ? py::object(py::str("propane"))
        : reading->delivered_fuel == 2 ? py::object(py::str("kerosene"))
                                       : py::object(py::none()),
        document_bills(*reading),
        reading->bills.unread.words[0] != '\0'
            ? py::object(py::make_tuple(reading->bills.unread.line,
                                        engine_text(reading->bills.unread.words,
                                                    std::strlen(reading->bills.unread.words))))
            : py::object(py::none()),
        engine_text(reading->bills_skipped, std::strlen(reading->bills_skipped)),
        measured_fields(*reading));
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

}  // namespace thermopt_python

PYBIND11_MODULE(_thermopt, m) {
    using namespace thermopt_python;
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
    // the price sets by name, and the income bands by name in the order of
    // income_band from low: the codes of a frame's columns of names
    py::list set_names;
    for (const thermopt::price_set& set : thermopt::price_sets) {
        set_names.append(set.name);
    }
    m.attr("price_sets") = set_names;
    m.attr("income_bands") = py::make_tuple("low", "moderate", "high");
    // the plan's measures by name, the seven of the report's and then the
    // systems, as --rebate and --lifetime name them
    py::list plan_measures;
    for (int i = 0; i < thermopt::plan_measure_count; ++i) {
        plan_measures.append(thermopt::plan_measure_name(i));
    }
    m.attr("plan_measures") = plan_measures;
    m.attr("most_typed_rebate") = thermopt::most_typed_rebate;

    add_house(m);
    add_frames(m);
#ifdef THERMOPT_WITH_HPXML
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
