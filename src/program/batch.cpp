// Audits in bulk: a CSV file of houses in, one result row per house out, as
// CSV or JSON Lines. Input and output stream through fixed buffers, so the
// memory a batch takes does not grow with the number of rows.
#include "batch.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "csv_reader.h"
#include "hpxml_output.h"
#include "number.h"
#include "pcshell.h"
#include "report_file.h"
#include "shown_text.h"
#include "thermopt/calibration.h"
#include "thermopt/house.h"
#include "weather_input.h"

namespace thermopt {

namespace {

using namespace csv;

constexpr std::size_t output_capacity = 1 << 16;

// A cell as the number grammar reads it.
struct cell_source {
    piece cell;
    std::size_t at;
    int peek(std::size_t ahead) const {
        return at + ahead < cell.length ? static_cast<unsigned char>(cell.text[at + ahead]) : -1;
    }
    void advance() { ++at; }
};

// A cell that holds one number and nothing else.
bool cell_number(piece cell, float& value) {
    cell_source source = {cell, 0};
    return scan_real(source, value) && source.at == cell.length;
}

// The output, buffered and sent to standard output or to a replacement file;
// or the text of one row, made where the row was drawn and written later.
struct results {
    char* data;
    std::size_t capacity;
    std::size_t used;
    bool bounded;     // one row's text: what does not fit overflows it
    bool overflowed;  // the row's text did not fit, and is to be made again
    int fd;           // where the results go when not to a file
    bool to_file;
    replacement file;
    const char* name;
    int error;         // why writing failed, or 0
    const char* what;  // the step that failed
};

// The text of one row in `data`, which holds `capacity` bytes.
results row_text(char* data, std::size_t capacity) {
    results r = {};
    r.data = data;
    r.capacity = capacity;
    r.bounded = true;
    return r;
}

void flush(results& out) {
    if (out.bounded) {
        // the rest of the row is made in its room again, to be dropped
        out.overflowed = out.overflowed || out.used > 0;
        out.used = 0;
        return;
    }
    if (out.error != 0 || out.used == 0) {
        out.used = 0;
        return;
    }
    if (out.to_file) {
        file_error e = {};
        if (!write_replacement(out.file, out.data, out.used, e)) {
            out.error = e.reason;
        }
    } else {
        for (std::size_t at = 0; at < out.used;) {
            const ssize_t n = write(out.fd, out.data + at, out.used - at);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                out.error = n < 0 ? errno : EIO;
                break;
            }
            at += static_cast<std::size_t>(n);
        }
    }
    out.used = 0;
}

// Room for `n` more bytes.
char* room(results& out, std::size_t n) {
    if (out.capacity - out.used < n) {
        flush(out);
    }
    return out.data + out.used;
}

void put(results& out, const char* text, std::size_t n) {
    while (n > 0) {
        const std::size_t part = n < out.capacity ? n : out.capacity;
        std::memcpy(room(out, part), text, part);
        out.used += part;
        text += part;
        n -= part;
    }
}

void put(results& out, const char* text) { put(out, text, std::strlen(text)); }

void put_char(results& out, char c) {
    *room(out, 1) = c;
    ++out.used;
}

void put_long(results& out, long value) {
    char* at = room(out, 24);
    out.used += static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - at);
}

// A figure in the shortest form that reads back to the same double.
void put_double(results& out, double value) {
    char* at = room(out, 32);
    out.used += static_cast<std::size_t>(std::to_chars(at, at + 32, value).ptr - at);
}

void put_csv_text(results& out, piece text) {
    bool quote = false;
    for (std::size_t i = 0; i < text.length; ++i) {
        const char c = text.text[i];
        quote = quote || c == ',' || c == '"' || c == '\n' || c == '\r';
    }
    if (!quote) {
        put(out, text.text, text.length);
        return;
    }
    put_char(out, '"');
    for (std::size_t i = 0; i < text.length; ++i) {
        if (text.text[i] == '"') {
            put_char(out, '"');
        }
        put_char(out, text.text[i]);
    }
    put_char(out, '"');
}

// Text as a JSON string: quotes, backslashes and control bytes escaped, and
// each byte that is no part of well-formed UTF-8 replaced by U+FFFD, so the
// line is valid UTF-8 whatever the input held.
void put_json_text(results& out, piece text) {
    put_char(out, '"');
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.text);
    for (std::size_t i = 0; i < text.length;) {
        const unsigned char c = bytes[i];
        const std::size_t n = utf8_length(bytes + i, text.length - i);
        if (n == 0) {
            put(out, "\xEF\xBF\xBD", 3);
            ++i;
            continue;
        }
        if (c == '"' || c == '\\') {
            put_char(out, '\\');
            put_char(out, static_cast<char>(c));
        } else if (c < 0x20) {
            char escaped[8];
            (void)std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            put(out, escaped);
        } else {
            put(out, text.text + i, n);
        }
        i += n;
    }
    put_char(out, '"');
}

// The columns of the input, by their place in the header.
struct layout {
    int count;
    int answer_of[field_capacity];  // index into answers, id_column, or a price column
    bool has_id;
};
constexpr int id_column = -1;
constexpr int normal_hdd65_column = -3;  // the house's normal degree days, with --bills
constexpr int station_column = -4;       // the house's weather station, with --weather
// the factor on the COPs of the heat pump the house has, as --hpxml-csv writes it
constexpr int cop_factor_column = -5;
constexpr int price_set_column = -6;  // the row's price set, over --prices
constexpr int income_column = -7;     // the row's income band, over --income
// The column of price_items[k] is first_price_column + k, that of
// economic_items[k] first_economic_column + k.
constexpr int first_price_column = answer_count;
constexpr int first_economic_column = first_price_column + price_count;
// With --ranges, the column answers[k].field_low is first_low_column + k,
// _high first_high_column + k.
constexpr int first_low_column = first_economic_column + economic_item_count;
constexpr int first_high_column = first_low_column + answer_count;

// Whether result column `c` has percentiles with --ranges: a figure column.
bool has_percentiles(const result_column& c) { return !c.verdict && c.text == nullptr; }

const char* const percentile_names[3] = {"_p10", "_p50", "_p90"};

// The names of the columns --ranges adds, each after a comma, in order.
void put_range_names(results& out) {
    for (const result_column& c : result_columns) {
        if (has_percentiles(c)) {
            for (const char* p : percentile_names) {
                put_char(out, ',');
                put(out, c.name);
                put(out, p);
            }
        }
    }
    for (const measure& m : measures) {
        put_char(out, ',');
        put(out, m.name);
        put(out, "_recommended_share,");
        put(out, m.name);
        put(out, "_kept_share");
    }
    put(out, ",draws_without_heating_need");
}

void put_header(results& out, const layout& columns, batch_format format, bool ranges) {
    if (format == batch_format::jsonl) {
        return;
    }
    put(out, columns.has_id ? "line,id,status" : "line,status");
    for (const result_column& c : result_columns) {
        put_char(out, ',');
        put(out, c.name);
    }
    if (ranges) {
        put_range_names(out);
    }
    put_char(out, '\n');
}

// One message about a row: its text, which may hold any byte of a cell.
struct message {
    char text[320];
    std::size_t length;
};

// What one row came to: its status, its result, and its messages.
struct row_outcome {
    const char* status;  // ok, out_of_range or invalid
    piece id;
    message messages[8];
    int message_count;
};

// Adds text to a message; a message longer than its room is cut, between
// characters.
void append(message& m, const char* text, std::size_t n) {
    const std::size_t room = sizeof m.text - m.length;
    const std::size_t kept = n <= room ? n : whole_characters(text, room);
    std::memcpy(m.text + m.length, text, kept);
    m.length += kept;
}

__attribute__((format(printf, 2, 3))) void append_formatted(message& m, const char* format, ...) {
    char text[sizeof m.text];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) {
        append(m, text, std::strlen(text));
    }
}

// One more message for the row, or null: past eight, the row says enough.
message* new_message(row_outcome& o) {
    if (o.message_count == 8) {
        return nullptr;
    }
    message& m = o.messages[o.message_count++];
    m.length = 0;
    return &m;
}

// "column NAME: 'CELL' is not a number", a long cell shown by its first 60
// bytes, cut between characters, and "…".
void add_not_a_number(row_outcome& o, const char* column, piece cell) {
    message* m = new_message(o);
    if (m == nullptr) {
        return;
    }
    append_formatted(*m, "column %s: '", column);
    append(*m, cell.text, cell.length <= 60 ? cell.length : whole_characters(cell.text, 60));
    if (cell.length > 60) {
        append(*m, cut_mark, cut_mark_bytes);
    }
    append_formatted(*m, "' is not a number");
}

// What is wrong with the form of a record, as a row or as the header.
void describe_problem(message& m, const record& r, const char* what) {
    if (refused_whole(r)) {
        append_formatted(m, "the %s %s", what, r.problem);
    } else {
        append_formatted(m, "%s", r.problem);
    }
}

// What a result column holds for one row: nothing (a row that is not ok, or
// a figure that is no number), a figure, or a verdict.
struct cell_value {
    enum { absent, figure, yes, no } kind;
    double value;
};

cell_value value_of(const result_column& c, bool ok, const result_sources& row) {
    if (!ok) {
        return {cell_value::absent, 0.0};
    }
    const double value = c.read(row);
    if (c.verdict) {
        return {value == 1.0 ? cell_value::yes : cell_value::no, 0.0};
    }
    return std::isfinite(value) ? cell_value{cell_value::figure, value}
                                : cell_value{cell_value::absent, 0.0};
}

