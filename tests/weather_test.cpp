// Weather files of both shapes, their refusals, and the degree days they
// give the bills.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support.h"
#include "thermopt/calibration.h"
#include "thermopt/weather.h"

namespace {

// These tests feed weather CSV texts to the library and check the readings, the refusals and the
// degree days that bills get from them. Most texts go through the reading struct, which parses in
// its constructor, looks a day up by date and frees the weather when it goes out of scope. The
// degree-day tests then pass the parsed weather and a set of bills to assign_degree_days, and one
// carries the result on into calibrate. The test on disk calls read_weather_file directly, so it
// has to free the weather itself after each successful read. Dates are compared as day numbers,
// which day_of takes from ten-character texts.
long day_of(const char* date) {
    long day = 0;
    EXPECT_TRUE(thermopt::read_bill_date(date, 10, day)) << date;
    return day;
}

// The weather of `text`, or the refusal.
struct reading {
    bool read;
    thermopt::weather w;
    thermopt::weather_refusal why;
    // Parsing happens while the object is built, so a test must check read before it relies on w;
    // after a refusal, why holds the row and the words.
    explicit reading(const std::string& text, bool celsius = false)
        : read(thermopt::read_weather(text.data(), text.size(), celsius, w, why)) {}
    // This runs after a refusal as well as after a successful read. The refusal test expects
    // w.days to be null in that case.
    ~reading() { thermopt::free_weather(w); }
    // A copy would hold the same pointers, and both destructors would then free them.
    reading(const reading&) = delete;
    reading& operator=(const reading&) = delete;
    // the degree days of `date` at station `station`; NaN where the file has none
    double hdd(const char* date, int station = 0) const {
        const long day = day_of(date);
        // The days of all stations lie in one array. A station owns the run of count entries that
        // starts at first, so the search must stay inside that run or it could return another
        // station's figure for the same date.
        const thermopt::weather_station& s = w.stations[station];
        for (long i = s.first; i < s.first + s.count; ++i) {
            if (w.days[i].day == day) {
                return thermopt::weather_hdd65(w.source, w.days[i].value);
            }
        }
        // NaN keeps a day without a figure apart from a warm day, whose degree days are a real 0.
        return std::nan("");
    }
};

// The daily summaries of Climate Data Online as they come: every field
// quoted, a name with a comma, cells empty where the station measured
// nothing, TAVG empty beside TMAX and TMIN, one day not reported at all.
const char cdo_file[] =
    "\"STATION\",\"NAME\",\"DATE\",\"PRCP\",\"SNOW\",\"SNWD\",\"TAVG\",\"TMAX\",\"TMIN\"\r\n"
    "\"USW00014739\",\"BOSTON, MA "
    "US\",\"2024-01-01\",\"0.00\",\"0.0\",\"0.0\",\"\",\"41\",\"31\"\r\n"
    "\"USW00014739\",\"BOSTON, MA US\",\"2024-01-02\",\"0.12\",\"\",\"\",\"30\",\"38\",\"27\"\r\n"
    "\"USW00014739\",\"BOSTON, MA US\",\"2024-01-03\",\"0.00\",\"\",\"\",\"\",\"\",\"25\"\r\n"
    "\"USW00014739\",\"BOSTON, MA US\",\"2024-01-04\",\"0.00\",\"\",\"\",\"\",\"70\",\"64\"\r\n";

// The file has TAVG as well as TMAX and TMIN, and the pair must win for the whole file. A row
// lacking either of the two counts as missing, even where other cells are filled.
TEST(WeatherFile, ClimateDataOnlineDailySummariesTakeTheMidpointOfTmaxAndTmin) {
    const reading r(cdo_file);
    ASSERT_TRUE(r.read) << r.why.line << ": " << r.why.words;
    EXPECT_EQ(r.w.source, thermopt::weather_source::midpoint);
    EXPECT_TRUE(r.w.station_column);
    ASSERT_EQ(r.w.station_count, 1);
    // The id is taken by its length, so the check does not depend on a terminator after it in ids.
    EXPECT_EQ(std::string(r.w.ids, r.w.stations[0].id_length), "USW00014739");
    EXPECT_EQ(r.w.rows, 4);
    EXPECT_EQ(r.w.missing_rows, 1);
    // Four rows less the one without TMAX leave three stored days; the missing row takes no entry
    // in days.
    EXPECT_EQ(r.w.day_count, 3);
    EXPECT_DOUBLE_EQ(r.hdd("2024-01-01"), 29.0);   // 65 - (41 + 31) / 2
    // (38 + 27) / 2 is 32.5, and 65 - 32.5 is 32.5 again; the TAVG of 30 would have given 35.
    EXPECT_DOUBLE_EQ(r.hdd("2024-01-02"), 32.5);   // the midpoint, not the TAVG of 30
    EXPECT_TRUE(std::isnan(r.hdd("2024-01-03")));  // TMAX missing: the day is
    // The midpoint of 70 and 64 is 67, above the base of 65, so the difference of -2 is held at 0.
    EXPECT_DOUBLE_EQ(r.hdd("2024-01-04"), 0.0);    // a warm day has none
    EXPECT_EQ(thermopt::find_weather_station(r.w, "USW00014739", 11), 0);
    // The id differs in its last digit only, so a lookup that compared just a prefix would wrongly
    // find a station here.
    EXPECT_EQ(thermopt::find_weather_station(r.w, "USW00014738", 11), -1);
}

// Each case gives one usable figure for 2024-01-01; a second data row, where there is one, is
// either missing or a repeat. The header picks the source: HDD65 goes before temperatures, and
// TAVG serves where TMAX and TMIN are not both there.
TEST(WeatherFile, EachShapeAndUnitGivesItsDegreeDays) {
    const struct {
        const char* what;
        const char* text;
        // Temperatures in C are converted before the base of 65 F is applied: -5 C is 23 F, which
        // gives 42 degree days. The mark 9999.9 still counts as missing in such a file and is not
        // converted and refused as out of range.
        bool celsius;
        thermopt::weather_source source;
        double first;  // the degree days of 2024-01-01
        long missing_rows;
    } cases[] = {
        {"a plain file of degree days", "date,hdd65\n2024-01-01,31.5\n2024-01-02,\n", false,
         thermopt::weather_source::hdd65, 31.5, 1},
        {"any letter case and order, blank lines, a byte-order mark",
         "\xEF\xBB\xBFHdd65, Date\n\n28,2024-01-01\n\n", false, thermopt::weather_source::hdd65,
         28.0, 0},
        {"degree days over temperatures", "DATE,TMAX,TMIN,HDD65\n2024-01-01,50,40,12\n", false,
         thermopt::weather_source::hdd65, 12.0, 0},
        {"TAVG where TMIN is missing from the header", "DATE,TMAX,TAVG\n2024-01-01,50,35\n", false,
         thermopt::weather_source::tavg, 30.0, 0},
        {"TAVG in C", "DATE,TAVG\n2024-01-01,-5\n2024-01-02,9999.9\n", true,
         thermopt::weather_source::tavg, 42.0, 1},
        {"TMAX and TMIN in C", "DATE,TMAX,TMIN\n2024-01-01,5,-5\n", true,
         thermopt::weather_source::midpoint, 33.0, 0},
        {"a date with a time, the last line without its end", "DATE,TAVG\n2024-01-01T00:00:00,60",
         false, thermopt::weather_source::tavg, 5.0, 0},
        {"the same day twice with the same figure", "DATE,TAVG\n2024-01-01,60\n2024-01-01,60\n",
         false, thermopt::weather_source::tavg, 5.0, 0},
        {"zero, however large its exponent", "date,hdd65\n2024-01-01,0e999\n", false,
         thermopt::weather_source::hdd65, 0.0, 0},
        {"figures as a program writes them", "date,hdd65\n2024-01-01,1250E-2\n", false,
         thermopt::weather_source::hdd65, 12.5, 0},
        {"the missing mark with more decimals", "DATE,TAVG\n2024-01-01,60\n2024-01-02,9999.90\n",
         false, thermopt::weather_source::tavg, 5.0, 1},
    };
    for (const auto& c : cases) {
        const reading r(c.text, c.celsius);
        ASSERT_TRUE(r.read) << c.what << ": " << r.why.line << ": " << r.why.words;
        EXPECT_EQ(r.w.source, c.source) << c.what;
        // A tolerance is used because the conversion from C may round. The lookup uses station 0,
        // which is there even where the file has no STATION column.
        EXPECT_NEAR(r.hdd("2024-01-01"), c.first, 1e-9) << c.what;
        EXPECT_EQ(r.w.missing_rows, c.missing_rows) << c.what;
        // A repeated day with the same figure is stored once, and a row without a figure is not
        // stored, so one day is left in each case.
        EXPECT_EQ(r.w.day_count, 1) << c.what;
    }
}

// The rows of the two stations alternate and B's later day comes first, so the reader has to both
// group and sort them.
TEST(WeatherFile, StationsInOneFileKeepTheirOwnDaysInDateOrder) {
    const reading r(
        "STATION,DATE,TAVG\n"
        "B,2024-01-02,40\n"
        "A,2024-01-02,50\n"
        "B,2024-01-01,30\n"
        "A,2024-01-01,55\n");
    ASSERT_TRUE(r.read) << r.why.words;
    ASSERT_EQ(r.w.station_count, 2);
    // The index is looked up by id, so the test does not depend on the order in which the stations
    // are stored.
    const int a = thermopt::find_weather_station(r.w, "A", 1);
    const int b = thermopt::find_weather_station(r.w, "B", 1);
    // A station that was not found is -1, which must not go on to index stations in the lookups
    // below.
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_DOUBLE_EQ(r.hdd("2024-01-01", a), 10.0);
    EXPECT_DOUBLE_EQ(r.hdd("2024-01-02", a), 15.0);
    EXPECT_DOUBLE_EQ(r.hdd("2024-01-01", b), 35.0);
    EXPECT_DOUBLE_EQ(r.hdd("2024-01-02", b), 25.0);
    const thermopt::weather_station& s = r.w.stations[b];
    EXPECT_LT(r.w.days[s.first].day, r.w.days[s.first + 1].day);
}

// Each case pins the exact words as well as the row. The pairs of near cases show where one check
// ends and the next begins: 1.5e1000 overflows a double and is no number, while 1.5e99 is a number
// outside the range. Likewise -9999 is refused as a temperature, not taken as a missing mark.
TEST(WeatherFile, RefusalsNameTheRowAndWhatIsWrong) {
    const struct {
        const char* text;
        bool celsius;
        // Rows are counted from 1 with the header as row 1, so the first data row is 2; 0 stands
        // for a file in which no header was found. Two figures for one day are reported at the
        // later row, with both rows named in the words.
        long line;
        const char* words;
    } cases[] = {
        {"", false, 0, "no header row naming the columns"},
        {"\n\n", false, 0, "no header row naming the columns"},
        {"TMAX,TMIN\n50,40\n", false, 1, "no DATE column in the header"},
        {"DATE,PRCP\n2024-01-01,0\n", false, 1,
         "no HDD65, TMAX and TMIN, or TAVG column in the header"},
        {"DATE,TMAX\n2024-01-01,50\n", false, 1,
         "a TMAX column without TMIN, and no TAVG or HDD65 column"},
        {"DATE,TAVG,tavg\n", false, 1, "header: the column TAVG is given twice"},
        {"\"DATE,TAVG\n", false, 1, "header: a quoted field is not closed"},
        {"DATE,TAVG\n2024-01-01,50,1\n", false, 2, "3 fields where the header has 2"},
        {"DATE,TAVG\n2024-01-01,\"50\"x\n", false, 2,
         "a quoted field has text after its closing quote"},
        {"DATE,TAVG\n2024-01-01,50\n01/02/2024,50\n", false, 3,
         "column DATE: '01/02/2024' is not a date (YYYY-MM-DD)"},
        {"DATE,TAVG\n2024-02-30,50\n", false, 2,
         "column DATE: '2024-02-30' is not a date (YYYY-MM-DD)"},
        {"DATE,TAVG\n2024-01-01,fifty\n", false, 2, "column TAVG: 'fifty' is no number"},
        {"DATE,TAVG\n2024-01-01,1e\n", false, 2, "column TAVG: '1e' is no number"},
        {"DATE,TAVG\n2024-01-01,1.5e1000\n", false, 2, "column TAVG: '1.5e1000' is no number"},
        {"DATE,TAVG\n2024-01-01,1.5e99\n", false, 2,
         "column TAVG: 1.5e99 F is outside -65 to 140 F"},
        {"DATE,TAVG\n2024-01-01,141\n", false, 2, "column TAVG: 141 F is outside -65 to 140 F"},
        {"DATE,TMAX,TMIN\n2024-01-01,50,-66\n", false, 2,
         "column TMIN: -66 F is outside -65 to 140 F"},
        {"DATE,TAVG\n2024-01-01,61\n", true, 2,
         "column TAVG: 61 C (141.8 F) is outside -65 to 140 F"},
        {"DATE,TAVG\n2024-01-01,-9999\n", false, 2, "column TAVG: -9999 F is outside -65 to 140 F"},
        {"date,hdd65\n2024-01-01,131\n", false, 2,
         "column HDD65: 131 degree days are outside 0 to 130"},
        {"date,hdd65\n2024-01-01,-1\n", false, 2,
         "column HDD65: -1 degree days are outside 0 to 130"},
        {"date,hdd65\n2024-01-01,10\n2024-01-02,11\n2024-01-01,12\n", false, 4,
         "2024-01-01 is given twice with different figures (rows 2 and 4)"},
        {"STATION,DATE,TAVG\nA,2024-01-01,50\nB,2024-01-01,40\nA,2024-01-01,51\n", false, 4,
         "2024-01-01 of station 'A' is given twice with different figures (rows 2 and 4)"},
        {"STATION,DATE,TAVG\n"
         "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA,2024-01-01,50\n",
         false, 2,
         "column STATION: 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA...' is longer than 64 bytes"},
    };
    for (const auto& c : cases) {
        const reading r(c.text, c.celsius);
        EXPECT_FALSE(r.read) << c.text;
        EXPECT_EQ(r.why.line, c.line) << c.text;
        EXPECT_STREQ(r.why.words, c.words) << c.text;
        // A refusal leaves no days behind, not even those of good rows before the one at fault.
        EXPECT_EQ(r.w.days, nullptr) << c.text;
    }
}

thermopt::bill bill_of(const char* start, const char* end, long line, double hdd65 = NAN) {
    // The end is the day after the last one billed: 2024-02-01 closes a January bill of 31 days. A
    // NaN hdd65 marks a bill without degree days of its own, which the weather may fill. The
    // values are given by position, so they must follow the order of the fields in bill.
    return {day_of(start), day_of(end), 100.0, 0, hdd65, false, line, false};
}

// A file of `days` days from 2024-01-01, each of 20 degree days but those
// left out.
std::string twenty_a_day(int days, int left_out_from, int left_out) {
    std::string text = "DATE,HDD65\n";
    const long first = day_of("2024-01-01");
    for (int d = 0; d < days; ++d) {
        // Ten characters of YYYY-MM-DD and the terminator.
        char date[11];
        thermopt::write_bill_date(first + d, date);
        // left_out_from counts from 0, so 10 and 3 leave out January 11 to 13. Those days keep
        // their row with an empty figure, which the reader takes as missing.
        const bool out = d >= left_out_from && d < left_out_from + left_out;
        text += std::string(date) + (out ? ",\n" : ",20\n");
    }
    return text;
}

// The bills cover the outcomes side by side: January lacks 3 of 31 days, under a tenth, and is
// scaled up; February brings its own figure; March is complete; the last lacks 10 of 39 and gets
// none.
TEST(DegreeDays, ABillLackingATenthOfItsDaysAtMostTakesTheMeanOfThoseGiven) {
    // January 11 to 13 (3 of its 31 days) are missing, and the file ends
    // on April 29
    std::string text = twenty_a_day(120, 10, 3);
    const reading r(text);
    ASSERT_TRUE(r.read) << r.why.words;
    thermopt::bill_set bills = {};
    bills.bills[bills.count++] = bill_of("2024-01-01", "2024-02-01", 2);
    bills.bills[bills.count++] = bill_of("2024-02-01", "2024-03-01", 3, 555.0);
    bills.bills[bills.count++] = bill_of("2024-03-01", "2024-04-01", 4);
    bills.bills[bills.count++] =
        bill_of("2024-04-01", "2024-05-10", 5);  // 10 of its days past the file's end
    thermopt::bill_set out = {};
    thermopt::degree_day_assignment what = {};
    thermopt::assign_degree_days(r.w, 0, bills, out, what);
    // January and March are given theirs, February counts as own, and the April bill is the one
    // lacking.
    EXPECT_EQ(what.given, 2);
    EXPECT_EQ(what.own, 1);
    ASSERT_EQ(what.lacking, 1);
    // 28 days of 20 sum to 560; the mean of 20 over 31 days makes 620.
    EXPECT_DOUBLE_EQ(out.bills[0].hdd65, 31 * 20.0);  // 28 days given, their mean over 31
    EXPECT_DOUBLE_EQ(out.bills[1].hdd65, 555.0);      // its own kept
    EXPECT_DOUBLE_EQ(out.bills[2].hdd65, 31 * 20.0);
    EXPECT_TRUE(std::isnan(out.bills[3].hdd65));
    EXPECT_EQ(what.lacked[0].line, 5);
    EXPECT_EQ(what.lacked[0].days, 39);
    // The file ends on April 29, so April 30 and May 1 to 9 are missing.
    EXPECT_EQ(what.lacked[0].missing, 10);
    char words[512];
    const int n = thermopt::describe_degree_days(what, words, sizeof words);
    // The returned length leaves out the terminator, as snprintf's does.
    EXPECT_EQ(n, static_cast<int>(std::strlen(words)));
    EXPECT_STREQ(words,
                 "The weather lacks 10 of the 39 days of the bill of line 5 (2024-04-01 to "
                 "2024-05-09): it has no degree days.\n");

    // one day more than a tenth: 4 of 31
    const reading four(twenty_a_day(120, 10, 4));
    // out and what are reused from the call above, so the checks below also need the call to
    // replace the earlier results.
    thermopt::assign_degree_days(four.w, 0, bills, out, what);
    EXPECT_TRUE(std::isnan(out.bills[0].hdd65));
    // lacked follows the order of the bills, so January now comes first, ahead of the April bill.
    EXPECT_EQ(what.lacked[0].missing, 4);
    // a station the file does not have gives none
    thermopt::assign_degree_days(r.w, 3, bills, out, what);
    EXPECT_EQ(what.given, 0);
    // Three and not four: the February bill keeps its own 555 and needs no weather.
    EXPECT_EQ(what.lacking, 3);
}

// A round trip: degree days go from the bills into a weather file and back through the reader, and
// must arrive unchanged. The two calibrations then differ in nothing but those degree days, so the
// change of route comes from them.
TEST(DegreeDays, BillsGivenTheirDegreeDaysReachTheDetailedRoute) {
    // the model's bills of the built-in house, their degree days spread
    // evenly over each month's days in a weather file, then taken off the bills
    constexpr double share[12] = {0.19, 0.16, 0.13, 0.08, 0.03, 0.01,
                                  0.0,  0.0,  0.02, 0.07, 0.13, 0.18};
    thermopt::bill_set made = {};
    ASSERT_TRUE(thermopt::model_bills(thermopt::default_answers, thermopt::default_prices,
                                      thermopt::bill_fuel::gas, 2023, 1, 12, share, 105505.6,
                                      nullptr, made));
    std::string text = "DATE,HDD65\n";
    for (int i = 0; i < made.count; ++i) {
        const thermopt::bill& b = made.bills[i];
        // The end day is left out, so adjoining bills do not write the same date twice with
        // different figures, which the reader would refuse.
        for (long d = b.start; d < b.end; ++d) {
            char date[11];
            thermopt::write_bill_date(d, date);
            // Seventeen significant digits bring a double back exactly, so the only error left
            // comes from dividing by the days and adding them up again.
            char row[64];
            (void)std::snprintf(row, sizeof row, "%s,%.17g\n", date,
                                b.hdd65 / static_cast<double>(b.end - b.start));
            text += row;
        }
    }
    const reading r(text);
    ASSERT_TRUE(r.read) << r.why.words;
    thermopt::bill_set bare = made;
    for (int i = 0; i < bare.count; ++i) {
        // Without this the bills would count as having their own degree days, and the weather
        // would not be used.
        bare.bills[i].hdd65 = std::nan("");
    }
    thermopt::bill_set weathered = {};
    thermopt::degree_day_assignment what = {};
    thermopt::assign_degree_days(r.w, 0, bare, weathered, what);
    EXPECT_EQ(what.given, 12);
    for (int i = 0; i < made.count; ++i) {
        EXPECT_NEAR(weathered.bills[i].hdd65, made.bills[i].hdd65, 1e-6) << i;
    }
    // Static storage keeps the two results off the stack.
    static thermopt::calibration without;
    static thermopt::calibration with;
    ASSERT_TRUE(thermopt::calibrate(thermopt::default_answers, thermopt::default_prices, bare,
                                    thermopt::default_calibration_options, without));
    ASSERT_TRUE(thermopt::calibrate(thermopt::default_answers, thermopt::default_prices, weathered,
                                    thermopt::default_calibration_options, with));
    EXPECT_EQ(without.route, thermopt::calibration_route::simplified);
    EXPECT_EQ(with.route, thermopt::calibration_route::detailed);
    EXPECT_EQ(with.grade, thermopt::calibration_grade::calibrated);
}

// The fixture adds nothing to its base, from which the test takes dir_, the path of a directory it
// can write to.
class WeatherFileOnDisk : public thermopt_test::ScratchDirectory {};

// One w, error and why serve all the calls, so each successful read is followed by free_weather
// before w is used again. The status tells which of them to look at: error for an unreadable file,
// why for a refused one.
TEST_F(WeatherFileOnDisk, ReadWholeOrRefusedOrUnreadable) {
    thermopt::weather w = {};
    int error = 0;
    thermopt::weather_refusal why = {};
    const std::string good = dir_ + "/good.csv";
    FILE* f = std::fopen(good.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs(cdo_file, f);
    // Closing writes out what stdio still buffers, so it must succeed before the file is read
    // back.
    ASSERT_EQ(std::fclose(f), 0);
    EXPECT_EQ(thermopt::read_weather_file(good.c_str(), false, w, error, why),
              thermopt::weather_file_status::read);
    EXPECT_EQ(w.day_count, 3);
    thermopt::free_weather(w);

    EXPECT_EQ(thermopt::read_weather_file((dir_ + "/none.csv").c_str(), false, w, error, why),
              thermopt::weather_file_status::unreadable);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(thermopt::read_weather_file(dir_.c_str(), false, w, error, why),
              thermopt::weather_file_status::unreadable);
    // On Linux a directory can be opened for reading and fails at the first read, so this covers
    // an error that comes after the open.
    EXPECT_EQ(error, EISDIR);

    // a file one byte past 64 MiB, its bytes never written
    const std::string large = dir_ + "/large.csv";
    const int fd = open(large.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    // Extending the file this way leaves a hole, so it has the size without the disk space.
    ASSERT_EQ(ftruncate(fd, thermopt::weather_file_limit + 1), 0);
    ASSERT_EQ(close(fd), 0);
    EXPECT_EQ(thermopt::read_weather_file(large.c_str(), false, w, error, why),
              thermopt::weather_file_status::refused);
    EXPECT_STREQ(why.words, "the weather file is larger than 64 MiB");

    // through a pipe, where no size is known before the end
    const std::string text = "date,hdd65\n2024-01-01,5\n";
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // The few bytes fit in the pipe's buffer, so the write returns although nobody is reading yet.
    ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    // The reader sees the end of the data only once the write end is closed. This process holds
    // that end itself, so leaving it open would make the read below wait forever.
    ASSERT_EQ(close(ends[1]), 0);
    // Linux offers an open descriptor as a path here, which lets a function that takes a file name
    // read from the pipe.
    const std::string piped = "/proc/self/fd/" + std::to_string(ends[0]);
    EXPECT_EQ(thermopt::read_weather_file(piped.c_str(), false, w, error, why),
              thermopt::weather_file_status::read);
    EXPECT_EQ(w.day_count, 1);
    thermopt::free_weather(w);
    (void)close(ends[0]);
}

}  // namespace
