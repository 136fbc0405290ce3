// The bills of an HPXML document as the schema writes them, in every version
// the reader takes and under any prefix: each ConsumptionDetail a bill of its
// ConsumptionInfo's fuel and unit, its dates, reading type and thermopt's
// extension; and what real-shaped documents give once calibrated.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "thermopt/calibration.h"
#include "thermopt/heating_system.h"
#include "thermopt/hpxml.h"

using thermopt::bill_fuel;

namespace {

// The directory comes from the build as a macro, so the tests don't depend on where they are
// started.
const std::string samples_dir = THERMOPT_HPXML_BILLS_DIR;

// A file that can't be opened is reported as a failure and gives an empty string, so the test goes
// on to its own check of the reading. It is opened in binary mode so that the bytes reach the
// reader as they are stored.
std::string read_file(const std::string& path) {
    std::string text;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        ADD_FAILURE() << "cannot read " << path;
        return text;
    }
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        text.append(buffer, n);
    }
    (void)std::fclose(f);
    return text;
}

long day(const char* date) {
    long d = 0;
    // An expectation, because gtest's fatal assertions can't be used in a function that returns a
    // value. A date that can't be read fails the test by name and the function still returns.
    EXPECT_TRUE(thermopt::read_bill_date(date, std::strlen(date), d)) << date;
    return d;
}

// Indexed by the schema version itself. The empty entries 0 and 1 only fill the places, so
// document() is to be called with 2 to 5.
const char* const namespaces[] = {"",
                                  "",
                                  "http://hpxmlonline.com/2014/6",
                                  "http://hpxmlonline.com/2019/10",
                                  "http://hpxmlonline.com/2023/09",
                                  "http://hpxmlonline.com/2025/12"};

// A house heated by `fuel` (an HPXML HeatingSystemFuel) with `consumption`
// after it, in the namespace of `version`; with `prefix`, every HPXML
// element carries it.
std::string document(int version, const std::string& fuel, const std::string& consumption,
                     const std::string& prefix = "") {
    // There are two buildings, "home" with the heating system and an empty "other", so a test can
    // tie bills to the wrong one. The consumption stands after both, as a sibling of Building, and
    // finds its building by idref.
    std::string d = std::string("<?xml version=\"1.0\"?>\n<HPXML xmlns=\"") + namespaces[version] +
                    "\" schemaVersion=\"" + std::to_string(version) +
                    ".0\">\n"
                    "<Building><BuildingID id=\"home\"/><BuildingDetails>\n"
                    "<BuildingSummary><BuildingConstruction><ResidentialFacilityType>single-family "
                    "detached</ResidentialFacilityType></BuildingConstruction></BuildingSummary>\n"
                    "<Systems><HVAC><HVACPlant><HeatingSystem><SystemIdentifier id=\"h\"/>"
                    "<HeatingSystemType><Furnace/></HeatingSystemType><HeatingSystemFuel>" +
                    fuel +
                    "</HeatingSystemFuel></HeatingSystem></HVACPlant></HVAC></Systems>\n"
                    "</BuildingDetails></Building>\n<Building><BuildingID id=\"other\"/>"
                    "<BuildingDetails/></Building>\n" +
                    consumption + "</HPXML>\n";
    if (!prefix.empty()) {
        // Takes opening, closing and empty tags: with prefix "h", <Furnace/> becomes <h:Furnace/>
        // and </HVAC> becomes </h:HVAC>. The XML declaration is left alone because its name starts
        // with a question mark, and so is a name that already has a prefix, since a colon can't
        // follow the matched name.
        d = std::regex_replace(d, std::regex("<(/?)([A-Za-z][A-Za-z0-9]*)([ />])"),
                               "<$1" + prefix + ":$2$3");
        // The default namespace is now bound to the prefix, without which the renamed elements
        // would belong to no namespace. A declaration such as xmlns:t= doesn't match, as the
        // pattern wants the equals sign straight after xmlns.
        d = std::regex_replace(d, std::regex("xmlns=\""), "xmlns:" + prefix + "=\"");
    }
    return d;
}

// A ConsumptionInfo of `fuel` in `unit` whose details are `details`.
std::string info(const std::string& fuel, const std::string& unit, const std::string& details) {
    // The fuel and unit are not checked against each other, so a test can pair electricity with
    // therms on purpose.
    return "<ConsumptionInfo><UtilityID/><ConsumptionType><Energy><FuelType>" + fuel +
           "</FuelType><UnitofMeasure>" + unit + "</UnitofMeasure></Energy></ConsumptionType>\n" +
           details + "</ConsumptionInfo>\n";
}

std::string consumption(const std::string& infos, const std::string& building = "home") {
    // The idref decides whose bills these are: "home" is the house that is read, and "other" makes
    // them bills the reader must pass over.
    return "<Consumption><BuildingID idref=\"" + building +
           "\"/><CustomerID/><ConsumptionDetails>\n" + infos +
           "</ConsumptionDetails></Consumption>\n";
}

