// The audit written as HPXML: a new document from the seventeen answers, by
// the mapping of hpxml.cpp run backwards, or the document the run began from
// with thermopt's extension inserted, every byte of its own kept.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../engine/c_locale.h"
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
     "BuildingSummary ClimateandRiskZones GreenBuildingVerifications Zones Enclosure Systems "
     "Appliances Lighting Pools HotTubs MiscLoads HealthAndSafety extension",
     false},
    {"BuildingDetails/BuildingSummary", "Site BuildingOccupancy BuildingConstruction extension",
     false},
    {"BuildingSummary/BuildingConstruction",
     "YearBuilt ResidentialFacilityType NumberofConditionedFloors "
     "NumberofConditionedFloorsAboveGrade AverageCeilingHeight NumberofBedrooms NumberofBathrooms "
     "ConditionedFloorArea ConditionedBuildingVolume extension",
     false},
    {"BuildingDetails/ClimateandRiskZones",
     "ClimateZoneDOE ClimateZoneIECC RadonZone TermiteZone HurricaneZone FloodZone "
     "EarthquakeZone WeatherStation extension",
     false},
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
     "!SystemIdentifier YearInstalled DistributionSystem HVACMaintenance HeatingSystemType "
     "HeatingSystemFuel "
     "AnnualHeatingEfficiency FractionHeatLoadServed extension",
     false},
    {"HeatingSystem/HVACMaintenance",
     "TuneAndRepair TuneAndRepairYearMonth NumberofCoilsReplaced NumberofAirHandlersReplaced "
     "AirFilter extension",
     false},
    {"HeatingSystem/HeatingSystemType",
     "Furnace WallFurnace FloorFurnace Boiler ElectricResistance Fireplace Stove PortableHeater "
     "FixedHeater SpaceHeater DistrictSteam Other",
     true},
    {"HPXML/Project", "!ProjectID !PreBuildingID !PostBuildingID !ProjectDetails extension", false},
    {"Project/ProjectDetails",
     "ExternalResource ProgramName ContractorSystemIdentifiers ProgramSponsor ProjectType Title "
     "ProjectStatus Notes StartDate CompleteDateEstimated CompleteDateActual Hours FeeCost "
     "ProjectCost Incentives EnergySavingsInfo WaterSavingsInfo Measures extension",
     false},
    {"ProjectDetails/EnergySavingsInfo",
     "EnergySavingsType EnergySavingsReported FuelSavings DemandSavings AnnualPercentReduction "
     "extension",
     false},
    {"Measure/EnergySavingsInfo",
     "EnergySavingsType EnergySavingsReported FuelSavings DemandSavings AnnualPercentReduction "
     "extension",
     false},
    {"EnergySavingsInfo/FuelSavings", "!Fuel Units TotalSavings TotalDollarSavings extension",
     false},
    {"ProjectDetails/Measures", "!Measure", false},
    {"Measures/Measure",
     "!MeasureSystemIdentifiers ExternalResource MeasureCode MeasureDescription Quantity Location "
     "EstimatedLife InstallationDate Cost UnitPricingIndicator Incentives ResourceSavingsInfo "
     "EnergySavingsInfo WaterSavingsInfo CustomerNotes WorkscopeNotes Status "
     "NotInstalledReasonCode InstallingContractor QA ReplacedComponents InstalledComponents "
     "extension",
     false},
    {"Measure/MeasureSystemIdentifiers", "!SystemIdentifiersInfo", false},
    {"Measure/ReplacedComponents", "!ReplacedComponent", false},
    {"Measure/InstalledComponents", "!InstalledComponent", false},
    {"HPXML/Customer", "!CustomerDetails Comments OtherContact extension", false},
    {"Customer/CustomerDetails", "!Person MailingAddress extension", false},
    {"CustomerDetails/Person", "!SystemIdentifier !Name IndividualType Telephone Email extension",
     false},
    {"Person/Name", "PrefixName !FirstName MiddleName !LastName SuffixName extension", false},
    {"HPXML/Utility", "UtilitiesorFuelProviders extension", false},
    {"Utility/UtilitiesorFuelProviders", "!UtilityFuelProvider", false},
    {"UtilitiesorFuelProviders/UtilityFuelProvider",
     "!SystemIdentifier UtilityName MeterNumber UtilityAccountNumber Permission "
     "UtilityServiceTypeProvided BusinessInfo BusinessContactInfo extension",
     false},
    {"HPXML/Consumption", "!BuildingID !CustomerID ConsumptionDetails extension", false},
    {"Consumption/ConsumptionDetails", "!ConsumptionInfo", false},
    {"ConsumptionDetails/ConsumptionInfo",
     "!UtilityID !ConsumptionType ExternalResource !ConsumptionDetail MarginalRate BaseLoad "
     "BPI2400Inputs extension",
     false},
    {"ConsumptionInfo/ConsumptionType", "Energy Water", true},
    {"ConsumptionType/Energy",
     "!FuelType !UnitofMeasure MeteringConfiguration EmissionsFactors FuelInterruptibility "
     "SharedEnergySystem IntervalType ReadingTimeZone MarginalEnergyCostRate EnergyUseIntensity "
     "PeakSeason extension",
     false},
    {"ConsumptionInfo/ConsumptionDetail",
     "!Consumption StartDateTime EndDateTime ReadingType ConsumptionCost extension", false},
    {"ConsumptionInfo/BPI2400Inputs",
     "WeatherRegressionBeginDate WeatherRegressionEndDate CalibrationQualification "
     "CalibrationWeatherRegressionCVRMSE WeatherNormalizedHeatingUsage "
     "WeatherNormalizedCoolingUsage WeatherNormalizedBaseloadUsage "
     "DetailedModelCalibrationHeatingBiasError extension",
     false},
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

