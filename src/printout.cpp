// The report printout.txt: survey answers, climate and usage, the loss table,
// the seasonal cost and one verdict per retrofit measure.
//
// The report is written to a new file beside printout.txt and renamed over it
// only when every byte has reached the disk, so a run never leaves a report
// cut short and never loses the one an earlier run wrote.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "thermopt.h"

namespace thermopt {

namespace {

// The survey answers are numbered from 1, so each table from here to zone_paragraphs is indexed by
// answer minus 1: fuel type 2 prints fuel_lines[1], the gas line. The number inside each string
// must match its position plus one. Nothing here checks an answer's range, so a new answer value
// needs its line added at the same position.
const char* const fuel_lines[] = {
    " fuel type: (1) none \n",
    " fuel type: (2) gas \n",
    " fuel type: (3) elec \n",
    " fuel type: (4) oil \n",
};

const char* const heat_lines[] = {
    " heat type: (1) no central furnace \n", " heat type: (2) gravity air \n",
    " heat type: (3) hot water or steam \n", " heat type: (4) electric \n",
    " heat type: (5) forced air \n",
};

const char* const furnace_age_lines[] = {
    " furnace age: (1) new ( 0 - 15 ) \n",
    " furnace age: (2) mid ( 16 -25 ) \n",
    " furnace age: (3) old (25 + )    \n",
};

const char* const tune_up_lines[] = {
    " last tune up: (1) more than two years \n",
    " last tune up: (2) within two years \n",
};

const char* const draft_lines[] = {
    " drafts: (1) well sealed \n",
    " drafts: (2) some drafts \n",
    " drafts: (3) more drafts \n",
    " drafts: (4) very drafty \n",
};

const char* const window_lines[] = {
    " window coverage: (1) low - 10 percent \n",
    " window coverage: (2) mid - 15 percent \n",
    " window coverage: (3) high - 20 percent \n",
};

const char* const wall_lines[] = {
    " wall material: (1) wood \n",
    " wall material: (2) brick \n",
    " wall material: (3) siding \n",
};

const char* const basement_lines[] = {
    " basement: (1) insulated \n",
    " basement: (2) uninsulated \n",
};

// Each entry holds the zone line and, after a blank line, the recommended R values. The attic
// recommendation in measures refers back to these as the "above" value, so this paragraph has to
// be printed before the results.
const char* const zone_paragraphs[] = {
    " heating zone: (1) Extremely Cold nMN nVT ND ME MT\n\n US DOE Recommended  Attic: R49 (16 "
    "inches)  Floor: R19 (6 inches) \n",
    " heating zone: (2) Very Cold NY MA NH RI CT OH MI\n                IN IL WI MN IA SD NE CO "
    "UT NV KY sVT NJ\n\n US DOE Recommended  Attic: R38 (12 inches)  Floor: R19 (6 inches) \n",
    " heating zone: (3) Cold OR WA ID NM\n\n US DOE Recommended  Attic: R38 (12 inches)  Floor: "
    "R19 (6 inches) \n",
    " heating zone: (4) Moderate PA WV cNC TN MO KS\n\n US DOE Recommended  Attic: R38 (12 "
    "inches)  Floor: R19 (6 inches) \n",
    " heating zone: (5) Mild VA AR OK TX LA nAZ eCA\n\n US DOE Recommended  Attic: R30 (9 "
    "inches)  Floor: R19 (6 inches) \n",
    " heating zone: (6) Warm eNC SC GA AL MS wCA\n\n US DOE Recommended  Attic: R30 (9 inches)  "
    "Floor: R19 (6 inches) \n",
};

// This is a format and not fixed text: it takes the yearly cost and then the integrity percentage,
// both doubles rounded to whole numbers. A literal percent sign has to be written as %% here, as
// in "about 20%%".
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

// One measure of the recommendations: its row, the code that recommends it,
// and its two paragraphs.
struct measure_text {
    // A pointer to a member of out, so one table serves any audit result; write_results applies it
    // to the output it is given.
    subout out::*row;
    // The value of the row's code that means the measure is recommended. It is 1 for the attic and
    // 2 for the others, and any different code selects no_retrofit.
    int recommend_code;
    // Used as a printf format with three doubles in that order, so it needs exactly three
    // floating-point conversions, and a literal percent sign would have to be doubled.
    const char* recommendation;  // takes sav, cost and pbkyr
    // Written with put_text, so it takes no values and a percent sign in it would be printed as it
    // stands.
    const char* no_retrofit;
};

// The order of the entries is the order of the paragraphs in the report. The formats reach put
// through a pointer, so the compiler cannot match their conversions against the arguments; whoever
// edits a recommendation must keep savings, cost and payback years in that order.
const measure_text measures[] = {
    {&out::attic_insulation, 1,
     "ATTIC INSULATION\n\nA retrofit to the existing attic insulation is recommended. If the\nR "
     "value were raised to the above US DOE recommended value then\nyou would cut about %.0f "
     "percent from your seasonal heating costs.\nThis retrofit would cost approximately $%.0f "
     "and would pay for\nitself in %.1f years. If you already have the recommended value "
     "of\ninsulation please check for proper ventilation, insulation condition,\nand a good "
     "seal between the top heated floor and the area above the\ninsulation.\n\n",
     "ATTIC INSULATION\n\nThe existing attic insulation is adequate. No retrofit is "
     "recommended.\n\n"},
    {&out::wall_insulation, 2,
     "WALL INSULATION\n\nA retrofit to the existing wall insulation is recommended. If the\nR "
     "value were raised to the equivalent of 3 inches of fiberglass then\nyou would cut about "
     "%.0f percent from your seasonal heating costs.\nThis retrofit would cost approximately "
     "$%.0f and would pay for\nitself in %.1f years.\n\n",
     "WALL INSULATION\n\nThe existing wall insulation is adequate or the wall material "
     "prevents\nretrofit. No retrofit is recommended.\n\n"},
    {&out::storm_windows, 2,
     "WINDOWS\n\nA retrofit to the existing windows is recommended. If each\nwindow were raised "
     "to the equivalent of two panes well sealed, then\nyou would cut about %.0f percent from "
     "your seasonal heating costs.\nThis retrofit would cost approximately $%.0f per window, "
     "and each\nwindow would pay for itself in %.1f years.\n\n",
     "WINDOWS\n\nThe existing windows are adequate. No retrofit is recommended.\n\n"},
    {&out::floor_insulation, 2,
     "FLOOR INSULATION\n\nA retrofit to the existing floor insulation is recommended. If the\nR "
     "value were raised to the equivalent of 6 inches of fiberglass over\nunheated areas "
     "(R19), then you would cut about %.0f percent from your\nseasonal heating costs. The "
     "retrofit would cost approximately $%.0f\nand would pay for itself in %.1f years. The "
     "cost assumes the entire\nfirst floor area will be insulated. Savings will be less if you "
     "have a\nwarm basement due to an inefficient furnace or duct leakage.\n\n",
     "FLOOR INSULATION\n\nThe existing floor insulation over unheated areas is adequate, or "
     "a\nretrofit would not be cost effective. No retrofit is recommended.\n\n"},
    {&out::caulk_and_seal, 2,
     "SEAL AND WEATHERSTRIP\n\nA complete sealing and weatherstripping is recommended. If "
     "the\ninfiltration were decreased to the ideal value then you would\ncut about %.0f "
     "percent from your seasonal heating costs.\nThis retrofit would cost approximately $%.0f "
     "and would pay for\nitself in %.1f years.\n\n",
     "SEAL AND WEATHERSTRIP\n\nThe existing infiltration rate is low enough. No retrofit is "
     "recommended.\n\n"},
    {&out::furnace_tune, 2,
     "FURNACE TUNE-UP\n\nA furnace tune-up and filter change is recommended. If the "
     "tune-up\nimproves the furnace efficiency by 10 percent then you would cut\nabout %.0f "
     "percent from your seasonal heating costs. A tune-up would\ncost approximately $%.0f and "
     "would pay for itself in %.1f years.\n\n",
     "FURNACE TUNE-UP\n\nThe furnace has been recently tuned, or a tune-up would not be "
     "cost\neffective. Replace the filter. No other action is recommended.\n\n"},
    {&out::setback_temp, 2,
     "INDOOR TEMPERATURES\n\nIf the daytime temperature was set to 65 degrees Fahrenheit and "
     "the\nnight setback temperature were decreased to 55 degrees Fahrenheit\nwith no other "
     "improvements, you would cut about %.0f percent from your\nseasonal heating costs. An "
     "automatic thermostat would cost\napproximately $%.0f and would pay for itself in %.1f "
     "years.\n\n",
     "INDOOR TEMPERATURES\n\nThe daytime and night setback temperatures are OK.\n\n"},
};

// The open report and whether every write to it so far succeeded.
struct report {
    // Opened by write_printout_file and closed by finish_report, which also closes the descriptor
    // beneath it.
    std::FILE* fpw;
    // Starts true and is never set back to true after a failure, so one test at the end covers
    // every write.
    bool ok;
};

// After a failed write this does nothing, so the writers need no checks of their own and errno
// still tells of the first failure when finish_report reads it. The attribute makes the compiler
// check literal formats, where argument 2 is the format and the values start at 3.
__attribute__((format(printf, 2, 3))) void put(report& r, const char* format, ...) {
    if (!r.ok) {
        return;
    }
    std::va_list args;
    va_start(args, format);
    if (std::vfprintf(r.fpw, format, args) < 0) {
        r.ok = false;
    }
    va_end(args);
}

// A fixed line or paragraph, written unchanged.
void put_text(report& r, const char* text) {
    // Using fputs keeps the text from being read as a format.
    if (r.ok && std::fputs(text, r.fpw) < 0) {
        r.ok = false;
    }
}

// The lines follow a fixed order, with numeric answers printed as values and the multiple-choice
// ones looked up in the tables above. Each choice must already lie within its table, from 1 to the
// number of its entries, because it is used as an index without a check.
void write_survey_answers(report& r, const link& shell) {
    put_text(r, "SURVEY ANSWERS:\n\n");
    put(r, " daytime temp:    %d\n", shell.daytime_temp);
    put(r, " nighttime temp:  %d\n", shell.nighttime_temp);
    put(r, " attic insul inches:  %d\n", shell.attic_insulation_inches);
    put(r, " wall insul inches:   %d\n", shell.wall_insulation_inches);
    put(r, " pcnt storm window:   %d\n", shell.storm_window_percent);
    put(r, " unheated rooms:  %d \n", shell.unheated_rooms);
    put_text(r, fuel_lines[shell.fuel_type - 1]);
    put_text(r, heat_lines[shell.heat_type - 1]);
    put_text(r, furnace_age_lines[shell.furnace_age - 1]);
    put_text(r, tune_up_lines[shell.last_tune_up - 1]);
    put_text(r, draft_lines[shell.drafts - 1]);
    put_text(r, window_lines[shell.window_coverage - 1]);
    put(r, " square feet: \t%d\n", shell.square_feet);
    put_text(r, wall_lines[shell.wall_material - 1]);
    put_text(r, basement_lines[shell.basement_type - 1]);
    // One decimal is always printed, so a height of 8 appears as 8.0; the width of 2 never pads,
    // since the shortest such number already has three characters.
    put(r, " story height: \t%2.1f \n\n", static_cast<double>(shell.story_height));
    put_text(r, zone_paragraphs[shell.heating_zone - 1]);
}

// Each row gives the ideal figure first and the actual one second, matching the column heading. %g
// keeps six significant digits and %.4E five, so 123456789 prints as 1.23457e+08 in the total and
// 1.2346E+08 in the table. The furnace tune-up and the setback temperatures have no row here and
// appear only among the results.
void write_loss_table(report& r, const out& output, const building& actual) {
    put(r, "\n adjusted degree days: \t%.0f\n\n", actual.adj_degree_days);
    put(r, " total usage in kilojoules: \t\t%g\n", output.yearly_usage.actual);
    put(r, " fuel cost in dollars per kilojoule: \t%g\n", actual.energy_cost);
    put_text(r, "\n\n\t\t\tIdeal Kilojoules\tActual Kilojoules\n\n");
    put(r, "yearly usage\t\t%.4E\t\t%.4E\t \n\n", output.yearly_usage.ideal,
        output.yearly_usage.actual);
    put(r, "through the attic\t%.4E\t\t%.4E\t \n\n", output.attic_insulation.ideal,
        output.attic_insulation.actual);
    put(r, "through the walls\t%.4E\t\t%.4E\t \n\n", output.wall_insulation.ideal,
        output.wall_insulation.actual);
    put(r, "through the windows\t%.4E\t\t%.4E\t \n\n", output.storm_windows.ideal,
        output.storm_windows.actual);
    put(r, "through the floor\t%.4E\t\t%.4E\t \n\n", output.floor_insulation.ideal,
        output.floor_insulation.actual);
    put(r, "infiltration\t\t%.4E\t\t%.4E\t \n\n", output.caulk_and_seal.ideal,
        output.caulk_and_seal.actual);
}

void write_results(report& r, const out& output) {
    put_text(r, "\n\nTHERMOPT ANALYSIS RESULTS:\n\n");
    // In the yearly_usage row, sav is printed as the insulation integrity in percent of the ideal,
    // unlike in the measures' rows, where it is the cut in heating costs.
    put(r, seasonal_cost_paragraph, output.yearly_usage.cost, output.yearly_usage.sav);
    for (const measure_text& m : measures) {
        const subout& row = output.*m.row;
        // The same code can mean different things in different rows: 1 recommends attic
        // insulation, but for storm windows it selects the no-retrofit paragraph, because that
        // entry asks for 2.
        if (static_cast<int>(row.code) == m.recommend_code) {
            // With sav 12.4, cost 350 and pbkyr 4.26 the paragraph says 12 percent, $350 and 4.3
            // years.
            put(r, m.recommendation, row.sav, row.cost, row.pbkyr);
        } else {
            put_text(r, m.no_retrofit);
        }
    }
}

// The survey part comes before the results because the attic paragraph points back to the zone's
// recommended value. Failures are not returned but left in r.ok.
void write_report(report& r, const link& shell, const out& output, const building& actual) {
    put_text(r, "       ****************  THERMOPT v 1.0  by Trevanick ****************\n\n");
    write_survey_answers(r, shell);
    write_loss_table(r, output, actual);
    write_results(r, output);
}

// The failure a user sees; the reason goes to standard error.
void disk_error(const char* what, int reason) {
    std::printf("Disk error...");
    // The message has no line end, so it would otherwise stay in the buffer and could appear after
    // the reason written to standard error.
    std::fflush(stdout);
    std::fprintf(stderr, "\nprintout.txt: %s: %s\n", what, std::strerror(reason));
}

// Everything after the new file is open: the report, the flush to disk and the
// close. Returns 0, or the error number of the first step that failed.
int finish_report(report& r, int fd, const link& shell, const out& output, const building& actual) {
    write_report(r, shell, output, actual);
    int reason = 0;
    // The order matters: fflush hands the buffered text to the system, and only then can fsync
    // force it to disk. After a failed write the test stops at r.ok, so neither call can overwrite
    // the errno of that failure. EIO stands in where a failure left no error number.
    if (!r.ok || std::fflush(r.fpw) != 0 || fsync(fd) != 0) {
        reason = errno != 0 ? errno : EIO;
    }
    // The stream is closed even after an earlier failure, to release it and its descriptor, but a
    // close error is reported only if nothing failed before it.
    if (std::fclose(r.fpw) != 0 && reason == 0) {
        reason = errno != 0 ? errno : EIO;
    }
    return reason;
}

}  // namespace

// Returns true only once printout.txt has been replaced. Each failure is told through disk_error,
// and from the moment the temporary file exists, each failing path also removes it. The names are
// relative, so the report goes to the current directory.
bool write_printout_file(const link& shell, const out& output, const building& actual) {
    // Twelve characters and the terminating null. temp_name adds seven for ".XXXXXX", which makes
    // 20 bytes.
    char file_name[13];
    std::strcpy(file_name, "printout.txt");
    // the new report is written beside the old one, under a name of its own
    char temp_name[sizeof file_name + 7];
    std::memcpy(temp_name, file_name, sizeof file_name - 1);
    // Starts at offset 12, over the place of the null, and copies 8 bytes so that the suffix
    // brings its own terminator.
    std::memcpy(temp_name + sizeof file_name - 1, ".XXXXXX", 8);

    // mkstemp needs the six X characters at the end and replaces them in temp_name itself, so
    // temp_name afterwards holds the real name for the rename or unlink.
    const int fd = mkstemp(temp_name);
    if (fd < 0) {
        disk_error("cannot create", errno);
        return false;
    }
    // the new report gets the permissions of any newly created file
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so the process's own value is put back at once.
    umask(mask);
    report r = {nullptr, true};
    // mkstemp makes the file readable and writable by its owner alone, hence the fchmod; with a
    // mask of 022 the mode becomes 0644. If either call fails, no stream owns the descriptor yet,
    // so this branch closes it directly.
    if (fchmod(fd, 0666 & ~mask) != 0 || (r.fpw = fdopen(fd, "w")) == nullptr) {
        // Called before close and unlink, which could change errno.
        disk_error("cannot create", errno);
        close(fd);
        unlink(temp_name);
        return false;
    }

    // Cleared so that finish_report cannot take a number left by an earlier call for the cause of
    // a failure.
    errno = 0;
    const int reason = finish_report(r, fd, shell, output, actual);
    if (reason != 0) {
        disk_error("cannot write", reason);
        // finish_report has already closed the stream and descriptor, so only the name is left to
        // remove.
        unlink(temp_name);
        return false;
    }
    // Both names are in the same directory, so the rename replaces the old report in one step. It
    // has to follow the flush and close, since until here the earlier printout.txt is untouched.
    if (std::rename(temp_name, file_name) != 0) {
        disk_error("cannot replace", errno);
        unlink(temp_name);
        return false;
    }
    return true;
}

}  // namespace thermopt
