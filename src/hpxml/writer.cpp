// The audit written as HPXML: a new document from the seventeen answers, by
// the mapping of hpxml.cpp run backwards, or the document the run began from
// with thermopt's extension inserted, every byte of its own kept.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "element_order.h"
#include "thermopt/hpxml.h"
#include "xml_tree.h"

namespace thermopt {

namespace hpxml_order {

namespace {

// Version 4 (and 5, which keeps its order for these elements): every
// element a new document holds, and the root's order for what is inserted.
const rule version_4[] = {
    {"HPXML",
     "!XMLTransactionHeaderInformation !SoftwareInfo Contractor Customer Building Project Utility "
     "Consumption",
     false},
    {"HPXML/XMLTransactionHeaderInformation",
     "!XMLType !XMLGeneratedBy !CreatedDateAndTime !Transaction extension", false},
    {"HPXML/SoftwareInfo", "SoftwareProgramUsed SoftwareProgramVersion extension", false},
    {"HPXML/Building",
     "!BuildingID ExternalResource CustomerID Site ContractorID !ProjectStatus !BuildingDetails "
     "ModeledUsages extension",
     false},
    {"Building/ProjectStatus", "!EventType Date extension", false},
    {"Building/BuildingDetails",
     "BuildingSummary ClimateandRiskZones Zones Enclosure Systems Appliances Lighting extension",
     false},
    {"BuildingDetails/BuildingSummary", "Site BuildingOccupancy BuildingConstruction extension",
     false},
    {"BuildingSummary/BuildingConstruction",
     "YearBuilt ResidentialFacilityType NumberofConditionedFloors "
     "NumberofConditionedFloorsAboveGrade AverageCeilingHeight NumberofBedrooms NumberofBathrooms "
     "ConditionedFloorArea ConditionedBuildingVolume extension",
     false},
    {"BuildingDetails/ClimateandRiskZones", "ClimateZoneIECC extension", false},
    {"ClimateandRiskZones/ClimateZoneIECC", "!Year !ClimateZone extension", false},
    {"BuildingDetails/Enclosure",
     "AirInfiltration Attics Foundations Garages Roofs RimJoists Walls FoundationWalls Ceilings "
     "Floors Slabs Windows Skylights Doors extension",
     false},
    {"Enclosure/AirInfiltration", "AirInfiltrationMeasurement AirSealing AnnualEnergyUse extension",
     false},
    {"AirInfiltration/AirInfiltrationMeasurement",
     "!SystemIdentifier Date BusinessConductingTest IndividualConductingTest OutsideTemperature "
     "WindConditions TypeOfInfiltrationMeasurement TypeOfBlowerDoorTest HousePressure FanPressure "
     "FanRingUsed LeakinessDescription BuildingAirLeakage EffectiveLeakageArea InfiltrationVolume "
     "InfiltrationHeight extension",
     false},
    {"AirInfiltrationMeasurement/BuildingAirLeakage", "UnitofMeasure AirLeakage", false},
    {"Enclosure/Attics", "!Attic", false},
    {"Attics/Attic",
     "!SystemIdentifier AttachedToSpace !AtticType VentilationRate WithinInfiltrationVolume "
     "AttachedToRoof AttachedToCeiling AttachedToWall AttachedToFloor AnnualEnergyUse extension",
     false},
    {"Attic/AtticType", "Attic CathedralCeiling FlatRoof BelowApartment Other", true},
    {"AtticType/Attic", "Vented Conditioned CapeCod extension", false},
    {"Enclosure/Foundations", "!Foundation", false},
    {"Foundations/Foundation",
     "!SystemIdentifier AttachedToSpace !FoundationType VentilationRate ThermalBoundary "
     "WithinInfiltrationVolume AttachedToRimJoist AttachedToWall AttachedToFoundationWall "
     "AttachedToFloor AttachedToSlab AnnualEnergyUse extension",
     false},
    {"Foundation/FoundationType",
     "Basement Crawlspace SlabOnGrade Garage AboveApartment Combination Ambient RubbleStone Other",
     true},
    {"FoundationType/Basement", "Finished Conditioned extension", false},
    {"Enclosure/Walls", "!Wall", false},
    {"Walls/Wall",
     "!SystemIdentifier AttachedToSpace ExteriorAdjacentTo InteriorAdjacentTo AtticWallType "
     "WallType Thickness Area Orientation Azimuth Studs Siding Color SolarAbsorptance Emittance "
     "InteriorFinish Insulation Vented AnnualEnergyUse extension",
     false},
    {"Wall/WallType",
     "WoodStud DoubleWoodStud ConcreteMasonryUnit StructuralInsulatedPanel InsulatedConcreteForms "
     "SteelFrame SolidConcrete StructuralBrick StrawBale Stone LogWall Adobe Other",
     true},
    {"Wall/Insulation",
     "!SystemIdentifier InsulationGrade InsulationCondition AssemblyEffectiveRValue "
     "MisalignedInsulation Layer extension",
     false},
    {"Insulation/Layer", "InstallationType InsulationMaterial NominalRValue Thickness extension",
     false},
    {"Enclosure/Floors", "!Floor", false},
    {"Floors/Floor",
     "!SystemIdentifier AttachedToSpace ExteriorAdjacentTo InteriorAdjacentTo FloorOrCeiling "
     "FloorType FloorJoists FloorTrusses FloorCovering Area InteriorFinish Insulation extension",
     false},
    {"Floor/Insulation",
     "!SystemIdentifier InsulationGrade InsulationCondition AssemblyEffectiveRValue "
     "MisalignedInsulation Layer extension",
     false},
    {"Enclosure/Windows", "!Window", false},
    {"Windows/Window",
     "!SystemIdentifier Area Quantity Azimuth Orientation FrameType GlassLayers GlassType GasFill "
     "Condition UFactor SHGC VisibleTransmittance NFRCCertified ThirdPartyCertification "
     "WindowFilm ExteriorShading InteriorShading StormWindow MoveableInsulation Overhangs "
     "WeatherStripping Operable FractionOperable LeakinessDescription PerformanceClass "
     "WindowType WindowtoWallRatio AttachedToWall AnnualEnergyUse extension",
     false},
    {"BuildingDetails/Systems",
     "HVAC MechanicalVentilation CombustionVentilation WaterHeating SolarThermal Photovoltaics "
     "Batteries ElectricVehicleChargers Wind extension",
     false},
    {"Systems/HVAC", "HVACPlant HVACControl HVACDistribution Maintenance AnnualEnergyUse extension",
     false},
    {"HVAC/HVACPlant", "PrimarySystems HeatingSystem CoolingSystem HeatPump extension", false},
    {"HVACPlant/HeatingSystem",
     "!SystemIdentifier YearInstalled DistributionSystem HeatingSystemType HeatingSystemFuel "
     "AnnualHeatingEfficiency FractionHeatLoadServed extension",
     false},
    {"HeatingSystem/HeatingSystemType",
     "Furnace WallFurnace FloorFurnace Boiler ElectricResistance Fireplace Stove PortableHeater "
     "FixedHeater SpaceHeater DistrictSteam Other",
     true},
    {"HVAC/HVACControl",
     "!SystemIdentifier ConnectedDevice AttachedToZone ControlType SetpointTempHeatingSeason "
     "SetbackTempHeatingSeason TotalSetbackHoursperWeekHeating extension",
     false},
};

// Versions 2 and 3: what is inserted into a document of theirs.
const rule version_2_3[] = {
    {"HPXML",
     "!XMLTransactionHeaderInformation !SoftwareInfo Contractor Customer Building Project Utility "
     "Consumption",
     false},
    {"HPXML/Building",
     "!BuildingID CustomerID Site ContractorID !ProjectStatus !BuildingDetails ModeledUsages "
     "extension",
     false},
    {"Building/BuildingDetails",
     "BuildingSummary ClimateandRiskZones Zones Enclosure Systems Appliances Lighting Pools "
     "MiscLoads HealthAndSafety extension",
     false},
};

bool same_word(const char* word, std::size_t n, const char* name) {
    return std::strlen(name) == n && std::strncmp(word, name, n) == 0;
}

}  // namespace

const rule* rules(int version, int& count) {
    if (version == 4 || version == 5) {
        count = static_cast<int>(sizeof version_4 / sizeof version_4[0]);
        return version_4;
    }
    if (version == 2 || version == 3) {
        count = static_cast<int>(sizeof version_2_3 / sizeof version_2_3[0]);
        return version_2_3;
    }
    count = 0;
    return nullptr;
}

const rule* find_rule(int version, const char* element) {
    int count = 0;
    const rule* all = rules(version, count);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(all[i].element, element) == 0) {
            return &all[i];
        }
    }
    return nullptr;
}

