// thermopt: the records that carry one house audit from the survey screens
// through the heat-loss analysis to the report, and the operations that the
// stages call across module lines.
#ifndef THERMOPT_THERMOPT_H
#define THERMOPT_THERMOPT_H

#include <cstdint>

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

// One variant of the house (ideal, actual or setback), metric areas and volume.
struct building {
    double roof_rm;             // roof and attic resistance, m2 K / W
    double wall_rm;             // outside wall resistance, m2 K / W
    double floor_rm;            // lowest floor resistance, m2 K / W
    double roof_area;           // m2
    double wall_area;           // gross outside wall area, m2
    double floor_area;          // one story, m2
    double casement_area;       // never computed or read
    double single_window_area;  // m2
    double double_window_area;  // m2
    double heated_volume;       // m3
    double infiltration;        // air-leakage factor
    double furnace_efficiency;  // fraction of 1
    double energy_cost;         // dollars per kilojoule
    double daytime_temp;        // degrees Fahrenheit
    double nighttime_temp;      // degrees Fahrenheit
    double adj_degree_days;     // Fahrenheit degree days of the season
    double langleys;            // solar radiation
    double ground_temp;         // degrees Fahrenheit
};

// Seasonal heat losses of one variant, kilojoules per heating season.
struct loss {
    double roof_loss;
    double wall_loss;
    double window_loss;
    double floor_loss;
    double casement_loss;  // never written or read
    double infiltration_loss;
    double furnace_loss;
    double setback_loss;  // change by the thermostat schedule; negative is a saving
};

// One result row: a measure, or the yearly usage.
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

// Status of one analysis run, as the process exit status.
enum : int { report_written = 0, answer_out_of_range = 1, report_not_written = 2 };

// A typed or stored number taken toward zero to a whole number, held at the
// 16-bit range; a value that is no number at all becomes the lowest 16-bit
// value, which every range test of the survey rejects.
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

// Driver and survey screens.
int run_audit();
void write_screen_1(link& shell);
void write_screen_2(link& shell);
void write_screen_3(link& shell);
void write_input_prompt(std::int16_t& item, float& input);

// Validation and the fixed order of the analysis; returns a status above.
int heat_loss(link& shell, out& output);
void check_limit(std::int16_t test, std::int16_t lower_limit, std::int16_t upper_limit,
                 std::int16_t& result);

// Building models.
void set_ideal_parameters(building& ideal, link& shell);
void set_actual_parameters(building& actual, const building& ideal, const link& shell);

// Component heat losses, called in this order for each building.
void roof_loss(building& sample, loss& sample_loss, const link& shell);
void wall_loss(building& sample, loss& sample_loss, const link& shell);
void window_loss(building& sample, loss& sample_loss, const link& shell);
void floor_loss(building& sample, loss& sample_loss, const link& shell);
void infiltration_loss(building& sample, loss& sample_loss, const link& shell);
void setback_loss(building& sample, loss& sample_loss, const link& shell);
void furnace_loss(building& sample, loss& sample_loss, const link& shell);

// Yearly usage and the seven measures.
void yearly_usage(const building& actual, const loss& actual_loss, const loss& ideal_loss,
                  const link& shell, out& output);
void attic_insulation(const building& actual, loss& actual_loss, const loss& ideal_loss,
                      const link& shell, out& output);
void furnace_tune(const building& actual, const loss& actual_loss, const loss& ideal_loss,
                  const link& shell, out& output);
void caulk_and_seal(const building& actual, loss& actual_loss, const loss& ideal_loss,
                    const link& shell, out& output);
void storm_windows(building& actual, loss& actual_loss, const loss& ideal_loss, const link& shell,
                   out& output);
void wall_insulation(const building& actual, loss& actual_loss, const loss& ideal_loss,
                     const link& shell, out& output);
void floor_insulation(const building& actual, loss& actual_loss, const loss& ideal_loss,
                      const link& shell, out& output);
void setback_temp(const building& actual, const loss& actual_loss, const loss& setbck_loss,
                  const link& shell, out& output);

// The report; true when printout.txt holds the whole new report.
bool write_printout_file(const link& shell, const out& output, const building& actual);

}  // namespace thermopt

#endif
