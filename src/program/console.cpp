// Terminal output and standard-input reading for the survey screens.
#include "console.h"

#include "number.h"
#include "report_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace thermopt::console {

namespace {

const char normal_attributes[] = "\x1b[0m";

// Room for a whole screen pass, so that it goes out as one write.
char screen_buffer[4096];

// Typed input not yet read, data[begin, end), and whether the input has ended.
struct typed_input {
    unsigned char data[4096];
    std::size_t begin;
    std::size_t end;
    int fd;
    bool terminal;  // known at the start: a hung-up terminal no longer says so
    bool ended;
    int error;  // why reading failed, or 0
};
typed_input input = {{}, 0, 0, STDIN_FILENO, false, false, 0};

const int interrupts[] = {SIGINT, SIGTERM, SIGHUP};
// Signals of a terminal user: the window changed size, the program was
// stopped (Ctrl-Z, or reading the terminal from the background), or continued.
const int job_signals[] = {SIGWINCH, SIGTSTP, SIGTTIN, SIGCONT};

// The screen in use: the terminal's size, and what draws the current screen
// pass again once the size has changed or the program has been continued.
struct screen_state {
    terminal_size size;
    bool on_terminal;
    void (*redraw)(void*);
    void* context;
    int wake[2];  // a signal to redraw writes a byte here, so a waiting read wakes
};
screen_state screen = {{80, 25}, false, nullptr, nullptr, {-1, -1}};

// Where the screens are drawn: standard output, the terminal when standard
// output is kept for the report, or nowhere when there is no terminal.
std::FILE* screen_out = stdout;
int screen_fd = STDOUT_FILENO;

// The screen drawn so far goes out.
void flush_screen() {
    if (screen_out != nullptr) {
        (void)std::fflush(screen_out);
    }
}

void write_text(int fd, const char* text, std::size_t length) {
    if (fd < 0) {
        return;
    }
    // nothing is left to do about a failed write inside a signal handler
    const ssize_t ignored = write(fd, text, length);
    (void)ignored;
}

// What an interrupt says after "thermopt: interrupted".
const char* volatile interrupt_note = "; no report was written";

void write_text(int fd, const char* text) { write_text(fd, text, std::strlen(text)); }

// A report or page under way abandoned, normal attributes back on the
// terminal, a word of what was written, then the end the signal asks for.
void on_interrupt(int sig) {
    bool cut_short = false;
    const char* replaced = remove_unfinished_replacement(cut_short);
    write_text(screen_fd, normal_attributes, sizeof normal_attributes - 1);
    if (sig != SIGHUP) {
        write_text(STDERR_FILENO, "\nthermopt: interrupted");
        if (cut_short) {
            write_text(STDERR_FILENO, "; ");
            write_text(STDERR_FILENO, replaced);
            write_text(STDERR_FILENO, " was being rewritten and may be incomplete");
        } else {
            write_text(STDERR_FILENO, interrupt_note);
        }
        write_text(STDERR_FILENO, "\n");
    }
    // SIG_DFL for a signal number that was just delivered cannot be refused,
    // and the raise then ends the run as the signal asks
    (void)signal(sig, SIG_DFL);
    (void)raise(sig);
}

void install(int sig, void (*handler)(int)) {
    struct sigaction action = {};
    action.sa_handler = handler;
    (void)sigemptyset(&action.sa_mask);  // fails only for a bad set pointer
    // no SA_RESTART: a waiting read is to wake and see that the screen is due
    (void)sigaction(sig, &action, nullptr);
}

void on_job_signal(int sig) {
    const int saved = errno;
    if (sig == SIGTSTP || sig == SIGTTIN) {
        // the shell gets its terminal back in normal text, then the stop
        write_text(screen_fd, normal_attributes, sizeof normal_attributes - 1);
        // none of these can fail for a signal that was just delivered
        (void)signal(sig, SIG_DFL);
        sigset_t stop = {};
        (void)sigemptyset(&stop);
        (void)sigaddset(&stop, sig);
        (void)sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        (void)raise(sig);
        // continued
        install(sig, on_job_signal);
    }
    write_text(screen.wake[1], "", 1);
    errno = saved;
}

void read_size() {
    winsize w = {};
    if (screen.on_terminal && ioctl(screen_fd, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 &&
        w.ws_row > 0) {
        screen.size = {w.ws_col, w.ws_row};
    } else {
        screen.size = {80, 25};
    }
}

// Waits until typed input can be read. A signal to redraw that comes first
// has the current screen pass drawn again for the terminal as it is now, in
// high-intensity text, and the wait goes on.
void wait_for_input() {
    for (;;) {
        // In the background only a read of the terminal stops the program
        // (SIGTTIN) until it is brought to the foreground; waiting here
        // would keep it running unseen.
        if (input.terminal && tcgetpgrp(input.fd) != getpgrp()) {
            return;
        }
        pollfd p[2] = {{input.fd, POLLIN, 0}, {screen.wake[0], POLLIN, 0}};
        const int n = poll(p, screen.wake[0] >= 0 ? 2 : 1, -1);
        if (n < 0 && errno != EINTR) {
            return;  // the read that follows tells what is wrong
        }
        if (n > 0 && (p[1].revents & POLLIN) != 0) {
            char drained[64];
            while (read(screen.wake[0], drained, sizeof drained) > 0) {
            }
            read_size();
            if (screen.redraw != nullptr) {
                high_intensity();
                screen.redraw(screen.context);
                flush_screen();
            }
            continue;
        }
        if (n > 0) {
            return;
        }
    }
}

// Whether input comes from a terminal that has hung up. Its reads then
// meet an end of input that no user typed.
bool hung_up() {
    pollfd p = {input.fd, POLLIN, 0};
    return input.terminal && poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
}

// More typed text into the buffer; false once the input has ended (a read
// error ends it too).
bool fill() {
    if (input.ended) {
        return false;
    }
    if (input.begin > 0) {
        std::memmove(input.data, input.data + input.begin, input.end - input.begin);
        input.end -= input.begin;
        input.begin = 0;
    }
    for (;;) {
        if (screen.wake[0] >= 0) {
            wait_for_input();
        }
        const ssize_t n = read(input.fd, input.data + input.end, sizeof input.data - input.end);
        const int reason = n < 0 ? errno : 0;
        if (n > 0) {
            input.end += static_cast<std::size_t>(n);
            return true;
        }
        if (reason == EINTR) {
            continue;
        }
        if (reason == EAGAIN || reason == EWOULDBLOCK) {
            // input that does not block: wait until there is some
            pollfd p = {input.fd, POLLIN, 0};
            (void)poll(&p, 1, -1);
            continue;
        }
        if (hung_up()) {
            // the terminal has gone: the user is no longer there to finish
            // the survey, so the run ends as its hang-up signal says
            (void)raise(SIGHUP);
        }
        // a read that fails is no end typed by the user; the driver tells
        input.error = reason;
        input.ended = true;
        return false;
    }
}

// The byte `ahead` places past the next one unread, or -1 where input ends.
int peek(std::size_t ahead) {
    while (input.end - input.begin <= ahead) {
        if (!fill()) {
            return -1;
        }
    }
    return input.data[input.begin + ahead];
}

void advance() { ++input.begin; }

bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips blanks; false when the input ends first. Before any read the screen
// drawn so far goes out, so the user sees it while typing.
bool start_read() {
    // what the screen could not show is no reason to stop reading the answers
    flush_screen();
    while (is_blank(peek(0))) {
        advance();
    }
    return peek(0) != -1;
}

// The typed input as the number grammar reads it.
struct typed_source {
    static int peek(std::size_t ahead) { return console::peek(ahead); }
    static void advance() { console::advance(); }
};

}  // namespace

void open(bool keep_stdout) {
    input.terminal = isatty(input.fd) != 0;
    if (keep_stdout) {
        // the terminal of the run, else standard error where it is one, else
        // no screen at all: the answers are still read
        screen_fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (screen_fd < 0 && isatty(STDERR_FILENO) != 0) {
            screen_fd = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        }
        screen_out = screen_fd >= 0 ? fdopen(screen_fd, "w") : nullptr;
        if (screen_out == nullptr && screen_fd >= 0) {
            (void)::close(screen_fd);
            screen_fd = -1;
        }
    }
    if (screen_out != nullptr) {
        (void)std::setvbuf(screen_out, screen_buffer, _IOFBF, sizeof screen_buffer);
    }
    for (const int sig : interrupts) {
        struct sigaction before = {};
        // a signal the caller chose to ignore (nohup) stays ignored
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            install(sig, on_interrupt);
        }
    }
    // Only a terminal has a size, a window to resize and a user who stops
    // and continues the program; piped output stays at 80 by 25.
    screen.on_terminal = screen_fd >= 0 && isatty(screen_fd) != 0;
    read_size();
    if (screen.on_terminal && pipe2(screen.wake, O_CLOEXEC | O_NONBLOCK) == 0) {
        for (const int sig : job_signals) {
            struct sigaction before = {};
            if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
                install(sig, on_job_signal);
            }
        }
    }
}