int place(const rule& r, const char* name) {
    int index = 0;
    for (const char* at = r.children; *at != '\0';) {
        while (*at == ' ') {
            ++at;
        }
        if (*at == '!') {
            ++at;
        }
        const char* end = at;
        while (*end != '\0' && *end != ' ') {
            ++end;
        }
        if (end > at && same_word(at, static_cast<std::size_t>(end - at), name)) {
            return index;
        }
        if (end > at) {
            ++index;
        }
        at = end;
    }
    return -1;
}

}  // namespace hpxml_order

namespace {

using xml::none;

// Output counted as snprintf counts it: everything is counted, what fits in
// `size` less the terminating zero is stored.
struct sink {
    char* buffer;
    std::size_t size;
    std::size_t used;
};

void put(sink& s, const char* text, std::size_t n) {
    if (s.size > 0 && s.used < s.size - 1) {
        const std::size_t room = s.size - 1 - s.used;
        std::memcpy(s.buffer + s.used, text, n < room ? n : room);
    }
    s.used += n;
}

void put(sink& s, const char* text) { put(s, text, std::strlen(text)); }

__attribute__((format(printf, 2, 3))) void putf(sink& s, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n > 0) {
        put(s, text,
            static_cast<std::size_t>(n) < sizeof text ? static_cast<std::size_t>(n)
                                                      : sizeof text - 1);
    }
}

