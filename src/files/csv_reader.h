// The CSV reader every file of a run goes through (the batch's houses, the
// bills), and the browser file's bills: records of fields separated by
// commas, in double quotes where they hold commas, quotes ("") or line
// ends, each record ended by LF or CR LF (or CR alone, where the first line
// ends so), read through a fixed buffer from a file descriptor or from
// bytes in memory, with limits that hold whatever the input: 64 fields and
// 65,536 bytes a record (refused whole past them, the rest of it skipped at
// the speed of reading), and of the whole input or of one record where the
// caller sets them. Nothing here allocates or prints; a failed read is in
// `error`. It uses the C library and POSIX alone, nothing of the program.
#ifndef THERMOPT_CSV_READER_H
#define THERMOPT_CSV_READER_H

#include <cstddef>

namespace thermopt::csv {

constexpr std::size_t input_capacity = 1 << 16;
constexpr std::size_t row_capacity = 1 << 16;  // the text of one record's fields
constexpr int field_capacity = 64;

// The CSV input: a buffer over the file (or the bytes in memory), and where
// in the input it is. Start from {} and set fd (or memory and
// memory_length, with fd -1), name, line 1 and the limits.
struct csv_input {
    int fd;
    const char* name;  // as messages name it
    unsigned char data[input_capacity];
    std::size_t begin;
    std::size_t end;
    bool ended;
    int error;         // why reading failed, or 0
    long line;         // the line of the next byte, from 1
    long long read;    // bytes read so far
    long long length;  // of a regular file, or -1
    // the limits of what is read, 0 for none: of the whole input, past which
    // it is refused, and of one record from its start, past which the input
    // ends there (`over_limit` tells which came, `error` is then EFBIG)
    long long file_limit;
    long long record_limit;
    long long record_start;  // the bytes before the record being read
    long record_line;        // where it starts
    bool over_limit;
    bool record_too_long;
    bool cr_lines;  // the lines end in CR alone, read as LF
    // the input's bytes where they are in memory (fd -1): `memory_length`
    // of them, `memory_at` taken into the buffer so far
    const char* memory;
    std::size_t memory_length;
    std::size_t memory_at;
};

// The largest record of a batch, and the largest bills file: past either
// the input ends, so that an endless one (/dev/zero) ends too.
constexpr long long input_limit = 64LL << 20;

// The bytes of the input taken so far.
long long consumed(const csv_input& in);
// Reads more of the input into the buffer after what it holds; false at the
// end of the input, or when reading failed.
bool read_more(csv_input& in);
// The next byte, or -1 at the end of the input (or when reading failed).
int peek(csv_input& in);
// Takes the next byte, counting the lines; -1 at the end of the input.
int take(csv_input& in);
// Skips a byte-order mark at the start of the input, however its bytes
// arrive: as many reads as it takes to see the first three bytes.
void skip_byte_order_mark(csv_input& in);
// Takes the lines as ending in CR alone where the first line of the input
// ends so (a file of the old Mac OS): CR then reads as LF, also in quoted
// fields. Reads no further than the first line end.
void take_line_ends(csv_input& in);

// What can be wrong with the form of a record. A record that has too many
// fields or too many bytes is refused whole and the rest of it skipped.
extern const char* const too_many_fields;  // "has more than 64 fields"
extern const char* const too_long;         // "is longer than 65536 bytes"
extern const char* const quote_not_closed;
extern const char* const text_after_quote;

// One record of the CSV: its fields as pieces of one text, and what is wrong
// with it, if anything.
struct record {
    long line;  // where it starts
    int count;  // fields, at most field_capacity + 1 (one too many)
    std::size_t start[field_capacity];
    std::size_t length[field_capacity];
    bool quoted[field_capacity];
    char text[row_capacity];
    std::size_t used;
    const char* problem;  // a fault of the record's form, or null
};

// Whether the record was refused whole: too many fields or too many bytes.
bool refused_whole(const record& r);
// Reads one record: fields separated by commas, in double quotes where they
// hold commas, quotes ("") or line ends, the record ended by LF or CR LF;
// after a closing quote only a comma or a line end may follow. False at the
// end of the input.
bool read_record(csv_input& in, record& r);
// Whether a record is one empty line.
bool is_blank_record(const record& r);

// A field without the blanks (spaces, tabs) around it.
struct piece {
    const char* text;
    std::size_t length;
};
// Field `i` of `r`, from 0, without its blanks.
piece field(const record& r, int i);
// Whether `p` is `name`, byte for byte.
bool same(piece p, const char* name);

}  // namespace thermopt::csv

#endif