// How a format writes what is not a figure: absent, a yes and a no.
struct value_words {
    const char* absent;
    const char* yes;
    const char* no;
};
const value_words csv_words = {"", "1", "0"};
const value_words json_words = {"null", "true", "false"};

void put_value(results& out, const cell_value& v, const value_words& words) {
    switch (v.kind) {
    case cell_value::figure:
        put_double(out, v.value);
        break;
    case cell_value::yes:
        put(out, words.yes);
        break;
    case cell_value::no:
        put(out, words.no);
        break;
    case cell_value::absent:
        put(out, words.absent);
        break;
    }
}

// A text column's words for one row, in `words`, or false where it has none.
bool text_of(const result_column& c, bool ok, const result_sources& row,
             char (&words)[column_text_capacity], piece& text) {
    if (!ok) {
        return false;
    }
    const int n = c.text(row, words, sizeof words);
    if (n < 0) {
        return false;
    }
    text = {words, static_cast<std::size_t>(n) < sizeof words ? static_cast<std::size_t>(n)
                                                              : std::strlen(words)};
    return true;
}

// The columns --ranges adds for one row, each after a comma (CSV) or as
// ,"name":value (JSON); absent where the row has none (`ranged` null).
void put_ranges(results& out, batch_format format, const ranges_result* ranged) {
    const value_words& words = format == batch_format::csv ? csv_words : json_words;
    const auto put_one = [&](const char* name, const char* suffix, double value) {
        if (format == batch_format::csv) {
            put_char(out, ',');
        } else {
            put(out, ",\"");
            put(out, name);
            put(out, suffix);
            put(out, "\":");
        }
        if (ranged != nullptr && std::isfinite(value)) {
            put_double(out, value);
        } else {
            put(out, words.absent);
        }
    };
    for (int k = 0; k < result_column_count; ++k) {
        const result_column& c = result_columns[k];
        if (has_percentiles(c)) {
            const figure_percentiles* p = ranged != nullptr ? &ranged->columns[k] : nullptr;
            put_one(c.name, percentile_names[0], p != nullptr ? p->p10 : NAN);
            put_one(c.name, percentile_names[1], p != nullptr ? p->p50 : NAN);
            put_one(c.name, percentile_names[2], p != nullptr ? p->p90 : NAN);
        }
    }
    for (int m = 0; m < measure_count; ++m) {
        put_one(measures[m].name, "_recommended_share",
                ranged != nullptr ? ranged->recommended_share[m] : NAN);
        put_one(measures[m].name, "_kept_share", ranged != nullptr ? ranged->kept_share[m] : NAN);
    }
    put_one("draws_without_heating_need", "",
            ranged != nullptr ? static_cast<double>(ranged->draws_without_heating_need) : NAN);
}

// One row of the results. `ranged` is the row's draws, or null where it has
// none; with `ranges` false the row has no columns of draws at all.
void put_row(results& out, const layout& columns, batch_format format, long line,
             const row_outcome& o, const result_sources& result, bool ranges,
             const ranges_result* ranged) {
    const bool ok = std::strcmp(o.status, "ok") == 0;
    char words[column_text_capacity];
    if (format == batch_format::csv) {
        put_long(out, line);
        if (columns.has_id) {
            put_char(out, ',');
            put_csv_text(out, o.id);
        }
        put_char(out, ',');
        put(out, o.status);
        for (const result_column& col : result_columns) {
            put_char(out, ',');
            piece text = {};
            if (col.text == nullptr) {
                put_value(out, value_of(col, ok, result), csv_words);
            } else if (text_of(col, ok, result, words, text)) {
                put_csv_text(out, text);
            }
        }
        if (ranges) {
            put_ranges(out, format, ok ? ranged : nullptr);
        }
        put_char(out, '\n');
        return;
    }
    put(out, "{\"line\":");
    put_long(out, line);
    if (columns.has_id) {
        put(out, ",\"id\":");
        put_json_text(out, o.id);
    }
    put(out, ",\"status\":\"");
    put(out, o.status);
    put_char(out, '"');
    for (const result_column& col : result_columns) {
        put(out, ",\"");
        put(out, col.name);
        put(out, "\":");
        piece text = {};
        if (col.text == nullptr) {
            put_value(out, value_of(col, ok, result), json_words);
        } else if (text_of(col, ok, result, words, text)) {
            put_json_text(out, text);
        } else {
            put(out, json_words.absent);
        }
    }
    if (ranges) {
        put_ranges(out, format, ok ? ranged : nullptr);
    }
    put(out, ",\"errors\":[");
    for (int i = 0; i < o.message_count; ++i) {
        if (i > 0) {
            put_char(out, ',');
        }
        put_json_text(out, piece{o.messages[i].text, o.messages[i].length});
    }
    put(out, "]}\n");
}

// The number of edits (insertions, deletions, substitutions) between a
// column as written and a name, counted up to 3.
int edits_between(piece written, const char* name) {
    const std::size_t n = std::strlen(name);
    if (written.length > n + 2 || n > written.length + 2 || n > 63) {
        return 3;
    }
    int previous[64];
    int current[64];
    for (std::size_t j = 0; j <= n; ++j) {
        previous[j] = static_cast<int>(j);
    }
    for (std::size_t i = 1; i <= written.length; ++i) {
        current[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= n; ++j) {
            const int substitution = previous[j - 1] + (written.text[i - 1] != name[j - 1] ? 1 : 0);
            const int deletion = previous[j] + 1;
            const int insertion = current[j - 1] + 1;
            const int least = substitution < deletion ? substitution : deletion;
            current[j] = least < insertion ? least : insertion;
        }
        std::memcpy(previous, current, sizeof(int) * (n + 1));
    }
    return previous[n] < 3 ? previous[n] : 3;
}

// The column name nearest `written`, within two edits, or null: the fewest
// edits first, then the first in the order of the alphabet.
const char* nearest_column(piece written) {
    const char* best = nullptr;
    int best_edits = 3;
    const auto consider = [&](const char* name) {
        const int edits = edits_between(written, name);
        if (edits < best_edits ||
            (edits == best_edits && best != nullptr && edits < 3 && std::strcmp(name, best) < 0)) {
            best = name;
            best_edits = edits;
        }
    };
    consider("id");
    consider("prices");
    consider("income");
    for (const answer& a : answers) {
        consider(a.field);
    }
    for (const price_item& p : price_items) {
        consider(p.field);
    }
    for (const economic_item& e : economic_items) {
        consider(e.field);
    }
    return best;
}

// The header: every column named once, by an answer's field name or id.
// Returns -1, or the exit status of a usage error, which it has told.
// Whether `p` is the name of answer `a` followed by `suffix`.
bool same_with(piece p, const answer& a, const char* suffix) {
    const std::size_t n = std::strlen(a.field);
    return p.length == n + std::strlen(suffix) && std::memcmp(p.text, a.field, n) == 0 &&
           std::memcmp(p.text + n, suffix, p.length - n) == 0;
}

int read_layout(const record& header, const char* name, layout& columns, std::FILE* told,
                bool ranges) {
    columns = {};
    if (header.problem != nullptr) {
        message m = {};
        describe_problem(m, header, "header");
        (void)std::fprintf(told, "thermopt: %s:%ld: %.*s\n", name, header.line,
                           static_cast<int>(m.length), m.text);
        return usage_error;
    }
    columns.count = header.count;
    for (int i = 0; i < header.count; ++i) {
        const piece p = field(header, i);
        int found = -2;
        if (same(p, "id")) {
            found = id_column;
        }
        if (same(p, "normal_hdd65")) {
            found = normal_hdd65_column;
        }
        if (same(p, "station")) {
            found = station_column;
        }
        if (same(p, "heat_pump_cop_factor")) {
            found = cop_factor_column;
        }
        if (same(p, "prices")) {
            found = price_set_column;
        }
        if (same(p, "income")) {
            found = income_column;
        }
        for (int a = 0; a < answer_count && found == -2; ++a) {
            found = same(p, answers[a].field) ? a : -2;
        }
        for (int k = 0; k < price_count && found == -2; ++k) {
            found = same(p, price_items[k].field) ? first_price_column + k : -2;
        }
        for (int k = 0; k < economic_item_count && found == -2; ++k) {
            found = same(p, economic_items[k].field) ? first_economic_column + k : -2;
        }
        for (int a = 0; ranges && a < answer_count && found == -2; ++a) {
            found = same_with(p, answers[a], "_low")    ? first_low_column + a
                    : same_with(p, answers[a], "_high") ? first_high_column + a
                                                        : -2;
        }
        bool repeated = false;
        for (int j = 0; j < i; ++j) {
            repeated = repeated || columns.answer_of[j] == found;
        }
        if (found == -2 || repeated) {
            (void)std::fprintf(told, "thermopt: %s:%ld: %s column '", name, header.line,
                               found == -2 ? "unknown" : "repeated");
            print_escaped(told, p.text, p.length);
            const char* hint = found == -2 ? nearest_column(p) : nullptr;
            if (hint != nullptr) {
                (void)std::fprintf(told, "'; did you mean '%s'?\n", hint);
            } else {
                (void)std::fputs("'\n", told);
            }
            return usage_error;
        }
        columns.answer_of[i] = found;
        columns.has_id = columns.has_id || found == id_column;
    }
    return -1;
}

