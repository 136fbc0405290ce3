// The weather the bills were billed in, through the built program: --weather
// for one house and for a batch's houses by station, its refusals and when
// they come.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "support.h"

using thermopt_test::fields_of;
using thermopt_test::file_exists;
using thermopt_test::lines_of;
using thermopt_test::read_file;
using thermopt_test::run_options;
using thermopt_test::run_program;
using thermopt_test::run_result;
using thermopt_test::write_file;

namespace {

// The paths must be absolute: each test first changes into its own scratch directory, and both the
// test and the program open these files from there. The macro must be a string literal, because
// the next constant joins "/../weather" to it at compile time.
const std::string golden_dir = THERMOPT_GOLDEN_DIR;
const std::string weather_dir = THERMOPT_GOLDEN_DIR "/../weather";
// The guide's example (doc/bills.md): a year of a gas meter's reads in ccf, without degree
// days, and the daily summaries of the station the house is near
const std::string example_bills = weather_dir + "/bills.csv";
const std::string example_station = weather_dir + "/station.csv";

// Its set-up enters a new empty directory, so bare names such as "w.csv" or "printout.txt" mean
// the same file to the test and to the program it starts. Files stay there from one run to the
// next within a test and are gone before the next test.
class Weather : public thermopt_test::ScratchDirectory {};

// Gives the program `typed` on standard input and then the end of input, so a run that asks for
// more than three lines meets the end instead of waiting. Batch runs pass "" to give it no input
// at all. A status of -1 means a signal ended the run.
run_result run(std::vector<std::string> args, const std::string& typed = "C\nC\nC\n") {
    run_options options;
    options.typed = typed;
    options.args = std::move(args);
    return run_program(options);
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Four runs with the same bills differ only in the weather: none, the station's file in F, the
// same days in C, and the file with March 2023 cut out. Only the two with complete weather may
// reach the weather-normalised route.
TEST_F(Weather, BillsWithoutDegreeDaysAreWeatherNormalisedByTheStationsDays) {
    // without the weather the bills cannot be weather-normalised
    const run_result bare = run({"--bills=" + example_bills});
    ASSERT_EQ(bare.status, 0) << bare.reason;
    EXPECT_TRUE(has(bare.reason, "Calibration: calibrated, not weather-normalised: "))
        << bare.reason;

    const run_result r = run({"--bills=" + example_bills, "--weather=" + example_station});
    ASSERT_EQ(r.status, 0) << r.reason;
    // The report must equal the default one byte for byte: the weather may change what is told on
    // standard error, but not the report.
    EXPECT_EQ(read_file("printout.txt"), read_file(golden_dir + "/default_report.txt"));
    EXPECT_TRUE(has(r.reason,
                    "Calibration: calibrated: the model is within 5 % of the bills' "
                    "weather-normalised heating use (a fit of 12 bills"))
        << r.reason;
    EXPECT_TRUE(has(r.reason, "Your bills suggest drafts 3, not 2.")) << r.reason;
    EXPECT_TRUE(has(r.reason, "Weather: 12 bills took their degree days from " + example_station +
                                  " (the midpoint of its TMAX and TMIN, in F).\n"))
        << r.reason;

    // the same days in C, as --weather-celsius reads them
    std::string celsius = "DATE,TMAX,TMIN\n";
    for (const std::string& line : lines_of(read_file(example_station))) {
        // The fields used are 2, the date, 7, TMAX, and 8, TMIN. The header is skipped by its
        // first field before field 7 is looked at, and a day without TMAX is skipped because
        // std::stod throws on an empty string. A row that has TMAX must therefore have TMIN too.
        const std::vector<std::string> f = fields_of(line);
        if (f[0] == "STATION" || f[7].empty()) {
            continue;
        }
        // A TMAX of 41 F becomes (41 - 32) * 5 / 9 = 5.0000 C. Four decimals keep the rounding
        // within 0.00005 C, too little to make these days a different winter from those in F.
        char row[96];
        (void)std::snprintf(row, sizeof row, "%s,%.4f,%.4f\n", f[2].c_str(),
                            (std::stod(f[7]) - 32.0) * 5.0 / 9.0,
                            (std::stod(f[8]) - 32.0) * 5.0 / 9.0);
        celsius += row;
    }
    write_file("celsius.csv", celsius);
    const run_result c =
        run({"--bills=" + example_bills, "--weather=celsius.csv", "--weather-celsius"});
    ASSERT_EQ(c.status, 0) << c.reason;
    // The colon straight after "calibrated" matters: the simplified route prints "calibrated, not
    // weather-normalised", which this text does not match.
    EXPECT_TRUE(has(c.reason, "Calibration: calibrated: ")) << c.reason;
    EXPECT_TRUE(has(c.reason, "(the midpoint of its TMAX and TMIN, in C)")) << c.reason;
    // a month the station did not report: that bill has no degree days, and
    // the bills take the simplified route, saying why
    std::string holey;
    for (const std::string& line : lines_of(read_file(example_station))) {
        // The opening quote ties the match to the start of a quoted field, so a row goes only when
        // such a field begins with a March 2023 date. The header stays, and lines_of has taken off
        // the line feed that is added back here.
        if (!has(line, "\"2023-03-")) {
            holey += line + "\n";
        }
    }
    write_file("holey.csv", holey);
    const run_result h = run({"--bills=" + example_bills, "--weather=holey.csv"});
    ASSERT_EQ(h.status, 0) << h.reason;
    EXPECT_TRUE(has(h.reason, "Calibration: calibrated, not weather-normalised: ")) << h.reason;
    EXPECT_TRUE(has(h.reason, "not every bill gives its degree days")) << h.reason;
    EXPECT_TRUE(has(h.reason, "Weather: 11 bills took their degree days from holey.csv"))
        << h.reason;
    EXPECT_TRUE(has(h.reason,
                    "The weather lacks 30 of the 31 days of the bill of line 4 "
                    "(2023-02-28 to 2023-03-30): it has no degree days.\n"))
        << h.reason;
}

TEST_F(Weather, AFileOfOtherDaysIsToldWhatItCovers) {
    write_file("other.csv", "date,hdd65\n2020-01-01,30\n2020-01-02,31\n");
    const run_result r = run({"--bills=" + example_bills, "--weather=other.csv"});
    // Weather that serves no bill is no error: the run still ends with 0 and explains itself on
    // standard error.
    ASSERT_EQ(r.status, 0) << r.reason;
    // The three sentences are matched as one text, so their order and the line feeds between them
    // are checked too. The first bill has 4 days in December and 29 in January, 33 in all, and
    // none of them is in the file.
    EXPECT_TRUE(has(r.reason,
                    "Weather: 0 bills took their degree days from other.csv (its "
                    "HDD65).\nThe weather file's days run from 2020-01-01 to "
                    "2020-01-02.\nThe weather lacks 33 of the 33 days of the bill of "
                    "line 2 (2022-12-28 to 2023-01-29): it has no degree days.\n"))
        << r.reason;
    // None of the 12 bills is served, so 7 more here means that five were told one by one before
    // this summary line.
    EXPECT_TRUE(has(r.reason, "The weather lacks more than a tenth of the days of 7 more bills."))
        << r.reason;
}

TEST_F(Weather, RefusedOrUnreadableBeforeAnyScreen) {
    const struct {
        const char* what;
        std::string file;
        int status;
        const char* message;
    } cases[] = {
        {"a temperature out of range", "DATE,TAVG\n2023-01-01,30\n2023-01-02,150\n", 1,
         "thermopt: w.csv:3: column TAVG: 150 F is outside -65 to 140 F\n"},
        {"a day twice", "date,hdd65\n2023-01-01,30\n2023-01-01,31\n", 1,
         "thermopt: w.csv:3: 2023-01-01 is given twice with different figures (rows 2 and 3)\n"},
        {"no figures", "DATE,PRCP\n", 1,
         "thermopt: w.csv:1: no HDD65, TMAX and TMIN, or TAVG column in the header\n"},
        {"empty", "", 1, "thermopt: w.csv: no header row naming the columns\n"},
        {"two stations for one house", "STATION,DATE,TAVG\nA,2023-01-01,30\nB,2023-01-01,31\n", 1,
         "thermopt: w.csv: the weather file holds 2 stations; one house takes the file of one\n"},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same file. The directory is shared by all the cases, so an
        // output left behind by one would also fail the checks of those after it.
        write_file("w.csv", c.file);
        // The page is asked for so that its absence below shows that the refusal came before any
        // output was written. The usual input is supplied although a refused run need not read it;
        // run_program accepts that its pipe closes early.
        const run_result r = run({"--bills=" + example_bills, "--weather=w.csv", "--html=p.html"});
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.reason;
        EXPECT_EQ(r.reason, c.message) << c.what;
        EXPECT_FALSE(has(r.printed, "SCREEN 1")) << c.what;
        EXPECT_FALSE(file_exists("printout.txt")) << c.what;
        EXPECT_FALSE(file_exists("p.html")) << c.what;
    }
    const run_result missing = run({"--bills=" + example_bills, "--weather=absent.csv"});
    // A file that cannot be opened gives 3, unlike the 1 given for a file whose content is
    // refused.
    EXPECT_EQ(missing.status, 3);
    EXPECT_EQ(missing.reason, "thermopt: absent.csv: No such file or directory\n");
    EXPECT_FALSE(has(missing.printed, "SCREEN 1"));
    const int fd = open("large.csv", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    // One byte over the limit: 64 * 1048576 + 1 = 67108865. ftruncate sets the length without
    // writing the bytes, so the test stays quick, and the message below shows that the size is
    // what gets refused, not the content.
    ASSERT_EQ(ftruncate(fd, (64LL << 20) + 1), 0);
    close(fd);
    const run_result large = run({"--bills=" + example_bills, "--weather=large.csv"});
    EXPECT_EQ(large.status, 1);
    EXPECT_EQ(large.reason, "thermopt: large.csv: the weather file is larger than 64 MiB\n");

    // the options' own mistakes
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--weather-celsius", "--bills=" + example_bills},
                                               {"--weather=" + example_station},
                                               {"--weather=" + example_station, "--batch=-"}}) {
        // The three mistakes are --weather-celsius without --weather, --weather without bills for
        // one house, and the same for a batch. They end with 64, apart from the 1 and 3 of bad
        // files, and the message must name the option.
        const run_result u = run(args);
        EXPECT_EQ(u.status, 64) << u.reason;
        EXPECT_TRUE(has(u.reason, "--weather")) << u.reason;
    }
}

// Four houses share the same bills and differ only in their station: one known, one colder, one
// not in the file and one left empty. A bad station must spoil its own row and leave the others
// their results.
TEST_F(Weather, EachBatchRowTakesItsOwnStationsDays) {
    // the example's station, and a second one 8 F colder every day
    std::string two = read_file(example_station);
    for (const std::string& line : lines_of(read_file(example_station))) {
        std::vector<std::string> f = fields_of(line);
        if (f[0] == "STATION" || f[7].empty()) {
            continue;
        }
        // The empty fields keep the columns in place: after the date in field 2, five commas lead
        // to field 7, TMAX, with TMIN next. A day of 41 and 30 F becomes 33 and 22 F.
        two += "COLD,,\"" + f[2] + "\",,,,," + std::to_string(std::stoi(f[7]) - 8) + "," +
               std::to_string(std::stoi(f[8]) - 8) + "\n";
    }
    write_file("stations.csv", two);
    std::string bills = "id,start,end,quantity,unit\n";
    for (const char* id : {"near", "cold", "nowhere", "unnamed"}) {
        const std::vector<std::string> rows = lines_of(read_file(example_bills));
        // Starts at 1 to leave out the example's own header, since the header written above adds
        // the id column.
        for (std::size_t i = 1; i < rows.size(); ++i) {
            bills += std::string(id) + "," + rows[i] + "\n";
        }
    }
    write_file("bills.csv", bills);
    write_file("houses.csv",
               "id,station\n"
               "near,USW00000001\n"
               "cold,COLD\n"
               "nowhere,USW00000002\n"
               "unnamed,\n");
    const run_result r =
        run({"--batch=houses.csv", "--bills=bills.csv", "--weather=stations.csv"}, "");
    // Two invalid rows make the exit status 1, yet the output is complete: a header and one line
    // for each of the four houses, in the order of houses.csv.
    EXPECT_EQ(r.status, 1) << r.reason;
    const std::vector<std::string> lines = lines_of(r.printed);
    ASSERT_EQ(lines.size(), 5U) << r.printed;
    const std::vector<std::string> header = fields_of(lines[0]);
    // The column is found by its name. When it is absent the index stops at header.size(), which
    // the assertion below catches before any row is indexed with it.
    std::size_t grade = 0;
    while (grade < header.size() && header[grade] != "calibration") {
        ++grade;
    }
    ASSERT_LT(grade, header.size());
    EXPECT_EQ(fields_of(lines[1])[grade], "calibrated");
    // the colder station's degree days make the same bills another house's
    EXPECT_EQ(fields_of(lines[2])[2], "ok");
    EXPECT_NE(fields_of(lines[2]), fields_of(lines[1]));
    EXPECT_EQ(fields_of(lines[3])[2], "invalid");
    EXPECT_EQ(fields_of(lines[4])[2], "invalid");
    EXPECT_TRUE(has(r.reason,
                    "houses.csv:4: column station: 'USW00000002' is no station of the "
                    "weather file stations.csv"))
        << r.reason;
    EXPECT_TRUE(has(r.reason,
                    "houses.csv:5: column station: '' is empty, not one station of "
                    "the weather file stations.csv"))
        << r.reason;

    // several stations and no column to pick one; a station column without
    // the weather
    write_file("plain.csv", "id\nnear\n");
    // With two stations and no station column no row can be served, so the whole run is refused
    // and standard output stays empty, unlike the run above, where only single rows failed.
    const run_result unpicked =
        run({"--batch=plain.csv", "--bills=bills.csv", "--weather=stations.csv"}, "");
    EXPECT_EQ(unpicked.status, 1);
    EXPECT_EQ(unpicked.reason,
              "thermopt: stations.csv: the weather file holds 2 stations: a "
              "station column must pick each house's\n");
    EXPECT_EQ(unpicked.printed, "");
    const run_result unweathered = run({"--batch=houses.csv", "--bills=bills.csv"}, "");
    // A station column without --weather counts as a mistake in the options, hence 64 and not the
    // 1 of a bad row.
    EXPECT_EQ(unweathered.status, 64);
    EXPECT_TRUE(has(unweathered.reason, "houses.csv:1: column 'station' needs --weather"))
        << unweathered.reason;
    // one station's file serves every row
    const run_result one =
        run({"--batch=plain.csv", "--bills=bills.csv", "--weather=" + example_station}, "");
    EXPECT_EQ(one.status, 0) << one.reason;
    // Reuses the index found in the first batch's header, so both runs must print the same
    // columns.
    EXPECT_EQ(fields_of(lines_of(one.printed)[1])[grade], "calibrated");
}

// The example house's document with the example bills as its Consumption,
// without degree days.
std::string document_with_bills() {
    const std::string hpxml_dir = THERMOPT_HPXML_DIR;
    std::string document = read_file(hpxml_dir + "/house.xml");
    // The XML is put together as plain text and the CSV's values go in unescaped, which suits
    // dates and numbers. The unit is fixed here as ccf, so the unit column of the bills is not
    // read, and the idref must match the id of the building in house.xml.
    std::string consumption =
        "  <Consumption>\n    <BuildingID idref=\"house\"/>\n    <CustomerID/>\n"
        "    <ConsumptionDetails>\n      <ConsumptionInfo>\n        <UtilityID/>\n"
        "        <ConsumptionType><Energy><FuelType>natural gas</FuelType><UnitofMeasure>ccf"
        "</UnitofMeasure></Energy></ConsumptionType>\n";
    const std::vector<std::string> rows = lines_of(read_file(example_bills));
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::vector<std::string> f = fields_of(rows[r]);
        // Fields 0, 1 and 2 are the start, the end and the quantity. The document wants a date
        // with a time, so midnight is added to both dates.
        consumption += "        <ConsumptionDetail><Value>" + f[2] + "</Value><StartDateTime>" +
                       f[0] + "T00:00:00</StartDateTime><EndDateTime>" + f[1] +
                       "T00:00:00</EndDateTime></ConsumptionDetail>\n";
    }
    consumption += "      </ConsumptionInfo>\n    </ConsumptionDetails>\n  </Consumption>\n";
    // The last closing tag is the root's, so the bills become the final element inside it. Without
    // that tag insert would throw std::out_of_range.
    document.insert(document.rfind("</HPXML>"), consumption);
    return document;
}

