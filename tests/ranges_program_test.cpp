// --ranges in an ordinary run of the built program: the --html page is the
// library's page with its ranges (render_page with them, as the browser file
// shows and saves it), for answers from the screens, --answers and --hpxml, with
// --bills around the calibrated answers at the calibration's scale; the
// report stays as it is; the summary on standard error; the refusals.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bills_fixture.h"
#include "run_program.h"
#include "support.h"
#include "thermopt/audit.h"
#include "thermopt/calibration.h"
#include "thermopt/hpxml.h"
#include "thermopt/plan.h"
#include "thermopt/ranges.h"

using thermopt::range_form;
using thermopt::range_input;
using thermopt_test::file_exists;
using thermopt_test::read_file;
using thermopt_test::run_options;
using thermopt_test::run_program;
using thermopt_test::run_result;
using thermopt_test::write_file;
using survey = thermopt::link;

namespace {

// Both directories come in as macros, so the build has to define them as string literals. Holding
// them as std::string lets file names be joined on with +.
const std::string golden_dir = THERMOPT_GOLDEN_DIR;
const std::string hpxml_dir = THERMOPT_HPXML_DIR;

// Answers are numbered from 1, while the library's ranges and measured arrays start at 0, so
// drafts sit at index item_drafts - 1 = 10. The bit for them in a calibration's measured mask is
// likewise 1 << 10.
constexpr int item_drafts = 11;

// The tests name their files without a directory, and one of them expects the listing of "." to be
// empty. They therefore rely on the fixture for an empty working directory of their own.
class HouseRanges : public thermopt_test::ScratchDirectory {};

// The default input goes through the screens with nothing changed: a run with it alone is compared
// with the library's default answers. A case that changes an answer has to supply its own lines,
// the closing C lines included.
run_result run(std::vector<std::string> args, const std::string& typed = "C\nC\nC\n") {
    run_options options;
    options.typed = typed;
    options.args = std::move(args);
    return run_program(options);
}

// What the library makes of one house, as the browser file makes it: the
// page with its ranges, from the one call every front-end makes, and the
// seasonal cost's percentiles.
struct library_view {
    std::string page;
    thermopt::figure_percentiles cost = {};
    double point_cost = 0.0;  // of the audit the page opens with
    // Chooses the word "calibrated" or "given" in the expected summary.
    bool calibrated = false;
};

// Repeats the program's work by direct library calls: audit, plan, resolved ranges, draws, then
// the page. With a calibration the given answers are ignored and its own answers take their place.
// The large results are static and overwritten by the next call, so what the caller needs is
// copied into the returned view.
library_view library_page(const survey& given, const thermopt::prices& costs,
                          const range_input& input, const thermopt::calibration* calibrated) {
    static thermopt::audit_result shown;
    static thermopt::work_plan plan;
    const survey& around = calibrated != nullptr ? calibrated->answers : given;
    // A scale of 1.0 leaves the figures unscaled when there are no bills. The same value must go
    // to the plan and to the draws, or the page would mix two price levels.
    const double scale = calibrated != nullptr ? calibrated->savings_scale : 1.0;
    if (calibrated != nullptr) {
        thermopt::audit_calibrated(*calibrated, costs, shown);
    } else {
        thermopt::audit(given, costs, shown);
    }
    thermopt::make_plan(shown, {thermopt::default_economics, scale}, plan);
    thermopt::drawn_ranges drawn = {};
    // The checks in this function are EXPECT and not ASSERT because a fatal assertion returns
    // without a value, which does not compile in a function that returns one.
    EXPECT_EQ(thermopt::resolve_ranges(around, input, drawn).refusal,
              thermopt::range_refusal::none);
    // The caller owns the workspace for the draws: one house and one stratum a draw, and
    // range_workspace_columns figures a draw. With 300 draws that is 300 houses, 300 strata and
    // 300 times the column count of doubles. The vectors have to outlive the draw_ranges call,
    // which gets only pointers to them.
    const auto n = static_cast<std::size_t>(input.draws);
    std::vector<survey> houses(n);
    std::vector<std::uint32_t> strata(n);
    std::vector<double> figures(n * thermopt::range_workspace_columns);
    static thermopt::ranges_result ranged;
    EXPECT_TRUE(
        thermopt::draw_ranges(around, costs, drawn, nullptr, thermopt::range_figures::headline,
                              {houses.data(), strata.data(), figures.data(), n}, ranged, scale));
    static char page[thermopt::ranged_page_capacity];
    const int length = thermopt::render_page(shown, plan, calibrated, &ranged, page, sizeof page);
    EXPECT_GT(length, 0);
    // A length that reaches the buffer's size counts as a failure, so a page that was cut short
    // cannot pass for the expected one.
    EXPECT_LT(length, static_cast<int>(sizeof page));
    library_view v;
    // The EXPECT above lets the function go on after a failure. A negative length cast to size_t
    // would be enormous, so it is raised to 0 and gives an empty page instead.
    v.page.assign(page, static_cast<std::size_t>(std::max(length, 0)));
    // The column is looked up by name, so the test does not depend on the order of the result
    // columns.
    v.cost = ranged.columns[thermopt::result_column_named("seasonal_cost_dollars")];
    v.point_cost = shown.rows.yearly_usage.cost;
    v.calibrated = calibrated != nullptr;
    return v;
}

// The library's counterpart of every_answer_exact below: the two must describe the same input.
// Only the ranges change; the number of draws stays the default.
range_input all_exact() {
    range_input input = thermopt::default_range_input();
    for (thermopt::answer_range& r : input.ranges) {
        r = {range_form::exact, 0.0, 0.0};
    }
    return input;
}

// --range=FIELD=exact for every answer.
std::vector<std::string> every_answer_exact() {
    std::vector<std::string> args;
    for (const thermopt::answer& a : thermopt::answers) {
        // The first piece is made a std::string because two C strings cannot be joined with +.
        args.push_back(std::string("--range=") + a.field + "=exact");
    }
    return args;
}

// The median named as such, and the point figure beside it.
std::string summary_of(const library_view& v) {
    const thermopt::figure_percentiles& cost = v.cost;
    // Costs are rounded to whole dollars here, as in 812.60 printed as $813, so the summary is
    // compared only to the dollar. The exact figures are covered by the comparison of the pages.
    char line[320];
    (void)std::snprintf(line, sizeof line,
                        "thermopt: over %d likely houses, each answer drawn within its range: a "
                        "median seasonal cost of $%.0f, from $%.0f to $%.0f (10th to 90th "
                        "percentile); the point figure, of the answers as %s, is $%.0f\n",
                        cost.count, cost.p50, cost.p10, cost.p90,
                        v.calibrated ? "calibrated" : "given", v.point_cost);
    return line;
}

// One house told twice: args, ranges and typed are for the program, while given, costs and input
// are the same house in the library's terms. A change to one half needs the matching change in the
// other, or the pages differ.
struct house_case {
    const char* name;
    std::vector<std::string> args;    // of the house, with or without --ranges
    std::vector<std::string> ranges;  // --range and --draws, beside --ranges
    std::string typed;
    survey given;
    thermopt::prices costs;
    range_input input;
};

std::vector<house_case> house_cases() {
    std::vector<house_case> cases;
    cases.push_back({"built-in answers",
                     {},
                     {},
                     "C\nC\nC\n",
                     thermopt::default_answers,
                     thermopt::default_prices,
                     thermopt::default_range_input()});

    house_case given = {"answers and ranges given",
                        {"--answers=attic_insulation_inches=12,drafts=3,heating_zone=5"},
                        {"--range=attic_insulation_inches=10:14", "--range=square_feet=-20%:+5%",
                         "--range=daytime_temp=exact", "--draws=300"},
                        "C\nC\nC\n",
                        thermopt::default_answers,
                        thermopt::default_prices,
                        thermopt::default_range_input()};
    // These three lines restate the --answers list above for the library's side.
    given.given.attic_insulation_inches = 12;
    given.given.drafts = 3;
    given.given.heating_zone = 5;
    // Indexes are item numbers less one: attic insulation is item 3, so its range is at 2. In the
    // same way square feet are at 12 and the daytime temperature is at 0.
    given.input.ranges[2] = {range_form::values, 10.0, 14.0};
    given.input.ranges[12] = {range_form::percent, 20.0, 5.0};
    given.input.ranges[0] = {range_form::exact, 0.0, 0.0};
    given.input.draws = 300;
    cases.push_back(given);

    house_case typed = {"typed at the screens, with a price",
                        {"--gas-price=1.2"},
                        {"--range=storm_window_percent=-50:+0"},
                        "3 2\nC\nC\nC\n",
                        thermopt::default_answers,
                        thermopt::default_prices,
                        thermopt::default_range_input()};
    // The typed line "3 2" sets item 3, attic insulation, to 2 inches.
    typed.given.attic_insulation_inches = 2;
    // The price on the command line is in the quoted unit, so it goes through from_quoted with the
    // gas entry before the library can use it.
    typed.costs.gas = thermopt::from_quoted(thermopt::price_items[0], 1.2);
    typed.input.ranges[4] = {range_form::offsets, -50.0, 0.0};
    cases.push_back(typed);

    // a blower-door figure in the document: the drafts are measured, and exact
    const std::string document = hpxml_dir + "/house.xml";
    const std::string bytes = read_file(document);
    // The case copies the answers out of this static reading, so the vector returned does not
    // depend on it.
    static thermopt::hpxml_reading reading;
    EXPECT_TRUE(thermopt::read_hpxml(bytes.data(), bytes.size(), nullptr, reading));
    EXPECT_TRUE(reading.drafts_measured);
    house_case from_hpxml = {
        "an HPXML document",      {"--hpxml=" + document},        {}, "C\nC\nC\n", reading.answers,
        thermopt::default_prices, thermopt::default_range_input()};
    // A measured answer gets no range even though the input is otherwise the default. This flag
    // tells the library what the program has to find out from the document by itself.
    from_hpxml.input.measured[item_drafts - 1] = true;
    cases.push_back(from_hpxml);
    return cases;
}

// The page is the library's for the same house, the report as without
// --ranges, and standard error sums the ranges up.
TEST_F(HouseRanges, ThePageIsTheLibrarysWithTheRanges) {
    // Each house is run twice, first without --ranges and then with them, from the same typed
    // input. The first run supplies the report that the second has to reproduce byte for byte.
    for (const house_case& c : house_cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> plain = c.args;
        plain.push_back("--html=plain.html");
        ASSERT_EQ(run(plain, c.typed).status, 0);
        const std::string report = read_file("printout.txt");
        // Without this removal a second run that wrote no report would still pass, since the first
        // run's file would be read again.
        ASSERT_EQ(std::remove("printout.txt"), 0);

        std::vector<std::string> args = c.args;
        args.insert(args.end(), c.ranges.begin(), c.ranges.end());
        args.push_back("--ranges");
        args.push_back("--html=page.html");
        const run_result r = run(args, c.typed);
        ASSERT_EQ(r.status, 0) << r.reason;
        EXPECT_EQ(read_file("printout.txt"), report);
        const library_view expected = library_page(c.given, c.costs, c.input, nullptr);
        const std::string page = read_file("page.html");
        EXPECT_EQ(page, expected.page);
        // The page with ranges must differ from the plain one; otherwise --ranges would have had
        // no effect on it.
        EXPECT_NE(page, read_file("plain.html"));
        EXPECT_NE(page.find("<path class=\"whisker\""), std::string::npos);
        EXPECT_NE(page.find("<h2>How sure it is</h2>"), std::string::npos);
        // The summary is searched for, not compared whole, because standard error carries other
        // lines as well, such as the one on what to check first.
        EXPECT_NE(r.reason.find(summary_of(expected)), std::string::npos) << r.reason;
        EXPECT_NE(r.reason.find("thermopt: what to check first: "), std::string::npos);
    }
}

// Without --html the ranges are told on standard error alone; -o - leaves
// standard output to the report.
TEST_F(HouseRanges, WithoutAPageOnStandardError) {
    const run_result r = run({"--ranges", "-o", "-"});
    ASSERT_EQ(r.status, 0) << r.reason;
    // The whole of standard output is compared, so a screen or a line of the summary that strayed
    // into it would fail the test.
    EXPECT_EQ(r.printed, read_file(golden_dir + "/default_report.txt"));
    const library_view expected = library_page(thermopt::default_answers, thermopt::default_prices,
                                               thermopt::default_range_input(), nullptr);
    EXPECT_NE(r.reason.find(summary_of(expected)), std::string::npos) << r.reason;
    EXPECT_NE(r.reason.find("thermopt: what to check first: the draft rating moves the cost by "),
              std::string::npos)
        << r.reason;
    // With the report on standard output and no --html, the run must leave no file behind.
    EXPECT_EQ(thermopt_test::directory_listing("."), "");
}

// The bills are made from truth, while the program and the library both start from the default
// answers. The grade is what the calibration is expected to reach from there.
struct bills_case {
    const char* name;
    survey truth;
    thermopt::calibration_grade grade;
};

// With bills, the draws are around the calibrated answers with the
// calibration's scale on every fuel price: every answer exact gives the
// calibrated house's own cost, scaled where the calibration scaled it; an
// answer locked by --measured gets no range.
TEST_F(HouseRanges, AroundTheCalibratedHouse) {
    survey drafty = thermopt::default_answers;
    drafty.drafts = 3;
    survey larger = thermopt::default_answers;  // beyond the search's reach: scaled
    larger.square_feet = 7500;
    const bills_case cases[] = {
        {"calibrated", drafty, thermopt::calibration_grade::calibrated},
        {"scaled", larger, thermopt::calibration_grade::scaled},
    };
    for (const bills_case& b : cases) {
        SCOPED_TRACE(b.name);
        const thermopt::bill_set bills =
            thermopt_test::house_bills(b.truth, thermopt::bill_fuel::gas, 1);
        write_file("bills.csv", thermopt_test::bills_csv(bills, nullptr, true));
        // Runs the calibration the program should have made from the same bills. It returns a
        // pointer to one static object, so each call overwrites what earlier pointers show: c
        // below is good only until the loop over locked calls this again. Bit n - 1 of measured
        // locks item n, and 0 locks none.
        const auto calibrated = [&](std::uint32_t measured) {
            thermopt::calibration_options options = thermopt::default_calibration_options;
            options.measured = measured;
            static thermopt::calibration c;
            EXPECT_TRUE(thermopt::calibrate(thermopt::default_answers, thermopt::default_prices,
                                            bills, options, c));
            return &c;
        };

        std::vector<std::string> exact = every_answer_exact();
        // With every answer exact all the draws are the same house, so any spread in the
        // percentiles would come from a mistake in the answers or the scale.
        exact.insert(exact.end(), {"--bills=bills.csv", "--ranges", "--html=page.html"});
        const run_result r = run(exact);
        ASSERT_EQ(r.status, 0) << r.reason;
        // The report stays that of the default answers; the calibrated house appears on the page
        // and not here.
        EXPECT_EQ(read_file("printout.txt"), read_file(golden_dir + "/default_report.txt"));
        const thermopt::calibration* c = calibrated(0);
        ASSERT_EQ(c->grade, b.grade) << c->reason;
        const library_view expected =
            library_page(thermopt::default_answers, thermopt::default_prices, all_exact(), c);
        const std::string page = read_file("page.html");
        EXPECT_EQ(page, expected.page);
        // each percentile of the cost is the calibrated house's cost
        thermopt::audit_result house = {};
        thermopt::audit_calibrated(*c, thermopt::default_prices, house);
        char figure[32];
        (void)std::snprintf(figure, sizeof figure, "\"%.17g\"", house.rows.yearly_usage.cost);
        for (const char* p : {"data-cost-p10=", "data-cost-p50=", "data-cost-p90="}) {
            EXPECT_NE(page.find(p + std::string(figure)), std::string::npos) << p << figure;
        }
        if (b.grade == thermopt::calibration_grade::scaled) {
            // Audits the same calibrated answers without the scale. A scaled cost of 1080 against
            // 1000 would give 0.08 and pass; a ratio within 1% of 1 would mean this case hardly
            // tested the scale.
            thermopt::audit_result unscaled = {};
            thermopt::audit(c->answers, thermopt::default_prices, unscaled);
            EXPECT_GT(
                std::fabs(house.rows.yearly_usage.cost / unscaled.rows.yearly_usage.cost - 1.0),
                0.01);
        }

        // the default ranges around the calibrated drafts, and with them locked
        for (const bool locked : {false, true}) {
            SCOPED_TRACE(locked ? "drafts measured" : "drafts ranged");
            std::vector<std::string> args = {"--bills=bills.csv", "--ranges", "--html=page.html"};
            range_input input = thermopt::default_range_input();
            if (locked) {
                args.push_back("--measured=drafts");
                // The lock has to be told to the library twice: here, so that no range is drawn,
                // and in the mask passed to calibrated below, so that the search leaves the answer
                // alone. For drafts that mask is 1 << 10 = 1024.
                input.measured[item_drafts - 1] = true;
            }
            ASSERT_EQ(run(args).status, 0);
            const std::string shown = read_file("page.html");
            EXPECT_EQ(shown, library_page(thermopt::default_answers, thermopt::default_prices,
                                          input, calibrated(locked ? 1U << (item_drafts - 1) : 0))
                                 .page);
            // The row for item 11 must be there when drafts are ranged and missing when they are
            // locked.
            EXPECT_EQ(shown.find("<tr data-item=\"11\"") != std::string::npos, !locked);
        }
    }
}

// Bad ranges are usage errors naming the range, a range that does not hold
// its answer (found after the screens) with the batch's words; nothing is
// written, an earlier report stays.
TEST_F(HouseRanges, BadRangesAreRefused) {
    // The bills come from a house with drafts of 3 while the given answer is 2. A range of 1 to 2
    // therefore holds the given answer but not the calibrated one, and is refused only because of
    // the bills.
    survey drafty = thermopt::default_answers;
    drafty.drafts = 3;
    write_file("bills.csv",
               thermopt_test::bills_csv(
                   thermopt_test::house_bills(drafty, thermopt::bill_fuel::gas, 1), nullptr, true));
    struct refused {
        std::vector<std::string> args;
        // Whether the screens are shown before the refusal. A range with plain limits can be
        // checked only once the answers are final, while a malformed option or a clash of options
        // is refused at once.
        bool after_screens;
        // The start of standard error; some cases give only the first part of the message, and
        // what follows is then not compared.
        const char* message;
    };
    // Offsets of +1 to +2 leave out the answer whatever it is, so that case is refused before the
    // screens, unlike 8 to 12 around an answer of 6.
    const refused cases[] = {
        {{"--ranges", "--range=attic_insulation_inches=8:12"},
         true,
         "thermopt: --range=attic_insulation_inches: item 3, attic insulation inches: the range 8 "
         "to 12 does not hold the answer 6\n"},
        {{"--ranges", "--bills=bills.csv", "--range=drafts=1:2"},
         true,
         "thermopt: --range=drafts: item 11, drafts: the range 1 to 2 does not hold the answer 3 "
         "(as the bills calibrated it; 2 as given)\n"},
        {{"--ranges", "--range=drafts=+1:+2"}, false, "thermopt: --range=drafts: the offsets"},
        {{"--ranges", "--range=drafts=1-3"},
         false,
         "thermopt: --range=drafts: '1-3' is not LOW:HIGH, -A:+B, -A%:+B% or exact"},
        {{"--ranges", "--range=colour=exact"}, false, "thermopt: --range: unknown answer 'colour'"},
        {{"--ranges", "--draws=99"}, false, "thermopt: --draws: 99 is outside 100 to 100000"},
        {{"--ranges", "--jobs=2"}, false, "thermopt: --jobs needs --batch"},
        {{"--range=drafts=exact"}, false, "thermopt: --range, --draws and --jobs need --ranges"},
        {{"--ranges", "--hpxml-csv", "a.xml"},
         false,
         "thermopt: --ranges cannot be used with --hpxml-csv"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.message);
        // Written afresh for each case, so an overwritten report is blamed on the case that did
        // it.
        write_file("printout.txt", "earlier\n");
        std::vector<std::string> args = c.args;
        // Every case asks for a page as well, so that its absence afterwards shows the refusal
        // came before any writing.
        args.push_back("--html=page.html");
        const run_result r = run(args);
        EXPECT_EQ(r.status, 64);
        // Searching backwards from position 0 can match only at the very start, so this tests a
        // prefix: nothing may come before the message.
        EXPECT_EQ(r.reason.rfind(c.message, 0), 0U) << r.reason;
        EXPECT_NE(r.reason.find("Try 'thermopt --help' for more information.\n"),
                  std::string::npos);
        EXPECT_EQ(r.printed.find("SCREEN 1") != std::string::npos, c.after_screens);
        EXPECT_EQ(read_file("printout.txt"), "earlier\n");
        EXPECT_FALSE(file_exists("page.html"));
    }
}

}  // namespace