// One row's answers, prices and economics, or the reasons it has none. An
// empty cell takes the built-in answer, or the run's price or economics.
// The row's price set over the run's fuel prices: each fuel's own price,
// in the row's column or the run's option, over it.
void apply_row_price_set(const price_set& set, const bool* run_given, const bool* row_given,
                         prices& costs) {
    prices from_set = costs;
    apply_price_set(set, from_set);
    for (int i = 0; i < 3; ++i) {
        if (!run_given[i] && !row_given[i]) {
            costs.*price_items[i].value = from_set.*price_items[i].value;
        }
    }
}

void read_answers(const record& r, const layout& columns, const options& chosen, house_request& q,
                  row_outcome& o) {
    link& survey = q.answers;
    prices& costs = q.costs;
    economics& terms = q.terms;
    range_input& uncertain = q.ranges;
    double& normal_hdd65 = q.calibrating.normal_hdd65;
    const price_set* row_set = nullptr;
    bool row_fuel_given[3] = {};
    double ends[2][answer_count] = {};
    bool given[answer_count] = {};
    survey = default_answers;
    for (int i = 0; i < r.count && i < columns.count && i < field_capacity; ++i) {
        if (columns.answer_of[i] == id_column) {
            // an id that a refused record cut off ends with a whole character
            o.id = {r.text + r.start[i], refused_whole(r)
                                             ? whole_characters(r.text + r.start[i], r.length[i])
                                             : r.length[i]};
        }
    }
    if (r.problem != nullptr) {
        describe_problem(*new_message(o), r, "row");
        return;
    }
    if (r.count != columns.count) {
        append_formatted(*new_message(o), "%d fields where the header has %d", r.count,
                         columns.count);
        return;
    }
    for (int i = 0; i < r.count; ++i) {
        const piece cell = field(r, i);
        if (columns.answer_of[i] == id_column || columns.answer_of[i] == station_column ||
            cell.length == 0) {
            continue;
        }
        if (columns.answer_of[i] == normal_hdd65_column) {
            double normal = 0.0;
            if (!read_price(cell.text, cell.length, normal)) {
                add_not_a_number(o, "normal_hdd65", cell);
            } else if (!(normal >= normal_hdd65_lower && normal <= normal_hdd65_upper)) {
                message* m = new_message(o);
                if (m != nullptr) {
                    append_formatted(*m, "column normal_hdd65: %.*s is outside %g to %g",
                                     static_cast<int>(cell.length < 60 ? cell.length : 60),
                                     cell.text, normal_hdd65_lower, normal_hdd65_upper);
                }
            } else {
                normal_hdd65 = normal;
            }
            continue;
        }
        if (columns.answer_of[i] == price_set_column) {
            char name[32];
            const std::size_t n = cell.length < sizeof name - 1 ? cell.length : sizeof name - 1;
            std::memcpy(name, cell.text, n);
            name[n] = '\0';
            row_set = cell.length < sizeof name ? price_set_named(name) : nullptr;
            if (row_set == nullptr) {
                message* m = new_message(o);
                if (m != nullptr) {
                    append_formatted(*m, "column prices: unknown price set '%.*s' (us-2022)",
                                     static_cast<int>(cell.length < 60 ? cell.length : 60),
                                     cell.text);
                }
            } else {
                q.price_set = row_set->name;
            }
            continue;
        }
        if (columns.answer_of[i] == income_column) {
            char name[16];
            const std::size_t n = cell.length < sizeof name - 1 ? cell.length : sizeof name - 1;
            std::memcpy(name, cell.text, n);
            name[n] = '\0';
            const income_band band =
                cell.length < sizeof name ? income_band_named(name) : income_band::none;
            if (band == income_band::none) {
                message* m = new_message(o);
                if (m != nullptr) {
                    append_formatted(*m, "column income: '%.*s' is not low, moderate or high",
                                     static_cast<int>(cell.length < 60 ? cell.length : 60),
                                     cell.text);
                }
            } else {
                q.income = band;
            }
            continue;
        }
        if (columns.answer_of[i] == cop_factor_column) {
            double factor = 0.0;
            if (!read_price(cell.text, cell.length, factor)) {
                add_not_a_number(o, "heat_pump_cop_factor", cell);
            } else if (!(factor >= cop_factor_lower && factor <= cop_factor_upper)) {
                message* m = new_message(o);
                if (m != nullptr) {
                    append_formatted(*m, "column heat_pump_cop_factor: %.*s is outside %g to %g",
                                     static_cast<int>(cell.length < 60 ? cell.length : 60),
                                     cell.text, cop_factor_lower, cop_factor_upper);
                }
            } else {
                costs.heat_pump_cop_factor = factor;
            }
            continue;
        }
        if (columns.answer_of[i] >= first_low_column) {
            const int end = columns.answer_of[i] >= first_high_column ? 1 : 0;
            const int a = columns.answer_of[i] - (end == 1 ? first_high_column : first_low_column);
            double value = 0.0;
            if (!read_price(cell.text, cell.length, value) || !std::isfinite(value)) {
                char name[64];
                (void)std::snprintf(name, sizeof name, "%s%s", answers[a].field,
                                    end == 1 ? "_high" : "_low");
                add_not_a_number(o, name, cell);
                continue;
            }
            if (!given[a]) {
                ends[0][a] = NAN;
                ends[1][a] = NAN;
            }
            given[a] = true;
            ends[end][a] = value;
            continue;
        }
        if (columns.answer_of[i] >= first_economic_column) {
            const economic_item& e = economic_items[columns.answer_of[i] - first_economic_column];
            double value = 0.0;
            if (!read_price(cell.text, cell.length, value)) {
                add_not_a_number(o, e.field, cell);
                continue;
            }
            if (!economic_accepted(e, value)) {
                char why[160];
                (void)describe_economic(e, value, why, sizeof why);
                message* m = new_message(o);
                if (m != nullptr) {
                    append_formatted(*m, "column %s: %s", e.field, why);
                }
                continue;
            }
            terms.*e.value = value;
            continue;
        }
        if (columns.answer_of[i] >= first_price_column) {
            const price_item& p = price_items[columns.answer_of[i] - first_price_column];
            double quoted = 0.0;
            if (!read_price(cell.text, cell.length, quoted)) {
                add_not_a_number(o, p.field, cell);
                continue;
            }
            const double model = from_quoted(p, quoted);
            if (!price_accepted(p, model)) {
                char why[160];
                (void)describe_price(p, model, why, sizeof why);
                message* m = new_message(o);
                if (m != nullptr) {
                    append_formatted(*m, "column %s: %s", p.field, why);
                }
                continue;
            }
            costs.*p.value = model;
            const int k = columns.answer_of[i] - first_price_column;
            if (k < 3) {
                row_fuel_given[k] = true;
            }
            continue;
        }
        const answer& a = answers[columns.answer_of[i]];
        float value = 0.0F;
        if (!cell_number(cell, value)) {
            add_not_a_number(o, a.field, cell);
            continue;
        }
        if (a.whole != nullptr) {
            survey.*a.whole = whole_number(value);
        } else {
            survey.story_height = value;
        }
    }
    // a row's own range: the values of its cells, an empty one the answer
    for (int a = 0; a < answer_count; ++a) {
        if (given[a]) {
            const double value = answers[a].whole != nullptr
                                     ? static_cast<double>(survey.*answers[a].whole)
                                     : static_cast<double>(survey.story_height);
            uncertain.ranges[a] = {range_form::values, std::isnan(ends[0][a]) ? value : ends[0][a],
                                   std::isnan(ends[1][a]) ? value : ends[1][a]};
        }
    }
    if (row_set != nullptr) {
        apply_row_price_set(*row_set, chosen.fuel_price_given, row_fuel_given, costs);
    }
}

double seconds_now() {
    timespec t = {};
    (void)clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A progress line on a terminal's standard error, at most ten times a second.
struct progress {
    std::FILE* to;
    bool shown;
    double started;
    double last;
};

// The progress of `rows` rows written, `read` bytes of input `in` read.
void show_progress(progress& p, const csv_input& in, long long read, long rows, bool done) {
    if (!p.shown) {
        return;
    }
    if (done) {
        (void)std::fputs("\r\x1b[K", p.to);
        return;
    }
    const double now = seconds_now();
    if (now - p.last < 0.1) {
        return;
    }
    p.last = now;
    const double rate = now > p.started ? static_cast<double>(rows) / (now - p.started) : 0.0;
    // a file that grows while it is read is measured again, and its share
    // read never said to pass the whole
    long long length = in.length;
    struct stat info = {};
    if (length > 0 && read > length && fstat(in.fd, &info) == 0) {
        length = info.st_size;
    }
    if (length > 0) {
        const double share = static_cast<double>(read) / static_cast<double>(length);
        (void)std::fprintf(p.to, "\r\x1b[K%ld rows, %.0f rows/s, %.0f%%", rows, rate,
                           100.0 * (share < 1.0 ? share : 1.0));
    } else {
        (void)std::fprintf(p.to, "\r\x1b[K%ld rows, %.0f rows/s", rows, rate);
    }
}

// The results' file named by -o, for the word of an interrupt, and whether
// it has been written whole.
const char* volatile results_file = nullptr;
volatile sig_atomic_t results_written = 0;

// An interrupt ends the batch by the same signal, once a temporary file of
// the results is removed; a word says what became of the results' file.
void on_interrupt(int sig) {
    bool cut_short = false;
    const char* replaced = remove_unfinished_replacement(cut_short);
    if (sig != SIGHUP) {
        const char* named = replaced != nullptr ? replaced : results_file;
        const char* parts[] = {"\nthermopt: interrupted", named != nullptr ? "; " : "",
                               named != nullptr ? named : "",
                               named == nullptr       ? ""
                               : cut_short            ? " was being rewritten and may be incomplete"
                               : replaced != nullptr  ? " is unchanged"
                               : results_written != 0 ? " was written"
                                                      : " is unchanged",
                               "\n"};
        for (const char* part : parts) {
            // nothing is left to do about a failed write inside a signal handler
            const ssize_t ignored = write(STDERR_FILENO, part, std::strlen(part));
            (void)ignored;
        }
    }
    // SIG_DFL for a signal number that was just delivered cannot be refused,
    // and the raise then ends the run as the signal asks
    (void)signal(sig, SIG_DFL);
    (void)raise(sig);
}

// The interrupts a batch catches.
const int caught_interrupts[] = {SIGINT, SIGTERM, SIGHUP};

void catch_interrupts() {
    for (const int sig : caught_interrupts) {
        struct sigaction before = {};
        // a signal the caller chose to ignore (nohup) stays ignored
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            struct sigaction action = {};
            action.sa_handler = on_interrupt;
            (void)sigemptyset(&action.sa_mask);  // fails only for a bad set pointer
            action.sa_flags = SA_RESTART;
            (void)sigaction(sig, &action, nullptr);
        }
    }
}