std::string detail(const std::string& quantity, const std::string& start, const std::string& end,
                   const std::string& more = "", const char* name = "Consumption") {
    // Quantity and dates are taken as text, which lets a test write what no number or date type
    // could hold, such as 1e999 or a thirteenth month. The element's name can be changed to give
    // the legacy Value in place of Consumption.
    return std::string("<ConsumptionDetail><") + name + ">" + quantity + "</" + name +
           "><StartDateTime>" + start + "</StartDateTime><EndDateTime>" + end + "</EndDateTime>" +
           more + "</ConsumptionDetail>\n";
}

// Twelve monthly bills of 2024, the first of each month to the first of the
// next, their ends written as `end_time` after the date, each detail with
// `more` after its dates.
std::string months(const double (&quantity)[12], const std::string& end_time = "T00:00:00",
                   const std::string& more = "") {
    std::string details;
    for (int m = 0; m < 12; ++m) {
        // Ten characters of a date such as 2024-01-01 and the terminating zero.
        char from[11];
        char to[11];
        long first = 0;
        char month[11];
        (void)std::snprintf(month, sizeof month, "2024-%02d-01", m + 1);
        first = day(month);
        (void)std::snprintf(month, sizeof month, m == 11 ? "2025-01-01" : "2024-%02d-01", m + 2);
        // December has no month 13 to format, so its end is written out as 2025-01-01; that format
        // holds no conversion and the argument is then ignored. For the other months m + 2 gives
        // the next one, 2 to 12.
        long next = day(month);
        // Both ways of writing an end must mean the same period. January ends as
        // 2024-02-01T00:00:00 or as 2024-01-31T23:59:59, so in the second form the date goes back
        // by one day. Other times, such as T00:00:30, stay on the first of the next month.
        if (end_time == "T23:59:59") {
            next -= 1;  // the last day's last second
        }
        // Going through day numbers leaves month lengths and the leap year to the library: one day
        // before 2024-03-01 is written as 2024-02-29.
        thermopt::write_bill_date(first, from);
        thermopt::write_bill_date(next, to);
        char q[32];
        (void)std::snprintf(q, sizeof q, "%g", quantity[m]);
        details += detail(q, std::string(from) + "T00:00:00", std::string(to) + end_time, more);
    }
    return details;
}

// The first figure, 190, is what the cases below expect as the quantity of the first bill.
constexpr double gas_therms[12] = {190, 160, 130, 80, 40, 30, 30, 30, 40, 75, 130, 180};
// Starts with 700, unlike the gas, so the case with both fuels shows by its quantity too which
// bill was read first.
constexpr double kwh[12] = {700, 650, 600, 550, 600, 800, 900, 850, 650, 600, 650, 700};

// In a row with unread words the expected count is 0 and the fields of the first bill are not
// looked at, so those rows fill them with placeholders.
struct read_case {
    const char* what;
    std::string document;
    int count;               // bills read
    const char* first_from;  // the first bill's first day and the day after its last
    const char* first_to;
    bill_fuel fuel;  // the first bill's
    const char* unit;
    double quantity;
    bool estimated;
    double hdd65;         // NaN for none
    const char* unread;   // words of a bill that cannot be read, "" for none
    const char* skipped;  // words of bills not read, "" for none
};

