// The HPXML reader: one small document per rule of the mapping, in every
// version's namespace, with the answer and the source it must give; the
// choice among several buildings; and the documents it must refuse.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "thermopt/hpxml.h"
#include "utf8_check.h"

namespace {

using thermopt::hpxml_reading;
using thermopt::hpxml_source;

// Indexed by the schema version itself, so the first two entries only fill the places of 0 and 1.
// header() looks its namespace up here without a bounds check, so a version passed to the helpers
// must lie between 2 and 5.
const char* const namespaces[] = {"",
                                  "",
                                  "http://hpxmlonline.com/2014/6",
                                  "http://hpxmlonline.com/2019/10",
                                  "http://hpxmlonline.com/2023/09",
                                  "http://hpxmlonline.com/2025/12"};

std::string header(int version, const std::string& created = "2020-06-15T10:00:00") {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HPXML xmlns=\"") +
           namespaces[version] +
           "\">\n<XMLTransactionHeaderInformation><XMLType/><XMLGeneratedBy/>"
           "<CreatedDateAndTime>" +
           created +
           "</CreatedDateAndTime><Transaction>create</Transaction>"
           "</XMLTransactionHeaderInformation>\n";
}

// The type is written even when it is empty, which gives an empty ResidentialFacilityType element;
// the choice test uses that for a building that states no type. Every building gets the EventType
// audit, so among several untyped ones the first qualifies. `details` goes straight into
// BuildingDetails and may hold several fragments one after another, such as an Enclosure and a
// Systems element. The default construction gives 2000 square feet, the area behind the expected
// answers that depend on floor area.
std::string building(const std::string& id, const std::string& type, const std::string& details,
                     const std::string& state = "PA",
                     const std::string& construction =
                         "<ConditionedFloorArea>2000"
                         "</ConditionedFloorArea>") {
    // The site's id is built from the building's, so that the two differ and buildings with
    // different ids also get different site ids in one document.
    return "<Building><BuildingID id=\"" + id + "\"/><Site><SiteID id=\"site-" + id +
           "\"/><Address><StateCode>" + state +
           "</StateCode></Address></Site><ProjectStatus><EventType>audit</EventType>"
           "</ProjectStatus>\n<BuildingDetails><BuildingSummary><BuildingConstruction>"
           "<ResidentialFacilityType>" +
           type + "</ResidentialFacilityType>" + construction +
           "</BuildingConstruction></BuildingSummary>\n" + details +
           "\n</BuildingDetails></Building>\n";
}

// A document of one single-family detached building.
std::string house(int version, const std::string& details, const std::string& state = "PA",
                  const std::string& construction =
                      "<ConditionedFloorArea>2000"
                      "</ConditionedFloorArea>") {
    // The closing tag with its line break must stay the very end of the text:
    // SixteenMebibytesExactlyIsRead cuts exactly these characters off and puts them back after its
    // padding.
    return header(version) +
           building("b1", "single-family detached", details, state, construction) + "</HPXML>\n";
}

// Gives the R-value of one added layer, without the construction around it; assembly() gives the
// figure for the whole surface. The id is a hash of the R-value, so two surfaces of equal R-value
// carry the same insulation id. No fragment here refers to insulation by its id, so only the
// surfaces' own ids need to differ.
std::string insulation(const std::string& r) {
    return "<Insulation><SystemIdentifier id=\"ins" +
           std::to_string(std::hash<std::string>{}(r) % 997) + "\"/><Layer><NominalRValue>" + r +
           "</NominalRValue></Layer></Insulation>";
}

// An R-value of the whole surface, bare construction included. The cases that use it expect the
// bare roof or bare brick to be taken off first: a brick wall with an assembly of R-5 comes out as
// 1 inch of insulation. The id is fixed, so one document should hold only one of these.
std::string assembly(const std::string& r) {
    return "<Insulation><SystemIdentifier id=\"asm\"/><AssemblyEffectiveRValue>" + r +
           "</AssemblyEffectiveRValue></Insulation>";
}

// Heating systems and heat pumps go inside HVACPlant, while thermostat controls follow it as
// `rest`. A case about the thermostat alone passes an empty plant, which leaves an HVACPlant
// element with nothing in it.
std::string hvac(const std::string& plant, const std::string& rest = "") {
    return "<Systems><HVAC><HVACPlant>" + plant + "</HVACPlant>" + rest + "</HVAC></Systems>";
}

// `type` becomes the name of an element, while `fuel` is text and is inserted as it stands. Markup
// in the fuel therefore reaches the parser: the case with &#10; in its fuel name yields a real
// line break there, and expects it to come out as a space so that the origin stays on one line.
// `more` lands before the type and carries the share of the load, the year installed or the
// maintenance record.
std::string heating_system(const std::string& id, const std::string& type, const std::string& fuel,
                           const std::string& more = "") {
    return "<HeatingSystem><SystemIdentifier id=\"" + id + "\"/>" + more + "<HeatingSystemType><" +
           type + "/></HeatingSystemType><HeatingSystemFuel>" + fuel +
           "</HeatingSystemFuel></HeatingSystem>";
}

// Belongs in the second argument of hvac(), since the control stands beside the plant and not
// within it.
std::string control(const std::string& inside) {
    return "<HVACControl><SystemIdentifier id=\"ctl\"/>" + inside + "</HVACControl>";
}

// Version 2 keeps the insulation inside the attic itself and states the attic's type as text,
// unlike the referenced surfaces of later versions. The type decides which insulation counts: with
// a floor of R-19 and a roof of R-30, an unconditioned attic must give 5 inches from the floor,
// while a cathedral ceiling with a bare floor must give 8 from the roof.
std::string v2_attic(const std::string& type, const std::string& floor_r,
                     const std::string& roof_r = "") {
    std::string a =
        "<Enclosure><AtticAndRoof><Attics><Attic><SystemIdentifier id=\"a1\"/>"
        "<AtticType>" +
        type + "</AtticType>";
    // The roof is written ahead of the floor, so a reader that simply took the first insulation it
    // met would answer R-30 for the unconditioned attic and fail that case. Without a roof value
    // the element is left out altogether, not written as zero.
    if (!roof_r.empty()) {
        a += "<AtticRoofInsulation><SystemIdentifier id=\"r\"/><Layer><NominalRValue>" + roof_r +
             "</NominalRValue></Layer></AtticRoofInsulation>";
    }
    a += "<AtticFloorInsulation><SystemIdentifier id=\"f\"/><Layer><NominalRValue>" + floor_r +
         "</NominalRValue></Layer></AtticFloorInsulation></Attic></Attics></AtticAndRoof>"
         "</Enclosure>";
    return a;
}