terminal_size size() { return screen.size; }

void on_redraw(void (*redraw)(void*), void* context) {
    screen.redraw = redraw;
    screen.context = context;
}

int input_error() { return input.error; }

void close() {
    put(normal_attributes);
    // the last of the screen, and normal text; nothing more can be done
    // about a terminal that will not take it
    flush_screen();
}

void set_interrupt_note(const char* note) { interrupt_note = note; }

void screens_over() { screen.redraw = nullptr; }

void use_bios_video() {}

void clear_screen() { put("\x1b[H\x1b[2J"); }

void flush() { flush_screen(); }

namespace {

void put_bytes(const char* bytes, std::size_t n) {
    if (screen_out != nullptr) {
        (void)std::fwrite(bytes, 1, n, screen_out);
    }
}

}  // namespace

void move_to(int column, int row) {
    // CSI row ; column H, spelled out here: this sequence goes before every
    // text of every screen pass, and needs no format to be parsed
    char sequence[16] = "\x1b[";
    std::size_t n = 2;
    for (const int number : {row, column}) {
        const int clamped = number < 1 ? 1 : number > 999 ? 999 : number;
        if (clamped >= 100) {
            sequence[n++] = static_cast<char>('0' + clamped / 100);
        }
        if (clamped >= 10) {
            sequence[n++] = static_cast<char>('0' + clamped / 10 % 10);
        }
        sequence[n++] = static_cast<char>('0' + clamped % 10);
        sequence[n++] = ';';
    }
    sequence[n - 1] = 'H';
    put_bytes(sequence, n);
}

