// The calibration to the bills through the built program: --bills on the
// command line, its refusals and when they come, the calibrated report, and
// the batch's bills by id with their columns, against the library's record.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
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

using thermopt_test::fields_of;
using thermopt_test::file_exists;
using thermopt_test::lines_of;
using thermopt_test::read_file;
using thermopt_test::run_options;
using thermopt_test::run_program;
using thermopt_test::run_result;
using thermopt_test::write_file;

namespace {

// The build must define both directory macros as string literals. house_bills is put together from
// bills_dir at start-up, so it has to stay below it: within one source file, such constants are
// initialised in the order they are written.
const std::string golden_dir = THERMOPT_GOLDEN_DIR;
const std::string bills_dir = THERMOPT_BILLS_DIR;
const std::string house_bills = bills_dir + "/house.csv";

// The tests use bare names such as bills.csv and printout.txt both for the files they write and
// for those the program reads and leaves, so test and program must share one working directory.
class Bills : public thermopt_test::ScratchDirectory {};

// One run of the program on `args`, with `typed` as its input. Batch runs pass an empty `typed`,
// since their houses come from a file. Tests look at the result's status, printed and reason.
run_result run(std::vector<std::string> args, const std::string& typed = "C\nC\nC\n") {
    run_options options;
    options.typed = typed;
    options.args = std::move(args);
    return run_program(options);
}

// The library's calibration of `given` to the bills of fixture house
// `house`, read from the file the program reads.
thermopt::calibration library_calibration(const thermopt::link& given, int house,
                                          const thermopt::calibration_options& options) {
    // House 0 has a file of its own without an id column. The other houses share houses.csv, where
    // the id comes first and picks out their rows. An index from 0 to 2 is expected, as
    // fixture_houses fills three.
    int count = 0;
    const thermopt_test::fixture_house* houses = thermopt_test::fixture_houses(count);
    const std::vector<std::string> rows =
        lines_of(read_file(house == 0 ? house_bills : bills_dir + "/houses.csv"));
    thermopt::bill_set bills = {};
    // Row 0 is the header, so the bills begin at 1.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::vector<std::string> f = fields_of(rows[r]);
        if (house != 0 && f[0] != houses[house].id) {
            continue;
        }
        // Without the id, the columns stand at the same places in both files: start, end,
        // quantity, unit, hdd65, estimated. The indexes below rely on that.
        if (house != 0) {
            f.erase(f.begin());
        }
        thermopt::bill& b = bills.bills[bills.count++];
        EXPECT_TRUE(thermopt::read_bill_date(f[0].c_str(), f[0].size(), b.start));
        EXPECT_TRUE(thermopt::read_bill_date(f[1].c_str(), f[1].size(), b.end));
        b.quantity = std::strtod(f[2].c_str(), nullptr);
        b.unit = thermopt::find_any_bill_unit(f[3].c_str(), f[3].size());
        // An empty cell means that the bill gives no degree days, and the record holds this as
        // NaN. The oil house's rows are of this kind. A filled cell was printed with 17
        // significant digits, enough for strtod to give back the same double.
        b.hdd65 = f[4].empty() ? std::nan("") : std::strtod(f[4].c_str(), nullptr);
        b.estimated = f[5] == "yes";
        b.line = static_cast<long>(r) + 1;
    }
    thermopt::calibration c = {};
    thermopt::calibrate(given, thermopt::default_prices, bills, options, c);
    return c;
}

TEST_F(Bills, TheReportStaysAsGivenTheCalibrationIsTold) {
    const run_result r = run({"--bills=" + house_bills, "--calibrated-report", "--html=page.html"});
    ASSERT_EQ(r.status, 0) << r.reason;
    // printout.txt is the report of the answers as given, byte for byte
    EXPECT_EQ(read_file("printout.txt"), read_file(golden_dir + "/default_report.txt"));
    EXPECT_NE(r.reason.find("Your bills suggest drafts 3, not 2."), std::string::npos) << r.reason;
    EXPECT_NE(r.reason.find("Calibration: calibrated: "), std::string::npos);
    EXPECT_NE(r.reason.find("the report of the calibrated house (calibrated) has been written "
                            "to printout-calibrated.txt"),
              std::string::npos)
        << r.reason;
    // the calibrated report is the library's, of the calibrated house
    const thermopt::calibration c =
        library_calibration(thermopt::default_answers, 0, thermopt::default_calibration_options);
    ASSERT_EQ(c.grade, thermopt::calibration_grade::calibrated);
    thermopt::audit_result house = {};
    thermopt::audit_calibrated(c, thermopt::default_prices, house);
    static char text[thermopt::report_capacity];
    const int n = thermopt::render_report(house, text, sizeof text);
    ASSERT_GT(n, 0);
    EXPECT_EQ(read_file("printout-calibrated.txt"), std::string(text, static_cast<std::size_t>(n)));
    // the page is of the calibrated house, its plan on the calibrated figures
    static thermopt::work_plan plan;
    thermopt::make_plan(house, {thermopt::default_economics, c.savings_scale}, plan);
    static char page[thermopt::page_capacity];
    const int p = thermopt::render_page(house, plan, &c, page, sizeof page);
    ASSERT_GT(p, 0);
    const std::string shown = read_file("page.html");
    EXPECT_EQ(shown, std::string(page, static_cast<std::size_t>(p)));
    // with its section of the bills: the record in words, the chart and the table
    EXPECT_NE(shown.find("<section><h2>Your bills</h2><p>Calibration: calibrated: "),
              std::string::npos);
    EXPECT_NE(shown.find("<p>Your bills suggest drafts 3, not 2.</p>"), std::string::npos);
    EXPECT_NE(shown.find("<title>Your bills against the model</title>"), std::string::npos);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n') > 0, true);
    EXPECT_NE(shown.find("<tr><td class=\"nb\">2023-12-01</td><td class=\"nb\">2023-12-31</td>"
                         "<td class=\"n\">31</td>"),
              std::string::npos);

    // without --calibrated-report, no second report; drafts locked: another house
    ASSERT_EQ(std::remove("printout-calibrated.txt"), 0);
    const run_result locked = run({"--bills=" + house_bills, "--measured=drafts"});
    ASSERT_EQ(locked.status, 0) << locked.reason;
    EXPECT_FALSE(file_exists("printout-calibrated.txt"));
    EXPECT_EQ(locked.reason.find("suggest drafts"), std::string::npos) << locked.reason;
    EXPECT_TRUE(file_exists("printout.txt"));
}

