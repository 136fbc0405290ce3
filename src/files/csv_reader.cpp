// The CSV reader: records from a file descriptor or from bytes in memory,
// through one fixed buffer, with the limits of csv_reader.h.
#include "csv_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace thermopt::csv {

// The bytes of the input taken so far.
long long consumed(const csv_input& in) {
    return in.read - static_cast<long long>(in.end - in.begin);
}

// Every CR of data[from, to) as LF.
static void cr_as_lf(unsigned char* from, const unsigned char* to) {
    for (; from < to; ++from) {
        *from = *from == '\r' ? '\n' : *from;
    }
}

// Reads more of the input into the buffer after what it holds; false at the
// end of the input, or when reading failed.
bool read_more(csv_input& in) {
    if (in.ended) {
        return false;
    }
    if (in.begin > 0) {
        std::memmove(in.data, in.data + in.begin, in.end - in.begin);
        in.end -= in.begin;
        in.begin = 0;
    }
    std::size_t room = sizeof in.data - in.end;
    // one byte past a limit tells a file, or a record, that is too large:
    // the record being read may bring its limit and its line end
    const long long record_room = in.record_start + in.record_limit + 1 - in.read;
    if (in.record_limit > 0 && record_room <= 0) {
        in.record_too_long = true;
        in.error = EFBIG;
        in.ended = true;
        return false;
    }
    if (in.record_limit > 0 && record_room < static_cast<long long>(room)) {
        room = static_cast<std::size_t>(record_room);
    }
    if (in.file_limit > 0 && in.file_limit + 1 - in.read < static_cast<long long>(room)) {
        room = static_cast<std::size_t>(in.file_limit + 1 - in.read);
    }
    if (in.fd < 0) {
        // bytes in memory: as a read of a file that holds them
        const std::size_t left = in.memory_length - in.memory_at;
        const std::size_t n = left < room ? left : room;
        if (in.memory == nullptr || n == 0) {
            in.ended = true;
            return false;
        }
        std::memcpy(in.data + in.end, in.memory + in.memory_at, n);
        in.memory_at += n;
        if (in.cr_lines) {
            cr_as_lf(in.data + in.end, in.data + in.end + n);
        }
        in.end += n;
        in.read += static_cast<long long>(n);
        if (in.file_limit > 0 && in.read > in.file_limit) {
            in.over_limit = true;
            in.error = EFBIG;
            in.ended = true;
            return false;
        }
        return true;
    }
    for (;;) {
        const ssize_t n = read(in.fd, in.data + in.end, room);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            in.error = n < 0 ? errno : 0;
            in.ended = true;
            return false;
        }
        if (in.cr_lines) {
            cr_as_lf(in.data + in.end, in.data + in.end + n);
        }
        in.end += static_cast<std::size_t>(n);
        in.read += n;
        if (in.file_limit > 0 && in.read > in.file_limit) {
            in.over_limit = true;
            in.error = EFBIG;
            in.ended = true;
            return false;
        }
        return true;
    }
}

// The next byte, or -1 at the end of the input (or when reading failed).
int peek(csv_input& in) {
    if (in.begin == in.end && !read_more(in)) {
        return -1;
    }
    return in.data[in.begin];
}

int take(csv_input& in) {
    const int c = peek(in);
    if (c != -1) {
        ++in.begin;
        if (c == '\n') {
            ++in.line;
        }
    }
    return c;
}

// Skips a byte-order mark at the start of the input, however its bytes
// arrive: as many reads as it takes to see the first three bytes.
void skip_byte_order_mark(csv_input& in) {
    const unsigned char mark[] = {0xEF, 0xBB, 0xBF};
    for (std::size_t n = 0; n < sizeof mark; ++n) {
        if (in.end - in.begin <= n && !read_more(in)) {
            return;
        }
        if (in.data[in.begin + n] != mark[n]) {
            return;
        }
    }
    in.begin += sizeof mark;
}

// Takes the lines as ending in CR alone where the first line of the input
// ends so (a file of the old Mac OS): CR then reads as LF, also in quoted
// fields. Reads no further than the first line end.
void take_line_ends(csv_input& in) {
    for (;;) {
        unsigned char* at = in.data + in.begin;
        const std::size_t n = in.end - in.begin;
        const auto* lf = static_cast<const unsigned char*>(std::memchr(at, '\n', n));
        auto* cr = static_cast<unsigned char*>(std::memchr(at, '\r', n));
        if (lf != nullptr && (cr == nullptr || lf < cr)) {
            return;
        }
        if (cr != nullptr && cr + 1 < at + n) {
            if (cr[1] != '\n') {
                in.cr_lines = true;
                cr_as_lf(at, at + n);
            }
            return;
        }
        // a line end not seen yet, or a CR whose next byte is to come
        if (n + 1 >= sizeof in.data || !read_more(in)) {
            if (cr != nullptr && in.error == 0) {  // the input ends in its one CR
                in.cr_lines = true;
                cr_as_lf(in.data + in.begin, in.data + in.end);
            }
            return;
        }
    }
}

// What can be wrong with the form of a record. A record that has too many
// fields or too many bytes is refused whole and the rest of it skipped.
const char* const too_many_fields = "has more than 64 fields";
const char* const too_long = "is longer than 65536 bytes";
const char* const quote_not_closed = "a quoted field is not closed";
const char* const text_after_quote = "a quoted field has text after its closing quote";

bool refused_whole(const record& r) {
    return r.problem == too_many_fields || r.problem == too_long;
}

