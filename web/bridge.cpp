// The library as the browser file calls it: the tables of the answers, their
// choices and the prices as one JSON text, and one audit at a time whose
// report, page and failure messages the script reads back. Every text here is
// the library's; the script adds none of its own figures.
#include <emscripten/emscripten.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bills_file.h"
#include "number.h"
#include "range_text.h"
#include "thermopt/audit.h"
#include "thermopt/calibration.h"
#include "thermopt/choices.h"
#include "thermopt/house.h"
#include "thermopt/hpxml.h"
#include "thermopt/plan.h"
#include "thermopt/ranges.h"
#include "thermopt/weather.h"

namespace {

using namespace thermopt;

// The first item of each of the three survey screens, as the terminal shows
// them: 1 to 6, 7 to 12, 13 to 17.
constexpr int screen_first_items[] = {1, 7, 13};

// A JSON text built in a fixed buffer, as snprintf builds one.
struct json {
    char* buffer;
    std::size_t size;
    std::size_t length;
};

__attribute__((format(printf, 2, 3))) void put(json& j, const char* format, ...) {
    const std::size_t room = j.length < j.size ? j.size - j.length : 0;
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(room > 0 ? j.buffer + j.length : nullptr, room, format, args);
    va_end(args);
    if (n > 0) {
        j.length += static_cast<std::size_t>(n);
    }
}

// A string in quotes; the library's texts are ASCII, so only quotes,
// backslashes and control characters need escapes.
void put_string(json& j, const char* text) {
    put(j, "\"");
    for (const char* c = text; *c != '\0'; ++c) {
        const unsigned char u = static_cast<unsigned char>(*c);
        if (u == '"' || u == '\\') {
            put(j, "\\%c", *c);
        } else if (u < 0x20) {
            put(j, "\\u%04x", u);
        } else {
            put(j, "%c", *c);
        }
    }
    put(j, "\"");
}

char tables_text[32768];
// the last audit: its request and what audit_house made of it, which the
// page and the document show (calibrated where its bills calibrated it)
house_request request;
house_result house;
char report_text[report_capacity];
char page_text[ranged_page_capacity];
char message_text[256];
economics terms = default_economics;
bool terms_accepted = true;
int report_length = -1;
int page_length = -1;

// The ranges of the house over its answers' default uncertainties, drawn in
// a workspace of their own.
link drawn_houses[default_draws];
std::uint32_t drawn_strata[default_draws];
double drawn_figures[default_draws * range_workspace_columns];
// the ranges typed beside the answers, and what is wrong with each
range_input uncertain = default_range_input();
char range_messages[answer_count][320];

// An answer's default range as it is typed: exact, -2:+2 or -10%:+10%.
void put_default_range(json& j, const answer_range& r) {
    if (r.form == range_form::offsets) {
        put(j, "\"%g:+%g\"", r.low, r.high);
    } else if (r.form == range_form::percent) {
        put(j, "\"-%g%%:+%g%%\"", r.low, r.high);
    } else {
        put(j, "\"exact\"");
    }
}

// The price set, the income band and the typed rebates of the audits that
// follow: the set's fuel prices stand where no fuel price is typed.
const price_set* chosen_set = nullptr;
income_band chosen_income = income_band::none;
typed_rebate chosen_rebates[plan_measure_count] = {};

// The words of a plan measure, from its lifetime's ("attic insulation",
// "a cold-climate heat pump").
const char* plan_measure_words(int index) {
    const char* words = lifetime_item(index).words;
    constexpr char lead[] = "lifetime of ";
    return std::strncmp(words, lead, sizeof lead - 1) == 0 ? words + sizeof lead - 1 : words;
}

// The bills of the audits that follow, as typed, pasted or read from a CSV
// file in the page: their fault, if any, and the calibration they give.
bill_set bills;
bool bills_given = false;
char bills_message[400];  // "bills line N: " and a fault's words
calibration_options calibrating = default_calibration_options;

// The daily weather the bills were billed in, read from a CSV file chosen
// in the page, and the bills as the audits take them: each without degree
// days of its own given those of its days.
weather billed_in = {};
bool weather_given = false;
char weather_message[320];
bill_set weathered;
char weathered_words[1024];

// Reads the bills' CSV with the program's bills reader and its limits (the
// header may be left out, the columns then in their order); a fault is
// named by its line as the program names it.
bool read_bills_text(const char* text, std::size_t length) {
    static bills_reading reading;
    bills_fault why = {};
    if (thermopt::read_bills_text(text, length, reading, bills, why)) {
        return true;
    }
    const int shown = static_cast<int>(why.words.length);
    if (why.line > 0) {
        (void)std::snprintf(bills_message, sizeof bills_message, "bills line %ld: %.*s", why.line,
                            shown, why.words.text);
    } else {
        (void)std::snprintf(bills_message, sizeof bills_message, "bills: %.*s", shown,
                            why.words.text);
    }
    bills.count = 0;
    return false;
}

}  // namespace