// An attic over one or more ceilings, in version 4 or 5's Floors.
std::string ceilings(const std::vector<std::pair<std::string, std::string>>& area_and_r) {
    // The attic holds only references and the floors stand in a list of their own, so both strings
    // grow together, one entry each per ceiling. Two ceilings of equal area at R-38 and R-0 show
    // why the combination matters: averaging the R-values would give R-19, which the version 2
    // case turns into 5 inches, whereas combining by U-value lets the bare half dominate and must
    // give 1.
    std::string refs;
    std::string floors;
    int n = 0;
    for (const auto& [area, r] : area_and_r) {
        // Counting starts at c1, and the same id goes into the reference and the floor; if they
        // differed, the attic would point at a surface that is not in the document.
        const std::string id = "c" + std::to_string(++n);
        refs += "<AttachedToFloor idref=\"" + id + "\"/>";
        floors += "<Floor><SystemIdentifier id=\"" + id +
                  "\"/><FloorOrCeiling>ceiling</FloorOrCeiling><Area>" + area + "</Area>" +
                  insulation(r) + "</Floor>";
    }
    return "<Enclosure><Attics><Attic><SystemIdentifier id=\"a1\"/><AtticType><Attic>"
           "<Vented>true</Vented></Attic></AtticType>" +
           refs + "</Attic></Attics><Floors>" + floors + "</Floors></Enclosure>";
}

// The id is made from the area and the type, so two walls in one document must differ in at least
// one of them; the largest-wall case has 300 and 900. An empty siding leaves the Siding element
// out, so that the material has to come from the wall type, as for StructuralBrick. `outside` says
// what lies beyond the wall: with "garage" the wall must not count, and the built-in answer
// stands.
std::string wall(const std::string& type, const std::string& siding, const std::string& ins,
                 const std::string& area = "1000", const std::string& outside = "outside") {
    return "<Wall><SystemIdentifier id=\"w" + area + type + "\"/><ExteriorAdjacentTo>" + outside +
           "</ExteriorAdjacentTo><InteriorAdjacentTo>living space</InteriorAdjacentTo>"
           "<WallType><" +
           type + "/></WallType><Area>" + area + "</Area>" +
           (siding.empty() ? "" : "<Siding>" + siding + "</Siding>") + ins + "</Wall>";
}

std::string walls(const std::string& inside) {
    return "<Enclosure><Walls>" + inside + "</Walls></Enclosure>";
}

// The id joins the area, the first three letters of the glazing and an "s" for a storm window, so
// a plain and a stormed window of 100 square feet become win100sin and win100sins. "single-pane"
// and "single-paned with storms" share those letters and need different areas. The share cases
// count everything but single glazing without a storm: 100 with a storm plus 200 double of 400 in
// all gives 75 percent.
std::string window(const std::string& area, const std::string& layers, bool storm = false) {
    return "<Window><SystemIdentifier id=\"win" + area + layers.substr(0, 3) + (storm ? "s" : "") +
           "\"/><Area>" + area + "</Area><GlassLayers>" + layers + "</GlassLayers>" +
           (storm ? "<StormWindow><SystemIdentifier id=\"st" + area + "\"/></StormWindow>" : "") +
           "</Window>";
}

// Window areas also feed item 12. Against the default 2000 square feet, 400, 150 and 100 come to
// 20, 7.5 and 5 percent, for which the table expects codes 3, 2 and 1. The middle one lies halfway
// between 5 and 10 percent and pins down that such a tie goes to code 2.
std::string windows(const std::string& inside) {
    return "<Enclosure><Windows>" + inside + "</Windows></Enclosure>";
}

// Takes the inside of the measurement as it is, so that a case can give a description in words
// instead of a figure, or a figure at a pressure other than 50 Pa, which blower_door() cannot
// express.
std::string infiltration(const std::string& inside) {
    return "<Enclosure><AirInfiltration><AirInfiltrationMeasurement><SystemIdentifier "
           "id=\"air\"/>" +
           inside + "</AirInfiltrationMeasurement></AirInfiltration></Enclosure>";
}

// Always states 50 Pa. A leakage in CFM has to be turned into air changes an hour through a
// volume, and the cases cover its three sources: 1000 CFM over a given 16000 cubic feet is 1000 *
// 60 / 16000 = 3.75, shown as 3.8; 4000 over 2000 square feet times 8 ft is 15.0; and with neither
// in the document, 4000 over the built-in 2500 times 8 is 12.0. `more` follows the leakage and
// carries the volume.
std::string blower_door(const std::string& unit, const std::string& leakage,
                        const std::string& more = "") {
    return infiltration("<HousePressure>50</HousePressure><BuildingAirLeakage><UnitofMeasure>" +
                        unit + "</UnitofMeasure><AirLeakage>" + leakage +
                        "</AirLeakage></BuildingAirLeakage>" + more);
}

// Writes one foundation under one floor of 1000 square feet, in the shape its version uses.
// Version 2 nests the floor inside the foundation and needs no reference; later versions list
// floors apart and point to them by id. The foundation's type is passed as markup, because whether
// the basement is conditioned decides if the floor counts at all.
std::string foundation(int version, const std::string& type, const std::string& r) {
    if (version == 2) {
        return "<Enclosure><Foundations><Foundation><SystemIdentifier id=\"fd\"/><FoundationType>" +
               type +
               "</FoundationType><FrameFloor><SystemIdentifier id=\"ff\"/><Area>1000</Area>" +
               insulation(r) + "</FrameFloor></Foundation></Foundations></Enclosure>";
    }
    // Version 3 and versions 4 and 5 share one layout and differ in the element's name, from which
    // the reference, the list and the entry are all formed: AttachedToFrameFloor with FrameFloors,
    // or AttachedToFloor with Floors. The later Floor can also be a ceiling, hence the extra
    // FloorOrCeiling element, which must say "floor" here.
    const bool v3 = version == 3;
    const std::string floor = v3 ? "FrameFloor" : "Floor";
    return "<Enclosure><Foundations><Foundation><SystemIdentifier id=\"fd\"/><FoundationType>" +
           type + "</FoundationType><AttachedTo" + floor + " idref=\"ff\"/></Foundation>" +
           "</Foundations><" + floor + "s><" + floor + "><SystemIdentifier id=\"ff\"/>" +
           (v3 ? "" : "<FloorOrCeiling>floor</FloorOrCeiling>") + "<Area>1000</Area>" +
           insulation(r) + "</" + floor + "></" + floor + "s></Enclosure>";
}