// Formatted output, counted and stored as put() does it: formatted straight
// into the buffer (or only counted where it is full), so that no text is cut
// however long it is.
__attribute__((format(printf, 2, 3))) void putf(sink& s, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool room = s.size > 0 && s.used < s.size - 1;
    const int n = room ? std::vsnprintf(s.buffer + s.used, s.size - s.used, format, args)
                       : std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    if (n > 0) {
        s.used += static_cast<std::size_t>(n);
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

// Room for every double as a plain decimal with its terminating zero: the
// longest, a sign, "0.", 308 zeros and 17 digits (below the least normal
// number), is 328 bytes; the largest has 309 digits.
constexpr std::size_t decimal_capacity = 400;

// A number as a plain decimal, without exponent: the fewest digits that read
// back as the same double. Not finite: nothing, and false.
bool decimal(double v, char* out, std::size_t size) {
    if (!std::isfinite(v) || size == 0) {
        return false;
    }
#ifdef __EMSCRIPTEN__
    // its C++ library converts no double: the fewest digits of "%.*g" that
    // read back the same, then as many places as they have below the units
    int digits = 1;
    char shortest[40];
    for (; digits < 17; ++digits) {
        (void)std::snprintf(shortest, sizeof shortest, "%.*g", digits, v);
        if (std::strtod(shortest, nullptr) == v) {
            break;
        }
    }
    const int exponent = v == 0.0 ? 0 : static_cast<int>(std::floor(std::log10(std::fabs(v))));
    const int places = digits - 1 - exponent;
    const int n = std::snprintf(out, size, "%.*f", places > 0 ? places : 0, v);
    return n > 0 && static_cast<std::size_t>(n) < size;
#else
    const std::to_chars_result r = std::to_chars(out, out + size - 1, v, std::chars_format::fixed);
    if (r.ec != std::errc()) {
        return false;
    }
    *r.ptr = '\0';
    return true;
#endif
}

void put_decimal(sink& s, double v) {
    char text[decimal_capacity];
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
        char text[std::max(column_text_capacity, decimal_capacity)];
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

// The element's name as the document spells it, prefix included.
struct qname {
    const char* at;
    std::size_t length;
};
// The improved house and the Project: each kept measure's components, the
// elements (by local name) whose SystemIdentifier the measure changes, in
// the order of `measures`.
const char* const components_of[measure_count][2] = {
    {"Attic", nullptr},                       // attic insulation
    {"Wall", nullptr},                        // wall insulation
    {"Window", nullptr},                      // storm windows
    {"Foundation", nullptr},                  // floor insulation
    {"AirInfiltrationMeasurement", nullptr},  // caulk and seal
    {"HeatingSystem", "HeatPump"},            // furnace tune-up
    {"HVACControl", nullptr},                 // setback thermostat
};
// HPXML's fuel and unit of each coded fuel (none for the one that costs
// nothing).
const char* const hpxml_fuel[] = {nullptr, nullptr, "natural gas", "electricity", "fuel oil"};
const char* const hpxml_units[] = {nullptr, nullptr, "therms", "kWh", "gal"};

bool has_package(const work_plan* plan) {
    return plan != nullptr && plan->reason == no_plan_reason::none && plan->line_count > 0;
}

// The improved house's own extension: the plan's figures by their columns'
// names, and its ledger.
void put_improved(sink& s, const audit_result& result, const work_plan& plan) {
    putf(s, "<t:improved xmlns:t=\"%s\">", thermopt_namespace);
    const result_sources row = {&result, &plan};
    constexpr int first_plan_column = 7 + 6 * measure_count;
    // the plan's columns, then the heating system's
    const int first_system_column = result_column_named("furnace_replacement_sir");
    for (int n = 0; n < plan_column_count + system_column_count; ++n) {
        const int k = n < plan_column_count ? first_plan_column + n
                                            : first_system_column + n - plan_column_count;
        const result_column& c = result_columns[k];
        char text[std::max(column_text_capacity, decimal_capacity)];
        if (c.text != nullptr) {
            if (c.text(row, text, sizeof text) > 0) {
                putf(s, "<t:%s>", c.name);
                put_escaped(s, text);
                putf(s, "</t:%s>", c.name);
            }
        } else if (decimal(c.read(row), text, sizeof text)) {
            putf(s, "<t:%s>%s</t:%s>", c.name, text, c.name);
        }
    }
    put(s, "<t:seasonal_cost_before_dollars>");
    put_decimal(s, plan.seasonal_cost_before);
    put(s, "</t:seasonal_cost_before_dollars>");
    if (price_set_named(plan.inputs.price_set) != nullptr) {
        // the price set the fuel prices were taken from
        putf(s, "<t:price_set>%s</t:price_set>", price_set_named(plan.inputs.price_set)->name);
    }
    put(s, "<t:ledger>");
    for (int k = 0; k < plan.line_count; ++k) {
        const ledger_line& l = plan.lines[k];
        putf(s, "<t:measure name=\"%s\">", plan_measure_name(l.measure));
        const double figures[] = {l.cost, l.yearly_savings, l.yearly_fuel_savings,  l.sir_alone,
                                  l.sir,  l.total_cost,     l.total_yearly_savings, l.total_sir};
        const char* const names[] = {
            "cost_dollars", "yearly_savings_dollars", "yearly_fuel_savings",          "sir_alone",
            "sir",          "total_cost_dollars",     "total_yearly_savings_dollars", "total_sir"};
        for (int f = 0; f < 8; ++f) {
            char text[decimal_capacity];
            if (decimal(figures[f], text, sizeof text)) {
                putf(s, "<t:%s>%s</t:%s>", names[f], text, names[f]);
            }
        }
        // a heat pump in place of gas or oil: the electricity it adds, below zero
        char kwh[decimal_capacity];
        if (decimal(l.yearly_electricity_savings, kwh, sizeof kwh)) {
            putf(s, "<t:yearly_electricity_savings_kwh>%s</t:yearly_electricity_savings_kwh>", kwh);
        }
        put(s, "</t:measure>");
    }
    put(s, "</t:ledger></t:improved>");
}

// <name id="text"/>, the element the id names; <name idref="text"/>, a
// reference to the element of that id in the same document (a
// RemoteReference or LocalReference); the text escaped.
void put_tag_with(sink& s, qname prefix, const char* name, const char* attribute, const char* id,
                  const char* suffix) {
    put(s, "<");
    put(s, prefix.at, prefix.length);
    putf(s, "%s %s=\"", name, attribute);
    put_escaped(s, id);
    put(s, suffix);
    put(s, "\"/>");
}

void put_id(sink& s, qname prefix, const char* name, const char* id, const char* suffix) {
    put_tag_with(s, prefix, name, "id", id, suffix);
}

void put_idref(sink& s, qname prefix, const char* name, const char* id, const char* suffix) {
    put_tag_with(s, prefix, name, "idref", id, suffix);
}

// <p:name>...</p:name> around what `body` writes.
template <typename Body>
void put_element(sink& s, qname prefix, const char* name, Body body) {
    put(s, "<");
    put(s, prefix.at, prefix.length);
    putf(s, "%s>", name);
    body();
    put(s, "</");
    put(s, prefix.at, prefix.length);
    putf(s, "%s>", name);
}

void put_number(sink& s, qname prefix, const char* name, double v) {
    put_element(s, prefix, name, [&] { put_decimal(s, v); });
}

void put_text(sink& s, qname prefix, const char* name, const char* text) {
    put_element(s, prefix, name, [&] { put_escaped(s, text); });
}

// A heat pump in place of gas or oil saves the fuel and adds electricity:
// `kwh` and `kwh_dollars` (below zero) are that electricity, NaN for none;
// `dollars` are net of both.
void put_fuel_savings(sink& s, qname prefix, std::int16_t fuel, double units, double dollars,
                      double kwh = NAN, double kwh_dollars = NAN) {
    if (hpxml_fuel[fuel] == nullptr || !std::isfinite(units)) {
        return;
    }
    const bool switched = std::isfinite(kwh) && std::isfinite(kwh_dollars);
    put_element(s, prefix, "EnergySavingsInfo", [&] {
        put_element(s, prefix, "FuelSavings", [&] {
            put_text(s, prefix, "Fuel", hpxml_fuel[fuel]);
            put_text(s, prefix, "Units", hpxml_units[fuel]);
            put_number(s, prefix, "TotalSavings", units);
            put_number(s, prefix, "TotalDollarSavings", switched ? dollars - kwh_dollars : dollars);
        });
        if (switched) {
            put_element(s, prefix, "FuelSavings", [&] {
                put_text(s, prefix, "Fuel", "electricity");
                put_text(s, prefix, "Units", "kWh");
                put_number(s, prefix, "TotalSavings", kwh);
                put_number(s, prefix, "TotalDollarSavings", kwh_dollars);
            });
        }
    });
}

// The Project: the audited house before, the improved one after, the
// package's totals and one Measure per kept measure, in the plan's order.
// `components(m, each)` calls each(id) for the id of every component
// measure `m` changes, as the audited house names it.
template <typename Components>
void put_project(sink& s, const char* pre_id, const char* suffix, const hpxml_writing& w,
                 const link& survey, const work_plan& plan, qname prefix, Components components) {
    const economics terms = w.terms != nullptr ? *w.terms : default_economics;
    put_element(s, prefix, "Project", [&] {
        char id[64];
        (void)std::snprintf(id, sizeof id, "thermopt%s-project", suffix);
        put_id(s, prefix, "ProjectID", id, "");
        put_idref(s, prefix, "PreBuildingID", pre_id, "");
        put_idref(s, prefix, "PostBuildingID", pre_id, suffix);
        put_element(s, prefix, "ProjectDetails", [&] {
            double fuel = 0.0;
            double kwh = NAN;  // a heat pump's electricity added, where one is kept
            double kwh_dollars = NAN;
            for (int k = 0; k < plan.line_count; ++k) {
                fuel += plan.lines[k].yearly_fuel_savings;
                if (std::isfinite(plan.lines[k].yearly_electricity_savings)) {
                    kwh = plan.lines[k].yearly_electricity_savings;
                    kwh_dollars = plan.lines[k].yearly_electricity_dollars;
                }
            }
            put_fuel_savings(s, prefix, survey.fuel_type, fuel, plan.package_yearly_savings, kwh,
                             kwh_dollars);
            put_element(s, prefix, "Measures", [&] {
                for (int k = 0; k < plan.line_count; ++k) {
                    const ledger_line& l = plan.lines[k];
                    const int m = l.measure;
                    if (m >= measure_count) {
                        continue;  // a new heating system is not written as a Measure yet
                    }
                    put_element(s, prefix, "Measure", [&] {
                        put_element(s, prefix, "MeasureSystemIdentifiers", [&] {
                            char measure_id[96];
                            (void)std::snprintf(measure_id, sizeof measure_id, "thermopt%s-%s",
                                                suffix, measures[m].name);
                            put_id(s, prefix, "SystemIdentifiersInfo", measure_id, "");
                        });
                        put_text(s, prefix, "MeasureCode", measures[m].name);
                        put_text(s, prefix, "MeasureDescription", measure_words(m));
                        put_number(s, prefix, "EstimatedLife",
                                   std::floor(terms.*lifetime_item(m).value));
                        put_number(s, prefix, "Cost", l.cost);
                        put_fuel_savings(s, prefix, survey.fuel_type, l.yearly_fuel_savings,
                                         l.yearly_savings);
                        put_text(s, prefix, "Status", "Recommended");
                        // the components it changes, before and after
                        for (const char* kind : {"ReplacedComponents", "InstalledComponents"}) {
                            const bool installed = kind[0] == 'I';
                            int listed = 0;
                            components(m, [&](const char* id) {
                                if (listed++ == 0) {
                                    put(s, "<");
                                    put(s, prefix.at, prefix.length);
                                    putf(s, "%s>", kind);
                                }
                                put_idref(s, prefix,
                                          installed ? "InstalledComponent" : "ReplacedComponent",
                                          id, installed ? suffix : "");
                            });
                            if (listed > 0) {
                                put(s, "</");
                                put(s, prefix.at, prefix.length);
                                putf(s, "%s>", kind);
                            }
                        }
                        put_element(s, prefix, "extension", [&] {
                            putf(s, "<t:measure xmlns:t=\"%s\"><t:sir_alone>", thermopt_namespace);
                            put_decimal(s, l.sir_alone);
                            put(s, "</t:sir_alone><t:sir_in_package>");
                            put_decimal(s, l.sir);
                            put(s, "</t:sir_in_package><t:discount_rate_percent>");
                            put_decimal(s, terms.discount_rate);
                            put(s, "</t:discount_rate_percent><t:escalation_percent>");
                            put_decimal(s, terms.escalation);
                            put(s, "</t:escalation_percent></t:measure>");
                        });
                    });
                }
            });
            put_element(s, prefix, "extension", [&] {
                putf(s, "<t:package xmlns:t=\"%s\"><t:cost_dollars>", thermopt_namespace);
                put_decimal(s, plan.package_cost);
                put(s, "</t:cost_dollars><t:yearly_savings_dollars>");
                put_decimal(s, plan.package_yearly_savings);
                put(s, "</t:yearly_savings_dollars><t:sir>");
                put_decimal(s, plan.package_sir);
                put(s, "</t:sir><t:seasonal_cost_before_dollars>");
                put_decimal(s, plan.seasonal_cost_before);
                put(s, "</t:seasonal_cost_before_dollars><t:seasonal_cost_after_dollars>");
                put_decimal(s, plan.seasonal_cost_after);
                put(s, "</t:seasonal_cost_after_dollars></t:package>");
            });
        });
    });
}

// Whether there are bills to write.
bool has_bills(const hpxml_writing& w) { return w.bills != nullptr && w.bills->count > 0; }

// A Customer and a Utility of thermopt's own, for a Consumption to name.
void put_customer(sink& s, qname prefix, const char* id) {
    put_element(s, prefix, "Customer", [&] {
        put_element(s, prefix, "CustomerDetails", [&] {
            put_element(s, prefix, "Person", [&] {
                put_id(s, prefix, "SystemIdentifier", id, "");
                put_element(s, prefix, "Name", [&] {
                    put_text(s, prefix, "FirstName", "not given");
                    put_text(s, prefix, "LastName", "not given");
                });
            });
        });
    });
}

void put_utility(sink& s, qname prefix, const char* id) {
    put_element(s, prefix, "Utility", [&] {
        put_element(s, prefix, "UtilitiesorFuelProviders", [&] {
            put_element(s, prefix, "UtilityFuelProvider",
                        [&] { put_id(s, prefix, "SystemIdentifier", id, ""); });
        });
    });
}

// HPXML's fuel of each bill fuel.
const char* const bill_fuel_names[] = {"natural gas", "electricity", "fuel oil", "propane",
                                       "kerosene"};

void put_day(sink& s, qname prefix, const char* name, long day) {
    char date[16];
    write_bill_date(day, date);
    put_element(s, prefix, name, [&] {
        put(s, date);
        put(s, "T00:00:00");
    });
}

// The bills as a Consumption of `building_id`, naming `customer_id` and
// `utility_id`: one ConsumptionInfo per unit the bills are in, each bill a
// ConsumptionDetail with its degree days and whether it was estimated in
// thermopt's extension, the calibration's figures in BPI2400Inputs.
void put_consumption(sink& s, qname prefix, const char* building_id, const char* customer_id,
                     const char* utility_id, const hpxml_writing& w) {
    const bill_set& bills = *w.bills;
    const calibration* c = w.calibrated != nullptr && w.calibrated->valid ? w.calibrated : nullptr;
    put_element(s, prefix, "Consumption", [&] {
        put_idref(s, prefix, "BuildingID", building_id, "");
        put_idref(s, prefix, "CustomerID", customer_id, "");
        put_element(s, prefix, "ConsumptionDetails", [&] {
            // each bill in the unit of its fuel: the house's where it names none
            const auto unit_of = [&](const bill& one) {
                const int taken = c != nullptr ? taken_unit(one, c->fuel) : -1;
                return taken >= 0 ? taken : one.unit;
            };
            for (int u = 0; u < bill_unit_count; ++u) {
                bool used = false;
                for (int b = 0; b < bills.count; ++b) {
                    used = used || unit_of(bills.bills[b]) == u;
                }
                if (!used) {
                    continue;
                }
                put_element(s, prefix, "ConsumptionInfo", [&] {
                    put_idref(s, prefix, "UtilityID", utility_id, "");
                    put_element(s, prefix, "ConsumptionType", [&] {
                        put_element(s, prefix, "Energy", [&] {
                            put_text(s, prefix, "FuelType",
                                     bill_fuel_names[static_cast<int>(bill_units[u].fuel)]);
                            put_text(s, prefix, "UnitofMeasure", bill_units[u].name);
                        });
                    });
                    for (int b = 0; b < bills.count; ++b) {
                        const bill& one = bills.bills[b];
                        if (unit_of(one) != u) {
                            continue;
                        }
                        put_element(s, prefix, "ConsumptionDetail", [&] {
                            put_number(s, prefix, "Consumption", one.quantity);
                            put_day(s, prefix, "StartDateTime", one.start);
                            put_day(s, prefix, "EndDateTime", one.end);
                            put_element(s, prefix, "extension", [&] {
                                putf(s, "<t:bill xmlns:t=\"%s\">", thermopt_namespace);
                                char text[decimal_capacity];
                                if (decimal(one.hdd65, text, sizeof text)) {
                                    putf(s, "<t:hdd65>%s</t:hdd65>", text);
                                }
                                putf(s, "<t:estimated>%s</t:estimated></t:bill>",
                                     one.estimated ? "true" : "false");
                            });
                        });
                    }
                    if (c != nullptr && c->bills.count > 0 && u == c->unit) {
                        put_element(s, prefix, "BPI2400Inputs", [&] {
                            const checked_bills& checked = c->bills;
                            char date[16];
                            write_bill_date(checked.bills[0].start, date);
                            put_text(s, prefix, "WeatherRegressionBeginDate", date);
                            write_bill_date(checked.bills[checked.count - 1].end - 1, date);
                            put_text(s, prefix, "WeatherRegressionEndDate", date);
                            if (std::isfinite(c->cv_rmse)) {
                                put_number(s, prefix, "CalibrationWeatherRegressionCVRMSE",
                                           c->cv_rmse);
                            }
                            if (std::isfinite(c->heating_use_units)) {
                                put_number(s, prefix, "WeatherNormalizedHeatingUsage",
                                           c->heating_use_units);
                            }
                        });
                    }
                });
            }
        });
        put_element(s, prefix, "extension", [&] {
            putf(s, "<t:bills xmlns:t=\"%s\">", thermopt_namespace);
            if (c != nullptr) {
                put(s, "<t:grade>");
                put_escaped(s, grade_words(c->grade));
                put(s, "</t:grade>");
                const double figures[] = {c->ratio_before,  c->ratio_after,
                                          c->savings_scale, c->heating_use_kj,
                                          c->model_kj,      c->calibrated_model_kj};
                const char* const names[] = {"ratio_before",  "ratio_after",
                                             "savings_scale", "heating_use_kj",
                                             "model_kj",      "calibrated_model_kj"};
                for (int k = 0; k < 6; ++k) {
                    char text[decimal_capacity];
                    if (decimal(figures[k], text, sizeof text)) {
                        putf(s, "<t:%s>%s</t:%s>", names[k], text, names[k]);
                    }
                }
            }
            put(s, "</t:bills>");
        });
    });
}

// The components of a new document's house by their ids, the measure that
// changes each (-1 for none) and whether it is one a Measure names (not one
// inside another).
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

bool kept_measure(const work_plan* plan, int m) {
    for (int k = 0; plan != nullptr && k < plan->line_count; ++k) {
        if (plan->lines[k].measure == m) {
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
            int measure = -1;
            for (const new_component& c : new_components) {
                if (std::strlen(c.id) == n && std::strncmp(c.id, value, n) == 0) {
                    measure = c.measure;
                }
            }
            if (measure < 0 || !kept_measure(ids.plan, measure)) {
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
    put(s, "</BuildingAirLeakage></AirInfiltrationMeasurement></AirInfiltration>\n");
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
    put_house(s, "<HVACControl><SystemIdentifier id=\"thermostat\"/>", ids);
    element(s, "SetpointTempHeatingSeason", static_cast<double>(survey.daytime_temp));
    element(s, "SetbackTempHeatingSeason", static_cast<double>(survey.nighttime_temp));
    put(s, "</HVACControl></HVAC></Systems>\n");

    put(s, "      <extension>");
    if (ids.suffix[0] != '\0') {
        put_improved(s, result, *plan);
    } else {
        put_audit(s, w, survey, result, plan);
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
                if (c.top && c.measure == m && present) {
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

#ifndef THERMOPT_HPXML_NO_READER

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

// Puts `content` as the last child of element `e`, copying the document
// from `from` up to there: before its end tag, indented as a child of it where the end tag
// begins its own line; an empty tag <a/> is opened and closed around it.
// Returns the offset of the document's bytes that are still to copy.
std::size_t insert_last(sink& s, const char* bytes, std::size_t from, const xml::element& e,
                        const char* content, std::size_t content_length) {
    if (e.end_length == 0) {
        // "<a/>" or "<a />": all but "/>", then ">", the content and "</a>"
        const auto cut = static_cast<std::size_t>(e.start_at + e.start_length - 2);
        put(s, bytes + from, cut - from);
        put(s, ">");
        put(s, content, content_length);
        const qname name = name_of(bytes, e);
        put(s, "</");
        put(s, name.at, name.length);
        put(s, ">");
        return static_cast<std::size_t>(e.start_at + e.start_length);
    }
    const auto end = static_cast<std::size_t>(e.end_at);
    put(s, bytes + from, end - from);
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

// Elements whose `id` names another element (RemoteReference) rather than
// being one's own.
bool is_reference(const xml::element& e) {
    static const char* const names[] = {"CustomerID",
                                        "ContractorID",
                                        "BusinessConductingTest",
                                        "IndividualConductingTest",
                                        "UtilityID",
                                        "PreBuildingID",
                                        "PostBuildingID",
                                        "ReplacedComponent",
                                        "InstalledComponent",
                                        "InstallingContractor"};
    for (const char* name : names) {
        if (e.hpxml && std::strcmp(e.name, name) == 0) {
            return true;
        }
    }
    return false;
}

// A set of the ids of a building, by their text, to tell an idref that
// points inside it from one that points outside.
struct id_set {
    const char** slots;
    std::size_t mask;
};

std::size_t hash_of(const char* text) {
    std::size_t h = 14695981039346656037ULL;
    for (const char* at = text; *at != '\0'; ++at) {
        h = (h ^ static_cast<unsigned char>(*at)) * 1099511628211ULL;
    }
    return h;
}

bool make_id_set(id_set& set, std::size_t count) {
    std::size_t size = 16;
    while (size < 2 * count + 1) {
        size *= 2;
    }
    set.slots = static_cast<const char**>(std::calloc(size, sizeof(const char*)));
    set.mask = size - 1;
    return set.slots != nullptr;
}

void add_id(id_set& set, const char* id) {
    std::size_t at = hash_of(id) & set.mask;
    while (set.slots[at] != nullptr) {
        if (std::strcmp(set.slots[at], id) == 0) {
            return;
        }
        at = (at + 1) & set.mask;
    }
    set.slots[at] = id;
}

bool has_id(const id_set& set, const char* id) {
    for (std::size_t at = hash_of(id) & set.mask; set.slots[at] != nullptr;
         at = (at + 1) & set.mask) {
        if (std::strcmp(set.slots[at], id) == 0) {
            return true;
        }
    }
    return false;
}

bool earlier_plan(const xml::tree& t, int e);
int subtree_end(const xml::tree& t, int e);

// The suffix that makes the improved house's ids new: "-proposed", or
// "-proposed2" and on, the first that no id of the document holds, so that
// no id with it added can be one the document has.
void new_id_suffix(const xml::tree& t, char* suffix, std::size_t size) {
    for (int n = 1;; ++n) {
        if (n == 1) {
            (void)std::snprintf(suffix, size, "-proposed");
        } else {
            (void)std::snprintf(suffix, size, "-proposed%d", n);
        }
        bool taken = false;
        for (int c = t.elements[0].first_child; c != none && !taken;
             c = t.elements[c].next_sibling) {
            if (earlier_plan(t, c)) {
                continue;  // its ids are given up with it
            }
            const int end = subtree_end(t, c);
            for (int e = c; e < end && !taken; ++e) {
                taken = !is_reference(t.elements[e]) && t.elements[e].id != nullptr &&
                        std::strstr(t.elements[e].id, suffix) != nullptr;
            }
        }
        if (!taken) {
            return;
        }
    }
}

// The index past the last element of the subtree of `e`.
int subtree_end(const xml::tree& t, int e) {
    const long end = t.elements[e].end_at;
    int i = e + 1;
    while (i < t.count && t.elements[i].start_at < end) {
        ++i;
    }
    return i;
}

// Whether element `e` is a component that a kept measure changes; `measure`
// is then its measure.
bool changed_component(const xml::tree& t, int e, const work_plan& plan, int& measure) {
    const xml::element& x = t.elements[e];
    if (!x.hpxml || xml::child(t, e, "SystemIdentifier") == none) {
        return false;
    }
    for (int k = 0; k < plan.line_count; ++k) {
        const int m = plan.lines[k].measure;
        if (m >= measure_count) {
            continue;  // a new heating system changes no component written yet
        }
        for (const char* name : components_of[m]) {
            if (name != nullptr && std::strcmp(x.name, name) == 0) {
                measure = m;
                return true;
            }
        }
    }
    return false;
}

// Writes the start tag of `e` with "suffix" added to its id, and to an idref
// that names an element of `inside`; with sameas="its old id" on a
// SystemIdentifier that has none; with ">" for "/>" where `open_empty`.
void put_start_tag(sink& s, const char* bytes, const xml::element& e, const char* suffix,
                   const id_set& inside, bool sameas, bool open_empty) {
    const char* at = bytes + e.start_at;
    const char* end = at + e.start_length;
    const char* close = end - (e.end_length == 0 ? 2 : 1);  // "/>" or ">"
    const char* from = at;
    // each attribute: name, '=', a quoted value
    const char* p = at + 1;
    while (p < close && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
        ++p;
    }
    bool had_sameas = false;
    while (p < close) {
        while (p < close && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r')) {
            ++p;
        }
        const char* name = p;
        while (p < close && *p != '=' && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') {
            ++p;
        }
        const std::size_t name_length = static_cast<std::size_t>(p - name);
        while (p < close && *p != '"' && *p != '\'') {
            ++p;
        }
        if (p >= close) {
            break;
        }
        const char quote = *p++;
        const char* value_end =
            static_cast<const char*>(std::memchr(p, quote, static_cast<std::size_t>(close - p)));
        if (value_end == nullptr) {
            break;
        }
        const bool is_id = name_length == 2 && std::strncmp(name, "id", 2) == 0;
        const bool is_idref = name_length == 5 && std::strncmp(name, "idref", 5) == 0;
        had_sameas = had_sameas || (name_length == 6 && std::strncmp(name, "sameas", 6) == 0);
        if ((is_id && e.id != nullptr) ||
            (is_idref && e.idref != nullptr && has_id(inside, e.idref))) {
            put(s, from, static_cast<std::size_t>(value_end - from));
            put(s, suffix);
            from = value_end;
        }
        p = value_end + 1;
    }
    put(s, from, static_cast<std::size_t>(close - from));
    if (sameas && !had_sameas && e.id != nullptr) {
        put(s, " sameas=\"");
        put_escaped(s, e.id);
        put(s, "\"");
    }
    put(s, open_empty || e.end_length != 0 ? ">" : "/>");
}

// The ids of the components of building `b` that measure `m` changes.
template <typename Each>
void tree_components(const xml::tree& t, int b, const work_plan& plan, int m, Each each) {
    const int end = subtree_end(t, b);
    for (int i = b; i < end; ++i) {
        int measure = -1;
        if (!changed_component(t, i, plan, measure) || measure != m) {
            continue;
        }
        const char* id = t.elements[xml::child(t, i, "SystemIdentifier")].id;
        if (id != nullptr) {
            each(id);
        }
    }
}

// The audited building `b` once more as the improved house: a new id for
// every element (`suffix` added), idrefs to its own elements remapped, the
// others kept; each unchanged component's SystemIdentifier pointing back
// with sameas; EventType "proposed workscope"; the audit's extension left
// out and the improved house's put in its place.
void put_improved_building(sink& s, const char* bytes, const xml::tree& t, int b,
                           const char* suffix, const id_set& inside, const audit_result& result,
                           const work_plan& plan, qname prefix) {
    const int end = subtree_end(t, b);
    const int details = xml::child(t, b, "BuildingDetails");
    const int extension = xml::child(t, details, "extension");
    const int target = extension != none ? extension : details;
    const int status = xml::child(t, b, "ProjectStatus");
    const int event = xml::child(t, status, "EventType");
    const int old_audit = xml::own_child(t, extension, "audit");
    // the improved house's extension, as the last child of the details'
    // extension or in one of its own
    sink counted = {nullptr, 0, 0};
    put_improved(counted, result, plan);
    const std::size_t room = counted.used + 2 * prefix.length + 32;
    auto* added = static_cast<char*>(std::malloc(room));
    if (added == nullptr) {
        s.used += room;  // counted, never stored: the caller's buffer is too small
        return;
    }
    sink content = {added, room, 0};
    if (target == details) {
        put(content, "<");
        put(content, prefix.at, prefix.length);
        put(content, "extension>");
    }
    put_improved(content, result, plan);
    if (target == details) {
        put(content, "</");
        put(content, prefix.at, prefix.length);
        put(content, "extension>");
    }
    const xml::element& into = t.elements[target];
    const long insert_at = into.end_length > 0 ? into.end_at : into.start_at;
    bool inserted = false;

    auto pos = static_cast<std::size_t>(t.elements[b].start_at);
    int changed_until = -1;  // inside a changed component up to this index
    for (int i = b; i < end; ++i) {
        const xml::element& e = t.elements[i];
        if (static_cast<std::size_t>(e.start_at) < pos) {
            continue;  // inside what was skipped
        }
        if (!inserted && e.start_at >= insert_at && into.end_length > 0) {
            pos = insert_last(s, bytes, pos, into, added, content.used);
            inserted = true;
        }
        if (i == details && status == none) {
            // a building without its status gets the improved house's
            put(s, bytes + pos, static_cast<std::size_t>(e.start_at) - pos);
            pos = static_cast<std::size_t>(e.start_at);
            put(s, "<");
            put(s, prefix.at, prefix.length);
            put(s, "ProjectStatus><");
            put(s, prefix.at, prefix.length);
            put(s, "EventType>proposed workscope</");
            put(s, prefix.at, prefix.length);
            put(s, "EventType></");
            put(s, prefix.at, prefix.length);
            put(s, "ProjectStatus>");
        }
        if (i == target && e.end_length == 0) {
            // an empty tag opened for the extension
            pos = insert_last(s, bytes, pos, into, added, content.used);
            inserted = true;
            continue;
        }
        put(s, bytes + pos, static_cast<std::size_t>(e.start_at) - pos);
        pos = static_cast<std::size_t>(e.start_at + e.start_length);
        if (i == old_audit) {
            pos = static_cast<std::size_t>(e.end_at + e.end_length);
            continue;
        }
        int measure = -1;
        if (i > changed_until && changed_component(t, i, plan, measure)) {
            changed_until = subtree_end(t, i) - 1;
        }
        const bool component_id = e.hpxml && std::strcmp(e.name, "SystemIdentifier") == 0;
        put_start_tag(s, bytes, e, suffix, inside, component_id && i > changed_until,
                      e.end_length == 0 && i == event);
        if (i == event) {
            put(s, "proposed workscope");
            if (e.end_length == 0) {
                const qname name = name_of(bytes, e);
                put(s, "</");
                put(s, name.at, name.length);
                put(s, ">");
            } else {
                pos = static_cast<std::size_t>(e.end_at);
            }
        }
    }
    if (!inserted) {
        pos = insert_last(s, bytes, pos, into, added, content.used);
    }
    const auto stop = static_cast<std::size_t>(t.elements[b].end_at + t.elements[b].end_length);
    put(s, bytes + pos, stop - pos);
    std::free(added);
}

// The whitespace before element `e`'s start tag on its line, with the line
// end: "\n  ", or "" where the tag does not begin a line.
qname indent_of(const char* bytes, const xml::element& e) {
    auto at = static_cast<std::size_t>(e.start_at);
    std::size_t from = at;
    while (from > 0 && (bytes[from - 1] == ' ' || bytes[from - 1] == '\t')) {
        --from;
    }
    if (from > 0 && bytes[from - 1] == '\n') {
        return {bytes + from - 1, at - from + 1};
    }
    return {bytes, 0};
}

// Whether element `e` is one thermopt wrote for an earlier plan or bills,
// which new ones replace: an improved house (its details' extension holds
// thermopt's "improved"), a Project (its details' extension holds
// thermopt's "package") or a Consumption (its extension holds "bills").
bool earlier_plan(const xml::tree& t, int e) {
    const xml::element& x = t.elements[e];
    if (!x.hpxml) {
        return false;
    }
    if (std::strcmp(x.name, "Consumption") == 0) {
        return xml::own_child(t, xml::child(t, e, "extension"), "bills") != none;
    }
    const char* details = std::strcmp(x.name, "Building") == 0  ? "BuildingDetails"
                          : std::strcmp(x.name, "Project") == 0 ? "ProjectDetails"
                                                                : nullptr;
    const char* own = details != nullptr && details[0] == 'B' ? "improved" : "package";
    return details != nullptr &&
           xml::own_child(t, xml::child(t, xml::child(t, e, details), "extension"), own) != none;
}

// One change to the document: at byte `at`, what `kind` writes, the copy
// going on from `resume`.
enum class edit_kind { audit, customer, improved_building, project, utility, consumption, drop };
struct edit {
    std::size_t at;
    std::size_t resume;
    edit_kind kind;
};

// The document `w.document` with, where `add_audit`, thermopt's extension in
// the audited building, and, where the plan keeps a measure, the improved
// house after the last Building and the Project after the last Project,
// each in place of those of an earlier plan.
long write_back(const hpxml_writing& w, const link& survey, const audit_result& result,
                const work_plan* plan, bool add_audit, sink& s, char* error,
                std::size_t error_size) {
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
    const char* bytes = w.document;
    const qname prefix = prefix_of(name_of(bytes, t.elements[details]));
    const int id_element = xml::child(t, building, "BuildingID");
    const char* pre_id = id_element != none ? t.elements[id_element].id : nullptr;
    const bool improved = has_package(plan) && pre_id != nullptr && !earlier_plan(t, building);

    // at most the audit, the improved house, the Project and a drop of each
    // earlier plan's element
    int root_children = 0;
    for (int e = t.elements[0].first_child; e != none; e = t.elements[e].next_sibling) {
        ++root_children;
    }
    auto* edits = static_cast<edit*>(std::malloc(sizeof(edit) * (6 + root_children)));
    if (edits == nullptr) {
        xml::release(t);
        return refuse(error, error_size, "not enough memory for the document");
    }
    int count = 0;
    const bool bills = has_bills(w) && pre_id != nullptr;
    const hpxml_order::rule* root = hpxml_order::find_rule(t.version, "HPXML");
    // where an element of the root goes: after the last one the schema puts
    // before or beside it, an earlier plan's left out
    auto after_place = [&](const char* name) {
        const int wanted = root != nullptr ? hpxml_order::place(*root, name) : -1;
        auto at = static_cast<std::size_t>(t.elements[0].start_at + t.elements[0].start_length);
        for (int e = t.elements[0].first_child; e != none; e = t.elements[e].next_sibling) {
            const xml::element& x = t.elements[e];
            const int p = x.hpxml && root != nullptr ? hpxml_order::place(*root, x.name) : -1;
            if (p >= 0 && p <= wanted && !earlier_plan(t, e)) {
                at = static_cast<std::size_t>(x.end_at + x.end_length);
            }
        }
        return at;
    };
    const char* customer_id = nullptr;
    const char* utility_id = nullptr;
    if (bills) {
        for (int e = xml::child(t, 0, "Customer"); e != none && customer_id == nullptr;
             e = xml::next_named(t, e, "Customer")) {
            const int system = xml::find(t, e, "CustomerDetails/Person/SystemIdentifier");
            customer_id = system != none ? t.elements[system].id : nullptr;
        }
        for (int e = xml::child(t, 0, "Utility"); e != none && utility_id == nullptr;
             e = xml::next_named(t, e, "Utility")) {
            const int system =
                xml::find(t, e, "UtilitiesorFuelProviders/UtilityFuelProvider/SystemIdentifier");
            utility_id = system != none ? t.elements[system].id : nullptr;
        }
    }
    const int extension = xml::child(t, details, "extension");
    const int old_audit = xml::own_child(t, extension, "audit");
    const int audit_in = extension != none ? extension : details;
    if (add_audit) {
        const xml::element& e = old_audit != none ? t.elements[old_audit] : t.elements[audit_in];
        const auto at = static_cast<std::size_t>(old_audit != none   ? e.start_at
                                                 : e.end_length == 0 ? e.start_at
                                                                     : e.end_at);
        edits[count++] = {at, at, edit_kind::audit};
    }
    if (improved || bills) {
        for (int e = t.elements[0].first_child; e != none; e = t.elements[e].next_sibling) {
            const xml::element& x = t.elements[e];
            const bool consumption = std::strcmp(x.name, "Consumption") == 0;
            if (earlier_plan(t, e) && (consumption ? bills : improved)) {
                // from the line end before it, where it begins a line
                auto from = static_cast<std::size_t>(x.start_at);
                from -= indent_of(bytes, x).length;
                edits[count++] = {from, static_cast<std::size_t>(x.end_at + x.end_length),
                                  edit_kind::drop};
            }
        }
    }
    if (improved) {
        // after the last Building, and the Project after the last of the
        // elements that the schema puts before Projects
        const std::size_t building_at = after_place("Building");
        const std::size_t project_at = std::max(building_at, after_place("Project"));
        edits[count++] = {building_at, building_at, edit_kind::improved_building};
        edits[count++] = {project_at, project_at, edit_kind::project};
    }
    if (bills) {
        if (customer_id == nullptr) {
            const std::size_t at = after_place("Customer");
            edits[count++] = {at, at, edit_kind::customer};
        }
        if (utility_id == nullptr) {
            const std::size_t at = after_place("Utility");
            edits[count++] = {at, at, edit_kind::utility};
        }
        const std::size_t at = after_place("Consumption");
        edits[count++] = {at, at, edit_kind::consumption};
    }
    // in the document's order; at one place, in the order of the kinds
    for (int i = 1; i < count; ++i) {
        for (int j = i;
             j > 0 && (edits[j].at < edits[j - 1].at ||
                       (edits[j].at == edits[j - 1].at &&
                        static_cast<int>(edits[j].kind) < static_cast<int>(edits[j - 1].kind)));
             --j) {
            const edit swapped = edits[j];
            edits[j] = edits[j - 1];
            edits[j - 1] = swapped;
        }
    }

    char suffix[32] = "";
    id_set inside = {};
    if (improved || bills) {
        new_id_suffix(t, suffix, sizeof suffix);
    }
    char new_customer[64];
    char new_utility[64];
    (void)std::snprintf(new_customer, sizeof new_customer, "thermopt%s-customer", suffix);
    (void)std::snprintf(new_utility, sizeof new_utility, "thermopt%s-utility", suffix);
    if (improved) {
        // ids of an earlier plan's elements are given up with them
        const int end = subtree_end(t, building);
        if (!make_id_set(inside, static_cast<std::size_t>(end - building))) {
            std::free(edits);
            xml::release(t);
            return refuse(error, error_size, "not enough memory for the document");
        }
        for (int i = building; i < end; ++i) {
            if (t.elements[i].id != nullptr && !is_reference(t.elements[i])) {
                add_id(inside, t.elements[i].id);
            }
        }
    }
    const qname indent = indent_of(bytes, t.elements[building]);
    std::size_t pos = 0;
    for (int i = 0; i < count; ++i) {
        const edit& e = edits[i];
        switch (e.kind) {
        case edit_kind::audit:
            if (old_audit != none) {
                // an audit written before gives way to this one
                put(s, bytes + pos, e.at - pos);
                put_audit(s, w, survey, result, plan);
                pos = static_cast<std::size_t>(t.elements[old_audit].end_at +
                                               t.elements[old_audit].end_length);
            } else {
                // in the document's own spelling of the HPXML namespace
                sink counted = {nullptr, 0, 0};
                put_audit(counted, w, survey, result, plan);
                const std::size_t room = counted.used + 2 * prefix.length + 32;
                auto* added = static_cast<char*>(std::malloc(room));
                if (added == nullptr) {
                    std::free(edits);
                    std::free(inside.slots);
                    xml::release(t);
                    return refuse(error, error_size, "not enough memory for the document");
                }
                sink wrapped = {added, room, 0};
                if (audit_in == details) {
                    put(wrapped, "<");
                    put(wrapped, prefix.at, prefix.length);
                    put(wrapped, "extension>");
                }
                put_audit(wrapped, w, survey, result, plan);
                if (audit_in == details) {
                    put(wrapped, "</");
                    put(wrapped, prefix.at, prefix.length);
                    put(wrapped, "extension>");
                }
                pos = insert_last(s, bytes, pos, t.elements[audit_in], added, wrapped.used);
                std::free(added);
            }
            break;
        case edit_kind::improved_building:
            put(s, bytes + pos, e.at - pos);
            put(s, indent.at, indent.length);
            put_improved_building(s, bytes, t, building, suffix, inside, result, *plan, prefix);
            pos = e.resume;
            break;
        case edit_kind::project:
            put(s, bytes + pos, e.at - pos);
            put(s, indent.at, indent.length);
            put_project(s, pre_id, suffix, w, survey, *plan, prefix,
                        [&](int m, auto each) { tree_components(t, building, *plan, m, each); });
            pos = e.resume;
            break;
        case edit_kind::customer:
            put(s, bytes + pos, e.at - pos);
            put(s, indent.at, indent.length);
            put_customer(s, prefix, new_customer);
            pos = e.resume;
            break;
        case edit_kind::utility:
            put(s, bytes + pos, e.at - pos);
            put(s, indent.at, indent.length);
            put_utility(s, prefix, new_utility);
            pos = e.resume;
            break;
        case edit_kind::consumption:
            put(s, bytes + pos, e.at - pos);
            put(s, indent.at, indent.length);
            put_consumption(s, prefix, pre_id, customer_id != nullptr ? customer_id : new_customer,
                            utility_id != nullptr ? utility_id : new_utility, w);
            pos = e.resume;
            break;
        case edit_kind::drop:
            put(s, bytes + pos, e.at - pos);
            pos = e.resume;
            break;
        }
    }
    put(s, bytes + pos, w.document_length - pos);
    std::free(edits);
    std::free(inside.slots);
    xml::release(t);
    return 0;
}

#endif  // THERMOPT_HPXML_NO_READER

}  // namespace

long render_hpxml(const hpxml_writing& w, const link& survey, const audit_result& result,
                  const work_plan* plan, char* buffer, std::size_t size, char* error,
                  std::size_t error_size) {
    const c_locale_scope c_numbers;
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
#ifdef THERMOPT_HPXML_NO_READER
    } else {
        return refuse(error, error_size, "this build of thermopt writes no document back");
#else
    } else if (write_back(w, survey, result, plan, true, s, error, error_size) < 0) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return -1;
#endif
    }
    if (size > 0) {
        buffer[s.used < size ? s.used : size - 1] = '\0';
    }
    return static_cast<long>(s.used);
}

long render_hpxml(const hpxml_writing& w, const house_request& request, const house_result& house,
                  char* buffer, std::size_t size, char* error, std::size_t error_size) {
    const bool calibrated = house.calibration_state == house_part::made;
    hpxml_writing with = w;
    with.terms = &request.terms;
    with.bills = calibrated ? request.bills : nullptr;
    with.calibrated = calibrated ? &house.calibrated : nullptr;
    return render_hpxml(with, house.answers, house_audit(house),
                        house.plan_state == house_part::made ? &house.plan : nullptr, buffer, size,
                        error, error_size);
}

}  // namespace thermopt
