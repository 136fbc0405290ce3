// The bills file, read with the CSV reader and its limits.
#include "bills_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../engine/cut_text.h"  // whole_characters
#include "number.h"

namespace thermopt {

using namespace csv;

// The order must follow enum bill_column, because read_bills_layout uses one index c both for the
// name here and for place_of[c].
const char* const bill_column_names[bill_column_count] = {"id",   "start", "end",       "quantity",
                                                          "unit", "hdd65", "estimated", "fuel"};

void append(file_message& t, const char* text, std::size_t n) {
    const std::size_t room = sizeof t.text - t.length;
    // Text past the room left is dropped, not reported. With 310 of the 320 bytes taken, a 12-byte
    // piece is cut to what whole characters fit in 10. No terminating null is written, so readers
    // must go by `length`.
    const std::size_t kept = n <= room ? n : whole_characters(text, room);
    std::memcpy(t.text + t.length, text, kept);
    t.length += kept;
}

void append_formatted(file_message& t, const char* format, ...) {
    // One call can add at most 319 bytes, what this buffer holds beside its terminating null.
    char text[sizeof t.text];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) {
        // vsnprintf returns the length the text would have had, which may be more than the buffer
        // took, so the kept text is measured again.
        append(t, text, std::strlen(text));
    }
}

void describe_problem(file_message& t, const record& r, const char* what) {
    // The problem of a record refused whole is worded to follow "the row" or "the header"; the
    // other problems stand as sentences of their own.
    if (refused_whole(r)) {
        append_formatted(t, "the %s %s", what, r.problem);
    } else {
        append_formatted(t, "%s", r.problem);
    }
}