// Goes in the details of a building, where it takes precedence over the state code: house() writes
// PA by default, which alone gives zone 4, yet the zone cases expect 2 and 6 from their IECC
// entries.
std::string zones(const std::string& inside) {
    return "<ClimateandRiskZones>" + inside + "</ClimateandRiskZones>";
}

// Several of these can stand side by side in one zones() element; the entry with the latest year
// is the one to count, so 5A of 2012 wins over 4A of 2006.
std::string iecc(const std::string& year, const std::string& zone) {
    return "<ClimateZoneIECC><Year>" + year + "</Year><ClimateZone>" + zone +
           "</ClimateZone></ClimateZoneIECC>";
}

// One document and what a single item must come to. Items are numbered from 1, as the survey's
// are, while the arrays they index start at 0. The value is a double so that one field can hold
// both whole answers and a height of 1.5 stories.
struct mapping_case {
    const char* name;
    std::string document;
    int item;
    double value;
    hpxml_source source;
    const char* words;  // a part of the origin's words
};

// Finds an answer through the library's own table instead of a switch over the items. A null
// `whole` marks the answer that is no whole number, and the fallback reads story_height, item 16.
// Another fractional answer added to the table would be read as the story height here, so this
// function would have to change with it.
double answer_of(const hpxml_reading& r, int item) {
    const thermopt::answer& a = thermopt::answers[item - 1];
    return a.whole != nullptr ? static_cast<double>(r.answers.*a.whole)
                              : static_cast<double>(r.answers.story_height);
}

// As the cases use them, `built_in` means that the document gave nothing usable and the default
// stayed, and `rule` that its figure was converted, rounded, capped or matched to a near
// equivalent. A setpoint of 68 is `given`, but 67.6 rounded to 68 is `rule`, although both end as
// the same answer.
constexpr hpxml_source given = hpxml_source::given;
constexpr hpxml_source rule = hpxml_source::rule;
constexpr hpxml_source built_in = hpxml_source::built_in;