// The length of the UTF-8 sequence at `at` (of at most `left` bytes) of a
// character XML 1.0 may hold, or 0 for bytes that are no such character.
std::size_t xml_character(const unsigned char* at, std::size_t left) {
    const unsigned char c = at[0];
    if (c < 0x80) {
        return c >= 0x20 || c == '\t' || c == '\n' || c == '\r' ? 1 : 0;
    }
    const std::size_t n = c >= 0xc2 && c <= 0xdf   ? 2
                          : c >= 0xe0 && c <= 0xef ? 3
                          : c >= 0xf0 && c <= 0xf4 ? 4
                                                   : 0;
    if (n == 0 || n > left) {
        return 0;
    }
    unsigned long code = c & (0x7fU >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((at[i] & 0xc0) != 0x80) {
            return 0;
        }
        code = code << 6 | (at[i] & 0x3fU);
    }
    const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    const bool surrogate = code >= 0xd800 && code <= 0xdfff;
    if (code < least[n] || code > 0x10ffff || surrogate || code == 0xfffe || code == 0xffff) {
        return 0;
    }
    return n;
}

// Text as character data or an attribute's value: the five characters XML
// gives a meaning escaped, and bytes that are no character XML may hold
// (a control character, a broken UTF-8 sequence) written as "?".
void put_escaped(sink& s, const char* text, std::size_t length) {
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    const auto* end = at + length;
    while (at < end) {
        switch (*at) {
        case '&':
            put(s, "&amp;");
            break;
        case '<':
            put(s, "&lt;");
            break;
        case '>':
            put(s, "&gt;");
            break;
        case '"':
            put(s, "&quot;");
            break;
        case '\'':
            put(s, "&apos;");
            break;
        case '\r':
            put(s, "&#13;");  // kept as itself, not read as a line end
            break;
        default: {
            const std::size_t n = xml_character(at, static_cast<std::size_t>(end - at));
            if (n == 0) {
                put(s, "?");
                ++at;
                continue;
            }
            put(s, reinterpret_cast<const char*>(at), n);
            at += n;
            continue;
        }
        }
        ++at;
    }
}

