// Daily weather files, and the degree days they give the bills.
#include "thermopt/weather.h"

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "c_locale.h"

namespace thermopt {

namespace {

// The columns a weather file is read by; any other is ignored.
enum weather_column : int {
    // These values index weather_column_names, weather_layout::place_of and the row's cells alike,
    // so a new column must go in before weather_column_count and take the same position in the
    // name table.
    date_column,
    hdd65_column,
    tmax_column,
    tmin_column,
    tavg_column,
    station_column,
    weather_column_count
};
// Names are kept in capitals because same_name raises only the file's letters, not these, before
// comparing.
const char* const weather_column_names[weather_column_count] = {"DATE", "HDD65", "TMAX",
                                                                "TMIN", "TAVG",  "STATION"};

// The longest cell of a read column that is kept: a longer one is no date,
// no number and no station id.
constexpr std::size_t cell_capacity = weather_station_id_capacity + 1;

// One cell of a column read, its quotes taken off and doubled quotes made one.
struct cell {
    // Bytes kept in text. Readers go by this length and not by a terminator, since a cell used
    // again may still hold the tail of an earlier, longer field.
    std::size_t length;
    // Set once a byte did not fit. What was kept is then only a beginning, so names, numbers and
    // dates are refused on this flag instead of being judged by the part that was kept.
    bool too_long;
    char text[cell_capacity];
};

// Where the reading of the CSV text stands.
struct cursor {
    // Next byte to read. It never passes end, and a field's closing comma or line end is already
    // behind it when read_field returns without a problem.
    const char* at;
    const char* end;
    long line;  // of `at`, from 1
};

const char* const quote_not_closed = "a quoted field is not closed";
const char* const text_after_quote = "a quoted field has text after its closing quote";

// Reads one field at `c`, copying it into `into` where that is not null.
// Sets `last` when the field ends its record (a line end or the end of the
// text). Returns null, or what is wrong with the field's form.
const char* read_field(cursor& c, cell* into, bool& last) {
    if (into != nullptr) {
        into->length = 0;
        into->too_long = false;
    }
    // Stops one byte short of the array, so at most weather_station_id_capacity bytes are kept.
    // The rest is dropped but noted in too_long, and the cursor still moves over the whole field.
    const auto keep = [&](char ch) {
        if (into == nullptr) {
            return;
        }
        if (into->length + 1 < cell_capacity) {
            into->text[into->length++] = ch;
        } else {
            into->too_long = true;
        }
    };
    last = false;
    // A quote opens a quoted field only as its very first byte; later in an unquoted field it is
    // ordinary text. Inside quotes, commas and line ends are data and a doubled quote stands for
    // one, so "a""b,c" gives a"b,c.
    if (c.at < c.end && *c.at == '"') {
        ++c.at;
        for (;;) {
            if (c.at == c.end) {
                return quote_not_closed;
            }
            if (*c.at == '"') {
                if (c.at + 1 < c.end && c.at[1] == '"') {
                    keep('"');
                    c.at += 2;
                    continue;
                }
                ++c.at;
                break;
            }
            // A quoted field may run over several lines, and counting them here keeps the line
            // numbers of later rows and refusals right.
            if (*c.at == '\n') {
                ++c.line;
            }
            keep(*c.at++);
        }
        // Only a comma, LF, CR LF, a CR that ends the text, or the end of the text may follow the
        // closing quote. Anything else is refused, as the field's extent would be in doubt.
        if (c.at == c.end) {
            last = true;
            return nullptr;
        }
        if (*c.at == ',') {
            ++c.at;
            return nullptr;
        }
        if (*c.at == '\r' && c.at + 1 < c.end && c.at[1] == '\n') {
            ++c.at;
        }
        if (*c.at == '\n') {
            ++c.at;
            ++c.line;
            last = true;
            return nullptr;
        }
        if (*c.at == '\r' && c.at + 1 == c.end) {
            ++c.at;
            last = true;
            return nullptr;
        }
        return text_after_quote;
    }
    // An unquoted field is first measured and then copied, because whether a CR at its end belongs
    // to the line end is known only once the stopping byte is seen. A CR elsewhere stays in the
    // field.
    const char* start = c.at;
    while (c.at < c.end && *c.at != ',' && *c.at != '\n') {
        ++c.at;
    }
    const char* stop = c.at;
    if (c.at == c.end || *c.at == '\n') {
        // a line ended by CR LF, or the last line by a CR alone
        if (stop > start && stop[-1] == '\r') {
            --stop;
        }
        last = true;
        if (c.at < c.end) {
            ++c.line;
        }
    }
    // Steps over the comma or LF that stopped the scan. After a comma at the very end of the text,
    // last is still false, so the caller reads once more and gets the empty final field: "a," is
    // two fields.
    if (c.at < c.end) {
        ++c.at;
    }
    for (const char* p = start; p < stop; ++p) {
        keep(*p);
    }
    return nullptr;
}

// Compares a header cell with a name in capitals, ignoring ASCII case and the spaces around it: "
// tmax " matches TMAX. Spaces within the name count, and a cell that was cut matches nothing.
bool same_name(const cell& c, const char* name) {
    std::size_t from = 0;
    std::size_t to = c.length;
    while (from < to && c.text[from] == ' ') {
        ++from;
    }
    while (to > from && c.text[to - 1] == ' ') {
        --to;
    }
    if (c.too_long || to - from != std::strlen(name)) {
        return false;
    }
    for (std::size_t i = from; i < to; ++i) {
        const char ch =
            c.text[i] >= 'a' && c.text[i] <= 'z' ? static_cast<char>(c.text[i] - 32) : c.text[i];
        if (ch != name[i - from]) {
            return false;
        }
    }
    return true;
}

// Returns false whatever it is given, so a caller can record the refusal and fail in one return
// statement. Words too long for why.words are cut by vsnprintf. The format attribute lets the
// compiler check the arguments against the format.
bool refuse(weather_refusal& why, long line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
bool refuse(weather_refusal& why, long line, const char* format, ...) {
    why.line = line;
    const c_locale_scope c_numbers;
    va_list arguments;
    va_start(arguments, format);
    (void)std::vsnprintf(why.words, sizeof why.words, format, arguments);
    va_end(arguments);
    return false;
}

// A cell's text for a message: at most 40 bytes of it, the rest cut off.
struct shown {
    // Room for 40 bytes of the cell, the three dots and the terminator, 44 in all.
    char text[48];
};
shown show(const cell& c) {
    shown s = {};
    std::size_t n = c.length < 40 ? c.length : 40;
    // a cut never ends inside a character
    while (n < c.length && n > 0 && (static_cast<unsigned char>(c.text[n]) & 0xC0) == 0x80) {
        --n;
    }
    for (std::size_t i = 0; i < n; ++i) {
        const char ch = c.text[i];
        // Control characters, among them the line ends that a quoted field may hold, become
        // question marks so that the message stays on one line. Bytes above 127 pass, whether char
        // is signed or not.
        s.text[i] = ch >= 0 && ch < ' ' ? '?' : ch;
    }
    if (n < c.length || c.too_long) {
        // Copies four bytes, the dots with their terminator.
        std::memcpy(s.text + n, "...", 4);
    }
    return s;
}

// A decimal number, [+-]digits[.digits][e[+-]digits], spaces about it
// allowed: at most 17 digits before the exponent and 3 in it, as a weather
// file or a program's CSV writes them. False for anything else.
bool read_number(const cell& c, double& value) {
    if (c.too_long) {
        return false;
    }
    std::size_t i = 0;
    std::size_t n = c.length;
    while (i < n && c.text[i] == ' ') {
        ++i;
    }
    while (n > i && c.text[n - 1] == ' ') {
        --n;
    }
    bool negative = false;
    if (i < n && (c.text[i] == '-' || c.text[i] == '+')) {
        negative = c.text[i] == '-';
        ++i;
    }
    std::uint64_t digits = 0;
    int count = 0;
    int exponent = 0;
    bool point = false;
    // Gathers the digits as one integer and counts the decimals in the exponent: 12.50 gives
    // digits 1250 and exponent -2, hence 1250 / 100 = 12.5. Leading zeros count towards the 17, a
    // limit that also keeps the integer within 64 bits. A second point fails.
    for (; i < n && c.text[i] != 'e' && c.text[i] != 'E'; ++i) {
        const char ch = c.text[i];
        if (ch == '.' && !point) {
            point = true;
        } else if (ch >= '0' && ch <= '9' && count < 17) {
            digits = digits * 10 + static_cast<std::uint64_t>(ch - '0');
            ++count;
            exponent -= point ? 1 : 0;
        } else {
            return false;
        }
    }
    // At least one digit is needed, but on either side of the point: "5." and ".5" pass, while "."
    // and a lone sign do not.
    if (count == 0) {
        return false;
    }
    if (i < n) {
        ++i;  // the e
        bool below = false;
        if (i < n && (c.text[i] == '-' || c.text[i] == '+')) {
            below = c.text[i] == '-';
            ++i;
        }
        int written = 0;
        int places = 0;
        // The limit of three places bounds both the written exponent and the number of turns of
        // the scaling loop below.
        for (; i < n; ++i, ++places) {
            if (c.text[i] < '0' || c.text[i] > '9' || places == 3) {
                return false;
            }
            written = written * 10 + (c.text[i] - '0');
        }
        if (places == 0) {
            return false;
        }
        exponent += below ? -written : written;
    }
    // the digits are exact below 2^53, and so is each power of ten up to
    // 10^22: within those, the one division or product is the nearest double
    double scale = 1.0;
    for (int d = 0; d < (exponent < 0 ? -exponent : exponent); ++d) {
        scale *= 10.0;
    }
    // Zero is taken apart because a large exponent makes scale infinite, and zero times infinity
    // would be NaN. Other digits with such an exponent give infinity, which the callers' range
    // tests refuse, or zero when the exponent is negative.
    value = digits == 0    ? 0.0
            : exponent < 0 ? static_cast<double>(digits) / scale
                           : static_cast<double>(digits) * scale;
    value = negative ? -value : value;
    return true;
}

// True for a cell with no bytes or with spaces only, which the figure columns take as a missing
// reading. A cut cell is not empty even if all that was kept of it is spaces.
bool is_empty(const cell& c) {
    for (std::size_t i = 0; i < c.length; ++i) {
        if (c.text[i] != ' ') {
            return false;
        }
    }
    return !c.too_long;
}

// The days of a file as they are read, and its stations by id.
struct building {
    weather_day* days;
    long day_count;
    long day_room;
    weather_station* stations;
    int station_count;
    int station_room;
    // The bytes of all station ids, end to end without terminators. Stations refer to them by
    // offset (id_at) and not by pointer, because the block may move when it grows.
    char* ids;
    std::size_t ids_used;
    std::size_t ids_room;
    std::int32_t* slots;  // open addressing: a station's index + 1, 0 for none
    // Zero or a power of two, as slot_of reduces a hash to a slot by masking with slot_count - 1.
    std::size_t slot_count;
};

// Used on each failing path once rows are being read. Unallocated blocks are null, which free
// accepts, and clearing the struct leaves no stale pointers behind.
void release(building& b) {
    std::free(b.days);
    std::free(b.stations);
    std::free(b.ids);
    std::free(b.slots);
    b = {};
}

// Makes room for at least one more element of `size` bytes, doubling from 64. On failure neither
// block nor room has changed, so the old block is still owned by the caller and is freed by
// release. Callers pass a void* copy of their typed pointer and store it back after success.
bool grow(void*& block, std::size_t used, std::size_t& room, std::size_t size) {
    if (used < room) {
        return true;
    }
    const std::size_t more = room < 64 ? 64 : room * 2;
    void* grown = std::realloc(block, more * size);
    if (grown == nullptr) {
        return false;
    }
    block = grown;
    room = more;
    return true;
}

std::uint64_t hash_of(const char* text, std::size_t length) {
    // FNV-1a, 64 bits
    std::uint64_t h = 14695981039346656037ULL;
    for (std::size_t i = 0; i < length; ++i) {
        h = (h ^ static_cast<unsigned char>(text[i])) * 1099511628211ULL;
    }
    return h;
}

bool same_id(const building& b, const weather_station& s, const char* id, std::size_t length) {
    // The length is tested for zero first so that memcmp is not handed the ids block while it may
    // still be null, as it is when the only station has an empty id.
    return s.id_length == length && (length == 0 || std::memcmp(b.ids + s.id_at, id, length) == 0);
}

// Where station `id` has, or would have, its slot.
std::size_t slot_of(const building& b, const char* id, std::size_t length) {
    std::size_t at = hash_of(id, length) & (b.slot_count - 1);
    while (b.slots[at] != 0 && !same_id(b, b.stations[b.slots[at] - 1], id, length)) {
        at = (at + 1) & (b.slot_count - 1);
    }
    return at;
}

// The index of station `id`, added where it is new; -1 with no memory.
int station_index(building& b, const char* id, std::size_t length) {
    // Keeps the table at most half full: with 64 slots, a call that finds 32 stations doubles it
    // to 128 before searching. The test comes before the lookup, so the slot found below is still
    // right when the new station is written into it.
    if (b.slot_count == 0 || static_cast<std::size_t>(b.station_count) * 2 >= b.slot_count) {
        const std::size_t count = b.slot_count == 0 ? 64 : b.slot_count * 2;
        auto* slots = static_cast<std::int32_t*>(std::calloc(count, sizeof(std::int32_t)));
        if (slots == nullptr) {
            return -1;
        }
        std::free(b.slots);
        b.slots = slots;
        b.slot_count = count;
        // A slot depends on the table's size, so every station is placed anew after growth.
        // Indices in the station array do not change, and days already stored keep pointing at the
        // right station.
        for (int s = 0; s < b.station_count; ++s) {
            const weather_station& st = b.stations[s];
            b.slots[slot_of(b, b.ids + st.id_at, st.id_length)] = s + 1;
        }
    }
    const std::size_t at = slot_of(b, id, length);
    if (b.slots[at] != 0) {
        return b.slots[at] - 1;
    }
    auto room = static_cast<std::size_t>(b.station_room);
    void* stations = b.stations;
    if (!grow(stations, static_cast<std::size_t>(b.station_count), room, sizeof(weather_station))) {
        return -1;
    }
    // Stored back at once, before the ids are grown: if that fails, release must free the block
    // realloc returned and not the old one.
    b.stations = static_cast<weather_station*>(stations);
    b.station_room = static_cast<int>(room);
    while (b.ids_used + length > b.ids_room) {
        void* ids = b.ids;
        // Passing the room as the used count makes grow double the block on each turn, until the
        // whole id fits.
        if (!grow(ids, b.ids_room, b.ids_room, 1)) {
            return -1;
        }
        b.ids = static_cast<char*>(ids);
    }
    if (length > 0) {
        std::memcpy(b.ids + b.ids_used, id, length);
    }
    b.stations[b.station_count] = {b.ids_used, length, 0, 0};
    b.ids_used += length;
    // The slot and the count are set last, after both allocations have succeeded, so a failure
    // leaves no slot naming a station that was not filled in.
    b.slots[at] = b.station_count + 1;
    return b.station_count++;
}

// Orders by station, then day, then line. The line is needed because qsort is not stable: it puts
// repeated days in file order, so the earliest row is the one kept and named first in a refusal.
int compare_days(const void* x, const void* y) {
    const auto* a = static_cast<const weather_day*>(x);
    const auto* b = static_cast<const weather_day*>(y);
    if (a->station != b->station) {
        return a->station < b->station ? -1 : 1;
    }
    if (a->day != b->day) {
        return a->day < b->day ? -1 : 1;
    }
    return a->line < b->line ? -1 : a->line > b->line ? 1 : 0;
}

bool in_order(const weather_day& a, const weather_day& b) { return compare_days(&a, &b) <= 0; }

// The layout of a weather file: where each column read stands.
struct weather_layout {
    // Fields in the header, unknown columns included; each row must have exactly as many.
    int count;
    int place_of[weather_column_count];  // -1 where the file has no such column
    weather_source source;
};

// Finds the header, notes where each known column stands and picks the source of the figures.
// Lines before it are skipped only if they are wholly empty; a line of spaces or of "" is taken
// for the header itself.
bool read_header(cursor& c, weather_layout& l, weather_refusal& why) {
    for (int& place : l.place_of) {
        place = -1;
    }
    // the first record that is not blank
    long line = 0;
    cell name = {};
    bool last = false;
    for (;;) {
        if (c.at == c.end) {
            return refuse(why, 0, "no header row naming the columns");
        }
        line = c.line;
        const char* before = c.at;
        const char* problem = read_field(c, &name, last);
        if (problem != nullptr) {
            return refuse(why, line, "header: %s", problem);
        }
        const bool quoted = *before == '"';
        if (!(last && name.length == 0 && !quoted)) {
            break;
        }
    }
    int count = 0;
    // Enters with the first field already in name. An unknown column only advances the count, and
    // may be repeated; a known one given twice is refused, as there would be no telling which to
    // read.
    for (;;) {
        for (int col = 0; col < weather_column_count; ++col) {
            if (!same_name(name, weather_column_names[col])) {
                continue;
            }
            if (l.place_of[col] >= 0) {
                return refuse(why, line, "header: the column %s is given twice",
                              weather_column_names[col]);
            }
            l.place_of[col] = count;
        }
        ++count;
        if (last) {
            break;
        }
        const long at_line = c.line;
        const char* problem = read_field(c, &name, last);
        if (problem != nullptr) {
            return refuse(why, at_line, "header: %s", problem);
        }
        if (count == INT32_MAX) {
            return refuse(why, line, "header: too many columns");
        }
    }
    l.count = count;
    if (l.place_of[date_column] < 0) {
        return refuse(why, line, "no DATE column in the header");
    }
    // The first source the columns allow wins: HDD65, then TMAX with TMIN, then TAVG. A file with
    // TMAX, TMIN and TAVG is read by its extremes, one with TMAX and TAVG by TAVG. The choice
    // holds for the whole file; a row lacking its figure does not fall back to another column.
    if (l.place_of[hdd65_column] >= 0) {
        l.source = weather_source::hdd65;
    } else if (l.place_of[tmax_column] >= 0 && l.place_of[tmin_column] >= 0) {
        l.source = weather_source::midpoint;
    } else if (l.place_of[tavg_column] >= 0) {
        l.source = weather_source::tavg;
    } else if (l.place_of[tmax_column] >= 0 || l.place_of[tmin_column] >= 0) {
        return refuse(why, line, "a %s column without %s, and no TAVG or HDD65 column",
                      l.place_of[tmax_column] >= 0 ? "TMAX" : "TMIN",
                      l.place_of[tmax_column] >= 0 ? "TMIN" : "TMAX");
    } else {
        return refuse(why, line, "no HDD65, TMAX and TMIN, or TAVG column in the header");
    }
    l.count = count;
    return true;
}

// A date cell: YYYY-MM-DD, with a time after a T ignored.
bool read_date(const cell& c, long& day) {
    if (c.too_long) {
        return false;
    }
    std::size_t n = c.length;
    // A space may stand in place of the T. The time is checked only for its characters and then
    // cut off, without shifting the date for a zone offset: 2021-01-05T23:00:00-05:00 stays
    // 2021-01-05.
    if (n > 10 && (c.text[10] == 'T' || c.text[10] == ' ')) {
        for (std::size_t i = 11; i < n; ++i) {
            const char ch = c.text[i];
            if (!((ch >= '0' && ch <= '9') || ch == ':' || ch == '.' || ch == 'Z' || ch == '+' ||
                  ch == '-')) {
                return false;
            }
        }
        n = 10;
    }
    return read_bill_date(c.text, n, day);
}

// A temperature cell in F, or missing; false with the fault told.
bool read_temperature(const cell& c, const char* column, bool celsius, long line, double& f,
                      bool& missing, weather_refusal& why) {
    // A missing reading is a success with f left as it was, so callers must look at missing before
    // using the figure.
    missing = is_empty(c);
    if (missing) {
        return true;
    }
    double given = 0.0;
    if (!read_number(c, given)) {
        // The temporary from show lasts until the end of this full expression, so its text is
        // still there while refuse formats it.
        return refuse(why, line, "column %s: '%s' is no number", column, show(c).text);
    }
    // Compared before any conversion, since the mark is a number written in the file and not a
    // temperature: turned from C to F it would no longer match.
    if (given == weather_missing_mark) {
        missing = true;
        return true;
    }
    // C to F: nine fifths of a degree C to the degree F, water freezing at 32 F
    f = celsius ? given * 9.0 / 5.0 + 32.0 : given;
    // Written as a negated "inside" test so that a NaN would be refused too; an infinity from a
    // huge exponent fails it as well.
    if (!(f >= weather_temperature_lower_f && f <= weather_temperature_upper_f)) {
        if (celsius) {
            return refuse(why, line, "column %s: %s C (%.1f F) is outside -65 to 140 F", column,
                          show(c).text, f);
        }
        return refuse(why, line, "column %s: %s F is outside -65 to 140 F", column, show(c).text);
    }
    return true;
}

// One row's figure for the file's source: false with the fault told.
bool read_figure(const cell* cells, const weather_layout& l, bool celsius, long line, double& value,
                 bool& missing, weather_refusal& why) {
    // Degree days are taken as they stand: celsius bears on the temperature columns only.
    if (l.source == weather_source::hdd65) {
        const cell& c = cells[hdd65_column];
        missing = is_empty(c);
        if (missing) {
            return true;
        }
        if (!read_number(c, value)) {
            return refuse(why, line, "column HDD65: '%s' is no number", show(c).text);
        }
        if (value == weather_missing_mark) {
            missing = true;
            return true;
        }
        if (!(value >= weather_hdd65_lower && value <= weather_hdd65_upper)) {
            return refuse(why, line, "column HDD65: %s degree days are outside 0 to 130",
                          show(c).text);
        }
        return true;
    }
    if (l.source == weather_source::tavg) {
        return read_temperature(cells[tavg_column], "TAVG", celsius, line, value, missing, why);
    }
    double high = 0.0;
    double low = 0.0;
    bool high_missing = false;
    bool low_missing = false;
    // Both extremes are read before either is judged missing, so a faulty TMIN refuses the file
    // even on a day whose TMAX is blank.
    if (!read_temperature(cells[tmax_column], "TMAX", celsius, line, high, high_missing, why) ||
        !read_temperature(cells[tmin_column], "TMIN", celsius, line, low, low_missing, why)) {
        return false;
    }
    // One extreme alone gives no mean. The value computed below is then meaningless, and
    // read_weather drops the row on this flag without using it.
    missing = high_missing || low_missing;
    // the day's mean as degree days reckon it: halfway between its extremes, F
    value = (high + low) / 2.0;
    return true;
}

// Appends a day, growing the array as needed. False means no memory, with the days gathered so far
// still held by b.
bool add_day(building& b, const weather_day& d) {
    auto room = static_cast<std::size_t>(b.day_room);
    void* days = b.days;
    if (!grow(days, static_cast<std::size_t>(b.day_count), room, sizeof(weather_day))) {
        return false;
    }
    b.days = static_cast<weather_day*>(days);
    b.day_room = static_cast<long>(room);
    b.days[b.day_count++] = d;
    return true;
}

}  // namespace

// Reads the header, then each row into b, then sorts, drops repeats and indexes the days by
// station before handing the blocks to out. On false, out is left empty with nothing to free, and
// why tells the line and the fault.
bool read_weather(const char* text, std::size_t length, bool celsius, weather& out,
                  weather_refusal& why) {
    out = {};
    why = {};
    cursor c = {text, text + length, 1};
    // a byte-order mark before the header
    if (length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        c.at += 3;
    }
    weather_layout l = {};
    if (!read_header(c, l, why)) {
        return false;
    }
    int column_at[weather_column_count];
    for (int col = 0; col < weather_column_count; ++col) {
        column_at[col] = l.place_of[col];
    }
    building b = {};
    cell cells[weather_column_count] = {};
    long rows = 0;
    long missing_rows = 0;
    int last_station = -1;
    while (c.at < c.end) {
        // Taken before the row is read, because a quoted field may carry the cursor on to later
        // lines; messages name the line where the row starts.
        const long line = c.line;
        // The line is stored with each day as a 32-bit number, so a larger one must be refused
        // before the cast.
        if (line >= INT32_MAX) {
            release(b);
            return refuse(why, line, "more rows than a weather file may hold");
        }
        for (cell& k : cells) {
            k = {};
        }
        int field = 0;
        bool last = false;
        bool blank = false;
        for (;;) {
            cell* into = nullptr;
            for (int col = 0; col < weather_column_count; ++col) {
                // Null for a field whose column is not used; it is then read into `first`, so that
                // its form is still checked and an empty line is recognised whichever column comes
                // first.
                into = column_at[col] == field ? &cells[col] : into;
            }
            const char* before = c.at;
            cell first = {};
            const char* problem = read_field(c, into != nullptr ? into : &first, last);
            if (problem != nullptr) {
                release(b);
                return refuse(why, line, "%s", problem);
            }
            const cell& got = into != nullptr ? *into : first;
            // An empty line reads as one empty, unquoted, last field and is skipped without
            // counting as a row. The comparison with c.end guards the dereference, since `before`
            // may stand at the end of the text.
            if (field == 0 && last && got.length == 0 && (before == c.end || *before != '"')) {
                blank = true;
            }
            ++field;
            if (last) {
                break;
            }
        }
        if (blank) {
            continue;
        }
        if (field != l.count) {
            release(b);
            return refuse(why, line, "%d fields where the header has %d", field, l.count);
        }
        ++rows;
        long day = 0;
        if (!read_date(cells[date_column], day)) {
            release(b);
            return refuse(why, line, "column DATE: '%s' is not a date (YYYY-MM-DD)",
                          show(cells[date_column]).text);
        }
        double value = 0.0;
        bool missing = false;
        if (!read_figure(cells, l, celsius, line, value, missing, why)) {
            release(b);
            return false;
        }
        // Without a STATION column all rows belong to one station with an empty id, made at the
        // first row; later rows keep this 0. With the column, an id is compared byte for byte,
        // spaces and case included, and an empty cell is an id of its own.
        int station = 0;
        if (l.place_of[station_column] >= 0) {
            const cell& id = cells[station_column];
            if (id.too_long) {
                release(b);
                return refuse(why, line, "column STATION: '%s' is longer than %zu bytes",
                              show(id).text, weather_station_id_capacity);
            }
            // Rows of one station often follow each other, so the last one is tried first to spare
            // the hash lookup.
            if (last_station >= 0 && same_id(b, b.stations[last_station], id.text, id.length)) {
                station = last_station;
            } else {
                station = station_index(b, id.text, id.length);
            }
        } else if (b.station_count == 0) {
            station = station_index(b, "", 0);
        }
        if (station < 0) {
            release(b);
            return refuse(why, line, "no memory for the weather file's stations");
        }
        last_station = station;
        // The station is already entered by now, so one with nothing but missing rows is still
        // listed, with no days. The row counts in both rows and missing_rows, and its day is
        // simply absent from the days.
        if (missing) {
            ++missing_rows;
            continue;
        }
        if (!add_day(b, {value, static_cast<std::int32_t>(day), station,
                         static_cast<std::int32_t>(line)})) {
            release(b);
            return refuse(why, line, "no memory for the weather file's days");
        }
    }
    // in station and date order, each day once
    bool sorted = true;
    for (long i = 1; i < b.day_count && sorted; ++i) {
        sorted = in_order(b.days[i - 1], b.days[i]);
    }
    if (!sorted) {
        std::qsort(b.days, static_cast<std::size_t>(b.day_count), sizeof(weather_day),
                   compare_days);
    }
    // Packs the days in place. Repeats are neighbours after the sort, so comparing with the last
    // kept day is enough, and kept never passes i. Figures 30, 30 and 41 for one day drop the
    // second row and refuse the file at the third.
    long kept = 0;
    for (long i = 0; i < b.day_count; ++i) {
        const weather_day& d = b.days[i];
        if (kept > 0 && b.days[kept - 1].station == d.station && b.days[kept - 1].day == d.day) {
            if (b.days[kept - 1].value != d.value) {
                // Ten characters of YYYY-MM-DD and the terminator.
                char date[11];
                write_bill_date(d.day, date);
                const weather_station& s = b.stations[d.station];
                const long first = b.days[kept - 1].line;
                if (l.place_of[station_column] >= 0) {
                    refuse(why, d.line,
                           "%s of station '%.*s' is given twice with different figures (rows "
                           "%ld and %ld)",
                           date, static_cast<int>(s.id_length), b.ids + s.id_at, first,
                           static_cast<long>(d.line));
                } else {
                    refuse(why, d.line,
                           "%s is given twice with different figures (rows %ld and %ld)", date,
                           first, static_cast<long>(d.line));
                }
                // Only after refuse has formatted its message, which reads the station's id out of
                // b.ids.
                release(b);
                return false;
            }
            continue;
        }
        b.days[kept++] = d;
    }
    b.day_count = kept;
    for (int s = 0; s < b.station_count; ++s) {
        b.stations[s].first = 0;
        b.stations[s].count = 0;
    }
    // Going backwards, the last write to first is the station's lowest index. Days of stations 0,
    // 0, 1 give station 1 first 2 and count 1, station 0 first 0 and count 2. The sort makes each
    // station's days one unbroken run, so first and count describe it fully.
    for (long i = kept - 1; i >= 0; --i) {
        weather_station& s = b.stations[b.days[i].station];
        s.first = i;
        ++s.count;
    }
    // The hash table served the reading alone. The other three blocks now pass to out, so b is not
    // released, and the caller frees them with free_weather.
    std::free(b.slots);
    out.source = l.source;
    out.celsius = celsius;
    out.station_column = l.place_of[station_column] >= 0;
    out.rows = rows;
    out.missing_rows = missing_rows;
    out.station_count = b.station_count;
    out.stations = b.stations;
    out.ids = b.ids;
    out.day_count = b.day_count;
    out.days = b.days;
    return true;
}

// Clears the struct after freeing, so a second call frees only null pointers. Any day or station
// pointer taken from w ends here.
void free_weather(weather& w) {
    std::free(w.stations);
    std::free(w.ids);
    std::free(w.days);
    w = {};
}

int find_weather_station(const weather& w, const char* id, std::size_t length) {
    // A file without a STATION column has at most one station, and it answers to whatever id is
    // asked for.
    if (!w.station_column) {
        return w.station_count > 0 ? 0 : -1;
    }
    for (int s = 0; s < w.station_count; ++s) {
        const weather_station& st = w.stations[s];
        if (st.id_length == length &&
            (length == 0 || std::memcmp(w.ids + st.id_at, id, length) == 0)) {
            return s;
        }
    }
    return -1;
}

// Fills in the degree days of bills that have none, from one station's days. It relies on
// read_weather's order, by day with no repeats, both for the search and for counting present days.
// A station out of range gives no days, so each bill needing them is listed as lacking.
void assign_degree_days(const weather& w, int station, const bill_set& bills, bill_set& out,
                        degree_day_assignment& what) {
    out = bills;
    what.given = 0;
    what.own = 0;
    what.lacking = 0;
    const bool known = station >= 0 && station < w.station_count;
    const weather_day* days = known ? w.days + w.stations[station].first : nullptr;
    const long count = known ? w.stations[station].count : 0;
    for (int i = 0; i < out.count && i < bills_capacity; ++i) {
        bill& b = out.bills[i];
        // NaN marks a bill without degree days; a figure the bill came with is kept, even where
        // the weather could supply one.
        if (!std::isnan(b.hdd65)) {
            ++what.own;
            continue;
        }
        // A bill with no days in it is passed over and enters none of the three counts.
        if (b.end <= b.start) {
            continue;
        }
        // the first of the station's days on or after the bill's first day
        long low = 0;
        long high = count;
        while (low < high) {
            const long mid = low + (high - low) / 2;
            if (days[mid].day < b.start) {
                low = mid + 1;
            } else {
                high = mid;
            }
        }
        double sum = 0.0;
        long present = 0;
        // The end date is exclusive, as in the length below: a bill from 1 to 31 January covers 30
        // days, the 30th being the last.
        for (long d = low; d < count && days[d].day < b.end; ++d) {
            sum += weather_hdd65(w.source, days[d].value);
            ++present;
        }
        const long length = b.end - b.start;
        const long missing = length - present;
        // The test of present comes first because an allowed share of missing days alone would not
        // rule out a division by zero below.
        if (present > 0 && static_cast<double>(missing) <=
                               weather_missing_share_allowed * static_cast<double>(length)) {
            // the present days' mean degree days over every day of the bill, F·day
            b.hdd65 = sum / static_cast<double>(present) * static_cast<double>(length);
            ++what.given;
        } else {
            what.lacked[what.lacking++] = {b.line, b.start, b.end, length, missing};
        }
    }
}

// Writes one sentence for each of the first five lacking bills and one for the rest together.
// Returns the length of the full text as snprintf does, even where the buffer held less, so a call
// with size 0 measures it.
int describe_degree_days(const degree_day_assignment& what, char* buffer, std::size_t size) {
    const c_locale_scope c_numbers;
    int total = 0;
    const auto say = [&](const char* format, auto... values) {
        // Once the text has outgrown the buffer, the position is held at size and snprintf gets a
        // null pointer and no room: it then only counts, and nothing is written past the end.
        const std::size_t at =
            static_cast<std::size_t>(total) < size ? static_cast<std::size_t>(total) : size;
        const int n = std::snprintf(size > at ? buffer + at : nullptr, size > at ? size - at : 0,
                                    format, values...);
        total += n > 0 ? n : 0;
    };
    // When no bill lacks weather nothing is printed below, and the buffer must still hold an empty
    // string.
    if (size > 0) {
        buffer[0] = '\0';
    }
    constexpr int shown_most = 5;
    for (int i = 0; i < what.lacking && i < shown_most; ++i) {
        const unweathered_bill& u = what.lacked[i];
        char first[11];
        char last[11];
        write_bill_date(u.start, first);
        // The end is exclusive, so the day before it is shown as the bill's last.
        write_bill_date(u.end - 1, last);
        say("The weather lacks %ld of the %ld days of the bill of line %ld (%s to %s): it has "
            "no degree days.\n",
            u.missing, u.days, u.line, first, last);
    }
    // With 7 lacking bills, five have had their own line and this one speaks of the other 2.
    if (what.lacking > shown_most) {
        say("The weather lacks more than a tenth of the days of %d more bills.\n",
            what.lacking - shown_most);
    }
    return total;
}

}  // namespace thermopt
