// Terminal output and standard-input reading for the survey screens.
#include "console.h"

#include <poll.h>
#include <signal.h>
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
};
typed_input input = {{}, 0, 0, STDIN_FILENO, false, false};

const int interrupts[] = {SIGINT, SIGTERM, SIGHUP};

// Normal attributes back on the terminal, then the end the signal asks for.
void on_interrupt(int sig) {
    ssize_t ignored = write(STDOUT_FILENO, normal_attributes, sizeof normal_attributes - 1);
    (void)ignored;
    signal(sig, SIG_DFL);
    raise(sig);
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
        const ssize_t n = read(input.fd, input.data + input.end, sizeof input.data - input.end);
        if (n > 0) {
            input.end += static_cast<std::size_t>(n);
            return true;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (hung_up()) {
            // the terminal has gone: the user is no longer there to finish
            // the survey, so the run ends as its hang-up signal says
            raise(SIGHUP);
        }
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

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_sign(int c) { return c == '+' || c == '-'; }
bool is_blank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Skips blanks; false when the input ends first. Before any read the screen
// drawn so far goes out, so the user sees it while typing.
bool start_read() {
    std::fflush(stdout);
    while (is_blank(peek(0))) {
        advance();
    }
    return peek(0) != -1;
}

// Adds a decimal digit to a count that stops growing at `limit`.
long add_digit(long count, int digit, long limit) {
    return count >= limit / 10 ? limit : count * 10 + digit;
}

}  // namespace

void open() {
    input.terminal = isatty(input.fd) != 0;
    std::setvbuf(stdout, screen_buffer, _IOFBF, sizeof screen_buffer);
    struct sigaction action = {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    for (const int sig : interrupts) {
        struct sigaction before = {};
        // a signal the caller chose to ignore (nohup) stays ignored
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) {
            sigaction(sig, &action, nullptr);
        }
    }
}

void close() {
    put(normal_attributes);
    std::fflush(stdout);
}

void hold_interrupts() {
    for (const int sig : interrupts) {
        struct sigaction before = {};
        if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == on_interrupt) {
            before.sa_handler = SIG_IGN;
            sigaction(sig, &before, nullptr);
        }
    }
}

void use_bios_video() {}

void clear_screen() { put("\x1b[H\x1b[2J"); }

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
    std::fwrite(sequence, 1, n, stdout);
}

void put(const char* text) { std::fputs(text, stdout); }

void put_formatted(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
}

void high_intensity() { put("\x1b[1m"); }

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
    const std::size_t sign = is_sign(peek(0)) ? 1 : 0;
    const bool starts_number =
        is_digit(peek(sign)) || (peek(sign) == '.' && is_digit(peek(sign + 1)));
    if (!starts_number) {
        return read_result::not_a_number;
    }
    const bool negative = peek(0) == '-';
    if (sign != 0) {
        advance();
    }

    // The number is taken as 0.DIGITS times ten to the power `scale`, with
    // leading zeros dropped. Beyond the digits kept, only whether any further
    // digit is nonzero can still change the rounding to single precision.
    constexpr std::size_t kept = 200;
    constexpr long scale_limit = 1000000;
    char digits[kept + 2];  // the kept digits, a rounding digit and the end
    std::size_t count = 0;
    bool more_nonzero = false;
    long scale = 0;
    bool point = false;
    for (int c = peek(0); is_digit(c) || (c == '.' && !point); c = peek(0)) {
        advance();
        if (c == '.') {
            point = true;
        } else if (count == 0 && c == '0') {
            if (point && scale > -scale_limit) {
                --scale;  // a zero between the point and the first digit
            }
        } else {
            if (count < kept) {
                digits[count++] = static_cast<char>(c);
            } else if (c != '0') {
                more_nonzero = true;
            }
            if (!point && scale < scale_limit) {
                ++scale;  // a digit before the point
            }
        }
    }
    // the exponent counts only with at least one digit; the look-ahead stops
    // at the first byte that cannot continue it, so it never waits for a line
    // beyond the one being read
    const int e = peek(0);
    const std::size_t exponent_sign = (e == 'e' || e == 'E') && is_sign(peek(1)) ? 1 : 0;
    if ((e == 'e' || e == 'E') && is_digit(peek(1 + exponent_sign))) {
        const bool exponent_negative = peek(1) == '-';
        advance();
        if (exponent_sign != 0) {
            advance();
        }
        long exponent = 0;
        for (int c = peek(0); is_digit(c); c = peek(0)) {
            exponent = add_digit(exponent, c - '0', scale_limit);
            advance();
        }
        scale += exponent_negative ? -exponent : exponent;
    }

    if (count == 0) {
        value = negative ? -0.0F : 0.0F;
        return read_result::converted;
    }
    if (more_nonzero) {
        digits[count++] = '1';
    }
    digits[count] = '\0';
    char text[kept + 32];
    std::snprintf(text, sizeof text, "%s0.%se%ld", negative ? "-" : "", digits, scale);
    value = std::strtof(text, nullptr);
    return read_result::converted;
}

int read_char() {
    std::fflush(stdout);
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
}

}  // namespace thermopt::console
