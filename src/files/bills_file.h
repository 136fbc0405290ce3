// The bills file: the bills of one house (--bills), of every house of a
// batch by id (--batch --bills), or pasted into the browser file, read with
// the CSV reader and its limits. Its header names the columns
// start,end,quantity,unit[,hdd65][,estimated][,fuel] (and id for a batch's),
// in any order. Nothing here prints: every fault is returned in words that
// name the line to blame, for the caller to tell. It uses the C library,
// POSIX, the CSV reader and the engine's bills, nothing of the program.
#ifndef THERMOPT_BILLS_FILE_H
#define THERMOPT_BILLS_FILE_H

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>

#include "csv_reader.h"
#include "thermopt/calibration.h"

namespace thermopt {

// A bills file is refused past 64 MiB, as the batch's records are.
constexpr long long bills_file_limit = csv::input_limit;

// Words about a file or one of its rows, cut between characters where
// longer than their room.
struct file_message {
    char text[320];
    std::size_t length;
};

// How reading a bills file went.
enum class bills_file_status : int {
    read,
    unreadable,  // it cannot be opened or read, or memory ran out
    refused,     // too large, or a header, row or bill refused
};

// Why a bills file was not taken: the line to blame (0 for the file as a
// whole) and the words, which may hold any byte of a cell.
struct bills_fault {
    bills_file_status status;
    const char* name;  // the file, as messages name it ("standard input" for "-")
    long line;
    file_message words;
};

// The columns of a bills file.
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
extern const char* const bill_column_names[bill_column_count];

// Where a bills file's columns are: `count` fields a row, field i the
// column column_of[i], column c at field place_of[c] (-1 where missing).
struct bills_layout {
    int count;
    int column_of[csv::field_capacity];
    int place_of[bill_column_count];
};

// What reading a bills file works in: the caller's, so that nothing here
// keeps state. Large; keep it out of the stack.
struct bills_reading {
    csv::csv_input in;
    csv::record r;
    checked_bills checked;
    char last_id[csv::row_capacity];
};

// Adds `n` bytes of `text` to `t`, cut between characters where they do not
// fit, and printf-formatted text likewise.
void append(file_message& t, const char* text, std::size_t n);
__attribute__((format(printf, 2, 3))) void append_formatted(file_message& t, const char* format,
                                                            ...);

// What is wrong with the form of a record, refused as a `what` ("row",
// "header") where it was refused whole.
void describe_problem(file_message& t, const csv::record& r, const char* what);

// Reads the header `header` of a bills file into `l`: a batch's (`by_id`)
// must have an id column, one house's must not. False, with what is wrong
// in `m` (a fault of the record's form, a column unknown, repeated or
// missing), where it cannot be taken.
bool read_bills_layout(const csv::record& header, bool by_id, bills_layout& l, file_message& m);

// Reads row `r` of a bills file laid out as `l` into `b`: its dates, its
// quantity (finite), its fuel where given and its unit (of that fuel, or
// of any bill), its degree days and whether it is estimated. False, with
// the first thing wrong in `m` and `b` unspecified, for a row of the wrong
// form or a cell refused.
bool read_bill_row(const csv::record& r, const bills_layout& l, bill& b, file_message& m);

// Opens the bills file `name` ("-": standard input) into `reading` and
// reads its header into `l`. With `kept`, a file that cannot be read again
// (a pipe, a terminal) is read whole into *kept (malloc'd, the caller's to
// free, also on failure) and read from memory. False, with `why`, where it
// cannot be opened or read, is larger than its limit, or its header is
// refused; close_bills closes it in either case.
bool open_bills(const char* name, bool by_id, bills_reading& reading, bills_layout& l,
                bills_fault& why, char** kept = nullptr, std::size_t* kept_length = nullptr);

// Reads the next row of an open bills file into reading.r, past blank ones.
// False at the end; also, with `why`'s status not `read`, where the file
// fails or grows past its limit.
bool next_bill_row(bills_reading& reading, bills_fault& why);

// Closes a bills file; standard input stays open.
void close_bills(csv::csv_input& in);

// Reads the bills of one house from the file `name` ("-": standard input)
// into `bills` and checks their form with the therms in a ccf `ccf_therms`.
// Returns `read`, or the status with `why` (its line the row or bill to
// blame): unreadable for a file that cannot be read, refused for a file,
// row or bills refused. `bills` holds no bills then.
bills_file_status read_house_bills(const char* name, double ccf_therms, bills_reading& reading,
                                   bill_set& bills, bills_fault& why);

// Reads the bills of one house from `length` bytes at `text`, as pasted
// into the browser file: the header may be left out, the columns then
// start,end,quantity,unit[,hdd65][,estimated][,fuel] in that order, as many
// as the first row has. False, with `why`, as read_house_bills; the bills'
// form is left to the calibration.
bool read_bills_text(const char* text, std::size_t length, bills_reading& reading, bill_set& bills,
                     bills_fault& why);

// The bills of every house of a batch, by id: not the bills themselves,
// whose memory would grow with the file, but where each house's rows lie in
// it. The file is read once through to find, for each run of rows of one
// id (a file whose houses' rows are together has one run a house), its
// bytes and its first line, sorted by id; a house's bills are read from its
// runs when its row comes. A regular file is read again there (pread, which
// threads may share); one that cannot be read again (a pipe, a terminal)
// is kept whole in memory, up to the file's limit, and read from there.
struct bill_run {
    std::uint32_t hash;    // of its id: the runs of two ids may share one
    std::uint32_t from;    // its first row's first byte, from where the reading began
    std::uint32_t length;  // its bytes, to its last row's line end
    std::uint32_t line;    // its first row's line
};
static_assert(bills_file_limit < (1LL << 32) - 1, "a bills file's offsets and lines fit");
struct bills_index {
    const char* name;  // as messages name the file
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
constexpr bills_index no_bills_index = {"", nullptr, 0, 0, {}, false, -1, 0, nullptr, 0, {}};

// Reads the bills file `name` ("-": standard input) of a batch through
// once into `index` (which free_bills_index empties first), keeping where
// each house's rows lie. Returns `read`, or the status with `why`: a file
// that cannot be opened or read, or memory that runs out, is unreadable;
// one too large or of a header or row refused in its form is refused
// (the bills' cells are read only as each house's row comes).
bills_file_status read_bills_index(const char* name, bills_reading& reading, bills_index& index,
                                   bills_fault& why);

// Releases what read_bills_index took and empties `index`; safe on an empty
// one.
void free_bills_index(bills_index& index);

// The bills of house `id` from a batch's bills file, read from its runs in
// the file's order into `bills` (none for a house the file does not name):
// false, with the first fault of its rows in `m` ("bills NAME:LINE: ..."),
// where the file cannot be read again or changed, a row was refused or the
// house has too many. Any thread may call it on the same index.
bool bills_of(const bills_index& index, csv::piece id, bill_set& bills, file_message& m);

}  // namespace thermopt

#endif
