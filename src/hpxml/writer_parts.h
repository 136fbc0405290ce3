// What the parts of the HPXML writer share: the counted output they write
// into, escaped text and plain decimals, the elements made of them, and
// each part's own elements that another part writes. The parts are
// writer.cpp (the two calls and the audit's extension), writer_new.cpp (a
// new document), writer_back.cpp (a document written back), writer_project.cpp
// (the plan's improved house and Project) and writer_bills.cpp (the bills).
// Uses the engine's public headers only.
#ifndef THERMOPT_WRITER_PARTS_H
#define THERMOPT_WRITER_PARTS_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "thermopt/hpxml.h"

namespace thermopt::hpxml_writer {

// Output counted as snprintf counts it: everything is counted, what fits in
// `size` less the terminating zero is stored.
struct sink {
    char* buffer;
    std::size_t size;
    std::size_t used;
};

inline void put(sink& s, const char* text, std::size_t n) {
    if (s.size > 0 && s.used < s.size - 1) {
        const std::size_t room = s.size - 1 - s.used;
        std::memcpy(s.buffer + s.used, text, n < room ? n : room);
    }
    s.used += n;
}

inline void put(sink& s, const char* text) { put(s, text, std::strlen(text)); }

// Formatted output, counted and stored as put() does it: formatted straight
// into the buffer (or only counted where it is full), so that no text is cut
// however long it is.
__attribute__((format(printf, 2, 3))) void putf(sink& s, const char* format, ...);

// Text as character data or an attribute's value: the five characters XML
// gives a meaning escaped, and bytes that are no character XML may hold
// (a control character, a broken UTF-8 sequence) written as "?".
void put_escaped(sink& s, const char* text, std::size_t length);
void put_escaped(sink& s, const char* text);

// Room for every double as a plain decimal with its terminating zero: the
// longest, a sign, "0.", 308 zeros and 17 digits (below the least normal
// number), is 328 bytes; the largest has 309 digits.
constexpr std::size_t decimal_capacity = 400;

// A number as a plain decimal, without exponent: the fewest digits that read
// back as the same double. Not finite: nothing, and false.
bool decimal(double v, char* out, std::size_t size);
void put_decimal(sink& s, double v);

// The element's name as the document spells it, prefix included.
struct qname {
    const char* at;
    std::size_t length;
};

// <name id="text"/>, the element the id names; <name idref="text"/>, a
// reference to the element of that id in the same document (a
// RemoteReference or LocalReference); the text escaped, `suffix` added.
void put_id(sink& s, qname prefix, const char* name, const char* id, const char* suffix);
void put_idref(sink& s, qname prefix, const char* name, const char* id, const char* suffix);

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

// <p:name>v</p:name>, the number as a plain decimal; <p:name>text</p:name>,
// the text escaped.
void put_number(sink& s, qname prefix, const char* name, double v);
void put_text(sink& s, qname prefix, const char* name, const char* text);

// The message of a refusal put in `error` (of `size` bytes, none where
// null); returns -1.
__attribute__((format(printf, 3, 4))) long refuse(char* error, std::size_t size, const char* format,
                                                  ...);

// A call of a function object (a lambda of the caller's) that outlives the
// call, handed from one part to another.
template <typename Signature>
class function_ref;

template <typename R, typename... Args>
class function_ref<R(Args...)> {
public:
    template <typename F,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, function_ref>>>
    function_ref(const F& f)  // implicit: a lambda converts to it
        : object_(&f), call_([](const void* object, Args... args) -> R {
              return (*static_cast<const F*>(object))(args...);
          }) {}
    R operator()(Args... args) const { return call_(object_, args...); }

private:
    const void* object_;
    R (*call_)(const void*, Args...);
};

// writer.cpp: thermopt's extension of the audited building: the batch's row
// where the audit is one of a batch, the answers as audited, by their field
// names, then every figure of the result by its column's name (a figure
// that is no finite number is left out). `measured` are the answers held
// measured that it records.
void put_audit(sink& s, const hpxml_writing& w, const link& survey, const audit_result& result,
               const work_plan* plan, std::uint32_t measured);

// writer_project.cpp: whether the plan keeps a measure, so that there is
// an improved house and a Project to write.
bool has_package(const work_plan* plan);

// writer_project.cpp: the improved house's own extension: the plan's
// figures by their columns' names, and its ledger.
void put_improved(sink& s, const audit_result& result, const work_plan& plan);

// The heating system the plan's kept system measure installs, as the
// improved house holds it in place of the one it replaces.
struct installed_system {
    const char* id;            // its SystemIdentifier's id
    const char* id_suffix;     // added to it: the improved house's
    int year;                  // the document's year and month, in which it is installed
    int month;                 // and tuned (a new unit counts as tuned); 0 where unknown
    const char* ducts;         // the idref of the distribution system it keeps, or null
    const char* ducts_suffix;  // added to that idref
    const char* fuel;          // a furnace's or boiler's HeatingSystemFuel; null for the survey's
    std::int16_t fuel_type;    // the survey's fuel
    double fraction;           // the share of the heating load it serves; NaN where not given
};

// writer_project.cpp: the HeatingSystem (a furnace or boiler at its AFUE)
// or HeatPump (air-to-air, rated by its HSPF) that the kept system measure
// of `plan` installs. Needs plan.system >= 0.
void put_installed_system(sink& s, qname prefix, const work_plan& plan, const installed_system& n);

// The ids of the components a measure changes, as the audited house names
// them: components(m, each) calls each(id) for every one of measure `m`.
using component_ids = function_ref<void(int, function_ref<void(const char*)>)>;

// The id (the improved house's suffix added) of a new heating system in a
// house that had none, so that it replaces none.
constexpr char fresh_system_id[] = "thermopt-heating";

// writer_project.cpp: the Project: the audited house `pre_id` before, the
// improved one (`suffix` added) after, the package's totals and one Measure
// per kept measure, in the plan's order, each naming its `components`. A
// kept system where the house had none (`installed_alone`, its id) is
// installed alone, replacing nothing.
void put_project(sink& s, const char* pre_id, const char* suffix, const hpxml_writing& w,
                 const link& survey, const work_plan& plan, qname prefix, component_ids components,
                 const char* installed_alone = nullptr);

// writer_bills.cpp: whether there are bills to write.
bool has_bills(const hpxml_writing& w);

// writer_bills.cpp: a Customer and a Utility of thermopt's own, for a
// Consumption to name.
void put_customer(sink& s, qname prefix, const char* id);
void put_utility(sink& s, qname prefix, const char* id);

// writer_bills.cpp: the bills as a Consumption of `building_id`, naming
// `customer_id` and `utility_id`: one ConsumptionInfo per unit the bills are
// in, each bill a ConsumptionDetail with its degree days and whether it was
// estimated in thermopt's extension, the calibration's figures in
// BPI2400Inputs.
void put_consumption(sink& s, qname prefix, const char* building_id, const char* customer_id,
                     const char* utility_id, const hpxml_writing& w);

// writer_new.cpp: a new document of version 4 for the answers.
void new_document(sink& s, const hpxml_writing& w, const link& survey, const audit_result& result,
                  const work_plan* plan);

#ifndef THERMOPT_HPXML_NO_READER
// writer_back.cpp: the document `w.document` with, where `add_audit`,
// thermopt's extension in the audited building, and, where the plan keeps a
// measure, the improved house after the last Building and the Project after
// the last Project, each in place of those of an earlier plan. Returns 0, or
// -1 with the reason in `error`.
long write_back(const hpxml_writing& w, const link& survey, const audit_result& result,
                const work_plan* plan, bool add_audit, sink& s, char* error,
                std::size_t error_size);
#endif

}  // namespace thermopt::hpxml_writer

#endif