TEST_F(Bills, RefusedBillsExitOneAndNothingIsWritten) {
    const std::string good = read_file(house_bills);
    const std::string header = "start,end,quantity,unit,hdd65,estimated\n";
    struct refusal_case {
        const char* what;
        std::string file;
        bool after_screens;  // the unit against the fuel
        const char* message;
    };
    const refusal_case cases[] = {
        {"overlap",
         header + "2024-01-01,2024-02-01,50,therms,,\n2024-01-20,2024-02-20,50,therms,,\n", false,
         "bills.csv:3: the bill overlaps the bill of line 2"},
        {"backwards", header + "2024-02-01,2024-01-01,50,therms,,\n", false,
         "bills.csv:2: the bill runs backwards"},
        {"negative", header + "2024-01-01,2024-02-01,-5,therms,,\n", false,
         "bills.csv:2: the bill's quantity -5 is negative"},
        {"over 100 therms a day", header + "2024-01-01,2024-02-01,3500,therms,,\n", false,
         "bills.csv:2: the bill's 3500 therms over 31 days is the heat of 113 therms a day"},
        {"wood", header + "2024-01-01,2024-02-01,2,cords,,\n", false,
         "bills.csv:2: column unit: 'cords' is of wood, in cords, whose bills are not read"},
        {"unit foreign to its fuel",
         "start,end,quantity,unit,fuel\n2024-01-01,2024-02-01,50,therms,electricity\n", false,
         "bills.csv:2: column unit: 'therms' is not a unit of electricity (kWh, MWh, kBtu, MBtu)"},
        {"no such fuel", "start,end,quantity,unit,fuel\n2024-01-01,2024-02-01,50,lbs,pellets\n",
         false, "bills.csv:2: column fuel: 'pellets' is not a fuel whose bills are read"},
        {"overlap within a fuel",
         "start,end,quantity,unit,fuel\n2024-01-01,2024-02-01,50,kWh,electricity\n"
         "2024-01-01,2024-02-01,50,therms,gas\n2024-01-15,2024-02-15,50,kWh,electricity\n",
         false, "bills.csv:4: the bill overlaps the bill of line 2"},
        {"beyond a double", header + "2024-01-01,2024-02-01,1e309,therms,,\n", false,
         "bills.csv:2: column quantity: '1e309' is not a finite number"},
        {"degree days beyond a double", header + "2024-01-01,2024-02-01,50,therms,-1e309,\n", false,
         "bills.csv:2: column hdd65: '-1e309' is not a finite number"},
        {"degree days above 130 a day", header + "2024-01-01,2024-02-01,50,therms,4031,\n", false,
         "bills.csv:2: the bill's degree days 4031 are more than 130 a day over its 31 days"},
        {"last estimated", header + "2024-01-01,2024-02-01,50,therms,,yes\n", false,
         "bills.csv:2: the last read is estimated"},
        {"no date", header + "2024-01-01,2024-02-30,50,therms,,\n", false,
         "bills.csv:2: column end: '2024-02-30' is not a date (YYYY-MM-DD)"},
        {"no unit", header + "2024-01-01,2024-02-01,50,litres,,\n", false,
         "bills.csv:2: column unit: 'litres' is not a unit of a bill"},
        {"not a number", header + "2024-01-01,2024-02-01,fifty,therms,,\n", false,
         "bills.csv:2: column quantity: 'fifty' is not a number"},
        {"estimated word", header + "2024-01-01,2024-02-01,5,therms,,maybe\n", false,
         "bills.csv:2: column estimated: 'maybe' is not yes or no"},
        {"header", "start,end,amount,unit\n", false, "bills.csv:1: unknown column 'amount'"},
        {"no quantity", "start,end,unit\n", false, "bills.csv:1: no column quantity"},
        {"id", "id,start,end,quantity,unit\n", false,
         "bills.csv:1: an id column, which only the bills of a batch have"},
        {"fields", header + "2024-01-01,2024-02-01,5\n", false,
         "bills.csv:2: 3 fields where the header has 6"},
        {"kWh for gas", header + "2024-01-01,2024-02-01,500,kWh,,\n", true,
         "bills.csv:2: the unit kWh is not one of gas, the house's fuel"},
        {"gallons for gas", "start,end,quantity,unit\n2024-01-01,2024-05-01,80,gal\n", true,
         "bills.csv:2: the unit gal is not one of gas"},
    };
    for (const refusal_case& c : cases) {
        write_file("bills.csv", c.file);
        const run_result r = run({"--bills=bills.csv", "--html=page.html"});
        EXPECT_EQ(r.status, 1) << c.what << ": " << r.reason;
        EXPECT_EQ(r.reason.rfind(std::string("thermopt: ") + c.message, 0), 0U)
            << c.what << ": " << r.reason;
        // the form is checked before any screen, the unit after them
        EXPECT_EQ(r.printed.find("SCREEN 1") != std::string::npos, c.after_screens) << c.what;
        EXPECT_FALSE(file_exists("printout.txt")) << c.what;
        EXPECT_FALSE(file_exists("page.html")) << c.what;
    }
    // a file that cannot be read is input that cannot be read
    const run_result missing = run({"--bills=absent.csv"});
    EXPECT_EQ(missing.status, 3);
    EXPECT_NE(missing.reason.find("thermopt: absent.csv: No such file or directory"),
              std::string::npos);
    // a file beyond 64 MiB is refused before it is read
    const int fd = open("large.csv", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, (64LL << 20) + 1), 0);
    close(fd);
    const run_result large = run({"--bills=large.csv"});
    EXPECT_EQ(large.status, 1);
    EXPECT_NE(large.reason.find("larger than 64 MiB"), std::string::npos) << large.reason;
    // and so is one that never ends, once 64 MiB of it are read
    write_file("houses.csv", "id\na\n");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--bills=/dev/zero"},
          std::vector<std::string>{"--batch=houses.csv", "--bills=/dev/zero"}}) {
        const run_result endless = run(args);
        EXPECT_EQ(endless.status, 1) << args.size();
        EXPECT_EQ(endless.reason, "thermopt: /dev/zero: the bills file is larger than 64 MiB\n");
        EXPECT_EQ(endless.printed, "");
    }
    // the built-in answers with too few bills: told, not refused
    write_file("bills.csv", good.substr(0, good.find("2023-05-01,2023-06")));
    const run_result few = run({"--bills=bills.csv"});
    EXPECT_EQ(few.status, 0);
    EXPECT_NE(few.reason.find("Calibration: not calibrated: too few bills"), std::string::npos)
        << few.reason;
}

