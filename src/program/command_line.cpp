// Options in the GNU style: long ones with --opt=value or --opt value, short
// ones, and -- to end them.
#include "command_line.h"

#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "number.h"
#include "pcshell.h"
#include "range_text.h"
#include "report_file.h"
#include "shown_text.h"
#include "thermopt/calibration.h"

#ifndef THERMOPT_VERSION
#error "THERMOPT_VERSION is set by the build"
#endif

namespace thermopt {

namespace {

// Turns the command line into the `options` a run works from, and prints the help text and the
// mistakes. parse_command_line lets getopt_long walk argv and hands most valued options to a take_
// helper, which reads the text, checks it and stores it in `chosen`. The helpers answer -1 to go
// on or an exit status once the mistake is told, and the caller passes that status straight up.
// Rules between options wait until the whole line is read, so the order of options does not matter
// to them. refuse_shared_files then works on the filled `options` and compares the files they
// name.
char program_name[] = "thermopt";

// Printed with fputs, so a percent sign stands single here, unlike in economics_head, which is a
// printf format. Its last lines open the list of prices, which print_usage goes on to fill from
// price_items.
const char usage_head[] =
    "Usage: thermopt [OPTION]...\n"
    "  or:  thermopt --batch FILE [--format csv|jsonl] [-o FILE]\n"
    "  or:  thermopt --hpxml=FILE [--building=ID] [OPTION]...\n"
    "  or:  thermopt --hpxml-csv [--building=ID] FILE...\n"
    "  or:  thermopt --bills=FILE [--calibrated-report[=FILE]] [OPTION]...\n"
    "Audit the heating of one single-family house: review seventeen survey answers\n"
    "on three text screens, then get the seasonal heat losses, the heating cost\n"
    "and seven retrofit measures in a report, printout.txt in the current\n"
    "directory.\n"
    "\n"
    "  -o, --report=FILE  write the report to FILE instead of printout.txt;\n"
    "                     - writes it to standard output\n"
    "      --html=FILE    also write the report as a web page to FILE\n"
    "      --batch=FILE   audit one house per row of the CSV file FILE (- for\n"
    "                     standard input), one result row each on standard output\n"
    "                     or in the -o FILE; no screens\n"
    "      --format=FMT   results of --batch as csv (the default) or jsonl\n"
    "      --ranges       each figure also as its 10th, 50th and 90th percentile over\n"
    "                     houses drawn around the answers: on the --html page and\n"
    "                     standard error, or with --batch in columns of each row\n"
    "      --range=FIELD=LOW:HIGH  the range of an answer for --ranges: values\n"
    "                     (4:8, not with --batch), offsets from the answer (-2:+2,\n"
    "                     both signed), percents of it (-10%:+10%), or exact; a\n"
    "                     batch row's own values in the columns FIELD_low, FIELD_high\n"
    "      --draws=N      houses drawn for --ranges (1000; 100 to 100000)\n"
    "      --jobs=N       threads for --batch --ranges (every core by default)\n"
    "      --hpxml=FILE   start the screens from the answers of the HPXML document\n"
    "                     FILE; the answers it does not give, and those a rule\n"
    "                     made, are listed on standard error after the run\n"
    "      --building=ID  read the building whose BuildingID id is ID (the first\n"
    "                     single-family detached one, else attached, by default)\n"
    "      --answers=FIELD=VALUE,...\n"
    "                     start the screens from these answers, by the batch's\n"
    "                     field names (after --hpxml, over its answers)\n"
    "      --hpxml-csv    write the batch's CSV input for the HPXML documents\n"
    "                     FILE... on standard output, one row each with the file\n"
    "                     name as its id\n"
    "      --hpxml-out=FILE  also write the audit as an HPXML document to FILE: the\n"
    "                     --hpxml document with thermopt's extension added, or a new\n"
    "                     one\n"
    "      --hpxml-out-dir=DIR  with --batch: one HPXML document per audited row in\n"
    "                     DIR, which must be empty or new\n"
    "      --web          open the audit in a web browser (the file thermopt.html,\n"
    "                     which works offline) and print where the file is\n"
    "      --bills=FILE   calibrate the audit to the heating fuel's bills in the CSV\n"
    "                     file FILE (start,end,quantity,unit[,hdd65][,estimated]);\n"
    "                     with --batch, its id column gives each house its bills.\n"
    "                     The calibration is told on standard error\n"
    "      --ccf-therms=F the therms in one ccf of the bills (1.037)\n"
    "      --normal-hdd65=N  the house's own normal heating degree days at 65 F;\n"
    "                     the calibrated yearly figures are scaled to it\n"
    "      --measured=FIELD  an answer that was measured, never calibrated (drafts,\n"
    "                     attic_insulation_inches, ...); repeat it or list FIELD,FIELD\n"
    "      --calibrated-report[=FILE]  also write the report of the calibrated house\n"
    "                     to FILE (printout-calibrated.txt)\n"
    "      --weather=FILE the daily weather the bills were billed in (a CSV with\n"
    "                     DATE and HDD65, TMAX and TMIN, or TAVG, as Climate Data\n"
    "                     Online's daily summaries): each bill without hdd65 gets\n"
    "                     its days' degree days; with --batch, a station column\n"
    "                     picks each row's STATION\n"
    "      --weather-celsius  the weather file's temperatures are in C, not F\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "\n"
    "Prices in dollars, each with its default in brackets; with --batch, columns\n"
    "gas_price, electricity_price, oil_price and those named below set a row's own:\n";

// Printed last, again by fputs. The codes told here have to stay in step with the statuses the
// program returns, since nothing ties this text to them.
const char usage_tail[] =
    "\n"
    "Exit status:\n"
    "  0   the report was written (with --batch: every row audited)\n"
    "  1   an answer was out of range (with --batch: some row was not audited)\n"
    "  2   the report could not be written (or the page, an HPXML document)\n"
    "  3   standard input (with --batch: the input; with --hpxml: the document)\n"
    "      could not be read, or the document is not HPXML or has no such building;\n"
    "      or the --bills or --weather file could not be read\n"
    "  4   --web: the browser file could not be found\n"
    "  64  a usage error\n";

// Values for the options with no short letter. They start at 256, above every character code, so
// none can be taken for 'o', 'h' or 'V', or for the ':' and '?' that getopt returns for a mistake.
enum long_only {
    html_option = 256,
    batch_option,
    format_option,
    // The three fuels must stay together and in the order of price_items, because
    // parse_command_line finds the price by subtraction: oil_price_option is 261 and
    // gas_price_option 259, so oil is item 2.
    gas_price_option,
    electricity_price_option,
    oil_price_option,
    measure_cost_option,
    hpxml_option,
    answers_option,
    building_option,
    hpxml_csv_option,
    web_option,
    discount_rate_option,
    escalation_option,
    lifetime_option,
    ranges_option,
    range_option,
    draws_option,
    jobs_option,
    hpxml_out_option,
    hpxml_out_dir_option,
    bills_option,
    ccf_therms_option,
    normal_hdd65_option,
    measured_option,
    calibrated_report_option,
    weather_option,
    weather_celsius_option,
    prices_option,
    income_option,
    rebate_option,
    // the heating system's items, in the order of `economic_items`
    furnace_afue_option,
    // This run of seven options, from furnace_afue_option on, is turned into an index by its
    // distance from the first. An option put in between, or a change of order on one side alone,
    // would store values in the wrong economic item.
    heat_pump_cop47_option,
    heat_pump_cop17_option,
    heat_pump_cop5_option,
    heat_pump_capacity5_option,
    heat_pump_sizing_option,
    heat_pump_lockout_option,
};
// The index in `economic_items` of furnace_afue, the first heating system item.
constexpr int first_system_item = 2 + plan_measure_count;

// With a null flag in every entry, getopt_long returns the last field. 'o', 'h' and 'V' are shared
// with the short options, so both spellings reach the same case. The entry of nulls ends the table
// for getopt; getopt_mistake, which walks the entire array, skips it by its null name.
const option long_options[] = {
    {"report", required_argument, nullptr, 'o'},
    {"html", required_argument, nullptr, html_option},
    {"batch", required_argument, nullptr, batch_option},
    {"format", required_argument, nullptr, format_option},
    {"gas-price", required_argument, nullptr, gas_price_option},
    {"electricity-price", required_argument, nullptr, electricity_price_option},
    {"oil-price", required_argument, nullptr, oil_price_option},
    {"measure-cost", required_argument, nullptr, measure_cost_option},
    {"hpxml", required_argument, nullptr, hpxml_option},
    {"answers", required_argument, nullptr, answers_option},
    {"building", required_argument, nullptr, building_option},
    {"hpxml-csv", no_argument, nullptr, hpxml_csv_option},
    {"web", no_argument, nullptr, web_option},
    {"hpxml-out", required_argument, nullptr, hpxml_out_option},
    {"hpxml-out-dir", required_argument, nullptr, hpxml_out_dir_option},
    {"discount-rate", required_argument, nullptr, discount_rate_option},
    {"escalation", required_argument, nullptr, escalation_option},
    {"lifetime", required_argument, nullptr, lifetime_option},
    {"ranges", no_argument, nullptr, ranges_option},
    {"range", required_argument, nullptr, range_option},
    {"draws", required_argument, nullptr, draws_option},
    {"jobs", required_argument, nullptr, jobs_option},
    {"bills", required_argument, nullptr, bills_option},
    {"ccf-therms", required_argument, nullptr, ccf_therms_option},
    {"normal-hdd65", required_argument, nullptr, normal_hdd65_option},
    {"measured", required_argument, nullptr, measured_option},
    {"calibrated-report", optional_argument, nullptr, calibrated_report_option},
    {"weather", required_argument, nullptr, weather_option},
    {"weather-celsius", no_argument, nullptr, weather_celsius_option},
    {"prices", required_argument, nullptr, prices_option},
    {"income", required_argument, nullptr, income_option},
    {"rebate", required_argument, nullptr, rebate_option},
    {"furnace-afue", required_argument, nullptr, furnace_afue_option},
    {"heat-pump-cop47", required_argument, nullptr, heat_pump_cop47_option},
    {"heat-pump-cop17", required_argument, nullptr, heat_pump_cop17_option},
    {"heat-pump-cop5", required_argument, nullptr, heat_pump_cop5_option},
    {"heat-pump-capacity5", required_argument, nullptr, heat_pump_capacity5_option},
    {"heat-pump-sizing", required_argument, nullptr, heat_pump_sizing_option},
    {"heat-pump-lockout", required_argument, nullptr, heat_pump_lockout_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// A mistake on the command line: what it was (unless getopt has said so
// already), then where to read more.
// A text from the command line shows its control bytes escaped, as the
// batch's and the HPXML reader's messages do, so no argument can move the
// cursor or hide the message.
__attribute__((format(printf, 1, 2))) int usage_mistake(const char* format, ...) {
    // A null format leaves out the message and prints the pointer to --help alone.
    if (format != nullptr) {
        char message[1024];
        va_list args;
        va_start(args, format);
        // vsnprintf returns the length the full message would have had, even when it stops at the
        // buffer's 1023 characters; that length is what lets mark_cut know of a cut.
        mark_cut(message, sizeof message, std::vsnprintf(message, sizeof message, format, args));
        va_end(args);
        (void)std::fprintf(stderr, "%s: ", program_name);
        // Escaping comes after formatting, so it covers the arguments put into the message as well
        // as the fixed words.
        print_escaped(stderr, message);
        (void)std::fputc('\n', stderr);
    }
    (void)std::fprintf(stderr, "Try '%s --help' for more information.\n", program_name);
    // The status is the same for each mistake, so a caller can tell it and leave in one statement:
    // return usage_mistake(...).
    return usage_error;
}

// The first price of `price_items` that is a measure's cost.
constexpr int first_measure_cost = 3;
// The fuels' options, in the order of `price_items`.
const char* const fuel_options[first_measure_cost] = {
    "gas-price=DOLLARS", "electricity-price=DOLLARS", "oil-price=DOLLARS"};
// Printed once by print_usage, between the fuels' rows and the first measure's cost.
const char measure_cost_head[] =
    "      --measure-cost=NAME=DOLLARS  a measure's cost, NAME as in the fields\n"
    "                                   below without _cost:\n";

// A printf format: the two %g take the default discount rate and escalation, in that order, and a
// percent sign meant for the reader is written twice.
const char economics_head[] =
    "\n"
    "The work plan's economics, each with its default in brackets; with --batch,\n"
    "columns discount_rate, escalation and those named below set a row's own:\n"
    "      --discount-rate=PERCENT      real discount rate, %% a year (%g)\n"
    "      --escalation=PERCENT         real fuel price escalation, %% a year (%g)\n"
    "      --lifetime=NAME=YEARS        a measure's lifetime in whole years, NAME\n"
    "                                   as in the fields below without _lifetime:\n";

// Goes through fputs, not printf, so its percent signs are single; doubling them would show both.
const char system_head[] =
    "\n"
    "The new heating system the work plan weighs (a furnace or boiler, a heat\n"
    "pump), each with its default in brackets; with --batch, columns named as the\n"
    "options with _ for - (furnace_afue, ...) set a row's own:\n"
    "      --prices=SET             every house's fuel prices from a set, a fuel's\n"
    "                               own option over it: us-2022, the U.S. residential\n"
    "                               averages of 2022 (the measures' costs stay)\n"
    "      --income=BAND            the rebates for a household of income low (below\n"
    "                               80 % of the area median), moderate or high (above\n"
    "                               150 %); without it, no rebate\n"
    "      --rebate=NAME=DOLLARS    what a programme pays for one measure, NAME as\n"
    "                               for --lifetime: 0 to 1000000, paid up to its\n"
    "                               cost in place of the statute's share; once for\n"
    "                               each measure, repeat it for others\n";

// The economics part of the usage text, from the table of economic items.
bool print_economics_usage() {
    // The code counts on a fixed layout of economic_items: the discount rate at 0, the escalation
    // at 1, then one lifetime for each measure of the plan, then the heating system from
    // first_system_item. take_lifetime and parse_command_line index the table by the same layout.
    const economic_item& rate = economic_items[0];
    const economic_item& escalation = economic_items[1];
    if (std::printf(economics_head, rate.default_value, escalation.default_value) < 0) {
        return false;
    }
    // The rows show the field names, from which the user drops _lifetime to get the NAME for
    // --lifetime.
    for (int i = 0; i < plan_measure_count; ++i) {
        const economic_item& life = lifetime_item(i);
        if (std::printf("        %-28s %g to %g %s (%g)\n", life.field, life.lower, life.upper,
                        life.unit, life.default_value) < 0) {
            return false;
        }
    }
    if (std::fputs(system_head, stdout) < 0) {
        return false;
    }
    // The options' names are made from the fields rather than written out, so the help follows the
    // table: furnace_afue is shown as --furnace-afue=N.
    for (int i = first_system_item; i < economic_item_count; ++i) {
        const economic_item& e = economic_items[i];
        char option[40] = "--";
        // Of the 40 bytes two hold the hyphens and one the end, which leaves 37 for the field;
        // strncat adds its end beyond the count it is given.
        std::strncat(option, e.field, sizeof option - 3);
        for (char* at = option; *at != '\0'; ++at) {
            *at = *at == '_' ? '-' : *at;
        }
        // The room left is counted anew from the text's present length, less one byte for the end.
        std::strncat(option, "=N", sizeof option - std::strlen(option) - 1);
        // An item marked zero_is_default has no single default to show, so its row names the
        // defaults by fuel, and those figures are fixed words here, not read from the table.
        const int n = e.zero_is_default
                          ? std::printf(
                                "      %-24s %s, %g to %g\n%31s(by fuel: gas 0.95, a gas boiler "
                                "0.90, oil 0.87)\n",
                                option, e.words, e.lower, e.upper, "")
                          : std::printf("      %-24s %s, %g to %g (%g)\n", option, e.words, e.lower,
                                        e.upper, e.default_value);
        if (n < 0) {
            return false;
        }
    }
    // A false from any of the steps above means standard output refused a write, and print_usage
    // turns it into report_not_written.
    return true;
}

// The usage text, with every price's default in the unit it is quoted in.
int print_usage() {
    // Each write is checked, so that help sent to a full disk or a closed output ends with a
    // failing status and not with 0.
    if (std::fputs(usage_head, stdout) < 0) {
        return report_not_written;
    }
    for (int i = 0; i < price_count; ++i) {
        const price_item& p = price_items[i];
        // Prices are kept in the model's unit and shown in the one they are quoted in; take_price
        // goes the other way with from_quoted. Printing the stored value directly would put a
        // figure beside a unit it is not in.
        const double quoted = to_quoted(p, default_prices.*p.value);
        // The heading belongs just before item 3, the first measure's cost. The index is tested
        // first, so fputs runs on that one pass.
        if (i == first_measure_cost && std::fputs(measure_cost_head, stdout) < 0) {
            return report_not_written;
        }
        // The fuels are options of their own and are shown with their dashes; the other items are
        // fields, shown bare, since they are given through --measure-cost.
        const int n = i < first_measure_cost
                          ? std::printf("      --%-25s  %s (%g)\n", fuel_options[i], p.unit, quoted)
                          : std::printf("        %-21s  %s (%g)\n", p.field, p.unit, quoted);
        if (n < 0) {
            return report_not_written;
        }
    }
    if (!print_economics_usage()) {
        return report_not_written;
    }
    // Standard output may hold text in its buffer, so a failed write can first show at the flush.
    // Without the fflush here the status could be report_written for text that never arrived.
    return std::fputs(usage_tail, stdout) < 0 || std::fflush(stdout) != 0 ? report_not_written
                                                                          : report_written;
}

// Takes the value `text` given for economic_items[index], named on the
// command line as `option`. Returns -1, or the exit status of a usage error,
// which it has told.
int take_economic(const char* option, int index, const char* text, options& chosen) {
    // Reads, checks, then stores: `chosen` is touched only once the value has passed both tests.
    // The member pointer e.value picks the field of chosen.terms, so one function serves the
    // rates, the lifetimes and the heating system.
    const economic_item& e = economic_items[index];
    double value = 0.0;
    if (!read_price(text, std::strlen(text), value)) {
        char shown[68];
        return usage_mistake("%s: '%s' is not a number", option, cut_to(text, 64, shown));
    }
    if (!economic_accepted(e, value)) {
        char what[256];
        // The option's name goes in first and n is where the description follows it. The count can
        // serve as an offset because the prefix fits: the longest option passed in comes from a
        // 64-byte buffer, so n is at most 65 of the 256 bytes.
        const int n = std::snprintf(what, sizeof what, "%s: ", option);
        (void)describe_economic(e, value, what + n, sizeof what - static_cast<std::size_t>(n));
        return usage_mistake("%s", what);
    }
    chosen.terms.*e.value = value;
    return -1;
}

// Takes --answers=FIELD=VALUE,...: each value read as the screens read a
// typed one, and stored as the screens store it.
int take_answers(const char* text, options& chosen) {
    // Walks the list without changing it: each piece is known by its start and length, as argv's
    // text has no end mark at the commas. In "drafts=2,..." the piece is 8 long, the name 6 and
    // the value 8 - 6 - 1 = 1.
    char shown[68];
    for (const char* at = text;;) {
        const char* end = std::strchr(at, ',');
        const std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - at) : std::strlen(at);
        const char* equals = at;
        // The search stops at the piece's end. Looking through the rest of the text would let a
        // piece without '=' borrow the sign of a later one, as in "drafts,x=3".
        while (equals < at + length && *equals != '=') {
            ++equals;
        }
        // An empty piece ends up here too, so a trailing comma or two commas in a row are refused.
        // The message shows the option's text from its start, not the piece alone.
        if (equals == at + length) {
            return usage_mistake("--answers: '%s' is not FIELD=VALUE", cut_to(text, 64, shown));
        }
        const std::size_t name_length = static_cast<std::size_t>(equals - at);
        int found = -1;
        for (int i = 0; i < answer_count && found < 0; ++i) {
            const char* field = answers[i].field;
            // The lengths must agree before the characters are compared; strncmp alone would
            // accept a name that is only the beginning of a field.
            found = std::strlen(field) == name_length && std::strncmp(field, at, name_length) == 0
                        ? i
                        : -1;
        }
        if (found < 0) {
            char name[68];
            // A name of 64 bytes or more is shown in part: whole_characters says how much of the
            // first 64 bytes to keep. Then comes either the cut mark, 4 bytes with its end, or the
            // end alone. 64 + 4 is the buffer's 68, so the two sizes must change together.
            const std::size_t kept = name_length < 64 ? name_length : whole_characters(at, 64);
            std::memcpy(name, at, kept);
            std::memcpy(name + kept, kept < name_length ? cut_mark : "",
                        kept < name_length ? 4 : 1);
            return usage_mistake("--answers: unknown answer '%s'", name);
        }
        float value = 0.0F;
        // What is left of the piece after the name and the '='. The length has to be passed on,
        // because the value may be followed by a comma and the next answer.
        const std::size_t value_length = length - name_length - 1;
        if (!read_answer(equals + 1, value_length, value)) {
            char typed[68];
            // Cut in the same way as the name above, and copied out for the same reason: a value
            // inside the list has no end of its own to print up to.
            const std::size_t kept =
                value_length < 64 ? value_length : whole_characters(equals + 1, 64);
            std::memcpy(typed, equals + 1, kept);
            std::memcpy(typed + kept, kept < value_length ? cut_mark : "",
                        kept < value_length ? 4 : 1);
            return usage_mistake("--answers: %s: '%s' is not a number", answers[found].field,
                                 typed);
        }
        // A field given twice keeps its last value, in one list or over several --answers, as
        // nothing looks at whether `given` was already set.
        chosen.typed.given[found] = true;
        chosen.typed.values[found] = value;
        if (end == nullptr) {
            return -1;
        }
        // Goes on after the comma. A comma at the very end leaves an empty piece, which the next
        // turn refuses.
        at = end + 1;
    }
}

// Takes --lifetime=NAME=YEARS.
int take_lifetime(const char* text, options& chosen) {
    // The first '=' parts the name from the years; take_economic then reads all that follows it,
    // so a second '=' becomes part of the number's text.
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr) {
        char shown[68];
        return usage_mistake("--lifetime: '%s' is not NAME=YEARS", cut_to(text, 64, shown));
    }
    const std::size_t name_length = static_cast<std::size_t>(equals - text);
    for (int i = 0; i < plan_measure_count; ++i) {
        const char* name = plan_measure_name(i);
        if (std::strlen(name) == name_length && std::strncmp(name, text, name_length) == 0) {
            char option[64];
            (void)std::snprintf(option, sizeof option, "--lifetime=%s", name);
            // The lifetimes follow the two rates in economic_items, hence 2 + i. The option is
            // passed with the measure's name, so that a message about the value says which
            // lifetime was meant.
            return take_economic(option, 2 + i, equals + 1, chosen);
        }
    }
    char name[68];
    // The name is copied out because the typed text runs on with '=' and the years, and is cut at
    // 64 bytes with the mark as in take_answers.
    const std::size_t kept = name_length < 64 ? name_length : whole_characters(text, 64);
    std::memcpy(name, text, kept);
    std::memcpy(name + kept, kept < name_length ? cut_mark : "", kept < name_length ? 4 : 1);
    return usage_mistake("--lifetime: unknown measure '%s'", name);
}

// Takes the price `text` quoted for price_items[index], named on the command
// line as `option`. Returns -1, or the exit status of a usage error, which it
// has told.
int take_price(const char* option, int index, const char* text, options& chosen) {
    const price_item& p = price_items[index];
    double quoted = 0.0;
    if (!read_price(text, std::strlen(text), quoted)) {
        char shown[68];
        return usage_mistake("%s: '%s' is not a number", option, cut_to(text, 64, shown));
    }
    // Converted before the check, because price_accepted and describe_price are given the price in
    // the model's unit. Passing them the quoted figure would test it against limits in another
    // unit.
    const double model = from_quoted(p, quoted);
    if (!price_accepted(p, model)) {
        char what[256];
        const int n = std::snprintf(what, sizeof what, "%s: ", option);
        (void)describe_price(p, model, what + n, sizeof what - static_cast<std::size_t>(n));
        return usage_mistake("%s", what);
    }
    // Reached only by an accepted price. A later option for the same price overwrites it, so the
    // last one counts.
    chosen.costs.*p.value = model;
    return -1;
}

// Takes --measure-cost=NAME=DOLLARS.
int take_measure_cost(const char* text, options& chosen) {
    const char* equals = std::strchr(text, '=');
    if (equals == nullptr) {
        char shown[68];
        return usage_mistake("--measure-cost: '%s' is not NAME=DOLLARS", cut_to(text, 64, shown));
    }
    const std::size_t name_length = static_cast<std::size_t>(equals - text);
    // Starting after the fuels keeps them out of --measure-cost; they have options of their own.
    for (int i = first_measure_cost; i < price_count; ++i) {
        const char* field = price_items[i].field;  // the measure's name, then _cost
        // The 5 is the length of "_cost". Only the part before it is compared, so the test rests
        // on every field from first_measure_cost on ending in those five characters: a name of 10
        // fits a field of 15.
        if (std::strlen(field) == name_length + 5 && std::strncmp(field, text, name_length) == 0) {
            char option[64];
            (void)std::snprintf(option, sizeof option, "--measure-cost=%.*s",
                                static_cast<int>(name_length), text);
            return take_price(option, i, equals + 1, chosen);
        }
    }
    char name[68];
    const std::size_t kept = name_length < 64 ? name_length : whole_characters(text, 64);
    std::memcpy(name, text, kept);
    std::memcpy(name + kept, kept < name_length ? cut_mark : "", kept < name_length ? 4 : 1);
    return usage_mistake("--measure-cost: unknown measure '%s'", name);
}

// Takes --rebate=NAME=DOLLARS: one measure's typed rebate, once.
int take_rebate(const char* text, options& chosen) {
    const char* equals = std::strchr(text, '=');
    char shown[68];
    if (equals == nullptr) {
        return usage_mistake("--rebate: '%s' is not NAME=DOLLARS", cut_to(text, 64, shown));
    }
    const std::size_t name_length = static_cast<std::size_t>(equals - text);
    for (int i = 0; i < plan_measure_count; ++i) {
        const char* name = plan_measure_name(i);
        // Measures with another name are passed over; once one matches, the rest of the body ends
        // in a return, so the lines after the loop are reached only by an unknown name.
        if (std::strlen(name) != name_length || std::strncmp(name, text, name_length) != 0) {
            continue;
        }
        const char* given = equals + 1;
        double dollars = 0.0;
        if (!read_price(given, std::strlen(given), dollars)) {
            return usage_mistake("--rebate=%s: '%s' is not a number", name,
                                 cut_to(given, 64, shown));
        }
        // The message repeats the amount as typed, not as read, so the user sees their own text
        // beside the limit.
        if (!typed_rebate_accepted(dollars)) {
            return usage_mistake("--rebate=%s: %s dollars is outside 0 to %.0f", name,
                                 cut_to(given, 64, shown), most_typed_rebate);
        }
        // Unlike the other figures, where the last one counts, a second rebate for one measure is
        // refused. The number and its range are checked first, so a bad second amount is told as
        // such.
        if (chosen.rebates[i].given) {
            return usage_mistake("--rebate=%s: given twice", name);
        }
        chosen.rebates[i] = {true, dollars};
        return -1;
    }
    char name[68];
    const std::size_t kept = name_length < 64 ? name_length : whole_characters(text, 64);
    std::memcpy(name, text, kept);
    std::memcpy(name + kept, kept < name_length ? cut_mark : "", kept < name_length ? 4 : 1);
    return usage_mistake("--rebate: unknown measure '%s'", name);
}

// The mistake getopt found (':' for a missing value, '?' for the rest), in
// its own GNU words, `typed` being the argument where it was found.
int getopt_mistake(int c, const char* typed) {
    char shown[260];
    // getopt leaves the option's value in optopt. Long options are 256 and up, but --report shares
    // 'o' with -o, so the letter alone does not tell them apart; the second character of the typed
    // text does. "-o" gets the short wording, "--report" the one below.
    if (c == ':' && optopt != 0 && optopt < 128 && typed[1] != '-') {
        return usage_mistake("option requires an argument -- '%c'", optopt);
    }
    if (c == ':') {
        return usage_mistake("option '%s' requires an argument", cut_to(typed, 256, shown));
    }
    // the name typed, without a value
    const char* name = typed[0] == '-' && typed[1] == '-' ? typed + 2 : nullptr;
    // Only the part before '=' is the name: for "--vers=1" it is "vers", 4 long.
    const std::size_t length = name != nullptr ? std::strcspn(name, "=") : 0;
    // For a long option, getopt sets optopt to its value when it knew the option but not what to
    // do with the '=' text, and to 0 when it could not settle on one. So a nonzero optopt here
    // means a value given to an option that takes none.
    if (name != nullptr && optopt != 0) {
        for (const option& o : long_options) {
            // Looking the option up by value gives its full name even if it was shortened:
            // "--vers=1" is told as '--version'.
            if (o.name != nullptr && o.val == optopt && std::strncmp(o.name, name, length) == 0) {
                return usage_mistake("option '--%s' doesn't allow an argument", o.name);
            }
        }
    }
    if (name == nullptr || optopt != 0) {
        // A character that cannot be printed plainly is shown as '?'.
        return usage_mistake("invalid option -- '%c'", optopt > 32 && optopt < 127 ? optopt : '?');
    }
    // a beginning of several options' names
    char possibilities[512] = "";
    // getopt does not say whether a long name was unknown or fitted several options, so the
    // matches are counted here: "--heat" is the beginning of six names and is ambiguous, while a
    // name that begins none is unrecognized.
    int matches = 0;
    for (const option& o : long_options) {
        if (o.name != nullptr && std::strncmp(o.name, name, length) == 0) {
            // Each name is added after those already there, with only the room left given to
            // snprintf, so a long list is cut at the buffer's end and not written past it.
            const std::size_t used = std::strlen(possibilities);
            (void)std::snprintf(possibilities + used, sizeof possibilities - used, " '--%s'",
                                o.name);
            ++matches;
        }
    }
    if (matches > 1) {
        char typed_name[68];
        const std::size_t kept = length < 64 ? length : 64;
        // The 2 is for the leading dashes, which `length` leaves out: "--heat=5" copies 4 + 2
        // characters and shows '--heat'. At most 66 are copied, which leaves room for the end.
        std::memcpy(typed_name, typed, kept + 2);
        typed_name[kept + 2] = '\0';
        return usage_mistake("option '%s' is ambiguous; possibilities:%s", typed_name,
                             possibilities);
    }
    return usage_mistake("unrecognized option '%s'", cut_to(typed, 256, shown));
}

// A whole number of `text` from lower to upper for option `option`.
int take_count(const char* option, const char* text, long lower, long upper, int& value) {
    // strtol does not clear errno, so it is set to 0 first; otherwise an old error would look like
    // an overflow of this number.
    char* end = nullptr;
    errno = 0;
    const long n = std::strtol(text, &end, 10);
    // Four refusals: no number at all, text after it, a number too large for long, and a first
    // character that is not a digit. The last is needed because strtol itself skips leading spaces
    // and takes a sign, so " 5" and "+5" would pass.
    if (end == text || *end != '\0' || errno != 0 || !is_digit(static_cast<unsigned char>(*text))) {
        char what[160];
        (void)std::snprintf(what, sizeof what, "%s: '%.64s' is not a whole number", option, text);
        // Passed as an argument to "%s": the text already holds what the user typed, and a percent
        // sign in it must not be read as a format.
        return usage_mistake("%s", what);
    }
    if (n < lower || n > upper) {
        char what[160];
        (void)std::snprintf(what, sizeof what, "%s: %ld is outside %ld to %ld", option, n, lower,
                            upper);
        return usage_mistake("%s", what);
    }
    // The narrowing is sound only while `upper` fits an int, which a new caller has to keep to.
    value = static_cast<int>(n);
    return -1;
}

// Takes --range=FIELD=RANGE: exact, LOW:HIGH values, -A:+B offsets or -A%:+B%.
int take_range(const char* text, options& chosen) {
    // Without an '=' the entire text is taken for the field's name and the range handed on is
    // empty. An unknown name is therefore told first, whether or not a range came with it.
    const char* equals = std::strchr(text, '=');
    const std::size_t name_length =
        equals == nullptr ? std::strlen(text) : static_cast<std::size_t>(equals - text);
    int found = -1;
    for (int i = 0; i < answer_count && found < 0; ++i) {
        if (std::strlen(answers[i].field) == name_length &&
            std::strncmp(answers[i].field, text, name_length) == 0) {
            found = i;
        }
    }
    char what[256];
    if (found < 0) {
        (void)std::snprintf(what, sizeof what, "--range: unknown answer '%.*s'",
                            static_cast<int>(name_length < 64 ? name_length : 64), text);
        return usage_mistake("%s", what);
    }
    const char* given = equals == nullptr ? "" : equals + 1;
    // read_range_text is given the answer's own entry in chosen.uncertain to fill, so nothing is
    // copied afterwards; its result says only which of the two mistakes to tell.
    const range_text_fault fault =
        read_range_text(given, std::strlen(given), chosen.uncertain.ranges[found]);
    if (fault == range_text_fault::form) {
        (void)std::snprintf(what, sizeof what,
                            "--range=%s: '%.64s' is not LOW:HIGH, -A:+B, -A%%:+B%% or exact",
                            answers[found].field, given);
        return usage_mistake("%s", what);
    }
    // Told apart from a malformed range: the text could be read, but the offsets lie to one side
    // of the answer, as +1:+2 would.
    if (fault == range_text_fault::offsets) {
        (void)std::snprintf(what, sizeof what,
                            "--range=%s: the offsets %.64s do not hold the answer (the low one is "
                            "at most 0, the high one at least 0)",
                            answers[found].field, given);
        return usage_mistake("%s", what);
    }
    return -1;
}

// Takes a figure of the calibration's options, which must lie in lower to upper.
int take_figure(const char* option, const char* text, double lower, double upper, double& value) {
    double figure = 0.0;
    char what[160];
    if (!read_price(text, std::strlen(text), figure)) {
        (void)std::snprintf(what, sizeof what, "%s: '%.64s' is not a number", option, text);
        return usage_mistake("%s", what);
    }
    // Written as "not inside" rather than "outside", so that a NaN, for which both comparisons are
    // false, is refused as well.
    if (!(figure >= lower && figure <= upper)) {
        (void)std::snprintf(what, sizeof what, "%s: %.64s is outside %g to %g", option, text, lower,
                            upper);
        return usage_mistake("%s", what);
    }
    value = figure;
    return -1;
}

// Takes --measured=FIELD[,FIELD]...
int take_measured(const char* text, options& chosen) {
    for (const char* at = text;;) {
        const char* comma = std::strchr(at, ',');
        const std::size_t length =
            comma != nullptr ? static_cast<std::size_t>(comma - at) : std::strlen(at);
        char field[40];
        // The field is copied to give it an end, since a comma may follow it. 39 characters is the
        // most that fits with that end, and anything longer is refused before the copy.
        if (length >= sizeof field) {
            return usage_mistake("--measured: '%s' is no answer's field", text);
        }
        std::memcpy(field, at, length);
        field[length] = '\0';
        // measure_answer both looks the field up and marks it in chosen.measured. Fields before a
        // wrong one are already marked by then, which does no harm as the caller returns the
        // mistake.
        if (!measure_answer(chosen.measured, field)) {
            char what[96];
            (void)std::snprintf(what, sizeof what, "--measured: '%s' is no answer's field", field);
            return usage_mistake("%s", what);
        }
        if (comma == nullptr) {
            return -1;
        }
        at = comma + 1;
    }
}

// The options that take one file's name, but -o and --calibrated-report.
struct file_option {
    int value;  // getopt's
    const char* name;
    // A pointer to the member of `options` that receives the name, so that one case in
    // parse_command_line can store all of these.
    const char* options::*file;
};
// Every option whose case label shares the table lookup in parse_command_line needs a row here, as
// that search has no other end.
const file_option file_options[] = {
    {html_option, "--html", &options::html},
    {batch_option, "--batch", &options::batch},
    {hpxml_option, "--hpxml", &options::hpxml},
    {hpxml_out_option, "--hpxml-out", &options::hpxml_out},
    {hpxml_out_dir_option, "--hpxml-out-dir", &options::hpxml_out_dir},
    {bills_option, "--bills", &options::bills},
    {weather_option, "--weather", &options::weather},
};

// An option's file given as "", which names no file: refused before any
// file is looked at, rather than taken for a missing file or option.
int empty_file_name(const char* option) { return usage_mistake("%s: empty file name", option); }

}  // namespace

// Returns -1 when the run should go on, otherwise the exit status to end with: a mistake already
// told, or the outcome of --help or --version. `chosen` comes in with its defaults, which options
// not given leave as they are. It keeps pointers into argv for file names, the building and the
// documents, so argv must outlive it. argv[0] is replaced for good, which is why program_name is a
// writable array.
int parse_command_line(int argc, char** argv, options& chosen) {
    // getopt names the program as the first argument does; the messages name
    // it as the user knows it, whatever path started it. getopt moves the
    // operands after the options in argv itself, so that the documents of
    // --hpxml-csv are the arguments from optind on, however they were mixed
    // with the options.
    argv[0] = program_name;

    // Both are only noted during the scan, so a mistake elsewhere in the options or an extra
    // operand is told before any help is printed.
    bool help = false;
    bool version = false;
    bool format_chosen = false;
    bool range_chosen = false;  // --range, --draws or --jobs
    bool jobs_chosen = false;
    opterr = 0;  // its mistakes are named below, with their control bytes escaped
    // The scan starts after the program's name; `before` below takes its first value from here.
    optind = 1;
    bool other_option = false;                 // one that --web has no use for
    bool calibration_option = false;           // one that --bills has a use for
    bool fuel_given[first_measure_cost] = {};  // a fuel's own price option
    chosen.typed.argc = argc;
    chosen.typed.argv = argv;
    chosen.typed.left_out_count = 0;
    for (int c, before = optind;
         (c = getopt_long(argc, argv, ":o:hV", long_options, nullptr)) != -1; before = optind) {
        if (c == hpxml_option || c == building_option || c == answers_option) {
            // the answers a restart gives in full take their place
            if (chosen.typed.left_out_count < options::answers_given::most_left_out) {
                // The arguments this option took, from `before` up to but not including optind:
                // "--building B1" as the first two arguments gives 1 and 3, while "--building=B1"
                // gives 1 and 2.
                chosen.typed.left_out[chosen.typed.left_out_count][0] = before;
                chosen.typed.left_out[chosen.typed.left_out_count][1] = optind;
            }
            // Counted even when the list is full, so a count above most_left_out shows that some
            // were not recorded.
            ++chosen.typed.left_out_count;
        }
        other_option = other_option || (c != 'h' && c != 'V' && c != web_option);
        switch (c) {
        case 'o':
            if (optarg[0] == '\0') {
                return empty_file_name(std::strncmp(argv[optind - 1], "--", 2) == 0 ? "--report"
                                                                                    : "-o");
            }
            chosen.report = optarg;
            // chosen.report has a default name, so this flag is what tells a file the user asked
            // for from printout.txt. A batch writes to standard output without it, and --hpxml-csv
            // refuses it.
            chosen.report_chosen = true;
            break;
        case html_option:
        case batch_option:
        case hpxml_option:
        case hpxml_out_option:
        case hpxml_out_dir_option:
        case bills_option:
        case weather_option: {
            const file_option* o = file_options;
            // The search has no end test: it stops because each of the seven labels above has its
            // row in file_options. A label added without a row would run past the table.
            while (o->value != c) {
                ++o;
            }
            if (optarg[0] == '\0') {
                return empty_file_name(o->name);
            }
            chosen.*o->file = optarg;
            break;
        }
        case format_option:
            if (std::strcmp(optarg, "csv") == 0) {
                chosen.format = batch_format::csv;
            } else if (std::strcmp(optarg, "jsonl") == 0) {
                chosen.format = batch_format::jsonl;
            } else {
                char shown[68];
                return usage_mistake("invalid format '%s' (csv or jsonl)",
                                     cut_to(optarg, 64, shown));
            }
            // Noted apart from chosen.format, since asking for csv leaves the format as the
            // default does, and --format without --batch is refused either way.
            format_chosen = true;
            break;
        case gas_price_option:
        case electricity_price_option:
        case oil_price_option: {
            // the option is the price's field name, spelt with hyphens
            const int index = c - gas_price_option;
            char option[32] = "--";
            // The array starts with the two hyphens; strncat may add 29 characters and the end,
            // which makes 32. electricity_price becomes --electricity-price in the messages.
            std::strncat(option, price_items[index].field, sizeof option - 3);
            for (char* at = option; *at != '\0'; ++at) {
                *at = *at == '_' ? '-' : *at;
            }
            const int mistake = take_price(option, index, optarg, chosen);
            if (mistake >= 0) {
                return mistake;
            }
            // Remembered so that --prices, which is applied after the loop, does not replace it,
            // whichever of the two came first.
            fuel_given[index] = true;
            break;
        }
        case measure_cost_option: {
            const int mistake = take_measure_cost(optarg, chosen);
            if (mistake >= 0) {
                return mistake;
            }
            break;
        }
        case discount_rate_option:
        case escalation_option: {
            const bool rate = c == discount_rate_option;
            // The two rates sit at 0 and 1 of economic_items, the layout print_economics_usage
            // also counts on.
            const int mistake = take_economic(rate ? "--discount-rate" : "--escalation",
                                              rate ? 0 : 1, optarg, chosen);
            if (mistake >= 0) {
                return mistake;
            }
            break;
        }
        case lifetime_option: {
            const int mistake = take_lifetime(optarg, chosen);
            if (mistake >= 0) {
                return mistake;
            }
            break;
        }
        case answers_option: {
            const int mistake = take_answers(optarg, chosen);
            if (mistake >= 0) {
                return mistake;
            }
            break;
        }
        case building_option:
            chosen.building = optarg;
            break;
        case hpxml_csv_option:
            chosen.hpxml_csv = true;
            break;
        case web_option:
            chosen.web = true;
            break;
        case ranges_option:
            chosen.ranges = true;
            break;
        case range_option: {
            const int mistake = take_range(optarg, chosen);
            if (mistake >= 0) {
                return mistake;
            }
            range_chosen = true;
            break;
        }
        case draws_option: {
            const int mistake =
                take_count("--draws", optarg, min_draws, max_draws, chosen.uncertain.draws);
            if (mistake >= 0) {
                return mistake;
            }
            // Whether --ranges is there too cannot be known yet, as it may come later on the line;
            // the check is made after the loop.
            range_chosen = true;
            break;
        }
        case jobs_option: {
            // The upper limit is the size of the `threads` and `starts` arrays of row_work;
            // raising it here means enlarging them too.
            const int mistake = take_count("--jobs", optarg, 1, 1024, chosen.jobs);
            if (mistake >= 0) {
                return mistake;
            }
            range_chosen = true;
            jobs_chosen = true;
            break;
        }
        case ccf_therms_option:
        case normal_hdd65_option: {
            const bool ccf = c == ccf_therms_option;
            // One call serves both options. The last argument is a reference to the chosen member,
            // so take_figure writes straight into the right one, and the name, the limits and the
            // member must all follow the same choice.
            const int mistake = take_figure(ccf ? "--ccf-therms" : "--normal-hdd65", optarg,
                                            ccf ? ccf_therms_lower : normal_hdd65_lower,
                                            ccf ? ccf_therms_upper : normal_hdd65_upper,
                                            ccf ? chosen.ccf_therms : chosen.normal_hdd65);
            if (mistake >= 0) {
                return mistake;
            }
            calibration_option = true;
            break;
        }
        case measured_option: {
            const int mistake = take_measured(optarg, chosen);
            if (mistake >= 0) {
                return mistake;
            }
            calibration_option = true;
            break;
        }
        case calibrated_report_option: {
            // the optional FILE, as getopt found it after the option's '=';
            // the option alone names the file beside printout.txt
            const char* equals = std::strchr(argv[optind - 1], '=');
            // The file is optional, so getopt takes it only in the form --calibrated-report=FILE;
            // in "--calibrated-report out.txt" the second word is an operand. An '=' with nothing
            // after it is refused, while the option alone falls back on the default name.
            if (equals != nullptr && equals[1] == '\0') {
                return empty_file_name("--calibrated-report");
            }
            chosen.calibrated_report = equals != nullptr ? equals + 1 : "printout-calibrated.txt";
            calibration_option = true;
            break;
        }
        case weather_celsius_option:
            chosen.weather_celsius = true;
            break;
        case prices_option:
            // Only the name is checked and kept here. The prices are taken after the loop, once it
            // is known which fuels have an option of their own.
            if (price_set_named(optarg) == nullptr) {
                char shown[68];
                return usage_mistake("--prices: unknown price set '%s' (us-2022)",
                                     cut_to(optarg, 64, shown));
            }
            chosen.price_set = optarg;
            break;
        case income_option:
            chosen.income = income_band_named(optarg);
            // `none` is the answer for a word that is no band, so going without rebates is asked
            // for by leaving the option out, not by a word for it.
            if (chosen.income == income_band::none) {
                char shown[68];
                return usage_mistake("--income: '%s' is not low, moderate or high",
                                     cut_to(optarg, 64, shown));
            }
            break;
        case rebate_option: {
            const int mistake = take_rebate(optarg, chosen);
            if (mistake >= 0) {
                return mistake;
            }
            break;
        }
        case furnace_afue_option:
        case heat_pump_cop47_option:
        case heat_pump_cop17_option:
        case heat_pump_cop5_option:
        case heat_pump_capacity5_option:
        case heat_pump_sizing_option:
        case heat_pump_lockout_option: {
            // the option is the item's field name, spelt with hyphens
            const int index = first_system_item + (c - furnace_afue_option);
            char option[40] = "--";
            // The same spelling as in the help: heat_pump_cop47 becomes --heat-pump-cop47. Two
            // hyphens, up to 37 characters and the end fill the 40 bytes.
            std::strncat(option, economic_items[index].field, sizeof option - 3);
            for (char* at = option; *at != '\0'; ++at) {
                *at = *at == '_' ? '-' : *at;
            }
            const int mistake = take_economic(option, index, optarg, chosen);
            if (mistake >= 0) {
                return mistake;
            }
            break;
        }
        case 'h':
            help = true;
            break;
        case 'V':
            version = true;
            break;
        default:
            // The ':' and '?' of getopt. optind has already moved past the argument at fault, so
            // the one before it is the text to show.
            return getopt_mistake(c, argv[optind - 1]);
        }
    }
    // getopt has moved the operands behind the options by now, so whatever lies from optind on is
    // no option. Only --hpxml-csv has a use for it.
    if (optind < argc && !chosen.hpxml_csv) {
        char shown[260];
        return usage_mistake("extra operand '%s'", cut_to(argv[optind], 256, shown));
    }
    chosen.documents = argv + optind;
    chosen.document_count = argc - optind;
    for (int i = 0; i < chosen.document_count; ++i) {
        if (chosen.documents[i][0] == '\0') {
            return empty_file_name("--hpxml-csv");
        }
    }
    if (chosen.price_set != nullptr) {
        // the set's fuel prices, each fuel's own option over it
        prices from_set = chosen.costs;
        // The set is applied to a copy, from which only the three fuels are taken back; the
        // measures' costs in chosen.costs stay as they are. The lookup cannot fail here, because
        // the name was checked when --prices was read.
        apply_price_set(*price_set_named(chosen.price_set), from_set);
        for (int i = 0; i < first_measure_cost; ++i) {
            // With --gas-price=1.5 and --prices=us-2022 the gas price stays 1.5, while electricity
            // and oil come from the set.
            if (!fuel_given[i]) {
                chosen.costs.*price_items[i].value = from_set.*price_items[i].value;
            }
        }
    }
    for (int i = 0; i < first_measure_cost; ++i) {
        // Marks the fuels priced by their own option alone; one that came from a price set stays
        // unmarked.
        chosen.fuel_price_given[i] = fuel_given[i];
    }
    // Comes before the rules between options, so --help is answered even beside options that
    // cannot be used together, and ahead of --version when both are given.
    if (help) {
        return print_usage();
    }
    if (version) {
        const int n = std::printf(
            "thermopt %s\nA home-heating energy audit of one single-family "
            "house.\n",
            THERMOPT_VERSION);
        // Flushed and checked as in print_usage, so a version that could not be written does not
        // end in success.
        return n < 0 || std::fflush(stdout) != 0 ? report_not_written : report_written;
    }
    // Documents are tested as well, since an operand is no option and does not set other_option.
    // --help and --version do not count as other options, but both have returned by now.
    if (chosen.web && (other_option || chosen.document_count > 0)) {
        return usage_mistake("--web takes no other option%s", "");
    }
    if (chosen.batch != nullptr && chosen.html != nullptr) {
        return usage_mistake("--html cannot be used with --batch%s", "");
    }
    if (format_chosen && chosen.batch == nullptr) {
        return usage_mistake("--format needs --batch%s", "");
    }
    bool any_answer = false;
    for (const bool given : chosen.typed.given) {
        // `given` is looked through rather than a flag set in the loop, so this sees answers
        // however they were put in chosen.typed.
        any_answer = any_answer || given;
    }
    if (any_answer && (chosen.batch != nullptr || chosen.hpxml_csv)) {
        return usage_mistake("--answers is for the screens, not --batch or --hpxml-csv%s", "");
    }
    if (chosen.ranges && chosen.hpxml_csv) {
        return usage_mistake("--ranges cannot be used with --hpxml-csv%s", "");
    }
    // Refused instead of ignored, so that nobody takes a run without ranges for one that used
    // their --draws.
    if (range_chosen && !chosen.ranges) {
        return usage_mistake("--range, --draws and --jobs need --ranges%s", "");
    }
    // one house's draws take a moment on one thread
    if (jobs_chosen && chosen.batch == nullptr) {
        return usage_mistake("--jobs needs --batch: one house's draws run on one thread%s", "");
    }
    for (int i = 0; i < answer_count && chosen.batch != nullptr; ++i) {
        // Fixed values on the command line would give every row the same range whatever its
        // answer, whereas offsets and percents follow each row's own. Without --batch the loop's
        // condition ends it at once.
        if (chosen.uncertain.ranges[i].form == range_form::values) {
            return usage_mistake(
                "--range=%s: a batch's range is offsets (-2:+2) or percents (-10%%:+10%%); a "
                "row's own values go in the columns FIELD_low and FIELD_high",
                answers[i].field);
        }
    }
    if (chosen.hpxml != nullptr && chosen.batch != nullptr) {
        return usage_mistake("--hpxml cannot be used with --batch%s", "");
    }
    if (chosen.hpxml_csv) {
        // The results of --hpxml-csv take standard output for themselves, so every option that
        // names another source or place for the main output is turned away.
        if (chosen.hpxml != nullptr || chosen.batch != nullptr || chosen.html != nullptr ||
            chosen.report_chosen) {
            return usage_mistake(
                "--hpxml-csv writes the batch's input on standard output and "
                "takes no --hpxml, --batch, --html or -o%s",
                "");
        }
        if (chosen.document_count == 0) {
            return usage_mistake("--hpxml-csv needs the HPXML documents to read%s", "");
        }
    }
    // --hpxml is enough here because a document can bring bills of its own; whether it does is not
    // known until it is read.
    if (calibration_option && chosen.bills == nullptr && chosen.hpxml == nullptr) {
        return usage_mistake(
            "--ccf-therms, --normal-hdd65, --measured and --calibrated-report "
            "need --bills or --hpxml%s",
            "");
    }
    if (chosen.weather_celsius && chosen.weather == nullptr) {
        return usage_mistake("--weather-celsius needs --weather%s", "");
    }
    if (chosen.weather != nullptr && chosen.bills == nullptr && chosen.hpxml == nullptr) {
        return usage_mistake(
            "--weather gives bills their degree days: it needs --bills, or --hpxml with bills%s",
            "");
    }
    if (chosen.bills != nullptr && chosen.hpxml_csv) {
        return usage_mistake("--bills cannot be used with --hpxml-csv%s", "");
    }
    if (chosen.calibrated_report != nullptr && chosen.batch != nullptr) {
        return usage_mistake("--calibrated-report cannot be used with --batch%s", "");
    }
    if (chosen.hpxml_out != nullptr && (chosen.batch != nullptr || chosen.hpxml_csv)) {
        return usage_mistake(
            "--hpxml-out writes the document of one audited house (a batch writes its "
            "documents with --hpxml-out-dir)%s",
            "");
    }
    if (chosen.hpxml_out_dir != nullptr && chosen.batch == nullptr) {
        return usage_mistake("--hpxml-out-dir needs --batch%s", "");
    }
    // Both ways of reading an HPXML document can pick a building, so either one will do.
    if (chosen.building != nullptr && chosen.hpxml == nullptr && !chosen.hpxml_csv) {
        return usage_mistake("--building needs --hpxml or --hpxml-csv%s", "");
    }
    return -1;
}

namespace {

// One of the run's files as a message names it: its option and its name,
// or "standard output" alone for the batch's or --hpxml-csv's results.
void name_file(const named_file& f, char* text, std::size_t size) {
    if (std::strcmp(f.option, "standard output") == 0) {
        (void)std::snprintf(text, size, "%s", f.option);
    } else {
        (void)std::snprintf(text, size, "%s %s", f.option, f.name);
    }
}

}  // namespace

// Returns -1 when no two of the run's files get in each other's way, or the status of the mistake
// it has told. It has to run before any output is opened, as opening one for writing could already
// empty an input. --web takes no other option, so there is nothing to compare.
int refuse_shared_files(const options& chosen) {
    if (chosen.web) {
        return -1;
    }
    // the inputs, then the outputs in the order they are written
    const int most = 12 + chosen.document_count;
    // At most nine entries are added besides the documents: four inputs, the main output, three
    // more outputs and the folder. The 12 in `most` covers them, so up to four documents fit the
    // array on the stack and more go to the heap. Another call of `add` has to stay within that
    // 12, since `add` does not check the room.
    named_file small[16];
    named_file* files = most <= 16 ? small
                                   : static_cast<named_file*>(std::malloc(
                                         static_cast<std::size_t>(most) * sizeof(named_file)));
    if (files == nullptr) {
        return -1;  // no check without memory; each file is opened as ever
    }
    int count = 0;
    const auto add = [&](const char* option, const char* name, file_role role, bool dash) {
        // An option not given has a null name and takes no place in the list.
        if (name != nullptr) {
            files[count++] = {option, name, role, dash};
        }
    };
    // The inputs go in before the outputs, and the wording for one_file below leans on this: it
    // looks only at the role of `first` to see whether an input would be overwritten.
    add("--batch", chosen.batch, file_role::input, true);
    add("--bills", chosen.bills, file_role::input, true);
    add("--hpxml", chosen.hpxml, file_role::input, false);
    add("--weather", chosen.weather, file_role::input, false);
    for (int i = 0; i < chosen.document_count; ++i) {
        add("--hpxml-csv", chosen.documents[i], file_role::input, false);
    }
    // True for the runs whose main results go to standard output without being told to. They are
    // entered under the name "-", so that another output also given as "-" is found to clash with
    // them.
    const bool results_on_stdout =
        chosen.hpxml_csv || (chosen.batch != nullptr && !chosen.report_chosen);
    if (results_on_stdout) {
        add("standard output", "-", file_role::output, true);
    } else {
        // Without -o the default file is still compared, under the words "the report", as the user
        // typed no option to name it by.
        add(chosen.report_chosen ? "-o" : "the report", chosen.report, file_role::output, true);
    }
    add("--html", chosen.html, file_role::output, true);
    add("--hpxml-out", chosen.hpxml_out, file_role::output, true);
    add("--calibrated-report", chosen.calibrated_report, file_role::output, true);
    if (chosen.batch != nullptr) {
        // Entered with a role of its own, since the trouble with a folder is another file written
        // inside it, not only an equal name.
        add("--hpxml-out-dir", chosen.hpxml_out_dir, file_role::folder, false);
    }
    const file_clash_found found = find_file_clash(files, count);
    int status = -1;
    if (found.kind != file_clash::none) {
        const named_file& first = files[found.first];
        const named_file& second = files[found.second];
        // Names longer than the buffer are cut by snprintf, and usage_mistake cuts the finished
        // message once more at 1023 characters.
        char a[2048];
        char b[2048];
        name_file(first, a, sizeof a);
        name_file(second, b, sizeof b);
        switch (found.kind) {
        case file_clash::one_file:
            status =
                first.role == file_role::input
                    ? usage_mistake("%s would overwrite its input %s", b, a)
                    : usage_mistake("%s and %s name one file: each output needs its own", a, b);
            break;
        case file_clash::standard_output:
            status = usage_mistake("%s and %s cannot both write to standard output", a, b);
            break;
        case file_clash::standard_input:
            status = usage_mistake("%s and %s cannot share standard input", a, b);
            break;
        case file_clash::one_stream:
            status = usage_mistake("%s and %s cannot both read one stream", a, b);
            break;
        case file_clash::in_folder:
            status = usage_mistake(
                "%s would be written in the folder of %s, which holds the documents alone",
                first.role == file_role::folder ? b : a, first.role == file_role::folder ? a : b);
            break;
        // Ruled out by the test before the switch.
        case file_clash::none:
            break;
        }
    }
    // Only a list taken from the heap is released. The names in the message were copied into a and
    // b, and `first` and `second` point into the list, so this has to come after the switch.
    if (files != small) {
        std::free(files);
    }
    return status;
}

}  // namespace thermopt
