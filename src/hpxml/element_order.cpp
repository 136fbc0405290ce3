// The order of the elements thermopt writes into an HPXML document, by
// version: the tables of element_order.h. Uses nothing but the C library.
#include <cstring>

#include "element_order.h"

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
    {"HeatingSystem/AnnualHeatingEfficiency", "!Units !Value", false},
    {"HVACPlant/HeatPump",
     "!SystemIdentifier YearInstalled DistributionSystem HVACMaintenance HeatPumpType HeatPumpFuel "
     "CompressorLockoutTemperature BackupType BackupSystemFuel BackupAnnualHeatingEfficiency "
     "FractionHeatLoadServed AnnualHeatingEfficiency extension",
     false},
    {"HeatPump/HVACMaintenance",
     "TuneAndRepair TuneAndRepairYearMonth NumberofCoilsReplaced NumberofAirHandlersReplaced "
     "AirFilter extension",
     false},
    {"HeatPump/BackupAnnualHeatingEfficiency", "!Units !Value", false},
    {"HeatPump/AnnualHeatingEfficiency", "!Units !Value", false},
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

// Compares a word that has no terminator of its own, being a slice of a longer list, with a whole
// C string. The lengths must agree first, so a name that only begins like the word is no match:
// "Attic" is not found in "AtticType", nor the other way round. The comparison is by byte and case
// counts.
bool same_word(const char* word, std::size_t n, const char* name) {
    return std::strlen(name) == n && std::strncmp(word, name, n) == 0;
}

}  // namespace

// Picks the table for a document version and puts its number of rules in `count`, which is set on
// every path. The pointer is to static constant data, so it stays valid and is not to be freed. A
// version without a table gives null and 0.
const rule* rules(int version, int& count) {
    // The two versions share one table, so a change to a rule of it changes the order for both.
    if (version == 4 || version == 5) {
        // The division works only while the name still stands for the array itself; after the
        // return the caller holds a bare pointer, which is why the count travels with it.
        count = static_cast<int>(sizeof version_4 / sizeof version_4[0]);
        return version_4;
    }
    // This table has rules for three parents alone, so an element such as "Enclosure/Walls", which
    // has a rule in version 4, has none here.
    if (version == 2 || version == 3) {
        count = static_cast<int>(sizeof version_2_3 / sizeof version_2_3[0]);
        return version_2_3;
    }
    // Zero goes with the null so that a loop over the rules runs no turn and never reads through
    // the pointer.
    count = 0;
    return nullptr;
}

// Finds the rule of an element by going through the version's table from its start. The key is the
// element with its parent before it, as "Attics/Attic", and the root alone as "HPXML". The parent
// is needed because one name can stand in two places with different children: "Attics/Attic"
// starts with SystemIdentifier, while "AtticType/Attic" starts with Vented. Null means either a
// version without a table or an element without a rule; the result does not tell which.
const rule* find_rule(int version, const char* element) {
    int count = 0;
    const rule* all = rules(version, count);
    for (int i = 0; i < count; ++i) {
        // The whole key must be equal, so neither "Attic" alone nor a longer path such as
        // "Enclosure/Attics/Attic" finds a rule. Were a key entered twice in a table, the first
        // entry would win.
        if (std::strcmp(all[i].element, element) == 0) {
            return &all[i];
        }
    }
    return nullptr;
}

// Gives the position of a child in the rule's order, from 0, or -1 where the rule does not list
// it. Of two children of one parent, the one with the lower place comes first. Places compare only
// within one rule: under "HPXML/Building", ProjectStatus is 5 in version 4 but 4 in versions 2 and
// 3, whose list has no ExternalResource. For "!Year !ClimateZone extension", Year gives 0,
// ClimateZone 1 and extension 2.
int place(const rule& r, const char* name) {
    // Counts the words already passed, not bytes, so the length of the names before a child has no
    // effect on its place.
    int index = 0;
    // The loop has no step of its own; the body moves `at` to the end of each word. An empty list
    // runs no turn and gives -1.
    for (const char* at = r.children; *at != '\0';) {
        // Spaces are all that parts two names. The long lists are string literals joined end to
        // end, so a piece that is followed by another must end in a space; without it the last
        // name of one and the first of the next would be read as a single word, and every later
        // place would be one too low.
        while (*at == ' ') {
            ++at;
        }
        // The mark is no part of the name: it is stepped over here, and callers pass the name
        // without it. A single mark directly before the word is expected; a second one would be
        // taken as the first letter of the name.
        if (*at == '!') {
            ++at;
        }
        const char* end = at;
        // Stops on the space or the terminator without passing it, so the outer loop still sees
        // the end of the list.
        while (*end != '\0' && *end != ' ') {
            ++end;
        }
        // An empty word arises where spaces end the list. Without the length test, an empty `name`
        // would match it and get a place.
        if (end > at && same_word(at, static_cast<std::size_t>(end - at), name)) {
            return index;
        }
        // Only a real word moves the count, so spaces at the end or several in a row do not shift
        // the places.
        if (end > at) {
            ++index;
        }
        // Goes on from the byte after the word. Each turn passes at least one byte, a space, a
        // mark or a letter, so the loop ends for every list.
        at = end;
    }
    // Negative because 0 is the place of the first child; a caller has to test for it before
    // comparing, or an unlisted name would sort ahead of all the listed ones.
    return -1;
}

}  // namespace hpxml_order

}  // namespace thermopt
