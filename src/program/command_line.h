// The command line: what a run is asked to do.
#ifndef THERMOPT_COMMAND_LINE_H
#define THERMOPT_COMMAND_LINE_H

#include <cstdint>

#include "thermopt/audit.h"
#include "thermopt/calibration.h"
#include "thermopt/house.h"
#include "thermopt/plan.h"
#include "thermopt/ranges.h"

namespace thermopt {

enum class batch_format { csv, jsonl };

struct options {
    const char* report = "printout.txt";  // "-" for standard output
    bool report_chosen = false;           // -o given (the batch then writes a file)
    const char* batch = nullptr;          // the CSV of houses, "-" for standard input
    batch_format format = batch_format::csv;
    const char* html = nullptr;      // the page beside the report
    prices costs = default_prices;   // of every house, unless a batch row gives its own
    const char* hpxml = nullptr;     // the HPXML document the screens start from
    const char* building = nullptr;  // the BuildingID id of the building to read
    bool hpxml_csv = false;          // the documents turned into the batch's input
    char** documents = nullptr;      // the operands of --hpxml-csv
    int document_count = 0;
    bool web = false;                     // open the browser file instead of an audit
    const char* hpxml_out = nullptr;      // the audit as an HPXML document
    const char* hpxml_out_dir = nullptr;  // with --batch: one HPXML document per valid row
    // --answers, and what a restart from the answers needs
    struct answers_given {
        // the command line as given, and the arguments of the options that a
        // restart from the answers leaves out (--hpxml, --building, --answers)
        char** argv = nullptr;
        int argc = 0;
        int left_out_count = 0;
        static constexpr int most_left_out = 32;
        int left_out[most_left_out][2] = {};  // from, to (past the last)
        // the answers the screens start from, over those of --hpxml
        float values[answer_count] = {};
        bool given[answer_count] = {};
    } typed;
    // the work plan's economics, of every house unless a batch row gives its own
    economics terms = default_economics;
    // --prices: the price set the fuel prices come from (a fuel's own price
    // option over it), or null for the built-in prices
    const char* price_set = nullptr;
    // the bills the audit is calibrated to, and how to read them
    const char* bills = nullptr;  // the CSV of bills
    double ccf_therms = 1.037;    // therms in one ccf of the bills
    double normal_hdd65 = 0.0;    // the house's normal degree days, 0 for none
    std::uint32_t measured = 0;   // answers locked: bit (item - 1)
    // --income: the household's income band for the rebates; none for no rebate
    income_band income = income_band::none;
    // --rebate=MEASURE=DOLLARS, by the plan's index of the measure
    typed_rebate rebates[plan_measure_count] = {};
    const char* calibrated_report = nullptr;  // the calibrated house's report, when asked
    const char* weather = nullptr;            // the daily weather the bills were billed in
    // the bills an HPXML document gave, named by the document, where --bills gives none
    const bill_set* document_bills = nullptr;
    const char* document_name = nullptr;
    // the weather station the HPXML document names, told beside the calibration
    const bill_station* document_station = nullptr;
    bill_fuel delivered = bill_fuel::oil;  // what fuel type 4 is, from an HPXML document
    bool heat_pump = false;                // from an HPXML document
    bool weather_celsius = false;          // the --weather file's temperatures in C
    // the fuels whose own price option was given (gas, electricity, oil), which
    // a batch row's price set leaves as they are
    bool fuel_price_given[3] = {};

    // --ranges: the figures as ranges, from draws around the answers (with
    // --batch, each row's, on `jobs` threads: 0 for every core the process
    // may use; one house's on the page and standard error)
    range_input uncertain = default_range_input();  // --range and --draws
    int jobs = 0;
    bool ranges = false;
};

// The calibration's options as the command line chose them.
inline calibration_options calibration_options_of(const options& chosen) {
    // an HPXML document's malformed bill leaves the house not calibrated
    return {chosen.ccf_therms, chosen.normal_hdd65,
            chosen.measured,   chosen.delivered,
            chosen.heat_pump,  chosen.bills == nullptr && chosen.document_bills != nullptr};
}

// The request of one house as the command line makes it, before its answers,
// bills and the parts wanted are set: the run's prices, economics,
// calibration options and ranges. Every field is named, so that one added
// to the request is a warning here until the command line gives it.
inline house_request house_request_of(const options& chosen) {
    house_request request = {default_answers,
                             chosen.costs,
                             chosen.terms,
                             nullptr,
                             calibration_options_of(chosen),
                             chosen.uncertain,
                             true,
                             ranges_wanted::none,
                             chosen.price_set,
                             chosen.income,
                             {}};
    // an array is copied element by element
    for (int m = 0; m < plan_measure_count; ++m) {
        request.rebates[m] = chosen.rebates[m];
    }
    return request;
}

// Reads the options in `argv` into `chosen`. Returns -1 when the run is to go
// on; otherwise the exit status to end with at once: 0 once the usage text or
// the version has been printed on standard output, usage_error once the
// mistake and a pointer to --help are on standard error. Nothing else is
// written and no file is touched. argv is reordered as getopt reorders it
// (the operands last) and argv[0] becomes the program's name; the documents
// of --hpxml-csv point into it.
int parse_command_line(int argc, char** argv, options& chosen);

// The one check of the files a run reads and writes, before any is read or
// written: no output may name an input or another output (by any path or
// link), two outputs may not both write to standard output, two inputs may
// not share standard input or a pipe, and a batch's results may not lie in
// its --hpxml-out-dir folder. Every file option of `chosen` is listed here,
// so that an option added later is checked as the others are. Returns -1,
// or usage_error once the two options are named on standard error.
int refuse_shared_files(const options& chosen);

}  // namespace thermopt

#endif
