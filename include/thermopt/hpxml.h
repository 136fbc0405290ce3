// thermopt: the seventeen survey answers read from an HPXML document.
//
// HPXML (BPI-2100) is the data format in which home energy audits travel
// between tools. `read_hpxml` takes a document's bytes and gives the survey
// answers of one building in it, with where each came from: given by the
// document, found by a rule of the mapping (with the rule's words), or the
// built-in answer where the document says nothing. It reads no file, opens no
// network connection and keeps no state: every call stands alone and may run
// beside others on results of their own. The answers are not validated here;
// give them to `audit` (thermopt/audit.h), which judges them as it judges
// typed ones.
//
// The parser never loads a DTD nor expands an entity: a document with a
// document type declaration is refused. A document larger than
// hpxml_max_bytes, or nested deeper than hpxml_max_depth elements, is refused.
#ifndef THERMOPT_HPXML_H
#define THERMOPT_HPXML_H

#include <cstddef>
#include <cstdint>

#include "thermopt/audit.h"
#include "thermopt/calibration.h"
#include "thermopt/house.h"
#include "thermopt/plan.h"

namespace thermopt {

constexpr std::size_t hpxml_max_bytes = std::size_t{16} << 20;
constexpr int hpxml_max_depth = 256;

// The namespace of thermopt's own elements in a building's `extension`: the
// answers of an audit, which the reader takes before the mapping, and the
// model's figures of the house.
constexpr char thermopt_namespace[] = "urn:x-thermopt:hpxml:1";

// Where one answer came from.
enum class hpxml_source : int {
    given,     // the document says it in the survey's own terms
    rule,      // a rule of the mapping made it (rounded, held to a range, mapped)
    built_in,  // the document has nothing for it: the built-in answer
};

struct hpxml_origin {
    hpxml_source source;
    char words[160];  // what it was made from, e.g. leakiness "leaky"
};

// What `read_hpxml` found.
struct hpxml_reading {
    bool ok;                             // false: the document could not be read; see error
    long error_line;                     // the line of the fault, from 1; 0 where it has none
    char error[256];                     // the reason, in words, without file or line
    int schema_version;                  // 2 to 5, from the namespace
    char building_id[128];               // the building read
    char building_choice[160];           // how it was chosen, "" when it was the only one
    int building_index;                  // the building read: the how-manyth Building, from 0
    bool from_extension;                 // some answers came from thermopt's extension
    link answers;                        // in item order, not yet validated
    hpxml_origin origins[answer_count];  // origins[i] for answers[i]
    // what the answers cannot say, for the calibration to the bills
    bool heat_pump;  // the heat is a heat pump, which item 8 calls electric
    // where heat_pump: the factor on the default heat pump's COPs that its
    // HSPF or HSPF2 gives (thermopt/heating_system.h), 1 without a rating;
    // for prices::heat_pump_cop_factor. 0 for no heat pump.
    double heat_pump_cop_factor;
    bool drafts_measured;  // a blower-door figure gave item 11 (not the modelled
                           // figure of a new document thermopt wrote)
    // the answers thermopt's extension records as measured, never
    // calibrated (calibration_options::measured: bit item - 1), 0 for none;
    // a blower door's drafts are drafts_measured
    std::uint32_t measured;
    int delivered_fuel;  // item 7 is oil: 0 fuel oil, 1 propane, 2 kerosene
    bool no_building;    // refused for want of a building to read: one can be named by its id
    // the building's bills of every fuel, from the document's Consumption
    // (each ConsumptionDetail a bill, named by its line, its fuel given); a
    // bill that cannot be read is named in bills.unread, and in bills_error
    // by its element's line, the bills before it kept; bills.station is the
    // building's WeatherStation (its Use billing analysis, else the first),
    // all "" for none, whether or not the document has bills
    bool bills_found;
    bill_set bills;
    long bills_error_line;
    char bills_error[200];
    char bills_skipped[200];  // the fuels and units whose bills are not read, "" for none
};

// Reads the document of `length` bytes at `bytes` (UTF-8, UTF-16 or
// ISO-8859-1, as its declaration says). `building_id` names the building
// (its BuildingID id) to read, or is null for the first single-family
// detached one, else the first single-family attached one; where no
// building states its type, the one whose EventType is audit, else the only
// one. Fills `reading`
// whole and returns reading.ok: false for a document that is not well-formed
// XML, has a document type declaration, is too large or too deep, whose root
// is not HPXML in one of the namespaces of versions 2 to 5, or that has no
// such building, with the reason and its line.
bool read_hpxml(const char* bytes, std::size_t length, const char* building_id,
                hpxml_reading& reading);

// Writes the line for answer `item` (1 to 17) of a reading into `buffer`, at
// most `size` bytes with the terminating zero, for example
// `item 11, drafts: 3 (leakiness "leaky")`. Returns the length of the whole
// line (as snprintf does), or -1 for an item out of range or a reading that
// is not ok.
int describe_origin(const hpxml_reading& reading, int item, char* buffer, std::size_t size);

// Where a document written by `render_hpxml` starts from.
struct hpxml_writing {
    const char* document;         // the document the run began from, or null for a new one
    std::size_t document_length;  // its length in bytes
    int building_index;           // the building audited in it (hpxml_reading::building_index)
    const char* building_id;      // a new document's BuildingID id; "house" for null, for
                                  // no xs:ID or for an id the document's elements take
    const char* created;          // a new document's CreatedDateAndTime, "2026-12-24T10:00:00"
    const char* version;          // the program's version, for SoftwareInfo: "1.2"
    long row_line;                // the batch's line of the house, 0 for none
    const char* row_id;           // and its id, of row_id_length bytes (any bytes)
    std::size_t row_id_length;
    const economics* terms;         // the plan's economics, null for default_economics
    const bill_set* bills;          // the bills the audit was calibrated to, or null
    const calibration* calibrated;  // that calibration (thermopt/calibration.h), or null
    // the answers held measured, never calibrated (calibration_options::measured:
    // bit item - 1), which the extension records, but for the drafts where
    // the document written back shows them measured itself (by its blower
    // door, as hpxml_reading::drafts_measured says), which the reader finds again
    std::uint32_t measured;
};

// The audit as one HPXML document, rendered into `buffer`: at most `size`
// bytes with the terminating zero. `survey` holds the answers as audited
// (before the closed rooms are taken off the area), `result` its valid
// audit and `plan` its work plan (thermopt/plan.h), or null for none. A new document is in the
// namespace of version 4, its building's enclosure, heating system and climate those of the answers
// by the mapping run backwards (doc/hpxml.md, "The mapping"). Written back into `w.document`, the
// document keeps every byte of its own and gets thermopt's extension in the
// audited building's BuildingDetails, in the document's own version; an
// extension thermopt wrote there before is replaced. Either way the
// extension holds the answers and the model's figures, and, where
// `w.calibrated` changed answers (`survey` then the calibrated house), the
// answers as given under "surveyed", which the reader takes in place of the
// building's. Where `w.bills` holds
// bills, a Consumption of them follows (one ConsumptionInfo per unit, each
// bill's degree days in thermopt's extension, the calibration's figures in
// BPI2400Inputs), with the Customer and the Utility it names, the
// document's own where it has them. Returns the length
// of the whole document (as snprintf does), so a document larger than
// `size` can be rendered again into a larger buffer; returns -1 with the
// reason in `error` (at most `error_size` bytes) for an invalid result, a
// document in another encoding than UTF-8, or one that cannot be read or
// has no such building, and writes nothing into `buffer` then.
long render_hpxml(const hpxml_writing& w, const link& survey, const audit_result& result,
                  const work_plan* plan, char* buffer, std::size_t size, char* error,
                  std::size_t error_size);

// The document of a house audited by audit_house (thermopt/house.h), as
// render_hpxml above renders it: the house's answers and audit, calibrated
// where the bills calibrated it, with its plan where made; the request's
// economics and measured answers, and its bills with the calibration where
// the house was calibrated. The terms, bills, calibrated and measured of `w`
// are not read: the request's and the result's take their place. Returns
// as render_hpxml above.
long render_hpxml(const hpxml_writing& w, const house_request& request, const house_result& house,
                  char* buffer, std::size_t size, char* error, std::size_t error_size);

}  // namespace thermopt

#endif
