// Audits in bulk: the built program with --batch, its input faults, its
// formats, and its figures against the report the screens give.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "support.h"
#include "thermopt/audit.h"
#include "thermopt/plan.h"
#include "utf8_check.h"

using thermopt_test::input_kind;
using thermopt_test::lines_of;
using thermopt_test::read_file;
using thermopt_test::run_options;
using thermopt_test::run_program;
using thermopt_test::run_result;
using thermopt_test::write_file;

namespace {

const std::string golden_dir = THERMOPT_GOLDEN_DIR;

class Batch : public thermopt_test::ScratchDirectory {};

run_result batch(const std::string& csv, std::vector<std::string> args = {}) {
    run_options options;
    options.typed = csv;
    options.args = {"--batch", "-"};
    options.args.insert(options.args.end(), args.begin(), args.end());
    return run_program(options);
}

// The fields of one output line, which the tests keep free of quotes.
std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    std::string::size_type at = 0;
    for (;;) {
        const auto comma = line.find(',', at);
        fields.push_back(line.substr(at, comma - at));
        if (comma == std::string::npos) {
            return fields;
        }
        at = comma + 1;
    }
}

// Every fault of an input, as a table: the status of each row, the messages
// on standard error, and the exit status.
TEST_F(Batch, InputFaults) {
    const std::string in = "standard input";
    const struct {
        const char* name;
        std::string csv;
        int status;
        std::vector<std::string> rows;  // line,[id,]status of each result row
        std::string reason;             // all of standard error
    } cases[] = {
        {"quoting",
         "id,daytime_temp\n\"a \"\"b\"\", c\",70\n\"multi\nline\",\" 71 \"\nx,72\n",
         0,
         {"2,\"a \"\"b\"\", c\",ok,", "3,\"multi\nline\",ok,", "5,x,ok,"},
         ""},
        {"CRLF line ends", "id,daytime_temp\r\na,70\r\nb,71\r\n", 0, {"2,a,ok,", "3,b,ok,"}, ""},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "daytime_temp\n70\n",
         0,
         {"2,ok,"},
         ""},
        {"blank lines", "\n\ndaytime_temp\n\n70\n\r\n\n71\n\n", 0, {"5,ok,", "8,ok,"}, ""},
        {"empty cells take the default",
         "id,daytime_temp,square_feet\na,,\nb, ,\t\n",
         0,
         {"2,a,ok,", "3,b,ok,"},
         ""},
        {"out of range",
         "id,daytime_temp,story_height,heating_zone\na,200,5,9\nb,70,1.5,2\n",
         1,
         {"2,a,out_of_range,", "3,b,ok,"},
         in + ":2: item 1, daytime temperature: 200 is outside 40 to 100\n" + in +
             ":2: item 16, story height: 5 is outside 1 to 4 whole stories\n" + in +
             ":2: item 17, heating zone: 9 is outside 1 to 6\n"},
        {"closed rooms take the whole house",
         "unheated_rooms,square_feet\n1,120\n2,241\n",
         1,
         {"2,out_of_range,", "3,ok,"},
         in + ":2: item 13, heated square feet: 1 closed room of 120 square feet takes the whole "
              "120 square feet\n"},
        {"huge numbers",
         "square_feet,heating_zone,daytime_temp\n1e39,-1e39,65.9\n",
         1,
         {"2,out_of_range,"},
         in + ":2: item 13, heated square feet: 32767 is outside 100 to 30000\n" + in +
             ":2: item 17, heating zone: -32768 is outside 1 to 6\n"},
        {"cells that are no number",
         "daytime_temp,fuel_type,drafts\nabc,2x,1e\n70,2,1\n",
         1,
         {"2,invalid,", "3,ok,"},
         in + ":2: column daytime_temp: 'abc' is not a number\n" + in +
             ":2: column fuel_type: '2x' is not a number\n" + in +
             ":2: column drafts: '1e' is not a number\n"},
        {"too many and too few fields",
         "id,daytime_temp\na,70,3\nb\nc,71\n",
         1,
         {"2,a,invalid,", "3,b,invalid,", "4,c,ok,"},
         in + ":2: 3 fields where the header has 2\n" + in +
             ":3: 1 fields where the header has 2\n"},
        {"a quote left open",
         "id,daytime_temp\na,70\n\"b,71\n",
         1,
         {"2,a,ok,", "3,\"b,71\n\",invalid,"},
         in + ":3: a quoted field is not closed\n"},
        {"text after a closing quote",
         "id\n\"a\"b\n",
         1,
         {"2,ab,invalid,"},
         in + ":2: a quoted field has text after its closing quote\n"},
        {"only a header", "id,daytime_temp\n", 0, {}, ""},
        {"an unknown column",
         "id,colour\na,red\n",
         64,
         {},
         "thermopt: " + in + ":1: unknown column 'colour'\n"},
        // a misspelling within two edits gets the nearest name, not one of three
        {"a column two edits from a name",
         "id,daytim_tmp\na,70\n",
         64,
         {},
         "thermopt: " + in + ":1: unknown column 'daytim_tmp'; did you mean 'daytime_temp'?\n"},
        {"a column one edit from a name",
         "id,gas_prices\na,1\n",
         64,
         {},
         "thermopt: " + in + ":1: unknown column 'gas_prices'; did you mean 'gas_price'?\n"},
        {"a column three edits from any name",
         "id,dytim_tmp\na,70\n",
         64,
         {},
         "thermopt: " + in + ":1: unknown column 'dytim_tmp'\n"},
        {"a repeated column",
         "daytime_temp, daytime_temp\n70,71\n",
         64,
         {},
         "thermopt: " + in + ":1: repeated column 'daytime_temp'\n"},
        {"an empty file", "", 64, {}, "thermopt: " + in + ": no header row naming the columns\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const run_result run = batch(c.csv);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.reason, c.reason);
        if (c.status == 64) {
            EXPECT_EQ(run.printed, "");
            continue;
        }
        // a row's start, which a multi-line id can take over more than one line
        std::string rest = run.printed.substr(run.printed.find('\n') + 1);
        for (const std::string& expected : c.rows) {
            EXPECT_EQ(rest.compare(0, expected.size(), expected), 0)
                << "expected " << expected << "\n in " << rest.substr(0, 80);
            const auto end = rest.find('\n', expected.size());
            rest = end == std::string::npos ? "" : rest.substr(end + 1);
        }
        EXPECT_EQ(rest, "");
    }
}

// The input that cannot be read, and output that cannot be written.
TEST_F(Batch, FilesThatFail) {
    run_options directory;
    directory.input = input_kind::directory;
    directory.args = {"--batch", "-"};
    run_result run = run_program(directory);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.reason, "thermopt: standard input: Is a directory\n");

    run_options missing;
    missing.args = {"--batch", "no-such.csv"};
    run = run_program(missing);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.reason, "thermopt: no-such.csv: No such file or directory\n");

    // -o replaces the file whole, or not at all
    write_file("houses.csv", "id\na\nb\n");
    write_file("results.csv", "earlier results\n");
    run_options to_file;
    to_file.args = {"--batch", "houses.csv", "-o", "results.csv"};
    run = run_program(to_file);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.printed, "");
    EXPECT_EQ(lines_of(read_file("results.csv")).size(), 3U);

    write_file("results.csv", "earlier results\n");
    to_file.file_size_limit = 100;
    run = run_program(to_file);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.reason, "thermopt: results.csv: cannot write: File too large\n");
    EXPECT_EQ(read_file("results.csv"), "earlier results\n");
    EXPECT_EQ(thermopt_test::directory_listing("."), "houses.csv\nresults.csv\n");

    // a name as long as a name may be, new and then replaced: its temporary
    // file's name is cut short to fit, and none is left behind
    const std::string longest = std::string(251, 'r') + ".csv";
    to_file.file_size_limit = RLIM_INFINITY;
    to_file.args = {"--batch", "houses.csv", "-o", longest};
    for (int round = 0; round < 2; ++round) {
        run = run_program(to_file);
        EXPECT_EQ(run.status, 0) << run.reason;
        EXPECT_EQ(lines_of(read_file(longest)).size(), 3U);
    }
    EXPECT_EQ(thermopt_test::directory_listing("."), "houses.csv\nresults.csv\n" + longest + "\n");
}

