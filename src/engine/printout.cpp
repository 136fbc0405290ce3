// The report printout.txt: survey answers, climate and usage, the loss table,
// the seasonal cost and one verdict per retrofit measure, rendered into a
// caller's buffer; the file it goes to is the driver's.
#include <cstdio>
#include <cstring>

#include "c_locale.h"
#include "rendered_text.h"
#include "thermopt.h"
#include "thermopt/choices.h"

namespace thermopt {

namespace {

// The recommended attic insulation of each heating zone.
const char* const zone_attic[] = {
    "R49 (16 inches)", "R38 (12 inches)", "R38 (12 inches)",
    "R38 (12 inches)", "R30 (9 inches)",  "R30 (9 inches)",
};

// A printf format for put, so the doubled percent sign prints as one. It takes two figures in this
// order: yearly_usage.cost as the dollars, then yearly_usage.sav as the integrity percentage. The
// text and the call in write_results must change together.
const char* const seasonal_cost_paragraph =
    "The seasonal heating costs for your house are calculated to be\nabout $%.0f. Compare this "
    "to your actual annual costs for heating\n(do not include hot water - subtract about 20%% "
    "for the hot water\nportion of the annual gas consumption). If the total cost for "
    "seasonal\nheating is significantly different, then the actual payback times for\neach item "
    "below will also be different. In this case use the percent\nsavings values with your "
    "actual seasonal cost to calculate the dollar\nsavings. Any discrepancy is due to "
    "differences in such factors as\nbuilding usage and fuel costs. \n\nThe overall insulation "
    "integrity of your house was found to\nbe %.0f percent of the ideal, which would be "
    "obtained if all\npossible retrofit and conservation actions were implemented.\n\n";

}  // namespace

// Each format takes the ideal figure first and the actual one second, under the headings that
// write_loss_table prints. The tabs do the aligning: with stops every eight columns, a label
// shorter than 16 characters needs two tabs and a longer one needs one, so the first figure starts
// at column 24 either way. A figure such as 1.2345E+08 ends at column 34, and two more tabs bring
// the second to column 48, under its heading.
const loss_row loss_rows[loss_row_count] = {
    {"yearly usage\t\t%.4E\t\t%.4E\t \n\n", &out::yearly_usage},
    {"through the attic\t%.4E\t\t%.4E\t \n\n", &out::attic_insulation},
    {"through the walls\t%.4E\t\t%.4E\t \n\n", &out::wall_insulation},
    {"through the windows\t%.4E\t\t%.4E\t \n\n", &out::storm_windows},
    {"through the floor\t%.4E\t\t%.4E\t \n\n", &out::floor_insulation},
    {"infiltration\t\t%.4E\t\t%.4E\t \n\n", &out::caulk_and_seal},
};

namespace {

// The two paragraphs of each measure, in the order of `measures`.
struct measure_text {
    // The three conversions must stay in this order and take doubles: a percentage, dollars, then
    // years with one decimal.
    const char* recommendation;  // takes sav, cost and pbkyr
    // Written by put_text and not as a format, so it can hold no figures, and a percent sign in it
    // would print as it stands.
    const char* no_retrofit;
};

// put_measure uses one index for both this table and `measures`, so reordering either alone would
// print one measure's figures under another's heading. If measure_count grows without a new entry
// here, the code still compiles, but the added entry holds null pointers. The windows text gives
// its cost and payback per window, while the others speak of the whole job.
const measure_text measure_texts[measure_count] = {
    {"ATTIC INSULATION\n\nA retrofit to the existing attic insulation is recommended. If the\nR "
     "value were raised to the above US DOE recommended value then\nyou would cut about %.0f "
     "percent from your seasonal heating costs.\nThis retrofit would cost approximately $%.0f "
     "and would pay for\nitself in %.1f years. If you already have the recommended value "
     "of\ninsulation please check for proper ventilation, insulation condition,\nand a good "
     "seal between the top heated floor and the area above the\ninsulation.\n\n",
     "ATTIC INSULATION\n\nThe existing attic insulation is adequate. No retrofit is "
     "recommended.\n\n"},
    {"WALL INSULATION\n\nA retrofit to the existing wall insulation is recommended. If the\nR "
     "value were raised to the equivalent of 3 inches of fiberglass then\nyou would cut about "
     "%.0f percent from your seasonal heating costs.\nThis retrofit would cost approximately "
     "$%.0f and would pay for\nitself in %.1f years.\n\n",
     "WALL INSULATION\n\nThe existing wall insulation is adequate or the wall material "
     "prevents\nretrofit. No retrofit is recommended.\n\n"},
    {"WINDOWS\n\nA retrofit to the existing windows is recommended. If each\nwindow were raised "
     "to the equivalent of two panes well sealed, then\nyou would cut about %.0f percent from "
     "your seasonal heating costs.\nThis retrofit would cost approximately $%.0f per window, "
     "and each\nwindow would pay for itself in %.1f years.\n\n",
     "WINDOWS\n\nThe existing windows are adequate. No retrofit is recommended.\n\n"},
    {"FLOOR INSULATION\n\nA retrofit to the existing floor insulation is recommended. If the\nR "
     "value were raised to the equivalent of 6 inches of fiberglass over\nunheated areas "
     "(R19), then you would cut about %.0f percent from your\nseasonal heating costs. The "
     "retrofit would cost approximately $%.0f\nand would pay for itself in %.1f years. The "
     "cost assumes the entire\nfirst floor area will be insulated. Savings will be less if you "
     "have a\nwarm basement due to an inefficient furnace or duct leakage.\n\n",
     "FLOOR INSULATION\n\nThe existing floor insulation over unheated areas is adequate, or "
     "a\nretrofit would not be cost effective. No retrofit is recommended.\n\n"},
    {"SEAL AND WEATHERSTRIP\n\nA complete sealing and weatherstripping is recommended. If "
     "the\ninfiltration were decreased to the ideal value then you would\ncut about %.0f "
     "percent from your seasonal heating costs.\nThis retrofit would cost approximately $%.0f "
     "and would pay for\nitself in %.1f years.\n\n",
     "SEAL AND WEATHERSTRIP\n\nThe existing infiltration rate is low enough. No retrofit is "
     "recommended.\n\n"},
    {"FURNACE TUNE-UP\n\nA furnace tune-up and filter change is recommended. If the "
     "tune-up\nimproves the furnace efficiency by 10 percent then you would cut\nabout %.0f "
     "percent from your seasonal heating costs. A tune-up would\ncost approximately $%.0f and "
     "would pay for itself in %.1f years.\n\n",
     "FURNACE TUNE-UP\n\nThe furnace has been recently tuned, or a tune-up would not be "
     "cost\neffective. Replace the filter. No other action is recommended.\n\n"},
    {"INDOOR TEMPERATURES\n\nIf the daytime temperature was set to 65 degrees Fahrenheit and "
     "the\nnight setback temperature were decreased to 55 degrees Fahrenheit\nwith no other "
     "improvements, you would cut about %.0f percent from your\nseasonal heating costs. An "
     "automatic thermostat would cost\napproximately $%.0f and would pay for itself in %.1f "
     "years.\n\n",
     "INDOOR TEMPERATURES\n\nThe daytime and night setback temperatures are OK.\n\n"},
};

// The report as it is rendered.
using report = rendered_text;

// A fixed line or paragraph, written unchanged.
void put_text(report& r, const char* text) { put_bytes(r, text, std::strlen(text)); }

// The line of a coded answer: its label, its value and what the value means;
// the heating zone's line is the start of its paragraph.
void put_choice(report& r, const link& shell, int item) {
    // The list is used without a null test, so put_answer may pass only items that have one: 7 to
    // 12, 14, 15 and 17.
    const choice_list& c = *find_choice_list(item);
    // Items count from 1 and the table from 0, so item 17 is answers[16]. The entry must have a
    // whole-number member; the story height, item 16, has none and is printed by its own case.
    const int value = shell.*answers[item - 1].whole;
    // " label: (code) meaning", copied piece by piece: a code is one digit
    const char code[] = {'(', static_cast<char>('0' + value), ')', ' ', '\0'};
    put_text(r, " ");
    put_text(r, c.label);
    put_text(r, ": ");
    put_text(r, code);
    // Codes start at 1, so an answer of 3 prints as "(3) " followed by meanings[2]. A code of 0 or
    // one past the list would read outside it, which is why has_report checks the ranges before a
    // full report is rendered.
    put_text(r, c.meanings[value - 1]);
    // The heating zone's line is left open here because put_answer goes on with the line breaks
    // and the recommended insulation.
    if (item != 17) {
        put_text(r, " \n");
    }
}

// The line of one answer, for the heating zone its paragraph.
void put_answer(report& r, const link& shell, int item) {
    // An item outside 1 to 17 reaches the default case and adds nothing to the text.
    switch (item) {
    case 1:
        put(r, " daytime temp:    %d\n", shell.daytime_temp);
        break;
    case 2:
        put(r, " nighttime temp:  %d\n", shell.nighttime_temp);
        break;
    case 3:
        put(r, " attic insul inches:  %d\n", shell.attic_insulation_inches);
        break;
    case 4:
        put(r, " wall insul inches:   %d\n", shell.wall_insulation_inches);
        break;
    case 5:
        put(r, " pcnt storm window:   %d\n", shell.storm_window_percent);
        break;
    case 6:
        put(r, " unheated rooms:  %d \n", shell.unheated_rooms);
        break;
    case 7:
        put_choice(r, shell, 7);
        break;
    case 8:
        put_choice(r, shell, 8);
        break;
    case 9:
        put_choice(r, shell, 9);
        break;
    case 10:
        put_choice(r, shell, 10);
        break;
    case 11:
        put_choice(r, shell, 11);
        break;
    case 12:
        put_choice(r, shell, 12);
        break;
    case 13:
        put(r, " square feet: \t%d\n", shell.square_feet);
        break;
    case 14:
        put_choice(r, shell, 14);
        break;
    case 15:
        put_choice(r, shell, 15);
        break;
    case 16:
        put(r, " story height: \t%2.1f \n\n", static_cast<double>(shell.story_height));
        break;
    case 17:
        put_choice(r, shell, 17);
        // Zones count from 1: zone 1 takes the first entry, R49, and zone 5 the fifth, R30. The
        // zone must lie within 1 to 6, the length of zone_attic. The floor value is part of the
        // format and is the same for every zone.
        put(r, "\n\n US DOE Recommended  Attic: %s  Floor: R19 (6 inches) \n",
            zone_attic[shell.heating_zone - 1]);
        break;
    default:
        break;
    }
}

void write_survey_answers(report& r, const link& shell) {
    put_text(r, "SURVEY ANSWERS:\n\n");
    // The lines follow the order of the `answers` table, while the item number of each entry picks
    // its wording.
    for (const answer& a : answers) {
        put_answer(r, shell, a.item);
    }
}

// Only the degree days and the energy cost of `actual` are read. They are also the only fields
// write_printout_file fills, so a line added here for another field would print zero until it is
// filled there.
void write_loss_table(report& r, const out& output, const building& actual) {
    put(r, "\n adjusted degree days: \t%.0f\n\n", actual.adj_degree_days);
    put(r, " total usage in kilojoules: \t\t%g\n", output.yearly_usage.actual);
    put(r, " fuel cost in dollars per kilojoule: \t%g\n", actual.energy_cost);
    put_text(r, "\n\n\t\t\tIdeal Kilojoules\tActual Kilojoules\n\n");
    for (const loss_row& row : loss_rows) {
        // The row is picked through a pointer to member, so a new loss needs only an entry in
        // loss_rows and its count raised.
        const subout& figures = output.*row.row;
        put(r, row.format, figures.ideal, figures.actual);
    }
}

// The paragraph of one measure: its recommendation with its figures, or the
// verdict that no retrofit is needed.
void put_measure(report& r, const out& output, int index) {
    // The index is not checked here: write_results stays within the table by its loop, and
    // measure_paragraph tests it first.
    const measure& m = measures[index];
    const measure_text& text = measure_texts[index];
    const subout& row = output.*m.row;
    if (recommended(output, m)) {
        put(r, text.recommendation, row.sav, row.cost, row.pbkyr);
    } else {
        put_text(r, text.no_retrofit);
    }
}

void write_results(report& r, const out& output) {
    put_text(r, "\n\nTHERMOPT ANALYSIS RESULTS:\n\n");
    put(r, seasonal_cost_paragraph, output.yearly_usage.cost, output.yearly_usage.sav);
    for (int i = 0; i < measure_count; ++i) {
        put_measure(r, output, i);
    }
}

void write_report(report& r, const link& shell, const out& output, const building& actual) {
    put_text(r, "       ****************  THERMOPT v 1.0  by Trevanick ****************\n\n");
    write_survey_answers(r, shell);
    write_loss_table(r, output, actual);
    write_results(r, output);
}

}  // namespace

// Does not test the result itself. render_report calls it only once has_report has accepted the
// answers, since they are used as table indices.
int write_printout_file(const audit_result& result, char* buffer, std::size_t size) {
    building actual = {};
    actual.adj_degree_days = result.adjusted_degree_days;
    actual.energy_cost = result.fuel_cost_per_kj;
    report r = {buffer, size, 0};
    write_report(r, result.answers, result.rows, actual);
    return finish(r, buffer);
}

int answer_line(const link& shell, int item, char* buffer, std::size_t size) {
    report r = {buffer, size, 0};
    put_answer(r, shell, item);
    return finish(r, buffer);
}

int measure_paragraph(const out& output, int index, char* buffer, std::size_t size) {
    report r = {buffer, size, 0};
    // An index outside the table adds no text, but finish still runs on the empty report.
    if (index >= 0 && index < measure_count) {
        put_measure(r, output, index);
    }
    return finish(r, buffer);
}

// Decides whether a report can be rendered at all; render_report turns a refusal into -1.
bool has_report(const audit_result& result) {
    if (!result.valid) {
        return false;
    }
    // A result filled by hand may say it is valid: every answer must then be
    // in its range as validation has it, the heated area net of the closed
    // rooms, so that every coded answer has its line in the report.
    const link& shell = result.answers;
    for (const answer& a : answers) {
        const std::int16_t value =
            a.whole != nullptr ? shell.*a.whole : whole_number(shell.story_height);
        // Closed rooms are already taken off the heated area, so it may rightly fall below the
        // bound set for the survey's answer. At 120 square feet a room, 500 square feet with four
        // closed rooms leaves 20, which passes; zero or less does not.
        const std::int16_t lower = a.whole == &link::square_feet ? std::int16_t{1} : a.lower;
        if (value < lower || value > a.upper) {
            return false;
        }
    }
    return true;
}

int render_report(const audit_result& result, char* buffer, std::size_t size) {
    // Must be constructed before the rendering and live until the return, so that figures such as
    // 7.5 years keep a decimal point whatever locale the program has set.
    const c_locale_scope c_numbers;
    return has_report(result) ? write_printout_file(result, buffer, size) : -1;
}

// Returns true only if the whole text was handed to the stream. The file stays open and is not
// flushed here, so an error that shows only on flushing or closing is left for the caller to
// notice.
bool write_report(const audit_result& result, std::FILE* file) {
    char text[report_capacity];
    const int n = render_report(result, text, sizeof text);
    // A length equal to the buffer's size already means a cut text, because the terminator needs
    // one byte. The tests run left to right, so after a refusal or a cut text nothing is written
    // to the file.
    return n >= 0 && static_cast<std::size_t>(n) < sizeof text &&
           std::fwrite(text, 1, static_cast<std::size_t>(n), file) == static_cast<std::size_t>(n);
}

}  // namespace thermopt
