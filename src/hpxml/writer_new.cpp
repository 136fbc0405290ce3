// A new HPXML document of version 4 from the seventeen answers, by the
// mapping of hpxml.cpp run backwards: the audited house, and with a plan
// the improved one and its Project, with bills their Consumption. Uses
// writer_parts.h, the other parts' elements and the engine's model figures;
// reads no document.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "writer_parts.h"
#include "xml_tree.h"

namespace thermopt::hpxml_writer {

namespace {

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
// HeatingSystemFuel and HeatingSystemType of each coded answer (the fuel
// that costs nothing "other", said so in thermopt's extension); the survey's
// "none" has no type the reader takes back to it.
const char* const fuel_of[] = {nullptr, "other", "natural gas", "electricity", "fuel oil"};
const char* const heat_type_of[] = {
    nullptr, nullptr, "WallFurnace", "Boiler", "ElectricResistance", "Furnace"};
// Years before the document of each furnace age: within each band of the
// reader's (up to 15, 16 to 25, over 25).
const int age_years[] = {0, 5, 20, 30};
// Air changes an hour at 50 Pa within each band of the reader's drafts
// (below 5, 10, 15, above).
const double ach50_of[] = {0.0, 3.0, 7.5, 12.5, 20.0};

// The components of a new document's house by their ids, the measure that
// changes each (-1 for none; the heating system is also replaced by a kept
// system measure) and whether it is one a Measure names (not one inside
// another).
struct new_component {
    const char* id;
    int measure;
    bool top;
};
const new_component new_components[] = {
    {"air-leakage", 4, true},
    {"attic", 0, true},
    {"basement", 3, true},
    {"wall", 1, true},
    {"wall-insulation", 1, false},
    {"attic-floor", -1, false},
    {"attic-insulation", -1, false},
    {"basement-floor", -1, false},
    {"basement-floor-insulation", -1, false},
    {"windows-double", 2, true},
    {"windows-single", 2, true},
    {"heating", 5, true},
    {"thermostat", 6, true},
};

// The ids of a new document's house: the suffix its ids take ("" for the
// audited house) and the plan whose measures change its components.
struct new_ids {
    const char* suffix;
    const work_plan* plan;
};

// Whether measure `m` changes component `c`.
bool changes(const new_component& c, int m) {
    return c.measure == m || (m >= measure_count && std::strcmp(c.id, "heating") == 0);
}

// Whether a measure the plan keeps changes component `c`.
bool changed(const new_component& c, const work_plan* plan) {
    for (int k = 0; plan != nullptr && k < plan->line_count; ++k) {
        if (changes(c, plan->lines[k].measure)) {
            return true;
        }
    }
    return false;
}

// Text of a new document's house with its ids: each id and idref with the
// suffix added, each SystemIdentifier of an unchanged component with
// sameas="its id".
void put_house(sink& s, const char* text, const new_ids& ids) {
    if (ids.suffix[0] == '\0') {
        put(s, text);
        return;
    }
    const char* at = text;
    for (;;) {
        const char* id = std::strstr(at, "id=\"");
        const char* idref = std::strstr(at, "idref=\"");
        if (idref != nullptr && (id == nullptr || idref < id)) {
            id = idref + 3;  // an idref names an element of the same house
        }
        if (id == nullptr) {
            put(s, at);
            return;
        }
        const char* value = id + 4;
        const char* end = std::strchr(value, '"');
        put(s, at, static_cast<std::size_t>(end - at));
        put(s, ids.suffix);
        put(s, "\"");
        const bool own = id - text >= 17 && std::strncmp(id - 17, "SystemIdentifier ", 17) == 0;
        if (own) {
            const std::size_t n = static_cast<std::size_t>(end - value);
            bool change = false;
            for (const new_component& c : new_components) {
                if (std::strlen(c.id) == n && std::strncmp(c.id, value, n) == 0) {
                    change = changed(c, ids.plan);
                }
            }
            if (!change) {
                put(s, " sameas=\"");
                put(s, value, n);
                put(s, "\"");
            }
        }
        at = end + 1;
    }
}

// The model's window area of a house and the part of it double glazed,
// square feet.
struct house_windows {
    double total;
    double storm;
};

house_windows windows_of(const link& survey) {
    // the heated area left by the closed rooms: four 8-ft walls of a square
    // house, square feet
    const double net = static_cast<double>(survey.square_feet) -
                       closed_room_square_feet * static_cast<double>(survey.unheated_rooms);
    const double wall = std::sqrt(net) * 4.0 * ceiling_feet;
    // the coverage's share of the wall plus 0.1 square metre
    const double total =
        (survey.window_coverage * 0.05 * wall * square_metres_per_square_foot + 0.1) /
        square_metres_per_square_foot;
    return {total, total * survey.storm_window_percent / 100.0};
}

// The audited house's heating system, in a new document's house with its
// ids.
void new_heating_system(sink& s, const link& survey, const new_ids& ids, int months) {
    const int year = months / 12;
    put_house(s,
              "      <Systems><HVAC><HVACPlant><HeatingSystem><SystemIdentifier id=\"heating\"/>",
              ids);
    element(s, "YearInstalled", static_cast<double>(year - age_years[survey.furnace_age]));
    // the last tune-up a year before the document, or three
    const int tuned = months - (survey.last_tune_up == 2 ? 12 : 36);
    putf(s,
         "<HVACMaintenance><TuneAndRepairYearMonth>%04d-%02d</TuneAndRepairYearMonth>"
         "</HVACMaintenance>",
         tuned / 12, tuned % 12 + 1);
    if (heat_type_of[survey.heat_type] != nullptr) {
        putf(s, "<HeatingSystemType><%s/></HeatingSystemType>", heat_type_of[survey.heat_type]);
    }
    element(s, "HeatingSystemFuel", fuel_of[survey.fuel_type]);
    if (survey.fuel_type == 1) {
        putf(s, "<extension><t:%s xmlns:t=\"%s\">true</t:%s></extension>", xml::no_cost_fuel,
             thermopt_namespace, xml::no_cost_fuel);
    }
    put(s, "</HeatingSystem></HVACPlant>");
}

// A new document's house: the audited one (no suffix), or the improved one,
// every id with `ids.suffix` added and each unchanged component pointing
// back with sameas.
void new_building(sink& s, const hpxml_writing& w, const link& survey, const audit_result& result,
                  const work_plan* plan, const new_ids& ids, int months, const char* id) {
    const int year = months / 12;
    put(s, "  <Building>\n    <BuildingID id=\"");
    put_escaped(s, id);
    put(s, ids.suffix);
    put(s, "\"/>\n    <ProjectStatus><EventType>");
    put(s, ids.suffix[0] != '\0' ? "proposed workscope" : "audit");
    put(s, "</EventType></ProjectStatus>\n");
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
    put_house(s,
              "        <AirInfiltration><AirInfiltrationMeasurement><SystemIdentifier "
              "id=\"air-leakage\"/><HousePressure>50</HousePressure><BuildingAirLeakage>"
              "<UnitofMeasure>ACH</UnitofMeasure>",
              ids);
    element(s, "AirLeakage", ach50_of[survey.drafts]);
    // the figure is the survey's rating, so the reader holds it no measurement
    putf(s, "</BuildingAirLeakage><extension><t:%s xmlns:t=\"%s\">true</t:%s></extension>",
         xml::modelled_leakage, thermopt_namespace, xml::modelled_leakage);
    put(s, "</AirInfiltrationMeasurement></AirInfiltration>\n");
    put_house(
        s,
        "        <Attics><Attic><SystemIdentifier id=\"attic\"/><AtticType><Attic><Vented>true"
        "</Vented></Attic></AtticType><AttachedToFloor idref=\"attic-floor\"/></Attic></Attics>\n",
        ids);
    put_house(
        s,
        "        <Foundations><Foundation><SystemIdentifier id=\"basement\"/><FoundationType>"
        "<Basement><Conditioned>false</Conditioned></Basement></FoundationType><AttachedToFloor "
        "idref=\"basement-floor\"/></Foundation></Foundations>\n",
        ids);
    put_house(s,
              "        <Walls><Wall><SystemIdentifier id=\"wall\"/><ExteriorAdjacentTo>outside"
              "</ExteriorAdjacentTo><InteriorAdjacentTo>conditioned space</InteriorAdjacentTo>",
              ids);
    put(s, survey.wall_material == 2 ? "<WallType><StructuralBrick/></WallType>"
                                     : "<WallType><WoodStud/></WallType>");
    element(s, "Area", wall);
    if (survey.wall_material == 3) {
        element(s, "Siding", "vinyl siding");
    }
    // inches of fiberglass as its R-value
    put_house(s, "<Insulation><SystemIdentifier id=\"wall-insulation\"/><Layer>", ids);
    element(s, "NominalRValue", survey.wall_insulation_inches * us_r_per_inch);
    put(s, "</Layer></Insulation></Wall></Walls>\n");
    put_house(
        s,
        "        <Floors><Floor><SystemIdentifier id=\"attic-floor\"/><ExteriorAdjacentTo>attic - "
        "vented</ExteriorAdjacentTo><InteriorAdjacentTo>conditioned space</InteriorAdjacentTo>"
        "<FloorOrCeiling>ceiling</FloorOrCeiling><Insulation><SystemIdentifier "
        "id=\"attic-insulation\"/><Layer>",
        ids);
    element(s, "NominalRValue", survey.attic_insulation_inches * us_r_per_inch);
    put(s, "</Layer></Insulation></Floor>\n");
    put_house(
        s,
        "          <Floor><SystemIdentifier id=\"basement-floor\"/><ExteriorAdjacentTo>basement - "
        "unconditioned</ExteriorAdjacentTo><InteriorAdjacentTo>conditioned space"
        "</InteriorAdjacentTo><FloorOrCeiling>floor</FloorOrCeiling><Insulation>"
        "<SystemIdentifier id=\"basement-floor-insulation\"/><Layer>",
        ids);
    // an insulated floor has the model's insulation, as a US R-value
    element(s, "NominalRValue",
            survey.basement_type == 1 ? insulated_floor_metric / metric_per_us_r : 0.0);
    put(s, "</Layer></Insulation></Floor></Floors>\n");
    put(s, "        <Windows>");
    if (storm > 0.0) {
        put_house(s, "<Window><SystemIdentifier id=\"windows-double\"/>", ids);
        element(s, "Area", storm);
        put(s, "<GlassLayers>double-pane</GlassLayers></Window>");
    }
    if (windows - storm > 0.0) {
        put_house(s, "<Window><SystemIdentifier id=\"windows-single\"/>", ids);
        element(s, "Area", windows - storm);
        put(s, "<GlassLayers>single-pane</GlassLayers></Window>");
    }
    put(s, "</Windows>\n");
    put(s, "      </Enclosure>\n");

    if (ids.suffix[0] != '\0' && ids.plan->system >= 0) {
        // the improved house heats with the system the plan installs
        put(s, "      <Systems><HVAC><HVACPlant>");
        put_installed_system(s, {"", 0}, *ids.plan,
                             {"heating", ids.suffix, year, months % 12 + 1, nullptr, "", nullptr,
                              survey.fuel_type, NAN});
        put(s, "</HVACPlant>");
    } else {
        new_heating_system(s, survey, ids, months);
    }
    put_house(s, "<HVACControl><SystemIdentifier id=\"thermostat\"/>", ids);
    element(s, "SetpointTempHeatingSeason", static_cast<double>(survey.daytime_temp));
    element(s, "SetbackTempHeatingSeason", static_cast<double>(survey.nighttime_temp));
    put(s, "</HVACControl></HVAC></Systems>\n");

    put(s, "      <extension>");
    if (ids.suffix[0] != '\0') {
        put_improved(s, result, *plan);
    } else {
        put_audit(s, w, survey, result, plan, w.measured);
    }
    put(s, "</extension>\n");
    put(s, "    </BuildingDetails>\n  </Building>\n");
}
// Whether `id` may be a new document's BuildingID: an xs:ID that is no
// other id of the document, with "-proposed" added or not.
bool own_building_id(const char* id) {
    if (!plain_id(id)) {
        return false;
    }
    const std::size_t n = std::strlen(id);
    for (const new_component& c : new_components) {
        const std::size_t m = std::strlen(c.id);
        if (std::strncmp(id, c.id, m) == 0 && (n == m || std::strcmp(id + m, "-proposed") == 0)) {
            return false;
        }
    }
    return std::strcmp(id, "customer") != 0 && std::strcmp(id, "utility") != 0 &&
           std::strncmp(id, "thermopt-proposed-", 18) != 0;
}

}  // namespace

// A new document of version 4 for the answers.
void new_document(sink& s, const hpxml_writing& w, const link& survey, const audit_result& result,
                  const work_plan* plan) {
    const char* created = w.created != nullptr ? w.created : "1970-01-01T00:00:00";
    // the document's month, counted from year 0
    int year = 1970;
    int month = 1;
    if (std::sscanf(created, "%4d-%2d", &year, &month) != 2 || month < 1 || month > 12) {
        year = 1970;
        month = 1;
    }
    const int months = year * 12 + month - 1;
    const char* id = own_building_id(w.building_id) ? w.building_id : "house";
    (void)result;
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
    if (has_bills(w)) {
        put(s, "  ");
        put_customer(s, {"", 0}, "customer");
        put(s, "\n");
    }
    new_building(s, w, survey, result, plan, {"", nullptr}, months, id);
    if (has_package(plan)) {
        char suffix[] = "-proposed";
        new_building(s, w, survey, result, plan, {suffix, plan}, months, id);
        const house_windows windows = windows_of(survey);
        put(s, "  ");
        put_project(s, id, suffix, w, survey, *plan, {"", 0}, [&](int m, auto each) {
            for (const new_component& c : new_components) {
                const bool present =
                    (std::strcmp(c.id, "windows-double") != 0 || windows.storm > 0.0) &&
                    (std::strcmp(c.id, "windows-single") != 0 ||
                     windows.total - windows.storm > 0.0);
                if (c.top && changes(c, m) && present) {
                    each(c.id);
                }
            }
        });
        put(s, "\n");
    }
    if (has_bills(w)) {
        put(s, "  ");
        put_utility(s, {"", 0}, "utility");
        put(s, "\n  ");
        put_consumption(s, {"", 0}, id, "customer", "utility", w);
        put(s, "\n");
    }
    put(s, "</HPXML>\n");
}

}  // namespace thermopt::hpxml_writer