void put_escaped(sink& s, const char* text) { put_escaped(s, text, std::strlen(text)); }

// A number as a plain decimal, without exponent: the fewest digits that read
// back as the same double. Not finite: nothing, and false.
bool decimal(double v, char* out, std::size_t size) {
    if (!std::isfinite(v)) {
        return false;
    }
    int digits = 1;
    char shortest[40];
    for (; digits <= 17; ++digits) {
        (void)std::snprintf(shortest, sizeof shortest, "%.*g", digits, v);
        if (std::strtod(shortest, nullptr) == v) {
            break;
        }
    }
    if (std::strchr(shortest, 'e') == nullptr) {
        (void)std::snprintf(out, size, "%s", shortest);
        return true;
    }
    // as many places after the point as the shortest form has digits below
    // the units
    const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    const int places = digits - 1 - exponent;
    (void)std::snprintf(out, size, "%.*f", places > 0 ? places : 0, v);
    return true;
}

void put_decimal(sink& s, double v) {
    char text[400];
    if (decimal(v, text, sizeof text)) {
        put(s, text);
    }
}

// <name>value</name> with the HPXML namespace's own elements.
void element(sink& s, const char* name, double v) {
    putf(s, "<%s>", name);
    put_decimal(s, v);
    putf(s, "</%s>", name);
}

void element(sink& s, const char* name, const char* text) {
    putf(s, "<%s>", name);
    put_escaped(s, text);
    putf(s, "</%s>", name);
}

// The model's own figures, as the reader and the report use them.
constexpr double metric_per_inch = 0.63;                             // m2 K/W an inch
constexpr double metric_per_us_r = 0.17611;                          // m2 K/W per US R
constexpr double us_r_per_inch = metric_per_inch / metric_per_us_r;  // 3.577
constexpr double square_metres_per_square_foot = 0.0929;
constexpr double ceiling_feet = 8.0;
constexpr double insulated_floor_metric = 2.5;  // what the model's floor insulation adds, m2 K/W

// thermopt's extension: the batch's row where the audit is one of a batch,
// the answers as audited, by their field names, then every figure of the
// result by its column's name (a figure that is no finite number is left
// out).
void put_audit(sink& s, const hpxml_writing& w, const link& survey, const audit_result& result,
               const work_plan* plan) {
    putf(s, "<t:audit xmlns:t=\"%s\">", thermopt_namespace);
    if (w.row_line > 0) {
        putf(s, "<t:row line=\"%ld\">", w.row_line);
        put_escaped(s, w.row_id != nullptr ? w.row_id : "", w.row_id_length);
        put(s, "</t:row>");
    }
    put(s, "<t:answers>");
    for (const answer& a : answers) {
        putf(s, "<t:%s>", a.field);
        if (a.whole != nullptr) {
            putf(s, "%d", survey.*a.whole);
        } else {
            put_decimal(s, static_cast<double>(survey.story_height));
        }
        putf(s, "</t:%s>", a.field);
    }
    put(s, "</t:answers><t:figures>");
    const result_sources row = {&result, plan, nullptr};
    double figures[result_column_count];
    read_columns(row, figures);
    for (int k = 0; k < result_column_count; ++k) {
        const result_column& c = result_columns[k];
        char text[column_text_capacity > 400 ? column_text_capacity : 400];
        if (c.text != nullptr) {
            const int n = c.text(row, text, sizeof text);
            if (n > 0) {
                putf(s, "<t:%s>", c.name);
                put_escaped(s, text);
                putf(s, "</t:%s>", c.name);
            }
        } else if (decimal(figures[k], text, sizeof text)) {
            putf(s, "<t:%s>%s</t:%s>", c.name, text, c.name);
        }
    }
    put(s, "</t:figures></t:audit>");
}

