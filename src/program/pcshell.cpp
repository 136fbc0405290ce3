// The run of one audit: the three survey screens, the analysis, the report
// and the closing message.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bills_input.h"
#include "command_line.h"
#include "console.h"
#include "house_ranges.h"
#include "hpxml_output.h"
#include "pcshell.h"
#include "report_file.h"
#include "shown_text.h"
#include "thermopt/house.h"
#include "thermopt/hpxml.h"
#include "weather_input.h"

namespace thermopt {

namespace {

// One answer as a screen shows it: its line, and the hint below the line.
struct item_line {
    std::int16_t link::*field;  // null for the story height, the one real answer
    const char* text;
    const char* hint;  // null where the screen has a legend instead
    std::int16_t item;
    int row;
    int hint_column;
};

struct legend_line {
    int row;
    const char* text;
};

struct screen {
    const char* title;
    const item_line* items;
    int item_count;
    const legend_line* legend;
    int legend_count;
};

constexpr int story_item = 16;

const item_line screen_1_items[] = {
    {&link::daytime_temp, " 1:   %d  <-- Daytime temp setting in degrees Fahrenheit.",
     "range: (40 to 100)", 1, 3, 15},
    {&link::nighttime_temp, " 2:   %d  <-- Nighttime temp setting in degrees Fahrenheit.",
     "range: (40 to 100)", 2, 6, 15},
    {&link::attic_insulation_inches,
     " 3:   %d  <-- Attic insulation as equivalent fiberglass inches.", "range: (0 to 18)", 3, 9,
     15},
    {&link::wall_insulation_inches,
     " 4:   %d  <-- Wall insulation as equivalent fiberglass inches.", "range: (0 to 6)", 4, 12,
     15},
    {&link::storm_window_percent, " 5:   %d  <-- Percent of well-sealed two-pane windows.",
     "range: (0 to 99)", 5, 15, 15},
    {&link::unheated_rooms, " 6:   %d  <-- Number of closed, unheated rooms.", "range: (0 to 6)", 6,
     18, 15},
};

const item_line screen_2_items[] = {
    {&link::fuel_type, " 7:   %d  <-- Heating fuel type.",
     "1 = no cost, 2 = gas, 3 = electric, 4 = oil", 7, 3, 15},
    {&link::heat_type, " 8:   %d  <-- Central furnace type.",
     "1 = none, 2 = grav air, 3 = wtr or stm, 4 = elec, 5 = forced air", 8, 6, 15},
    {&link::furnace_age, " 9:   %d  <-- Furnace age.",
     "1 = 0 to 15 yr, 2 = 16 to 25 yr, 3 = 25+ yr", 9, 9, 15},
    {&link::last_tune_up, " 10:   %d  <-- Recent furnace tune-up?",
     "1 = more than two years, 2 = within two years", 10, 12, 15},
    {&link::drafts, " 11:   %d  <-- Drafts.", "1 = none, 2 = some, 3 = more, 4 = drafty", 11, 15,
     15},
    {&link::window_coverage, " 12:   %d  <-- Window coverage.",
     "1 = 10 percent, 2 = 15 percent, 3 = 20 percent", 12, 18, 15},
};

const item_line screen_3_items[] = {
    {&link::square_feet, " 13:   %d  <-- Heated square feet.", "range: (100 to 30000)", 13, 3, 17},
    {&link::wall_material, " 14:   %d  <-- Wall material.", "1 = wood, 2 = brick, 3 = siding", 14,
     6, 15},
    {&link::basement_type, " 15:   %d  <-- Is the first floor insulated over unheated areas?",
     "1 = yes, 2 = no", 15, 9, 15},
    {nullptr, " 16:   %2.1f  <-- Story height (1.5 = 1 1/2 story).",
     "range: (1.0 to 4.0 in steps of 0.5)", story_item, 12, 17},
    {&link::heating_zone, " 17:   %d  <-- Heating zone. ( nVT = northern Vermont, etc. )", nullptr,
     17, 15, 0},
};

// The regions of each heating zone, below item 17.
const legend_line zone_legend[] = {
    {17, "1 = nMN nVT ND ME MT                 4 = PA WV wNC TN MO KS"},
    {19, "2 = NY MA NH RI CT OH MI IN IL NJ    5 = VA AR OK TX LA nAZ eCA"},
    {20, "    WI MN IA SD NE CO UT NV KY sVT"},
    {22, "3 = OR WA ID NM                      6 = eNC SC GA AL MS wCA"},
};

const screen screen_1 = {"SCREEN 1 - THERMOPT CALCULATIONS", screen_1_items, 6, nullptr, 0};
const screen screen_2 = {"SCREEN 2 - THERMOPT CALCULATIONS", screen_2_items, 6, nullptr, 0};
const screen screen_3 = {"SCREEN 3 - THERMOPT CALCULATIONS", screen_3_items, 5, zone_legend, 4};

// The smallest terminal the screens fit: at 24 rows the row of asterisks
// is left out and the prompt moves up a row.
constexpr int screen_columns = 80;
constexpr int screen_rows = 24;

bool too_small(const console::terminal_size& size) {
    return size.columns < screen_columns || size.rows < screen_rows;
}

// In a window smaller than the screens, a notice in its place, wrapped to the
// window's width and cut to its height. The cursor waits on the row below it.
void draw_notice(const console::terminal_size& size) {
    char text[256];
    (void)std::snprintf(text, sizeof text,
                        "The survey screens need a terminal of at least %d columns by %d "
                        "rows; this one has %d by %d. Enlarge the window to bring the screen "
                        "back. Entries are taken as usual.",
                        screen_columns, screen_rows, size.columns, size.rows);
    int row = 1;
    const char* word = text;
    char line[256];
    while (*word != '\0' && row < size.rows) {
        std::size_t length = 0;
        // whole words while they fit; a word longer than the window is cut
        while (*word != '\0') {
            const char* end = std::strchr(word, ' ');
            const std::size_t n =
                end != nullptr ? static_cast<std::size_t>(end - word) : std::strlen(word);
            const std::size_t needed = length + (length > 0 ? 1 : 0) + n;
            if (needed > static_cast<std::size_t>(size.columns)) {
                if (length == 0) {
                    std::memcpy(line, word, static_cast<std::size_t>(size.columns));
                    length = static_cast<std::size_t>(size.columns);
                    word += length;
                }
                break;
            }
            if (length > 0) {
                line[length++] = ' ';
            }
            std::memcpy(line + length, word, n);
            length += n;
            word += n;
            while (*word == ' ') {
                ++word;
            }
        }
        line[length] = '\0';
        console::move_to(1, row++);
        console::put(line);
    }
    console::move_to(1, row);
}

// The screen with the current answers. On a terminal, the accepted values
// of an answer now outside them (its range, or its legend of choices) are
// marked, as validation will judge them after the last screen.
void draw(const screen& s, const link& shell) {
    console::clear_screen();
    if (too_small(console::size())) {
        draw_notice(console::size());
        return;
    }
    console::move_to(25, 1);
    console::put(s.title);
    bool legend_marked = false;
    for (int i = 0; i < s.item_count; ++i) {
        const item_line& line = s.items[i];
        const bool marked = !answer_accepted(shell, answers[line.item - 1]);
        console::move_to(1, line.row);
        if (line.field != nullptr) {
            console::put_formatted(line.text, shell.*line.field);
        } else {
            console::put_formatted(line.text, static_cast<double>(shell.story_height));
        }
        if (line.hint != nullptr) {
            console::move_to(line.hint_column, line.row + 1);
            console::put_marked(line.hint, marked);
        } else {
            legend_marked = marked;
        }
    }
    for (int i = 0; i < s.legend_count; ++i) {
        console::move_to(5, s.legend[i].row);
        console::put_marked(s.legend[i].text, legend_marked);
    }
}

// The prompt's rows, with the cursor at the start of the entry row. A
// window too small for the screens shows the notice instead.
void draw_prompt() {
    const console::terminal_size size = console::size();
    if (too_small(size)) {
        return;
    }
    const int prompt_row = size.rows == screen_rows ? 23 : 24;
    if (prompt_row == 24) {
        console::move_to(1, 23);
        console::put("*************************************************************");
    }
    console::move_to(1, prompt_row);
    console::put("Enter the item number and new value: # #### <enter>, or C <enter> to continue");
    console::move_to(1, prompt_row + 1);
}

// The screen pass being read, for drawing it again.
struct pass {
    const screen* s;
    const link* shell;
};

void redraw_pass(void* context) {
    const pass& p = *static_cast<const pass*>(context);
    draw(*p.s, *p.shell);
    draw_prompt();
}

// Stores a typed value in the answer of one of this screen's items; an item
// number of another screen, or of none, changes nothing.
void store(const screen& s, link& shell, std::int16_t item, float input) {
    for (int i = 0; i < s.item_count; ++i) {
        const item_line& line = s.items[i];
        if (line.item != item) {
            continue;
        }
        if (line.field != nullptr) {
            shell.*line.field = whole_number(input);
        } else {
            shell.story_height = input;
        }
        return;
    }
}

// Screen passes until an entry with item 0, one that is no number, or the
// end of input ends the screen.
void run_screen(const screen& s, link& shell) {
    pass current = {&s, &shell};
    console::on_redraw(redraw_pass, &current);
    for (;;) {
        std::int16_t item = 0;
        float input = 0.0F;
        draw(s, shell);
        write_input_prompt(item, input);
        if (item == 0) {
            return;
        }
        store(s, shell, item, input);
    }
}

}  // namespace

void write_input_prompt(std::int16_t& item, float& input) {
    draw_prompt();
    // Nothing typed that is a number: the entry's first character is
    // consumed and the rest stays for the next read. At the end of input
    // nothing is stored.
    switch (console::read_integer(item)) {
    case console::read_result::converted:
        break;
    case console::read_result::not_a_number:
        item = 0;
        console::read_char();
        return;
    case console::read_result::end_of_input:
        return;
    }
    if (console::read_real(input) == console::read_result::not_a_number) {
        input = 0.0F;
        console::read_char();
    }
}

void write_screen_1(link& shell) { run_screen(screen_1, shell); }
void write_screen_2(link& shell) { run_screen(screen_2, shell); }
void write_screen_3(link& shell) { run_screen(screen_3, shell); }

namespace {

// A failed answer on standard error: which one, its value and its range.
void name_failures(const audit_result& result) {
    for (int i = 0; i < result.failure_count; ++i) {
        char message[256];
        (void)describe_failure(result, i, message, sizeof message);
        (void)std::fprintf(stderr, "thermopt: %s\n", message);
    }
}

// A word for the shell: as it is where it holds nothing the shell reads
// otherwise, else in single quotes (a quote in it as '\'').
void put_shell_word(std::FILE* to, const char* word) {
    bool plain = *word != '\0';
    for (const char* at = word; *at != '\0'; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        plain = plain && (std::strchr("_./=,:+-@%", c) != nullptr || (c >= '0' && c <= '9') ||
                          (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80);
    }
    if (plain) {
        (void)std::fputs(word, to);
        return;
    }
    (void)std::fputc('\'', to);
    for (const char* at = word; *at != '\0'; ++at) {
        (void)(*at == '\'' ? std::fputs("'\\''", to) : std::fputc(*at, to));
    }
    (void)std::fputc('\'', to);
}

// Writes `value` as the shortest text that reads back, rounded once to
// single precision as the screens store it, to the same value (2.3, not
// 2.29999995), as snprintf does.
int put_shortest(char* buffer, std::size_t size, const char* before, const char* field,
                 float value) {
    char digits[32];
    int n = 0;
    for (int precision = 1; precision <= 9; ++precision) {
        n = std::snprintf(digits, sizeof digits, "%.*g", precision, static_cast<double>(value));
        if (n > 0 && static_cast<std::size_t>(n) < sizeof digits &&
            static_cast<float>(std::strtod(digits, nullptr)) == value) {
            break;
        }
    }
    return std::snprintf(buffer, size, "%s%s=%s", before, field, digits);
}

// After a failed check on a terminal: the command that starts the screens
// again from the answers as they stand, quoted for the shell, the run's
// other options kept. A command line with a control byte in it, which no
// terminal would show as typed, gets none.
void tell_restart(const options& chosen, const link& shell) {
    if (chosen.typed.argv == nullptr ||
        chosen.typed.left_out_count > options::answers_given::most_left_out) {
        return;
    }
    for (int i = 1; i < chosen.typed.argc; ++i) {
        for (const char* at = chosen.typed.argv[i]; *at != '\0'; ++at) {
            const auto c = static_cast<unsigned char>(*at);
            if (c < 0x20 || c == 0x7f) {
                return;
            }
        }
    }
    char given[1024];
    std::size_t used = 0;
    for (const answer& a : answers) {
        const bool differs = a.whole != nullptr
                                 ? shell.*a.whole != default_answers.*a.whole
                                 : shell.story_height != default_answers.story_height;
        if (!differs) {
            continue;
        }
        const int n = a.whole != nullptr
                          ? std::snprintf(given + used, sizeof given - used, "%s%s=%d",
                                          used > 0 ? "," : "", a.field, shell.*a.whole)
                          : put_shortest(given + used, sizeof given - used, used > 0 ? "," : "",
                                         a.field, shell.story_height);
        used += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    (void)std::fputs("thermopt: to start the screens again from these answers:\n  thermopt",
                     stderr);
    if (used > 0) {
        (void)std::fputs(" --answers=", stderr);
        put_shell_word(stderr, given);
    }
    for (int i = 1; i < chosen.typed.argc; ++i) {
        bool left_out = false;
        for (int k = 0; k < chosen.typed.left_out_count; ++k) {
            left_out =
                left_out || (i >= chosen.typed.left_out[k][0] && i < chosen.typed.left_out[k][1]);
        }
        if (!left_out) {
            (void)std::fputc(' ', stderr);
            put_shell_word(stderr, chosen.typed.argv[i]);
        }
    }
    (void)std::fputc('\n', stderr);
}

// The answers of a failed check on a terminal, whose restart is yet to be
// told.
bool restart_due = false;
link failed_answers = {};

}  // namespace

void tell_pending_restart(const options& chosen) {
    if (restart_due) {
        restart_due = false;
        tell_restart(chosen, failed_answers);
    }
}

namespace {

// Where the program's own lines go: standard output, or standard error when
// standard output is the report's.
std::FILE* told = stdout;

// What the user is told when a file could not be written.
void tell_disk_error(const char* name, const file_error& error) {
    (void)std::fputs("Disk error...", told);
    (void)std::fflush(told);
    (void)std::fputs("\nthermopt: ", stderr);
    print_escaped(stderr, name);
    (void)std::fprintf(stderr, ": %s: %s\n", error.what, std::strerror(error.reason));
}

// A text where the user asked for it: a file, or standard output for "-";
// once it is there, an interrupt says `note_after`.
bool put_text_file(const char* name, const char* text, std::size_t length, const char* note_after) {
    if (std::strcmp(name, "-") == 0) {
        for (std::size_t at = 0; at < length;) {
            const ssize_t n = write(STDOUT_FILENO, text + at, length - at);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                tell_disk_error("standard output", {"cannot write", n < 0 ? errno : EIO});
                return false;
            }
            at += static_cast<std::size_t>(n);
        }
        console::set_interrupt_note(note_after);
        return true;
    }
    file_error error = {};
    replacement file;  // filled by begin_replacement; its 8 KiB of names are not cleared first
    bool written =
        begin_replacement(name, file, error) && write_replacement(file, text, length, error);
    // the word of an interrupt changes as the file takes its place
    written = written && finish_replacement(
                             file, error,
                             [](const void* note) {
                                 console::set_interrupt_note(static_cast<const char*>(note));
                             },
                             note_after);
    if (!written) {
        tell_disk_error(name, error);
    }
    return written;
}

// The audit as an HPXML document, written as the report is. False once the
// reason is told.
bool put_hpxml(const options& chosen, const house_request& request, const house_result& house,
               const hpxml_writing* back_into, const char* note_after) {
    hpxml_writing w = {};
    char created[32];
    if (back_into != nullptr) {
        w = *back_into;
    } else {
        hpxml_time_now(created, sizeof created);
        w.created = created;
    }
    w.version = THERMOPT_VERSION;
    static char text[page_capacity];
    char error[256];
    long length = render_hpxml(w, request, house, text, sizeof text, error, sizeof error);
    char* document = text;
    if (length >= static_cast<long>(sizeof text)) {
        document = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
        if (document == nullptr) {
            tell_disk_error(chosen.hpxml_out, {"cannot make", ENOMEM});
            return false;
        }
        length = render_hpxml(w, request, house, document, static_cast<std::size_t>(length) + 1,
                              error, sizeof error);
    }
    bool written = false;
    if (length < 0) {
        (void)std::fprintf(stderr, "thermopt: %s: %s\n", chosen.hpxml_out, error);
    } else {
        written =
            put_text_file(chosen.hpxml_out, document, static_cast<std::size_t>(length), note_after);
    }
    if (document != text) {
        std::free(document);
    }
    return written;
}

// What an interrupt says once each of the run's files is in its place:
// after[k] once the first k + 1 of them are, in the order they are written
// (the report, the page, the HPXML document, the calibrated report, each
// where asked for), naming those written and those not.
struct interrupt_notes {
    char after[4][256];
};

void join_names(char* to, std::size_t size, const char* const* names, int count) {
    to[0] = '\0';
    for (int i = 0; i < count; ++i) {
        const std::size_t used = std::strlen(to);
        (void)std::snprintf(to + used, size - used, "%s%s",
                            i == 0           ? ""
                            : i + 1 == count ? " and "
                                             : ", ",
                            names[i]);
    }
}

const interrupt_notes& notes_of(const options& chosen) {
    static interrupt_notes notes;
    const char* names[4];
    int count = 0;
    names[count++] = "the report";
    if (chosen.html != nullptr) {
        names[count++] = "the page";
    }
    if (chosen.hpxml_out != nullptr) {
        names[count++] = "the HPXML document";
    }
    if (chosen.calibrated_report != nullptr) {
        names[count++] = "the calibrated report";
    }
    for (int k = 1; k <= count; ++k) {
        char written[96];
        char not_written[96];
        join_names(written, sizeof written, names, k);
        join_names(not_written, sizeof not_written, names + k, count - k);
        (void)std::snprintf(notes.after[k - 1], sizeof notes.after[k - 1], "; %s %s written%s%s%s",
                            written, k == 1 ? "was" : "were", k < count ? ", " : "", not_written,
                            k == count       ? ""
                            : count - k == 1 ? " was not"
                                             : " were not");
    }
    return notes;
}

// The report, and the page and the HPXML document when they are asked for.
// The page and the document are of the calibrated house where the audit was
// calibrated to bills, with its plan on the calibrated figures; the report
// is always of the answers as given. The page carries the ranges where
// they were drawn.
bool put_results(const options& chosen, const house_request& request, const house_result& house,
                 const hpxml_writing* back_into) {
    static char text[ranged_page_capacity];
    const bool page = chosen.html != nullptr;
    const bool hpxml = chosen.hpxml_out != nullptr;
    const int report = render_report(house.audit, text, report_capacity);
    const interrupt_notes& notes = notes_of(chosen);
    if (!put_text_file(chosen.report, text, static_cast<std::size_t>(report), notes.after[0])) {
        return false;
    }
    if (page) {
        const int length = render_page(house, text, sizeof text);
        if (!put_text_file(chosen.html, text, static_cast<std::size_t>(length), notes.after[1])) {
            return false;
        }
    }
    // the HPXML document holds the house as audited: calibrated where it was
    return !hpxml || put_hpxml(chosen, request, house, back_into, notes.after[page ? 2 : 1]);
}

// Where the run's bills come from: the --bills file, or the HPXML document
// that gave them; null for none.
const char* bills_name(const options& chosen) {
    if (chosen.bills != nullptr && std::strcmp(chosen.bills, "-") == 0) {
        return "standard input";
    }
    return chosen.bills != nullptr            ? chosen.bills
           : chosen.document_bills != nullptr ? chosen.document_name
                                              : nullptr;
}

// The bills' refusal, on standard error.
void tell_refused_bills(const options& chosen, const calibration& refused) {
    if (refused.refusal.line > 0) {
        (void)std::fprintf(stderr, "thermopt: %s:%ld: ", bills_name(chosen), refused.refusal.line);
    } else {
        (void)std::fprintf(stderr, "thermopt: %s: ", bills_name(chosen));
    }
    print_escaped(stderr, refused.refusal.words);
    (void)std::fputc('\n', stderr);
}

// The bill of a document that could not be read, which left the house not
// calibrated, on standard error; nothing where every bill was read.
void tell_uncalibrated(const options& chosen, const calibration& calibrated) {
    if (calibrated.refusal.words[0] != '\0') {
        (void)std::fprintf(stderr, "thermopt: %s:%ld: ", bills_name(chosen),
                           calibrated.refusal.line);
        print_escaped(stderr, calibrated.refusal.words);
        (void)std::fputs(": the house is not calibrated\n", stderr);
    }
}

// The audit of the house, its calibration, plan and ranges as the run asks
// for them, in one call; the draws' room is had for this house alone (where
// it cannot be, the ranges are left out for want of room).
void audit_this_house(const house_request& request, house_result& house) {
    house_workspace space = {};
    if (request.drawn != ranges_wanted::none) {
        const auto n = static_cast<std::size_t>(request.ranges.draws);
        auto* houses = static_cast<link*>(std::malloc(n * sizeof(link)));
        auto* strata = static_cast<std::uint32_t*>(std::malloc(n * sizeof(std::uint32_t)));
        auto* figures =
            static_cast<double*>(std::malloc(n * range_workspace_columns * sizeof(double)));
        if (houses != nullptr && strata != nullptr && figures != nullptr) {
            space.draws = {houses, strata, figures, n};
        }
        (void)audit_house(request, space, house);
        std::free(houses);
        std::free(strata);
        std::free(figures);
        return;
    }
    (void)audit_house(request, space, house);
}

}  // namespace

namespace {
// The run's house: too large for the stack, and at namespace scope rather
// than a static of run_audit, whose first pass would need a guard and so the
// C++ runtime's exception support, which the program does not load.
house_result run_house;
}  // namespace

int run_audit(const options& chosen, const link& start, const hpxml_writing* back_into) {
    static link shell;
    shell = start;
    // --answers, over the built-in answers or those of --hpxml
    for (int i = 0; i < answer_count; ++i) {
        if (!chosen.typed.given[i]) {
            continue;
        }
        if (answers[i].whole != nullptr) {
            shell.*answers[i].whole = whole_number(chosen.typed.values[i]);
        } else {
            shell.story_height = chosen.typed.values[i];
        }
    }
    static bill_set bills;
    house_result& house = run_house;

    // the bills' form before any screen, their fuel after the answers; an
    // HPXML document's malformed bill leaves the house not calibrated
    const bool calibrating = bills_name(chosen) != nullptr;
    if (chosen.bills == nullptr && chosen.document_bills != nullptr) {
        bills = *chosen.document_bills;
    }
    if (chosen.bills != nullptr) {
        const int refused = read_house_bills(chosen.bills, chosen.ccf_therms, bills, stderr);
        if (refused >= 0) {
            return refused;
        }
    }
    // the document's station is told beside the calibration, whoever's bills
    if (chosen.document_station != nullptr) {
        bills.station = *chosen.document_station;
    }
    // the weather the bills were billed in, read whole before any screen too
    static weather billed_in;
    degree_day_assignment weathered = {};
    if (chosen.weather != nullptr) {
        const int refused =
            read_run_weather(chosen.weather, chosen.weather_celsius, billed_in, stderr);
        if (refused >= 0) {
            return refused;
        }
        if (billed_in.station_count > 1) {
            (void)std::fprintf(stderr,
                               "thermopt: %s: the weather file holds %d stations; one house "
                               "takes the file of one\n",
                               chosen.weather, billed_in.station_count);
            free_weather(billed_in);
            return answer_out_of_range;
        }
        if (calibrating) {
            weathered = weather_the_bills(billed_in, 0, bills);
        }
    }

    const bool to_stdout = std::strcmp(chosen.report, "-") == 0;
    told = to_stdout ? stderr : stdout;
    console::open(to_stdout);
    console::use_bios_video();
    console::clear_screen();
    console::high_intensity();
    write_screen_1(shell);
    write_screen_2(shell);
    write_screen_3(shell);
    console::screens_over();
    console::clear_screen();
    // the screen is cleared before the lines on standard error, which
    // another stream carries to the same terminal: a refusal of the bills or
    // of a range, the calibration and the ranges after the closing message
    console::flush();
    if (console::input_error() != 0) {
        console::close();
        (void)std::fprintf(stderr, "thermopt: standard input: %s\n",
                           std::strerror(console::input_error()));
        return input_unreadable;
    }

    house_request request = house_request_of(chosen);
    request.answers = shell;
    request.bills = calibrating ? &bills : nullptr;
    request.plan = chosen.html != nullptr || chosen.hpxml_out != nullptr;
    request.drawn = chosen.ranges ? ranges_wanted::page : ranges_wanted::none;
    audit_this_house(request, house);
    if (house.calibration_state == house_part::made) {
        tell_uncalibrated(chosen, house.calibrated);
    }
    int status = report_written;
    if (!house.audit.valid) {
        for (int i = 0; i < house.audit.failure_count; ++i) {
            (void)std::fputs("\nAn input was out of range! Please try again.\n\n", told);
        }
        (void)std::fflush(told);
        name_failures(house.audit);
        // typed on a terminal, the answers are worth a command to come back
        // to them; after --hpxml it follows the sources
        restart_due = isatty(STDIN_FILENO) != 0;
        failed_answers = shell;
        if (chosen.hpxml == nullptr) {
            tell_pending_restart(chosen);
        }
        status = answer_out_of_range;
    } else if (house.calibration_state == house_part::bills_refused) {
        // refused bills: nothing is written
        tell_refused_bills(chosen, house.calibrated);
        status = answer_out_of_range;
    } else if (house.ranges_state == house_part::range_refused) {
        // a range that does not hold its answer: nothing is written, and on
        // a terminal the screens may start again from the answers
        tell_range_refusal(request, house);
        status = usage_error;
        restart_due = isatty(STDIN_FILENO) != 0;
        failed_answers = shell;
        if (chosen.hpxml == nullptr) {
            tell_pending_restart(chosen);
        }
    } else if (house.ranges_state == house_part::no_room) {
        (void)std::fprintf(stderr, "thermopt: no memory for %d draws\n", request.ranges.draws);
        status = report_not_written;
    } else if (!put_results(chosen, request, house, back_into)) {
        status = report_not_written;
    } else {
        status = report_written;
        // the closing message names the report's file
        (void)std::fprintf(told, "\n\nThe results have been written to %s...\n",
                           to_stdout ? "standard output" : chosen.report);
        (void)std::fflush(told);
        if (chosen.price_set != nullptr) {
            const price_set* set = price_set_named(chosen.price_set);
            (void)std::fprintf(stderr, "thermopt: fuel prices from the price set %s, %s\n",
                               set->name, set->words);
        }
        if (calibrating) {
            static char words[calibration_text_capacity];
            (void)describe_calibration(house.calibrated, words, sizeof words);
            (void)std::fputs(words, stderr);
        }
        if (chosen.weather != nullptr && calibrating) {
            tell_weathered_bills(chosen.weather, billed_in, weathered, stderr);
        } else if (chosen.weather != nullptr) {
            (void)std::fprintf(stderr, "thermopt: %s: the run has no bills to give degree days\n",
                               chosen.weather);
        }
        if (chosen.ranges) {
            tell_ranges(house, stderr);
        }
        if (chosen.calibrated_report != nullptr) {
            static char text[report_capacity];
            const int n = render_calibrated_report(house, text, sizeof text);
            const int written =
                1 + (chosen.html != nullptr ? 1 : 0) + (chosen.hpxml_out != nullptr ? 1 : 0);
            if (n < 0 || !put_text_file(chosen.calibrated_report, text, static_cast<std::size_t>(n),
                                        notes_of(chosen).after[written])) {
                status = report_not_written;
            } else {
                (void)std::fprintf(stderr,
                                   "thermopt: the report of the calibrated house (%s) has been "
                                   "written to %s\n",
                                   grade_words(house.calibrated.grade), chosen.calibrated_report);
            }
        }
    }
    console::close();
    if (status == report_written && no_heating_need(house.audit)) {
        (void)std::fputs(
            "thermopt: the model finds no heating need for this house: its costs "
            "and paybacks are not meaningful\n",
            stderr);
    }
    return status;
}

}  // namespace thermopt