namespace {

void add_cell_fault(file_message& m, const char* column, piece cell, const char* fault) {
    append_formatted(m, "column %s: '", column);
    // A cell is a pointer with a length, so it goes through append and not through a %s. The cut
    // at 60 bytes leaves room in the message for the fault that follows.
    append(m, cell.text, cell.length <= 60 ? cell.length : whole_characters(cell.text, 60));
    append_formatted(m, "' %s", fault);
}

// Reads what is left of `fd` into `kept` (malloc'd, the caller's to free),
// at most `most` bytes; false with errno when reading fails or memory runs out.
bool read_rest(int fd, std::size_t most, char*& kept, std::size_t& length) {
    std::size_t room = 0;
    length = 0;
    // The loop also ends when `most` bytes are held, and that is still a success: the caller
    // learns from the length that there was too much.
    while (length < most) {
        if (length == room) {
            // The room goes 65536, 131072, 262144 and so on, doubling until `most` caps it.
            const std::size_t more = room == 0 ? 1 << 16 : room * 2 < most ? room * 2 : most;
            // `kept` must come in null or malloc'd. When realloc fails the old block lives on and
            // `kept` still points to it, so the caller can free it.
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

// Sets `why` to a fault of status `status` at line `line` (0: the file as
// a whole) and returns false.
bool fault(bills_fault& why, bills_file_status status, long line, const char* words) {
    // Replaces the status, line and words but leaves why.name, which the openers set beforehand.
    // The false result lets a caller return the fault in one statement.
    why.status = status;
    why.line = line;
    why.words = {};
    append(why.words, words, std::strlen(words));
    return false;
}

bool too_large(bills_fault& why) {
    return fault(why, bills_file_status::refused, 0, "the bills file is larger than 64 MiB");
}

bool unreadable(bills_fault& why, int error) {
    return fault(why, bills_file_status::unreadable, 0, std::strerror(error));
}

// The id's FNV-1a hash, which finds a house's runs.
std::uint32_t id_hash(piece id) {
    // Indexing and lookup must both hash with this function, or a house's runs would not be found.
    // An empty id hashes to the starting value.
    std::uint32_t h = 2166136261U;
    for (std::size_t i = 0; i < id.length; ++i) {
        // The cast keeps bytes above 127 from being sign-extended where char is signed; the
        // multiplication is meant to wrap at 32 bits.
        h = (h ^ static_cast<unsigned char>(id.text[i])) * 16777619U;
    }
    return h;
}

// Room for one more of `n` things of `size` bytes; false when memory runs out.
bool grow(void*& data, int count, int& room, std::size_t size) {
    if (count < room) {
        return true;
    }
    const int more = room == 0 ? 1024 : room * 2;
    // On failure `data` and `room` are left as they were, so the things already stored remain
    // valid and still have to be freed.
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
    // Where one id begins the other, the shorter comes first: "ab" and "abc" tie on two bytes, and
    // the lengths then give -1.
    return a_length < b_length ? -1 : a_length > b_length ? 1 : 0;
}

int compare_bill_runs(const void* x, const void* y) {
    const auto* a = static_cast<const bill_run*>(x);
    const auto* b = static_cast<const bill_run*>(y);
    // The hashes are compared, not subtracted, since a difference of two 32-bit unsigned values
    // does not fit an int's sign. Ids are not compared here, so runs of two ids with one hash may
    // interleave by line; bills_of sorts them out.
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
    // A row too short to reach the id column gets the empty id. read_bills_index and bills_of both
    // take the id from here, so a malformed row is looked up under the same id it was indexed by.
    if (place < r.count && place < field_capacity) {
        id = field(r, place);
        if (refused_whole(r)) {
            id.length = whole_characters(id.text, id.length);
        }
    }
    return id;
}

// The bytes of run `run`: where they are kept, or read again from the file
// into `buffer` (grown as it must be); null, with errno (0 where the file
// is shorter or changed since it was read), where they cannot be had.
const char* run_bytes(const bills_index& t, const bill_run& run, char*& buffer, std::size_t& room) {
    const auto length = run.length;
    // A negative descriptor marks an index whose bytes were kept in memory; `buffer` is then not
    // used.
    if (t.fd < 0) {
        return t.kept + run.from;
    }
    struct stat now = {};
    if (fstat(t.fd, &now) != 0) {
        return nullptr;
    }
    // The offsets in the runs hold only for the file as it was indexed, so a different size or
    // modification time, to the nanosecond, stops the reading before wrong rows are taken for the
    // house's.
    if (now.st_size != t.read_as.st_size || now.st_mtim.tv_sec != t.read_as.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != t.read_as.st_mtim.tv_nsec) {
        errno = 0;
        return nullptr;
    }
    // The buffer is kept from one run to the next and grows only for a longer run; the caller
    // frees it once at the end.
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
        // pread takes its own offset and leaves the descriptor's position alone, which is what
        // lets threads share it. With base 100, a run from 40 and 10 bytes got, it reads on at
        // byte 150.
        const ssize_t n =
            pread(t.fd, buffer + got, length - got,
                  static_cast<off_t>(t.base + run.from + static_cast<long long>(got)));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // Zero bytes mean the file ended inside the run; errno 0 then makes bills_of say that
            // it changed.
            errno = n < 0 ? errno : 0;
            return nullptr;
        }
        got += static_cast<std::size_t>(n);
    }
    return buffer;
}

}  // namespace

bool read_bills_layout(const record& header, bool by_id, bills_layout& l, file_message& m) {
    l.count = header.count;
    // Set before any check, so that -1 can mean both "not seen yet" in the repeat test below and
    // "missing" to later readers.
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
        // For the header "start,end,quantity,unit" field 0 matches column 1 (bill_start), giving
        // place_of[1] = 0 and column_of[0] = 1. A second "start" would find place_of[1] taken and
        // be refused as repeated.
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
    // The four required columns are neighbours in the enum, from bill_start to bill_unit_name; a
    // column put between them would become required too.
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

bool read_bill_row(const record& r, const bills_layout& l, bill& b, file_message& m) {
    if (r.problem != nullptr) {
        describe_problem(m, r, "row");
        return false;
    }
    // With the header's number of fields, each place_of that is not -1 is a field this row has, so
    // the cells below need no further range check.
    if (r.count != l.count) {
        append_formatted(m, "%d fields where the header has %d", r.count, l.count);
        return false;
    }
    // The degree days start as NaN and stay so when their column is missing or the cell is empty;
    // the unit starts as -1, not found.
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
    // The fuel is read before the unit because it decides which units are accepted. An empty cell
    // counts as not given, and the starting value of `fuel` is then not used.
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
        // The most telling words are tried first: a unit known to belong to something whose bills
        // are not read, then one that does not fit the given fuel, then one that fits no bill.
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
                    // The first name gets no separator and the later ones a comma before them, so
                    // the list follows the bill_units table without a copy to keep in step.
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
        // Tests for infinity and not for being finite, because NaN is the accepted mark of a bill
        // without degree days.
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
                // Lowers ASCII letters by hand, apart from any locale, so "YES" and "Yes" match;
                // `word` must itself be given in lower case.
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

bool bills_of(const bills_index& index, piece id, bill_set& bills, file_message& m) {
    const bills_index& t = index;
    // Emptied first, so a house without runs ends with no bills and a true result. After a false
    // result the rows taken before the fault may still be counted, so look at the result before
    // the bills.
    bills.count = 0;
    bills.station = {};
    const std::uint32_t hash = id_hash(id);
    int low = 0;
    int high = t.count;
    // For hashes 3, 7, 7, 9 and an id hashing to 7, high falls to 2 and then 1, low rises to 1,
    // and the search stops at the first 7.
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
        append_formatted(m, "bills %.60s: %s", t.name, std::strerror(ENOMEM));
    }
    // Goes through all neighbouring runs of this hash, as a house's rows may be scattered over the
    // file and another id may share the hash.
    for (int i = low; ok && i < t.count && t.runs[i].hash == hash; ++i) {
        const bill_run& run = t.runs[i];
        const char* bytes = run_bytes(t, run, buffer, room);
        if (bytes == nullptr) {
            append_formatted(m, "bills %.60s: %s", t.name,
                             errno != 0 ? std::strerror(errno) : "changed while the batch read it");
            ok = false;
            break;
        }
        *in = {};
        in->fd = -1;
        in->name = t.name;
        // Starting from the run's own line makes the reader count on in lines of the whole file,
        // so faults name the right one.
        in->line = run.line;
        in->length = -1;
        // Taken from the indexing pass, so a run is split into rows with the same line ends as the
        // whole file was.
        in->cr_lines = t.cr_lines;
        in->memory = bytes;
        in->memory_length = run.length;
        while (read_record(*in, *r)) {
            if (is_blank_record(*r)) {
                continue;
            }
            const piece row_id = bill_row_id(*r, t.layout);
            // The rows of a run share one id, so the first mismatch rules out the rest of it; the
            // break leaves this run and the outer loop tries the next.
            if (compare_ids(row_id.text, row_id.length, id.text, id.length) != 0) {
                break;  // the run of another id of the same hash
            }
            // The row's fault is collected apart so that the file and line can be put before it.
            file_message row_fault = {};
            bill b = {};
            if (!read_bill_row(*r, t.layout, b, row_fault)) {
                append_formatted(m, "bills %.60s:%ld: ", t.name, r->line);
                append(m, row_fault.text, row_fault.length);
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

void close_bills(csv_input& in) {
    // Descriptors 0 to 2 are left open, and -1 falls out as well, so closing twice does no harm.
    if (in.fd > STDERR_FILENO) {
        close(in.fd);
    }
    in.fd = -1;
}

bool open_bills(const char* name, bool by_id, bills_reading& reading, bills_layout& l,
                bills_fault& why, char** kept, std::size_t* kept_length) {
    csv_input& in = reading.in;
    record& r = reading.r;
    in = {};
    why = {};
    const bool from_stdin = std::strcmp(name, "-") == 0;
    in.fd = from_stdin ? STDIN_FILENO : open(name, O_RDONLY | O_CLOEXEC);
    in.name = from_stdin ? "standard input" : name;
    // Set before the first step that can fail, so that each fault below has a name to go with it.
    why.name = in.name;
    in.line = 1;
    in.length = -1;
    in.file_limit = bills_file_limit;
    if (in.fd < 0) {
        return unreadable(why, errno);
    }
    struct stat info = {};
    // Only a regular file tells its size beforehand. Others, and a file that grows while being
    // read, are caught by file_limit as the records are read.
    if (fstat(in.fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > bills_file_limit) {
        return too_large(why);
    }
    // If fstat failed, `info` is still zeroed and does not count as regular, so the input is kept
    // in memory. A caller that passes `kept` must pass `kept_length` too.
    if (kept != nullptr && !S_ISREG(info.st_mode)) {
        // what cannot be read again is kept whole, one byte past the limit
        // telling a file too large as the reading below tells it
        if (!read_rest(in.fd, static_cast<std::size_t>(bills_file_limit) + 1, *kept,
                       *kept_length)) {
            return unreadable(why, errno);
        }
        // Nothing more is read from the descriptor, and its -1 later tells read_bills_index that
        // the rows live in memory.
        close_bills(in);
        in.memory = *kept;
        in.memory_length = *kept_length;
    }
    // The mark must go first, or it would become part of the first column's name; the line ends
    // are settled before the first record is read.
    skip_byte_order_mark(in);
    take_line_ends(in);
    bool have_header = false;
    while ((have_header = read_record(in, r)) && is_blank_record(r)) {
    }
    if (in.over_limit) {
        return too_large(why);
    }
    if (in.error != 0) {
        return unreadable(why, in.error);
    }
    file_message m = {};
    if (!have_header) {
        append_formatted(m, "no header row naming the columns");
    }
    // Without a header `m` already has its words, and the short circuit keeps the layout from
    // being read out of a record that was not filled.
    if (!have_header || !read_bills_layout(r, by_id, l, m)) {
        why.status = bills_file_status::refused;
        why.line = r.line;
        why.words = m;
        return false;
    }
    return true;
}

bool next_bill_row(bills_reading& reading, bills_fault& why) {
    csv_input& in = reading.in;
    while (read_record(in, reading.r) && in.error == 0) {
        if (!is_blank_record(reading.r)) {
            return true;
        }
    }
    // Reached at the end of the file as well as on a failure; both return false, so callers tell
    // them apart by why.status.
    why.name = in.name;
    if (in.over_limit) {
        return too_large(why);
    }
    if (in.error != 0) {
        return unreadable(why, in.error);
    }
    return false;
}

bills_file_status read_house_bills(const char* name, double ccf_therms, bills_reading& reading,
                                   bill_set& bills, bills_fault& why) {
    bills_layout l = {};
    bills.count = 0;
    bills.station = {};
    const bool opened = open_bills(name, false, reading, l, why);
    while (opened && next_bill_row(reading, why)) {
        const record& r = reading.r;
        file_message m = {};
        // Checked before the row is read, because the row goes straight into the next slot of the
        // array. The count moves on only after success, so a half-read bill is not counted.
        if (bills.count == bills_capacity) {
            append_formatted(m, "more than %d bills", bills_capacity);
        } else if (read_bill_row(r, l, bills.bills[bills.count], m)) {
            ++bills.count;
            continue;
        }
        why.status = bills_file_status::refused;
        why.line = r.line;
        why.words = m;
        break;
    }
    close_bills(reading.in);
    // Covers an opening that failed, a read that failed and a row refused, since all three leave
    // their status in `why`.
    if (why.status != bills_file_status::read) {
        bills.count = 0;
        return why.status;
    }
    bill_refusal refusal = {};
    // Runs last because it judges the bills as a whole set; its refusal brings the line to blame
    // with it.
    if (!check_bills(bills, ccf_therms, reading.checked, refusal)) {
        bills.count = 0;
        why.status = bills_file_status::refused;
        why.line = refusal.line;
        why.words = {};
        append(why.words, refusal.words, std::strlen(refusal.words));
        return why.status;
    }
    return bills_file_status::read;
}

bool read_bills_text(const char* text, std::size_t length, bills_reading& reading, bill_set& bills,
                     bills_fault& why) {
    csv_input& in = reading.in;
    record& r = reading.r;
    in = {};
    why = {};
    why.name = "bills";
    in.fd = -1;
    in.name = why.name;
    in.memory = text;
    in.memory_length = length;
    in.line = 1;
    in.length = -1;
    in.file_limit = bills_file_limit;
    bills.count = 0;
    bills.station = {};
    skip_byte_order_mark(in);
    take_line_ends(in);
    bills_layout l = {};
    bool laid_out = false;
    while (read_record(in, r) && in.error == 0) {
        if (is_blank_record(r)) {
            continue;
        }
        file_message m = {};
        // The first row that is not blank settles the layout. A first cell that reads as a date
        // makes it a bill; anything else is taken for a header, and a header refused leaves its
        // words in `m` for the refusal below.
        if (!laid_out) {
            laid_out = true;
            long day = 0;
            const piece first = field(r, 0);
            if (!read_bill_date(first.text, first.length, day)) {
                if (read_bills_layout(r, false, l, m)) {
                    continue;  // the header
                }
            } else if (r.problem == nullptr && (r.count < 4 || r.count > bill_column_count - 1)) {
                append_formatted(m,
                                 "%d fields, where a bill has start,end,quantity,unit[,hdd65]"
                                 "[,estimated][,fuel]",
                                 r.count);
            } else {
                // no header: the columns in their order, as many as the row has
                l.count = r.count;
                for (int& place : l.place_of) {
                    place = -1;
                }
                for (int i = 0; i < r.count && i < bill_column_count - 1; ++i) {
                    // Relies on the enum listing the columns in the default order after bill_id.
                    // Five fields fill bill_start to bill_hdd65 with places 0 to 4 and leave
                    // estimated and fuel at -1.
                    l.place_of[bill_start + i] = i;
                    l.column_of[i] = bill_start + i;
                }
            }
        }
        // An empty message means nothing has been refused so far in this row.
        if (m.length == 0) {
            if (bills.count == bills_capacity) {
                append_formatted(m, "more than %d bills", bills_capacity);
            } else if (read_bill_row(r, l, bills.bills[bills.count], m)) {
                ++bills.count;
                continue;
            }
        }
        bills.count = 0;
        why.status = bills_file_status::refused;
        why.line = r.line;
        why.words = m;
        return false;
    }
    if (in.over_limit) {
        bills.count = 0;
        return too_large(why);
    }
    return true;
}

void free_bills_index(bills_index& index) {
    // Frees whatever the pointers hold, so an index must start as no_bills_index or an equal empty
    // value before its first use. Resetting them makes a second call harmless.
    std::free(index.runs);
    index.runs = nullptr;
    std::free(index.kept);
    index.kept = nullptr;
    if (index.fd > STDERR_FILENO) {
        close(index.fd);
    }
    // field by field, as the analyzer follows them, rather than a copy of
    // no_bills_index
    index.name = "";
    index.count = 0;
    index.room = 0;
    index.layout = {};
    index.cr_lines = false;
    index.fd = -1;
    index.base = 0;
    index.kept_length = 0;
    index.read_as = {};
}

bills_file_status read_bills_index(const char* name, bills_reading& reading, bills_index& index,
                                   bills_fault& why) {
    csv_input& in = reading.in;
    const record& r = reading.r;
    free_bills_index(index);
    bills_index& t = index;
    t.name = name;
    // Asking for `kept` is what makes a pipe readable a second time. The block belongs to the
    // index even when opening fails, hence the free below.
    if (!open_bills(name, true, reading, t.layout, why, &t.kept, &t.kept_length)) {
        close_bills(in);
        free_bills_index(index);
        return why.status;
    }
    t.name = in.name;
    t.cr_lines = in.cr_lines;
    bool memory = true;
    piece last = {"", 0};  // the id of the run before
    char* const last_id = reading.last_id;
    // Only the id is taken from a row here. A malformed row is still indexed, and its fault comes
    // up when bills_of reads the house it belongs to.
    while (memory && next_bill_row(reading, why)) {
        const piece id = bill_row_id(r, t.layout);
        const auto from = static_cast<std::uint32_t>(in.record_start);
        const auto to = static_cast<std::uint32_t>(consumed(in));
        if (t.count > 0 && compare_ids(last.text, last.length, id.text, id.length) == 0) {
            bill_run& run = t.runs[t.count - 1];
            // For a run from byte 20 whose first row ends at 50, the length is 30; a second row
            // ending at 81 makes it 61. Blank lines between the two are covered as well.
            run.length = to - run.from;  // one more row of the house before
            continue;
        }
        void* runs = t.runs;
        memory = grow(runs, t.count, t.room, sizeof(bill_run));
        // Stored back on failure too: grow then left the pointer unchanged, so the index still
        // owns the old block.
        t.runs = static_cast<bill_run*>(runs);
        if (memory) {
            t.runs[t.count++] = {id_hash(id), from, to - from, static_cast<std::uint32_t>(r.line)};
            if (id.length > 0) {
                // The next row is read into the same record, so the id is copied out to be
                // compared with it.
                std::memcpy(last_id, id.text, id.length);
            }
            last = {last_id, id.length};
        }
    }
    const bool failed = why.status != bills_file_status::read;
    if (in.fd >= 0 && memory && !failed) {
        // the regular file stays open to be read again from where its reading began
        const off_t now = lseek(in.fd, 0, SEEK_CUR);
        // The state is taken after the pass, and run_bytes compares later reads against it.
        if (now < 0 || fstat(in.fd, &t.read_as) != 0) {
            (void)unreadable(why, errno);
            close_bills(in);
            free_bills_index(index);
            return why.status;
        }
        // The position less the bytes read is where reading began, which need not be 0 for
        // redirected standard input: at position 500 after 400 bytes, base is 100.
        t.base = static_cast<long long>(now) - in.read;
        // From here the index owns the descriptor and free_bills_index closes it; closing it
        // through `in` would cut off later lookups.
        t.fd = in.fd;
    } else {
        close_bills(in);
    }
    // Running out of memory ends the loop with the status still `read`, so the fault has to be set
    // here.
    if (!memory) {
        (void)unreadable(why, ENOMEM);
        free_bills_index(index);
        return why.status;
    }
    if (failed) {
        free_bills_index(index);
        return why.status;
    }
    if (t.count > 0) {
        // Runs were added in file order; bills_of needs them by hash for its binary search and by
        // line within a hash to give the bills in the file's order.
        std::qsort(t.runs, static_cast<std::size_t>(t.count), sizeof(bill_run), compare_bill_runs);
    }
    return bills_file_status::read;
}

}  // namespace thermopt