TEST(HpxmlBills, ReadAsTheSchemaWritesThem) {
    const double nan = std::nan("");
    const std::string gas = info("natural gas", "therms", months(gas_therms));
    // The extension's elements are in a namespace of their own, declared on the spot. In the one
    // detail that carries it, it has to set both the degree days and the estimated mark, as there
    // is no ReadingType there.
    const std::string hdd =
        "<extension><t:bill xmlns:t=\"urn:x-thermopt:hpxml:1\"><t:hdd65>1100</t:hdd65>"
        "<t:estimated>true</t:estimated></t:bill></extension>";
    // A bill's end is the day after its last. An end at 2024-01-31T08:15 therefore gives
    // 2024-02-01, and 2019-03-31T23:59:59 gives 2019-04-01, but midnight or half a minute past it
    // on 2024-02-01 stays 2024-02-01, since nothing of that day was billed.
    const read_case cases[] = {
        {"v2", document(2, "natural gas", consumption(gas)), 12, "2024-01-01", "2024-02-01",
         bill_fuel::gas, "therms", 190, false, nan, "", ""},
        {"v3, prefixed", document(3, "natural gas", consumption(gas), "h"), 12, "2024-01-01",
         "2024-02-01", bill_fuel::gas, "therms", 190, false, nan, "", ""},
        {"v4, the last second of the day",
         document(4, "natural gas",
                  consumption(info("natural gas", "therms", months(gas_therms, "T23:59:59")))),
         12, "2024-01-01", "2024-02-01", bill_fuel::gas, "therms", 190, false, nan, "", ""},
        {"v5, half a minute past midnight is that midnight",
         document(5, "natural gas",
                  consumption(info("natural gas", "ccf", months(gas_therms, "T00:00:30")))),
         12, "2024-01-01", "2024-02-01", bill_fuel::gas, "ccf", 190, false, nan, "", ""},
        {"an EndDateTime after midnight counts its day",
         document(4, "natural gas",
                  consumption(info("natural gas", "therms",
                                   detail("50", "2024-01-01T00:00:00", "2024-01-31T08:15:00")))),
         1, "2024-01-01", "2024-02-01", bill_fuel::gas, "therms", 50, false, nan, "", ""},
        {"a zone is ignored, a bare date is a midnight",
         document(4, "natural gas",
                  consumption(info("natural gas", "therms",
                                   detail("50", "2024-01-01T00:00:00-05:00", "2024-02-01")))),
         1, "2024-01-01", "2024-02-01", bill_fuel::gas, "therms", 50, false, nan, "", ""},
        {"ReadingType estimate is an estimated read",
         document(
             4, "natural gas",
             consumption(info("natural gas", "therms",
                              detail("50", "2024-01-01T00:00:00", "2024-02-01T00:00:00",
                                     "<ReadingType>estimate</ReadingType>") +
                                  detail("40", "2024-02-01T00:00:00", "2024-03-01T00:00:00")))),
         2, "2024-01-01", "2024-02-01", bill_fuel::gas, "therms", 50, true, nan, "", ""},
        {"thermopt's extension, and a legacy Value",
         document(4, "natural gas",
                  consumption(info(
                      "natural gas", "therms",
                      detail("50", "2024-01-01T00:00:00", "2024-02-01T00:00:00", hdd, "Value")))),
         1, "2024-01-01", "2024-02-01", bill_fuel::gas, "therms", 50, true, 1100, "", ""},
        {"fuel oil delivered in kBtu",
         document(
             4, "fuel oil",
             consumption(info("fuel oil", "kBtu",
                              detail("68602.0", "2019-01-01T00:00:00", "2019-03-31T23:59:59")))),
         1, "2019-01-01", "2019-04-01", bill_fuel::oil, "kBtu", 68602, false, nan, "", ""},
        {"electricity beside gas, of its own fuel",
         document(4, "natural gas", consumption(info("electricity", "kWh", months(kwh)) + gas)), 24,
         "2024-01-01", "2024-02-01", bill_fuel::electricity, "kWh", 700, false, nan, "", ""},
        {"wood and the bills of another building are not read",
         document(4, "natural gas",
                  consumption(info("wood", "cords", months(gas_therms)) +
                              info("natural gas", "therms", months(gas_therms)) +
                              info("propane", "lbs", months(gas_therms))) +
                      consumption(info("electricity", "kWh", months(kwh)), "other")),
         12, "2024-01-01", "2024-02-01", bill_fuel::gas, "therms", 190, false, nan, "",
         "bills of wood are not read; bills of pellets, in lbs or tonnes are not read"},
        {"a unit foreign to its fuel",
         document(4, "natural gas", consumption(info("electricity", "therms", months(kwh)))), 0, "",
         "", bill_fuel::gas, "", 0, false, nan,
         "the UnitofMeasure is not a unit of electricity: \"therms\"", ""},
        {"a StartDateTime that is no date",
         document(3, "natural gas",
                  consumption(info("natural gas", "therms",
                                   detail("50", "2024-13-01T00:00:00", "2024-02-01T00:00:00")))),
         0, "", "", bill_fuel::gas, "", 0, false, nan,
         "the bill's StartDateTime is no date: \"2024-13-01T00:00:00\"", ""},
        {"an EndDateTime at 25 o'clock",
         document(3, "natural gas",
                  consumption(info("natural gas", "therms",
                                   detail("50", "2024-01-01T00:00:00", "2024-02-01T25:00:00")))),
         0, "", "", bill_fuel::gas, "", 0, false, nan, "the bill's EndDateTime is no date", ""},
        {"a Consumption that is no finite number",
         document(5, "natural gas",
                  consumption(info("natural gas", "therms",
                                   detail("1e999", "2024-01-01T00:00:00", "2024-02-01T00:00:00")))),
         0, "", "", bill_fuel::gas, "", 0, false, nan,
         "the bill's Consumption is no number: \"1e999\"", ""},
    };
    for (const read_case& c : cases) {
        // Static, so it keeps the last case's reading until read_hpxml fills it again. Bills or
        // words left over from the row before would fail the checks below.
        static thermopt::hpxml_reading r;
        // The document must be readable even where a bill in it is not: a bad bill is told in
        // r.bills.unread and doesn't make the whole reading fail.
        ASSERT_TRUE(thermopt::read_hpxml(c.document.data(), c.document.size(), nullptr, r))
            << c.what << ": " << r.error;
        EXPECT_EQ(r.bills.count, c.count) << c.what;
        // Searching for an empty string succeeds in any text, so for rows without unread words
        // this line proves nothing; the next expectation is the one that requires the words to be
        // empty.
        EXPECT_NE(std::strstr(r.bills.unread.words, c.unread), nullptr)
            << c.what << ": " << r.bills.unread.words;
        EXPECT_EQ(r.bills.unread.words[0] == '\0', c.unread[0] == '\0') << c.what;
        // Compared whole, not searched, so the order of the skipped kinds counts: wood stands
        // before the propane in lbs, as in the document.
        EXPECT_STREQ(r.bills_skipped, c.skipped) << c.what;
        if (c.unread[0] != '\0') {
            // named by the line of the element at fault
            const std::string shown = std::strchr(c.unread, '"') != nullptr
                                          ? std::string(std::strchr(c.unread, '"') + 1)
                                          : std::string("25:00");
            // The text at fault is what the message quotes. From a message ending in "therms" in
            // quotes this keeps therms without the closing quote; the one row whose words hold no
            // quote uses 25:00.
            const std::string text = shown.substr(0, shown.find('"'));
            const auto at = c.document.find(text);
            ASSERT_NE(at, std::string::npos) << c.what;
            // Lines count from 1, so it is one more than the newlines before the text. The first
            // place where the text occurs is taken, so a new row needs a faulty text that stands
            // nowhere earlier in the document.
            const long line = 1 + static_cast<long>(std::count(c.document.begin(),
                                                               c.document.begin() + at, '\n'));
            EXPECT_EQ(r.bills.unread.line, line) << c.what;
            // No bill was read in these rows, so bills[0] would hold nothing of this document.
            continue;
        }
        // Bills keep the order of the document: with electricity written before gas, the first of
        // the 24 is the electricity bill of January.
        const thermopt::bill& b = r.bills.bills[0];
        EXPECT_EQ(b.start, day(c.first_from)) << c.what;
        EXPECT_EQ(b.end, day(c.first_to)) << c.what;
        EXPECT_TRUE(b.fuel_given) << c.what;
        // The bill stores a place in bill_units, not a fuel of its own, and the unit's entry gives
        // both the fuel and the name. Therms of gas and kBtu of oil are told apart this way.
        EXPECT_EQ(thermopt::bill_units[b.unit].fuel, c.fuel) << c.what;
        EXPECT_STREQ(thermopt::bill_units[b.unit].name, c.unit) << c.what;
        // Exact equality holds because the quantity stays in the unit it was written in: 68602
        // kBtu of oil is kept as 68602 and not turned into gallons.
        EXPECT_EQ(b.quantity, c.quantity) << c.what;
        EXPECT_EQ(b.estimated, c.estimated) << c.what;
        // NaN stands for "no degree days given" and is not equal to itself, so that case has to be
        // asked with isnan.
        EXPECT_TRUE(std::isnan(c.hdd65) ? std::isnan(b.hdd65) : b.hdd65 == c.hdd65) << c.what;
        EXPECT_GT(b.line, 0) << c.what;
    }
}