// Two rows whose ids make one document name in --hpxml-out-dir: the later
// is not written, and the message says how its id became the name.
TEST_F(Batch, DocumentNamesThatCollideSayHow) {
    const std::string long_id(200, 'h');
    const struct {
        const char* name;
        std::string first_id;
        std::string second_id;
        std::string file;
        std::string how;
    } cases[] = {
        {"ids cut", long_id + "-one", long_id + "-two", long_id + ".xml",
         "once its id is cut to its first 200 bytes"},
        {"id made safe", "a_b", "a/b", "a_b.xml", "once its id is made safe for a file name"},
        {"the other's made safe", "a/b", "a_b", "a_b.xml", "as this file system takes names"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system("rm -rf ./*"), 0);
        write_file("houses.csv", "id\n" + c.first_id + "\n" + c.second_id + "\n");
        run_options options;
        options.args = {"--batch=houses.csv", "--hpxml-out-dir=docs"};
        const run_result run = run_program(options);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.reason, "thermopt: docs/" + c.file +
                                  ": the document of line 3 has the name of line 2's, " + c.how +
                                  "; not written\n");
        EXPECT_EQ(thermopt_test::directory_listing("docs"), c.file + "\n");
    }
}

// A figure from the text of a report: what follows `label`, up to a blank
// or one of `ends`.
std::string after(const std::string& report, const std::string& label, const char* ends = "") {
    const auto at = report.find(label);
    if (at == std::string::npos) {
        return "";
    }
    const auto start = at + label.size();
    return report.substr(start, report.find_first_of(std::string(" \t\n") + ends, start) - start);
}

std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Houses drawn from every range, each audited at the screens and in the
// batch: every figure of the batch reads back to the report's, and the
// library renders the very same report.
TEST_F(Batch, AgreesWithTheScreens) {
    constexpr int houses = 240;
    std::string csv = "id";
    for (const thermopt::answer& a : thermopt::answers) {
        csv += std::string(",") + a.field;
    }
    csv += "\n";
    std::vector<thermopt::link> surveys;
    unsigned seed = 12345;
    const auto draw = [&](int lower, int upper) {
        seed = seed * 1103515245U + 12345U;
        return lower + static_cast<int>((seed >> 8) % static_cast<unsigned>(upper - lower + 1));
    };
    for (int h = 0; h < houses; ++h) {
        thermopt::link s = thermopt::default_answers;
        for (const thermopt::answer& a : thermopt::answers) {
            if (a.whole != nullptr) {
                s.*a.whole = static_cast<std::int16_t>(draw(a.lower, a.upper));
            } else {
                s.story_height = static_cast<float>(draw(2, 9)) / 2.0F;
            }
        }
        s.square_feet = static_cast<std::int16_t>(draw(800, 30000));
        surveys.push_back(s);
        csv += "h" + std::to_string(h);
        for (const thermopt::answer& a : thermopt::answers) {
            csv += "," + (a.whole != nullptr ? std::to_string(s.*a.whole)
                                             : formatted("%.1f", s.story_height));
        }
        csv += "\n";
    }
    const run_result run = batch(csv);
    ASSERT_EQ(run.status, 0) << run.reason;
    const std::vector<std::string> rows = lines_of(run.printed);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(houses + 1));
    const std::vector<std::string> names = fields_of(rows[0]);
    const auto figure = [&](const std::vector<std::string>& row, const std::string& name) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                return std::strtod(row[i].c_str(), nullptr);
            }
        }
        ADD_FAILURE() << "no column " << name;
        return 0.0;
    };

    for (int h = 0; h < houses; ++h) {
        SCOPED_TRACE("house " + std::to_string(h));
        const thermopt::link& s = surveys[static_cast<std::size_t>(h)];
        // the same answers typed at the screens, one screen after the other
        std::string typed;
        for (const thermopt::answer& a : thermopt::answers) {
            typed += std::to_string(a.item) + " " +
                     (a.whole != nullptr ? std::to_string(s.*a.whole)
                                         : formatted("%.1f", s.story_height)) +
                     "\n";
            if (a.item == 6 || a.item == 12 || a.item == 17) {
                typed += "C\n";
            }
        }
        unlink("printout.txt");
        run_options screens;
        screens.typed = typed;
        ASSERT_EQ(run_program(screens).status, 0);
        const std::string report = read_file("printout.txt");

        thermopt::audit_result result = {};
        thermopt::audit(s, result);
        char text[thermopt::report_capacity];
        ASSERT_GT(thermopt::render_report(result, text, sizeof text), 0);
        EXPECT_EQ(std::string(text), report);

        const std::vector<std::string> row = fields_of(rows[static_cast<std::size_t>(h + 1)]);
        ASSERT_EQ(row.size(), names.size());
        EXPECT_EQ(row[1], "h" + std::to_string(h));
        EXPECT_EQ(row[2], "ok");
        EXPECT_EQ(after(report, " square feet: \t"),
                  formatted("%.0f", figure(row, "net_square_feet")));
        EXPECT_EQ(after(report, "adjusted degree days: \t"),
                  formatted("%.0f", figure(row, "adjusted_degree_days")));
        EXPECT_EQ(after(report, "dollars per kilojoule: \t"),
                  formatted("%g", figure(row, "fuel_cost_per_kj")));
        EXPECT_NE(
            report.find("yearly usage\t\t" + formatted("%.4E", figure(row, "usage_ideal_kj")) +
                        "\t\t" + formatted("%.4E", figure(row, "usage_actual_kj"))),
            std::string::npos);
        EXPECT_EQ(after(report, "calculated to be\nabout $", "."),
                  formatted("%.0f", figure(row, "seasonal_cost_dollars")));
        EXPECT_EQ(after(report, "was found to\nbe "),
                  formatted("%.0f", figure(row, "insulation_integrity_percent")));
        const struct {
            const char* measure;
            const char* table_row;  // the loss table's row, or null
        } shown[] = {{"attic_insulation", "through the attic\t"},
                     {"wall_insulation", "through the walls\t"},
                     {"storm_windows", "through the windows\t"},
                     {"floor_insulation", "through the floor\t"},
                     {"caulk_and_seal", "infiltration\t\t"},
                     {"furnace_tune", nullptr},
                     {"setback_temp", nullptr}};
        int recommended = 0;
        for (const auto& m : shown) {
            const std::string name = m.measure;
            if (m.table_row != nullptr) {
                EXPECT_NE(report.find(std::string(m.table_row) +
                                      formatted("%.4E", figure(row, name + "_ideal_kj")) + "\t\t" +
                                      formatted("%.4E", figure(row, name + "_actual_kj"))),
                          std::string::npos)
                    << name;
            }
            if (figure(row, name + "_recommended") == 1.0) {
                ++recommended;
                // the paragraph quotes saving, cost and payback as the report rounds them
                EXPECT_NE(report.find("about " +
                                      formatted("%.0f", figure(row, name + "_saving_percent")) +
                                      " percent"),
                          std::string::npos)
                    << name;
                EXPECT_NE(
                    report.find(formatted("%.1f", figure(row, name + "_payback_years")) + " years"),
                    std::string::npos)
                    << name;
            }
        }
        // each recommendation quotes its saving; the no-retrofit paragraphs quote none
        EXPECT_EQ(thermopt_test::count_of(report, " percent from your"), recommended);
    }
}

