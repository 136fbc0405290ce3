// One house: audit (the house's answers, prices, economics, bills and
// ranges through the library's one call, audit_house) and the Result it
// gives, with its figures, report, page, plan, calibration, ranges and HPXML
// document. It may use the library's public headers, pybind11 and module.h
// (the conversions); it audits only through audit_house.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "module.h"
#include "thermopt/audit.h"
#include "thermopt/calibration.h"
#include "thermopt/house.h"
#include "thermopt/plan.h"
#include "thermopt/ranges.h"
#ifdef THERMOPT_WITH_HPXML
#include "thermopt/hpxml.h"
#endif

namespace thermopt_python {

namespace {

// One audited house, as Python sees it: its request, and what audit_house
// made of it, calibrated to its bills where it was given them. The request
// points to the house's own bills, so a house is never copied.
struct house {
    // Once bills are read, its bills pointer leads to the member below. A copy of the request, as
    // drawn_house makes, still points to this house's bills, so the house must outlive every use
    // of that copy.
    thermopt::house_request request;
    thermopt::bill_set bills;  // those it was calibrated to
    // Filled by the one audit_house call in audit_one and only read afterwards. Drawing ranges
    // writes to a separate result, so the figures Python reads from a Result stay the same between
    // calls.
    thermopt::house_result audited;
    bool ranged_page;  // audited with ranges or draws asked for: its page shows them