// The calibration of a document's bills, with the options its reading gives.
thermopt::calibration calibrated(const thermopt::hpxml_reading& r) {
    thermopt::calibration_options o = thermopt::default_calibration_options;
    // What the reader found out about the house has to be carried over by hand, as calibrate takes
    // the answers and the bills but not the reading. Without it a heat pump or a propane house
    // would be calibrated under the default options.
    o.heat_pump = r.heat_pump;
    // The reading gives the delivered fuel as a number, 1 for propane and 2 for kerosene; any
    // other value counts as oil.
    o.delivered = r.delivered_fuel == 1   ? bill_fuel::propane
                  : r.delivered_fuel == 2 ? bill_fuel::kerosene
                                          : bill_fuel::oil;
    // With this set, the malformed bill of 5000 therms ends as the grade not_calibrated with its
    // reason, while calibrate still returns true.
    o.malformed_not_calibrated = true;
    if (r.drafts_measured) {
        (void)thermopt::measure_answer(o.measured, "drafts");
    }
    static thermopt::calibration c;
    // Cleared because the object is static and would otherwise enter the next calibration with the
    // last one's contents. The caller gets a copy, so a later call doesn't change a result already
    // returned.
    c = {};
    thermopt::prices costs = thermopt::default_prices;
    // Passed on for furnaces too, whose reading gives 0 here.
    costs.heat_pump_cop_factor = r.heat_pump_cop_factor;
    // True doesn't mean that the bills fitted. Houses graded not_calibrated pass this as well, and
    // their reason is left for the caller to check.
    EXPECT_TRUE(thermopt::calibrate(r.answers, costs, r.bills, o, c)) << c.refusal.words;
    return c;
}

