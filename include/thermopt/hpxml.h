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

#include "thermopt/audit.h"

namespace thermopt {

constexpr std::size_t hpxml_max_bytes = std::size_t{16} << 20;
constexpr int hpxml_max_depth = 256;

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
    link answers;                        // in item order, not yet validated
    hpxml_origin origins[answer_count];  // origins[i] for answers[i]
    bool no_building;  // refused for want of a building to read: one can be named by its id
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

}  // namespace thermopt

#endif
