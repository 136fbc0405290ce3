// The elements of an HPXML document as a tree, made with expat under the
// limits of thermopt/hpxml.h.
#ifndef THERMOPT_XML_TREE_H
#define THERMOPT_XML_TREE_H

#include <cstddef>

namespace thermopt::xml {

constexpr int none = -1;

// One element. Names and texts point into the tree's own storage.
struct element {
    const char* name;   // local name
    bool hpxml;         // in the document's HPXML namespace
    int parent;         // index, or none for the root
    int first_child;    // index, or none
    int last_child;     // index, or none
    int next_sibling;   // index, or none
    const char* text;   // the character data, blanks around it removed; "" for none
    const char* id;     // the id attribute, or null
    const char* idref;  // the idref attribute, or null
    long line;
    bool thermopt;      // in thermopt's own namespace (its extension)
    long start_at;      // the byte offset of its start tag in the document
    long start_length;  // the start tag's length in bytes
    long end_at;        // the byte offset of its end tag, or of the end of an empty tag
    long end_length;    // the end tag's length in bytes, 0 for an empty tag <a/>
};

struct block;  // storage for names and texts

struct tree {
    element* elements;  // elements[0] is the root
    int count;
    int capacity;
    int version;  // 2 to 5, from the root's namespace
    block* storage;
    bool utf8;  // the document is in UTF-8 (or ASCII), as it declares or by default
};

struct fault {
    long line;  // 0 where there is none
    char reason[256];
};

// Parses `length` bytes into `t`. Returns false with `f` filled for a
// document that is not well-formed, has a document type declaration, is
// nested deeper than the limit, has more elements than the limit, or whose
// root is not an HPXML element of a known version; `t` is then empty.
// Whatever it returns, release `t` with release().
bool parse(const char* bytes, std::size_t length, tree& t, fault& f);
void release(tree& t);

// The first child of element `parent` with local name `name` in the HPXML
// namespace, or none; the next such sibling after `after`.
int child(const tree& t, int parent, const char* name);
// The first child of `parent` with local name `name` in thermopt's own
// namespace (thermopt_namespace), or none.
int own_child(const tree& t, int parent, const char* name);
int next_named(const tree& t, int after, const char* name);

// HPXML has no heating fuel that costs nothing: the survey's fuel 1 is a
// HeatingSystemFuel "other" whose HeatingSystem's extension holds this
// element of thermopt's namespace with the text "true".
constexpr char no_cost_fuel[] = "no_cost_fuel";

// A new document's air leakage at 50 Pa is the model's figure for the
// survey's drafts rating, no blower door's: its AirInfiltrationMeasurement's
// extension holds this element of thermopt's namespace with the text "true".
constexpr char modelled_leakage[] = "modelled_leakage";

// The first element at `path` below `from` ("Systems/HVAC/HVACControl"),
// trying every branch whose names match, or none.
int find(const tree& t, int from, const char* path);

// The heating system that serves the largest share of the heating load of
// the building whose BuildingDetails is `details`: of the HeatingSystem and
// HeatPump children of its Systems/HVAC/HVACPlant, the one with the largest
// FractionHeatLoadServed (1 where it gives none or no number), the first of
// equals; none where there is no such child.
int main_heater(const tree& t, int details);

// The survey's fuel (2 gas, 3 electricity, 4 oil, 1 the fuel that costs
// nothing) that a HeatingSystemFuel's text stands for, as the reader maps
// it, or 0 for a text it has no rule for (hpxml.cpp).
int fuel_code_of(const char* fuel);

// The text of element `e`, or "" for none.
const char* text(const tree& t, int e);

// The element's text as a number (an xs:decimal or xs:double form). False
// for none, or a text that is no finite number.
bool number(const tree& t, int e, double& value);

}  // namespace thermopt::xml

#endif