TEST(HpxmlMapping, EachRuleGivesItsAnswerAndSource) {
    // The plainest system, with no share, year or maintenance record. It serves the cases that
    // need any furnace at all and those that check what is said when these elements are absent.
    const std::string gas_furnace = heating_system("f1", "Furnace", "natural gas");
    // Many rows come in pairs that pin a boundary from both sides, so a change of a threshold
    // shows up in one of them: a floor of R-7.1 counts as insulated and R-7.0 does not, and
    // exactly 5 and exactly 10 air changes already belong to the higher code. Each row checks one
    // item only; a document that settles several items, such as a thermostat with a setpoint and a
    // setback, appears once for each of them.
    const mapping_case cases[] = {
        // 1, 2: the heating season's thermostat
        {"setpoint",
         house(3, hvac("", control("<SetpointTempHeatingSeason>68</"
                                   "SetpointTempHeatingSeason><SetbackTempHeatingSeason>60</"
                                   "SetbackTempHeatingSeason>"))),
         1, 68, given, "SetpointTempHeatingSeason 68"},
        {"setback",
         house(3, hvac("", control("<SetpointTempHeatingSeason>68</"
                                   "SetpointTempHeatingSeason><SetbackTempHeatingSeason>60</"
                                   "SetbackTempHeatingSeason>"))),
         2, 60, given, "SetbackTempHeatingSeason 60"},
        {"no setback: the setpoint",
         house(4, hvac("", control("<SetpointTempHeatingSeason>70</SetpointTempHeatingSeason>"))),
         2, 70, rule, "the setpoint"},
        {"setpoint rounded",
         house(5, hvac("", control("<SetpointTempHeatingSeason>67.6</SetpointTempHeatingSeason>"))),
         1, 68, rule, "rounded"},
        {"no thermostat", house(3, ""), 1, 65, built_in, "no SetpointTempHeatingSeason"},
        // a value that cannot be read is named, not taken for a missing one
        {"a setpoint in words",
         house(3, hvac("", control("<SetpointTempHeatingSeason>warm</SetpointTempHeatingSeason>"))),
         1, 65, built_in, "SetpointTempHeatingSeason \"warm\" cannot be read as a number"},
        {"a floor area in hexadecimal",
         house(3, "", "PA", "<ConditionedFloorArea>0x10</ConditionedFloorArea>"), 13, 2500,
         built_in, "ConditionedFloorArea \"0x10\" cannot be read as a number"},
        {"a floor area past every double",
         house(3, "", "PA", "<ConditionedFloorArea>1e309</ConditionedFloorArea>"), 13, 2500,
         built_in, "ConditionedFloorArea \"1e309\" cannot be read as a number"},
        {"stories in words",
         house(3, "", "PA",
               "<ConditionedFloorArea>2000</"
               "ConditionedFloorArea><NumberofConditionedFloorsAboveGrade>"
               "two</NumberofConditionedFloorsAboveGrade>"),
         16, 2.5, built_in, "NumberofConditionedFloorsAboveGrade \"two\" cannot be read"},
        // 3: the attic, where each version keeps it
        {"v2 attic floor", house(2, v2_attic("vented attic", "19")), 3, 5, rule, "R-19.0"},
        {"v2 unconditioned attic: the floor", house(2, v2_attic("unconditioned attic", "19", "30")),
         3, 5, rule, "R-19.0"},
        {"v2 cathedral ceiling: the roof", house(2, v2_attic("cathedral ceiling", "0", "30")), 3, 8,
         rule, "R-30.0"},
        {"v3 attic's frame floor",
         house(
             3,
             "<Enclosure><Attics><Attic><SystemIdentifier "
             "id=\"a1\"/><AtticType><Attic><Vented>true</Vented></Attic></"
             "AtticType><AttachedToFrameFloor "
             "idref=\"ff1\"/></Attic></Attics><FrameFloors><FrameFloor><SystemIdentifier "
             "id=\"ff1\"/><Area>1000</Area><Insulation><SystemIdentifier "
             "id=\"i1\"/><Layer><NominalRValue>19</NominalRValue></Layer><Layer><NominalRValue>19</"
             "NominalRValue></Layer></Insulation></FrameFloor></FrameFloors></Enclosure>"),
         3, 11, rule, "R-38.0"},
        {"v4 attic's ceiling", house(4, ceilings({{"1000", "49"}})), 3, 14, rule, "R-49.0"},
        {"v5 cathedral ceiling: the roof's assembly less the bare roof",
         house(5,
               "<Enclosure><Attics><Attic><SystemIdentifier "
               "id=\"a1\"/><AtticType><CathedralCeiling/></AtticType><AttachedToRoof "
               "idref=\"r1\"/></Attic></Attics><Roofs><Roof><SystemIdentifier "
               "id=\"r1\"/><Area>1200</Area>" +
                   assembly("30") + "</Roof></Roofs></Enclosure>"),
         3, 8, rule, "assembly"},
        {"ceilings combined by U-value, not R-value",
         house(4, ceilings({{"500", "38"}, {"500", "0"}})), 3, 1, rule, "2 attic surfaces"},
        {"attic held to 18 inches", house(5, ceilings({{"1000", "80"}})), 3, 18, rule,
         "held to 18"},
        {"no attic", house(3, ""), 3, 6, built_in, "no attic"},
        // 4, 14: the outside walls
        {"wall R-13", house(3, walls(wall("WoodStud", "vinyl siding", insulation("13")))), 4, 4,
         rule, "R-13.0"},
        {"wall held to 6 inches",
         house(3, walls(wall("WoodStud", "vinyl siding", insulation("30")))), 4, 6, rule,
         "held to 6"},
        {"brick wall's assembly less the bare brick",
         house(4, walls(wall("StructuralBrick", "", assembly("5")))), 4, 1, rule, "assembly"},
        {"a garage wall is not an outside wall",
         house(3, walls(wall("WoodStud", "", insulation("13"), "300", "garage"))), 4, 3, built_in,
         "no outside wall"},
        {"vinyl siding", house(3, walls(wall("WoodStud", "vinyl siding", insulation("13")))), 14, 3,
         given, "vinyl siding"},
        {"wood siding", house(2, walls(wall("WoodStud", "wood siding", insulation("13")))), 14, 1,
         given, "wood siding"},
        {"structural brick", house(4, walls(wall("StructuralBrick", "", assembly("5")))), 14, 2,
         given, "StructuralBrick"},
        {"brick veneer as brick",
         house(3, walls(wall("WoodStud", "brick veneer", insulation("13")))), 14, 2, rule,
         "as brick"},
        {"block as brick", house(5, walls(wall("ConcreteMasonryUnit", "", insulation("0")))), 14, 2,
         rule, "masonry as brick"},
        {"stucco as wood", house(3, walls(wall("WoodStud", "stucco", insulation("0")))), 14, 1,
         rule, "as wood"},
        {"the largest wall's material",
         house(3, walls(wall("WoodStud", "wood siding", insulation("11"), "300") +
                        wall("WoodStud", "aluminum siding", insulation("11"), "900"))),
         14, 3, given, "aluminum siding"},
        // 5, 12: the windows
        {"share not single glazing without a storm",
         house(3, windows(window("100", "single-pane") + window("100", "single-pane", true) +
                          window("200", "double-pane"))),
         5, 75, given, "300 of 400"},
        {"v2 single-paned with storms",
         house(2,
               windows(window("100", "single-pane") + window("300", "single-paned with storms"))),
         5, 75, given, "300 of 400"},
        {"all double glazing held to 99", house(4, windows(window("200", "double-pane"))), 5, 99,
         rule, "held to 99"},
        {"no windows", house(3, ""), 5, 99, built_in, "no windows"},
        {"window area nearest 20 %", house(3, windows(window("400", "double-pane"))), 12, 3, rule,
         "for code 3"},
        {"window area nearest 10 %", house(3, windows(window("150", "double-pane"))), 12, 2, rule,
         "for code 2"},
        {"window area nearest 5 %", house(3, windows(window("100", "double-pane"))), 12, 1, rule,
         "for code 1"},
        // 6: no element
        {"closed rooms", house(3, ""), 6, 0, built_in, "no element"},
        // 7 to 10: the system serving the largest share
        {"gas furnace", house(3, hvac(gas_furnace)), 7, 2, given, "natural gas"},
        {"furnace: forced air", house(3, hvac(gas_furnace)), 8, 5, given, "Furnace"},
        {"the larger share: an oil boiler",
         house(3, hvac(heating_system("f1", "Furnace", "natural gas",
                                      "<FractionHeatLoadServed>0.3</FractionHeatLoadServed>") +
                       heating_system("b1", "Boiler", "fuel oil",
                                      "<FractionHeatLoadServed>0.7</FractionHeatLoadServed>"))),
         7, 4, given, "b1"},
        {"boiler: hot water", house(4, hvac(heating_system("b1", "Boiler", "fuel oil"))), 8, 3,
         given, "Boiler"},
        {"without a share: the whole load, the first of equals",
         house(3,
               hvac(gas_furnace + "<HeatPump><SystemIdentifier "
                                  "id=\"hp\"/><HeatPumpType>air-to-air</HeatPumpType></HeatPump>")),
         7, 2, given, "f1"},
        {"a heat pump serving most: electric",
         house(
             5,
             hvac(heating_system("f1", "Furnace", "natural gas",
                                 "<FractionHeatLoadServed>0.2</FractionHeatLoadServed>") +
                  "<HeatPump><SystemIdentifier "
                  "id=\"hp\"/><HeatPumpType>air-to-air</HeatPumpType><FractionHeatLoadServed>0.8</"
                  "FractionHeatLoadServed></HeatPump>")),
         8, 4, rule, "heat pump"},
        {"propane as oil", house(3, hvac(heating_system("f1", "Furnace", "propane"))), 7, 4, rule,
         "as oil"},
        {"wood stove: no central furnace", house(3, hvac(heating_system("s1", "Stove", "wood"))), 8,
         1, rule, "as none"},
        {"wall furnace: gravity air",
         house(3, hvac(heating_system("s1", "WallFurnace", "natural gas"))), 8, 2, rule,
         "gravity air"},
        {"no heating system", house(3, ""), 7, 2, built_in, "no HeatingSystem"},
        {"a fuel with no rule, told on one line",
         house(3, hvac(heating_system("f1", "Furnace", "coal gas&#10;thermopt: fake"))), 7, 2,
         built_in, "\"coal gas thermopt: fake\" has no rule"},
        {"installed 20 years before the document",
         house(3, hvac(heating_system("f1", "Furnace", "natural gas",
                                      "<YearInstalled>2000</YearInstalled>"))),
         9, 2, given, "20 years"},
        {"installed 30 years before the document",
         house(2, hvac(heating_system("f1", "Furnace", "natural gas",
                                      "<YearInstalled>1990</YearInstalled>"))),
         9, 3, given, "30 years"},
        {"no year installed", house(3, hvac(gas_furnace)), 9, 1, built_in, "no YearInstalled"},
        {"tuned 17 months before the document",
         house(3, hvac(heating_system("f1", "Furnace", "natural gas",
                                      "<HVACMaintenance><TuneAndRepairYearMonth>2019-01</"
                                      "TuneAndRepairYearMonth></HVACMaintenance>"))),
         10, 2, given, "17 months"},
        {"tuned 41 months before the document",
         house(3, hvac(heating_system("f1", "Furnace", "natural gas",
                                      "<HVACMaintenance><TuneAndRepairYearMonth>2017-01</"
                                      "TuneAndRepairYearMonth></HVACMaintenance>"))),
         10, 1, given, "41 months"},
        // 11: air leakage
        {"12 ACH50", house(3, blower_door("ACH", "12")), 11, 3, rule, "12.0 air changes"},
        {"CFM50 over the measured volume",
         house(4, blower_door("CFM", "1000", "<InfiltrationVolume>16000</InfiltrationVolume>")), 11,
         1, rule, "3.8 ACH50"},
        {"CFM50 over the floor area times 8 ft", house(2, blower_door("CFM", "4000")), 11, 4, rule,
         "15.0 ACH50"},
        // the bounds themselves: below 5 is 1, below 10 is 2
        {"exactly 5 ACH50", house(3, blower_door("ACH", "5")), 11, 2, rule, "5.0 air changes"},
        {"exactly 10 ACH50", house(3, blower_door("ACH", "10")), 11, 3, rule, "10.0 air changes"},
        {"a figure at 25 Pa is no figure at 50",
         house(3, infiltration("<HousePressure>25</HousePressure><BuildingAirLeakage>"
                               "<UnitofMeasure>ACH</UnitofMeasure><AirLeakage>30</AirLeakage>"
                               "</BuildingAirLeakage>")),
         11, 2, built_in, "no blower-door figure at 50 Pa"},
        {"CFM50 with no volume or area: the answers' heated area",
         house(3, blower_door("CFM", "4000"), "PA", ""), 11, 3, rule,
         "over 20000 cu ft (the answers' heated square feet times 8 ft): 12.0 ACH50"},
        {"very leaky",
         house(3, infiltration("<LeakinessDescription>very leaky</LeakinessDescription>")), 11, 4,
         rule, "leakiness \"very leaky\""},
        {"average", house(2, infiltration("<LeakinessDescription>average</LeakinessDescription>")),
         11, 2, rule, "average"},
        {"no leakage figure", house(3, ""), 11, 2, built_in, "no blower-door"},
        // 13, 16: floor area and stories
        {"floor area", house(3, ""), 13, 2000, given, "ConditionedFloorArea 2000"},
        {"floor area rounded",
         house(3, "", "PA", "<ConditionedFloorArea>1850.4</ConditionedFloorArea>"), 13, 1850, rule,
         "rounded"},
        {"stories",
         house(3, "", "PA",
               "<NumberofConditionedFloorsAboveGrade>1.5</"
               "NumberofConditionedFloorsAboveGrade><ConditionedFloorArea>2000</"
               "ConditionedFloorArea>"),
         16, 1.5, given, "1.5"},
        {"no floor area", house(3, "", "PA", ""), 13, 2500, built_in, "no ConditionedFloorArea"},
        // 15: floors over unheated basements and crawlspaces
        {"v2 crawlspace floor insulated",
         house(2, foundation(2, "<Crawlspace><Vented>true</Vented></Crawlspace>", "19")), 15, 1,
         rule, "yes"},
        {"v3 unconditioned basement's bare floor",
         house(3, foundation(3, "<Basement><Conditioned>false</Conditioned></Basement>", "0")), 15,
         2, rule, "no"},
        {"v5 crawlspace floor insulated", house(5, foundation(5, "<Crawlspace/>", "30")), 15, 1,
         rule, "yes"},
        // insulated from half the model's insulated floor on, R-7.1
        {"a floor of R-7.1", house(3, foundation(3, "<Crawlspace/>", "7.1")), 15, 1, rule,
         "R-7.1 over unheated space: yes (insulated from R-7.1)"},
        {"a floor of R-7.0", house(3, foundation(3, "<Crawlspace/>", "7.0")), 15, 2, rule,
         "R-7.0 over unheated space: no (insulated from R-7.1)"},
        {"conditioned basement: nothing over unheated space",
         house(4, foundation(4, "<Basement><Conditioned>true</Conditioned></Basement>", "0")), 15,
         2, built_in, "no unconditioned"},
        // 17: the heating zone
        {"latest IECC zone", house(3, zones(iecc("2006", "4A") + iecc("2012", "5A"))), 17, 2, rule,
         "IECC 2012 climate zone 5A"},
        {"IECC 2 as warm", house(4, zones(iecc("2021", "2A"))), 17, 6, rule, "2A"},
        {"a state listed whole", house(3, ""), 17, 4, rule, "StateCode PA"},
        {"a split state by degree days", house(3, "", "MN"), 17, 1, rule,
         "7300 heating degree days"},
        {"a missing state by degree days", house(3, "", "FL"), 17, 6, rule, "1300"},
        {"no zone or state", house(3, "", "PR"), 17, 2, built_in, "PR"},
    };
    for (const mapping_case& c : cases) {
        SCOPED_TRACE(c.name);
        // One static reading serves all the cases, so read_hpxml has to set everything anew each
        // time; a source or origin left over from the case before would be compared below as if it
        // were this one's.
        static hpxml_reading r;
        // A document that is refused ends the whole test, since a failed ASSERT returns from it
        // and the later cases are not run. The EXPECT checks below only record their failure and
        // go on. The null argument names no building, which leaves the choice to the reader.
        ASSERT_TRUE(thermopt::read_hpxml(c.document.data(), c.document.size(), nullptr, r))
            << r.error_line << ": " << r.error;
        // Comparing doubles exactly is sound here: the expected values are whole numbers or
        // halves, which binary floating point holds without rounding.
        EXPECT_EQ(answer_of(r, c.item), c.value);
        EXPECT_EQ(r.origins[c.item - 1].source, c.source);
        // Only a part of the words is compared, so a row should quote something that no other
        // outcome would say, usually the figure or the reason. A failure prints the full text.
        EXPECT_NE(std::string(r.origins[c.item - 1].words).find(c.words), std::string::npos)
            << r.origins[c.item - 1].words;
    }
}