// JSON Lines: the same names, numbers as numbers, verdicts as true or false,
// null for what a row that is not ok lacks, and its messages.
TEST_F(Batch, JsonLines) {
    const run_result run =
        batch("id,daytime_temp,drafts\n\"a\"\"\\\",65,2\nb,x,1\n", {"--format", "jsonl"});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> lines = lines_of(run.printed);
    ASSERT_EQ(lines.size(), 2U);
    for (const char* part :
         {"{\"line\":2,\"id\":\"a\\\"\\\\\",\"status\":\"ok\",\"net_square_feet\":2500,",
          "\"adjusted_degree_days\":6100,\"fuel_cost_per_kj\":5.7e-06,",
          "\"attic_insulation_recommended\":true,", "\"wall_insulation_recommended\":false,",
          "\"caulk_and_seal_cost_dollars\":75,", "\"errors\":[]}"}) {
        EXPECT_NE(lines[0].find(part), std::string::npos) << part;
    }
    for (const char* part :
         {"{\"line\":3,\"id\":\"b\",\"status\":\"invalid\",\"net_square_feet\":null,",
          "\"setback_temp_recommended\":null,",
          "\"errors\":[\"column daytime_temp: 'x' is not a number\"]}"}) {
        EXPECT_NE(lines[1].find(part), std::string::npos) << part;
    }
    // the CSV has the same columns, in the same order
    const std::vector<std::string> csv = fields_of(lines_of(batch("id\na\n").printed)[0]);
    std::string::size_type at = 0;
    for (const std::string& name : csv) {
        at = lines[0].find("\"" + name + "\":", at);
        EXPECT_NE(at, std::string::npos) << name;
    }
}

// The golden houses give the golden results, in both formats, byte for byte.
TEST_F(Batch, GoldenHousesGiveGoldenResults) {
    const std::string houses = read_file(golden_dir + "/houses.csv");
    const run_result csv = batch(houses);
    EXPECT_EQ(csv.status, 1);
    EXPECT_EQ(csv.printed, read_file(golden_dir + "/houses_results.csv"));
    const run_result jsonl = batch(houses, {"--format", "jsonl"});
    EXPECT_EQ(jsonl.printed, read_file(golden_dir + "/houses_results.jsonl"));
}

// Prices from the command line and from a row's own columns, against figures
// worked out from the default house's: a fuel price scales the seasonal cost
// and the paybacks, a measure's cost its own cost and payback.
TEST_F(Batch, PricesFromOptionsAndColumns) {
    const std::string header =
        "id,fuel_type,gas_price,electricity_price,caulk_and_seal_cost,"
        "attic_insulation_cost\n";
    const run_result run = batch(header +
                                     "default,,,,,\n"
                                     "gas,,1.45,,,\n"
                                     "electric,3,,0.18,,\n"
                                     "sealing,,,,150,\n"
                                     "attic,,,,,0.5\n"
                                     "run,2,,,,\n"
                                     "word,,abc,,,\n"
                                     "negative,,-1,,,\n"
                                     // every price's upper bound itself is accepted, and
                                     // a price of any length
                                     "upper,,100,10,100000,100\n"
                                     "long,,1.45" +
                                     std::string(70, '0') + ",,,\n",
                                 {"--oil-price=2", "--measure-cost=furnace_tune=120"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.reason,
              "standard input:8: column gas_price: 'abc' is not a number\n"
              "standard input:9: column gas_price: price of gas: -1 dollars a therm is outside "
              "0.01 to 100\n");
    const std::vector<std::string> lines = lines_of(run.printed);
    ASSERT_EQ(lines.size(), 11U);
    const std::vector<std::string> names = fields_of(lines[0]);
    const auto figure = [&](int line, const std::string& name) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                return std::strtod(fields_of(lines[static_cast<std::size_t>(line)])[i].c_str(),
                                   nullptr);
            }
        }
        ADD_FAILURE() << "no column " << name;
        return 0.0;
    };
    const double usage = figure(1, "usage_actual_kj");
    EXPECT_EQ(figure(1, "seasonal_cost_dollars"), usage * 5.7e-06);
    EXPECT_EQ(figure(2, "fuel_cost_per_kj"), 1.45 / 105505.6);
    EXPECT_EQ(figure(2, "seasonal_cost_dollars"), usage * (1.45 / 105505.6));
    EXPECT_EQ(figure(3, "fuel_cost_per_kj"), 0.18 / 3600.0);
    // the run's furnace tune-up price, on every row
    EXPECT_EQ(figure(1, "furnace_tune_cost_dollars"), 120.0);
    EXPECT_EQ(figure(6, "furnace_tune_cost_dollars"), 120.0);
    // a sealing job of twice the price pays back in twice the time
    EXPECT_EQ(figure(4, "caulk_and_seal_cost_dollars"), 150.0);
    EXPECT_EQ(figure(4, "caulk_and_seal_payback_years"),
              2.0 * figure(1, "caulk_and_seal_payback_years"));
    EXPECT_EQ(figure(4, "attic_insulation_payback_years"),
              figure(1, "attic_insulation_payback_years"));
    // attic insulation by the square foot of one story's floor
    const double floor_square_feet = 2500.0 / 2.5;
    EXPECT_NEAR(figure(5, "attic_insulation_cost_dollars"), floor_square_feet * 0.5, 1e-9);
    EXPECT_EQ(fields_of(lines[7])[2], "invalid");
    EXPECT_EQ(fields_of(lines[8])[2], "invalid");
    EXPECT_EQ(fields_of(lines[9])[2], "ok");
    EXPECT_EQ(figure(9, "fuel_cost_per_kj"), 100 / 105505.6);
    EXPECT_EQ(figure(9, "caulk_and_seal_cost_dollars"), 100000.0);
    EXPECT_EQ(figure(10, "fuel_cost_per_kj"), 1.45 / 105505.6);
}

