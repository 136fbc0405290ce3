// The grammar of typed numbers and what each read leaves in the input.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "console.h"
#include "support.h"

using thermopt::console::read_result;

namespace {

// Everything a read left behind, up to the end of input.
std::string rest_of_input() {
    std::string rest;
    for (int c = thermopt::console::read_char(); c != -1; c = thermopt::console::read_char()) {
        rest += static_cast<char>(c);
    }
    return rest;
}

const float inf = std::numeric_limits<float>::infinity();
constexpr float untouched = -12345.0F;

struct read_case {
    std::string typed;
    bool integer;  // an item number, or else a value
    read_result result;
    float value;  // what the read stores; untouched when it converts nothing
    std::string rest;
};

const std::string digits_250(250, '0');

const read_case read_cases[] = {
    // whole numbers
    {"42", true, read_result::converted, 42, ""},
    {" \t\r\v\f\n -7x", true, read_result::converted, -7, "x"},
    {"+0\n", true, read_result::converted, 0, "\n"},
    {"3.9", true, read_result::converted, 3, ".9"},
    {"40000", true, read_result::converted, 32767, ""},
    {"-40000", true, read_result::converted, -32768, ""},
    {"123456789012345678901234567890", true, read_result::converted, 32767, ""},
    {"C\n", true, read_result::not_a_number, untouched, "C\n"},
    {"  -x", true, read_result::not_a_number, untouched, "-x"},
    {"+-1", true, read_result::not_a_number, untouched, "+-1"},
    {"", true, read_result::end_of_input, untouched, ""},
    {" \n\n\t", true, read_result::end_of_input, untouched, ""},
    // values
    {"12", false, read_result::converted, 12, ""},
    {"-2.7 ", false, read_result::converted, -2.7F, " "},
    {".5", false, read_result::converted, 0.5F, ""},
    {"5.", false, read_result::converted, 5, ""},
    {"+.5e1", false, read_result::converted, 5, ""},
    {"1E+2", false, read_result::converted, 100, ""},
    {"1e-2", false, read_result::converted, 0.01F, ""},
    {"1.2.3", false, read_result::converted, 1.2F, ".3"},
    {"0x10", false, read_result::converted, 0, "x10"},
    // an exponent counts only when complete
    {"1e", false, read_result::converted, 1, "e"},
    {"1e+", false, read_result::converted, 1, "e+"},
    {"2.5E-x", false, read_result::converted, 2.5F, "E-x"},
    {"4ee5", false, read_result::converted, 4, "ee5"},
    // overflow and underflow as single precision has them
    {"1e400", false, read_result::converted, inf, ""},
    {"-1e99999999999", false, read_result::converted, -inf, ""},
    {"1e-400", false, read_result::converted, 0, ""},
    {"1" + digits_250, false, read_result::converted, inf, ""},
    {"0." + digits_250 + "1e255", false, read_result::converted, 1e4F, ""},
    {digits_250 + "3.5", false, read_result::converted, 3.5F, ""},
    // rounding to single precision sees every digit
    {"16777217", false, read_result::converted, 16777216, ""},
    {"16777217." + digits_250 + "1", false, read_result::converted, 16777218, ""},
    // not numbers at all
    {".", false, read_result::not_a_number, untouched, "."},
    {"+.e5", false, read_result::not_a_number, untouched, "+.e5"},
    {"nan", false, read_result::not_a_number, untouched, "nan"},
    {"inf\n", false, read_result::not_a_number, untouched, "inf\n"},
    {"-infinity", false, read_result::not_a_number, untouched, "-infinity"},
    {"\n\n", false, read_result::end_of_input, untouched, ""},
};

TEST(TypedNumbers, GrammarAndWhatIsLeftBehind) {
    for (const read_case& c : read_cases) {
        SCOPED_TRACE("typed \"" + c.typed.substr(0, 40) + "\"");
        const int fd = thermopt_test::input_of(c.typed);
        ASSERT_GE(fd, 0);
        thermopt::console::read_from(fd);
        read_result result;
        float value = untouched;
        if (c.integer) {
            std::int16_t item = static_cast<std::int16_t>(untouched);
            result = thermopt::console::read_integer(item);
            if (item != static_cast<std::int16_t>(untouched)) {
                value = item;
            }
        } else {
            result = thermopt::console::read_real(value);
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(rest_of_input(), c.rest);
        close(fd);
    }
}

TEST(TypedNumbers, EndOfInputStaysEnded) {
    // a terminal can deliver more after an end of input; the survey stops at the first
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "5\n", 2), 2);
    thermopt::console::read_from(ends[0]);
    std::int16_t item = 0;
    ASSERT_EQ(thermopt::console::read_integer(item), read_result::converted);
    close(ends[1]);
    EXPECT_EQ(thermopt::console::read_integer(item), read_result::end_of_input);
    EXPECT_EQ(thermopt::console::read_char(), -1);
    close(ends[0]);
}

// A read that fails ends the input like its end, but says why; an end of
// input says nothing.
TEST(TypedNumbers, ReadErrorIsNoEndOfInput) {
    const int directory = open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    const int closed = 1000;  // far above any descriptor the tests open
    close(closed);
    const int empty = thermopt_test::input_of("");
    const struct {
        const char* name;
        int fd;
        int error;
    } cases[] = {{"a directory", directory, EISDIR},
                 {"a closed descriptor", closed, EBADF},
                 {"an empty pipe", empty, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        thermopt::console::read_from(c.fd);
        std::int16_t item = 0;
        EXPECT_EQ(thermopt::console::read_integer(item), read_result::end_of_input);
        EXPECT_EQ(thermopt::console::input_error(), c.error);
    }
    close(directory);
    close(empty);
}

TEST(TypedNumbers, NumberAcrossManyReads) {
    // input arriving in pieces, the way a terminal delivers lines
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    thermopt::console::read_from(ends[0]);
    const std::string typed = "   1" + std::string(5000, '0') + "e-5000 C";
    ASSERT_EQ(write(ends[1], typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    close(ends[1]);
    float value = 0;
    ASSERT_EQ(thermopt::console::read_real(value), read_result::converted);
    EXPECT_EQ(value, 1.0F);
    EXPECT_EQ(rest_of_input(), " C");
    close(ends[0]);
}

}  // namespace
