// thermopt: the audit checked against what the house really burned.
//
// Give `calibrate` the survey answers, the prices and a year or more of the
// heating fuel's bills. It weather-normalises the bills, compares the model's
// seasonal use with the bills' heating use, and searches the answers people
// most often misjudge (drafts, attic and wall insulation, storm windows, the
// thermostat settings) for the combination that brings the model within 5 %
// of the bills, as BPI-2400 asks before savings are claimed. Where none does,
// the nearest is taken and every dollar figure scaled by what is left over.
// `audit_calibrated` then audits the calibrated house, so that every later
// figure is of the house that matches the bills.
//
// The order of calls is bills, calibrated answers, audit, then whatever reads
// the audit; each step takes the record before it by const& and never reaches
// back. As with `audit`, nothing here reads or writes a file or the terminal,
// keeps state between calls or allocates memory.
#ifndef THERMOPT_CALIBRATION_H
#define THERMOPT_CALIBRATION_H

#include <cstddef>
#include <cstdint>

#include "thermopt/audit.h"

namespace thermopt {

// The fuels a bill can be of. The survey prices propane and kerosene as oil.
enum class bill_fuel : int { gas, electricity, oil, propane, kerosene };
constexpr int bill_fuel_count = 5;
// Each fuel's word, as the bills file's `fuel` column and the messages give
// it: "gas", "electricity", "oil", "propane", "kerosene".
extern const char* const bill_fuel_words[bill_fuel_count];
// The fuel whose word is `name` (`length` bytes, letter case not counted);
// false for none.
bool find_bill_fuel(const char* name, std::size_t length, bill_fuel& fuel);
// Energy by the International Table Btu: kJ in a thousand Btu.
constexpr double kj_per_kbtu = 1055.056;

// One unit a bill may be given in, of one fuel: its name as bills print it,
// its fuel, how much energy one unit holds, and whether its fuel is metered
// (read at the house, so that a bill covers about a month) rather than
// delivered. A unit belongs to fuels: kBtu and MBtu are units of every
// fuel, gal of oil, propane and kerosene, therms, ccf, kcf and Mcf of gas,
// kWh and MWh of electricity; each (name, fuel) is one row. The ccf is the
// one unit whose size the utility says: its kj_per_unit is that of a therm,
// times the therms in one ccf (calibration_options).
struct bill_unit {
    const char* name;  // "therms", "ccf", "Mcf", "kBtu", "MBtu", "kWh", "MWh", "gal", "kcf"
    double kj_per_unit;
    double ccf;  // ccf in one unit: 1 for ccf, 10 for Mcf and kcf, 0 for the others
    bill_fuel fuel;
    bool metered;
};
constexpr int bill_unit_count = 19;
// Every unit: gas, then electricity, then the gallon of each delivered fuel,
// then the kcf of gas and the kBtu and MBtu of the other fuels.
extern const bill_unit bill_units[bill_unit_count];
// The units named in messages as not read: the cords of wood and the lbs
// and tonnes of pellets. The words of such a unit ("wood, in cords"), or
// null for any other name.
const char* unread_bill_unit(const char* name, std::size_t length);
// The unit named `name` (`length` bytes, letter case not counted) for `fuel`,
// or -1 when the fuel has no such unit.
int find_bill_unit(const char* name, std::size_t length, bill_fuel fuel);
// The unit named `name` for any fuel (gas's kBtu for "kBtu", the first
// gallon, of oil, for "gal"), or -1: the check of a bills file before its
// fuel is known.
int find_any_bill_unit(const char* name, std::size_t length);
// The fuel's own unit, in which the record states its heating use: therms,
// kWh or gallons.
int fuel_unit(bill_fuel fuel);

// Reads an ISO 8601 calendar date, YYYY-MM-DD (the whole of `text`, `length`
// bytes), as a day number: days since 1970-01-01. Years 1900 to 2999. False
// for anything else, and for a day the month does not have.
bool read_bill_date(const char* text, std::size_t length, long& day);
// Writes day number `day` as YYYY-MM-DD into `buffer` (at least 11 bytes).
void write_bill_date(long day, char* buffer);

// One bill as given: the days from `start` up to `end` (the end day not
// counted), the quantity in the unit `unit` of bill_units, and the degree
// days of the period where the bill prints them. `line` says where it came
// from (a row of a file, an element's line), for messages. A bill that
// names its fuel is of bill_units[unit].fuel; one that does not is of the
// house's heating fuel (item 7), its unit that fuel's unit of the same name.
struct bill {
    long start;       // day number, the first day billed
    long end;         // day number, the day after the last day billed
    double quantity;  // in bill_units[unit]; finite, never below 0
    int unit;
    double hdd65;    // Fahrenheit degree days at 65 F of the period, at most 130 a day; NaN
                     // where not given
    bool estimated;  // an estimated read, merged into the next actual one
    long line;
    bool fuel_given;  // of bill_units[unit].fuel; false: of the house's heating fuel
};
// The unit bill `b` is taken in for a house heated by `heating`: its own
// where it names its fuel, else the heating fuel's unit of the same name;
// -1 where that fuel has no such unit (or the bill has no unit).
int taken_unit(const bill& b, bill_fuel heating);

// Why bills were refused: the line of the bill (0 where none is to blame)
// and what was wrong, in words without the file or line.
struct bill_refusal {
    long line;
    char words[200];
};

// The most bills one house takes: ten years of monthly bills, or fewer
// years of several fuels.
constexpr int bills_capacity = 120;

// The weather station a document names for the house (an HPXML document's
// WeatherStation): which station's daily summaries hold the weather the
// bills were billed in. Every text is "" where the document gives none; a
// record all "" names no station.
struct bill_station {
    char name[128];  // its Name
    char wban[16];   // its WBAN number as written
    // the GHCN-Daily id of a first-order station: "USW000" and the WBAN's
    // five digits (zeros before a shorter one); "" where the WBAN is not 1
    // to 5 digits
    char ghcn_id[16];
    // a typical-year weather file the station names (a TMY, TMY2 or TMY3
    // station, an EPW file in its extension): a year made of typical
    // months, never the weather the bills were billed in
    char typical_year[160];
};
// Fills `station` from a WeatherStation's texts (null for none): keeps the
// name and WBAN, each made fit for one line and cut to its room, makes the
// GHCN-Daily id from the WBAN, and takes as its typical year `file` (an EPW
// or TMY file's path) where given, else the name where `type` is TMY, TMY2
// or TMY3 or the name ends in "TMY", "TMY2" or "TMY3" after a '_' or '-'.
void name_bill_station(const char* name, const char* wban, const char* type, const char* file,
                       bill_station& station);

struct bill_set {
    int count;
    bill bills[bills_capacity];
    // a bill that could not be read at all (an HPXML document's), which
    // refuses the set as a malformed bill does; words "" for none
    bill_refusal unread;
    // the station the bills' weather is told from: all "" for none (bills
    // of a file), a document's WeatherStation
    bill_station station;
};

// The bills of one fuel after their check: in date order, a bill that
// encloses others (a yearly statement beside the monthly bills) dropped,
// each estimated read merged into the next actual one, and each metered
// bill shorter than 10 days merged into the bill it touches. A merged bill
// covers its parts' days (`days`), which is fewer than end - start where a
// gap lay between them.
struct checked_bill {
    long start;
    long end;
    long days;
    double kj;     // its energy, kJ
    double hdd65;  // < 0 where any part has none
    long first_line;
    long last_line;  // of its actual read
    bool in_fit;     // false for a metered bill longer than 65 days, kept out of the fit
};
struct checked_bills {
    int count;  // after the merges and drops
    int given;  // the bills of the fuel as given, before them
    checked_bill bills[bills_capacity];
    bool metered;       // every unit is of a metered fuel
    bool every_hdd65;   // every bill of the fit gives its degree days
    long gap_days;      // days between bills, not billed
    int gaps;           // how many gaps
    int units_present;  // bit u for each bill_units[u] used
    char said[560];     // what the check merged, dropped or kept out of the fit, and why; "" for
                        // nothing
};

// What `calibrate` needs besides the survey, the prices and the bills.
struct calibration_options {
    double ccf_therms;    // therms in one ccf, as the utility says; 1.037 by default
    double normal_hdd65;  // the house's own normal degree days at 65 F; 0 where not given
    // answers that were measured: bit (item - 1) for each item locked
    std::uint32_t measured;
    bill_fuel delivered;  // which bought-by-delivery fuel fuel type 4 is
    // the heat is a heat pump: calibrated where the prices carry its factor
    // on the COPs (prices::heat_pump_cop_factor), else not calibrated
    bool heat_pump;
    // a malformed bill makes the house `not calibrated`, the bill's line
    // named, rather than refusing the bills (as an HPXML document's bills are)
    bool malformed_not_calibrated;
};
constexpr calibration_options default_calibration_options = {1.037,          0.0,   0U,
                                                             bill_fuel::oil, false, false};
// The ranges the two figures are accepted in, both bounds included.
constexpr double ccf_therms_lower = 0.8;
constexpr double ccf_therms_upper = 1.3;
constexpr double normal_hdd65_lower = 100.0;
constexpr double normal_hdd65_upper = 20000.0;

// Answers measured rather than judged, as a plain mask that every step that
// varies answers (the calibration's search, drawn ranges) reads alike: bit
// (item - 1) for each locked item of `answers`.
inline bool is_measured(std::uint32_t measured, int item) {
    return item >= 1 && item <= answer_count && ((measured >> (item - 1)) & 1U) != 0;
}
// Locks the answer whose field is `field` (as in `answers`, "drafts" say) in
// `measured`. False, leaving it as it was, for no such field.
bool measure_answer(std::uint32_t& measured, const char* field);

// One answer the search may change: its field, its item, the size of one
// step and how many steps it reaches either way, held inside its range.
struct searched_answer {
    const char* field;
    std::int16_t link::*value;
    int item;
    int step;
    int reach;
};
constexpr int searched_answer_count = 6;
// The searched answers in item order: daytime and nighttime settings ±2 °F,
// attic insulation ±2 inches, wall insulation ±1 inch, storm windows ±25
// percent, drafts ±1. At most 5 × 5 × 5 × 3 × 3 × 3 = 3,375 combinations.
extern const searched_answer searched_answers[searched_answer_count];

// Checks the form of bills, each fuel apart (the bills that name no fuel
// being one more): dates that run forward, each quantity a finite number not
// below zero and none above the heat of 100 therms (10.55 GJ) a day, degree
// days (where given) finite, not below zero and at most 130 a day, no bill
// overlapping another of its fuel once the bills that enclose others are
// dropped, and no last read estimated. Fills `checked` with every fuel's
// checked bills, one fuel after another (in kJ at `ccf_therms`, a quantity or
// degree days of -0 taken as 0), and returns true, or returns false with the
// first fault in `why`: the set's `unread` where it holds words. No bills at
// all pass.
bool check_bills(const bill_set& given, double ccf_therms, checked_bills& checked,
                 bill_refusal& why);

// The grade of a calibration.
enum class calibration_grade : int {
    calibrated,              // detailed route: weather-normalised, within 5 %
    not_weather_normalised,  // simplified route, within 5 %
    scaled,                  // no combination within 5 %: the nearest, scaled
    not_calibrated,          // too few bills, a heat pump, no bills, a malformed bill (HPXML), only
                             // other fuels' bills, use not rising with the cold, too little heating
};
// The grade's words, as the record and the columns give them:
// "calibrated", "calibrated, not weather-normalised", "scaled", "not calibrated".
const char* grade_words(calibration_grade grade);

// How the bills' heating use was found.
enum class calibration_route : int {
    none,        // not at all
    detailed,    // use per day fitted to degree days per day
    electric,    // the same with the baseload fixed at the lowest bill
    simplified,  // the total less the lowest baseload, not weather-normalised
};

// One answer the calibration changed.
struct answer_change {
    int item;
    std::int16_t from;
    std::int16_t to;
};

// The home's use of one fuel by its bills.
struct fuel_use {
    int bills;            // checked bills of the fuel
    long days;            // billed days
    double total_kj;      // of every bill
    double yearly_kj;     // total × 365 ÷ days, where the days reach 330; NaN otherwise
    double yearly_units;  // the same in the fuel's own unit (fuel_unit)
};

// What `calibrate` found. Figures that do not apply are NaN.
struct calibration {
    bool valid;  // the bills were taken; false: see refusal
    bill_refusal refusal;
    calibration_grade grade;
    calibration_route route;
    char reason[320];  // why this grade, in words
    char notes[800];   // what else the bills showed (gaps, merges, a baseload fixed), "" for none
    checked_bills bills;
    bill_fuel fuel;
    int unit;                        // the fuel's own unit, in bill_units
    double zone_degree_days;         // the survey's zone, base 65 F
    double normal_hdd65;             // the house's own normal, NaN where not given
    long days_covered;               // billed days
    double total_use_kj;             // of every bill
    double baseload_kj_per_day;      // use that is not heating
    double slope_kj_per_degree_day;  // heating use per degree day (fitted routes)
    double cv_rmse;                  // of the fit, a fraction (0.2 is 20 %)
    double r_squared;                // of the fit
    double heating_use_kj;           // the bills' yearly heating use, at the zone's climate
    double heating_use_units;        // the same in bill_units[unit]
    double normal_heating_use_kj;    // at the house's own normal degree days
    double model_kj;                 // the model's seasonal total, answers as given
    double calibrated_model_kj;      // the same, calibrated answers
    double ratio_before;             // model / bills, answers as given
    double ratio_after;              // model / bills, calibrated answers
    int combinations;                // searched
    int change_count;
    answer_change changes[searched_answer_count];  // in item order
    link answers;          // the calibrated answers (as given where none changed)
    double climate_scale;  // normal / zone degree days on the yearly figures; 1 where not given
    double savings_scale;  // on every dollar figure (climate_scale included); 1 for none
    // the home's yearly use of each fuel by its bills (index bill_fuel), and
    // of all its fuels in kJ: NaN unless every fuel billed has its yearly use
    fuel_use uses[bill_fuel_count];
    double yearly_total_kj;
    bill_station station;  // the bills' station, as the set gave it
};

// Calibrates a valid survey at `costs` to `bills`. Needs the survey as the
// user gave it (not net of closed rooms: audit nets them itself), the
// prices, the bills and the options, which it only reads; fills `result`
// whole and returns result.valid. The bills of the house's heating fuel
// true the model; every fuel's bills give its yearly use. Refused (false,
// with the reason in result.refusal): bills whose form check_bills refuses
// or a unit foreign to the bill's fuel (with malformed_not_calibrated:
// valid and `not calibrated`, the refusal kept), bills that name no fuel for
// a house on the no-cost fuel, options outside their ranges, or a survey
// that audit does not accept. A house with no bills, too few, only other
// fuels' bills, a heat pump, bills whose use does not rise with the cold or
// whose heating is below 10 % of their total is valid and `not
// calibrated`, with the given answers and no scale.
bool calibrate(const link& survey, const prices& costs, const bill_set& bills,
               const calibration_options& options, calibration& result);

// Audits the calibrated house of a valid calibration: its answers at `costs`,
// every fuel price times its savings_scale, so that the seasonal cost and
// every dollar saving are scaled by it and every payback by its inverse,
// while the percent savings stay as they are. The prices are validated as
// given. Otherwise as audit.
void audit_calibrated(const calibration& calibrated, const prices& costs, audit_result& result);

// Writes the answers changed of a calibration, as the batch gives them
// ("drafts:2>3 attic_insulation_inches:6>4", "" for none), into `buffer`
// as snprintf does; returns the length of the whole text.
int describe_changes(const calibration& c, char* buffer, std::size_t size);

// Writes the calibration in words into `buffer` as snprintf does: the grade
// and its reason, the bills' figures, the station whose daily summaries
// hold the bills' weather (and a typical-year file said not to be it) where
// the set names one, the ratios and each answer changed ("your bills
// suggest drafts 3, not 2"), one sentence to a line. Returns the
// length of the whole text, or -1 for a calibration that is not valid.
constexpr std::size_t calibration_text_capacity = 4096;
int describe_calibration(const calibration& c, char* buffer, std::size_t size);

struct work_plan;  // thermopt/plan.h

// Renders the page of a calibrated house (`result` from audit_calibrated,
// `plan` made from it) with a "Your bills" section: the calibration in
// words, a chart of use per day against degree days per day (the bills, the
// fitted line, the model as given and calibrated) and the bills' table.
// Otherwise as render_page of thermopt/plan.h; a null or invalid
// calibration gives that page as it is.
int render_page(const audit_result& result, const work_plan& plan, const calibration* calibrated,
                char* buffer, std::size_t size);

// Bills made by the model from a known house, for tests and examples: one
// bill a calendar month for `months` months from the first day of month
// `first_month` (1 to 12) of `year`, in the fuel's own unit, each with its
// degree days (the zone's year spread over the months by `month_share`,
// twelve shares from January that add up to 1), its use the model's
// seasonal total spread by the same degree days, plus `baseload_kj_per_day`,
// times 1 + noise[i] (noise may be null). False, with no bills, for an
// invalid survey, more months than bills_capacity or the no-cost fuel.
bool model_bills(const link& survey, const prices& costs, bill_fuel fuel, int year, int first_month,
                 int months, const double* month_share, double baseload_kj_per_day,
                 const double* noise, bill_set& bills);

}  // namespace thermopt

#endif