// A row's price set and income band over the run's: the set's fuel prices,
// a fuel's own price (the row's column or the run's option) over it; the
// band or a typed rebate turns the rebates on; bad names make the row
// invalid, named.
TEST_F(Batch, PriceSetAndIncomeOfARow) {
    const thermopt::price_set& set = *thermopt::price_set_named("us-2022");
    struct row_case {
        const char* row;
        const char* options;  // "" for none, else one option
        double gas;           // the row's gas price, dollars per kJ; NaN: invalid
        double electricity;
        bool rebates;  // package_rebate_dollars is a number
    };
    const double built_in_gas = thermopt::default_prices.gas;
    const double built_in_electricity = thermopt::default_prices.electricity;
    const row_case cases[] = {
        {"plain,,,", "", built_in_gas, built_in_electricity, false},
        {"set,us-2022,,", "", set.gas, set.electricity, false},
        {"set and own gas,us-2022,,1.2", "", 1.2 / 105505.6, set.electricity, false},
        {"set and the run's gas,us-2022,,", "--gas-price=0.9", 0.9 / 105505.6, set.electricity,
         false},
        {"the run's set,,,", "--prices=us-2022", set.gas, set.electricity, false},
        {"low income,,low,", "", built_in_gas, built_in_electricity, true},
        {"the run's band,,,", "--income=high", built_in_gas, built_in_electricity, true},
        {"the run's typed rebate,,,", "--rebate=attic_insulation=100", built_in_gas,
         built_in_electricity, true},
        {"unknown set,us-1999,,", "", NAN, NAN, false},
        {"unknown band,,rich,", "", NAN, NAN, false},
    };
    for (const row_case& c : cases) {
        SCOPED_TRACE(c.row);
        std::vector<std::string> options;
        if (*c.options != '\0') {
            options.emplace_back(c.options);
        }
        const run_result run =
            batch(std::string("id,prices,income,gas_price\n") + c.row + "\n", options);
        const std::vector<std::string> lines = lines_of(run.printed);
        ASSERT_EQ(lines.size(), 2U) << run.reason;
        const std::vector<std::string> names = fields_of(lines[0]);
        const std::vector<std::string> row = fields_of(lines[1]);
        const auto cell = [&](const std::string& name) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (names[i] == name) {
                    return row[i];
                }
            }
            ADD_FAILURE() << "no column " << name;
            return std::string();
        };
        if (std::isnan(c.gas)) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(cell("status"), "invalid");
            EXPECT_NE(run.reason.find(std::strstr(c.row, "rich") != nullptr
                                          ? "standard input:2: column income: 'rich' is not "
                                            "low, moderate or high"
                                          : "standard input:2: column prices: unknown price set "
                                            "'us-1999' (us-2022)"),
                      std::string::npos)
                << run.reason;
            continue;
        }
        ASSERT_EQ(run.status, 0) << run.reason;
        EXPECT_DOUBLE_EQ(std::stod(cell("fuel_cost_per_kj")), c.gas);
        // the electricity price shows in a house on electricity: the same set
        const run_result electric = batch(
            std::string("id,prices,income,gas_price,fuel_type,heat_type\n") + c.row + ",3,4\n",
            options);
        const std::vector<std::string> electric_lines = lines_of(electric.printed);
        ASSERT_EQ(electric_lines.size(), 2U) << electric.reason;
        const std::vector<std::string> e_row = fields_of(electric_lines[1]);
        const std::vector<std::string> e_names = fields_of(electric_lines[0]);
        const auto at = std::find(e_names.begin(), e_names.end(), "fuel_cost_per_kj");
        ASSERT_NE(at, e_names.end());
        EXPECT_DOUBLE_EQ(std::stod(e_row[static_cast<std::size_t>(at - e_names.begin())]),
                         c.electricity);
        EXPECT_EQ(!cell("package_rebate_dollars").empty(), c.rebates);
        if (std::strstr(c.options, "--rebate") != nullptr) {
            EXPECT_EQ(cell("package_rebate_dollars"), "100");
        }
    }
}

// 300 random houses, each with economics of its own in some rows: every
// column of the plan is the library's to the bit, in CSV and JSON Lines.
TEST_F(Batch, WorkPlanColumnsAreTheLibrarysForRandomHouses) {
    std::mt19937 random(22);
    const auto pick = [&](int lower, int upper) {
        return std::uniform_int_distribution<int>(lower, upper)(random);
    };
    std::string csv = "id";
    for (const thermopt::answer& a : thermopt::answers) {
        csv += std::string(",") + a.field;
    }
    for (const thermopt::economic_item& e : thermopt::economic_items) {
        csv += std::string(",") + e.field;
    }
    csv += "\n";
    struct house {
        thermopt::link answers;
        thermopt::economics terms;
    };
    std::vector<house> houses;
    for (int n = 0; n < 300; ++n) {
        house h = {thermopt::default_answers, thermopt::default_economics};
        csv += std::to_string(n);
        for (const thermopt::answer& a : thermopt::answers) {
            const int value = a.item == 13 ? pick(800, 4000) : pick(a.lower, a.upper);
            if (a.whole != nullptr) {
                h.answers.*a.whole = static_cast<std::int16_t>(value);
            } else {
                h.answers.story_height = static_cast<float>(value);
            }
            csv += "," + std::to_string(value);
        }
        for (const thermopt::economic_item& e : thermopt::economic_items) {
            csv += ",";
            if (n % 2 == 1) {
                // a whole number of years, or a hundredth of the way along the range
                const double value =
                    e.whole ? pick(1, 50) : e.lower + (e.upper - e.lower) * pick(0, 100) / 100.0;
                h.terms.*e.value = value;
                char text[32];
                (void)std::snprintf(text, sizeof text, "%.17g", value);
                csv += text;
            }
        }
        csv += "\n";
        houses.push_back(h);
    }
    for (const char* format : {"csv", "jsonl"}) {
        const run_result run = batch(csv, {"--format", format});
        const std::vector<std::string> lines = lines_of(run.printed);
        const bool is_csv = std::strcmp(format, "csv") == 0;
        ASSERT_EQ(lines.size(), houses.size() + (is_csv ? 1 : 0)) << run.reason;
        const std::vector<std::string> names =
            is_csv ? fields_of(lines[0]) : std::vector<std::string>{};
        for (std::size_t n = 0; n < houses.size(); ++n) {
            thermopt::audit_result r;
            thermopt::audit(houses[n].answers, r);
            thermopt::work_plan p;
            thermopt::make_plan(r, {houses[n].terms, 1.0}, p);
            const thermopt::result_sources row = {&r, &p, nullptr};
            const std::string& line = lines[n + (is_csv ? 1 : 0)];
            const std::vector<std::string> cells =
                is_csv ? fields_of(line) : std::vector<std::string>{};
            for (int k = 0; k < thermopt::result_column_count; ++k) {
                const thermopt::result_column& c = thermopt::result_columns[k];
                std::string cell;
                if (is_csv) {
                    cell = cells[static_cast<std::size_t>(k) + 3];
                } else {
                    const std::string key = std::string("\"") + c.name + "\":";
                    const std::size_t at = line.find(key);
                    ASSERT_NE(at, std::string::npos) << c.name;
                    const std::size_t from = at + key.size();
                    std::size_t to = from;
                    if (line[from] == '"') {
                        to = line.find('"', from + 1) + 1;
                    } else {
                        to = line.find_first_of(",}", from);
                    }
                    cell = line.substr(from, to - from);
                }
                if (!r.valid) {
                    continue;
                }
                if (c.text != nullptr) {
                    char words[thermopt::column_text_capacity];
                    const int length = c.text(row, words, sizeof words);
                    const std::string want = length < 0 ? (is_csv ? "" : "null")
                                             : is_csv   ? std::string(words)
                                                        : "\"" + std::string(words) + "\"";
                    EXPECT_EQ(cell, want) << "house " << n << " " << c.name;
                } else if (!c.verdict) {
                    const double want = c.read(row);
                    if (std::isfinite(want)) {
                        EXPECT_EQ(std::strtod(cell.c_str(), nullptr), want)
                            << "house " << n << " " << c.name;
                    } else {
                        EXPECT_EQ(cell, is_csv ? "" : "null") << "house " << n << " " << c.name;
                    }
                }
            }
        }
    }
}

// An economic cell out of its range or no number makes its row invalid,
// named by its column; an empty one takes the run's value.
TEST_F(Batch, EconomicsColumnsOfARow) {
    const run_result run = batch(
        "id,discount_rate,attic_insulation_lifetime\n"
        "run,,\n"
        "own,20,\n"
        "long,,2.5\n"
        "word,x,\n",
        {"--discount-rate=0"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.reason,
              "standard input:4: column attic_insulation_lifetime: lifetime of attic insulation: "
              "2.5 years is not a whole number\n"
              "standard input:5: column discount_rate: 'x' is not a number\n");
    const std::vector<std::string> lines = lines_of(run.printed);
    ASSERT_EQ(lines.size(), 5U);
    const std::vector<std::string> names = fields_of(lines[0]);
    const auto cell = [&](int line, const std::string& name) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                return fields_of(lines[static_cast<std::size_t>(line)])[i];
            }
        }
        ADD_FAILURE() << "no column " << name;
        return std::string();
    };
    // no discounting: the package at the run's rate; at 20 % the attic is out
    EXPECT_EQ(cell(1, "package_measures"), "caulk_and_seal floor_insulation attic_insulation");
    EXPECT_EQ(cell(2, "package_measures"), "caulk_and_seal floor_insulation");
    EXPECT_EQ(cell(3, "status"), "invalid");
    EXPECT_EQ(cell(3, "package_measures"), "");
    EXPECT_EQ(cell(4, "status"), "invalid");
    EXPECT_EQ(cell(1, "warning"), "");
}