// The bills read from any line ends (LF, CR LF, or CR alone as the old
// Mac OS wrote them) and from standard input give the same calibration as
// the file itself.
TEST_F(Bills, LineEndsAndStandardInput) {
    const run_result plain = run({"--bills=" + house_bills, "--calibrated-report"});
    ASSERT_EQ(plain.status, 0) << plain.reason;
    const std::string calibrated = read_file("printout-calibrated.txt");
    std::string text = read_file(house_bills);
    const struct {
        const char* name;
        const char* line_end;
    } ends[] = {{"CR LF", "\r\n"}, {"CR", "\r"}};
    for (const auto& e : ends) {
        std::string changed;
        for (const char c : text) {
            changed += c == '\n' ? std::string(e.line_end) : std::string(1, c);
        }
        write_file("bills.csv", changed);
        unlink("printout-calibrated.txt");
        const run_result r = run({"--bills=bills.csv", "--calibrated-report"});
        EXPECT_EQ(r.status, 0) << e.name << ": " << r.reason;
        EXPECT_EQ(r.reason, plain.reason) << e.name;
        EXPECT_EQ(read_file("printout-calibrated.txt"), calibrated) << e.name;
    }
    // a fault is named by its line, counted by CRs alone
    write_file("bills.csv",
               "start,end,quantity,unit\r2023-01-01,2023-02-01,10,therms\r"
               "2023-02-01,2023-03-01,x,therms\r");
    const run_result faulty = run({"--bills=bills.csv"});
    EXPECT_EQ(faulty.status, 1);
    EXPECT_EQ(faulty.reason, "thermopt: bills.csv:3: column quantity: 'x' is not a number\n");

    // - is standard input, which the screens then find at its end
    unlink("printout-calibrated.txt");
    const run_result piped = run({"--bills=-", "--calibrated-report"}, text);
    EXPECT_EQ(piped.status, 0) << piped.reason;
    EXPECT_EQ(piped.reason, plain.reason);
    EXPECT_EQ(read_file("printout-calibrated.txt"), calibrated);
    const run_result refused = run({"--bills=-"}, "start,end\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.reason.rfind("thermopt: standard input:1: no column quantity", 0), 0U)
        << refused.reason;
}

TEST_F(Bills, OptionsOfTheCalibration) {
    struct usage_case {
        std::vector<std::string> args;
        const char* message;
    };
    const usage_case cases[] = {
        {{"--ccf-therms=1.02"}, "need --bills"},
        {{"--calibrated-report"}, "need --bills"},
        {{"--bills=" + house_bills, "--ccf-therms=2"}, "--ccf-therms: 2 is outside 0.8 to 1.3"},
        {{"--bills=" + house_bills, "--ccf-therms=x"}, "--ccf-therms: 'x' is not a number"},
        {{"--bills=" + house_bills, "--normal-hdd65=50"}, "--normal-hdd65: 50 is outside 100"},
        {{"--bills=" + house_bills, "--measured=drafts,draft"},
         "--measured: 'draft' is no answer's field"},
        {{"--bills=" + house_bills, "--batch=-", "--calibrated-report"},
         "--calibrated-report cannot be used with --batch"},
        {{"--bills=" + house_bills, "--calibrated-report=printout.txt"},
         "the report printout.txt and --calibrated-report printout.txt name one file"},
    };
    for (const usage_case& c : cases) {
        const run_result r = run(c.args);
        EXPECT_EQ(r.status, 64) << c.message << ": " << r.reason;
        EXPECT_NE(r.reason.find(c.message), std::string::npos) << r.reason;
        EXPECT_FALSE(file_exists("printout.txt"));
    }
    // the house's normal: the dollar figures scaled to it, the answers not
    const run_result r = run({"--bills=" + house_bills, "--normal-hdd65=5490"});
    ASSERT_EQ(r.status, 0) << r.reason;
    EXPECT_NE(r.reason.find("Your bills suggest drafts 3, not 2."), std::string::npos);
    EXPECT_NE(r.reason.find("scaled by the house's normal 5490 degree days over the zone's 6100"),
              std::string::npos)
        << r.reason;
}

// The batch: each house its bills by id, the columns the library's record.
TEST_F(Bills, BatchRowsTakeTheirOwnBills) {
    const std::string houses =
        "id,fuel_type,heat_type,storm_window_percent,normal_hdd65\n"
        "drafty,2,2,99,\n"
        "oil,4,2,99,\n"
        "electric,3,4,99,5000\n"
        "unbilled,2,2,99,\n"
        "wrong,2,2,99,50\n";
    write_file("houses.csv", houses);
    const run_result r = run({"--batch=houses.csv", "--bills=" + bills_dir + "/houses.csv"}, "");
    EXPECT_EQ(r.status, 1) << r.reason;
    const std::vector<std::string> lines = lines_of(r.printed);
    ASSERT_EQ(lines.size(), 6U) << r.printed;
    const std::vector<std::string> header = fields_of(lines[0]);
    const int first_column = thermopt::result_column_named("calibration");
    // the row's line, id and status before the result's columns
    const std::size_t first = 3 + static_cast<std::size_t>(first_column);
    ASSERT_GT(header.size(), first);
    EXPECT_EQ(header[first], "calibration");
    for (int house = 0; house < 3; ++house) {
        thermopt::link given = thermopt::default_answers;
        given.fuel_type = static_cast<std::int16_t>(house == 0 ? 2 : house == 1 ? 4 : 3);
        given.heat_type = static_cast<std::int16_t>(house == 2 ? 4 : 2);
        thermopt::calibration_options options = thermopt::default_calibration_options;
        options.normal_hdd65 = house == 2 ? 5000.0 : 0.0;
        const thermopt::calibration c = library_calibration(given, house, options);
        const std::vector<std::string> row = fields_of(lines[static_cast<std::size_t>(house) + 1]);
        ASSERT_EQ(row.size(), header.size());
        EXPECT_EQ(row[2], "ok");
        // the audit's columns are of the calibrated house
        thermopt::audit_result a = {};
        thermopt::audit_calibrated(c, thermopt::default_prices, a);
        const thermopt::result_sources sources = {&a, nullptr, &c};
        for (int k = 0; k < thermopt::calibration_column_count; ++k) {
            const thermopt::result_column& col = thermopt::result_columns[first_column + k];
            const std::string& cell = row[first + static_cast<std::size_t>(k)];
            if (col.text != nullptr) {
                char text[thermopt::column_text_capacity];
                col.text(sources, text, sizeof text);
                EXPECT_EQ(cell, text) << col.name << " of house " << house;
            } else if (std::isnan(col.read(sources))) {
                EXPECT_EQ(cell, "") << col.name;
            } else {
                // the same double, to the bit
                EXPECT_EQ(std::strtod(cell.c_str(), nullptr), col.read(sources))
                    << col.name << " of house " << house;
            }
        }
        double figures[thermopt::result_column_count];
        thermopt::read_columns(sources, figures);
        EXPECT_EQ(std::strtod(row[3 + 5].c_str(), nullptr), figures[5]) << "seasonal cost";
    }
    EXPECT_EQ(fields_of(lines[4])[first], "not calibrated");
    EXPECT_EQ(fields_of(lines[5])[2], "invalid");
    EXPECT_NE(r.reason.find("houses.csv:6: column normal_hdd65: 50 is outside 100 to 20000"),
              std::string::npos)
        << r.reason;

    // a house's refused bills make its row invalid, named by their file and line
    write_file("bills.csv",
               "id,start,end,quantity,unit\n"
               "drafty,2024-01-01,2024-02-01,50,therms\n"
               "oil,2024-01-01,2024-02-01,50,therms\n"
               "drafty,2024-01-15,2024-02-15,50,therms\n");
    const run_result refused =
        run({"--batch=houses.csv", "--bills=bills.csv", "--hpxml-out-dir=docs"}, "");
    EXPECT_EQ(refused.status, 1);
    // an invalid row has no HPXML document, though its answers passed
    EXPECT_EQ(thermopt_test::directory_listing("docs"), "electric.xml\nunbilled.xml\n");
    const std::vector<std::string> refused_lines = lines_of(refused.printed);
    ASSERT_EQ(refused_lines.size(), 6U);
    EXPECT_EQ(fields_of(refused_lines[1])[2], "invalid");
    EXPECT_EQ(fields_of(refused_lines[2])[2], "invalid");
    EXPECT_NE(refused.reason.find(
                  "houses.csv:2: bills bills.csv:4: the bill overlaps the bill of line 2"),
              std::string::npos)
        << refused.reason;
    EXPECT_NE(refused.reason.find("houses.csv:3: bills bills.csv:3: the unit therms is not one "
                                  "of oil"),
              std::string::npos)
        << refused.reason;

    // the batch's own faults of the bills
    write_file("plain.csv", "drafts\n2\n");
    const run_result no_id = run({"--batch=plain.csv", "--bills=bills.csv"}, "");
    EXPECT_EQ(no_id.status, 64);
    EXPECT_NE(no_id.reason.find("no id column to find each house's bills by"), std::string::npos);
    write_file("normal.csv", "id,normal_hdd65\na,5000\n");
    const run_result normal = run({"--batch=normal.csv"}, "");
    EXPECT_EQ(normal.status, 64);
    EXPECT_NE(normal.reason.find("column 'normal_hdd65' needs --bills"), std::string::npos);
    write_file("bare.csv", "start,end,quantity,unit\n");
    const run_result bare = run({"--batch=houses.csv", "--bills=bare.csv"}, "");
    EXPECT_EQ(bare.status, 1);
    EXPECT_NE(
        bare.reason.find("bare.csv:1: no id column to give each house of the batch its bills"),
        std::string::npos)
        << bare.reason;
    EXPECT_EQ(bare.printed, "");
}

// A batch's houses find their bills wherever their rows lie in the file
// (together, spread over it among blank lines, under ids of the same hash)
// and however the file comes (read again from disk, through a pipe, in CR
// line ends): the same rows, the same messages.
TEST_F(Bills, BatchBillsWhereverTheirRowsLie) {
    const std::string houses =
        "id,fuel_type,heat_type,storm_window_percent,normal_hdd65\n"
        "drafty,2,2,99,\n"
        "oil,4,2,99,\n"
        "electric,3,4,99,5000\n"
        "unbilled,2,2,99,\n"
        "wrong,2,2,99,50\n";
    write_file("houses.csv", houses);
    const std::string grouped = read_file(bills_dir + "/houses.csv");
    write_file("bills.csv", grouped);
    const run_result want = run({"--batch=houses.csv", "--bills=bills.csv"}, "");
    ASSERT_EQ(want.status, 1) << want.reason;
    ASSERT_EQ(lines_of(want.printed).size(), 6U) << want.printed;
    // each house's rows one after another's, blank lines between
    const std::vector<std::string> rows = lines_of(grouped);
    std::string spread = rows[0] + "\n";
    for (std::size_t i = 0; i < 12; ++i) {
        for (std::size_t house = 0; house < 3; ++house) {
            spread += rows[1 + house * 12 + i] + (i % 5 == 0 ? "\n\n" : "\n");
        }
    }
    ASSERT_EQ(rows.size(), 37U);
    std::string cr = grouped;
    for (char& c : cr) {
        c = c == '\n' ? '\r' : c;
    }
    // glbvs and yacxa share their hash, by which the runs are found
    const auto renamed = [](std::string text) {
        text = std::regex_replace(text, std::regex("drafty"), "glbvs");
        return std::regex_replace(text, std::regex("oil,"), "yacxa,");
    };
    struct source_case {
        const char* what;
        std::string houses;
        std::string bills;
        bool piped;
    };
    const source_case cases[] = {
        {"spread over the file", houses, spread, false},
        {"through a pipe", houses, grouped, true},
        {"spread, through a pipe", houses, spread, true},
        {"CR line ends", houses, cr, false},
        {"ids of one hash, spread", renamed(houses), renamed(spread), false},
    };
    for (const source_case& c : cases) {
        write_file("these.csv", c.houses);
        write_file("bills.csv", c.bills);
        run_result got;
        if (c.piped) {
            run_options o;
            o.shell_command = "cat bills.csv | \"$THERMOPT\" --batch=these.csv --bills=-";
            got = run_program(o);
        } else {
            got = run({"--batch=these.csv", "--bills=bills.csv"}, "");
        }
        EXPECT_EQ(got.status, want.status) << c.what << ": " << got.reason;
        EXPECT_EQ(got.printed, c.houses == houses ? want.printed : renamed(want.printed)) << c.what;
        EXPECT_EQ(std::regex_replace(got.reason, std::regex("these"), "houses"), want.reason)
            << c.what;
    }
    // a fault in a house's second run is named by its line, as the
    // refused bills above are
    write_file("bills.csv", spread + "drafty,2024-01-01,2024-02-01,-3,therms,,\n");
    const run_result refused = run({"--batch=houses.csv", "--bills=bills.csv"}, "");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(fields_of(lines_of(refused.printed)[1])[2], "invalid");
    EXPECT_NE(refused.reason.find("houses.csv:2: bills bills.csv:" +
                                  std::to_string(lines_of(spread).size() + 1) + ": "),
              std::string::npos)
        << refused.reason;
}

}  // namespace