// Bills files: the bills of one house, or, with an id column, of every
// house of a batch, read with the same reader and limits as the houses.

constexpr long long bills_file_limit = input_limit;

// Closes a bills file; standard input stays open.
void close_bills(csv_input& in) {
    if (in.fd > STDERR_FILENO) {
        close(in.fd);
    }
    in.fd = -1;
}

enum bill_column : int {
    bill_id,
    bill_start,
    bill_end,
    bill_quantity,
    bill_unit_name,
    bill_hdd65,
    bill_estimated,
    bill_fuel_name,
    bill_column_count
};
const char* const bill_column_names[bill_column_count] = {"id",   "start", "end",       "quantity",
                                                          "unit", "hdd65", "estimated", "fuel"};

struct bills_layout {
    int count;
    int column_of[field_capacity];
    int place_of[bill_column_count];  // -1 where the file has no such column
};

// The header of a bills file; false with what is wrong in `m`.
bool read_bills_layout(const record& header, bool by_id, bills_layout& l, message& m) {
    l.count = header.count;
    for (int& place : l.place_of) {
        place = -1;
    }
    if (header.problem != nullptr) {
        describe_problem(m, header, "header");
        return false;
    }
    for (int i = 0; i < header.count; ++i) {
        const piece p = field(header, i);
        int found = -1;
        for (int c = 0; c < bill_column_count && found < 0; ++c) {
            found = same(p, bill_column_names[c]) ? c : -1;
        }
        if (found < 0 || l.place_of[found] >= 0) {
            append_formatted(m, "%s column '", found < 0 ? "unknown" : "repeated");
            append(m, p.text, p.length <= 60 ? p.length : whole_characters(p.text, 60));
            append_formatted(m, "' (start,end,quantity,unit[,hdd65][,estimated][,fuel]%s)",
                             by_id ? " and id" : "");
            return false;
        }
        l.place_of[found] = i;
        l.column_of[i] = found;
    }
    for (int c = bill_start; c <= bill_unit_name; ++c) {
        if (l.place_of[c] < 0) {
            append_formatted(m, "no column %s (start,end,quantity,unit[,hdd65][,estimated][,fuel])",
                             bill_column_names[c]);
            return false;
        }
    }
    if (by_id && l.place_of[bill_id] < 0) {
        append_formatted(m, "no id column to give each house of the batch its bills");
        return false;
    }
    if (!by_id && l.place_of[bill_id] >= 0) {
        append_formatted(m, "an id column, which only the bills of a batch have");
        return false;
    }
    return true;
}

void add_cell_fault(message& m, const char* column, piece cell, const char* fault) {
    append_formatted(m, "column %s: '", column);
    append(m, cell.text, cell.length <= 60 ? cell.length : whole_characters(cell.text, 60));
    append_formatted(m, "' %s", fault);
}

// One row of a bills file; false with what is wrong in `m`.
bool read_bill_row(const record& r, const bills_layout& l, bill& b, message& m) {
    if (r.problem != nullptr) {
        describe_problem(m, r, "row");
        return false;
    }
    if (r.count != l.count) {
        append_formatted(m, "%d fields where the header has %d", r.count, l.count);
        return false;
    }
    b = {0, 0, 0.0, -1, std::nan(""), false, r.line, false};
    for (int c = bill_start; c <= bill_end; ++c) {
        const piece cell = field(r, l.place_of[c]);
        if (!read_bill_date(cell.text, cell.length, c == bill_start ? b.start : b.end)) {
            add_cell_fault(m, bill_column_names[c], cell, "is not a date (YYYY-MM-DD)");
            return false;
        }
    }
    const piece quantity = field(r, l.place_of[bill_quantity]);
    if (!read_price(quantity.text, quantity.length, b.quantity)) {
        add_cell_fault(m, "quantity", quantity, "is not a number");
        return false;
    }
    if (!std::isfinite(b.quantity)) {
        add_cell_fault(m, "quantity", quantity, "is not a finite number");
        return false;
    }
    // the bill's fuel where the file gives it, else the house's heating fuel's
    bill_fuel fuel = bill_fuel::gas;
    if (l.place_of[bill_fuel_name] >= 0) {
        const piece f = field(r, l.place_of[bill_fuel_name]);
        b.fuel_given = f.length > 0;
        if (b.fuel_given && !find_bill_fuel(f.text, f.length, fuel)) {
            add_cell_fault(m, "fuel", f,
                           "is not a fuel whose bills are read (gas, electricity, oil, propane, "
                           "kerosene)");
            return false;
        }
    }
    const piece unit = field(r, l.place_of[bill_unit_name]);
    b.unit = b.fuel_given ? find_bill_unit(unit.text, unit.length, fuel)
                          : find_any_bill_unit(unit.text, unit.length);
    if (b.unit < 0) {
        const char* unread = unread_bill_unit(unit.text, unit.length);
        if (unread != nullptr) {
            add_cell_fault(m, "unit", unit, "");
            append_formatted(m, "is of %s, whose bills are not read", unread);
        } else if (b.fuel_given) {
            add_cell_fault(m, "unit", unit, "");
            append_formatted(m, "is not a unit of %s (", bill_fuel_words[static_cast<int>(fuel)]);
            int named = 0;
            for (const bill_unit& u : bill_units) {
                if (u.fuel == fuel) {
                    append_formatted(m, "%s%s", named++ == 0 ? "" : ", ", u.name);
                }
            }
            append(m, ")", 1);
        } else {
            add_cell_fault(m, "unit", unit,
                           "is not a unit of a bill (therms, ccf, kcf, Mcf, kBtu, MBtu, kWh, MWh, "
                           "gal)");
        }
        return false;
    }
    if (l.place_of[bill_hdd65] >= 0) {
        const piece hdd = field(r, l.place_of[bill_hdd65]);
        if (hdd.length > 0 && !read_price(hdd.text, hdd.length, b.hdd65)) {
            add_cell_fault(m, "hdd65", hdd, "is not a number");
            return false;
        }
        if (std::isinf(b.hdd65)) {
            add_cell_fault(m, "hdd65", hdd, "is not a finite number");
            return false;
        }
    }
    if (l.place_of[bill_estimated] >= 0) {
        const piece e = field(r, l.place_of[bill_estimated]);
        const auto is = [&](const char* word) {
            if (std::strlen(word) != e.length) {
                return false;
            }
            for (std::size_t i = 0; i < e.length; ++i) {
                const char c = e.text[i] >= 'A' && e.text[i] <= 'Z'
                                   ? static_cast<char>(e.text[i] - 'A' + 'a')
                                   : e.text[i];
                if (c != word[i]) {
                    return false;
                }
            }
            return true;
        };
        if (is("yes")) {
            b.estimated = true;
        } else if (e.length != 0 && !is("no")) {
            add_cell_fault(m, "estimated", e, "is not yes or no");
            return false;
        }
    }
    return true;
}

// Reads what is left of `fd` into `kept` (malloc'd, the caller's to free),
// at most `most` bytes; false with errno when reading fails or memory runs out.
bool read_rest(int fd, std::size_t most, char*& kept, std::size_t& length) {
    std::size_t room = 0;
    length = 0;
    while (length < most) {
        if (length == room) {
            const std::size_t more = room == 0 ? 1 << 16 : room * 2 < most ? room * 2 : most;
            char* bigger = static_cast<char*>(std::realloc(kept, more));
            if (bigger == nullptr) {
                errno = ENOMEM;
                return false;
            }
            kept = bigger;
            room = more;
        }
        const ssize_t n = read(fd, kept + length, room - length);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            break;
        }
        length += static_cast<std::size_t>(n);
    }
    return true;
}

