// thermopt: the heating audit of one single-family house, as a library.
//
// Give `audit` the seventeen survey answers; it validates them and, for a
// valid survey, models the house as it is, with every retrofit done and on an
// ideal thermostat schedule, and fills the yearly usage and the seven retrofit
// measures. `render_report` and `write_report` turn a valid result into the
// plain-text report. Nothing here reads or writes a file or the terminal on
// its own, keeps state between calls or allocates memory: every function may
// be called from several threads at once on results of their own.
#ifndef THERMOPT_AUDIT_H
#define THERMOPT_AUDIT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace thermopt {

// The seventeen survey answers, in item order (item 1 first).
struct link {
    std::int16_t daytime_temp;             // 1: degrees Fahrenheit
    std::int16_t nighttime_temp;           // 2: degrees Fahrenheit
    std::int16_t attic_insulation_inches;  // 3: fiberglass-equivalent inches
    std::int16_t wall_insulation_inches;   // 4: fiberglass-equivalent inches
    std::int16_t storm_window_percent;     // 5: percent of well-sealed two-pane windows
    std::int16_t unheated_rooms;           // 6: closed, unheated rooms
    std::int16_t fuel_type;                // 7: 1 no cost, 2 gas, 3 electric, 4 oil
    std::int16_t heat_type;        // 8: 1 none, 2 gravity, 3 water/steam, 4 electric, 5 forced air
    std::int16_t furnace_age;      // 9: 1 up to 15 years, 2 16 to 25, 3 over 25
    std::int16_t last_tune_up;     // 10: 1 over two years ago, 2 within two years
    std::int16_t drafts;           // 11: 1 none to 4 drafty
    std::int16_t window_coverage;  // 12: 1 10 %, 2 15 %, 3 20 %
    std::int16_t square_feet;      // 13: heated floor area
    std::int16_t wall_material;    // 14: 1 wood, 2 brick, 3 siding
    std::int16_t basement_type;    // 15: floor insulated over unheated areas: 1 yes, 2 no
    float story_height;            // 16: number of stories
    std::int16_t heating_zone;     // 17: 1 coldest to 6 warmest
};

// The answers every run starts from.
constexpr link default_answers = {65, 55, 6, 3, 99, 0, 2, 2, 1, 2, 2, 2, 2500, 1, 2, 2.5F, 2};

// The facts of one survey answer: its item number, its field name, its name
// in words and the range that validation accepts, both bounds included. The
// story height is the one answer that is not a whole number: it is tested by
// its whole number of stories and has no `whole` member.
struct answer {
    const char* field;
    const char* words;
    std::int16_t link::*whole;
    int item;
    std::int16_t lower;
    std::int16_t upper;
};
constexpr int answer_count = 17;
// Every answer, in item order; answers[i].item is i + 1.
extern const answer answers[answer_count];
// The heated area each closed, unheated room takes, square feet.
constexpr int closed_room_square_feet = 120;

// A number taken toward zero to a whole number, held at the 16-bit range, as a
// typed answer is stored; a value that is no number at all becomes the lowest
// 16-bit value, which every range of the survey rejects.
inline std::int16_t whole_number(double value) {
    if (!(value == value)) {
        return INT16_MIN;
    }
    if (value >= 32767.0) {
        return INT16_MAX;
    }
    if (value <= -32768.0) {
        return INT16_MIN;
    }
    return static_cast<std::int16_t>(value);
}

// One result row: a retrofit measure, or the yearly usage. Losses in
// kilojoules per heating season, cost in dollars, saving in percent, payback
// in years; `code` 1.0 or 2.0 is the measure's verdict, as the report reads it.
struct subout {
    double ideal;
    double actual;
    double cost;
    double sav;
    double pbkyr;
    double code;
};

// The eight result rows.
struct out {
    subout yearly_usage;
    subout attic_insulation;
    subout furnace_tune;
    subout caulk_and_seal;
    subout storm_windows;
    subout wall_insulation;
    subout setback_temp;
    subout floor_insulation;
};

// The seven measures in the order of the report, with the row each reads and
// the code that recommends it.
struct measure {
    const char* name;  // attic_insulation ... setback_temp
    subout out::*row;
    int recommend_code;
};
constexpr int measure_count = 7;
extern const measure measures[measure_count];

// Whether the report recommends a measure, from its row of `rows`.
bool recommended(const out& rows, const measure& m);

// One answer that failed validation: its item number, and whether it is the
// heated area that the closed rooms took whole (item 13) rather than an answer
// outside its range.
struct failure {
    int item;
    bool no_heated_area;
};

// What `audit` found.
struct audit_result {
    bool valid;         // every answer in range and some heated area left
    int failure_count;  // the failures, in item order, the area check last
    failure failures[answer_count + 1];
    link answers;                 // as analysed: square_feet net of the closed rooms
    double adjusted_degree_days;  // Fahrenheit degree days of the actual house
    double fuel_cost_per_kj;      // dollars per kilojoule
    out rows;                     // the eight result rows; all zero when not valid
};

// Audits one house. Needs the answers, which it only reads; fills `result`
// whole. An invalid survey (an answer out of its range, however far, or closed
// rooms that take the whole heated area) gets valid false and its failures,
// and nothing is analysed: no answer, whatever its value, is used to look up a
// table before it has passed validation.
void audit(const link& survey, audit_result& result);

// Writes the message for failure `index` of `result` into `buffer`, at most
// `size` bytes with the terminating zero, in words without a prefix, for
// example "item 1, daytime temperature: 200 is outside 40 to 100". Returns
// the length of the whole message (as snprintf does), or -1 when `index` is
// not a failure of `result`.
int describe_failure(const audit_result& result, int index, char* buffer, std::size_t size);

// Renders the report of a valid result into `buffer`, at most `size` bytes with
// the terminating zero. Returns the length of the whole report, so a result
// larger than `size` can be rendered again into a larger buffer (as snprintf
// does); report_capacity is always enough. Returns -1 for an invalid result,
// which has no report, and writes nothing then; so it does for a result that
// says it is valid but holds a coded answer (fuel, furnace, zone, ...) outside
// its range, which `audit` never gives.
constexpr std::size_t report_capacity = 8192;
int render_report(const audit_result& result, char* buffer, std::size_t size);

// Writes the report of a valid result to `file`. Returns false when the result
// is invalid (nothing is written) or a write to `file` fails.
bool write_report(const audit_result& result, std::FILE* file);

}  // namespace thermopt

#endif