// An HPXML document's bills without degree days take them from the
// weather as the same bills in a file do.
TEST_F(Weather, AnHpxmlDocumentsBillsTakeTheWeathersDegreeDays) {
    const std::string hpxml_dir = THERMOPT_HPXML_DIR;
    const std::string document = document_with_bills();
    write_file("bills.xml", document);
    const run_result from_document = run({"--hpxml=bills.xml", "--weather=" + example_station});
    ASSERT_EQ(from_document.status, 0) << from_document.reason;
    // The same house and weather, with the bills now from the file, so a difference in the
    // calibration can only come from how the bills were read.
    const run_result from_file = run({"--hpxml=" + hpxml_dir + "/house.xml",
                                      "--bills=" + example_bills, "--weather=" + example_station});
    ASSERT_EQ(from_file.status, 0) << from_file.reason;
    // Cuts out the text from "Calibration: " up to "Weather: ", or to the end when no weather line
    // follows. Without a calibration it gives an empty string, as substr would throw on that
    // start. Two empty results would compare equal, so the document's calibration is checked on
    // its own before the comparison.
    const auto calibration = [](const std::string& told) {
        const auto start = told.find("Calibration: ");
        const auto end = told.find("Weather: ", start);
        return start == std::string::npos ? std::string() : told.substr(start, end - start);
    };
    EXPECT_TRUE(has(from_document.reason, "Calibration: calibrated: ")) << from_document.reason;
    EXPECT_EQ(calibration(from_document.reason), calibration(from_file.reason));
    EXPECT_TRUE(has(from_document.reason, "Weather: 12 bills took their degree days"))
        << from_document.reason;
    // a document without bills: the weather is read, and said to serve none
    const run_result none =
        run({"--hpxml=" + hpxml_dir + "/house.xml", "--weather=" + example_station});
    // With a house document, weather without bills is accepted and explained, whereas the same
    // option without document and bills is refused with 64.
    ASSERT_EQ(none.status, 0) << none.reason;
    EXPECT_TRUE(has(none.reason, "the run has no bills to give degree days")) << none.reason;
}