// Adds a byte to the current field; false once the record is too long.
static bool add_byte(record& r, int c) {
    if (r.used == sizeof r.text) {
        r.problem = too_long;
        return false;
    }
    r.text[r.used++] = static_cast<char>(c);
    ++r.length[r.count - 1];
    return true;
}

// Starts a field; false once the record has more fields than it may.
static bool start_field(record& r, bool quoted) {
    if (r.count == field_capacity) {
        r.count = field_capacity + 1;
        r.problem = too_many_fields;
        return false;
    }
    ++r.count;
    r.start[r.count - 1] = r.used;
    r.length[r.count - 1] = 0;
    r.quoted[r.count - 1] = quoted;
    return true;
}

// Whether the next bytes end a line (LF, or CR LF), which are then taken.
static bool take_line_end(csv_input& in, int c) {
    if (c == '\n') {
        take(in);
        return true;
    }
    if (c == '\r') {
        take(in);
        if (peek(in) == '\n') {
            take(in);
            return true;
        }
        return false;  // a lone CR is a byte of the field
    }
    return false;
}

// The lines that end in data[from, to).
static long line_ends(const unsigned char* from, const unsigned char* to) {
    long n = 0;
    while (from < to) {
        const void* at = std::memchr(from, '\n', static_cast<std::size_t>(to - from));
        if (at == nullptr) {
            break;
        }
        ++n;
        from = static_cast<const unsigned char*>(at) + 1;
    }
    return n;
}

// Skips the rest of a refused record as reading it would have gone, quotes
// and all, a buffer at a time: a row of any length takes no longer than
// reading its bytes. `quoted` is whether the skip begins inside a quoted
// field, `field_start` whether it begins where a field starts.
static void skip_record(csv_input& in, bool quoted, bool field_start) {
    while (peek(in) != -1) {
        const unsigned char* at = in.data + in.begin;
        const unsigned char* end = in.data + in.end;
        const auto* quote = static_cast<const unsigned char*>(
            std::memchr(at, '"', static_cast<std::size_t>(end - at)));
        if (quoted) {
            const unsigned char* stop = quote != nullptr ? quote : end;
            in.line += line_ends(at, stop);
            in.begin = static_cast<std::size_t>(stop - in.data);
            if (quote != nullptr) {
                take(in);
                if (peek(in) == '"') {
                    take(in);  // a doubled quote inside the field
                } else {
                    quoted = false;
                    field_start = false;
                }
            }
            continue;
        }
        const unsigned char* search_end = quote != nullptr ? quote : end;
        const auto* line_end = static_cast<const unsigned char*>(
            std::memchr(at, '\n', static_cast<std::size_t>(search_end - at)));
        if (line_end != nullptr) {
            in.begin = static_cast<std::size_t>(line_end - in.data);
            take(in);
            return;
        }
        if (quote == nullptr) {
            field_start = end[-1] == ',';
            in.begin = in.end;
            continue;
        }
        // a quote opens a quoted field only where a field starts
        quoted = quote == at ? field_start : quote[-1] == ',';
        field_start = false;
        in.begin = static_cast<std::size_t>(quote - in.data) + 1;
    }
}

// Reads one record: fields separated by commas, in double quotes where they
// hold commas, quotes ("") or line ends, the record ended by LF or CR LF;
// after a closing quote only a comma or a line end may follow. False at the
// end of the input.
bool read_record(csv_input& in, record& r) {
    r.line = in.line;
    in.record_start = consumed(in);
    in.record_line = in.line;
    r.count = 0;
    r.used = 0;
    r.problem = nullptr;
    if (peek(in) == -1) {
        return false;
    }
    for (;;) {  // one field a turn
        int c = peek(in);
        const bool quoted = c == '"';
        if (!start_field(r, quoted)) {
            skip_record(in, false, true);
            return true;
        }
        if (quoted) {
            take(in);
            for (;;) {
                c = take(in);
                if (c == -1) {
                    r.problem = quote_not_closed;
                    return true;
                }
                if (c == '"') {
                    if (peek(in) != '"') {
                        break;
                    }
                    take(in);
                }
                if (!add_byte(r, c)) {
                    skip_record(in, true, false);
                    return true;
                }
            }
            c = peek(in);
            if (c == '\r') {
                take(in);
                if (peek(in) == '\n') {
                    take(in);
                    return true;
                }
                r.problem = text_after_quote;
                if (!add_byte(r, '\r')) {
                    skip_record(in, false, false);
                    return true;
                }
            } else if (c != ',' && c != '\n' && c != -1) {
                r.problem = text_after_quote;
            }
        }
        for (c = peek(in); c != ',' && c != -1; c = peek(in)) {
            if (take_line_end(in, c)) {
                return true;
            }
            if (c != '\r') {
                take(in);
            }
            if (!add_byte(r, c)) {
                skip_record(in, false, false);
                return true;
            }
        }
        if (c == -1) {
            return true;
        }
        take(in);  // the comma
    }
}

bool is_blank_record(const record& r) {
    return r.count == 1 && r.length[0] == 0 && !r.quoted[0] && r.problem == nullptr;
}

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

piece field(const record& r, int i) {
    const char* text = r.text + r.start[i];
    std::size_t length = r.length[i];
    while (length > 0 && is_blank(*text)) {
        ++text;
        --length;
    }
    while (length > 0 && is_blank(text[length - 1])) {
        --length;
    }
    return {text, length};
}

bool same(piece p, const char* name) {
    return std::strlen(name) == p.length && std::memcmp(p.text, name, p.length) == 0;
}

}  // namespace thermopt::csv