// Real-shaped documents with real-shaped bills give a calibration grade with
// its reason: none is lost to a bill's length or to bills of another fuel.
TEST(HpxmlBills, RealShapedDocumentsGiveAGradeAndItsReason) {
    struct sample_case {
        const char* what;
        std::string document;
        thermopt::calibration_grade grade;
        const char* reason;  // in the reason
        const char* notes;   // in the notes, "" for any
        bill_fuel fuel;      // of the heating bills
        int heating_bills;
        // Independent of the heating bills: a gas home with nothing but electricity bills has no
        // heating bill at all, yet a whole year's total.
        bool whole_total;  // every fuel billed a year
    };
    using g = thermopt::calibration_grade;
    const std::string gas = info("natural gas", "therms", months(gas_therms));
    std::string short_and_long = months(gas_therms);
    // January's read split at a meter change on the 27th; February and March
    // billed as one period of 60 days
    short_and_long.replace(short_and_long.find("<EndDateTime>2024-02-01"),
                           std::strlen("<EndDateTime>2024-02-01"), "<EndDateTime>2024-01-27");
    // The search starts at 10 to step over the first detail, which begins at 0, so the new read
    // goes in between January and February. January now ends on the 27th with its 190 therms, and
    // 20 therms follow over 5 days. Being under 10 days, that read is merged, and the 13 details
    // come out as 12 bills.
    short_and_long.insert(short_and_long.find("<ConsumptionDetail>", 10),
                          detail("20", "2024-01-27T00:00:00", "2024-02-01T00:00:00"));
    std::string estimated = months(gas_therms);
    // The inner search finds the second detail and the outer one the end of its dates, so it is
    // February's read that becomes an estimate. It is merged into March's actual read, which
    // leaves 11 of the 12 bills.
    estimated.insert(estimated.find("</EndDateTime>", estimated.find("<ConsumptionDetail>", 10)) +
                         std::strlen("</EndDateTime>"),
                     "<ReadingType>estimate</ReadingType>");
    // The malformed row adds a bill for December 2023 before the twelve good ones. That one bill
    // is enough to leave the house uncalibrated, with no heating bills kept and no yearly total.
    const sample_case cases[] = {
        {"gas bills of a gas furnace, electricity's beside them",
         read_file(samples_dir + "/3_natural_gas_fuel_furnace.xml"), g::scaled,
         "not weather-normalised: not every bill gives its degree days", "", bill_fuel::gas, 11,
         true},
        {"fuel oil delivered in kBtu", read_file(samples_dir + "/5_fuel_oil_fuel_furnace.xml"),
         g::scaled, "oil comes as deliveries", "", bill_fuel::oil, 4, true},
        {"propane delivered in kBtu", read_file(samples_dir + "/6_propane_fuel_furnace.xml"),
         g::scaled, "propane comes as deliveries", "", bill_fuel::propane, 4, true},
        {"a heat pump at its HSPF", read_file(samples_dir + "/1_electricity_ashp.xml"), g::scaled,
         "not weather-normalised: not every bill gives its degree days", "", bill_fuel::electricity,
         12, true},
        {"only the electricity bills of a gas home", read_file(samples_dir + "/ihmh6.xml"),
         g::not_calibrated, "the bills are of electricity; the house heats with gas", "",
         bill_fuel::gas, 0, true},
        {"a short read merged",
         document(4, "natural gas", consumption(info("natural gas", "therms", short_and_long))),
         g::not_weather_normalised, "not weather-normalised",
         "A bill shorter than 10 days merged into the bill it touches", bill_fuel::gas, 12, true},
        {"implausible: 5,000 therms in a month",
         document(4, "natural gas",
                  consumption(info("natural gas", "therms",
                                   detail("5000", "2023-12-01T00:00:00", "2024-01-01T00:00:00") +
                                       months(gas_therms)))),
         g::not_calibrated, "is malformed: the bill's 5000 therms over 31 days is the heat of", "",
         bill_fuel::gas, 0, false},
        {"an estimated read merged",
         document(2, "natural gas", consumption(info("natural gas", "therms", estimated))),
         g::not_weather_normalised, "not weather-normalised",
         "An estimated read merged into the next actual read", bill_fuel::gas, 11, true},
    };
    for (const sample_case& c : cases) {
        static thermopt::hpxml_reading r;
        ASSERT_TRUE(thermopt::read_hpxml(c.document.data(), c.document.size(), nullptr, r))
            << c.what << ": " << r.error;
        // The reference is bound to the returned copy and keeps it alive to the end of the turn.
        const thermopt::calibration& k = calibrated(r);
        EXPECT_EQ(k.grade, c.grade) << c.what << ": " << k.reason;
        EXPECT_NE(std::strstr(k.reason, c.reason), nullptr) << c.what << ": " << k.reason;
        // A row with empty notes passes whatever the notes say, so notes are tested in the two
        // rows about merging.
        EXPECT_NE(std::strstr(k.notes, c.notes), nullptr) << c.what << ": " << k.notes;
        EXPECT_EQ(k.fuel, c.fuel) << c.what;
        // Counted after merging and for the heating fuel alone, so it can be smaller than the
        // number of bills read from the document.
        EXPECT_EQ(k.bills.count, c.heating_bills) << c.what;
        // A total that isn't known is not finite, which is how the year is tested without fixing
        // its figure.
        EXPECT_EQ(std::isfinite(k.yearly_total_kj), c.whole_total) << c.what;
    }
}