    house() = default;
    // A copied request would go on pointing to the first house's bills and dangle once that house
    // is gone. Deleting the copy also leaves the type without a move, so a house stays at the
    // address it was made at.
    house(const house&) = delete;
    house& operator=(const house&) = delete;
    ~house() = default;
    // the audit every figure is of: the calibrated house's where it was calibrated
    const audit_result& result() const { return thermopt::house_audit(audited); }
    const work_plan& plan() const { return audited.plan; }
    // Any state other than made, such as refused bills or no calibration at all, counts as not
    // calibrated.
    bool calibrated_ok() const { return audited.calibration_state == thermopt::house_part::made; }
    result_sources row() const { return thermopt::columns_of(audited); }
};

// Builds the request step by step, audits once, then decides what to raise. Prices, economics,
// rebates, the COP factor and names are refused at once. Faults in the bills or ranges found
// around the audit are raised only if the survey itself is valid. An invalid survey is no
// exception: it comes back as a Result whose valid is false and whose failures say why.
std::unique_ptr<house> audit_one(
    const std::vector<double>& values, const std::vector<double>& quoted,
    const std::vector<double>& terms, const py::object& bills,
    const std::tuple<double, double, std::vector<std::string>>& calibrating,
    const std::vector<std::tuple<int, double, double>>& ranges, int draws, bool ranged_page,
    double heat_pump_cop_factor, const std::string& price_set, const std::string& income,
    const std::string& delivered_fuel, const std::vector<double>& rebates,
    const std::vector<std::string>& station, const std::tuple<long, std::string>& unread,
    bool malformed_not_calibrated, bool bills_by_line) {
    // The loop over the answers below indexes values up to answer_count without a check of its
    // own, so the length is settled here first.
    if (values.size() != static_cast<std::size_t>(thermopt::answer_count)) {
        throw py::value_error("one value for each answer is needed");
    }
    auto h = std::make_unique<house>();
    thermopt::house_request& q = h->request;
    // Replaces the whole request, so it must come before any field is set. Whatever the caller
    // leaves as NaN or empty keeps the default stored here.
    q = thermopt::default_house_request();
    q.costs = run_prices(quoted);
    // Zero means no factor and skips the check. The range test is written as a negated "inside",
    // so a NaN, which fails both comparisons, is refused too instead of slipping through.
    if (heat_pump_cop_factor != 0.0 && !(heat_pump_cop_factor >= thermopt::cop_factor_lower &&
                                         heat_pump_cop_factor <= thermopt::cop_factor_upper)) {
        char why[96];
        (void)std::snprintf(why, sizeof why, "heat_pump_cop_factor: %g is outside %g to %g",
                            heat_pump_cop_factor, thermopt::cop_factor_lower,
                            thermopt::cop_factor_upper);
        throw py::value_error(why);
    }
    // a heat pump the house has, priced at its seasonal COP
    q.costs.heat_pump_cop_factor = heat_pump_cop_factor;
    // the price set's fuel prices, each fuel's own price over it
    if (!price_set.empty()) {
        const thermopt::price_set& set = price_set_of(price_set);
        // Marks the fuels the caller priced, since after run_prices a default can no longer be
        // told from a quoted price. With quoted gas NaN, electricity 0.15 and oil NaN, only
        // electricity is marked: it keeps 0.15, while gas and oil take the set's prices.
        bool given[fuel_price_count];
        for (int i = 0; i < fuel_price_count; ++i) {
            given[i] = !std::isnan(quoted[static_cast<std::size_t>(i)]);
        }
        // Has to follow run_prices, which assigns all of the costs and would wipe out the set's
        // prices.
        apply_set_over(set, given, q.costs);
        q.price_set = set.name;
    }
    if (!income.empty()) {
        q.income = income_of(income);
    }
    q.terms = run_economics(terms);
    read_rebates(rebates, q.rebates);
    for (int i = 0; i < thermopt::answer_count; ++i) {
        // A NaN leaves the default answer from default_house_request in place, so a caller sends
        // numbers only for the answers that differ.
        store_answer(q.answers, thermopt::answers[i], values[i]);
    }
    // the bills and their options are read now; what is wrong with them is
    // told only where the survey passes
    // (the answers measured are locked in the draws too, bills or none)
    std::exception_ptr bills_fault;
    // A fault in here is held rather than raised, because the survey has not been checked yet and
    // its own failures are to be told first.
    try {
        // Assigns the options as a whole, so malformed_not_calibrated and the delivered fuel are
        // set only after it; set earlier, they would be overwritten.
        q.calibrating = calibration_options_from(calibrating);
        if (!bills.is_none()) {
            read_bills(bills.cast<py::list>(), h->bills);
            // a document's bill that could not be read, which refuses the
            // bills; and the station the document names, told beside them
            const auto& [line, words] = unread;
            // Empty words mean that every bill of the document could be read; the line number
            // alone is then ignored.
            if (!words.empty()) {
                h->bills.unread.line = line;
                (void)std::snprintf(h->bills.unread.words, sizeof h->bills.unread.words, "%s",
                                    words.c_str());
            }
            // The station comes as exactly three strings (name, WBAN, typical-year file). A list
            // of any other length, such as the default empty one, names no station.
            if (station.size() == 3) {
                thermopt::name_bill_station(station[0].c_str(), station[1].c_str(), nullptr,
                                            station[2].c_str(), h->bills.station);
            }
            q.calibrating.malformed_not_calibrated = malformed_not_calibrated;
            // The last step of the block: if anything above throws, the request never points to a
            // half-read set of bills, and the audit runs without them.
            q.bills = &h->bills;
        }
    } catch (...) {
        // Catches whatever the readers throw and keeps its type, so that the rethrow after the
        // audit reaches Python as the same exception.
        bills_fault = std::current_exception();
    }
    // which delivered fuel item 7's oil is: the page shows propane and
    // kerosene in kBtu, and their bills in gallons are read as that fuel's
    if (!delivered_fuel.empty()) {
        // Only a starting value, replaced by the lookup. A name the library knows as a bill fuel
        // but which is none of the three delivered ones is refused like an unknown name. Unlike a
        // fault in the bills, this is raised even if the survey would prove invalid.
        thermopt::bill_fuel fuel = thermopt::bill_fuel::oil;
        if (!thermopt::find_bill_fuel(delivered_fuel.data(), delivered_fuel.size(), fuel) ||
            (fuel != thermopt::bill_fuel::oil && fuel != thermopt::bill_fuel::propane &&
             fuel != thermopt::bill_fuel::kerosene)) {
            throw py::value_error("delivered_fuel: '" + shown_name(delivered_fuel) +
                                  "' is not oil, propane or kerosene");
        }
        q.calibrating.delivered = fuel;
    }
    q.ranges = range_request(ranges, draws);
    // the ranges are checked at once, and drawn when they are read
    q.drawn = thermopt::ranges_wanted::checked;
    (void)thermopt::audit_house(q, {}, h->audited);
    // For an invalid survey all of this is skipped, including a held bills fault, and the Result
    // goes back carrying the survey's failures alone.
    if (h->audited.audit.valid) {
        // Comes before the states are looked at: with a held fault the audit had no complete bills
        // to judge, so its calibration state says nothing about them.
        if (bills_fault) {
            std::rethrow_exception(bills_fault);
        }
        const thermopt::bill_refusal& refusal = h->audited.calibrated.refusal;
        if (h->audited.calibration_state == thermopt::house_part::bills_refused && bills_by_line &&
            refusal.line > 0) {
            // a bill named by the line it was given on, not by its row
            throw py::value_error("bills line " + std::to_string(refusal.line) + ": " +
                                  refusal.words);
        }
        // Reached also with bills_by_line set when the refusal has no line above 0; refuse_bills
        // then words it without one.
        if (h->audited.calibration_state == thermopt::house_part::bills_refused) {
            refuse_bills(refusal);
        }
        if (h->audited.ranges_state == thermopt::house_part::range_refused) {
            refuse_range(q, h->audited);
        }
    }
    // Changes nothing in the audit. It only tells house_page whether to draw the ranges again for
    // the page.
    h->ranged_page = ranged_page;
    return h;
}

// The house of `h` audited again with its ranges drawn as `drawn` asks, in a
// workspace of its own, without the interpreter's lock; a ValueError where
// a range is refused or the draws cannot be made.
std::unique_ptr<thermopt::house_result> drawn_house(const house& h, thermopt::ranges_wanted drawn) {
    // A copy, so that the kind of drawing can be changed without touching the house, which other
    // calls may be reading. Everything else, the ranges and the number of draws included, is as
    // audit_one set it.
    thermopt::house_request q = h.request;
    q.drawn = drawn;
    // The caller owns the workspace and sizes it by the draws. For 1000 draws that is 1000
    // surveys, 1000 strata and 1000 times range_workspace_columns figures. All three must be sized
    // from the same n, the one length passed with them.
    const auto n = static_cast<std::size_t>(q.ranges.draws);
    std::vector<link> houses(n);
    std::vector<std::uint32_t> strata(n);
    std::vector<double> figures(n * thermopt::range_workspace_columns);
    auto found = std::make_unique<thermopt::house_result>();
    {
        // Other Python threads run while the house is drawn, so nothing in this block may touch a
        // Python object. The braces end the release before the states are read and errors raised.
        py::gil_scoped_release unlocked;
        (void)thermopt::audit_house(q, {{houses.data(), strata.data(), figures.data(), n}}, *found);
    }
    if (found->ranges_state == thermopt::house_part::range_refused) {
        refuse_range(q, *found);
    }
    // Any state but made ends here, so a caller can read the returned ranges without checking the
    // state again.
    if (found->ranges_state != thermopt::house_part::made) {
        throw py::value_error("the house could not be drawn");
    }
    return found;
}

// A calibration as a dict, the names those of the record's fields.
py::object calibration_dict(const house& h) {
    // Gives None whenever no calibration was made, so every field below is read from a finished
    // record.
    if (!h.calibrated_ok()) {
        return py::none();
    }
    const thermopt::calibration& c = h.audited.calibrated;
    // Every route has its own case and there is no default, so a compiler can warn when a route is
    // added and not named here. The return after the switch covers none.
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
        // Items count from 1 and the table from 0: a change to item 7 takes its field name from
        // answers[6].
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
    // Trims the buffer to the text written. A length of zero or less gives an empty string, and a
    // length at or beyond the buffer is cut to its size less one, which leaves out the place of
    // the terminating NUL.
    text.resize(n > 0 ? std::min<std::size_t>(static_cast<std::size_t>(n), text.size() - 1) : 0);
    d["text"] = text;
    // Hands the dict's reference over to the returned object instead of taking a second one.
    return std::move(d);
}

// The ranges of a house as a dict: the draws, those without heating need,
// the percentiles of every figure column (p10, p50, p90, the draws that
// count), the shares by measure, the draws with no saving and the swings.
py::dict house_ranges(const house& h) {
    // Checked before drawing, so that an invalid survey is answered with its own failures and not
    // with the general message of drawn_house.
    if (!h.result().valid) {
        throw py::value_error(
            "an invalid survey has no ranges: " +
            py::str("; ").attr("join")(failure_messages(h.result())).cast<std::string>());
    }
    // Nothing is kept from one call to the next: each call pays for the full set of draws again.
    const std::unique_ptr<thermopt::house_result> found =
        drawn_house(h, thermopt::ranges_wanted::columns);
    const thermopt::ranges_result& r = found->ranges;
    py::dict out;
    out["draws"] = r.draws;
    out["draws_without_heating_need"] = r.draws_without_heating_need;
    py::dict percentiles;
    for (int k = 0; k < thermopt::result_column_count; ++k) {
        const result_column& c = thermopt::result_columns[k];
        // Verdict and text columns have no percentiles. They are skipped, not closed up: k indexes
        // both the column table and r.columns, so the two must keep the same order.
        if (c.verdict || c.text != nullptr) {
            continue;
        }
        const thermopt::figure_percentiles& p = r.columns[k];
        // Turns an infinity into NaN, so Python sees a single mark for "no figure" here, as it
        // does in the column properties.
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
        // The swing's item counts from 1, as in the calibration's changes, hence the less one.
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
    // Without ranges the page is rendered straight from the stored audit. With them a second
    // result is drawn, and it must live until the rendering below is done.
    if (h.ranged_page) {
        found = drawn_house(h, thermopt::ranges_wanted::page);
    }
    std::string text(thermopt::ranged_page_capacity, '\0');
    const int length =
        thermopt::render_page(found != nullptr ? *found : h.audited, text.data(), text.size());
    // A negative length is a failure, and one equal to the buffer's size means that text and NUL
    // did not both fit. Either raises, so a page cut short is never returned.
    if (length < 0 || static_cast<std::size_t>(length) >= text.size()) {
        throw py::value_error("the result could not be rendered");
    }
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Shared by the report and the page of an invalid survey: it refuses an invalid result, renders
// into a buffer of the given capacity, then trims it to the length the renderer returned. A length
// that does not fit below the capacity is an error, not a shorter text.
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

// Picks the Python type by the kind of column: str for words, bool for a verdict, float for the
// rest. The text test comes first, so a column with words is never read as a number.
py::object column_value(const house& h, const result_column& c) {
    if (!h.result().valid) {
        return py::none();
    }
    if (c.text != nullptr) {
        char text[thermopt::column_text_capacity];
        const int n = c.text(h.row(), text, sizeof text);
        // A negative length means that the column has no words for this house, which Python sees
        // as None.
        return n < 0 ? py::none() : py::object(py::str(text));
    }
    if (c.verdict) {
        // Only a value of exactly 1 is True. Every other value, NaN included, gives False.
        return py::bool_(c.read(h.row()) == 1.0);
    }
    // Goes through figure, so an infinity comes out as NaN; None is kept for an invalid survey or
    // missing words.
    return py::float_(figure(c, h.row()));
}

#ifdef THERMOPT_WITH_HPXML
// The audit of `h` as an HPXML document: new (document None), or written
// back into the document's bytes, into the building `building` names (its
// BuildingID id), or the one the reader chooses. A ValueError for an invalid
// survey or a document that cannot be written back.
py::str hpxml_of(const house& h, const py::object& document, const py::object& building,
                 const std::string& created, const std::string& version) {
    // Zeroed first, so that without a document its pointer stays null and its length 0. The struct
    // only borrows pointers: created, version and bytes must stay alive and unchanged until the
    // last render call.
    thermopt::hpxml_writing w = {};
    w.created = created.c_str();
    w.version = version.c_str();
    std::string bytes;
    if (!document.is_none()) {
        bytes = std::string(document.cast<py::bytes>());
        // Declared outside the call because the reader is handed a pointer into it. No building is
        // passed as null, which differs from an empty id.
        const std::string id = building.is_none() ? "" : building.cast<std::string>();
        auto reading = std::make_unique<thermopt::hpxml_reading>();
        if (!thermopt::read_hpxml(bytes.data(), bytes.size(),
                                  building.is_none() ? nullptr : id.c_str(), *reading)) {
            throw py::value_error(std::to_string(reading->error_line) + ": " + reading->error);
        }
        w.document = bytes.data();
        w.document_length = bytes.size();
        // The index the reader settled on, so that the writer puts the audit into the same
        // building the reader took, whether it was named or chosen.
        w.building_index = reading->building_index;
    }
    char error[256] = "";
    std::string text;
    long n = 0;
    {
        // Both render calls run without the lock. They work on C++ data alone; the Python bytes
        // were copied into a string beforehand, and the str is made only after the lock is back.
        py::gil_scoped_release unlocked;
        // the bills as a Consumption where the house was calibrated to them
        n = thermopt::render_hpxml(w, h.request, h.audited, nullptr, 0, error, sizeof error);
        // The first call, given no buffer, only measures. For a length of 1000 the buffer gets
        // 1001 places, one for the NUL, and is cut back to 1000 characters after the second call.
        // A negative result of either call is left in n for the check below.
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
    // Decodes the text as UTF-8 into a Python str.
    return py::str(text);
}
#endif

}  // namespace

// Registers the class before the functions, so that the signatures of audit and hpxml can show
// Result by its Python name. The class keeps pybind11's default unique_ptr holder, which is what
// audit_one returns, so Python takes over the house without a copy.
void add_house(py::module_& m) {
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
                // Gets no page: rendered raises the ValueError with the survey's failures before
                // it would call the renderer. It keeps that message the same as the report's.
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
                // Steps are told from 1, in the order of the ledger's lines, so the first line is
                // step 1.
                line["step"] = k + 1;
                line["measure"] = thermopt::plan_measure_name(l.measure);
                line["cost_dollars"] = l.cost;
                line["yearly_savings_dollars"] = l.yearly_savings;
                line["yearly_fuel_savings"] = l.yearly_fuel_savings;
                // NaN marks a line without an electricity figure and becomes None, so it cannot be
                // taken for a number in a sum.
                line["yearly_electricity_kwh"] =
                    std::isnan(l.yearly_electricity_savings)
                        ? py::object(py::none())
                        : py::object(py::float_(l.yearly_electricity_savings));
                // The unit belongs to the whole plan and is repeated on each line, so that a line
                // can be read alone; a null unit gives None.
                line["fuel_unit"] = h.plan().fuel_unit != nullptr
                                        ? py::object(py::str(h.plan().fuel_unit))
                                        : py::object(py::none());
                line["sir_alone"] = l.sir_alone;
                line["sir"] = l.sir;
                line["total_cost_dollars"] = l.total_cost;
                line["total_yearly_savings_dollars"] = l.total_yearly_savings;
                line["total_sir"] = l.total_sir;
                line["rebate_dollars"] = l.rebate;
                line["net_cost_dollars"] = l.net_cost;
                line["net_payback_years"] = l.net_payback_years;
                lines.append(line);
            }
            return lines;
        },
        "The work plan's ledger: one dict per kept measure in the order to do them (step, "
        "measure, cost_dollars, yearly_savings_dollars, yearly_fuel_savings, "
        "yearly_electricity_kwh, fuel_unit, sir_alone, sir, total_cost_dollars, "
        "total_yearly_savings_dollars, total_sir, rebate_dollars, net_cost_dollars, "
        "net_payback_years); yearly_electricity_kwh is a heat pump's "
        "electricity added in place of gas or oil, below zero, None on every other line; the "
        "rebate, the cost after it and the payback on that are NaN where no rebate is given "
        "(no income band and none typed); empty where nothing is kept or there is no plan.");
    result.def_property_readonly(
        "plan_left_out",
        [](const house& h) {
            py::list left;
            for (int k = 0; k < h.plan().left_out_count; ++k) {
                // The list holds indexes into the plan's measures, not the measures themselves,
                // and its order is the one the dicts are returned in.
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
            // Shows the first failure only, with "; ..." when there are more. An empty list is
            // allowed for, as failures[0] would then be out of bounds.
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
    // Makes one read-only property for each column of the library's table, so a column added there
    // appears on Result without a change here.
    for (const result_column& c : thermopt::result_columns) {
        // A second property of the same name would replace the calibration dict defined above with
        // the column's words.
        if (std::strcmp(c.name, "calibration") == 0) {
            continue;  // Result.calibration is the whole record
        }
        // Only a plain figure names its unit. A column with unit X reads "The figure in X, NaN
        // where it is no finite number; None for an invalid survey."
        std::string doc = c.text != nullptr ? std::string("The words of the column")
                          : c.verdict       ? "Whether the report recommends the measure"
                                            : std::string("The figure in ") + c.unit +
                                            ", NaN where it is no finite number";
        doc += "; None for an invalid survey.";
        // Captures the address of the table's own entry, which outlasts the loop because c is a
        // reference. Were c a copy, each property would be left with a dangling pointer.
        result.def_property_readonly(
            c.name, [column = &c](const house& h) { return column_value(h, *column); },
            doc.c_str());
    }

    // The names here are the keywords Python callers use, and they must stand in the order of
    // audit_one's parameters, since pybind11 pairs them by position. Each default is the value
    // audit_one reads as "not given": 0 for the factor, empty strings and lists, and empty words
    // for the unread bill.
    m.def(
        "audit", audit_one, py::arg("values"), py::arg("prices"), py::arg("economics"),
        py::arg("bills").none(true), py::arg("calibrating"),
        py::arg("ranges") = std::vector<std::tuple<int, double, double>>{},
        py::arg("draws") = thermopt::default_draws, py::arg("ranged_page") = false,
        py::arg("heat_pump_cop_factor") = 0.0, py::arg("price_set") = std::string(),
        py::arg("income") = std::string(), py::arg("delivered_fuel") = std::string(),
        py::arg("rebates") = std::vector<double>{}, py::arg("station") = std::vector<std::string>{},
        py::arg("unread") = std::tuple<long, std::string>{0, ""},
        py::arg("malformed_not_calibrated") = false, py::arg("bills_by_line") = false,
        "Audits one house: a value per answer, a quoted price per price item and a value per "
        "economic item, NaN for the default; calibrated to `bills` (a list of (start, end, "
        "quantity, unit, hdd65, estimated)) where they are given, with (ccf_therms, "
        "normal_hdd65, measured fields); a range per answer, (-1, 0, 0) for its default, and "
        "the draws of its ranges; with `ranged_page`, its page shows them; the factor on the COPs "
        "of a heat pump the house has, 0 for none; the price set's name and the income band, "
        "\"\" for none; the delivered fuel fuel type 4 is (oil, propane, kerosene), \"\" for "
        "fuel oil; the rebates typed, dollars per plan measure, NaN for none; the station the "
        "bills' weather is told from (name, WBAN, typical-year file), [] for none; the bill that "
        "could not be read (line, words), words \"\" for none; with malformed_not_calibrated, a "
        "malformed bill leaves the house not calibrated rather than refusing the bills; with "
        "bills_by_line, a refused bill is named by its line rather than its row.");
    // The library's limits and defaults are published as module attributes, so that Python code
    // can use them without a second copy of the numbers that could drift from these.
    m.attr("default_draws") = thermopt::default_draws;
    m.attr("min_draws") = thermopt::min_draws;
    m.attr("max_draws") = thermopt::max_draws;
    m.attr("default_ccf_therms") = thermopt::default_calibration_options.ccf_therms;
    // The same two bounds audit_one checks the factor against, lower first. The 0 that stands for
    // no factor is accepted apart from them.
    m.attr("cop_factor_bounds") =
        py::make_tuple(thermopt::cop_factor_lower, thermopt::cop_factor_upper);
#ifdef THERMOPT_WITH_HPXML
    // Present only in a build with HPXML, as is the hpxml function, so Python code can test for
    // either name to learn whether the build has it.
    m.attr("hpxml_max_bytes") = thermopt::hpxml_max_bytes;
    m.def("hpxml", hpxml_of, py::arg("result"), py::arg("document").none(true),
          py::arg("building").none(true), py::arg("created"), py::arg("version"),
          "The audit of a result as an HPXML document, new or written back.");
#endif
}

}  // namespace thermopt_python
