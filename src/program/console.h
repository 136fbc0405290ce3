// The text console of 80 columns by 25 rows and the reading of typed answers.
//
// Screen output goes to standard output as ECMA-48 (VT100) sequences, held in
// one buffer and sent before every read, so each screen pass reaches the
// terminal as a single write. Typed answers come from standard input through
// a buffer of this layer's own, which gives the reads the look-ahead that the
// number grammar needs.
#ifndef THERMOPT_CONSOLE_H
#define THERMOPT_CONSOLE_H

#include <cstdint>

namespace thermopt::console {

// Takes over the terminal: buffered output, and normal text attributes
// restored if the run is interrupted or stopped. An interrupt (SIGINT,
// SIGTERM, SIGHUP) ends the run by the same signal at any point; a report or
// page under way is abandoned as a failed write would be (its temporary file
// removed, the old file kept), and a word on standard error says what was
// written (nothing for a hang-up: the terminal has gone).
// With `keep_stdout` the screens go to the terminal of the run (/dev/tty, or
// standard error where it is a terminal), or nowhere when there is none, and
// standard output is left to the report alone.
void open(bool keep_stdout = false);
// Hands the terminal back with normal text attributes; every end of a run.
void close();
// What the word on an interrupt says after "thermopt: interrupted", from now
// on: "; no report was written" until told otherwise, "" for nothing more.
// `note` must outlive the run.
void set_interrupt_note(const char* note);
// The screens are over: nothing is drawn again on a resize or a continue.
void screens_over();

// The terminal's size in columns and rows; 80 by 25 when standard output is
// no terminal or the terminal does not know its size.
struct terminal_size {
    int columns;
    int rows;
};
terminal_size size();
// Has `redraw(context)` draw the current screen pass again whenever the
// window changes size or the program is continued after a stop; it is called
// from a read that waits for typed input, never from a signal handler, and
// its output goes out at once as one write. A null `redraw` draws nothing.
void on_redraw(void (*redraw)(void*), void* context);

// Console output through the BIOS video services instead of video memory.
// A terminal has no video memory to bypass, so there is nothing to switch.
void use_bios_video();
void clear_screen();                // and the cursor to (1, 1)
void flush();                       // what is drawn so far goes out now
void move_to(int column, int row);  // both counted from 1
void put(const char* text);         // at the cursor
__attribute__((format(printf, 1, 2))) void put_formatted(const char* format, ...);
void high_intensity();
// Writes `text` at the cursor, in reverse video when `marked` and standard
// output is a terminal; other output gets the text alone, byte for byte.
void put_marked(const char* text, bool marked);

enum class read_result { converted, not_a_number, end_of_input };

// An optional sign and decimal digits, held at the 16-bit range. Blanks
// before it are skipped; a read that converts nothing consumes only them.
read_result read_integer(std::int16_t& value);
// An optional sign, digits with at most one decimal point, and an exponent
// that counts only when complete; rounded to single precision.
read_result read_real(float& value);
// One byte of input, or -1 at the end of input.
int read_char();
// Why reading typed input failed (an error number), or 0 while it has not:
// input that ended because reading it failed, not because it was over.
int input_error();

// Reads typed answers from this descriptor from now on, forgetting anything
// buffered and any end of input met so far (standard input at start).
void read_from(int fd);

}  // namespace thermopt::console

#endif