namespace {

// The macro is joined to the text after it as two adjacent literals, which works only while it
// expands to a string literal.
const std::string hpxml_dir = THERMOPT_GOLDEN_DIR "/../hpxml";

// What an HPXML document says that the answers cannot: a blower-door figure
// locks the drafts, a heat pump is priced at its own seasonal COP, propane's gallons are
// propane's.
TEST_F(Bills, WhatAnHpxmlDocumentSays) {
    const run_result measured =
        run({"--hpxml=" + hpxml_dir + "/house.xml", "--bills=" + house_bills});
    ASSERT_EQ(measured.status, 0) << measured.reason;
    EXPECT_NE(measured.reason.find("Calibration: calibrated"), std::string::npos);
    EXPECT_EQ(measured.reason.find("suggest drafts"), std::string::npos) << measured.reason;

    // a heat pump is priced at its seasonal COP, so that its bills calibrate
    // it: the sample's by its HSPF, cathedral.xml's, with no rating, at the
    // default COPs
    const run_result rated = run({"--hpxml=" + hpxml_dir + "-bills/1_electricity_ashp.xml"});
    ASSERT_EQ(rated.status, 0) << rated.reason;
    EXPECT_NE(rated.reason.find("Calibration: scaled:"), std::string::npos) << rated.reason;
    EXPECT_NE(rated.reason.find("Model to bills: 1.622 as given"), std::string::npos)
        << rated.reason;
    EXPECT_NE(rated.reason.find("a heat pump, as electric heat at HSPF 8.5, its COPs times 0.977"),
              std::string::npos)
        << rated.reason;
    std::string kwh = "start,end,quantity,unit\n";
    for (int m = 1; m <= 12; ++m) {
        char row[64];
        (void)std::snprintf(row, sizeof row, "2024-%02d-01,%04d-%02d-01,%d,kWh\n", m,
                            m == 12 ? 2025 : 2024, m == 12 ? 1 : m + 1,
                            m <= 3 || m >= 11 ? 1500 : 400);
        kwh += row;
    }
    write_file("kwh.csv", kwh);
    const run_result pump = run({"--hpxml=" + hpxml_dir + "/cathedral.xml", "--bills=kwh.csv"});
    ASSERT_EQ(pump.status, 0) << pump.reason;
    EXPECT_EQ(pump.reason.find("heats with a heat pump"), std::string::npos) << pump.reason;
    EXPECT_EQ(pump.reason.find("Calibration: not calibrated"), std::string::npos) << pump.reason;
    EXPECT_NE(pump.reason.find("a heat pump, as electric heat at the default COPs (no HSPF)"),
              std::string::npos)
        << pump.reason;

    write_file("gallons.csv",
               "start,end,quantity,unit\n2024-01-01,2024-04-01,300,gal\n"
               "2024-04-01,2025-01-01,400,gal\n");
    const run_result propane =
        run({"--hpxml=" + hpxml_dir + "/several.xml", "--building=main", "--bills=gallons.csv"});
    ASSERT_EQ(propane.status, 0) << propane.reason;
    EXPECT_NE(propane.reason.find("Bills: 2 of propane over 366 days, 700 gal in all."),
              std::string::npos)
        << propane.reason;
}

}  // namespace