// The sample's heat pump with `rating` in place of its AnnualHeatingEfficiency.
std::string rated_pump(const std::string& rating) {
    std::string doc = read_file(samples_dir + "/1_electricity_ashp.xml");
    const std::string open = "<AnnualHeatingEfficiency>";
    const std::string close = "</AnnualHeatingEfficiency>";
    // The first rating in the sample is the one replaced. The closing tag is searched from there
    // on, so the two belong to the same element.
    const std::size_t at = doc.find(open);
    const std::size_t end = doc.find(close, at);
    EXPECT_NE(end, std::string::npos);
    // Removes the element with both of its tags. An empty rating thus leaves the pump with none at
    // all, and two elements in a row can be put in its place.
    doc.replace(at, end + close.size() - at, rating);
    return doc;
}

std::string efficiency(const char* units, const char* value) {
    // The value is text, so that "high" can be written where a number belongs.
    return std::string("<AnnualHeatingEfficiency><Units>") + units + "</Units><Value>" + value +
           "</Value></AnnualHeatingEfficiency>";
}

// A heat pump's HSPF or HSPF2 gives the factor on the default COPs, its
// seasonal COP in region IV the rating's; without a rating, or with one
// that cannot be read, the defaults, item 8 saying which. Either way its
// bills calibrate it; a furnace has no factor.
TEST(HpxmlBills, AHeatPumpIsPricedAtItsRating) {
    struct rating_case {
        const char* what;
        std::string document;
        double scop;        // in region IV; 0 for the defaults
        const char* words;  // in item 8's origin
    };
    // An HSPF is Btu per watt-hour, so dividing by 3.412 gives a COP: 8.5 becomes about 2.49. An
    // HSPF2 is first divided by 0.85, so 7.5 counts as an HSPF of about 8.82 and gives about 2.59.
    // The limits follow the same ratio: 5 to 20 for HSPF is 4.25 to 17 for HSPF2.
    const rating_case cases[] = {
        {"HSPF", rated_pump(efficiency("HSPF", "8.5")), 8.5 / 3.412,
         "HSPF 8.5, its COPs times 0.977"},
        {"HSPF2", rated_pump(efficiency("HSPF2", "7.5")), 7.5 / 0.85 / 3.412, "HSPF2 7.5"},
        {"a COP first, then the HSPF",
         rated_pump(efficiency("COP", "3.3") + efficiency("HSPF", "10")), 10.0 / 3.412, "HSPF 10"},
        {"no rating", rated_pump(""), 0.0, "at the default COPs (no HSPF)"},
        {"a rating in other units", rated_pump(efficiency("Percent", "1.0")), 0.0,
         "the default COPs (no HSPF)"},
        {"an HSPF that is no number", rated_pump(efficiency("HSPF", "high")), 0.0,
         "the default COPs (HSPF \"high\" is no rating from 5 to 20)"},
        {"an HSPF beyond any sold", rated_pump(efficiency("HSPF", "40")), 0.0,
         "(HSPF \"40\" is no rating from 5 to 20)"},
        {"an HSPF2 below the oldest", rated_pump(efficiency("HSPF2", "4")), 0.0,
         "(HSPF2 \"4\" is no rating from 4.25 to 17)"},
    };
    for (const rating_case& c : cases) {
        SCOPED_TRACE(c.what);
        static thermopt::hpxml_reading r;
        ASSERT_TRUE(thermopt::read_hpxml(c.document.data(), c.document.size(), nullptr, r))
            << r.error;
        ASSERT_TRUE(r.heat_pump);
        // The 0 is the row's own mark for "defaults", written as a literal, so comparing it
        // exactly is sound. The default COPs are unchanged by a factor of exactly 1.
        if (c.scop == 0.0) {
            EXPECT_EQ(r.heat_pump_cop_factor, 1.0);
        } else {
            // The factor is tested by the seasonal COP it leads to and not by its own value, so
            // the expected figure can be worked out from the rating alone.
            EXPECT_NEAR(thermopt::installed_heat_pump_scop(r.heat_pump_cop_factor, 2), c.scop,
                        1e-7);
        }
        // Origins count from 0, so item 8 is at index 7. The words must name a rating that was
        // turned down, not just say that the defaults were used.
        EXPECT_NE(std::strstr(r.origins[7].words, c.words), nullptr) << r.origins[7].words;
        const thermopt::calibration& k = calibrated(r);
        // Rows with a rating that can't be read are included: the bills are still used, at the
        // default COPs.
        EXPECT_NE(k.grade, thermopt::calibration_grade::not_calibrated) << k.reason;
        EXPECT_EQ(std::strstr(k.reason, "heat pump"), nullptr) << k.reason;
    }
    static thermopt::hpxml_reading furnace;
    const std::string gas = read_file(samples_dir + "/3_natural_gas_fuel_furnace.xml");
    ASSERT_TRUE(thermopt::read_hpxml(gas.data(), gas.size(), nullptr, furnace)) << furnace.error;
    EXPECT_FALSE(furnace.heat_pump);
    // A furnace gets 0, which keeps it apart from a heat pump without a rating, whose factor is 1.
    EXPECT_EQ(furnace.heat_pump_cop_factor, 0.0);
}