extern "C" {

// Sets the bills of the audits that follow from the CSV `text` of `length`
// bytes (none at all: the audits are not calibrated), with the therms in a
// ccf and the house's normal degree days (NaN for the default, none).
// Returns 0, or the number of the line at fault, which web_bills_message
// names.
EMSCRIPTEN_KEEPALIVE int web_set_bills(const char* text, int length, double ccf, double normal) {
    bills_message[0] = '\0';
    calibrating = default_calibration_options;
    calibrating.ccf_therms = std::isnan(ccf) ? calibrating.ccf_therms : ccf;
    calibrating.normal_hdd65 = std::isnan(normal) ? 0.0 : normal;
    bills_given = false;
    bills.count = 0;
    for (int i = 0; i < length; ++i) {
        bills_given = bills_given ||
                      (text[i] != ' ' && text[i] != '\n' && text[i] != '\r' && text[i] != '\t');
    }
    if (bills_given && !read_bills_text(text, static_cast<std::size_t>(length))) {
        return 1;
    }
    return 0;
}

// Why the last audit's bills were refused, in the library's words, or null.
EMSCRIPTEN_KEEPALIVE const char* web_bills_message() {
    return bills_message[0] != '\0' ? bills_message : nullptr;
}

// Sets the daily weather the bills of the audits that follow were billed
// in, from the weather file's `length` bytes at `text` (none: no weather),
// its temperatures in C where `celsius`. Returns 0, or -1 where the file is
// refused, which web_weather_message says why.
EMSCRIPTEN_KEEPALIVE int web_set_weather(const char* text, int length, int celsius) {
    free_weather(billed_in);
    weather_given = false;
    weather_message[0] = '\0';
    weathered_words[0] = '\0';
    if (length <= 0) {
        return 0;
    }
    weather_refusal why = {};
    if (!read_weather(text, static_cast<std::size_t>(length), celsius != 0, billed_in, why)) {
        if (why.line > 0) {
            (void)std::snprintf(weather_message, sizeof weather_message, "weather line %ld: %s",
                                why.line, why.words);
        } else {
            (void)std::snprintf(weather_message, sizeof weather_message, "weather: %s", why.words);
        }
        return -1;
    }
    if (billed_in.station_count > 1) {
        (void)std::snprintf(weather_message, sizeof weather_message,
                            "weather: the file holds %d stations; one house takes the file of one",
                            billed_in.station_count);
        free_weather(billed_in);
        return -1;
    }
    weather_given = true;
    return 0;
}

// Why the weather file was refused; or, after an audit, which bills it left
// without degree days, one sentence to a line; null for neither.
EMSCRIPTEN_KEEPALIVE const char* web_weather_message() {
    return weather_message[0] != '\0'   ? weather_message
           : weathered_words[0] != '\0' ? weathered_words
                                        : nullptr;
}

// The tables every form field is built from, as JSON: {"answers": [...],
// "prices": [...], "economics": [...], "price_sets": [...], "incomes":
// [...], "rebates": [...]}. An answer has its item, field, words, range,
// screen, default and, for a coded answer, its meanings; a price or an
// economic item its field, words, unit, range and default in the quoted
// unit; a price set its name, words and fuel prices by field in their
// quoted units; an income band its name and words; a rebate its field
// (MEASURE_rebate), measure, words, unit and range, in the plan's order.
// Null when the buffer is too small, which the tables never make it.
EMSCRIPTEN_KEEPALIVE const char* web_tables() {
    json j = {tables_text, sizeof tables_text, 0};
    put(j, "{\"answers\":[");
    for (const answer& a : answers) {
        int screen = 0;
        for (int first : screen_first_items) {
            screen += a.item >= first ? 1 : 0;
        }
        const double value = a.whole != nullptr ? default_answers.*a.whole
                                                : static_cast<double>(default_answers.story_height);
        put(j, "%s{\"item\":%d,\"field\":", a.item > 1 ? "," : "", a.item);
        put_string(j, a.field);
        put(j, ",\"words\":");
        put_string(j, a.words);
        put(j, ",\"range\":");
        put_default_range(j, uncertainties[a.item - 1].range);
        put(j, ",\"lower\":%d,\"upper\":%d,\"whole\":%s,\"screen\":%d,\"default\":%.17g", a.lower,
            a.upper, a.whole != nullptr ? "true" : "false", screen, value);
        const choice_list* c = find_choice_list(a.item);
        if (c != nullptr) {
            put(j, ",\"meanings\":[");
            for (int v = 0; v < c->count; ++v) {
                put(j, "%s", v > 0 ? "," : "");
                put_string(j, c->meanings[v]);
            }
            put(j, "]");
        }
        put(j, "}");
    }
    put(j, "],\"prices\":[");
    for (int i = 0; i < price_count; ++i) {
        const price_item& p = price_items[i];
        put(j, "%s{\"field\":", i > 0 ? "," : "");
        put_string(j, p.field);
        put(j, ",\"words\":");
        put_string(j, p.words);
        put(j, ",\"unit\":");
        put_string(j, p.unit);
        put(j, ",\"lower\":%.17g,\"upper\":%.17g,\"default\":\"%g\"}", p.lower, p.upper,
            to_quoted(p, default_prices.*p.value));
    }
    put(j, "],\"economics\":[");
    for (int i = 0; i < economic_item_count; ++i) {
        const economic_item& e = economic_items[i];
        put(j, "%s{\"field\":", i > 0 ? "," : "");
        put_string(j, e.field);
        put(j, ",\"words\":");
        put_string(j, e.words);
        put(j, ",\"unit\":");
        put_string(j, e.unit);
        put(j, ",\"lower\":%.17g,\"upper\":%.17g,\"default\":\"%g\"}", e.lower, e.upper,
            e.default_value);
    }
    // the price sets, each with its fuel prices in their quoted units
    put(j, "],\"price_sets\":[");
    for (int i = 0; i < price_set_count; ++i) {
        prices from_set = default_prices;
        apply_price_set(price_sets[i], from_set);
        put(j, "%s{\"name\":", i > 0 ? "," : "");
        put_string(j, price_sets[i].name);
        put(j, ",\"words\":");
        put_string(j, price_sets[i].words);
        put(j, ",\"fuels\":{");
        for (int k = 0; k < 3; ++k) {
            put(j, "%s", k > 0 ? "," : "");
            put_string(j, price_items[k].field);
            put(j, ":\"%g\"", to_quoted(price_items[k], from_set.*price_items[k].value));
        }
        put(j, "}}");
    }
    // the income bands, from low, as --income names them
    put(j,
        "],\"incomes\":[{\"name\":\"low\",\"words\":\"low: below 80 %% of the area "
        "median income\"},{\"name\":\"moderate\",\"words\":\"moderate: 80 to 150 %%\"},"
        "{\"name\":\"high\",\"words\":\"high: above 150 %%\"}],\"rebates\":[");
    for (int i = 0; i < plan_measure_count; ++i) {
        put(j, "%s{\"field\":\"%s_rebate\",\"measure\":", i > 0 ? "," : "", plan_measure_name(i));
        put_string(j, plan_measure_name(i));
        put(j,
            ",\"words\":\"rebate for %s\",\"unit\":\"dollars\",\"lower\":0,"
            "\"upper\":%.17g,\"default\":\"\"}",
            plan_measure_words(i), most_typed_rebate);
    }
    put(j, "]}");
    return j.length < j.size ? tables_text : nullptr;
}

// Audits the house of `answers`, the seventeen answers in item order as they
// are stored (a whole-number answer taken toward zero, the story height in
// single precision), at `quoted`, the ten prices in the order of
// price_items, each in its quoted unit or NaN for its default. Renders the
// report and the page of a valid house. Returns the number of failures, 0 for
// a valid house.
EMSCRIPTEN_KEEPALIVE int web_audit(const double* answer_values, const double* quoted) {
    link survey = default_answers;
    for (const answer& a : answers) {
        const double v = answer_values[a.item - 1];
        if (a.whole != nullptr) {
            survey.*a.whole = whole_number(v);
        } else {
            survey.story_height = static_cast<float>(v);
        }
    }
    prices costs = default_prices;
    for (int i = 0; i < price_count; ++i) {
        if (!std::isnan(quoted[i])) {
            costs.*price_items[i].value = from_quoted(price_items[i], quoted[i]);
        }
    }
    // the price set's fuel prices, each fuel's own typed price over it, as
    // --prices and the fuel price options give them
    if (chosen_set != nullptr) {
        prices from_set = costs;
        apply_price_set(*chosen_set, from_set);
        for (int i = 0; i < 3; ++i) {
            if (std::isnan(quoted[i])) {
                costs.*price_items[i].value = from_set.*price_items[i].value;
            }
        }
    }
    request = default_house_request();
    request.price_set = chosen_set != nullptr ? chosen_set->name : nullptr;
    request.income = chosen_income;
    std::memcpy(request.rebates, chosen_rebates, sizeof chosen_rebates);
    request.answers = survey;
    request.costs = costs;
    request.terms = terms;
    request.calibrating = calibrating;
    request.ranges = uncertain;
    request.drawn = ranges_wanted::page;
    // the bills with the weather's degree days where a weather file was read
    degree_day_assignment what = {};
    request.bills = nullptr;
    if (bills_given && bills_message[0] == '\0') {
        request.bills = &bills;
        if (weather_given) {
            assign_degree_days(billed_in, 0, bills, weathered, what);
            request.bills = &weathered;
        }
    }
    const house_workspace space = {{drawn_houses, drawn_strata, drawn_figures, default_draws}};
    (void)audit_house(request, space, house);
    if (request.bills != nullptr && weather_given && house.audit.valid) {
        (void)describe_degree_days(what, weathered_words, sizeof weathered_words);
    }
    // the page is of the house that matches its bills; the report stays the
    // report of the answers as given, and bills refused leave the house as
    // it was given, its refusal told
    if (house.calibration_state == house_part::bills_refused) {
        const bill_refusal& why = house.calibrated.refusal;
        if (why.line > 0) {
            (void)std::snprintf(bills_message, sizeof bills_message, "bills line %ld: %s", why.line,
                                why.words);
        } else {
            (void)std::snprintf(bills_message, sizeof bills_message, "bills: %s", why.words);
        }
        request.bills = nullptr;
        (void)audit_house(request, space, house);
    }
    report_length = render_report(house.audit, report_text, sizeof report_text);
    // the ranges of the house shown: around the calibrated answers, at the
    // calibrated prices, where the bills calibrated it; a range that does
    // not hold its answer is named beside it
    const range_check& check = house.range_refusal;
    if (house.ranges_state == house_part::range_refused && check.item >= 1 &&
        range_messages[check.item - 1][0] == '\0') {
        (void)describe_range_check(check, house.answers, uncertain, range_messages[check.item - 1],
                                   sizeof range_messages[0]);
    }
    // the page, with its whiskers and its section on the ranges where they
    // were drawn: the program's --html page with --ranges, byte for byte
    page_length = render_page(house, page_text, sizeof page_text);
    return house.audit.valid ? 0 : house.audit.failure_count;
}

// Takes the ranges typed beside the answers: the `length` bytes at `text`, one
// line for each answer in item order, each "exact", LOW:HIGH values, -A:+B
// offsets or -A%:+B% percents, an empty line for the answer's default range.
// Returns how many lines are no range; each keeps its default, and
// web_range_failure names it.
EMSCRIPTEN_KEEPALIVE int web_set_ranges(const char* text, int length) {
    uncertain = default_range_input();
    int faults = 0;
    const char* at = text;
    const char* const end = text + (length > 0 ? length : 0);
    for (const answer& a : answers) {
        const char* line_end = static_cast<const char*>(std::memchr(at, '\n', end - at));
        if (line_end == nullptr) {
            line_end = end;
        }
        const char* from = at;
        const char* to = line_end;
        while (from < to && (*from == ' ' || *from == '\t')) {
            ++from;
        }
        while (to > from && (to[-1] == ' ' || to[-1] == '\t')) {
            --to;
        }
        char* message = range_messages[a.item - 1];
        message[0] = '\0';
        const auto n = static_cast<std::size_t>(to - from);
        const range_text_fault fault = n == 0
                                           ? range_text_fault::none
                                           : read_range_text(from, n, uncertain.ranges[a.item - 1]);
        if (fault != range_text_fault::none) {
            ++faults;
            (void)std::snprintf(message, sizeof range_messages[0],
                                fault == range_text_fault::offsets
                                    ? "item %d, %s: the offsets of a range hold the answer: "
                                      "the low one at most 0, the high one at least 0"
                                    : "item %d, %s: a range is exact, LOW:HIGH, -A:+B or "
                                      "-A%%:+B%%",
                                a.item, a.words);
        }
        at = line_end < end ? line_end + 1 : end;
    }
    return faults;
}

// Why the range typed beside answer `item` (1 to 17) is not taken, or does
// not hold the answer of the last audit; null where it is fine.
EMSCRIPTEN_KEEPALIVE const char* web_range_failure(int item) {
    if (item < 1 || item > answer_count) {
        return nullptr;
    }
    return range_messages[item - 1][0] != '\0' ? range_messages[item - 1] : nullptr;
}

// Sets the work plan's economics of the audits that follow from `values`,
// one per economic item in the order of economic_items, NaN for its default.
// Returns how many are not accepted; those keep their defaults, and
// web_economic_failure names them.
EMSCRIPTEN_KEEPALIVE int web_set_economics(const double* values) {
    int rejected = 0;
    terms = default_economics;
    for (int i = 0; i < economic_item_count; ++i) {
        const economic_item& e = economic_items[i];
        if (std::isnan(values[i])) {
            continue;
        }
        if (economic_accepted(e, values[i])) {
            terms.*e.value = values[i];
        } else {
            ++rejected;
        }
    }
    terms_accepted = rejected == 0;
    return rejected;
}

// Sets the price set (its index in price_sets, -1 for the built-in prices),
// the income band (1 low, 2 moderate, 3 high, 0 none) and the typed rebates
// (dollars for each plan measure in the plan's order, NaN for none) of the
// audits that follow. Returns how many rebates are not accepted; those are
// not given, and web_rebate_failure names them.
EMSCRIPTEN_KEEPALIVE int web_set_plan_choices(int set, int income, const double* rebates) {
    chosen_set = set >= 0 && set < price_set_count ? &price_sets[set] : nullptr;
    chosen_income =
        income >= 1 && income <= 3 ? static_cast<income_band>(income) : income_band::none;
    int refused = 0;
    for (int i = 0; i < plan_measure_count; ++i) {
        chosen_rebates[i] = {};
        if (std::isnan(rebates[i])) {
            continue;
        }
        if (typed_rebate_accepted(rebates[i])) {
            chosen_rebates[i] = {true, rebates[i]};
        } else {
            ++refused;
        }
    }
    return refused;
}

// Why `dollars` is not accepted as the rebate of plan measure `index`, or
// null where it is.
EMSCRIPTEN_KEEPALIVE const char* web_rebate_failure(int index, double dollars) {
    if (index < 0 || index >= plan_measure_count || std::isnan(dollars) ||
        typed_rebate_accepted(dollars)) {
        return nullptr;
    }
    (void)std::snprintf(message_text, sizeof message_text,
                        "rebate for %s: %g dollars is outside 0 to %.0f", plan_measure_words(index),
                        dollars, most_typed_rebate);
    return message_text;
}

// Why `value` is not accepted for economic item `index`, or null where it is.
EMSCRIPTEN_KEEPALIVE const char* web_economic_failure(int index, double value) {
    if (index < 0 || index >= economic_item_count || std::isnan(value) ||
        economic_accepted(economic_items[index], value)) {
        return nullptr;
    }
    (void)describe_economic(economic_items[index], value, message_text, sizeof message_text);
    return message_text;
}

// Reads the `length` bytes at `text` as the screens read a typed answer: the
// whole text one number, rounded once to single precision. NaN where it is
// not one number (the grammar has no NaN of its own).
EMSCRIPTEN_KEEPALIVE double web_read_answer(const char* text, int length) {
    float value = 0.0F;
    return length >= 0 && read_answer(text, static_cast<std::size_t>(length), value)
               ? static_cast<double>(value)
               : NAN;
}

// Reads the `length` bytes at `text` as the price options read a price, in
// its quoted unit; NaN where the whole text is not one number.
EMSCRIPTEN_KEEPALIVE double web_read_price(const char* text, int length) {
    double value = 0.0;
    return length >= 0 && read_price(text, static_cast<std::size_t>(length), value) ? value : NAN;
}

// The report of the last valid audit, or null.
EMSCRIPTEN_KEEPALIVE const char* web_report() { return report_length >= 0 ? report_text : nullptr; }

// The last valid audit as a new HPXML document, as --hpxml-out writes it,
// created at `created` ("2026-12-24T10:00:00", UTC); null for an invalid
// audit. The text lives until the next call.
#define THERMOPT_TEXT(x) #x
#define THERMOPT_VERSION_TEXT(x) THERMOPT_TEXT(x)
EMSCRIPTEN_KEEPALIVE const char* web_hpxml(const char* created) {
    static char* text = nullptr;
    hpxml_writing w = {};
    w.created = created;
    w.version = THERMOPT_VERSION_TEXT(THERMOPT_WEB_VERSION);
    // the document holds the house as audited: calibrated where it was,
    // with its bills as its Consumption
    const long n = render_hpxml(w, request, house, nullptr, 0, nullptr, 0);
    if (n < 0) {
        return nullptr;
    }
    std::free(text);
    text = static_cast<char*>(std::malloc(static_cast<std::size_t>(n) + 1));
    if (text == nullptr ||
        render_hpxml(w, request, house, text, static_cast<std::size_t>(n) + 1, nullptr, 0) != n) {
        return nullptr;
    }
    return text;
}

// The page of the last valid audit, or null.
EMSCRIPTEN_KEEPALIVE const char* web_page() { return page_length >= 0 ? page_text : nullptr; }

// The message of failure `index` of the last audit, or null.
EMSCRIPTEN_KEEPALIVE const char* web_failure(int index) {
    return describe_failure(house.audit, index, message_text, sizeof message_text) >= 0
               ? message_text
               : nullptr;
}

// Where failure `index` of the last audit belongs: its item (13 for closed
// rooms that take the whole heated area, which belong beside item 6 as
// well), or 100 plus the index of its price; -1 when there is no such failure.
EMSCRIPTEN_KEEPALIVE int web_failure_place(int index) {
    const audit_result& result = house.audit;
    if (index < 0 || index >= result.failure_count || result.valid) {
        return -1;
    }
    const failure& f = result.failures[index];
    return f.item != 0 ? f.item : 100 + f.price;
}

// Whether failure `index` is the closed rooms taking the whole heated area.
EMSCRIPTEN_KEEPALIVE int web_failure_no_area(int index) {
    const audit_result& result = house.audit;
    return index >= 0 && index < result.failure_count && result.failures[index].no_heated_area;
}
}