// The screens' output goes into the stream's buffer; a terminal that cannot
// take it is no reason to stop the survey, whose answers and report do not
// depend on what the screen showed, so screen writes go unchecked.
void put(const char* text) {
    if (screen_out != nullptr) {
        (void)std::fputs(text, screen_out);
    }
}

void put_formatted(const char* format, ...) {
    if (screen_out == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    (void)std::vfprintf(screen_out, format, args);
    va_end(args);
}

void high_intensity() { put("\x1b[1m"); }

void put_marked(const char* text, bool marked) {
    if (!marked || !screen.on_terminal) {
        put(text);
        return;
    }
    // reverse video on and off again, the high intensity kept
    put("\x1b[7m");
    put(text);
    put("\x1b[27m");
}

read_result read_integer(std::int16_t& value) {
    if (!start_read()) {
        return read_result::end_of_input;
    }
    const std::size_t sign = is_sign(peek(0)) ? 1 : 0;
    if (!is_digit(peek(sign))) {
        return read_result::not_a_number;
    }
    const bool negative = peek(0) == '-';
    if (sign != 0) {
        advance();
    }
    // a count past the 16-bit range stays there however many digits follow
    long magnitude = 0;
    for (int c = peek(0); is_digit(c); c = peek(0)) {
        magnitude = add_digit(magnitude, c - '0', 100000);
        advance();
    }
    const long whole = negative ? -magnitude : magnitude;
    value = static_cast<std::int16_t>(whole > INT16_MAX   ? INT16_MAX
                                      : whole < INT16_MIN ? INT16_MIN
                                                          : whole);
    return read_result::converted;
}

read_result read_real(float& value) {
    if (!start_read()) {
        return read_result::end_of_input;
    }
    typed_source source;
    return scan_real(source, value) ? read_result::converted : read_result::not_a_number;
}

int read_char() {
    flush_screen();  // as before every read
    const int c = peek(0);
    if (c != -1) {
        advance();
    }
    return c;
}

void read_from(int fd) {
    input.fd = fd;
    input.terminal = isatty(fd) != 0;
    input.begin = 0;
    input.end = 0;
    input.ended = false;
    input.error = 0;
}

}  // namespace thermopt::console