// A WeatherStation of the building's ClimateandRiskZones, its children
// `inner` after its SystemIdentifier.
std::string station(const std::string& inner) {
    // The identifier comes first and the rest in the order the caller writes it; nothing is
    // escaped, so the inner text must be valid XML already.
    return "<WeatherStation><SystemIdentifier id=\"ws\"/>" + inner + "</WeatherStation>";
}

// `doc` with `zones` as its house's ClimateandRiskZones, every element of
// them with `prefix` as document() gives it.
std::string with_zones(std::string doc, const std::string& zones, const std::string& prefix = "") {
    std::string added = "<ClimateandRiskZones>" + zones + "</ClimateandRiskZones>\n";
    std::string after = "</BuildingSummary>\n";
    if (!prefix.empty()) {
        // The document was given its prefix before the zones are added, so they need the same
        // rewriting here. The end tag to look for changes with it, from </BuildingSummary> to
        // </h:BuildingSummary> with prefix "h".
        added = std::regex_replace(added, std::regex("<(/?)([A-Za-z][A-Za-z0-9]*)([ />])"),
                                   "<$1" + prefix + ":$2$3");
        after = "</" + prefix + ":BuildingSummary>\n";
    }
    // document() writes a BuildingSummary for "home" alone, so the zones always land in the house
    // that is read and not in the other building.
    const std::size_t at = doc.find(after);
    EXPECT_NE(at, std::string::npos);
    // If the tag is missing the failure is already recorded, and the zones go at the end so that
    // insert is not given a position outside the string.
    doc.insert(at == std::string::npos ? doc.size() : at + after.size(), added);
    return doc;
}

