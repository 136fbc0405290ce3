// The report: its text, byte for byte, from the analysis and from hand-made
// result rows.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support.h"
#include "thermopt.h"

using survey = thermopt::link;
using thermopt::default_answers;
using thermopt::out;
using thermopt_test::read_file;

namespace {

// The build passes this directory in as a macro, so the file does not compile without its
// definition. The reference texts themselves are read afresh in each test that compares with them.
const std::string golden_dir = THERMOPT_GOLDEN_DIR;

// The report of a result, through the library's own rendering.
std::string rendered(const thermopt::audit_result& result) {
    // render_report gives the length of the whole report even when the buffer cuts it. The string
    // below is made from that many characters, so the array has the library's full capacity; with
    // a smaller one the copy would read past its end.
    char text[thermopt::report_capacity];
    const int n = thermopt::render_report(result, text, sizeof text);
    EXPECT_GE(n, 0);
    // A negative length means there is no report. Cast to size_t, -1 would become a huge count, so
    // the failure noted above is followed by an empty string, in which a caller's search or
    // comparison fails as well.
    return n < 0 ? "" : std::string(text, static_cast<std::size_t>(n));
}

// The fixture holds no data: a test builds its own result, and nothing carries over to the next
// one.
class Report : public ::testing::Test {
protected:
    // The report of an analysis of `shell`.
    std::string analyse(survey shell = default_answers) {
        // The survey comes in by value, so a test can change one answer and keep its own copy.
        // audit fills the result through the reference.
        thermopt::audit_result result = {};
        thermopt::audit(shell, result);
        // ASSERT_TRUE returns without a value and so cannot stand in a function that returns a
        // string. An invalid result is noted here and still goes on to rendered, which notes the
        // -1 too and returns "".
        EXPECT_TRUE(result.valid);
        return rendered(result);
    }
};

// The comparison takes in tabs and the blanks before line ends. The tests of the built program
// compare printout.txt with this same file, so a changed wording shows up in both places.
TEST_F(Report, DefaultReportByteForByte) {
    EXPECT_EQ(analyse(), read_file(golden_dir + "/default_report.txt"));
}

// Rendering follows snprintf: a buffer too small gets what fits and the
// length of the whole; a result without a report gets nothing.
TEST_F(Report, RenderingIntoBuffersOfEverySize) {
    thermopt::audit_result result = {};
    thermopt::audit(default_answers, result);
    const std::string whole = read_file(golden_dir + "/default_report.txt");
    // The sizes are the turning points: 0 has no room even for the null, 1 holds the null alone,
    // 100 cuts the text, whole.size() loses just the last character, and one more is the first
    // size that holds everything.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{100}, whole.size(), whole.size() + 1}) {
        SCOPED_TRACE(size);
        char text[thermopt::report_capacity];
        // With the array filled, a null that ends the text must have been put there by this call.
        // Zeroed memory would hide a missing one.
        std::memset(text, '#', sizeof text);
        // Size 0 goes with a null pointer, so the length must be found without touching the
        // buffer. It leaves out the terminating null and is the same for all five sizes.
        EXPECT_EQ(thermopt::render_report(result, size == 0 ? nullptr : text, size),
                  static_cast<int>(whole.size()));
        if (size > 0) {
            // One byte of the buffer goes to the null: size 1 leaves "", size 100 leaves 99
            // characters. Size 0 is kept out because nothing was written and size - 1 would wrap
            // around.
            EXPECT_EQ(std::string(text), whole.substr(0, size - 1));
        }
    }
    result.valid = false;
    char text[4] = "abc";
    // The four bytes hold "abc" and its null. Finding them unchanged afterwards shows that the
    // refusal comes before any write, even that of a terminator.
    EXPECT_EQ(thermopt::render_report(result, text, sizeof text), -1);
    EXPECT_STREQ(text, "abc");
    EXPECT_FALSE(thermopt::write_report(result, stdout));