// The factor on the COPs of a heat pump the house has, as --hpxml-csv
// writes it: the row's heat priced at that heat pump's seasonal COP, no new
// heat pump offered; a factor only on electricity; bad ones named.
TEST_F(Batch, AHeatPumpTheHouseHasByItsFactor) {
    const run_result run = batch(
        "id,fuel_type,heat_type,heating_zone,heat_pump_cop_factor\n"
        "resistance,3,4,1,\n"
        "defaults,3,4,1,1\n"
        "better,3,4,1,1.4\n"
        "gas,2,5,1,1\n"
        "low,3,4,1,0.01\n"
        "word,3,4,1,x\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.reason,
              "standard input:6: column heat_pump_cop_factor: 0.01 is outside 0.05 to 20\n"
              "standard input:7: column heat_pump_cop_factor: 'x' is not a number\n");
    const std::vector<std::string> lines = lines_of(run.printed);
    ASSERT_EQ(lines.size(), 7U);
    const std::vector<std::string> names = fields_of(lines[0]);
    const auto cell = [&](int line, const std::string& name) {
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (names[i] == name) {
                return fields_of(lines[static_cast<std::size_t>(line)])[i];
            }
        }
        ADD_FAILURE() << "no column " << name;
        return std::string();
    };
    const auto cost = [&](int line) { return std::stod(cell(line, "seasonal_cost_dollars")); };
    thermopt::link house = thermopt::default_answers;
    house.fuel_type = 3;
    house.heat_type = 4;
    house.heating_zone = 1;
    thermopt::audit_result resistance;
    thermopt::audit(house, resistance);
    thermopt::prices costs = thermopt::default_prices;
    costs.heat_pump_cop_factor = 1.4;
    thermopt::audit_result better;
    thermopt::audit(house, costs, better);
    EXPECT_NEAR(cost(1), resistance.rows.yearly_usage.cost, 0.01);
    EXPECT_NEAR(cost(3), better.rows.yearly_usage.cost, 0.01);
    EXPECT_LT(cost(3), cost(2));
    EXPECT_LT(cost(2), cost(1));
    // resistance may take a heat pump; a house with one takes no other
    EXPECT_NE(cell(1, "heat_pump_sir"), "");
    EXPECT_EQ(cell(2, "heat_pump_sir"), "");
    // on gas the factor changes nothing
    thermopt::link gas = house;
    gas.fuel_type = 2;
    gas.heat_type = 5;
    thermopt::audit_result on_gas;
    thermopt::audit(gas, on_gas);
    EXPECT_DOUBLE_EQ(cost(4), on_gas.rows.yearly_usage.cost);
    EXPECT_EQ(cell(5, "status"), "invalid");
    EXPECT_EQ(cell(6, "status"), "invalid");
}

// A house whose losses add up to no heating need: the warning column, and
// no plan.
TEST_F(Batch, NoHeatingNeedIsFlagged) {
    const run_result run = batch(
        "daytime_temp,nighttime_temp,attic_insulation_inches,wall_insulation_inches,"
        "storm_window_percent,heat_type,furnace_age,drafts,square_feet,story_height,"
        "heating_zone\n56,50,18,1,72,3,3,4,4552,1,6\n",
        {"--format", "jsonl"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.printed.find("\"status\":\"ok\""), std::string::npos);
    EXPECT_NE(run.printed.find("\"package_measures\":null"), std::string::npos);
    EXPECT_NE(run.printed.find("\"package_sir\":null"), std::string::npos);
    EXPECT_NE(run.printed.find("\"warning\":\"no_heating_need\""), std::string::npos);
}

}  // namespace

namespace {

std::string repeated(const std::string& part, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += part;
    }
    return text;
}

const std::string houses = "id,daytime_temp\na,70\nb,71\n";