// The station whose daily summaries hold the bills' weather, as the
// documents name it: by its WBAN, the GHCN-Daily id of a first-order station;
// a typical-year file kept to be said not to be that weather.
TEST(HpxmlBills, TheWeatherStationNamesTheDailySummariesToFetch) {
    struct station_case {
        const char* what;
        std::string document;
        const char* name;
        const char* wban;
        const char* ghcn_id;
        const char* typical_year;
    };
    const std::string bills = consumption(info("natural gas", "therms", months(gas_therms)));
    // The id is USW and the WBAN filled up with zeros to eight digits: 14740 gives USW00014740 and
    // 3017 gives USW00003017, while the WBAN itself is kept as written. 1473A and the six digits
    // of 725090 are kept too but give no id. A tab within a name is read as a space.
    const station_case cases[] = {
        {"v4, a WBAN",
         with_zones(document(4, "natural gas", bills),
                    station("<Name>Hartford Bradley</Name><State>CT</State><WBAN>14740</WBAN>"
                            "<Use>billing analysis</Use>")),
         "Hartford Bradley", "14740", "USW00014740", ""},
        {"v2, a short WBAN has its zeros, no bills",
         with_zones(document(2, "natural gas", ""),
                    station("<Name>Denver Stapleton</Name><WBAN>3017</WBAN>")),
         "Denver Stapleton", "3017", "USW00003017", ""},
        {"v3, prefixed, a TMY3 station without a WBAN",
         with_zones(document(3, "natural gas", bills, "h"),
                    station("<Name>USA_CT_Bridgeport-Sikorsky.Mem.AP.725040_TMY3</Name>"), "h"),
         "USA_CT_Bridgeport-Sikorsky.Mem.AP.725040_TMY3", "", "",
         "USA_CT_Bridgeport-Sikorsky.Mem.AP.725040_TMY3"},
        {"v4, the EPW file of the extension, a WBAN that is no number",
         with_zones(document(4, "natural gas", bills),
                    station("<Name>Boston Logan</Name><WBAN>1473A</WBAN><Type>TMY3</Type>"
                            "<extension><EPWFilePath>weather/USA_MA_Boston-Logan.Intl.AP.725090_"
                            "TMY3.epw</EPWFilePath></extension>")),
         "Boston Logan", "1473A", "", "weather/USA_MA_Boston-Logan.Intl.AP.725090_TMY3.epw"},
        {"v4, the typical year by its Type, a six-digit number is no WBAN",
         with_zones(document(4, "natural gas", bills),
                    station("<Name>Boston</Name><WBAN>725090</WBAN><Type>TMY</Type>")),
         "Boston", "725090", "", "Boston"},
        {"v5, the station of the billing analysis over the modelling one",
         with_zones(document(5, "natural gas", bills),
                    station("<Name>USA_CT_Hartford_TMY3</Name><Use>energy modeling</Use>") +
                        station("<Name>Hartford\tBradley</Name><WBAN>14740</WBAN>"
                                "<Use>billing analysis</Use>")),
         "Hartford Bradley", "14740", "USW00014740", ""},
        {"no station", document(4, "natural gas", bills), "", "", "", ""},
        {"the station of another building is not the house's",
         [&] {
             // Here the station belongs to "other". The filled element is put in front of the
             // empty one, which is then found again and removed. The second search can't hit the
             // new element, because that one opens with a plain tag and not an empty one.
             std::string d = document(4, "natural gas", bills);
             d.insert(d.find("<BuildingDetails/>"),
                      "<BuildingDetails><ClimateandRiskZones>" +
                          station("<Name>Elsewhere</Name><WBAN>14740</WBAN>") +
                          "</ClimateandRiskZones></BuildingDetails>");
             d.erase(d.find("<BuildingDetails/>"), std::strlen("<BuildingDetails/>"));
             return d;
         }(),
         "", "", "", ""},
    };
    for (const station_case& c : cases) {
        static thermopt::hpxml_reading r;
        ASSERT_TRUE(thermopt::read_hpxml(c.document.data(), c.document.size(), nullptr, r))
            << c.what << ": " << r.error;
        // The station is part of the bills' record, but it is filled even in the document without
        // any bills.
        const thermopt::bill_station& s = r.bills.station;
        EXPECT_STREQ(s.name, c.name) << c.what;
        EXPECT_STREQ(s.wban, c.wban) << c.what;
        EXPECT_STREQ(s.ghcn_id, c.ghcn_id) << c.what;
        EXPECT_STREQ(s.typical_year, c.typical_year) << c.what;
        // The row without bills stops here, as there is nothing to calibrate.
        if (r.bills.count == 0) {
            continue;
        }
        // the calibration keeps it, and its words tell it
        const thermopt::calibration& k = calibrated(r);
        // The calibration works on the bill set, so the station must come through it with its id
        // unchanged or the description would have none to name.
        EXPECT_STREQ(k.station.ghcn_id, c.ghcn_id) << c.what;
        char words[thermopt::calibration_text_capacity];
        ASSERT_GT(thermopt::describe_calibration(k, words, sizeof words), 0) << c.what;
        // Comparing two truths tests both directions: the words name a station where there is one
        // and are silent where there is none.
        EXPECT_EQ(std::strstr(words, "Weather station: ") != nullptr, c.name[0] != '\0')
            << c.what << ": " << words;
        EXPECT_EQ(std::strstr(words,
                              "is a typical year, not the weather the bills were billed "
                              "in.") != nullptr,
                  c.typical_year[0] != '\0')
            << c.what << ": " << words;
        // Without an id there is no text to look for, and "GHCN-Daily station " with nothing after
        // it would be the wrong thing to require.
        if (c.ghcn_id[0] != '\0') {
            EXPECT_NE(std::strstr(words, (std::string("GHCN-Daily station ") + c.ghcn_id).c_str()),
                      nullptr)
                << c.what << ": " << words;
        }
    }
    // the shared samples: a TMY3 station named, its EPW file a typical year
    static thermopt::hpxml_reading sample;
    const std::string new_haven = read_file(samples_dir + "/ihmh6.xml");
    ASSERT_TRUE(thermopt::read_hpxml(new_haven.data(), new_haven.size(), nullptr, sample))
        << sample.error;
    EXPECT_STREQ(sample.bills.station.name, "USA_CT_New.Haven-Tweed.AP.725045_TMY3");
    EXPECT_STREQ(sample.bills.station.ghcn_id, "");
    // The ending .epw shows that this came from the file's path and not from the station's name,
    // which is the same but for the ending.
    EXPECT_STREQ(sample.bills.station.typical_year, "USA_CT_New.Haven-Tweed.AP.725045_TMY3.epw");
}

}  // namespace