// A surface is counted once however often it is named: naming it again
// neither weighs it more among the others nor adds to the count in the words.
TEST(HpxmlMapping, ASurfaceNamedTwiceCountsOnce) {
    // Repeats a reference, not the surface it points to, so the document names one id several
    // times while the surface itself appears once.
    const auto repeated = [](const std::string& reference, int times) {
        std::string refs;
        for (int i = 0; i < times; ++i) {
            refs += reference;
        }
        return refs;
    };
    // an unconditioned basement over a bare floor and an insulated one
    const auto basement = [&](int insulated_refs) {
        // The bare and the insulated floor have equal areas. If a second reference counted again,
        // the insulated one would weigh 2000 square feet against 1000 and shift the combined
        // R-value, even where the yes or no of item 15 stayed the same.
        return house(3,
                     "<Enclosure><Foundations><Foundation><SystemIdentifier id=\"fd\"/>"
                     "<FoundationType><Basement><Conditioned>false</Conditioned></Basement>"
                     "</FoundationType><AttachedToFrameFloor idref=\"bare\"/>" +
                         repeated("<AttachedToFrameFloor idref=\"warm\"/>", insulated_refs) +
                         "</Foundation></Foundations><FrameFloors><FrameFloor>"
                         "<SystemIdentifier id=\"bare\"/><Area>1000</Area>" +
                         insulation("0") +
                         "</FrameFloor><FrameFloor><SystemIdentifier id=\"warm\"/>"
                         "<Area>1000</Area>" +
                         insulation("19") + "</FrameFloor></FrameFloors></Enclosure>");
    };
    // an attic over one ceiling
    const auto attic = [&](int refs) {
        // With a single ceiling a repeated reference could not change the average, so this one
        // shows a miscount in the words, which name the number of surfaces when there are several.
        // Seventy references also put far more entries in the attic than there are surfaces in the
        // document.
        return house(4,
                     "<Enclosure><Attics><Attic><SystemIdentifier id=\"a1\"/><AtticType>"
                     "<Attic><Vented>true</Vented></Attic></AtticType>" +
                         repeated("<AttachedToFloor idref=\"c1\"/>", refs) +
                         "</Attic></Attics><Floors><Floor><SystemIdentifier id=\"c1\"/>"
                         "<FloorOrCeiling>ceiling</FloorOrCeiling><Area>1000</Area>" +
                         insulation("30") + "</Floor></Floors></Enclosure>");
    };
    // Each row holds the same house twice, differing only in how often one reference is repeated,
    // so no expected value is written down: the document with single references is the measure for
    // the other.
    const struct {
        const char* name;
        std::string once;
        std::string again;
        int item;
    } cases[] = {
        {"a basement's floor named twice", basement(1), basement(2), 15},
        {"an attic's ceiling named 70 times", attic(1), attic(70), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Two separate readings, because both have to be alive at once for the comparison.
        hpxml_reading once;
        hpxml_reading again;
        ASSERT_TRUE(thermopt::read_hpxml(c.once.data(), c.once.size(), nullptr, once))
            << once.error;
        ASSERT_TRUE(thermopt::read_hpxml(c.again.data(), c.again.size(), nullptr, again))
            << again.error;
        EXPECT_EQ(answer_of(again, c.item), answer_of(once, c.item));
        // Equal answers are not proof enough, since an answer is rounded to inches or reduced to a
        // yes or no. The words carry the R-value and the count of surfaces, so a double count
        // shows there first.
        EXPECT_STREQ(again.origins[c.item - 1].words, once.origins[c.item - 1].words);
    }
}

// A text cut to its room is cut between characters, never inside one, and
// ends with "…"; a list of buildings is cut between entries and says how many
// more there are.
TEST(HpxmlMapping, CutsFallBetweenCharacters) {
    // Two bytes in UTF-8, so a cut made at a byte count can fall between them; text of plain ASCII
    // could never show the difference.
    const std::string e_acute = "\xc3\xa9";
    // 126 letters and the two bytes of the accented one make 128 bytes, which puts the character
    // that could be split at the very end.
    const std::string long_id = std::string(126, 'a') + e_acute;
    std::string many = header(5);
    for (int i = 0; i < 30; ++i) {
        // None of the thirty is a single-family house, so the document is refused and the error
        // has to list the buildings. Each id ends in the two-byte letter, which gives a byte-wise
        // cut many chances to split one.
        many += building("flat-" + std::to_string(i) + e_acute, "apartment unit", "");
    }
    many += "</HPXML>\n";
    // The texts are sized so that a multi-byte character meets the limit. The state code is one
    // letter and four two-byte ones, nine bytes; its expected text keeps the letter and three of
    // them, seven bytes, and adds the ellipsis, which takes three bytes itself. In the fuel name
    // the accented letter occupies bytes 40 and 41, and the closing quote must still follow the
    // ellipsis.
    const struct {
        const char* name;
        std::string document;
        int item;            // whose words are cut, or 0 for the building's id or the refusal
        const char* ending;  // how the cut text ends
    } cases[] = {
        {"a StateCode of nine bytes", house(3, "", "a\xc3\x89\xc3\x89\xc3\x89\xc3\x89"), 17,
         "a\xc3\x89\xc3\x89\xc3\x89\xe2\x80\xa6 has no zone, and no IECC climate zone"},
        {"a long fuel name",
         house(3, hvac(heating_system("f1", "Furnace", std::string(39, 'x') + e_acute))), 7,
         "\xe2\x80\xa6\" has no rule"},
        {"a building id longer than its room",
         header(3) + building(long_id, "single-family detached", "") + "</HPXML>\n", 0,
         "\xe2\x80\xa6"},
        {"thirty buildings listed", many, 0, "more; one can be named by its id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hpxml_reading r;
        const bool ok = thermopt::read_hpxml(c.document.data(), c.document.size(), nullptr, r);
        // Picks the text under test: the item's words when the row names an item, otherwise the id
        // of the chosen building, or the error when the document was refused.
        const std::string cut = c.item > 0 ? r.origins[c.item - 1].words
                                : ok       ? r.building_id
                                           : r.error;
        EXPECT_TRUE(thermopt_test::valid_utf8(cut)) << cut;
        // Must come before the next line: with a text shorter than the ending, the unsigned
        // subtraction would wrap round and substr would throw instead of reporting a failed check.
        ASSERT_GE(cut.size(), std::strlen(c.ending));
        EXPECT_EQ(cut.substr(cut.size() - std::strlen(c.ending)), c.ending);
        if (!ok) {
            // whole entries, then the count of the rest
            const std::size_t more = cut.find(", and ");
            ASSERT_NE(more, std::string::npos) << cut;
            // "(apartment unit)" is 16 characters long, so stepping back 16 from ", and " must
            // land on the opening bracket of the last entry listed. The remainder is copied from
            // the text itself, which leaves only those characters really compared; a cut in the
            // middle of an entry would put something else before the comma.
            EXPECT_EQ(cut.substr(more - 16), "(apartment unit), and " + cut.substr(more + 6));
        }
    }
}

// Runs through all the supported versions with the same minimal house. Only the namespace differs
// between these documents, so the version reported can have come from nothing else.
TEST(HpxmlMapping, VersionComesFromTheNamespace) {
    for (int version = 2; version <= 5; ++version) {
        const std::string d = house(version, "");
        hpxml_reading r;
        ASSERT_TRUE(thermopt::read_hpxml(d.data(), d.size(), nullptr, r)) << r.error;
        EXPECT_EQ(r.schema_version, version);
    }
}

TEST(HpxmlMapping, OriginLine) {
    // A leakiness in words gives item 11 an answer by rule, while item 6 can only come from the
    // built-in answers, so one document shows both forms of the line: the second puts "built-in
    // answer" ahead of its reason.
    const std::string d =
        house(3, infiltration("<LeakinessDescription>leaky</LeakinessDescription>"));
    hpxml_reading r;
    ASSERT_TRUE(thermopt::read_hpxml(d.data(), d.size(), nullptr, r));
    char line[256];
    thermopt::describe_origin(r, 11, line, sizeof line);
    EXPECT_STREQ(line, "item 11, drafts: 3 (leakiness \"leaky\")");
    thermopt::describe_origin(r, 6, line, sizeof line);
    EXPECT_STREQ(line,
                 "item 6, closed, unheated rooms: 0 (built-in answer; HPXML has no element for "
                 "closed, unheated rooms)");
    // The items end at 17, so 18 has no line to write and must be reported as -1.
    EXPECT_EQ(thermopt::describe_origin(r, 18, line, sizeof line), -1);
}

// A document read is judged as typed answers are: out of range stays out.
TEST(HpxmlMapping, AnswersAreNotHeldToTheirRanges) {
    // The setpoint of 120 has no setback beside it, so the setback takes the same value and both
    // items leave their range; the 50 square feet are the third failure. The reading itself must
    // still succeed, with these figures passed on unchanged, because judging them is left to
    // audit().
    const std::string d =
        house(3, hvac("", control("<SetpointTempHeatingSeason>120</SetpointTempHeatingSeason>")),
              "PA", "<ConditionedFloorArea>50</ConditionedFloorArea>");
    hpxml_reading r;
    ASSERT_TRUE(thermopt::read_hpxml(d.data(), d.size(), nullptr, r));
    static thermopt::audit_result result;
    thermopt::audit(r.answers, thermopt::default_prices, result);
    ASSERT_FALSE(result.valid);
    // An ASSERT, because the entries read below exist only if there are this many failures. They
    // are expected in the order of the items.
    ASSERT_EQ(result.failure_count, 3);  // the setback is the setpoint
    EXPECT_EQ(result.failures[0].item, 1);
    EXPECT_EQ(result.failures[1].item, 2);
    EXPECT_EQ(result.failures[2].item, 13);
}

// Figures far beyond every range, and sums of them past the largest double,
// stay out of range without overflowing on the way.
TEST(HpxmlMapping, FiguresBeyondAnyRange) {
    // Two ceilings of 1e308 add up to 2e308, above the largest double of about 1.8e308, so a plain
    // sum of the areas would become infinite. The other figures are far too large for an integer,
    // where an unchecked conversion would be undefined behaviour.
    const std::string d =
        house(4,
              ceilings({{"1e308", "1e308"}, {"1e308", "1e308"}}) +
                  hvac(heating_system("f1", "Furnace", "natural gas",
                                      "<YearInstalled>-1e300</YearInstalled>")),
              "PA",
              "<NumberofConditionedFloorsAboveGrade>1e300</NumberofConditionedFloorsAboveGrade>"
              "<ConditionedFloorArea>1e300</ConditionedFloorArea>");
    hpxml_reading r;
    ASSERT_TRUE(thermopt::read_hpxml(d.data(), d.size(), nullptr, r)) << r.error;
    // The attic is held to its 18 inches and the impossible year gives the oldest age code, so
    // both end within range. That is why only the floor area and the stories, which are not held,
    // remain as failures 13 and 16.
    EXPECT_EQ(r.answers.attic_insulation_inches, 18);
    EXPECT_EQ(r.answers.furnace_age, 3);
    static thermopt::audit_result result;
    thermopt::audit(r.answers, result);
    ASSERT_EQ(result.failure_count, 2);
    EXPECT_EQ(result.failures[0].item, 13);
    EXPECT_EQ(result.failures[1].item, 16);
}

// A null `wanted` leaves the choice to the reader. For a row that succeeds, empty `words` mean
// that no explanation of the choice may be given, as when there is one house or the caller named
// it.
struct choice_case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> buildings;  // id, type
    const char* wanted;
    const char* chosen;  // null: refused
    const char* words;   // of the choice, or of the error
};

TEST(HpxmlMapping, ChoiceOfBuilding) {
    // The rows follow the order of preference: a building named by the caller, then the first
    // detached house, then the first attached one. Untyped buildings are considered only when none
    // in the document states a type, which is why one untyped building beside an apartment is
    // refused. Being the only building does not help one whose type is stated and unsuitable, as
    // the row without an id shows.
    const choice_case cases[] = {
        {"the first detached",
         {{"m", "apartment unit"},
          {"a", "single-family attached"},
          {"d1", "single-family detached"},
          {"d2", "single-family detached"}},
         nullptr,
         "d1",
         "the first single-family detached one of 4 buildings"},
        {"else the first attached",
         {{"m", "apartment unit"},
          {"a1", "single-family attached"},
          {"a2", "single-family attached"}},
         nullptr,
         "a1",
         "none is detached"},
        {"the only one", {{"d", "single-family detached"}}, nullptr, "d", ""},
        {"the one named", {{"d", "single-family detached"}, {"m", "apartment unit"}}, "m", "m", ""},
        {"a name not there",
         {{"d", "single-family detached"}, {"m", "apartment unit"}},
         "x",
         nullptr,
         "no building has the id 'x' (the document has d, m)"},
        {"no single-family house",
         {{"m", "manufactured home"}, {"t", "multi-family - town homes"}},
         nullptr,
         nullptr,
         "m (manufactured home), t (multi-family - town homes)"},
        // where no building states its type: the audited one, or the only one
        {"no type, one building", {{"only", ""}}, nullptr, "only", "the only building"},
        {"no type, several buildings",
         {{"pre", ""}, {"post", ""}},
         nullptr,
         "pre",
         "the first whose EventType is audit; no building states its type"},
        {"no type, one of several typed",
         {{"u", ""}, {"m", "apartment unit"}},
         nullptr,
         nullptr,
         "u (no type), m (apartment unit)"},
        {"no id", {{"", "apartment unit"}}, nullptr, nullptr, "(no id) (apartment unit)"},
    };
    for (const choice_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string d = header(5);
        for (const auto& [id, type] : c.buildings) {
            d += building(id, type, "");
        }
        d += "</HPXML>\n";
        hpxml_reading r;
        const bool ok = thermopt::read_hpxml(d.data(), d.size(), c.wanted, r);
        // Stops here when the outcome is the wrong way round, because the checks below compare
        // `chosen` as a string and it is null for a refusal.
        ASSERT_EQ(ok, c.chosen != nullptr) << r.error;
        if (ok) {
            EXPECT_STREQ(r.building_id, c.chosen);
            // Checks that the explanation is empty exactly when the row's words are. The search on
            // the next line could not tell, since an empty string is found in any text.
            EXPECT_EQ(*c.words == '\0', r.building_choice[0] == '\0');
            EXPECT_NE(std::string(r.building_choice).find(c.words), std::string::npos)
                << r.building_choice;
        } else {
            EXPECT_NE(std::string(r.error).find(c.words), std::string::npos) << r.error;
            EXPECT_EQ(r.error_line, 4);  // the first building's
            // The flag has to be set for both kinds of refusal in the table: an id that the
            // document does not have, and a document with no suitable house.
            EXPECT_TRUE(r.no_building);
        }
    }
}

// The line counts from 1 and is the place the reader must report, which for a fault inside an
// element need not be the line where that element began.
struct refusal {
    const char* name;
    std::string document;
    long line;
    const char* reason;  // a part of it
};

std::string nested(int depth) {
    std::string d = header(3);
    for (int i = 0; i < depth; ++i) {
        d += "<a>";
    }
    return d;
}

TEST(HpxmlRefusals, EachNamedWithItsLine) {
    std::string large = header(3) + "<Building>";
    // One byte above the limit. The padding is spaces, which keeps the expected line at 4, and the
    // Building is left unclosed, so the reason must be the size and not the missing end tags.
    large.resize(thermopt::hpxml_max_bytes + 1, ' ');
    const refusal cases[] = {
        {"external entity",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE HPXML [\n<!ENTITY x SYSTEM "
         "\"file:///etc/passwd\">\n]>\n<HPXML xmlns=\"http://hpxmlonline.com/2019/10\">&x;</HPXML>",
         2, "document type declaration"},
        {"entity expansion",
         "<!DOCTYPE lol [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b "
         "\"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>\n<HPXML "
         "xmlns=\"http://hpxmlonline.com/2019/10\">&b;</HPXML>",
         1, "document type declaration"},
        {"too deep", nested(300), 4, "nested deeper than 256"},
        {"too large", large, 4, "larger than 16777216 bytes"},
        {"malformed", header(3) + "<Building>\n<BuildingID id=\"b\">\n</Building>\n</HPXML>\n", 6,
         "not well-formed XML: mismatched tag"},
        {"not HPXML",
         "<?xml version=\"1.0\"?>\n<house xmlns=\"http://hpxmlonline.com/2019/10\"/>\n", 2,
         "the root element is 'house', not HPXML"},
        {"wrong namespace",
         "<?xml version=\"1.0\"?>\n<HPXML xmlns=\"http://hpxmlonline.com/2011/1\"/>", 2,
         "'http://hpxmlonline.com/2011/1' is not an HPXML namespace"},
        {"no namespace", "<HPXML/>", 1, "no namespace"},
        {"empty", "", 1, "not well-formed XML: no element found"},
        {"no building", header(4) + "</HPXML>", 2, "no Building"},
        {"not UTF-8", header(3) + "<Building><BuildingID id=\"\xff\xfe\"/></Building></HPXML>", 4,
         "not well-formed XML"},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        hpxml_reading r;
        EXPECT_FALSE(thermopt::read_hpxml(c.document.data(), c.document.size(), nullptr, r));
        // The flag in the reading must agree with the value returned, for callers that keep only
        // the reading.
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error_line, c.line);
        EXPECT_NE(std::string(r.error).find(c.reason), std::string::npos) << r.error;
    }
}

}  // namespace