// The document's weather station is told beside the calibration, on
// standard error and on the page, with the GHCN-Daily id of the file to
// fetch; its typical-year file is said not to be the billed weather.
TEST_F(Weather, AnHpxmlDocumentsStationIsToldBesideTheCalibration) {
    std::string document = document_with_bills();
    const std::string station =
        "<ClimateandRiskZones><WeatherStation><SystemIdentifier id=\"ws\"/>"
        "<Name>Example Airport</Name><WBAN>00001</WBAN><Type>TMY3</Type>"
        "<Use>billing analysis</Use><extension><EPWFilePath>example_TMY3.epw</EPWFilePath>"
        "</extension></WeatherStation></ClimateandRiskZones>\n";
    // The station goes in straight after the first closing tag and its line feed, which the length
    // counts, so that tag must be followed directly by a line feed.
    document.insert(document.find("</BuildingSummary>") + std::strlen("</BuildingSummary>\n"),
                    station);
    write_file("station.xml", document);
    // The id is USW followed by the WBAN number filled up with zeros to eight digits: 00001 gives
    // USW00000001, the station the example's weather file holds.
    const std::string told_station =
        "Weather station: Example Airport, WBAN 00001: the daily summaries of GHCN-Daily "
        "station USW00000001 hold the weather the bills were billed in.\n"
        "The weather file example_TMY3.epw is a typical year, not the weather the bills were "
        "billed in.\n";
    // with that station's daily summaries, the bills reach the detailed route
    const run_result r = run({"--hpxml=station.xml", "--weather=" + example_station,
                              "--html=page.html", "-o", "report.txt"});
    ASSERT_EQ(r.status, 0) << r.reason;
    const auto at = r.reason.find("Calibration: calibrated: ");
    ASSERT_NE(at, std::string::npos) << r.reason;
    // Finds the end of the first "Bills: " line after the calibration. The station's two sentences
    // must begin on the very next line, so their place is checked as well as their words.
    const auto bills_line = r.reason.find('\n', r.reason.find("Bills: ", at));
    EXPECT_EQ(r.reason.substr(bills_line + 1, told_station.size()), told_station) << r.reason;
    const std::string page = read_file("page.html");
    const auto section = page.find("<h2>Your bills</h2>");
    ASSERT_NE(section, std::string::npos);
    // The search starts at the section's heading, so the same words earlier on the page would not
    // count.
    EXPECT_NE(page.find("<p>Weather station: Example Airport, WBAN 00001: the daily summaries of "
                        "GHCN-Daily station USW00000001",
                        section),
              std::string::npos);
    EXPECT_NE(page.find("<p>The weather file example_TMY3.epw is a typical year", section),
              std::string::npos);
    // the report itself is that of a default run: the station is no part of it
    EXPECT_FALSE(has(read_file("report.txt"), "Weather station")) << "report.txt";
    // bills of a file beside the document: its station is told all the same
    const run_result beside = run({"--hpxml=station.xml", "--bills=" + example_bills});
    ASSERT_EQ(beside.status, 0) << beside.reason;
    EXPECT_TRUE(has(beside.reason, told_station)) << beside.reason;
    // a document without a station tells none
    write_file("bills.xml", document_with_bills());
    const run_result none = run({"--hpxml=bills.xml"});
    ASSERT_EQ(none.status, 0) << none.reason;
    // Shows that the run did tell of a calibration, so the missing station line below is not
    // merely the silence of a run that told nothing.
    EXPECT_TRUE(has(none.reason, "Calibration: ")) << none.reason;
    EXPECT_FALSE(has(none.reason, "Weather station")) << none.reason;
}

}  // namespace