// Input and command lines as a hostile user would give them, one table: the
// exit (status or signal), the rows written (the start of each CSV row past
// the header, or parts of the JSON Lines, every line of which must be valid
// UTF-8), all of standard error, and the files the run leaves.
TEST_F(Batch, HostileInput) {
    const std::string in = "standard input";
    const std::string e_acute = "\xC3\xA9";
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string a_65536(65536, 'a');
    struct hostile_case {
        const char* name;
        run_options options;
        int status;
        int signal;
        std::vector<std::string> rows;  // CSV row starts, or JSON parts with --format jsonl
        std::string reason;
        std::vector<std::pair<std::string, std::string>> files;  // name, bytes after the run
    };
    const auto typed = [](std::string csv, std::vector<std::string> more = {}) {
        run_options o;
        o.typed = std::move(csv);
        o.args = {"--batch", "-"};
        o.args.insert(o.args.end(), more.begin(), more.end());
        return o;
    };
    const auto with_args = [](std::vector<std::string> args) {
        run_options o;
        o.args = std::move(args);
        return o;
    };
    const auto shell = [](std::string command) {
        run_options o;
        o.shell_command = std::move(command);
        return o;
    };
    const auto interrupted = [&](int sig) {
        run_options o = typed("id\na\n", {"-o", "results.csv"});
        o.interrupt = sig;
        o.interrupt_when_file = "results.csv.";
        return o;
    };
    const std::string unchanged = "\nthermopt: interrupted; results.csv is unchanged\n";
    const std::string try_help = "Try 'thermopt --help' for more information.\n";
    const std::string over_input = " would overwrite its input --batch ";
    std::vector<hostile_case> cases = {
        // more fields or bytes than a row may have: refused whole, the rest
        // of it skipped as reading it would go, quotes and line ends and all
        {"a header of 65 fields",
         typed("id" + std::string(64, ',') + "\na\n"),
         64,
         0,
         {},
         "thermopt: " + in + ":1: the header has more than 64 fields\n",
         {}},
        {"a header longer than 65536 bytes",
         typed("id" + a_65536 + "\na\n"),
         64,
         0,
         {},
         "thermopt: " + in + ":1: the header is longer than 65536 bytes\n",
         {}},
        {"a quote left open in the header",
         typed("\"id\na\n"),
         64,
         0,
         {},
         "thermopt: " + in + ":1: a quoted field is not closed\n",
         {}},
        {"a row of 65 fields, then a quoted line end",
         typed("id\n" + std::string(64, ',') + "\"a\nb\",c\nx\n"),
         1,
         0,
         {"2,,invalid,", "4,x,ok,"},
         in + ":2: the row has more than 64 fields\n",
         {}},
        {"a row of exactly 65536 bytes",
         typed("id\n" + a_65536 + "\n"),
         0,
         0,
         {"2," + a_65536 + ",ok,"},
         "",
         {}},
        {"a row of 65537 bytes, then a quoted line end",
         typed("id,daytime_temp\n" + a_65536 + "a,\"7\n0\"\ny,70\n"),
         1,
         0,
         {"2," + a_65536 + ",invalid,", "4,y,ok,"},
         in + ":2: the row is longer than 65536 bytes\n",
         {}},
        // the results may not go into the file they are read from
        {"-o names the input by a second hard link",
         with_args({"--batch", "houses.csv", "-o", "second.csv"}),
         64,
         0,
         {},
         "thermopt: -o second.csv" + over_input + "houses.csv\n" + try_help,
         {{"houses.csv", houses}}},
        {"-o names the input itself, JSON Lines",
         with_args({"--batch", "houses.csv", "-o", "houses.csv", "--format", "jsonl"}),
         64,
         0,
         {},
         "thermopt: -o houses.csv" + over_input + "houses.csv\n" + try_help,
         {{"houses.csv", houses}}},
        {"-o names a symbolic link to the input",
         with_args({"--batch", "houses.csv", "-o", "link.csv"}),
         64,
         0,
         {},
         "thermopt: -o link.csv" + over_input + "houses.csv\n" + try_help,
         {{"houses.csv", houses}}},
        {"standard output appends to the input",
         shell("\"$THERMOPT\" --batch houses.csv >> houses.csv"),
         64,
         0,
         {},
         "thermopt: standard output" + over_input + "houses.csv\n" + try_help,
         {{"houses.csv", houses}}},
        {"standard input appended to from standard output",
         shell("\"$THERMOPT\" --batch - < houses.csv >> houses.csv"),
         64,
         0,
         {},
         "thermopt: standard output" + over_input + "-\n" + try_help,
         {{"houses.csv", houses}}},
        {"the bills on standard input too",
         shell("\"$THERMOPT\" --batch - --bills=/dev/stdin < houses.csv"),
         64,
         0,
         {},
         "thermopt: --batch - and --bills /dev/stdin cannot share standard input\n" + try_help,
         {{"houses.csv", houses}}},
        // a record without end ends the batch where it starts, the rows
        // before it written
        {"a row running past 64 MiB without a line end",
         shell(
             "{ printf 'id\\na\\n'; head -c 67108900 /dev/zero; printf '\\nb\\n'; } 2>/dev/null | "
             "\"$THERMOPT\" --batch -"),
         3,
         0,
         {"2,a,ok,"},
         "thermopt: " + in +
             ":3: the row runs past 64 MiB without a line end; the batch ends "
             "there\n",
         {}},
        {"an endless header",
         with_args({"--batch", "/dev/zero"}),
         3,
         0,
         {},
         "thermopt: /dev/zero:1: the header runs past 64 MiB without a line end; the batch ends "
         "there\n",
         {}},
        // lines that end in CR alone, as the old Mac OS wrote them
        {"CR line ends",
         typed("id,daytime_temp\ra,70\r\rb,x\r"),
         1,
         0,
         {"2,a,ok,", "4,b,invalid,"},
         in + ":4: column daytime_temp: 'x' is not a number\n",
         {}},
        // an interrupt takes the temporary results away with it
        {"SIGINT while writing -o",
         interrupted(SIGINT),
         -1,
         SIGINT,
         {},
         unchanged,
         {{"results.csv", "earlier\n"}}},
        {"SIGTERM while writing -o",
         interrupted(SIGTERM),
         -1,
         SIGTERM,
         {},
         unchanged,
         {{"results.csv", "earlier\n"}}},
        {"SIGINT while rows are drawn on threads",
         [&] {
             run_options o = interrupted(SIGINT);
             o.args.insert(o.args.end(), {"--ranges", "--jobs=4"});
             return o;
         }(),
         -1,
         SIGINT,
         {},
         unchanged,
         {{"results.csv", "earlier\n"}}},
        {"SIGHUP while writing -o",
         interrupted(SIGHUP),
         -1,
         SIGHUP,
         {},
         "",
         {{"results.csv", "earlier\n"}}},
        // JSON Lines are UTF-8 whatever the bytes in: U+FFFD for each byte
        // that is no part of a character, text cut only between characters
        {"bytes that are no UTF-8, in JSON Lines",
         typed("id,daytime_temp\n\xFF\xFE,70\n\xC3,70\n\xED\xA0\x80,70\nd,x" +
                   repeated(e_acute, 40) + "\n",
               {"--format", "jsonl"}),
         1,
         0,
         {"{\"line\":2,\"id\":\"" + replacement + replacement + "\",\"status\":\"ok\"",
          "{\"line\":3,\"id\":\"" + replacement + "\",\"status\":\"ok\"",
          "{\"line\":4,\"id\":\"" + repeated(replacement, 3) + "\",\"status\":\"ok\"",
          "\"errors\":[\"column daytime_temp: 'x" + repeated(e_acute, 29) +
              "\xe2\x80\xa6' is not a number\"]"},
         in + ":5: column daytime_temp: 'x" + repeated(e_acute, 29) +
             "\xe2\x80\xa6' is not a number\n",
         {}},
        {"a row cut inside a character",
         typed("id\na" + repeated(e_acute, 32768) + "\n", {"--format", "jsonl"}),
         1,
         0,
         {"{\"line\":2,\"id\":\"a" + repeated(e_acute, 32767) + "\",\"status\":\"invalid\""},
         in + ":2: the row is longer than 65536 bytes\n",
         {}},
        {"a byte-order mark split across reads",
         shell("(printf '\\357'; sleep 0.3; printf '\\273\\277id\\na\\n') | \"$THERMOPT\" "
               "--batch -"),
         0,
         0,
         {"2,a,ok,"},
         "",
         {}},
        // control bytes of names and cells are shown escaped, and JSON Lines
        // escape them once, as JSON does
        {"control bytes in a column's name",
         typed("id\x1b]0;pwned\x07\na\n"),
         64,
         0,
         {},
         "thermopt: " + in + ":1: unknown column 'id\\x1b]0;pwned\\x07'\n",
         {}},
        {"control bytes in cells",
         typed("id,daytime_temp\na,2000" + std::string(1, '\0') + "\nb,\"7\r\"\nc\x1b[2J,x\n",
               {"--format", "jsonl"}),
         1,
         0,
         {"\"errors\":[\"column daytime_temp: '2000\\u0000' is not a number\"]",
          "\"errors\":[\"column daytime_temp: '7\\u000d' is not a number\"]",
          "\"id\":\"c\\u001b[2J\""},
         in + ":2: column daytime_temp: '2000\\0' is not a number\n" + in +
             ":3: column daytime_temp: '7\\r' is not a number\n" + in +
             ":4: column daytime_temp: 'x' is not a number\n",
         {}},
        // after a closing quote only a comma or a line end
        {"a CR after a closing quote",
         typed("id\n\"abc\"\rdef\n\"g\"\r\n"),
         1,
         0,
         {"2,\"abc\rdef\",invalid,", "3,g,ok,"},
         in + ":2: a quoted field has text after its closing quote\n",
         {}},
    };
#ifdef THERMOPT_CALL_LOG_SHIM
    run_options failing = typed("id\na\nb\nc,d\n");
    failing.environment = {"LD_PRELOAD=" THERMOPT_CALL_LOG_SHIM, "THERMOPT_READ_FAILS_AFTER=9"};
    cases.push_back({"a read error mid-file",
                     failing,
                     3,
                     0,
                     {"2,a,ok,", "3,b,ok,"},
                     "thermopt: standard input: Input/output error\n",
                     {}});
#endif
#ifdef THERMOPT_COMMAS
    // 2^31 and more commas, as many fields as an int can count and more,
    // streamed in: a header that runs past 64 MiB ends the batch there; a
    // row of nearly 64 MiB of commas is skipped at the speed of reading it
    cases.push_back(
        {"a header of 2^31 fields",
         shell("\"" THERMOPT_COMMAS "\" 2147483700 2>/dev/null | \"$THERMOPT\" --batch -"),
         3,
         0,
         {},
         "thermopt: " + in +
             ":1: the header runs past 64 MiB without a line end; the batch ends "
             "there\n",
         {}});
    cases.push_back({"a row of 2^26 fields",
                     shell("{ printf 'id\\n'; \"" THERMOPT_COMMAS
                           "\" 67108000; printf '\\nx\\n'; } | \"$THERMOPT\" --batch -"),
                     1,
                     0,
                     {"2,,invalid,", "3,x,ok,"},
                     in + ":2: the row has more than 64 fields\n",
                     {}});
#endif
    for (const hostile_case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(std::system("rm -f ./*"), 0);
        write_file("houses.csv", houses);
        ASSERT_EQ(link("houses.csv", "second.csv"), 0);
        ASSERT_EQ(symlink("houses.csv", "link.csv"), 0);
        write_file("results.csv", "earlier\n");
        const std::string before = thermopt_test::directory_listing(".");
        const run_result run = run_program(c.options);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.signal, c.signal);
        EXPECT_EQ(run.reason, c.reason);
        const bool json = std::find(c.options.args.begin(), c.options.args.end(), "jsonl") !=
                          c.options.args.end();
        if (c.status == 64) {
            EXPECT_EQ(run.printed, "");
        } else if (json) {
            for (const std::string& line : lines_of(run.printed)) {
                EXPECT_TRUE(thermopt_test::valid_utf8(line)) << line.substr(0, 200);
            }
            for (const std::string& part : c.rows) {
                EXPECT_NE(run.printed.find(part), std::string::npos) << part.substr(0, 200);
            }
        } else if (c.signal == 0) {
            std::string rest = run.printed.substr(run.printed.find('\n') + 1);
            for (const std::string& expected : c.rows) {
                EXPECT_EQ(rest.compare(0, expected.size(), expected), 0)
                    << "expected " << expected.substr(0, 80) << "\n in " << rest.substr(0, 80);
                const auto end = rest.find('\n', expected.size());
                rest = end == std::string::npos ? "" : rest.substr(end + 1);
            }
            EXPECT_EQ(rest, "");
        }
        for (const auto& [name, bytes] : c.files) {
            EXPECT_EQ(read_file(name), bytes) << name;
        }
        // no temporary file left, nothing else made
        EXPECT_EQ(thermopt_test::directory_listing("."), before);
    }
}