    // a result made by hand that says it is valid, with a coded answer that
    // no line of the report stands for, is not rendered either
    for (const auto& bad : {&survey::fuel_type, &survey::heating_zone, &survey::basement_type}) {
        // A fresh analysis puts back the answer that the previous turn set to 9, so one bad code
        // at a time is tried.
        thermopt::audit(default_answers, result);
        result.answers.*bad = 9;
        // The buffer has four bytes, but a small buffer alone would give the length of the whole.
        // The -1 therefore comes from the code.
        EXPECT_EQ(thermopt::render_report(result, text, sizeof text), -1);
    }
}

TEST_F(Report, StoryHeightWithOneDecimal) {
    // 4.96 is still a valid answer, as analyse expects, yet it prints as 5.0: rounding to one
    // decimal belongs to the printed line and does not touch the range check.
    for (const auto& [height, line] : {std::pair{1.5F, " story height: \t1.5 \n\n"},
                                       std::pair{4.0F, " story height: \t4.0 \n\n"},
                                       std::pair{4.96F, " story height: \t5.0 \n\n"}}) {
        survey shell = default_answers;
        shell.story_height = height;
        EXPECT_NE(analyse(shell).find(line), std::string::npos) << line;
    }
}

// The report written from hand-made result rows.
std::string report_of(const out& output) {
    // No analysis runs here, so valid is set by hand. The default answers are needed too, because
    // a coded answer without a line of its own would make the rendering return -1.
    thermopt::audit_result result = {};
    result.valid = true;
    result.answers = default_answers;
    result.adjusted_degree_days = 6100.0;
    // In dollars a kJ; times the 105505.6 kJ of a therm this is about 0.60 dollars a therm.
    result.fuel_cost_per_kj = 5.7e-06;
    result.rows = output;
    return rendered(result);
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(Report, AtticAndWallParagraphsReadTheirCodesTheOppositeWay) {
    out output = {};
    // The row is filled by position: third the dollars, then percent, payback years and code.
    // 222.96 is printed as $223, 7.6 as 8 percent and 3.14 as 3.1 years.
    output.attic_insulation = {0, 0, 222.96, 7.6, 3.14, 1.0};
    output.wall_insulation = {0, 0, 500.0, 2.4, 20.0, 1.0};
    std::string report = report_of(output);
    EXPECT_TRUE(has(report, "cut about 8 percent"));
    EXPECT_TRUE(has(report, "approximately $223 and would pay for\nitself in 3.1 years."));
    EXPECT_TRUE(has(report, "The existing wall insulation is adequate"));

    // Just the codes change. Code 1 recommended the attic work and called the wall adequate; code
    // 2 turns both round, and the wall's 2.4 now shows as 2 percent.
    output.attic_insulation.code = 2.0;
    output.wall_insulation.code = 2.0;
    report = report_of(output);
    EXPECT_TRUE(has(report, "The existing attic insulation is adequate."));
    EXPECT_TRUE(has(report,
                    "WALL INSULATION\n\nA retrofit to the existing wall insulation is "
                    "recommended. If the\nR value were raised to the equivalent of 3 "
                    "inches of fiberglass then\nyou would cut about 2 percent"));
    EXPECT_TRUE(has(report, "$500 and would pay for\nitself in 20.0 years.\n\nWINDOWS"));
}

TEST_F(Report, EveryRecommendationWithItsOwnFigures) {
    out output = {};
    output.yearly_usage = {0, 0, 1234.4, 101.2, 1.0, 0.0};
    // Attic code 2 means adequate, so this row's figures are not expected in the text. The other
    // measures have percentages from 11 to 16, all different, so a paragraph that took its
    // neighbour's row would be found out.
    output.attic_insulation = {0, 0, 1, 1, 1, 2.0};
    output.wall_insulation = {0, 0, 101.0, 11.0, 1.14, 2.0};
    output.storm_windows = {0, 0, 50.0, 12.0, 2.24, 2.0};
    output.floor_insulation = {0, 0, 103.0, 13.0, 3.34, 2.0};
    output.caulk_and_seal = {0, 0, 75.0, 14.0, 4.44, 2.0};
    output.furnace_tune = {0, 0, 60.0, 15.0, 5.54, 2.0};
    output.setback_temp = {0, 0, 80.0, 16.0, 6.64, 2.0};
    const std::string report = report_of(output);
    EXPECT_TRUE(has(report, "about $1234. Compare"));
    EXPECT_TRUE(has(report, "subtract about 20% for the hot water"));
    EXPECT_TRUE(has(report, "be 101 percent of the ideal"));

    // each paragraph in its place, with the figures of its own row
    const char* const paragraphs[] = {
        "ATTIC INSULATION\n\nThe existing attic insulation is adequate.",
        "WALL INSULATION\n\nA retrofit to the existing wall insulation is recommended.",
        "about 11 percent from your seasonal heating costs.\nThis retrofit would cost "
        "approximately $101 and would pay for\nitself in 1.1 years.",
        "WINDOWS\n\nA retrofit",
        "about 12 percent from your seasonal heating costs.\nThis retrofit would cost "
        "approximately $50 per window, and each\nwindow would pay for itself in 2.2 years.",
        "FLOOR INSULATION\n\nA retrofit",
        "about 13 percent from your\nseasonal heating costs. The retrofit would cost "
        "approximately $103\nand would pay for itself in 3.3 years.",
        "SEAL AND WEATHERSTRIP\n\nA complete sealing",
        "cut about 14 percent from your seasonal heating costs.\nThis retrofit would cost "
        "approximately $75 and would pay for\nitself in 4.4 years.",
        "FURNACE TUNE-UP\n\nA furnace tune-up",
        "about 15 percent from your seasonal heating costs. A tune-up would\ncost "
        "approximately $60 and would pay for itself in 5.5 years.",
        "INDOOR TEMPERATURES\n\nIf the daytime",
        "you would cut about 16 percent from your\nseasonal heating costs. An automatic "
        "thermostat would cost\napproximately $80 and would pay for itself in 6.6 years.\n\n",
    };
    // The search resumes where the last match ended, so the paragraphs must also come in this
    // order. Text between two matches is allowed.
    std::size_t at = 0;
    for (const char* paragraph : paragraphs) {
        const auto found = report.find(paragraph, at);
        // The loop has to stop at a missing paragraph: adding a length to npos would wrap and
        // start the next search from a wrong place.
        ASSERT_NE(found, std::string::npos) << paragraph;
        at = found + std::strlen(paragraph);
    }
    EXPECT_EQ(at, report.size());  // nothing after the last paragraph
}

// Every value of every coded answer, and the report's line (for the heating
// zone its paragraph) for it, byte for byte, between the lines around it.
TEST_F(Report, EveryCodedAnswerHasItsOwnLine) {
    const struct {
        // A pointer to member lets one loop set whichever answer the row is about.
        std::int16_t survey::*field;
        int value;
        const char* line;
    } cases[] = {
        {&survey::fuel_type, 1, " fuel type: (1) none \n"},
        {&survey::fuel_type, 2, " fuel type: (2) gas \n"},
        {&survey::fuel_type, 3, " fuel type: (3) elec \n"},
        {&survey::fuel_type, 4, " fuel type: (4) oil \n"},
        {&survey::heat_type, 1, " heat type: (1) no central furnace \n"},
        {&survey::heat_type, 2, " heat type: (2) gravity air \n"},
        {&survey::heat_type, 3, " heat type: (3) hot water or steam \n"},
        {&survey::heat_type, 4, " heat type: (4) electric \n"},
        {&survey::heat_type, 5, " heat type: (5) forced air \n"},
        {&survey::furnace_age, 1, " furnace age: (1) new ( 0 - 15 ) \n"},
        {&survey::furnace_age, 2, " furnace age: (2) mid ( 16 -25 ) \n"},
        {&survey::furnace_age, 3, " furnace age: (3) old (25 + )    \n"},
        {&survey::last_tune_up, 1, " last tune up: (1) more than two years \n"},
        {&survey::last_tune_up, 2, " last tune up: (2) within two years \n"},
        {&survey::drafts, 1, " drafts: (1) well sealed \n"},
        {&survey::drafts, 2, " drafts: (2) some drafts \n"},
        {&survey::drafts, 3, " drafts: (3) more drafts \n"},
        {&survey::drafts, 4, " drafts: (4) very drafty \n"},
        {&survey::window_coverage, 1, " window coverage: (1) low - 10 percent \n"},
        {&survey::window_coverage, 2, " window coverage: (2) mid - 15 percent \n"},
        {&survey::window_coverage, 3, " window coverage: (3) high - 20 percent \n"},
        {&survey::wall_material, 1, " wall material: (1) wood \n"},
        {&survey::wall_material, 2, " wall material: (2) brick \n"},
        {&survey::wall_material, 3, " wall material: (3) siding \n"},
        {&survey::basement_type, 1, " basement: (1) insulated \n"},
        {&survey::basement_type, 2, " basement: (2) uninsulated \n"},
        {&survey::heating_zone, 1,
         " heating zone: (1) Extremely Cold nMN nVT ND ME MT\n\n US DOE Recommended  Attic: R49 "
         "(16 inches)  Floor: R19 (6 inches) \n"},
        {&survey::heating_zone, 2,
         " heating zone: (2) Very Cold NY MA NH RI CT OH MI\n                IN IL WI MN IA SD "
         "NE CO UT NV KY sVT NJ\n\n US DOE Recommended  Attic: R38 (12 inches)  Floor: R19 (6 "
         "inches) \n"},
        {&survey::heating_zone, 3,
         " heating zone: (3) Cold OR WA ID NM\n\n US DOE Recommended  Attic: R38 (12 inches)  "
         "Floor: R19 (6 inches) \n"},
        {&survey::heating_zone, 4,
         " heating zone: (4) Moderate PA WV cNC TN MO KS\n\n US DOE Recommended  Attic: R38 (12 "
         "inches)  Floor: R19 (6 inches) \n"},
        {&survey::heating_zone, 5,
         " heating zone: (5) Mild VA AR OK TX LA nAZ eCA\n\n US DOE Recommended  Attic: R30 (9 "
         "inches)  Floor: R19 (6 inches) \n"},
        {&survey::heating_zone, 6,
         " heating zone: (6) Warm eNC SC GA AL MS wCA\n\n US DOE Recommended  Attic: R30 (9 "
         "inches)  Floor: R19 (6 inches) \n"},
    };
    // the line before each answer's line, and the text after it
    const struct {
        std::int16_t survey::*field;
        // For most answers the end of the line before is enough. The fuel type and the heating
        // zone follow answers that are not coded, so their rows hold those lines in full, with the
        // default values 0 and 2.5.
        const char* before;
        const char* after;
    } neighbours[] = {
        {&survey::fuel_type, " unheated rooms:  0 \n", " heat type: "},
        {&survey::heat_type, "\n", " furnace age: "},
        {&survey::furnace_age, "\n", " last tune up: "},
        {&survey::last_tune_up, "\n", " drafts: "},
        {&survey::drafts, "\n", " window coverage: "},
        {&survey::window_coverage, "\n", " square feet: \t"},
        {&survey::wall_material, "\n", " basement: "},
        {&survey::basement_type, "\n", " story height: \t"},
        {&survey::heating_zone, " story height: \t2.5 \n\n", "\n adjusted degree days: \t"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        survey shell = default_answers;
        shell.*c.field = static_cast<std::int16_t>(c.value);
        // This is a full analysis, so every code in the table must also be valid together with the
        // other default answers.
        const std::string report = analyse(shell);
        for (const auto& n : neighbours) {
            // The two tables are joined by the member pointer. A case whose field has no row among
            // the neighbours would check nothing, so a new coded answer needs a row in both.
            if (n.field == c.field) {
                EXPECT_NE(report.find(std::string(n.before) + c.line + n.after), std::string::npos)
                    << report.substr(0, 900);
            }
        }
    }
}

}  // namespace
