// The library's text and the numbers it reads are the same whatever locale
// the calling process has chosen: a caller in a comma-decimal locale (a
// Python session after locale.setlocale, a program that called setlocale)
// gets the report, the page, the messages and the HPXML answers of the C
// locale, byte for byte.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bills_fixture.h"
#include "thermopt/audit.h"
#include "thermopt/calibration.h"
#include "thermopt/hpxml.h"
#include "thermopt/plan.h"
#include "thermopt/ranges.h"

namespace {

// A house with decimals in its answers and its document: R-values, areas,
// a story height and a blower-door figure.
const char document[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<HPXML xmlns="http://hpxmlonline.com/2019/10">
<XMLTransactionHeaderInformation><XMLType/><XMLGeneratedBy/>
<CreatedDateAndTime>2021-03-10T09:00:00</CreatedDateAndTime><Transaction>create</Transaction>
</XMLTransactionHeaderInformation>
<Building><BuildingID id="b1"/><Site><SiteID id="s"/><Address><StateCode>OH</StateCode></Address></Site>
<ProjectStatus><EventType>audit</EventType></ProjectStatus>
<BuildingDetails><BuildingSummary><BuildingConstruction>
<ResidentialFacilityType>single-family detached</ResidentialFacilityType>
<NumberofConditionedFloorsAboveGrade>1.5</NumberofConditionedFloorsAboveGrade>
<ConditionedFloorArea>1800.4</ConditionedFloorArea>
<ConditionedBuildingVolume>14400.5</ConditionedBuildingVolume>
</BuildingConstruction></BuildingSummary>
<Enclosure>
<AirInfiltration><AirInfiltrationMeasurement><SystemIdentifier id="bd"/><HousePressure>50</HousePressure>
<BuildingAirLeakage><UnitofMeasure>CFM</UnitofMeasure><AirLeakage>1199.5</AirLeakage></BuildingAirLeakage>
</AirInfiltrationMeasurement></AirInfiltration>
<Walls><Wall><SystemIdentifier id="w"/><ExteriorAdjacentTo>outside</ExteriorAdjacentTo>
<InteriorAdjacentTo>living space</InteriorAdjacentTo><WallType><WoodStud/></WallType><Area>1900.5</Area>
<Insulation><SystemIdentifier id="wi"/><Layer><NominalRValue>10.75</NominalRValue></Layer></Insulation>
</Wall></Walls>
<Windows>
<Window><SystemIdentifier id="w1"/><Area>120.5</Area><GlassLayers>double-pane</GlassLayers></Window>
<Window><SystemIdentifier id="w2"/><Area>80.25</Area><GlassLayers>single-pane</GlassLayers></Window>
</Windows>
</Enclosure>
<Systems><HVAC><HVACControl><SystemIdentifier id="t"/>
<SetpointTempHeatingSeason>68.4</SetpointTempHeatingSeason></HVACControl></HVAC></Systems>
</BuildingDetails></Building></HPXML>
)";

// Every text the library writes for these inputs, and every answer it reads.
std::vector<std::string> library_text() {
    std::vector<std::string> texts;
    static char buffer[1 << 20];
    thermopt::link house = thermopt::default_answers;
    house.story_height = 1.5F;
    thermopt::audit_result result = {};
    thermopt::audit(house, result);
    texts.emplace_back(
        buffer, static_cast<std::size_t>(thermopt::render_report(result, buffer, sizeof buffer)));
    texts.emplace_back(
        buffer, static_cast<std::size_t>(thermopt::render_page(result, buffer, sizeof buffer)));

    // messages: a story height out of range, a price out of range
    house.story_height = 9.5F;
    thermopt::prices costs = thermopt::default_prices;
    const thermopt::price_item& gas = thermopt::price_items[0];
    costs.*gas.value = thermopt::from_quoted(gas, 0.005);
    thermopt::audit(house, costs, result);
    for (int i = 0; i < result.failure_count; ++i) {
        const int n = thermopt::describe_failure(result, i, buffer, sizeof buffer);
        texts.emplace_back(buffer, n < 0 ? 0 : static_cast<std::size_t>(n));
    }

    // the plan's own messages: a rate out of range, a lifetime not whole
    for (const double value : {25.5, 2.5}) {
        const thermopt::economic_item& item =
            value > 20 ? thermopt::economic_items[0] : thermopt::lifetime_item(0);
        const int n = thermopt::describe_economic(item, value, buffer, sizeof buffer);
        texts.emplace_back(buffer, n < 0 ? 0 : static_cast<std::size_t>(n));
    }

    // a calibration to the bills of a leakier house, in words
    thermopt::link leaky = thermopt::default_answers;
    leaky.drafts = 4;
    static thermopt::calibration calibrated;
    (void)thermopt::calibrate(thermopt::default_answers, thermopt::default_prices,
                              thermopt_test::house_bills(leaky, thermopt::bill_fuel::gas, 26),
                              thermopt::default_calibration_options, calibrated);
    for (const auto describe : {thermopt::describe_calibration, thermopt::describe_changes}) {
        const int k = describe(calibrated, buffer, sizeof buffer);
        texts.emplace_back(buffer, k < 0 ? 0 : static_cast<std::size_t>(k));
    }

    // the ranges' message of a range that does not hold its answer
    const thermopt::range_check check = {thermopt::range_refusal::not_holding, 16, 1.5, 2.25};
    const int m = thermopt::describe_range_check(
        check, thermopt::default_answers, thermopt::default_range_input(), buffer, sizeof buffer);
    texts.emplace_back(buffer, m < 0 ? 0 : static_cast<std::size_t>(m));

    // the audit as a new HPXML document and written back into the one read
    thermopt::audit(house, result);
    house.story_height = 1.5F;
    thermopt::audit(house, result);
    thermopt::hpxml_writing fresh = {};
    fresh.created = "2026-12-24T10:00:00";
    fresh.version = "1.2";
    const long written =
        thermopt::render_hpxml(fresh, house, result, nullptr, buffer, sizeof buffer, nullptr, 0);
    texts.emplace_back(buffer, written < 0 ? 0 : static_cast<std::size_t>(written));

    thermopt::hpxml_reading reading = {};
    texts.emplace_back(thermopt::read_hpxml(document, sizeof document - 1, nullptr, reading)
                           ? "read"
                           : reading.error);
    for (int item = 1; item <= thermopt::answer_count; ++item) {
        const int n = thermopt::describe_origin(reading, item, buffer, sizeof buffer);
        texts.emplace_back(buffer, n < 0 ? 0 : static_cast<std::size_t>(n));
    }
    return texts;
}

TEST(Locale, CommaDecimalLocaleChangesNoTextAndNoNumberRead) {
    const std::vector<std::string> in_c = library_text();
    ASSERT_GT(in_c.size(), 20U);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale here (localedef -i de_DE -f UTF-8 de_DE.UTF-8)";
    }
    char shown[16];
    (void)std::snprintf(shown, sizeof shown, "%g", 2.5);
    const std::string comma = shown;
    const std::vector<std::string> in_de = library_text();
    (void)std::setlocale(LC_ALL, "C");
    // the locale does write a comma where the library is not guarded
    ASSERT_EQ(comma, "2,5");
    ASSERT_EQ(in_de.size(), in_c.size());
    for (std::size_t i = 0; i < in_c.size(); ++i) {
        EXPECT_EQ(in_de[i], in_c[i]) << "text " << i;
    }
}

}  // namespace