// Another user's writable file in a sticky directory (as /tmp is): the
// directory refuses the rename over it, so the results are copied into it in
// place, as opening it by name would write it.
TEST_F(Batch, StickyDirectoryWrittenInPlace) {
    if (!thermopt_test::can_drop_privileges()) {
        GTEST_SKIP() << "the tests run as an ordinary user, who cannot make another user's file";
    }
    std::string why;
    if (thermopt_test::program_for_nobody(why).empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_EQ(mkdir("sticky", 0777), 0);
    ASSERT_EQ(chdir("sticky"), 0);
    write_file("houses.csv", houses);
    write_file("root.txt", "earlier\n");
    ASSERT_EQ(chmod("root.txt", 0666), 0);
    ASSERT_EQ(chmod(".", 01777), 0);
    run_options options;
    options.args = {"--batch", "houses.csv", "-o", "root.txt"};
    options.as_nobody = true;
    const run_result run = run_program(options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.reason, "");
    EXPECT_EQ(lines_of(read_file("root.txt")).size(), 3U);
    struct stat info = {};
    ASSERT_EQ(stat("root.txt", &info), 0);
    EXPECT_EQ(info.st_uid, 0U);
    EXPECT_EQ(info.st_mode & 07777, 0666U);
    EXPECT_EQ(thermopt_test::directory_listing("."), "houses.csv\nroot.txt\n");
    ASSERT_EQ(chdir(".."), 0);
}

}  // namespace

namespace {

// A file that grows while the batch reads it (another process appends to
// it): the progress line on a terminal never says more than 100 percent.
TEST_F(Batch, ProgressOfAGrowingFile) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string side = ptsname(terminal);
    std::string csv = "id\n";
    for (int i = 0; i < 1100; ++i) {
        csv += "h" + std::to_string(i) + "\n";
    }
    write_file("houses.csv", csv);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        const int err = open(side.c_str(), O_RDWR | O_NOCTTY);
        dup2(out[1], STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        close(terminal);
        execl(thermopt_test::program.c_str(), "thermopt", "--batch", "houses.csv", nullptr);
        _exit(127);
    }
    close(out[1]);
    // the batch has measured the file once its first results are out; they
    // fill the pipe, which holds it until the file has grown
    pollfd ready = {out[0], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 10000), 1);
    std::string more;
    for (int i = 1100; i < 6100; ++i) {
        more += "h" + std::to_string(i) + "\n";
    }
    {
        std::ofstream append("houses.csv", std::ios::app | std::ios::binary);
        append << more;
    }
    // read slowly, so the progress line is drawn again as the rows go by
    std::string results;
    char buffer[1 << 16];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
        results.append(buffer, static_cast<std::size_t>(n));
        usleep(30000);
    }
    close(out[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(lines_of(results).size(), 6101U);
    std::string shown;
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    close(terminal);
    int lines = 0;
    long last_rows = 0;
    for (auto at = shown.find(" rows/s, "); at != std::string::npos;
         at = shown.find(" rows/s, ", at + 1)) {
        ++lines;
        EXPECT_LE(std::atoi(shown.c_str() + at + 9), 100) << shown.substr(at, 20);
        const auto start = shown.rfind('\r', at);
        last_rows = std::atol(shown.c_str() + (start == std::string::npos ? 0 : start + 4));
    }
    // the progress was shown while the rows past the first measure were read
    EXPECT_GE(last_rows, 2048) << shown;
}

}  // namespace

namespace {

// Houses for --ranges: ranged answers of their own in columns, rows out of
// range and rows whose range does not hold their answer, a row whose line of
// results is longer than a thread makes room for (an id of 40,000 bytes),
// more rows than the threads hold at once and not a multiple of any thread
// count.
std::string ranged_houses(int rows) {
    std::string csv =
        "id,heating_zone,attic_insulation_inches,drafts,square_feet,attic_insulation_inches_low,"
        "attic_insulation_inches_high\n";
    for (int i = 0; i < rows; ++i) {
        const int attic = i % 19;
        csv += (i == 150 ? std::string(40000, 'x') : std::to_string(i)) + "," +
               std::to_string(1 + i % 6) + "," + std::to_string(i % 97 == 5 ? 40 : attic) + "," +
               std::to_string(1 + i % 4) + "," + std::to_string(900 + 37 * i) + ",";
        if (i % 5 == 1) {
            csv += std::to_string(attic > 2 ? attic - 3 : 0) + "," + std::to_string(attic + 1);
        } else if (i % 53 == 7) {
            csv += std::to_string(attic + 1) + ",";  // does not hold the answer
        } else {
            csv += ",";
        }
        csv += "\n";
    }
    return csv;
}

}  // namespace

// With --ranges the rows' draws are spread over threads, and the results are
// those of one thread byte for byte, in input order.
TEST_F(Batch, RangesOverThreadsAreThoseOfOne) {
    const std::string csv = ranged_houses(301);
    for (const char* format : {"csv", "jsonl"}) {
        SCOPED_TRACE(format);
        const run_result one =
            batch(csv, {"--ranges", "--draws=100", "--jobs=1", "--format", format});
        EXPECT_EQ(one.status, 1);  // the rows out of range
        EXPECT_EQ(lines_of(one.printed).size(), std::string(format) == "csv" ? 302U : 301U);
        for (const char* jobs : {"--jobs=2", "--jobs=3", "--jobs=16"}) {
            const run_result split =
                batch(csv, {"--ranges", "--draws=100", jobs, "--format", format});
            EXPECT_EQ(split.status, 1) << split.reason;
            EXPECT_TRUE(split.printed == one.printed) << jobs;
        }
    }
    // a reader that goes away ends the run by SIGPIPE, whichever thread
    // writes, as it ends one job's (SIGPIPE as a shell leaves it, not as
    // these tests ignore it)
    write_file("houses.csv", csv);
    for (const char* jobs : {"--jobs=1", "--jobs=3"}) {
        run_options closed;
        closed.shell_command =
            std::string("{ env --default-signal=PIPE \"$THERMOPT\" --batch houses.csv --ranges ") +
            jobs + " 2>/dev/null; echo \"$?\" >&2; } | head -c 1 >/dev/null";
        EXPECT_EQ(run_program(closed).reason, "141\n") << jobs;
    }
    // the results cannot be written: the threads stop and the file is kept
    write_file("houses.csv", csv);
    write_file("results.csv", "earlier results\n");
    run_options full;
    full.args = {"--batch",  "houses.csv", "--ranges",   "--draws=100",
                 "--jobs=3", "-o",         "results.csv"};
    full.file_size_limit = 100000;
    const run_result run = run_program(full);
    EXPECT_EQ(run.status, 2);
    const std::string fault = "thermopt: results.csv: cannot write: File too large\n";
    EXPECT_EQ(run.reason.substr(run.reason.size() - std::min(run.reason.size(), fault.size())),
              fault);
    EXPECT_EQ(read_file("results.csv"), "earlier results\n");
}