// A bills file opened and its header read: false, told, with the exit
// status in `status`, when it cannot be. With `kept`, a file that cannot
// be read again (a pipe, a terminal) is read whole into *kept first, and
// read from there.
bool open_bills(const char* name, bool by_id, csv_input& in, record& r, bills_layout& l,
                int& status, std::FILE* told, char** kept = nullptr,
                std::size_t* kept_length = nullptr) {
    in = {};
    const bool from_stdin = std::strcmp(name, "-") == 0;
    in.fd = from_stdin ? STDIN_FILENO : open(name, O_RDONLY | O_CLOEXEC);
    in.name = from_stdin ? "standard input" : name;
    name = in.name;
    in.line = 1;
    in.length = -1;
    in.file_limit = bills_file_limit;
    if (in.fd < 0) {
        (void)std::fprintf(told, "thermopt: %s: %s\n", name, std::strerror(errno));
        status = input_unreadable;
        return false;
    }
    struct stat info = {};
    if (fstat(in.fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > bills_file_limit) {
        (void)std::fprintf(told, "thermopt: %s: the bills file is larger than 64 MiB\n", name);
        status = answer_out_of_range;
        return false;
    }
    if (kept != nullptr && !S_ISREG(info.st_mode)) {
        // what cannot be read again is kept whole, one byte past the limit
        // telling a file too large as the reading below tells it
        if (!read_rest(in.fd, static_cast<std::size_t>(bills_file_limit) + 1, *kept,
                       *kept_length)) {
            (void)std::fprintf(told, "thermopt: %s: %s\n", name, std::strerror(errno));
            status = input_unreadable;
            return false;
        }
        close_bills(in);
        in.memory = *kept;
        in.memory_length = *kept_length;
    }
    skip_byte_order_mark(in);
    take_line_ends(in);
    bool have_header = false;
    while ((have_header = read_record(in, r)) && is_blank_record(r)) {
    }
    if (in.over_limit) {
        (void)std::fprintf(told, "thermopt: %s: the bills file is larger than 64 MiB\n", name);
        status = answer_out_of_range;
        return false;
    }
    if (in.error != 0) {
        (void)std::fprintf(told, "thermopt: %s: %s\n", name, std::strerror(in.error));
        status = input_unreadable;
        return false;
    }
    message m = {};
    if (!have_header) {
        append_formatted(m, "no header row naming the columns");
    }
    if (!have_header || !read_bills_layout(r, by_id, l, m)) {
        (void)std::fprintf(told, "thermopt: %s:%ld: ", name, r.line);
        print_escaped(told, m.text, m.length);
        (void)std::fputc('\n', told);
        status = answer_out_of_range;
        return false;
    }
    return true;
}

// The next row of a bills file, past blank ones; false at the end, or
// (told, with `status`) when the file fails or grows beyond its limit.
bool next_bill_row(csv_input& in, record& r, int& status, std::FILE* told) {
    while (read_record(in, r) && in.error == 0) {
        if (!is_blank_record(r)) {
            return true;
        }
    }
    if (in.over_limit) {
        (void)std::fprintf(told, "thermopt: %s: the bills file is larger than 64 MiB\n", in.name);
        status = answer_out_of_range;
    } else if (in.error != 0) {
        (void)std::fprintf(told, "thermopt: %s: %s\n", in.name, std::strerror(in.error));
        status = input_unreadable;
    }
    return false;
}

void tell_bill_fault(std::FILE* told, const char* name, long line, const char* text,
                     std::size_t length) {
    if (line > 0) {
        (void)std::fprintf(told, "thermopt: %s:%ld: ", name, line);
    } else {
        (void)std::fprintf(told, "thermopt: %s: ", name);
    }
    print_escaped(told, text, length);
    (void)std::fputc('\n', told);
}

// The bills of every house of a batch, by id: not the bills themselves,
// whose memory would grow with the file, but where each house's rows lie in
// it. The file is read once through to find, for each run of rows of one
// id (a file whose houses' rows are together has one run a house), its
// bytes and its first line, sorted by id; a house's bills are read from its
// runs when its row comes. A regular file is read again there (pread, which
// threads may share); one that cannot be read again (a pipe, a terminal)
// is kept whole in memory, up to the file's limit, and read from there.
struct bill_run {
    std::uint32_t hash;    // of its id (id_hash): the runs of two ids may share one
    std::uint32_t from;    // its first row's first byte, from where the reading began
    std::uint32_t length;  // its bytes, to its last row's line end
    std::uint32_t line;    // its first row's line
};
static_assert(bills_file_limit < (1LL << 32) - 1, "a bills file's offsets and lines fit");
struct bills_table {
    bill_run* runs;
    int count;
    int room;
    bills_layout layout;
    bool cr_lines;  // as the file's first line ends
    // where the rows are read again: the regular file `fd` from byte `base`
    // (where the reading began), or the bytes kept of one that cannot be
    int fd;
    long long base;
    char* kept;
    std::size_t kept_length;
    struct stat read_as;  // the file as it was read, to tell a change
};

constexpr bills_table no_bills_table = {nullptr, 0, 0, {}, false, -1, 0, nullptr, 0, {}};
bills_table batch_bills = no_bills_table;

// The id's FNV-1a hash, which finds a house's runs.
std::uint32_t id_hash(piece id) {
    std::uint32_t h = 2166136261U;
    for (std::size_t i = 0; i < id.length; ++i) {
        h = (h ^ static_cast<unsigned char>(id.text[i])) * 16777619U;
    }
    return h;
}

void free_batch_bills() {
    std::free(batch_bills.runs);
    std::free(batch_bills.kept);
    if (batch_bills.fd > STDERR_FILENO) {
        close(batch_bills.fd);
    }
    batch_bills = no_bills_table;
}

// Room for one more of `n` things of `size` bytes; false when memory runs out.
bool grow(void*& data, int count, int& room, std::size_t size) {
    if (count < room) {
        return true;
    }
    const int more = room == 0 ? 1024 : room * 2;
    void* bigger = std::realloc(data, static_cast<std::size_t>(more) * size);
    if (bigger == nullptr) {
        return false;
    }
    data = bigger;
    room = more;
    return true;
}

int compare_ids(const char* a, std::size_t a_length, const char* b, std::size_t b_length) {
    // an empty id may have no text at all to point to
    const std::size_t shorter = a_length < b_length ? a_length : b_length;
    const int order = shorter > 0 ? std::memcmp(a, b, shorter) : 0;
    if (order != 0) {
        return order;
    }
    return a_length < b_length ? -1 : a_length > b_length ? 1 : 0;
}

int compare_bill_runs(const void* x, const void* y) {
    const auto* a = static_cast<const bill_run*>(x);
    const auto* b = static_cast<const bill_run*>(y);
    if (a->hash != b->hash) {
        return a->hash < b->hash ? -1 : 1;
    }
    // the file's order among a house's bills
    return a->line < b->line ? -1 : a->line > b->line ? 1 : 0;
}

// The id of a bills row, as much of it as a refused record kept.
piece bill_row_id(const record& r, const bills_layout& l) {
    const int place = l.place_of[bill_id];
    piece id = {"", 0};
    if (place < r.count && place < field_capacity) {
        id = field(r, place);
        if (refused_whole(r)) {
            id.length = whole_characters(id.text, id.length);
        }
    }
    return id;
}

// Reads the bills file of a batch through once, keeping where each house's
// rows lie. Returns -1, or the exit status, told, when the file cannot be
// taken.
const char* batch_bills_name = "";

int read_batch_bills(const char* name, std::FILE* told) {
    batch_bills_name = name;
    static csv_input in;
    static record r;
    int status = -1;
    free_batch_bills();
    bills_table& t = batch_bills;
    if (!open_bills(name, true, in, r, t.layout, status, told, &t.kept, &t.kept_length)) {
        close_bills(in);
        free_batch_bills();
        return status;
    }
    name = in.name;
    batch_bills_name = name;
    t.cr_lines = in.cr_lines;
    bool memory = true;
    piece last = {"", 0};  // the id of the run before
    static char last_id[row_capacity];
    while (memory && next_bill_row(in, r, status, told)) {
        const piece id = bill_row_id(r, t.layout);
        const auto from = static_cast<std::uint32_t>(in.record_start);
        const auto to = static_cast<std::uint32_t>(consumed(in));
        if (t.count > 0 && compare_ids(last.text, last.length, id.text, id.length) == 0) {
            bill_run& run = t.runs[t.count - 1];
            run.length = to - run.from;  // one more row of the house before
            continue;
        }
        void* runs = t.runs;
        memory = grow(runs, t.count, t.room, sizeof(bill_run));
        t.runs = static_cast<bill_run*>(runs);
        if (memory) {
            t.runs[t.count++] = {id_hash(id), from, to - from, static_cast<std::uint32_t>(r.line)};
            if (id.length > 0) {
                std::memcpy(last_id, id.text, id.length);
            }
            last = {last_id, id.length};
        }
    }
    if (in.fd >= 0 && memory && status < 0) {
        // the regular file stays open to be read again from where its reading began
        const off_t now = lseek(in.fd, 0, SEEK_CUR);
        if (now < 0 || fstat(in.fd, &t.read_as) != 0) {
            (void)std::fprintf(told, "thermopt: %s: %s\n", name, std::strerror(errno));
            close_bills(in);
            free_batch_bills();
            return input_unreadable;
        }
        t.base = static_cast<long long>(now) - in.read;
        t.fd = in.fd;
    } else {
        close_bills(in);
    }
    if (!memory) {
        (void)std::fprintf(told, "thermopt: %s: %s\n", name, std::strerror(ENOMEM));
        free_batch_bills();
        return input_unreadable;
    }
    if (status >= 0) {
        free_batch_bills();
        return status;
    }
    if (t.count > 0) {
        std::qsort(t.runs, static_cast<std::size_t>(t.count), sizeof(bill_run), compare_bill_runs);
    }
    return -1;
}

// The bytes of run `run`: where they are kept, or read again from the file
// into `buffer` (grown as it must be); null, with errno (0 where the file
// is shorter or changed since it was read), where they cannot be had.
const char* run_bytes(const bills_table& t, const bill_run& run, char*& buffer, std::size_t& room) {
    const auto length = run.length;
    if (t.fd < 0) {
        return t.kept + run.from;
    }
    struct stat now = {};
    if (fstat(t.fd, &now) != 0) {
        return nullptr;
    }
    if (now.st_size != t.read_as.st_size || now.st_mtim.tv_sec != t.read_as.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != t.read_as.st_mtim.tv_nsec) {
        errno = 0;
        return nullptr;
    }
    if (length > room) {
        char* bigger = static_cast<char*>(std::realloc(buffer, length));
        if (bigger == nullptr) {
            errno = ENOMEM;
            return nullptr;
        }
        buffer = bigger;
        room = length;
    }
    std::size_t got = 0;
    while (got < length) {
        const ssize_t n =
            pread(t.fd, buffer + got, length - got,
                  static_cast<off_t>(t.base + run.from + static_cast<long long>(got)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            errno = n < 0 ? errno : 0;
            return nullptr;
        }
        got += static_cast<std::size_t>(n);
    }
    return buffer;
}

// The bills of house `id` from the batch's bills file, read from its runs
// in the file's order: false, with the first fault of its rows in `m`,
// where any row was refused or it has too many. Any thread may call it.
bool bills_of(piece id, bill_set& bills, message& m) {
    bills.count = 0;
    bills.station = {};
    const bills_table& t = batch_bills;
    const std::uint32_t hash = id_hash(id);
    int low = 0;
    int high = t.count;
    while (low < high) {  // the first run whose hash is not below the id's
        const int mid = low + (high - low) / 2;
        if (t.runs[mid].hash < hash) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    if (low == t.count || t.runs[low].hash != hash) {
        return true;  // a house without bills
    }
    // the reader of this call alone, so that threads read side by side
    auto* in = static_cast<csv_input*>(std::malloc(sizeof(csv_input)));
    auto* r = static_cast<record*>(std::malloc(sizeof(record)));
    char* buffer = nullptr;
    std::size_t room = 0;
    bool ok = in != nullptr && r != nullptr;
    if (!ok) {
        append_formatted(m, "bills %.60s: %s", batch_bills_name, std::strerror(ENOMEM));
    }
    for (int i = low; ok && i < t.count && t.runs[i].hash == hash; ++i) {
        const bill_run& run = t.runs[i];
        const char* bytes = run_bytes(t, run, buffer, room);
        if (bytes == nullptr) {
            append_formatted(m, "bills %.60s: %s", batch_bills_name,
                             errno != 0 ? std::strerror(errno) : "changed while the batch read it");
            ok = false;
            break;
        }
        *in = {};
        in->fd = -1;
        in->name = batch_bills_name;
        in->line = run.line;
        in->length = -1;
        in->cr_lines = t.cr_lines;
        in->memory = bytes;
        in->memory_length = run.length;
        while (read_record(*in, *r)) {
            if (is_blank_record(*r)) {
                continue;
            }
            const piece row_id = bill_row_id(*r, t.layout);
            if (compare_ids(row_id.text, row_id.length, id.text, id.length) != 0) {
                break;  // the run of another id of the same hash
            }
            message fault = {};
            bill b = {};
            if (!read_bill_row(*r, t.layout, b, fault)) {
                append_formatted(m, "bills %.60s:%ld: ", batch_bills_name, r->line);
                append(m, fault.text, fault.length);
                ok = false;
                break;
            }
            if (bills.count == bills_capacity) {
                append_formatted(m, "bills: more than %d bills for the house", bills_capacity);
                ok = false;
                break;
            }
            bills.bills[bills.count++] = b;
        }
    }
    std::free(in);
    std::free(r);
    std::free(buffer);
    return ok;
}

// One row: its record, what was read of it, and what it came to.
struct batch_row {
    record r;
    row_outcome o;
    house_request request;  // its answers, prices, economics, ranges and bills
    house_result house;     // what audit_house made of it
    // its line of the results, made on the thread that drew it; text_length
    // 0 where it did not fit and is made again as it is written
    char text[32768];
    std::size_t text_length;
    long long read;  // bytes of the input read with it, for the progress shown
    bool done;       // under row_work::lock: audited, drawn and its text made, not yet written
    bill_set bills;  // its bills, which its request points to
};

struct row_work;

struct worker_start {
    row_work* work;
    int slot;  // its workspace for the draws
};

// Where the rows of a run come from and go: the input, the results, the
// messages and progress, and the HPXML documents.
struct run_output {
    csv_input* input;
    const char* input_name;
    results* out;
    std::FILE* told;
    progress* shown;
    hpxml_folder* documents;
};

// The rows between the input and the results, and the threads that audit
// them. Without --ranges, or with one job, one thread reads, audits and
// writes each row in turn. With more jobs the rows go round a ring of
// slots, eight a thread, and every thread takes the next row in turn:
// reading the input and writing the results each one thread at a time, in
// input order, and the rest of a row's work (its answers, audit, draws and
// line of results) on its own, so that no thread waits for another but to
// read, or for a slot while the rows before are written.
struct row_work {
    const options* chosen;
    const layout* columns;
    house_request run;  // every row's request before its cells are read
    run_output output;
    batch_row* rows;
    int slots;     // rows in the ring
    bool drawing;  // --ranges
    link* houses;
    std::uint32_t* strata;
    double* figures;
    std::size_t draws;
    long rows_written;  // by the one writing
    bool all_ok;        // no row had a message, by the one writing
    pthread_mutex_t input_lock;
    long next_read;   // rows read, under `input_lock`
    bool input_done;  // no more rows to read, under `input_lock`
    pthread_mutex_t lock;
    pthread_cond_t slot_free;  // a row was written
    long written;              // rows written, under `lock`
    bool writing;              // a thread is writing rows, under `lock`
    bool failed;               // the results cannot be written, under `lock`
    pthread_t threads[1024];
    worker_start starts[1024];
};

// The cores this process may run on.
int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    const int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
}

// Room for `slots` rows, and with --ranges for the draws of `spaces` threads.
bool begin_row_work(row_work& w, int slots, int spaces, bool drawing, int draws) {
    w.rows =
        static_cast<batch_row*>(std::calloc(static_cast<std::size_t>(slots), sizeof(batch_row)));
    w.slots = slots;
    w.drawing = drawing;
    w.draws = drawing ? static_cast<std::size_t>(draws) : 0;
    const std::size_t n = w.draws * static_cast<std::size_t>(spaces);
    w.houses = static_cast<link*>(std::calloc(n > 0 ? n : 1, sizeof(link)));
    w.strata = static_cast<std::uint32_t*>(std::calloc(n > 0 ? n : 1, sizeof(std::uint32_t)));
    w.figures =
        static_cast<double*>(std::calloc(n > 0 ? n * range_workspace_columns : 1, sizeof(double)));
    w.rows_written = 0;
    w.all_ok = true;
    w.next_read = 0;
    w.input_done = false;
    w.written = 0;
    w.writing = false;
    w.failed = false;
    return w.rows != nullptr && w.houses != nullptr && w.strata != nullptr && w.figures != nullptr;
}

void end_row_work(row_work& w) {
    w.chosen = nullptr;
    w.columns = nullptr;
    std::free(w.rows);
    std::free(w.houses);
    std::free(w.strata);
    std::free(w.figures);
    w.rows = nullptr;
    w.houses = nullptr;
    w.strata = nullptr;
    w.figures = nullptr;
}

// Reads a row's answers from its record, with the run's prices, terms and
// ranges where its cells give none.
void read_row(const row_work& w, batch_row& b) {
    // the messages' room is not cleared for every row: only what a message
    // holds is ever read
    b.o.status = nullptr;
    b.o.id = {};
    b.o.message_count = 0;
    b.text_length = 0;
    b.request = w.run;
    house_request& q = b.request;
    read_answers(b.r, *w.columns, *w.chosen, q, b.o);
}

// The weather of the batch's bills (--weather), read whole before the rows.
weather batch_weather = {};
const char* batch_weather_name = nullptr;  // null without --weather

// Gives a row's bills the degree days of its station in the batch's
// weather: false, with what is wrong in `m`, where the file has no such
// station.
bool weather_row_bills(const batch_row& b, const layout& columns, bill_set& bills, message& m) {
    piece station = {"", 0};
    bool named = false;
    for (int i = 0; i < columns.count && i < b.r.count; ++i) {
        if (columns.answer_of[i] == station_column) {
            station = field(b.r, i);
            named = station.length > 0;
        }
    }
    if (named && !batch_weather.station_column) {
        append_formatted(m, "column station: the weather file %.60s names no stations",
                         batch_weather_name);
        return false;
    }
    // a file of one station gives its days to a row that names none
    int at = batch_weather.station_count == 1 || !batch_weather.station_column ? 0 : -1;
    if (named) {
        at = find_weather_station(batch_weather, station.text, station.length);
    }
    if ((named && at < 0) || (!named && batch_weather.station_count > 1)) {
        append_formatted(m, "column station: '");
        append(m, station.text,
               station.length <= 60 ? station.length : whole_characters(station.text, 60));
        append_formatted(m, "' is %s of the weather file %.60s",
                         named ? "no station" : "empty, not one station", batch_weather_name);
        return false;
    }
    (void)weather_the_bills(batch_weather, at, bills);
    return true;
}

// A row whose cells were refused: no part of it is made.
void leave_unaudited(house_result& h) {
    h.audit.valid = false;
    h.calibration_state = house_part::invalid_survey;
    h.calibrated_state = house_part::invalid_survey;
    h.plan_state = house_part::invalid_survey;
    h.ranges_state = house_part::invalid_survey;
}

// Audits one row in one call: with --bills calibrated to its house's bills
// (the audit, the plan and the draws are then the calibrated house's), its
// plan, and with --ranges its draws in workspace `slot`.
void audit_row(const row_work& w, batch_row& b, int slot) {
    house_result& h = b.house;
    if (b.o.message_count > 0) {
        b.o.status = "invalid";
        leave_unaudited(h);
        return;
    }
    house_request& q = b.request;
    // a house whose bills cannot be had is audited only to see whether its
    // answers pass; the bills of an invalid survey are not looked at
    message* no_bills = nullptr;
    if (w.chosen->bills != nullptr) {
        no_bills = new_message(b.o);
        if (bills_of(b.o.id, b.bills, *no_bills) &&
            (batch_weather_name == nullptr ||
             weather_row_bills(b, *w.columns, b.bills, *no_bills))) {
            --b.o.message_count;
            no_bills = nullptr;
            q.bills = &b.bills;
        }
    }
#ifndef THERMOPT_WITHOUT_PLAN
    q.plan = no_bills == nullptr;
#else
    // the baseline of bench/plan.sh: the batch as it was without the plan,
    // whose columns are then empty
    q.plan = false;
#endif
    q.drawn = w.drawing && no_bills == nullptr ? ranges_wanted::columns : ranges_wanted::none;
    const std::size_t at = static_cast<std::size_t>(slot) * w.draws;
    const house_workspace space = {
        {w.houses + at, w.strata + at, w.figures + at * range_workspace_columns, w.draws}};
    (void)audit_house(q, space, h);
    b.o.status = h.audit.valid ? "ok" : "out_of_range";
    if (no_bills != nullptr) {
        if (h.audit.valid) {
            b.o.status = "invalid";
            return;
        }
        --b.o.message_count;
    }
    if (h.calibration_state == house_part::bills_refused) {
        message* m = new_message(b.o);
        append_formatted(*m, "bills %.60s:", batch_bills_name);
        if (h.calibrated.refusal.line > 0) {
            append_formatted(*m, "%ld:", h.calibrated.refusal.line);
        }
        append(*m, " ", 1);
        append(*m, h.calibrated.refusal.words, std::strlen(h.calibrated.refusal.words));
        b.o.status = "invalid";
        return;
    }
    for (int i = 0; i < h.audit.failure_count; ++i) {
        message* m = new_message(b.o);
        if (m == nullptr) {
            break;
        }
        const int n = describe_failure(h.audit, i, m->text, sizeof m->text);
        m->length = n < 0 ? 0 : std::strlen(m->text);
    }
    if (h.ranges_state == house_part::range_refused) {
        message* m = new_message(b.o);
        if (m != nullptr) {
            const int n =
                describe_range_check(h.range_refusal, h.answers, q.ranges, m->text, sizeof m->text);
            m->length = n < 0 ? 0 : std::strlen(m->text);
        }
        b.o.status = "invalid";
    }
}

// Where a row's result columns read from.
result_sources sources_of(const batch_row& b) { return columns_of(b.house); }

// Puts row `b` in the results.
void put_batch_row(results& out, const row_work& w, const batch_row& b) {
    put_row(out, *w.columns, w.chosen->format, b.r.line, b.o, sources_of(b), w.chosen->ranges,
            b.house.ranges_state == house_part::made ? &b.house.ranges : nullptr);
}

// Reads the next record that is not blank into `b`; false at the end, or
// where reading failed (a record that a failed read cut off is no row).
bool read_next(csv_input& in, batch_row& b) {
    while (read_record(in, b.r) && in.error == 0) {
        if (!is_blank_record(b.r)) {
            b.read = in.read;
            return true;
        }
    }
    return false;
}

// Writes a row done: its messages, its HPXML document and its results.
void write_row(row_work& w, const batch_row& b) {
    const run_output& o = w.output;
    for (int i = 0; i < b.o.message_count; ++i) {
        (void)std::fprintf(o.told, "%s%s:%ld: ", o.shown->shown ? "\r\x1b[K" : "", o.input_name,
                           b.r.line);
        print_escaped(o.told, b.o.messages[i].text, b.o.messages[i].length);
        (void)std::fputc('\n', o.told);
    }
    w.all_ok = w.all_ok && b.o.message_count == 0;
    // a row refused after its audit (its bills, its ranges) is invalid and
    // has no document; the house as audited: calibrated where its bills
    // calibrated it
    if (o.documents->fd >= 0 && b.house.audit.valid && std::strcmp(b.o.status, "invalid") != 0) {
        (void)write_row_document(*o.documents, b.r.line, b.o.id.text, b.o.id.length, b.request,
                                 b.house, o.told);
    }
    if (b.text_length > 0) {
        put(*o.out, b.text, b.text_length);
    } else {
        put_batch_row(*o.out, w, b);
    }
    if ((++w.rows_written & 1023) == 0) {
        show_progress(*o.shown, *o.input, b.read, w.rows_written, false);
    }
}

// Writes, with `lock` held and as the one writing, the rows done from the
// first not yet written on, in input order, each slot then free again.
void write_rows_done(row_work& w) {
    while (!w.failed && w.rows[w.written % w.slots].done) {
        batch_row& b = w.rows[w.written % w.slots];
        (void)pthread_mutex_unlock(&w.lock);
        write_row(w, b);
        const bool failed = w.output.out->error != 0;
        (void)pthread_mutex_lock(&w.lock);
        b.done = false;
        ++w.written;
        w.failed = failed;
        (void)pthread_cond_broadcast(&w.slot_free);
    }
    w.writing = false;
}

// The rows of the run, taken one at a time by each thread in turn until the
// input ends: the thread reads the next record into the ring once its slot
// is free, audits and draws it in workspace `slot`, makes its line of the
// results, and, where every row before it is written and no other thread is
// writing, writes it and the rows after it that are done.
void take_rows(row_work& w, int slot) {
    // a lock or wait on a mutex and condition made with their defaults fails
    // only where the program misuses them; their results are not looked at
    for (;;) {
        (void)pthread_mutex_lock(&w.input_lock);
        const long k = w.next_read;
        bool more = !w.input_done;
        if (more) {
            (void)pthread_mutex_lock(&w.lock);
            while (w.written + w.slots <= k && !w.failed) {
                (void)pthread_cond_wait(&w.slot_free, &w.lock);
            }
            more = !w.failed;
            (void)pthread_mutex_unlock(&w.lock);
        }
        batch_row& b = w.rows[k % w.slots];
        more = more && read_next(*w.output.input, b);
        w.input_done = !more;
        w.next_read += more ? 1 : 0;
        (void)pthread_mutex_unlock(&w.input_lock);
        if (!more) {
            return;
        }
        read_row(w, b);
        audit_row(w, b, slot);
        results text = row_text(b.text, sizeof b.text);
        put_batch_row(text, w, b);
        b.text_length = text.overflowed ? 0 : text.used;
        (void)pthread_mutex_lock(&w.lock);
        b.done = true;
        if (k == w.written && !w.writing) {
            w.writing = true;
            write_rows_done(w);
        }
        (void)pthread_mutex_unlock(&w.lock);
    }
}

void* worker(void* start) {
    const worker_start& s = *static_cast<const worker_start*>(start);
    take_rows(*s.work, s.slot);
    return nullptr;
}

// Takes the rows on `count` threads: this one and up to count - 1 started,
// with the interrupts the batch catches held back in them, so that an
// interrupt reaches this thread, which holds it back where a file must not
// be left half made. Every other signal is theirs as this thread's: SIGPIPE
// and SIGXFSZ end the run whichever thread writes, as they end one job's.
void take_rows_on_threads(row_work& w, int count) {
    (void)pthread_mutex_init(&w.lock, nullptr);
    (void)pthread_mutex_init(&w.input_lock, nullptr);
    (void)pthread_cond_init(&w.slot_free, nullptr);
    sigset_t interrupts;
    sigset_t before;
    // fail only for a bad set pointer or signal number
    (void)sigemptyset(&interrupts);
    for (const int sig : caught_interrupts) {
        (void)sigaddset(&interrupts, sig);
    }
    const bool held = pthread_sigmask(SIG_BLOCK, &interrupts, &before) == 0;
    int started = 0;
    for (int slot = 1; slot < count; ++slot) {
        w.starts[started] = {&w, slot};
        if (pthread_create(&w.threads[started], nullptr, worker, &w.starts[started]) == 0) {
            ++started;
        }
    }
    if (held) {
        (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    take_rows(w, 0);
    for (int i = 0; i < started; ++i) {
        (void)pthread_join(w.threads[i], nullptr);
    }
    (void)pthread_cond_destroy(&w.slot_free);
    (void)pthread_mutex_destroy(&w.input_lock);
    (void)pthread_mutex_destroy(&w.lock);
}

// Why the batch's input ended before its end: a read that failed, or a
// record that ran past its limit, named by the line it starts on.
void tell_input_fault(const csv_input& in, const char* record, std::FILE* told) {
    if (in.record_too_long) {
        (void)std::fprintf(told,
                           "thermopt: %s:%ld: the %s runs past 64 MiB without a line end; the "
                           "batch ends there\n",
                           in.name, in.record_line, record);
    } else {
        (void)std::fprintf(told, "thermopt: %s: %s\n", in.name, std::strerror(in.error));
    }
}

// The batch's rows in flight, at namespace scope rather than a static of
// run_batch_on, whose first pass would need a guard and so the C++
// runtime's exception support, which the program does not load.
row_work batch_work;
}  // namespace

int run_batch_on(const options& chosen, const batch_streams& streams) {
    static csv_input in;
    static record r;
    static results out;
    std::FILE* const told = streams.messages;
    in = {};
    in.fd = streams.input;
    in.name = streams.input_name;
    in.line = 1;
    in.length = -1;
    in.record_limit = input_limit;
    struct stat info = {};
    if (fstat(in.fd, &info) == 0 && S_ISREG(info.st_mode)) {
        in.length = info.st_size;
    }

    // the header, past a byte-order mark and blank lines
    bool have_header = false;
    skip_byte_order_mark(in);
    take_line_ends(in);
    while ((have_header = read_record(in, r)) && is_blank_record(r)) {
    }
    if (in.error != 0) {
        tell_input_fault(in, "header", told);
        return input_unreadable;
    }
    if (!have_header) {
        (void)std::fprintf(told, "thermopt: %s: no header row naming the columns\n", in.name);
        return usage_error;
    }
    layout columns = {};
    const int mistake = read_layout(r, in.name, columns, told, chosen.ranges);
    if (mistake >= 0) {
        return mistake;
    }
    const bool calibrating = chosen.bills != nullptr;
    bool normal_column = false;
    for (int i = 0; i < columns.count; ++i) {
        normal_column = normal_column || columns.answer_of[i] == normal_hdd65_column;
    }
    if (normal_column && !calibrating) {
        (void)std::fprintf(told, "thermopt: %s:%ld: column 'normal_hdd65' needs --bills\n", in.name,
                           r.line);
        return usage_error;
    }
    if (calibrating && !columns.has_id) {
        (void)std::fprintf(told, "thermopt: %s:%ld: no id column to find each house's bills by\n",
                           in.name, r.line);
        return usage_error;
    }
    if (calibrating) {
        const int refused = read_batch_bills(chosen.bills, told);
        if (refused >= 0) {
            return refused;
        }
    }
    bool station_named = false;
    for (int i = 0; i < columns.count; ++i) {
        station_named = station_named || columns.answer_of[i] == station_column;
    }
    if (station_named && chosen.weather == nullptr) {
        (void)std::fprintf(told, "thermopt: %s:%ld: column 'station' needs --weather\n", in.name,
                           r.line);
        return usage_error;
    }
    batch_weather_name = nullptr;
    if (chosen.weather != nullptr) {
        const int refused =
            read_run_weather(chosen.weather, chosen.weather_celsius, batch_weather, told);
        if (refused >= 0) {
            return refused;
        }
        if (batch_weather.station_count > 1 && !station_named) {
            (void)std::fprintf(told,
                               "thermopt: %s: the weather file holds %d stations: a station "
                               "column must pick each house's\n",
                               chosen.weather, batch_weather.station_count);
            free_weather(batch_weather);
            return answer_out_of_range;
        }
        batch_weather_name = chosen.weather;
    }

    static char written[output_capacity];
    out = {};
    out.data = written;
    out.capacity = sizeof written;
    out.error = 0;
    out.what = "cannot write";
    out.fd = streams.output;
    out.to_file = chosen.report_chosen && std::strcmp(chosen.report, "-") != 0;
    out.name = out.to_file ? chosen.report : "standard output";
    if (out.to_file) {
        file_error e = {};
        if (!begin_replacement(chosen.report, out.file, e)) {
            (void)std::fprintf(told, "thermopt: %s: %s: %s\n", chosen.report, e.what,
                               std::strerror(e.reason));
            return report_not_written;
        }
    }
    static hpxml_folder documents;
    documents = {};
    documents.fd = -1;
    if (chosen.hpxml_out_dir != nullptr) {
        const int refused = open_hpxml_folder(chosen.hpxml_out_dir, documents, told);
        if (refused >= 0) {
            if (out.to_file) {
                abandon_replacement(out.file);
            }
            return refused;
        }
    }
    put_header(out, columns, chosen.format, chosen.ranges);

    // without --ranges, or with one job, each row is audited as it is read;
    // with more jobs, on as many threads, with eight slots a thread in the
    // ring so that a slow row holds back no thread but in the rare case that
    // eight rows a thread after it are done before it
    const int jobs = chosen.ranges ? (chosen.jobs > 0 ? chosen.jobs : usable_cores()) : 1;
    const int slots = jobs > 1 ? std::min(8 * jobs, 1024) : 1;
    row_work& work = batch_work;
    if (!begin_row_work(work, slots, jobs, chosen.ranges, chosen.uncertain.draws)) {
        end_row_work(work);
        (void)std::fprintf(told, "thermopt: no memory for the rows of %d threads\n", jobs);
        if (out.to_file) {
            abandon_replacement(out.file);
        }
        return report_not_written;
    }
    work.chosen = &chosen;
    work.columns = &columns;
    work.run = house_request_of(chosen);
    progress shown = {told, isatty(fileno(told)) != 0, seconds_now(), 0.0};
    work.output = {&in, in.name, &out, told, &shown, &documents};
    if (jobs > 1) {
        take_rows_on_threads(work, jobs);
    } else {
        batch_row& b = work.rows[0];
        while (out.error == 0 && read_next(in, b)) {
            read_row(work, b);
            audit_row(work, b, 0);
            write_row(work, b);
        }
    }
    const bool all_ok = work.all_ok;
    end_row_work(work);
    show_progress(shown, in, in.read, 0, true);
    if (in.error != 0) {
        (void)close_hpxml_folder(documents, told);
        if (out.to_file) {
            abandon_replacement(out.file);
        } else {
            flush(out);
        }
        tell_input_fault(in, "row", told);
        return input_unreadable;
    }
    flush(out);
    if (out.error == 0 && out.to_file) {
        file_error e = {};
        // the word of an interrupt changes as the file takes its place
        if (!finish_replacement(out.file, e, [](const void*) { results_written = 1; })) {
            out.error = e.reason;
            out.what = e.what;
        }
    } else if (out.to_file) {
        abandon_replacement(out.file);
    }
    const bool documents_written = close_hpxml_folder(documents, told);
    if (out.error != 0) {
        (void)std::fprintf(told, "thermopt: %s: %s: %s\n", out.name, out.what,
                           std::strerror(out.error));
        return report_not_written;
    }
    if (!documents_written) {
        return report_not_written;
    }
    return all_ok ? report_written : answer_out_of_range;
}

int read_house_bills(const char* name, double ccf_therms, bill_set& bills, std::FILE* told) {
    static csv_input in;
    static record r;
    bills_layout l = {};
    int status = -1;
    bills.count = 0;
    bills.station = {};
    if (!open_bills(name, false, in, r, l, status, told)) {
        close_bills(in);
        return status;
    }
    name = in.name;
    while (next_bill_row(in, r, status, told)) {
        message m = {};
        if (bills.count == bills_capacity) {
            append_formatted(m, "more than %d bills", bills_capacity);
        } else if (read_bill_row(r, l, bills.bills[bills.count], m)) {
            ++bills.count;
            continue;
        }
        tell_bill_fault(told, name, r.line, m.text, m.length);
        status = answer_out_of_range;
        break;
    }
    close_bills(in);
    if (status >= 0) {
        return status;
    }
    static checked_bills checked;
    bill_refusal why = {};
    if (!check_bills(bills, ccf_therms, checked, why)) {
        tell_bill_fault(told, name, why.line, why.words, std::strlen(why.words));
        return answer_out_of_range;
    }
    return -1;
}

int run_batch(const options& chosen) {
    // results written into the file they are read from would destroy it, or
    // be read back without end; those in the documents' folder would be one
    // more file among the rows' documents
    const int clash = refuse_shared_files(chosen);
    if (clash >= 0) {
        return clash;
    }
    const bool from_stdin = std::strcmp(chosen.batch, "-") == 0;
    const char* name = from_stdin ? "standard input" : chosen.batch;
    const int fd = from_stdin ? STDIN_FILENO : open(chosen.batch, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        (void)std::fprintf(stderr, "thermopt: %s: %s\n", name, std::strerror(errno));
        return input_unreadable;
    }
    const bool to_file = chosen.report_chosen && std::strcmp(chosen.report, "-") != 0;
    results_file = to_file ? chosen.report : nullptr;
    results_written = 0;
    catch_interrupts();
    const int status = run_batch_on(chosen, {fd, name, STDOUT_FILENO, stderr});
    free_batch_bills();
    free_weather(batch_weather);
    if (!from_stdin) {
        close(fd);
    }
    return status;
}

}  // namespace thermopt