// Whether `id` may be an xs:ID: an XML name without a colon, in ASCII.
bool plain_id(const char* id) {
    if (id == nullptr || *id == '\0' || std::strlen(id) > 100) {
        return false;
    }
    for (const char* at = id; *at != '\0'; ++at) {
        const auto c = static_cast<unsigned char>(*at);
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
        const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
        if (!letter && !(other && at != id)) {
            return false;
        }
    }
    return true;
}

// The IECC climate zone that the reader takes back to each heating zone,
// where one does (none maps to zone 3).
const char* const iecc_zone_of[] = {nullptr, "6A", "5A", nullptr, "4A", "3A", "2A"};
// HeatingSystemFuel and HeatingSystemType of each coded answer; the
// survey's "none" has no type the reader takes back to it.
const char* const fuel_of[] = {nullptr, "solar energy", "natural gas", "electricity", "fuel oil"};
const char* const heat_type_of[] = {
    nullptr, nullptr, "WallFurnace", "Boiler", "ElectricResistance", "Furnace"};
// Years before the document of each furnace age: within each band of the
// reader's (up to 15, 16 to 25, over 25).
const int age_years[] = {0, 5, 20, 30};
// Air changes an hour at 50 Pa within each band of the reader's drafts
// (below 5, 10, 15, above).
const double ach50_of[] = {0.0, 3.0, 7.5, 12.5, 20.0};