namespace {

// The largest document taken is 16 MiB exactly; one byte more is refused.
TEST(HpxmlRefusals, SixteenMebibytesExactlyIsRead) {
    const std::string whole = house(3, "");
    const std::string end = "</HPXML>\n";
    // Makes sure that the house really ends in this text before that many characters are cut off;
    // if house() changed its ending, the padding would land in the wrong place.
    ASSERT_EQ(whole.compare(whole.size() - end.size(), end.size(), end), 0);
    std::string d = whole.substr(0, whole.size() - end.size());
    // The spaces fall between the last building and the closing tag, where white space does not
    // matter, so the document stays well formed at any size. Room for the tag is subtracted first,
    // so that adding it back reaches the limit exactly.
    d.resize(thermopt::hpxml_max_bytes - end.size(), ' ');
    d += end;
    ASSERT_EQ(d.size(), thermopt::hpxml_max_bytes);
    hpxml_reading r;
    EXPECT_TRUE(thermopt::read_hpxml(d.data(), d.size(), nullptr, r)) << r.error;
    // The extra space goes before the closing tag for the same reason: the longer document is
    // still good XML, and its size is the only ground left for refusing it.
    d.insert(d.size() - end.size(), " ");
    EXPECT_FALSE(thermopt::read_hpxml(d.data(), d.size(), nullptr, r));
    EXPECT_NE(std::string(r.error).find("larger than 16777216 bytes"), std::string::npos)
        << r.error;
}

}  // namespace
