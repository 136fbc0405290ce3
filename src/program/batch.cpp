// Audits in bulk: a CSV file of houses in, one result row per house out, as
// CSV or JSON Lines. Input and output stream through fixed buffers, so the
// memory a batch takes does not grow with the number of rows.
#include "batch.h"

#include <fcntl.h>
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

#include "batch_threads.h"
#include "bills_file.h"
#include "bills_input.h"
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
// the answers the row holds measured, field names between blanks, as
// --hpxml-csv writes them: with the run's --measured
constexpr int measured_column = -8;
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
using message = file_message;

// What one row came to: its status, its result, and its messages.
struct row_outcome {
    const char* status;  // ok, out_of_range or invalid
    piece id;
    message messages[8];
    int message_count;
};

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
        if (same(p, "measured")) {
            found = measured_column;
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
        if (columns.answer_of[i] == measured_column) {
            for (std::size_t at = 0; at < cell.length;) {
                std::size_t n = 0;
                while (at + n < cell.length && cell.text[at + n] != ' ') {
                    ++n;
                }
                char name[32];
                const bool fits = n < sizeof name;
                if (fits) {
                    std::memcpy(name, cell.text + at, n);
                    name[n] = '\0';
                }
                if (n > 0 && !(fits && measure_answer(q.calibrating.measured, name))) {
                    message* m = new_message(o);
                    if (m != nullptr) {
                        append_formatted(*m, "column measured: '%.*s' is no answer's field",
                                         static_cast<int>(n < 60 ? n : 60), cell.text + at);
                    }
                }
                at += n + 1;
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

// The bills of the batch's houses (--bills), by id, and what reading them
// works in.
bills_index batch_bills = no_bills_index;
bills_reading batch_bills_reading;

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
    bill_set bills;  // its bills, which its request points to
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

// A run of the batch: what every row is read with, where the rows go, and
// the ring of rows its threads take (batch_threads.h). Without --ranges, or
// with one job, one thread reads, audits and writes each row in turn; with
// more jobs the rows go round the ring, read and written each one thread at
// a time in input order, and the rest of a row's work (its answers, audit,
// draws and line of results) on its own thread.
struct batch_work {
    const options* chosen;
    const layout* columns;
    house_request run;  // every row's request before its cells are read
    run_output output;
    long rows_written;  // by the one writing
    bool all_ok;        // no row had a message, by the one writing
    row_work ring;
};

// Reads a row's answers from its record, with the run's prices, terms and
// ranges where its cells give none.
void read_row(const batch_work& w, batch_row& b) {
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
void audit_row(const batch_work& w, batch_row& b, int slot) {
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
        if (bills_of(batch_bills, b.o.id, b.bills, *no_bills) &&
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
    q.drawn = w.ring.drawing && no_bills == nullptr ? ranges_wanted::columns : ranges_wanted::none;
    (void)audit_house(q, workspace_of(w.ring, slot), h);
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
        append_formatted(*m, "bills %.60s:", batch_bills.name);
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
void put_batch_row(results& out, const batch_work& w, const batch_row& b) {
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
void write_row(batch_work& w, const batch_row& b) {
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

// The batch's calls from the ring's threads (row_calls).
bool read_ring_row(void* context, void* row) {
    return read_next(*static_cast<batch_work*>(context)->output.input,
                     *static_cast<batch_row*>(row));
}

void work_ring_row(void* context, void* row, int slot) {
    const batch_work& w = *static_cast<const batch_work*>(context);
    batch_row& b = *static_cast<batch_row*>(row);
    read_row(w, b);
    audit_row(w, b, slot);
    results text = row_text(b.text, sizeof b.text);
    put_batch_row(text, w, b);
    b.text_length = text.overflowed ? 0 : text.used;
}

bool write_ring_row(void* context, void* row) {
    auto& w = *static_cast<batch_work*>(context);
    write_row(w, *static_cast<const batch_row*>(row));
    return w.output.out->error == 0;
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
batch_work the_batch;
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
        bills_fault why = {};
        if (read_bills_index(chosen.bills, batch_bills_reading, batch_bills, why) !=
            bills_file_status::read) {
            return tell_bills_fault(why, told);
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
    batch_work& work = the_batch;
    if (!begin_row_work(work.ring, slots, sizeof(batch_row), jobs, chosen.ranges,
                        chosen.uncertain.draws)) {
        end_row_work(work.ring);
        (void)std::fprintf(told, "thermopt: no memory for the rows of %d threads\n", jobs);
        if (out.to_file) {
            abandon_replacement(out.file);
        }
        return report_not_written;
    }
    work.chosen = &chosen;
    work.columns = &columns;
    work.run = house_request_of(chosen);
    work.rows_written = 0;
    work.all_ok = true;
    progress shown = {told, isatty(fileno(told)) != 0, seconds_now(), 0.0};
    work.output = {&in, in.name, &out, told, &shown, &documents};
    if (jobs > 1) {
        work.ring.calls = {&work, read_ring_row, work_ring_row, write_ring_row};
        take_rows_on_threads(work.ring, jobs, caught_interrupts,
                             sizeof caught_interrupts / sizeof caught_interrupts[0]);
    } else {
        batch_row& b = *static_cast<batch_row*>(row_at(work.ring, 0));
        while (out.error == 0 && read_next(in, b)) {
            read_row(work, b);
            audit_row(work, b, 0);
            write_row(work, b);
        }
    }
    const bool all_ok = work.all_ok;
    end_row_work(work.ring);
    work.chosen = nullptr;
    work.columns = nullptr;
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
    free_bills_index(batch_bills);
    free_weather(batch_weather);
    if (!from_stdin) {
        close(fd);
    }
    return status;
}

}  // namespace thermopt