// The columns --ranges adds, a row's own range and its refusal, and the
// options that set every row's ranges.
TEST_F(Batch, RangesColumns) {
    const run_result run = batch(
        "id,attic_insulation_inches,attic_insulation_inches_high,drafts_low\n"
        "a,6,,\nb,6,4,\nc,6,9,1\nd,30,,\n",
        {"--ranges", "--draws=200", "--range=square_feet=exact", "--range=daytime_temp=-5:+5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.reason.find(":3: item 3, attic insulation inches: the range 6 to 4 does not "
                              "hold the answer 6"),
              std::string::npos)
        << run.reason;
    const std::vector<std::string> lines = lines_of(run.printed);
    ASSERT_EQ(lines.size(), 5U);
    const std::vector<std::string> header = fields_of(lines[0]);
    const auto at = [&](const std::string& name) {
        const auto found = std::find(header.begin(), header.end(), name);
        EXPECT_NE(found, header.end()) << name;
        return static_cast<std::size_t>(found - header.begin());
    };
    const std::size_t p10 = at("seasonal_cost_dollars_p10");
    const std::size_t p50 = at("seasonal_cost_dollars_p50");
    const std::size_t p90 = at("seasonal_cost_dollars_p90");
    const std::size_t net = at("net_square_feet_p50");
    const std::size_t share = at("attic_insulation_recommended_share");
    const std::size_t kept = at("attic_insulation_kept_share");
    const std::size_t without = at("draws_without_heating_need");
    EXPECT_EQ(header.back(), "draws_without_heating_need");
    EXPECT_EQ(at("package_sir_p90"), at("package_sir_p10") + 2);
    EXPECT_EQ(std::count(header.begin(), header.end(), "package_measures_p50"), 0);
    const std::vector<std::string> a = fields_of(lines[1]);
    const std::vector<std::string> b = fields_of(lines[2]);
    const std::vector<std::string> c = fields_of(lines[3]);
    const std::vector<std::string> d = fields_of(lines[4]);
    ASSERT_EQ(a.size(), header.size());
    EXPECT_EQ(a[2], "ok");
    EXPECT_LT(std::stod(a[p10]), std::stod(a[p50]));
    EXPECT_LT(std::stod(a[p50]), std::stod(a[p90]));
    EXPECT_EQ(a[net], "2500");  // the area exact
    EXPECT_GE(std::stod(a[share]), 0.0);
    EXPECT_LE(std::stod(a[share]), 1.0);
    EXPECT_FALSE(a[kept].empty());
    EXPECT_EQ(a[without], "0");
    EXPECT_EQ(b[2], "invalid");
    EXPECT_EQ(b[p50], "");
    EXPECT_EQ(c[2], "ok");
    EXPECT_NE(c[p50], a[p50]);  // its own wider ranges
    EXPECT_EQ(d[2], "out_of_range");
    EXPECT_EQ(d[without], "");
}

TEST_F(Batch, RangeOptionsRefused) {
    struct refused {
        std::vector<std::string> args;
        const char* message;
    };
    const refused cases[] = {
        {{"--ranges", "--draws=50"}, "--draws: 50 is outside 100 to 100000"},
        {{"--ranges", "--jobs=0"}, "--jobs: 0 is outside 1 to 1024"},
        {{"--ranges", "--range=attic=-2:+2"}, "--range: unknown answer 'attic'"},
        {{"--ranges", "--range=drafts=1:+2"}, "--range=drafts: '1:+2' is not LOW:HIGH"},
        {{"--ranges", "--range=drafts=+1:+2"}, "--range=drafts: the offsets +1:+2 do not hold"},
        {{"--ranges", "--range=drafts=1:3"}, "a batch's range is offsets"},
        {{"--draws=500"}, "--range, --draws and --jobs need --ranges"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.message);
        const run_result run = batch("id\na\n", c.args);
        EXPECT_EQ(run.status, 64);
        EXPECT_NE(run.reason.find(c.message), std::string::npos) << run.reason;
        EXPECT_EQ(run.printed, "");
    }
    // the columns of a row's range are known only with --ranges
    EXPECT_EQ(batch("drafts_low\n1\n").status, 64);
    // a refused run ends without reading its input, however long
    EXPECT_EQ(batch("id\n" + std::string(std::size_t{1} << 20, 'a') + "\n", {"--draws=500"}).status,
              64);
}

// With bills the draws are around the calibrated house, at its prices, and
// an answer locked as measured is drawn exact.
TEST_F(Batch, RangesOfTheCalibratedHouse) {
    const std::string bills = std::string(THERMOPT_BILLS_DIR) + "/houses.csv";
    std::vector<std::string> args = {"--ranges", "--draws=100", "--bills=" + bills};
    for (const thermopt::answer& a : thermopt::answers) {
        args.push_back(std::string("--range=") + a.field + "=exact");
    }
    const std::string csv = "id,fuel_type,heat_type,storm_window_percent\ndrafty,2,2,99\n";
    const auto row = [&](const std::vector<std::string>& more) {
        std::vector<std::string> all = args;
        all.insert(all.end(), more.begin(), more.end());
        const std::vector<std::string> lines = lines_of(batch(csv, all).printed);
        EXPECT_EQ(lines.size(), 2U);
        const std::vector<std::string> header = fields_of(lines.at(0));
        const std::vector<std::string> fields = fields_of(lines.at(1));
        const auto at = [&](const char* name) {
            return fields.at(static_cast<std::size_t>(
                std::find(header.begin(), header.end(), name) - header.begin()));
        };
        return std::vector<std::string>{at("seasonal_cost_dollars"),
                                        at("seasonal_cost_dollars_p10"),
                                        at("seasonal_cost_dollars_p90")};
    };
    const std::vector<std::string> exact = row({});
    EXPECT_EQ(exact[1], exact[0]);  // the calibrated house's own cost
    EXPECT_EQ(exact[2], exact[0]);
    const std::vector<std::string> ranged = row({"--range=drafts=-1:+1"});
    EXPECT_NE(ranged[1], ranged[2]);
    const std::vector<std::string> locked = row({"--range=drafts=-1:+1", "--measured=drafts"});
    EXPECT_EQ(locked[1], locked[2]);
}

// The memory of --ranges stays flat however many rows there are: 20,000 rows
// drawn on 4 threads within 400 MB of address space, which holding every
// row's results would take many times over.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define THERMOPT_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define THERMOPT_TEST_SANITIZED 1
#endif
#endif
TEST_F(Batch, RangesMemoryStaysFlat) {
#ifdef THERMOPT_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    std::string csv = "id,drafts,attic_insulation_inches\n";
    for (int i = 0; i < 20000; ++i) {
        csv += std::to_string(i) + "," + std::to_string(1 + i % 4) + "," + std::to_string(i % 19) +
               "\n";
    }
    thermopt_test::write_file("many.csv", csv);
    run_options options;
    options.shell_command =
        "ulimit -v 400000 && \"$THERMOPT\" --batch many.csv --ranges --draws=100 --jobs=4 | wc -l";
    const run_result run = run_program(options);
    EXPECT_EQ(run.status, 0) << run.reason;
    EXPECT_EQ(run.printed, "20001\n") << run.reason;
}