namespace {

// house.xml with the bills of house.csv as its Consumption: each bill a
// ConsumptionDetail, its degree days in thermopt's extension, where `hdd65`.
std::string document_with_bills(bool hdd65, const char* unit = "therms") {
    // The bills are built as text and put into house.xml, so the document differs from the
    // original only by its Consumption. The unit can be changed to test a refusal, while the fuel
    // stays natural gas.
    std::string document = read_file(hpxml_dir + "/house.xml");
    std::string consumption =
        "  <Consumption>\n    <BuildingID idref=\"house\"/>\n    <CustomerID/>\n"
        "    <ConsumptionDetails>\n      <ConsumptionInfo>\n        <UtilityID/>\n"
        "        <ConsumptionType><Energy><FuelType>natural gas</FuelType><UnitofMeasure>" +
        std::string(unit) + "</UnitofMeasure></Energy></ConsumptionType>\n";
    const std::vector<std::string> rows = lines_of(read_file(house_bills));
    for (std::size_t r = 1; r < rows.size(); ++r) {
        // house.csv has no id, so f[0] to f[2] are start, end and quantity, and f[4] the degree
        // days. They are copied as text and never turned into numbers, so the program reads the
        // same digits by either route. The estimated column is left out.
        const std::vector<std::string> f = fields_of(rows[r]);
        consumption += "        <ConsumptionDetail><Value>" + f[2] + "</Value><StartDateTime>" +
                       f[0] + "T00:00:00</StartDateTime><EndDateTime>" + f[1] +
                       "T00:00:00</EndDateTime>";
        if (hdd65) {
            // The prefix t is declared on the element itself, so the rest of the document need not
            // know it.
            consumption += "<extension><t:hdd65 xmlns:t=\"urn:x-thermopt:hpxml:1\">" + f[4] +
                           "</t:hdd65></extension>";
        }
        consumption += "</ConsumptionDetail>\n";
    }
    consumption += "      </ConsumptionInfo>\n    </ConsumptionDetails>\n  </Consumption>\n";
    // The block goes in just before the last closing tag of the root. If the tag were not found,
    // insert would throw instead of giving a broken document.
    document.insert(document.rfind("</HPXML>"), consumption);
    return document;
}

// The calibration's lines of a run's standard error.
std::string calibration_lines(const std::string& told) {
    // The text runs from "Calibration: " to the program's next "thermopt: " prefix, or to the end
    // where none follows, as substr cuts an overlong count. Without a calibration the result is
    // empty.
    const auto start = told.find("Calibration: ");
    const auto end = told.find("thermopt: ", start);
    return start == std::string::npos ? "" : told.substr(start, end - start);
}

// An HPXML document's Consumption gives the same calibration as the same
// bills in a file, by the same route: detailed with thermopt's degree days,
// simplified without them; a bill it cannot read is refused by its line.
TEST_F(Bills, AnHpxmlDocumentsConsumption) {
    write_file("bills.xml", document_with_bills(true));
    const run_result from_document = run({"--hpxml=bills.xml"});
    ASSERT_EQ(from_document.status, 0) << from_document.reason;
    const run_result from_file =
        run({"--hpxml=" + hpxml_dir + "/house.xml", "--bills=" + house_bills});
    ASSERT_EQ(from_file.status, 0) << from_file.reason;
    EXPECT_NE(calibration_lines(from_document.reason), "");
    EXPECT_EQ(calibration_lines(from_document.reason), calibration_lines(from_file.reason));
    EXPECT_NE(from_document.reason.find("(a fit of 12 bills"), std::string::npos);

    write_file("bills.xml", document_with_bills(false));
    const run_result simplified = run({"--hpxml=bills.xml"});
    ASSERT_EQ(simplified.status, 0) << simplified.reason;
    EXPECT_NE(simplified.reason.find("not every bill gives its degree days"), std::string::npos)
        << simplified.reason;

    // a bill it cannot read: the audit is written, not calibrated, the line named
    write_file("bills.xml", document_with_bills(false, "litres"));
    ASSERT_EQ(std::remove("printout.txt"), 0);
    const run_result refused = run({"--hpxml=bills.xml"});
    EXPECT_EQ(refused.status, 0) << refused.reason;
    const std::string document = read_file("bills.xml");
    const long unit_line =
        1 + std::count(document.begin(), document.begin() + document.find("litres"), '\n');
    EXPECT_NE(refused.reason.find("thermopt: bills.xml:" + std::to_string(unit_line) +
                                  ": the UnitofMeasure is not a unit of gas: \"litres\": the "
                                  "house is not calibrated"),
              std::string::npos)
        << refused.reason;
    EXPECT_NE(refused.reason.find("Calibration: not calibrated: the bill of line " +
                                  std::to_string(unit_line) + " is malformed"),
              std::string::npos)
        << refused.reason;
    EXPECT_NE(refused.printed.find("SCREEN 1"), std::string::npos);
    EXPECT_TRUE(file_exists("printout.txt"));
}

}  // namespace