// A new document of version 4 for the answers.
void new_document(sink& s, const hpxml_writing& w, const link& survey, const audit_result& result,
                  const work_plan* plan) {
    const char* created = w.created != nullptr ? w.created : "1970-01-01T00:00:00";
    int year = 1970;
    if (std::sscanf(created, "%4d", &year) != 1) {
        year = 1970;
    }
    const char* id = plain_id(w.building_id) ? w.building_id : "house";
    const char* version = w.version != nullptr ? w.version : "";

    put(s, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    put(s, "<HPXML xmlns=\"http://hpxmlonline.com/2023/09\" schemaVersion=\"4.0\">\n");
    put(s, "  <XMLTransactionHeaderInformation>");
    element(s, "XMLType", "HPXML");
    put(s, "<XMLGeneratedBy>thermopt ");
    put_escaped(s, version);
    put(s, "</XMLGeneratedBy>");
    element(s, "CreatedDateAndTime", created);
    element(s, "Transaction", "create");
    put(s, "</XMLTransactionHeaderInformation>\n");
    put(s, "  <SoftwareInfo>");
    element(s, "SoftwareProgramUsed", "thermopt");
    element(s, "SoftwareProgramVersion", version);
    put(s, "</SoftwareInfo>\n");
    put(s, "  <Building>\n    <BuildingID id=\"");
    put_escaped(s, id);
    put(s, "\"/>\n    <ProjectStatus><EventType>audit</EventType></ProjectStatus>\n");
    put(s, "    <BuildingDetails>\n");

    // the house's size; the story height only as a whole number of floors
    put(s, "      <BuildingSummary><BuildingConstruction>");
    element(s, "ResidentialFacilityType", "single-family detached");
    const double stories = static_cast<double>(survey.story_height);
    if (stories >= 1.0 && stories == std::floor(stories)) {
        element(s, "NumberofConditionedFloorsAboveGrade", stories);
    }
    element(s, "ConditionedFloorArea", static_cast<double>(survey.square_feet));
    put(s, "</BuildingConstruction></BuildingSummary>\n");

    const char* zone = iecc_zone_of[survey.heating_zone];
    if (zone != nullptr) {
        put(s, "      <ClimateandRiskZones><ClimateZoneIECC><Year>2018</Year>");
        element(s, "ClimateZone", zone);
        put(s, "</ClimateZoneIECC></ClimateandRiskZones>\n");
    }

    // the model's walls and windows, from the heated area left by the closed
    // rooms, in square feet: four walls of a square house, 8 ft a story
    const double net = static_cast<double>(survey.square_feet) -
                       closed_room_square_feet * static_cast<double>(survey.unheated_rooms);
    const double wall = std::sqrt(net) * 4.0 * ceiling_feet;  // square feet of outside wall
    // the model's window area, square feet: the coverage's share of the wall
    // plus 0.1 square metre
    const double windows =
        (survey.window_coverage * 0.05 * wall * square_metres_per_square_foot + 0.1) /
        square_metres_per_square_foot;
    const double storm = windows * survey.storm_window_percent / 100.0;

    put(s, "      <Enclosure>\n");
    put(s,
        "        <AirInfiltration><AirInfiltrationMeasurement><SystemIdentifier "
        "id=\"air-leakage\"/><HousePressure>50</HousePressure><BuildingAirLeakage>"
        "<UnitofMeasure>ACH</UnitofMeasure>");
    element(s, "AirLeakage", ach50_of[survey.drafts]);
    put(s, "</BuildingAirLeakage></AirInfiltrationMeasurement></AirInfiltration>\n");
    put(s,
        "        <Attics><Attic><SystemIdentifier id=\"attic\"/><AtticType><Attic><Vented>true"
        "</Vented></Attic></AtticType><AttachedToFloor idref=\"attic-floor\"/></Attic></Attics>\n");
    put(s,
        "        <Foundations><Foundation><SystemIdentifier id=\"basement\"/><FoundationType>"
        "<Basement><Conditioned>false</Conditioned></Basement></FoundationType><AttachedToFloor "
        "idref=\"basement-floor\"/></Foundation></Foundations>\n");
    put(s,
        "        <Walls><Wall><SystemIdentifier id=\"wall\"/><ExteriorAdjacentTo>outside"
        "</ExteriorAdjacentTo><InteriorAdjacentTo>conditioned space</InteriorAdjacentTo>");
    put(s, survey.wall_material == 2 ? "<WallType><StructuralBrick/></WallType>"
                                     : "<WallType><WoodStud/></WallType>");
    element(s, "Area", wall);
    if (survey.wall_material == 3) {
        element(s, "Siding", "vinyl siding");
    }
    // inches of fiberglass as its R-value
    put(s, "<Insulation><SystemIdentifier id=\"wall-insulation\"/><Layer>");
    element(s, "NominalRValue", survey.wall_insulation_inches * us_r_per_inch);
    put(s, "</Layer></Insulation></Wall></Walls>\n");
    put(s,
        "        <Floors><Floor><SystemIdentifier id=\"attic-floor\"/><ExteriorAdjacentTo>attic - "
        "vented</ExteriorAdjacentTo><InteriorAdjacentTo>conditioned space</InteriorAdjacentTo>"
        "<FloorOrCeiling>ceiling</FloorOrCeiling><Insulation><SystemIdentifier "
        "id=\"attic-insulation\"/><Layer>");
    element(s, "NominalRValue", survey.attic_insulation_inches * us_r_per_inch);
    put(s, "</Layer></Insulation></Floor>\n");
    put(s,
        "          <Floor><SystemIdentifier id=\"basement-floor\"/><ExteriorAdjacentTo>basement - "
        "unconditioned</ExteriorAdjacentTo><InteriorAdjacentTo>conditioned space"
        "</InteriorAdjacentTo><FloorOrCeiling>floor</FloorOrCeiling><Insulation>"
        "<SystemIdentifier id=\"basement-floor-insulation\"/><Layer>");
    // an insulated floor has the model's insulation, as a US R-value
    element(s, "NominalRValue",
            survey.basement_type == 1 ? insulated_floor_metric / metric_per_us_r : 0.0);
    put(s, "</Layer></Insulation></Floor></Floors>\n");
    put(s, "        <Windows>");
    if (storm > 0.0) {
        put(s, "<Window><SystemIdentifier id=\"windows-double\"/>");
        element(s, "Area", storm);
        put(s, "<GlassLayers>double-pane</GlassLayers></Window>");
    }
    if (windows - storm > 0.0) {
        put(s, "<Window><SystemIdentifier id=\"windows-single\"/>");
        element(s, "Area", windows - storm);
        put(s, "<GlassLayers>single-pane</GlassLayers></Window>");
    }
    put(s, "</Windows>\n");
    put(s, "      </Enclosure>\n");

    put(s, "      <Systems><HVAC><HVACPlant><HeatingSystem><SystemIdentifier id=\"heating\"/>");
    element(s, "YearInstalled", static_cast<double>(year - age_years[survey.furnace_age]));
    if (heat_type_of[survey.heat_type] != nullptr) {
        putf(s, "<HeatingSystemType><%s/></HeatingSystemType>", heat_type_of[survey.heat_type]);
    }
    element(s, "HeatingSystemFuel", fuel_of[survey.fuel_type]);
    put(s, "</HeatingSystem></HVACPlant>");
    put(s, "<HVACControl><SystemIdentifier id=\"thermostat\"/>");
    element(s, "SetpointTempHeatingSeason", static_cast<double>(survey.daytime_temp));
    element(s, "SetbackTempHeatingSeason", static_cast<double>(survey.nighttime_temp));
    put(s, "</HVACControl></HVAC></Systems>\n");

    put(s, "      <extension>");
    put_audit(s, w, survey, result, plan);
    put(s, "</extension>\n");
    put(s, "    </BuildingDetails>\n  </Building>\n</HPXML>\n");
}

// The element's name as the document spells it, prefix included.
struct qname {
    const char* at;
    std::size_t length;
};

qname name_of(const char* bytes, const xml::element& e) {
    const char* at = bytes + e.start_at + 1;
    std::size_t n = 0;
    while (at[n] != ' ' && at[n] != '\t' && at[n] != '\n' && at[n] != '\r' && at[n] != '/' &&
           at[n] != '>') {
        ++n;
    }
    return {at, n};
}

// The prefix of a name, with its colon ("h:"), or "" for none.
qname prefix_of(qname name) {
    const void* colon = std::memchr(name.at, ':', name.length);
    return {name.at, colon != nullptr
                         ? static_cast<std::size_t>(static_cast<const char*>(colon) - name.at) + 1
                         : 0};
}

// Puts `content` as the last child of element `e`, copying the document up
// to there: before its end tag, indented as a child of it where the end tag
// begins its own line; an empty tag <a/> is opened and closed around it.
// Returns the offset of the document's bytes that are still to copy.
std::size_t insert_last(sink& s, const char* bytes, const xml::element& e, const char* content,
                        std::size_t content_length) {
    if (e.end_length == 0) {
        // "<a/>" or "<a />": all but "/>", then ">", the content and "</a>"
        const auto cut = static_cast<std::size_t>(e.start_at + e.start_length - 2);
        put(s, bytes, cut);
        put(s, ">");
        put(s, content, content_length);
        const qname name = name_of(bytes, e);
        put(s, "</");
        put(s, name.at, name.length);
        put(s, ">");
        return static_cast<std::size_t>(e.start_at + e.start_length);
    }
    const auto end = static_cast<std::size_t>(e.end_at);
    put(s, bytes, end);
    std::size_t blank = end;
    while (blank > 0 && (bytes[blank - 1] == ' ' || bytes[blank - 1] == '\t')) {
        --blank;
    }
    if (blank > 0 && bytes[blank - 1] == '\n') {
        put(s, "  ");
        put(s, content, content_length);
        put(s, "\n");
        put(s, bytes + blank, end - blank);
    } else {
        put(s, content, content_length);
    }
    return end;
}

__attribute__((format(printf, 3, 4))) long refuse(char* error, std::size_t size, const char* format,
                                                  ...) {
    if (error != nullptr && size > 0) {
        va_list args;
        va_start(args, format);
        (void)std::vsnprintf(error, size, format, args);
        va_end(args);
    }
    return -1;
}

// The extension written into the document the run began from.
long write_back(const hpxml_writing& w, const link& survey, const audit_result& result,
                const work_plan* plan, sink& s, char* error, std::size_t error_size) {
    xml::tree t = {};
    xml::fault f = {};
    if (!xml::parse(w.document, w.document_length, t, f)) {
        xml::release(t);
        return refuse(error, error_size, "the document cannot be read: line %ld: %s", f.line,
                      f.reason);
    }
    if (!t.utf8) {
        xml::release(t);
        return refuse(error, error_size,
                      "the document is not in UTF-8, so it is not written back (thermopt writes "
                      "what it adds in UTF-8 and keeps the document's own bytes)");
    }
    int building = xml::child(t, 0, "Building");
    for (int i = 0; i < w.building_index && building != none; ++i) {
        building = xml::next_named(t, building, "Building");
    }
    const int details = xml::child(t, building, "BuildingDetails");
    if (details == none) {
        xml::release(t);
        return refuse(error, error_size, "the document has no such building to write back into");
    }

    // the new extension, in the document's own spelling of the HPXML namespace
    sink audit = {nullptr, 0, 0};
    put_audit(audit, w, survey, result, plan);
    const std::size_t audit_length = audit.used;
    const qname details_name = name_of(w.document, t.elements[details]);
    const qname prefix = prefix_of(details_name);
    auto* added = static_cast<char*>(std::malloc(audit_length + 2 * prefix.length + 32));
    if (added == nullptr) {
        xml::release(t);
        return refuse(error, error_size, "not enough memory for the document");
    }

    const char* bytes = w.document;
    std::size_t rest = 0;
    const int extension = xml::child(t, details, "extension");
    const int old = xml::own_child(t, extension, "audit");
    if (old != none) {
        // an audit written before gives way to this one
        const xml::element& e = t.elements[old];
        put(s, bytes, static_cast<std::size_t>(e.start_at));
        put_audit(s, w, survey, result, plan);
        rest = static_cast<std::size_t>(e.end_at + e.end_length);
    } else if (extension != none) {
        sink inner = {added, audit_length + 1, 0};
        put_audit(inner, w, survey, result, plan);
        rest = insert_last(s, bytes, t.elements[extension], added, audit_length);
    } else {
        sink wrapped = {added, audit_length + 2 * prefix.length + 32, 0};
        put(wrapped, "<");
        put(wrapped, prefix.at, prefix.length);
        put(wrapped, "extension>");
        put_audit(wrapped, w, survey, result, plan);
        put(wrapped, "</");
        put(wrapped, prefix.at, prefix.length);
        put(wrapped, "extension>");
        rest = insert_last(s, bytes, t.elements[details], added, wrapped.used);
    }
    put(s, bytes + rest, w.document_length - rest);
    std::free(added);
    xml::release(t);
    return 0;
}

}  // namespace

long render_hpxml(const hpxml_writing& w, const link& survey, const audit_result& result,
                  const work_plan* plan, char* buffer, std::size_t size, char* error,
                  std::size_t error_size) {
    if (error != nullptr && error_size > 0) {
        error[0] = '\0';
    }
    if (!result.valid) {
        return refuse(error, error_size, "the audit is not valid, so it has no document");
    }
    for (const answer& a : answers) {
        if (!answer_accepted(survey, a)) {
            return refuse(error, error_size, "the answers are not those of a valid audit");
        }
    }
    sink s = {buffer, size, 0};
    if (w.document == nullptr) {
        new_document(s, w, survey, result, plan);
    } else if (write_back(w, survey, result, plan, s, error, error_size) < 0) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return -1;
    }
    if (size > 0) {
        buffer[s.used < size ? s.used : size - 1] = '\0';
    }
    return static_cast<long>(s.used);
}

}  // namespace thermopt
