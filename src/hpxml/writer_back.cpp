// The document a run began from written back: its own bytes kept, and
// thermopt's extension, the improved house, the Project and the bills
// inserted where each version's element order puts them, in place of those
// of an earlier run. Uses writer_parts.h, the other parts' elements, the
// element order and the parsed tree of xml_tree.h.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "element_order.h"
#include "writer_parts.h"
#include "xml_tree.h"

namespace thermopt::hpxml_writer {

namespace {

using xml::none;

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
qname indent_of(const char* bytes, const xml::element& e);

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
// is then its measure. A kept system measure replaces `heater`, the
// audited house's main heating system (none where no system is kept).
bool changed_component(const xml::tree& t, int e, const work_plan& plan, int heater, int& measure) {
    const xml::element& x = t.elements[e];
    if (!x.hpxml || xml::child(t, e, "SystemIdentifier") == none) {
        return false;
    }
    if (e == heater && plan.system >= 0) {
        measure = plan.system;
        return true;
    }
    for (int k = 0; k < plan.line_count; ++k) {
        const int m = plan.lines[k].measure;
        if (m >= measure_count) {
            continue;  // the system measure's is `heater`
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
void tree_components(const xml::tree& t, int b, const work_plan& plan, int heater, int m,
                     Each each) {
    const int end = subtree_end(t, b);
    for (int i = b; i < end; ++i) {
        int measure = -1;
        if (!changed_component(t, i, plan, heater, measure) || measure != m) {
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
// Renders what `write` puts into a buffer of its own, malloc'd, its length
// in `length`; null where there is no memory (`length` then counted).
template <typename Write>
char* rendered(Write write, std::size_t& length) {
    sink counted = {nullptr, 0, 0};
    write(counted);
    length = counted.used;
    auto* text = static_cast<char*>(std::malloc(length + 1));
    if (text != nullptr) {
        sink into = {text, length + 1, 0};
        write(into);
    }
    return text;
}

// The main heating system `heater` of the audited building as the kept
// system measure of `plan` replaces it: its id with `suffix` added (or
// thermopt's own where it has none), installed in the document's `year`
// and `month`, keeping its distribution system (a heat pump a furnace's
// ducts only), its share of the load and, for a furnace or boiler, its fuel
// where that is the survey's.
installed_system replacing(const xml::tree& t, int heater, bool pump, const link& survey,
                           const char* suffix, const id_set& inside, int year, int month,
                           char* own_id, std::size_t own_size) {
    installed_system n = {own_id, "", year, month, nullptr, "", nullptr, survey.fuel_type, NAN};
    const int system = xml::child(t, heater, "SystemIdentifier");
    if (system != none && t.elements[system].id != nullptr) {
        n.id = t.elements[system].id;
        n.id_suffix = suffix;
    } else {
        (void)std::snprintf(own_id, own_size, "thermopt%s-heating", suffix);
    }
    const bool furnace = std::strcmp(t.elements[heater].name, "HeatingSystem") == 0 &&
                         xml::find(t, heater, "HeatingSystemType/Furnace") != none;
    const int ducts = xml::child(t, heater, "DistributionSystem");
    if (ducts != none && t.elements[ducts].idref != nullptr && (!pump || furnace)) {
        n.ducts = t.elements[ducts].idref;
        n.ducts_suffix = has_id(inside, n.ducts) ? suffix : "";
    }
    const char* fuel = xml::text(t, xml::child(t, heater, "HeatingSystemFuel"));
    if (xml::fuel_code_of(fuel) == survey.fuel_type) {
        n.fuel = fuel;
    }
    double fraction = 0.0;
    if (xml::number(t, xml::child(t, heater, "FractionHeatLoadServed"), fraction)) {
        n.fraction = fraction;
    }
    return n;
}

void put_improved_building(sink& s, const char* bytes, const xml::tree& t, int b,
                           const char* suffix, const id_set& inside, const audit_result& result,
                           const work_plan& plan, qname prefix, int heater, const link& survey,
                           int year, int month) {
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

    // the heating system a kept system measure installs: a furnace or
    // boiler in place of a HeatingSystem it replaces; otherwise, the old
    // system left out, before the first of the plant's children that the
    // schema puts after it (a HeatingSystem before any CoolingSystem,
    // HeatPump or extension, a HeatPump before any GeothermalLoop or
    // extension), else as the plant's last child
    const bool replaced = plan.system >= 0 && heater != none;
    // a house with no heating system of its own gets the new one alone,
    // in a plant (and HVAC and Systems) made where the document has none
    const bool fresh = plan.system >= 0 && heater == none;
    const bool pump = plan.system - measure_count == heat_pump;
    char own_id[64];
    const installed_system installed =
        replaced
            ? replacing(t, heater, pump, survey, suffix, inside, year, month, own_id, sizeof own_id)
        : fresh ? installed_system{fresh_system_id, suffix,           year, month, nullptr, "",
                                   nullptr,         survey.fuel_type, NAN}
                : installed_system{};
    const bool in_place =
        replaced && !pump && std::strcmp(t.elements[heater].name, "HeatingSystem") == 0;
    const bool placed = (replaced && !in_place) || fresh;
    // where it goes: the deepest of Systems/HVAC/HVACPlant the building has,
    // the levels below it made around the system
    const char* const levels[] = {"Systems", "HVAC", "HVACPlant"};
    int plant = replaced ? t.elements[heater].parent : details;
    int made = 3;  // the levels made, from levels[3 - made]
    if (fresh) {
        made = 0;
        for (int k = 0; k < 3 && made == 0; ++k) {
            const int c = xml::child(t, plant, levels[k]);
            if (c == none) {
                made = 3 - k;
            } else {
                plant = c;
            }
        }
    }
    const char* const parent_of[] = {"Building/BuildingDetails", "BuildingDetails/Systems",
                                     "Systems/HVAC", "HVAC/HVACPlant"};
    int anchor = none;
    if (placed) {
        // the plant's children in version 4's order, as versions 2 and 3
        // order them; the levels above it in the document's own
        const bool in_plant = made == 0 || !fresh;
        const int level = in_plant ? 3 : 3 - made;
        const hpxml_order::rule* order =
            hpxml_order::find_rule(in_plant ? 4 : t.version, parent_of[level]);
        if (order == nullptr) {
            order = hpxml_order::find_rule(4, parent_of[level]);
        }
        const char* own_name = in_plant ? (pump ? "HeatPump" : "HeatingSystem") : levels[level];
        const int own_place = order != nullptr ? hpxml_order::place(*order, own_name) : -1;
        for (int c = t.elements[plant].first_child; c != none && anchor == none;
             c = t.elements[c].next_sibling) {
            const xml::element& x = t.elements[c];
            if (c != heater && x.hpxml && order != nullptr &&
                hpxml_order::place(*order, x.name) > own_place) {
                anchor = c;
            }
        }
    }
    const auto put_new_system = [&](sink& into_text) {
        const int first = fresh ? 3 - made : 3;
        for (int k = first; k < 3; ++k) {
            put(into_text, "<");
            put(into_text, prefix.at, prefix.length);
            putf(into_text, "%s>", levels[k]);
        }
        put_installed_system(into_text, prefix, plan, installed);
        for (int k = 2; k >= first; --k) {
            put(into_text, "</");
            put(into_text, prefix.at, prefix.length);
            putf(into_text, "%s>", levels[k]);
        }
    };
    bool placed_pending = placed;
    // the new system as the plant's last child, where no child comes after it
    const auto put_placed_last = [&](std::size_t from) {
        std::size_t length = 0;
        char* text = rendered([&](sink& into_text) { put_new_system(into_text); }, length);
        if (text == nullptr) {
            s.used += length;  // counted, never stored: the caller's buffer is too small
            return from;
        }
        const std::size_t at = insert_last(s, bytes, from, t.elements[plant], text, length);
        std::free(text);
        return at;
    };

    auto pos = static_cast<std::size_t>(t.elements[b].start_at);
    int changed_until = -1;  // inside a changed component up to this index
    for (int i = b; i < end; ++i) {
        const xml::element& e = t.elements[i];
        if (static_cast<std::size_t>(e.start_at) < pos) {
            continue;  // inside what was skipped
        }
        const bool placed_due =
            placed_pending && anchor == none && e.start_at >= t.elements[plant].end_at;
        if (placed_due && t.elements[plant].end_at <= insert_at) {
            pos = put_placed_last(pos);
            placed_pending = false;
        }
        if (!inserted && e.start_at >= insert_at && into.end_length > 0) {
            pos = insert_last(s, bytes, pos, into, added, content.used);
            inserted = true;
        }
        if (placed_pending && placed_due) {
            pos = put_placed_last(pos);
            placed_pending = false;
        }
        if (i == heater && replaced) {
            // the old system left out (with its line, where it has one of
            // its own), a new furnace or boiler in its place
            auto cut = static_cast<std::size_t>(e.start_at);
            if (placed && cut - indent_of(bytes, e).length >= pos) {
                cut -= indent_of(bytes, e).length;
            }
            put(s, bytes + pos, cut - pos);
            if (in_place) {
                put_installed_system(s, prefix, plan, installed);
            }
            pos = static_cast<std::size_t>(e.end_at + e.end_length);
            continue;
        }
        if (i == anchor && placed_pending) {
            put(s, bytes + pos, static_cast<std::size_t>(e.start_at) - pos);
            pos = static_cast<std::size_t>(e.start_at);
            put_new_system(s);
            const qname indent = indent_of(bytes, e);
            put(s, indent.at, indent.length);
            placed_pending = false;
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
        if (i > changed_until && changed_component(t, i, plan, heater, measure)) {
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
    if (placed_pending && t.elements[plant].end_at <= insert_at) {
        pos = put_placed_last(pos);
        placed_pending = false;
    }
    if (!inserted) {
        pos = insert_last(s, bytes, pos, into, added, content.used);
    }
    if (placed_pending) {
        pos = put_placed_last(pos);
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

// The answers held measured (w.measured) that the audit's extension
// records: all but the drafts where the building `pre_id` reads as
// measured by its own blower door, which the reader finds again.
std::uint32_t recorded_measured(const hpxml_writing& w, const char* pre_id) {
    std::uint32_t drafts = 0;
    (void)measure_answer(drafts, "drafts");
    if ((w.measured & drafts) == 0 || pre_id == nullptr) {
        return w.measured;
    }
    void* room = std::malloc(sizeof(hpxml_reading));
    if (room == nullptr) {
        return w.measured;  // recorded again: the reader takes it either way
    }
    auto* r = new (room) hpxml_reading();
    const bool shown = read_hpxml(w.document, w.document_length, pre_id, *r) &&
                       r->building_index == w.building_index && r->drafts_measured;
    std::free(room);
    return shown ? w.measured & ~drafts : w.measured;
}

// One change to the document: at byte `at`, what `kind` writes, the copy
// going on from `resume`.
enum class edit_kind { audit, customer, improved_building, project, utility, consumption, drop };
struct edit {
    std::size_t at;
    std::size_t resume;
    edit_kind kind;
};

}  // namespace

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
    const std::uint32_t recorded = recorded_measured(w, pre_id);
    // the main heating system a kept system measure replaces, and the
    // document's year and month, in which the new one is installed (0 for
    // a document without its date)
    const int heater = improved && plan->system >= 0 ? xml::main_heater(t, details) : none;
    int year = 0;
    int month = 0;
    const char* created =
        xml::text(t, xml::find(t, 0, "XMLTransactionHeaderInformation/CreatedDateAndTime"));
    if (std::sscanf(created, "%4d-%2d", &year, &month) != 2 || month < 1 || month > 12 ||
        year < 1) {
        year = 0;
        month = 0;
    }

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
                put_audit(s, w, survey, result, plan, recorded);
                pos = static_cast<std::size_t>(t.elements[old_audit].end_at +
                                               t.elements[old_audit].end_length);
            } else {
                // in the document's own spelling of the HPXML namespace
                sink counted = {nullptr, 0, 0};
                put_audit(counted, w, survey, result, plan, recorded);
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
                put_audit(wrapped, w, survey, result, plan, recorded);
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
            put_improved_building(s, bytes, t, building, suffix, inside, result, *plan, prefix,
                                  heater, survey, year, month);
            pos = e.resume;
            break;
        case edit_kind::project:
            put(s, bytes + pos, e.at - pos);
            put(s, indent.at, indent.length);
            put_project(
                s, pre_id, suffix, w, survey, *plan, prefix,
                [&](int m, auto each) { tree_components(t, building, *plan, heater, m, each); },
                heater == none ? fresh_system_id : nullptr);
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

}  // namespace thermopt::hpxml_writer