namespace {

// The bills as real meters make them, through --bills and the batch: a
// short read merged and said, bills of another fuel reported, and only
// other fuels' bills not calibrated, with the reason.
TEST_F(Bills, ShortReadsAndOtherFuelsThroughTheFileAndTheBatch) {
    std::string split = read_file(house_bills);
    // February's read split at a meter change on the 25th
    split.replace(split.find("2023-02-01,2023-03-01,"), std::strlen("2023-02-01,2023-03-01,"),
                  "2023-02-01,2023-02-25,");
    split.insert(split.find("2023-03-01,2023-04-01"), "2023-02-25,2023-03-01,10,therms,,no\n");
    write_file("split.csv", split);
    const run_result merged = run({"--bills=split.csv"});
    ASSERT_EQ(merged.status, 0) << merged.reason;
    EXPECT_NE(merged.reason.find("A bill shorter than 10 days merged into the bill it touches: "
                                 "line 4 into 5. A meter change or a move-in is too short to "
                                 "fit alone."),
              std::string::npos)
        << merged.reason;
    // the count after the merge beside the count given
    EXPECT_NE(merged.reason.find("Bills: 12 of gas over 365 days, 1413 therms in all, of 13 "
                                 "given (merged or dropped as said below).\n"),
              std::string::npos)
        << merged.reason;

    // a year of electricity beside the gas, and electricity alone
    std::string both = "start,end,quantity,unit,hdd65,estimated,fuel\n";
    std::string electric = both;
    for (const std::string& row : lines_of(read_file(house_bills))) {
        if (row.rfind("start,", 0) == 0) {
            continue;
        }
        both += row + ",gas\n";
        const std::string dates = row.substr(0, 22);
        both += dates + "600,kWh,,no,electricity\n";
        electric += dates + "600,kWh,,no,electricity\n";
    }
    write_file("both.csv", both);
    write_file("electric.csv", electric);
    const run_result two = run({"--bills=both.csv"});
    ASSERT_EQ(two.status, 0) << two.reason;
    EXPECT_NE(two.reason.find("Calibration: calibrated:"), std::string::npos) << two.reason;
    EXPECT_NE(two.reason.find("Yearly use by the bills: gas 1403 therms (140280 kBtu), "
                              "electricity 7200 kWh (24567 kBtu); all fuels 164847 kBtu."),
              std::string::npos)
        << two.reason;
    const run_result other =
        run({"--bills=electric.csv", "--calibrated-report=cal.txt", "--html=page.html"});
    ASSERT_EQ(other.status, 0) << other.reason;
    EXPECT_NE(other.reason.find("Calibration: not calibrated: the bills are of electricity; the "
                                "house heats with gas."),
              std::string::npos)
        << other.reason;
    EXPECT_EQ(read_file("cal.txt"), read_file("printout.txt"));
    // the page's table of the yearly use by fuel
    const std::string page = read_file("page.html");
    EXPECT_NE(page.find("<caption>Yearly use by fuel, from the bills</caption>"),
              std::string::npos);
    EXPECT_NE(page.find("<tr><th scope=\"row\">electricity</th><td class=\"n\">365</td><td "
                        "class=\"n\">7,200 kWh</td><td class=\"n\">24,567</td></tr>"),
              std::string::npos);

    // the batch: the columns of each fuel's yearly use, and a row of only
    // other fuels' bills not calibrated
    std::string batch_bills = "id," + lines_of(both)[0] + "\n";
    for (const std::string& row : lines_of(both)) {
        if (row.rfind("start,", 0) != 0) {
            batch_bills += "both," + row + "\n";
        }
    }
    for (const std::string& row : lines_of(electric)) {
        if (row.rfind("start,", 0) != 0) {
            batch_bills += "electric," + row + "\n";
        }
    }
    write_file("batch_bills.csv", batch_bills);
    write_file("houses.csv", "id,fuel_type\nboth,2\nelectric,2\n");
    const run_result batch = run({"--batch=houses.csv", "--bills=batch_bills.csv"}, "");
    ASSERT_EQ(batch.status, 0) << batch.reason;
    const std::vector<std::string> lines = lines_of(batch.printed);
    ASSERT_EQ(lines.size(), 3U);
    const std::vector<std::string> header = fields_of(lines[0]);
    const auto cell = [&](std::size_t line, const char* column) {
        const auto at = std::find(header.begin(), header.end(), column);
        EXPECT_NE(at, header.end()) << column;
        return fields_of(lines[line])[static_cast<std::size_t>(at - header.begin())];
    };
    // the calibration's columns end with the whole use
    const auto total = std::find(header.begin(), header.end(), "use_total_kbtu");
    ASSERT_NE(total, header.end());
    EXPECT_EQ(total - std::find(header.begin(), header.end(), "calibration"),
              thermopt::calibration_column_count - 1);
    EXPECT_NEAR(std::strtod(cell(1, "use_electricity_kbtu").c_str(), nullptr), 7200 * 3.41214,
                0.01);
    EXPECT_NEAR(std::strtod(cell(1, "use_total_kbtu").c_str(), nullptr),
                std::strtod(cell(1, "use_gas_kbtu").c_str(), nullptr) +
                    std::strtod(cell(1, "use_electricity_kbtu").c_str(), nullptr),
                1e-6);
    EXPECT_EQ(cell(1, "use_oil_kbtu"), "");
    EXPECT_EQ(cell(2, "calibration"), "not calibrated");
    EXPECT_EQ(cell(2, "use_gas_kbtu"), "");
    EXPECT_NE(cell(2, "use_electricity_kbtu"), "");
}

// --calibrated-report, --measured, --normal-hdd65 and --ccf-therms with an
// HPXML document's bills, as with --bills.
TEST_F(Bills, CalibrationOptionsWithAnHpxmlDocumentsBills) {
    write_file("bills.xml", document_with_bills(true));
    const run_result r = run({"--hpxml=bills.xml", "--calibrated-report=cal.txt",
                              "--measured=drafts", "--normal-hdd65=5490", "--ccf-therms=1.02"});
    ASSERT_EQ(r.status, 0) << r.reason;
    EXPECT_EQ(r.reason.find("suggest drafts"), std::string::npos) << r.reason;
    EXPECT_NE(r.reason.find("scaled by the house's normal 5490 degree days"), std::string::npos)
        << r.reason;
    EXPECT_TRUE(file_exists("cal.txt"));
    // a document without bills: not calibrated, its calibrated report the report
    const run_result none =
        run({"--hpxml=" + hpxml_dir + "/house.xml", "--calibrated-report=none.txt"});
    ASSERT_EQ(none.status, 0) << none.reason;
    EXPECT_NE(none.reason.find("Calibration: not calibrated: no bills were given."),
              std::string::npos)
        << none.reason;
    EXPECT_EQ(read_file("none.txt"), read_file("printout.txt"));
}

// What --hpxml-out writes with bills reads back to the same bills, the same
// calibration and the same report: the document's building is the
// calibrated house, its extension the answers as given where the bills
// changed any, so printout.txt (always of the answers as given), the
// calibration's lines and the calibrated report come out the same, for a
// house whose answers the bills changed and for one whose they did not.
TEST_F(Bills, WrittenWithBillsReadsBackTheSame) {
    write_file("as_given.csv",
               thermopt_test::bills_csv(thermopt_test::house_bills(thermopt::default_answers,
                                                                   thermopt::bill_fuel::gas, 1),
                                        nullptr, true));
    const struct {
        std::string bills;
        const char* changed;  // what the calibration says of the answers
        bool surveyed;        // the document holds the answers as given
    } cases[] = {
        {"as_given.csv", "with no answer changed", false},
        {house_bills, "with 1 answer changed", true},
    };
    // standard error but the lines that name the files written or read
    const auto calibration_lines = [](const std::string& told) {
        std::string kept;
        for (const std::string& line : lines_of(told)) {
            if (line.rfind("thermopt: ", 0) != 0) {
                kept += line + "\n";
            }
        }
        return kept;
    };
    for (const auto& c : cases) {
        const run_result first =
            run({"--bills=" + c.bills, "--hpxml-out=out.xml", "--calibrated-report=first.txt"});
        ASSERT_EQ(first.status, 0) << first.reason;
        EXPECT_NE(first.reason.find(c.changed), std::string::npos) << first.reason;
        const std::string printout = read_file("printout.txt");
        const std::string written = read_file("out.xml");
        EXPECT_EQ(written.find("<t:surveyed>") != std::string::npos, c.surveyed) << c.bills;
        const run_result again = run({"--hpxml=out.xml", "--hpxml-out=again.xml",
                                      "--calibrated-report=again.txt", "-o", "report.txt"});
        ASSERT_EQ(again.status, 0) << again.reason;
        // -o: the report of the answers as given goes there, not to printout.txt
        EXPECT_EQ(read_file("report.txt"), printout) << c.bills;
        EXPECT_EQ(read_file("again.txt"), read_file("first.txt")) << c.bills;
        EXPECT_NE(calibration_lines(first.reason), "");
        EXPECT_EQ(calibration_lines(again.reason), calibration_lines(first.reason)) << c.bills;
        // written back, the document keeps the answers as given
        EXPECT_EQ(read_file("again.xml").find("<t:surveyed>") != std::string::npos, c.surveyed)
            << c.bills;
    }
    // the bills themselves: the document's, read back, are the file's
    const std::string written = read_file("out.xml");
    static thermopt::hpxml_reading reading;
    ASSERT_TRUE(thermopt::read_hpxml(written.data(), written.size(), nullptr, reading));
    const thermopt::calibration from_file =
        library_calibration(thermopt::default_answers, 0, thermopt::default_calibration_options);
    ASSERT_EQ(reading.bills.count, 12);
    for (int i = 0; i < 12; ++i) {
        const thermopt::bill& b = reading.bills.bills[i];
        const thermopt::checked_bill& c = from_file.bills.bills[i];
        EXPECT_EQ(b.start, c.start) << i;
        EXPECT_EQ(b.end, c.end) << i;
        EXPECT_DOUBLE_EQ(b.quantity * 105505.6, c.kj) << i;
        EXPECT_EQ(b.hdd65, c.hdd65) << i;
    }
    // written back again, the document holds its bills once
    const std::string twice = read_file("again.xml");
    EXPECT_EQ(twice.find("<Consumption><BuildingID"), twice.rfind("<Consumption><BuildingID"));
}

}  // namespace
