// The mapping from an HPXML building to the seventeen survey answers. Each
// answer has one function below, in item order of the table in doc/hpxml.md and
// the manual page, which says the same in words.
#include "thermopt/hpxml.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <strings.h>

#include "../engine/c_locale.h"
#include "../engine/cut_text.h"
#include "thermopt/heating_system.h"
#include "xml_tree.h"

namespace thermopt {

namespace {

using xml::none;
using xml::tree;

// The model's own figures: 0.63 square metre kelvin per watt per inch of
// fiberglass-equivalent insulation, and one US R-value (ft2 F h / Btu) in
// metric units.
constexpr double metric_per_inch = 0.63;
// Dividing a metric resistance by this gives a US R-value, and multiplying goes back. The bare
// roof of 0.55, for example, is about R-3.1. Keep the direction in mind, since the insulation
// figures below are held as US R-values while the bare surfaces are metric.
constexpr double metric_per_us_r = 0.17611;
constexpr double us_r_per_inch = metric_per_inch / metric_per_us_r;  // 3.577
// What the model puts beside the insulation: a bare roof, a bare floor, and
// the bare wall of each wall material (wood, brick, siding).
constexpr double bare_roof = 0.55;
// Metric like the other bare figures, and about R-5.7. It must stay above zero, because combine
// divides by it alone for a floor with no insulation.
constexpr double bare_floor = 1.0;
// Indexed by the answer to item 14 less one, so brick, code 2, is bare_wall[1], 0.2.
// wall_insulation tests the code against 1 to 3 before it indexes.
constexpr double bare_wall[3] = {0.6, 0.2, 0.886};
// The model's insulated floor adds 2.5; a floor counts as insulated from half
// of that on.
constexpr double insulated_floor_from = 1.25;
constexpr double square_metres_per_square_foot = 0.0929;
// Serves two estimates: the model's wall area in windows, and in drafts the house volume when the
// document gives a floor area but no volume.
constexpr double assumed_ceiling_feet = 8.0;

struct reader {
    const tree& t;
    hpxml_reading& r;
    int root;
    int building;
    int details;
    int enclosure;
    int version;
    // the rating of the main heater, a heat pump, in thermopt's extension
    // (own_rating), for own_heat_pump once the heating zone is read
    bool own_rated = false;
    heat_pump_rating own = {};
};

// A text from the document made fit for one line of a message: a line end,
// a tab or another control character becomes a blank.
void one_line(char* text) {
    for (char* at = text; *at != '\0'; ++at) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // pass the test below 0x20, so letters in UTF-8 would be turned into blanks.
        const auto c = static_cast<unsigned char>(*at);
        if (c < 0x20 || c == 0x7f) {
            *at = ' ';
        }
    }
}

// Records where answer `item` came from.
__attribute__((format(printf, 4, 5))) void origin(reader& x, int item, hpxml_source source,
                                                  const char* format, ...) {
    // Items count from 1 as in the survey, the arrays from 0. A later call for the same item
    // replaces both source and words, which is how own_answers takes over an item already mapped.
    hpxml_origin& o = x.r.origins[item - 1];
    o.source = source;
    va_list args;
    va_start(args, format);
    mark_cut(o.words, sizeof o.words, std::vsnprintf(o.words, sizeof o.words, format, args));
    va_end(args);
    one_line(o.words);
}

// Only for items whose answer is a whole number: the story height, item 16, has a null `whole`
// member pointer, so its value is stored directly as a float instead. The item's survey range is
// not tested here.
void set_whole(reader& x, int item, long value) {
    x.r.answers.*answers[item - 1].whole =
        whole_number(static_cast<double>(value));  // held at the 16-bit range
}

// The built-in answer, and why.
__attribute__((format(printf, 3, 4))) void built_in(reader& x, int item, const char* format, ...) {
    hpxml_origin& o = x.r.origins[item - 1];
    o.source = hpxml_source::built_in;
    va_list args;
    va_start(args, format);
    mark_cut(o.words, sizeof o.words, std::vsnprintf(o.words, sizeof o.words, format, args));
    va_end(args);
    one_line(o.words);
    // A null member pointer marks the one answer kept as a float, the story height. The default is
    // written back rather than assumed, so the answer and its stated origin agree whatever was
    // stored before.
    if (answers[item - 1].whole != nullptr) {
        x.r.answers.*answers[item - 1].whole = default_answers.*answers[item - 1].whole;
    } else {
        x.r.answers.story_height = default_answers.story_height;
    }
}

// Exact and case-sensitive, as the schema's enumerated words are. Neither argument may be null, so
// callers test ids, which can be null, before they compare them.
bool same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The nearest whole number, held far beyond every range of the survey so that
// what a document gives can never overflow, and 0 for what is no number.
constexpr double far_beyond = 1e9;
// Halves round away from zero: 68.5 becomes 69 and -2.5 becomes -3.
long nearest_whole(double v) {
    // Only a NaN differs from itself. It has to be caught here because lround has no defined
    // result for it.
    if (!(v == v)) {
        return 0;
    }
    // The limit of 1e9 fits even a 32-bit long, whose largest value is 2147483647, so a document's
    // 1e300 becomes 1000000000 instead of an undefined conversion.
    return std::lround(v > far_beyond ? far_beyond : v < -far_beyond ? -far_beyond : v);
}

// The element below `container` named `name` whose SystemIdentifier has the
// id `id`.
int by_id(const reader& x, int container, const char* name, const char* id) {
    // A reference without an id matches nothing, and neither does a missing list, so callers can
    // pass an idref straight from the tree without testing it.
    if (container == none || id == nullptr) {
        return none;
    }
    // A linear search that stops at the first match, so of two elements with the same id the
    // earlier one is used. Its cost is the length of the list for each reference, which is why
    // callers limit how many they follow.
    for (int e = xml::child(x.t, container, name); e != none; e = xml::next_named(x.t, e, name)) {
        const int system = xml::child(x.t, e, "SystemIdentifier");
        if (system != none && x.t.elements[system].id != nullptr &&
            same(x.t.elements[system].id, id)) {
            return e;
        }
    }
    return none;
}

// One surface's insulation, as a US R-value: the sum of its layers' nominal
// R-values, or else the assembly's effective R-value less the bare surface
// that the model adds itself.
struct insulation {
    // Tells "no R-value given" from a stated R-0. An R-0 surface is bare and takes part in the
    // average, while an unknown one is left out of it.
    bool known;
    // US R-value without the bare surface, whichever way it was found.
    double r;
    // Carried into the wording and the source of the answer: a figure derived from an assembly
    // counts as mapped by rule, not as given.
    bool from_assembly;
};

// Layers of R-13 and R-5 give R-18. With no usable layer, an attic assembly of R-15 gives 15 less
// 0.55 / 0.17611, about R-11.9. `bare_metric` must be the same figure that combine is later given,
// or the bare surface would be taken off and added back in different amounts.
insulation insulation_of(const reader& x, int info, double bare_metric) {
    insulation found = {false, 0.0, false};
    if (info == none) {
        return found;
    }
    for (int layer = xml::child(x.t, info, "Layer"); layer != none;
         layer = xml::next_named(x.t, layer, "Layer")) {
        double r = 0.0;
        // A missing, unreadable or negative value skips that layer only. A layer of R-0 is
        // accepted, and it also keeps the assembly figure from being used.
        if (xml::number(x.t, xml::child(x.t, layer, "NominalRValue"), r) && r >= 0.0) {
            found.known = true;
            found.r += r;
        }
    }
    double assembly = 0.0;
    // The layers come first because they state the insulation itself, while the assembly value
    // includes the structure that the model adds on its own.
    if (!found.known &&
        xml::number(x.t, xml::child(x.t, info, "AssemblyEffectiveRValue"), assembly) &&
        assembly >= 0.0) {
        found.known = true;
        found.from_assembly = true;
        const double r = assembly - bare_metric / metric_per_us_r;
        // An assembly rated below the model's bare surface would give a negative R-value, so it is
        // taken as uninsulated.
        found.r = r > 0.0 ? r : 0.0;
    }
    return found;
}

// Surfaces combined as heat flows through them: each surface's U-value (of
// its insulation and the model's bare surface) weighted by its area, so a
// bare patch counts for as much as it loses. A surface without an area
// counts with the mean area of those that have one, or all count alike.
constexpr int max_surfaces = 64;
// The three arrays run in parallel: entry i of each describes the same surface, and only the first
// `count` entries are filled. Callers start one with `= {}`, as the counts must be zero before the
// first add_surface.
struct surfaces {
    int count;
    int skipped;   // surfaces without a known insulation
    int repeated;  // names of a surface already counted
    // Index of the surface in the tree, kept so that a second mention of it can be recognised.
    int element[max_surfaces];
    // Square feet, or -1 for a surface whose area is missing, unreadable or not positive.
    double area[max_surfaces];
    // US R-value of the insulation alone. combine converts it and adds the bare surface.
    double r[max_surfaces];
    // True as soon as one surface took its R-value from an assembly.
    bool assembly;
    int assembly_count;
};

// Whether no more surfaces are looked at: each reference costs a search of
// its list, so a document cannot make the reader search for ever.
bool full(const surfaces& s) { return s.count + s.skipped + s.repeated >= max_surfaces; }

// A surface counts once, however many times it is named.
void add_surface(const reader& x, surfaces& s, int surface, int info, double bare_metric) {
    // Compares elements, not ids, so a floor named by two attics is still counted once. Only
    // surfaces already in the arrays are recognised: one without a known R-value adds to `skipped`
    // each time it is named.
    for (int i = 0; i < s.count; ++i) {
        if (s.element[i] == surface) {
            ++s.repeated;
            return;
        }
    }
    const insulation ins = insulation_of(x, info, bare_metric);
    if (!ins.known) {
        ++s.skipped;
        return;
    }
    // Guards the arrays for callers that loop without asking full(), such as the wall list and the
    // version 2 attics. Surfaces past the 64th are left out of the average.
    if (s.count == max_surfaces) {
        return;
    }
    double area = -1.0;
    // number may succeed with zero or a negative figure, and such an area would distort or cancel
    // the weights, so it is treated like a missing one.
    if (!xml::number(x.t, xml::child(x.t, surface, "Area"), area) || area <= 0.0) {
        area = -1.0;
    }
    s.element[s.count] = surface;
    s.area[s.count] = area;
    s.r[s.count] = ins.r;
    s.assembly = s.assembly || ins.from_assembly;
    ++s.count;
}

struct combination {
    double r;       // US R-value of the insulation alone
    double area;    // square feet, 0 when no surface had one
    bool weighted;  // several surfaces, by area
};

// Take two attic surfaces of 100 sq ft, one bare and one R-38. Their U-values are 1 / 0.55 and 1 /
// 7.24, so `ua` is about 195.6 and the mean resistance 200 / 195.6 = 1.02. Less the bare 0.55 that
// is R-2.7, far below the plain average of R-19. At least one surface is required, or the division
// is 0 / 0; callers return earlier when `count` is 0.
combination combine(const surfaces& s, double bare_metric) {
    double known_area = 0.0;
    int with_area = 0;
    for (int i = 0; i < s.count; ++i) {
        if (s.area[i] > 0.0) {
            known_area += s.area[i];
            ++with_area;
        }
    }
    // Surfaces of 100 and 300 sq ft give a third without an area 200. Where none has an area, the
    // 1.0 cancels out and each weighs the same.
    const double stand_in = with_area > 0 ? known_area / with_area : 1.0;
    double ua = 0.0;
    double total = 0.0;
    for (int i = 0; i < s.count; ++i) {
        const double a = s.area[i] > 0.0 ? s.area[i] : stand_in;
        ua += a / (s.r[i] * metric_per_us_r + bare_metric);
        total += a;
    }
    combination c = {0.0, known_area, s.count > 1};
    const double metric = total / ua - bare_metric;
    // Rounding can leave bare surfaces a hair below the bare figure, so the result is held at
    // zero. set_inches relies on never seeing a negative R-value.
    c.r = metric > 0.0 ? metric / metric_per_us_r : 0.0;
    return c;
}

// Inches of fiberglass equivalent from a combined R-value, held to the
// item's range.
void set_inches(reader& x, int item, const surfaces& s, const combination& c, const char* what) {
    // R-19 is 19 / 3.577 = 5.3 inches, stored as 5. The unrounded figure is kept for the message
    // and for deciding whether the answer was given or derived.
    const double inches = c.r / us_r_per_inch;
    long whole = nearest_whole(inches);
    const answer& a = answers[item - 1];
    // Only the upper end needs holding, since combine returns no negative R-value.
    const bool held = whole > a.upper;
    if (held) {
        whole = a.upper;
    }
    set_whole(x, item, whole);
    char how[96];
    if (s.count > 1) {
        (void)std::snprintf(how, sizeof how, "%d %ss combined by area and U-value", s.count, what);
    } else {
        (void)std::snprintf(how, sizeof how, "the %s", what);
    }
    char from[64] = "";
    if (s.assembly) {
        (void)std::snprintf(from, sizeof from, " (assembly less the bare %s)", what);
    }
    // Within 0.005 inch of a whole number counts as exact, so a document that rounds its R-value
    // to two decimals, such as R-17.89 for 5 inches, still counts as giving the answer.
    const bool exact = std::fabs(inches - static_cast<double>(nearest_whole(inches))) < 0.005;
    // `given` is kept for the plainest case: a single surface, its own layers, a whole number of
    // inches and nothing held back. Any averaging, subtraction or rounding makes it a rule.
    const hpxml_source source =
        held || !exact || s.count > 1 || s.assembly ? hpxml_source::rule : hpxml_source::given;
    if (held) {
        origin(x, item, source, "R-%.1f%s in %s is %.1f inches, held to %d", c.r, from, how, inches,
               a.upper);
    } else {
        origin(x, item, source, "R-%.1f%s in %s is %.1f inches at R-%.3f an inch", c.r, from, how,
               inches, us_r_per_inch);
    }
}

// The built-in answer for a number that `e`, named `name`, does not give:
// its text named where it has one that cannot be read as a number (0x10,
// 1e309), else `missing`, the words for its absence.
void unread_number(reader& x, int item, int e, const char* name, const char* missing) {
    // The text is read even when `e` is `none`; an absent element counts as empty text here and so
    // leads to `missing`. Item 16 may be passed too, because built_in handles the float answer.
    const char* text = xml::text(x.t, e);
    if (*text != '\0') {
        char shown[48];
        built_in(x, item, "%s \"%s\" cannot be read as a number", name, cut_to(text, 40, shown));
    } else {
        built_in(x, item, "%s", missing);
    }
}

int enclosure_list(const reader& x, const char* path) { return xml::find(x.t, x.enclosure, path); }

// Items 1 and 2: the heating season's setpoint and setback.
void thermostat(reader& x) {
    const int hvac = xml::find(x.t, x.details, "Systems/HVAC");
    int setpoint = none;
    int setback = none;
    // Setpoint and setback are looked for separately, each in the first control that has one, so
    // they may come from two different HVACControl elements.
    for (int c = xml::child(x.t, hvac, "HVACControl"); c != none;
         c = xml::next_named(x.t, c, "HVACControl")) {
        if (setpoint == none) {
            setpoint = xml::child(x.t, c, "SetpointTempHeatingSeason");
        }
        if (setback == none) {
            setback = xml::child(x.t, c, "SetbackTempHeatingSeason");
        }
    }
    double day = 0.0;
    const bool has_day = xml::number(x.t, setpoint, day);
    if (has_day) {
        set_whole(x, 1, nearest_whole(day));
        // A value equal to its floor was whole in the document, so nothing was changed. 68.4 is
        // stored as 68 and its origin says it was rounded.
        if (day == std::floor(day)) {
            origin(x, 1, hpxml_source::given, "SetpointTempHeatingSeason %s",
                   xml::text(x.t, setpoint));
        } else {
            origin(x, 1, hpxml_source::rule, "SetpointTempHeatingSeason %s, rounded",
                   xml::text(x.t, setpoint));
        }
    } else {
        unread_number(x, 1, setpoint, "SetpointTempHeatingSeason", "no SetpointTempHeatingSeason");
    }
    double night = 0.0;
    if (xml::number(x.t, setback, night)) {
        set_whole(x, 2, nearest_whole(night));
        origin(x, 2, night == std::floor(night) ? hpxml_source::given : hpxml_source::rule,
               "SetbackTempHeatingSeason %s%s", xml::text(x.t, setback),
               night == std::floor(night) ? "" : ", rounded");
    } else if (has_day) {
        // Without a setback the house is taken to hold the day temperature all night, so item 2
        // repeats item 1 instead of using the built-in night temperature, which would imply a
        // setback nobody reported.
        set_whole(x, 2, nearest_whole(day));
        origin(x, 2, hpxml_source::rule, "no SetbackTempHeatingSeason: the setpoint %s",
               xml::text(x.t, setpoint));
    } else {
        built_in(x, 2, "no SetbackTempHeatingSeason or SetpointTempHeatingSeason");
    }
}

// Whether an attic's insulation is in its roof: a cathedral ceiling, a flat
// roof, or a conditioned attic.
bool insulated_at_roof(const reader& x, int attic) {
    // Version 2 states the attic type as words in the element's text. Later versions state it by
    // which child element is present, hence the two tests. An attic with no type counts as
    // insulated at its floor.
    const int type = xml::child(x.t, attic, "AtticType");
    if (x.version == 2) {
        const char* t = xml::text(x.t, type);
        return same(t, "cathedral ceiling") || same(t, "flat roof") || same(t, "conditioned attic");
    }
    return xml::child(x.t, type, "CathedralCeiling") != none ||
           xml::child(x.t, type, "FlatRoof") != none ||
           same(xml::text(x.t, xml::find(x.t, type, "Attic/Conditioned")), "true");
}

// The floors (ceilings, seen from the house) that `owner` names with
// `reference`, from the version's list of floors.
void add_named_floors(const reader& x, surfaces& s, int owner, const char* reference, bool ceiling,
                      double bare_metric) {
    // Version 3 calls both the list and its members by the FrameFloor name. The caller picks
    // `reference` to match, and the two choices must stay in step.
    const bool v3 = x.version == 3;
    const int list = enclosure_list(x, v3 ? "FrameFloors" : "Floors");
    const char* name = v3 ? "FrameFloor" : "Floor";
    for (int ref = xml::child(x.t, owner, reference); ref != none && !full(s);
         ref = xml::next_named(x.t, ref, reference)) {
        const int floor = by_id(x, list, name, x.t.elements[ref].idref);
        // A reference that leads nowhere counts as a skipped surface, so it also uses up part of
        // the limit that full() checks.
        if (floor == none) {
            ++s.skipped;
            continue;
        }
        const char* side = xml::text(x.t, xml::child(x.t, floor, "FloorOrCeiling"));
        // Only a surface that says it is the opposite kind is passed over. One without
        // FloorOrCeiling is accepted on both sides, trusting the attic or foundation that named
        // it.
        if ((ceiling && same(side, "floor")) || (!ceiling && same(side, "ceiling"))) {
            continue;
        }
        add_surface(x, s, floor, xml::child(x.t, floor, "Insulation"), bare_metric);
    }
}

// Item 3: the insulation above the top heated floor.
void attic(reader& x) {
    surfaces s = {};
    int attics = 0;
    if (x.version == 2) {
        const int list = enclosure_list(x, "AtticAndRoof/Attics");
        for (int a = xml::child(x.t, list, "Attic"); a != none;
             a = xml::next_named(x.t, a, "Attic")) {
            ++attics;
            const bool roof = insulated_at_roof(x, a);
            // Here the attic element itself is the surface: its Area weights the average, and only
            // the insulation's element name depends on where the insulation lies.
            add_surface(x, s, a,
                        xml::child(x.t, a, roof ? "AtticRoofInsulation" : "AtticFloorInsulation"),
                        bare_roof);
        }
    } else {
        const int list = enclosure_list(x, "Attics");
        const int roofs = enclosure_list(x, "Roofs");
        for (int a = xml::child(x.t, list, "Attic"); a != none;
             a = xml::next_named(x.t, a, "Attic")) {
            ++attics;
            // In later versions the attic only points to its surfaces. A cathedral ceiling, flat
            // roof or conditioned attic is followed to its roofs, any other to the floors that
            // form the ceiling below it. Roofs shared by attics are counted once by add_surface.
            if (insulated_at_roof(x, a)) {
                for (int ref = xml::child(x.t, a, "AttachedToRoof"); ref != none && !full(s);
                     ref = xml::next_named(x.t, ref, "AttachedToRoof")) {
                    const int roof = by_id(x, roofs, "Roof", x.t.elements[ref].idref);
                    if (roof != none) {
                        add_surface(x, s, roof, xml::child(x.t, roof, "Insulation"), bare_roof);
                    } else {
                        ++s.skipped;
                    }
                }
            } else {
                add_named_floors(x, s, a,
                                 x.version == 3 ? "AttachedToFrameFloor" : "AttachedToFloor", true,
                                 bare_roof);
            }
        }
    }
    // Covers three cases: no attic, attics whose references all fail, and surfaces without an
    // R-value. combine must not be reached in any of them.
    if (s.count == 0) {
        built_in(x, 3, attics == 0 ? "no attic" : "no R-value for the attic's insulation");
        return;
    }
    set_inches(x, 3, s, combine(s, bare_roof), "attic surface");
}

// The walls between the house and the outside.
bool outside_wall(const reader& x, int wall) {
    // A wall that does not say what it adjoins counts as outside, or as bordering the living
    // space, so sparse documents still yield walls. One that names another space, a garage for
    // instance, is left out.
    const char* outside = xml::text(x.t, xml::child(x.t, wall, "ExteriorAdjacentTo"));
    const char* inside = xml::text(x.t, xml::child(x.t, wall, "InteriorAdjacentTo"));
    const bool out = *outside == '\0' || same(outside, "ambient") || same(outside, "outside");
    const bool in =
        *inside == '\0' || same(inside, "living space") || same(inside, "conditioned space");
    return out && in;
}

// Item 14: the material of the largest outside wall.
void wall_material(reader& x) {
    const int list = enclosure_list(x, "Walls");
    int chosen = none;
    // Starts below zero so that a wall with no readable area, which competes at 0, can still be
    // chosen when no wall has one. On equal areas the earlier wall stays.
    double largest = -1.0;
    for (int w = xml::child(x.t, list, "Wall"); w != none; w = xml::next_named(x.t, w, "Wall")) {
        if (!outside_wall(x, w)) {
            continue;
        }
        double area = 0.0;
        if (!xml::number(x.t, xml::child(x.t, w, "Area"), area)) {
            area = 0.0;
        }
        if (area > largest) {
            largest = area;
            chosen = w;
        }
    }
    if (chosen == none) {
        built_in(x, 14, "no outside wall");
        return;
    }
    const int type_element = xml::child(x.t, chosen, "WallType");
    // The kind of wall is the name of the child element, not a text: WallType holding a WoodStud
    // element is read as "WoodStud".
    const int first = type_element != none ? x.t.elements[type_element].first_child : none;
    const char* type = first != none ? x.t.elements[first].name : "";
    const char* siding = xml::text(x.t, xml::child(x.t, chosen, "Siding"));

    static const char* const masonry[] = {"StructuralBrick", "ConcreteMasonryUnit", "SolidConcrete",
                                          "Stone", "Adobe"};
    // Masonry is tested before the siding, so a SolidConcrete wall with wood siding is still
    // entered as brick, code 2.
    for (const char* m : masonry) {
        if (same(type, m)) {
            set_whole(x, 14, 2);
            if (same(type, "StructuralBrick")) {
                origin(x, 14, hpxml_source::given, "WallType StructuralBrick");
            } else {
                origin(x, 14, hpxml_source::rule, "WallType %s, masonry as brick", type);
            }
            return;
        }
    }
    const bool wood_frame = same(type, "WoodStud") || same(type, "DoubleWoodStud");
    // The siding tests look for a word anywhere in the text, so their order matters. "wood siding"
    // holds both "wood" and "siding" and must meet the wood test first; were the siding test
    // earlier, it would become code 3 instead of 1.
    if (std::strstr(siding, "brick") != nullptr) {
        set_whole(x, 14, 2);
        origin(x, 14, hpxml_source::rule, "Siding \"%s\", as brick", siding);
        return;
    }
    if (std::strstr(siding, "wood") != nullptr) {
        set_whole(x, 14, 1);
        origin(x, 14, wood_frame ? hpxml_source::given : hpxml_source::rule,
               "WallType %s, Siding \"%s\"", *type != '\0' ? type : "not given", siding);
        return;
    }
    if (std::strstr(siding, "siding") != nullptr) {
        set_whole(x, 14, 3);
        origin(x, 14, hpxml_source::given, "Siding \"%s\"", siding);
        return;
    }
    if (*type == '\0' && *siding == '\0') {
        built_in(x, 14, "no WallType or Siding for the outside wall");
        return;
    }
    // a frame wall, or a wall of another kind, with stucco, stone or no siding
    set_whole(x, 14, 1);
    // A stud wall with no covering, or one stated as absent, is what the survey means by wood.
    // Everything else that gets this far is only the nearest fit and is marked as a rule.
    if (wood_frame && (*siding == '\0' || same(siding, "none") || same(siding, "not present"))) {
        origin(x, 14, hpxml_source::given, "WallType %s", type);
    } else {
        origin(x, 14, hpxml_source::rule, "WallType %s%s%s%s, as wood",
               *type != '\0' ? type : "not given", *siding != '\0' ? ", Siding \"" : "", siding,
               *siding != '\0' ? "\"" : "");
    }
}

// Item 4: the insulation of the outside walls, less the bare wall of the
// material of item 14.
void wall_insulation(reader& x) {
    // Reads the answer to item 14, so wall_material must have run first. The material matters for
    // assembly values: R-15 leaves about R-13.9 of insulation on brick (bare 0.2) but R-11.6 on
    // wood (bare 0.6).
    const std::int16_t material = x.r.answers.wall_material;
    const double bare = material >= 1 && material <= 3 ? bare_wall[material - 1] : bare_wall[0];
    surfaces s = {};
    int walls = 0;
    const int list = enclosure_list(x, "Walls");
    for (int w = xml::child(x.t, list, "Wall"); w != none; w = xml::next_named(x.t, w, "Wall")) {
        if (outside_wall(x, w)) {
            ++walls;
            // The same bare figure goes here and to combine below. All walls are figured with the
            // material of the largest one, since the model has a single wall material for the
            // house.
            add_surface(x, s, w, xml::child(x.t, w, "Insulation"), bare);
        }
    }
    if (s.count == 0) {
        built_in(x, 4, walls == 0 ? "no outside wall" : "no R-value for the walls' insulation");
        return;
    }
    set_inches(x, 4, s, combine(s, bare), "wall");
}

// Items 5 and 12: the windows' glazing and their area.
void windows(reader& x) {
    const int list = enclosure_list(x, "Windows");
    // Three running areas in square feet: all windows with an area, those that also state their
    // GlassLayers, and of these the ones that are not plain single glazing.
    double total = 0.0;
    double glazed_known = 0.0;
    double not_single = 0.0;
    int count = 0;
    int without_area = 0;
    for (int w = xml::child(x.t, list, "Window"); w != none;
         w = xml::next_named(x.t, w, "Window")) {
        ++count;
        double area = 0.0;
        // A window without a usable area cannot be weighted, so it adds to neither item. It stays
        // in `count` so that the message can tell "no windows" from windows without areas.
        if (!xml::number(x.t, xml::child(x.t, w, "Area"), area) || area <= 0.0) {
            ++without_area;
            continue;
        }
        total += area;
        const char* layers = xml::text(x.t, xml::child(x.t, w, "GlassLayers"));
        // Its area still counts towards item 12, but its glazing is unknown, so it stays out of
        // the share for item 5.
        if (*layers == '\0') {
            continue;
        }
        glazed_known += area;
        // A storm window over a single pane counts as double glazing.
        const bool storm = xml::child(x.t, w, "StormWindow") != none;
        if (!same(layers, "single-pane") || storm) {
            not_single += area;
        }
    }
    if (glazed_known > 0.0) {
        // The share is taken of the area whose glazing is known: 90 of 150 sq ft gives 60, even if
        // further windows do not state their layers. In that case the origin is marked as a rule.
        long percent = nearest_whole(100.0 * not_single / glazed_known);
        // The answer stops at 99, so a house with no single glazing at all is entered as 99 and
        // not 100.
        const bool held = percent > 99;
        percent = held ? 99 : percent;
        set_whole(x, 5, percent);
        origin(x, 5, held || glazed_known < total ? hpxml_source::rule : hpxml_source::given,
               "%.0f of %.0f sq ft of windows with two panes or more, or with a storm window%s",
               not_single, glazed_known, held ? ", held to 99" : "");
    } else {
        built_in(x, 5, count == 0 ? "no windows" : "no GlassLayers with an Area for any window");
    }

    // the model's window area for each code, from its wall area
    const double net = static_cast<double>(x.r.answers.square_feet) -
                       closed_room_square_feet * static_cast<double>(x.r.answers.unheated_rooms);
    // Written as a negated comparison so that a NaN fails too. The square root below needs a
    // positive area, and the unheated rooms can bring the net area to zero or less.
    if (total <= 0.0 || !(net > 0.0)) {
        if (total <= 0.0) {
            built_in(x, 12, count == 0 ? "no windows" : "no window has an Area");
        } else {
            built_in(x, 12, "no heated area to set the window area against");
        }
        return;
    }
    // The model's house is a square with 8 ft walls. For 1600 sq ft the side is 40 ft, the four
    // walls are 1280 sq ft, and that is 118.9 m2.
    const double wall = std::sqrt(net) * 4.0 * assumed_ceiling_feet * square_metres_per_square_foot;
    const double windows_m2 = total * square_metres_per_square_foot;
    int best = 1;
    // For those 118.9 m2 the codes stand for 6.0, 12.0 and 17.9 m2 of window. A total of 150 sq ft
    // is 13.9 m2, nearest to 12.0, so the answer is code 2. On a tie the smaller code stays.
    for (int code = 2; code <= 3; ++code) {
        const double at = code * 0.05 * wall + 0.1;
        const double best_at = best * 0.05 * wall + 0.1;
        if (std::fabs(at - windows_m2) < std::fabs(best_at - windows_m2)) {
            best = code;
        }
    }
    set_whole(x, 12, best);
    origin(x, 12, hpxml_source::rule,
           "%.0f sq ft of windows%s, nearest the model's %.0f sq ft for code %d", total,
           without_area > 0 ? " with an Area" : "",
           (best * 0.05 * wall + 0.1) / square_metres_per_square_foot, best);
}

// The heating system or heat pump that serves the largest share of the load.
struct heater {
    // `none` when the building has neither a heating system nor a heat pump; heating tests for
    // this before it reads the rest.
    int element;
    bool heat_pump;
    // Share of the load from 0 to 1. The search starts at -1, so a system stated to serve 0 is
    // still taken when it is the only one.
    double fraction;
};

heater main_heater(const reader& x) {
    const int e = xml::main_heater(x.t, x.details);
    if (e == none) {
        return {none, false, -1.0};
    }
    double fraction = 1.0;
    if (!xml::number(x.t, xml::child(x.t, e, "FractionHeatLoadServed"), fraction)) {
        fraction = 1.0;
    }
    return {e, same(x.t.elements[e].name, "HeatPump"), fraction};
}

// One row for each HPXML fuel name. The name is matched exactly and the first match is used, so a
// name should appear once.
struct fuel_rule {
    const char* fuel;
    // Item 7's code. It also indexes fuel_words, so a new code needs a word there.
    int code;
    bool same_thing;  // the survey's own fuel, not one mapped to it
};
// HPXML's heating fuels: natural gas, electricity and fuel oil are the
// survey's own; the other fuels bought by delivery (propane, kerosene, the
// other oils, wood, pellets, coal) are priced as oil; district steam and hot
// water as gas; the sun costs nothing.
const fuel_rule fuels[] = {
    {"natural gas", 2, true},
    {"electricity", 3, true},
    {"fuel oil", 4, true},
    {"fuel oil 1", 4, false},
    {"fuel oil 2", 4, false},
    {"fuel oil 4", 4, false},
    {"fuel oil 5/6", 4, false},
    {"diesel", 4, false},
    {"kerosene", 4, false},
    {"propane", 4, false},
    {"wood", 4, false},
    {"wood pellets", 4, false},
    {"coal", 4, false},
    {"anthracite coal", 4, false},
    {"bituminous coal", 4, false},
    {"coke", 4, false},
    {"district steam", 2, false},
    {"district hot water", 2, false},
    {"district chilled water", 2, false},
    {"renewable natural gas", 2, false},
    {"solar energy", 1, false},
};
// Indexed by item 7's code. Codes start at 1, so entry 0 is only a filler.
const char* const fuel_words[] = {"", "no cost", "gas", "electric", "oil"};

}  // namespace

int xml::fuel_code_of(const char* fuel) {
    for (const fuel_rule& f : fuels) {
        if (same(f.fuel, fuel)) {
            return f.code;
        }
    }
    return 0;
}

namespace {

// One row for each element name that HeatingSystemType may hold. A kind without a row gets the
// built-in answer, with its name in the message.
struct type_rule {
    const char* type;
    // Item 8's code, which also indexes type_words and so must stay within 1 to 5.
    int code;
    bool same_thing;
};
// HeatingSystemType's kinds.
const type_rule types[] = {
    {"Furnace", 5, true},      {"Boiler", 3, true},          {"ElectricResistance", 4, true},
    {"WallFurnace", 2, false}, {"FloorFurnace", 2, false},   {"DistrictSteam", 3, false},
    {"Stove", 1, false},       {"PortableHeater", 1, false}, {"FixedHeater", 1, false},
    {"SpaceHeater", 1, false}, {"Fireplace", 1, false},      {"SolarThermal", 1, false},
};
// Indexed by item 8's code, with a filler at 0 as in fuel_words.
const char* const type_words[] = {"",         "none",      "gravity air", "hot water or steam",
                                  "electric", "forced air"};

// The year of the document, from its creation date.
bool document_year_month(const reader& x, long& year, long& month) {
    const int created =
        xml::find(x.t, x.root, "XMLTransactionHeaderInformation/CreatedDateAndTime");
    const char* s = xml::text(x.t, created);
    int y = 0;
    int m = 0;
    // Only the start of the timestamp is read: "2023-05-17T09:00:00" gives 2023 and 5, and the
    // rest is ignored. On failure the caller's variables are left as they were.
    if (std::sscanf(s, "%4d-%2d", &y, &m) != 2 || m < 1 || m > 12) {
        return false;
    }
    year = y;
    month = m;
    return true;
}

// The HSPF (or HSPF2) a heat pump's rating may give, both bounds included:
// from below the oldest units' to above the best sold.
constexpr double hspf_lower = 5.0;
constexpr double hspf_upper = 20.0;

// The factor on the default heat pump's COPs that the heat pump `pump`'s
// AnnualHeatingEfficiency in HSPF or HSPF2 gives, into x.r; 1 (the
// defaults) where it has none or one that cannot be read, `words` saying
// which, for item 8's origin.
void heat_pump_rating_of(reader& x, int pump, char* words, std::size_t size) {
    x.r.heat_pump_cop_factor = 1.0;
    (void)std::snprintf(words, size, "the default COPs (no HSPF)");
    for (int e = xml::child(x.t, pump, "AnnualHeatingEfficiency"); e != none;
         e = xml::next_named(x.t, e, "AnnualHeatingEfficiency")) {
        const char* units = xml::text(x.t, xml::child(x.t, e, "Units"));
        const bool hspf2 = same(units, "HSPF2");
        if (!hspf2 && !same(units, "HSPF")) {
            continue;
        }
        const int value = xml::child(x.t, e, "Value");
        double rating = 0.0;
        // HSPF2 is read as 0.85 of the older rating
        const double scale = hspf2 ? 0.85 : 1.0;
        if (!xml::number(x.t, value, rating) || !(rating >= hspf_lower * scale) ||
            !(rating <= hspf_upper * scale)) {
            char shown[24];
            mark_cut(words, size,
                     std::snprintf(words, size,
                                   "the default COPs (%s \"%s\" is no rating from "
                                   "%g to %g)",
                                   units, cut_to(xml::text(x.t, value), 16, shown),
                                   hspf_lower * scale, hspf_upper * scale));
            return;
        }
        const double scop = hspf2 ? scop_of_hspf2(rating) : scop_of_hspf(rating);
        const double factor = cop_factor_for(default_heat_pump, scop);
        if (!(factor >= cop_factor_lower && factor <= cop_factor_upper)) {
            (void)std::snprintf(words, size, "the default COPs (%s %g is out of their reach)",
                                units, rating);
            return;
        }
        x.r.heat_pump_cop_factor = factor;
        (void)std::snprintf(words, size, "%s %g, its COPs times %.3f", units, rating, factor);
        return;
    }
}

// The economic items of a heat pump's rating, in economic_items: the six
// after the AFUE, in the order of heat_pump_rating's fields.
constexpr int rating_items = 6;
const economic_item& rating_item(int k) {
    return economic_items[economic_item_count - rating_items + k];
}

// The rating thermopt wrote into the heat pump `pump`'s extension
// (t:heat_pump, each of the six items by its name where it is not the
// default's), into `rating`. False where there is none, or where an item
// is no number in its range, `words` then saying which.
bool own_rating(const reader& x, int pump, heat_pump_rating& rating, char* words,
                std::size_t size) {
    words[0] = '\0';
    const int own = xml::own_child(x.t, xml::child(x.t, pump, "extension"), "heat_pump");
    if (own == none) {
        return false;
    }
    double* const fields[rating_items] = {&rating.cop47,     &rating.cop17,  &rating.cop5,
                                          &rating.capacity5, &rating.sizing, &rating.lockout};
    rating = default_heat_pump;
    for (int k = 0; k < rating_items; ++k) {
        const economic_item& item = rating_item(k);
        const int e = xml::own_child(x.t, own, item.field);
        if (e == none) {
            continue;  // the default's
        }
        double value = 0.0;
        if (!xml::number(x.t, e, value) || !economic_accepted(item, value)) {
            char shown[24];
            mark_cut(words, size,
                     std::snprintf(words, size, "thermopt's %s \"%s\" is no %s from %g to %g",
                                   item.field, cut_to(xml::text(x.t, e), 16, shown), item.words,
                                   item.lower, item.upper));
            return false;
        }
        *fields[k] = value;
    }
    return true;
}

// The factor on the default heat pump's COPs that gives a heat pump of the
// house (at a sizing of 1, as the house's own heat pump is priced) the
// seasonal COP `rating` has in heating zone `zone`: by bisection to the
// last bit, the seasonal COP rising with the factor. 1 for the default
// rating itself; the nearer end of the factors' range, and false, where
// none reaches it.
bool factor_in_zone(const heat_pump_rating& rating, int zone, double& factor) {
    const heat_pump_rating& d = default_heat_pump;
    if (rating.cop47 == d.cop47 && rating.cop17 == d.cop17 && rating.cop5 == d.cop5 &&
        rating.capacity5 == d.capacity5 && rating.sizing == d.sizing &&
        rating.lockout == d.lockout) {
        factor = 1.0;
        return true;
    }
    const double wanted = seasonal_cop(rating, *region_of_zone(zone));
    double low = cop_factor_lower;
    double high = cop_factor_upper;
    if (!(wanted >= installed_heat_pump_scop(low, zone))) {
        factor = low;
        return false;
    }
    if (!(wanted <= installed_heat_pump_scop(high, zone))) {
        factor = high;
        return false;
    }
    for (;;) {
        const double mid = (low + high) / 2.0;
        if (!(mid > low && mid < high)) {
            break;
        }
        (installed_heat_pump_scop(mid, zone) < wanted ? low : high) = mid;
    }
    // the end whose seasonal COP is the nearer
    factor = std::fabs(installed_heat_pump_scop(low, zone) - wanted) <
                     std::fabs(installed_heat_pump_scop(high, zone) - wanted)
                 ? low
                 : high;
    return true;
}

// "heat pump ID" or "system ID" for the heater `h`, as the lines name it.
void heater_name(const reader& x, const heater& h, char* which, std::size_t size) {
    const char* id = xml::text(x.t, none);
    const int system = xml::child(x.t, h.element, "SystemIdentifier");
    if (system != none && x.t.elements[system].id != nullptr) {
        id = x.t.elements[system].id;
    }
    mark_cut(which, size,
             std::snprintf(which, size, "%s%s%s", h.heat_pump ? "heat pump" : "system",
                           *id != '\0' ? " " : "", id));
}

// Items 7 to 10: the heating system.
void heating(reader& x) {
    const heater h = main_heater(x);
    if (h.element == none) {
        for (int item = 7; item <= 10; ++item) {
            built_in(x, item, "no HeatingSystem or HeatPump");
        }
        return;
    }
    char which[96];
    heater_name(x, h, which, sizeof which);

    // 7: fuel
    x.r.heat_pump = h.heat_pump;
    if (h.heat_pump) {
        set_whole(x, 7, 3);
        origin(x, 7, hpxml_source::given, "%s: a heat pump, electric", which);
    } else {
        const char* fuel = xml::text(x.t, xml::child(x.t, h.element, "HeatingSystemFuel"));
        const fuel_rule* found = nullptr;
        for (const fuel_rule& f : fuels) {
            found = found == nullptr && same(f.fuel, fuel) ? &f : found;
        }
        const int extension = xml::child(x.t, h.element, "extension");
        const bool no_cost =
            same(fuel, "other") &&
            same(xml::text(x.t, xml::own_child(x.t, extension, xml::no_cost_fuel)), "true");
        if (no_cost) {
            set_whole(x, 7, 1);
            origin(x, 7, hpxml_source::given,
                   "%s: HeatingSystemFuel \"other\", thermopt's fuel that costs nothing", which);
        } else if (found != nullptr) {
            set_whole(x, 7, found->code);
            // the gallons of the bills are of the fuel the document names
            x.r.delivered_fuel = same(found->fuel, "propane")    ? 1
                                 : same(found->fuel, "kerosene") ? 2
                                                                 : 0;
            origin(x, 7, found->same_thing ? hpxml_source::given : hpxml_source::rule,
                   "%s: HeatingSystemFuel \"%s\"%s%s", which, fuel, found->same_thing ? "" : " as ",
                   found->same_thing ? "" : fuel_words[found->code]);
        } else if (*fuel == '\0') {
            built_in(x, 7, "%s has no HeatingSystemFuel", which);
        } else {
            char shown[48];
            built_in(x, 7, "%s: HeatingSystemFuel \"%s\" has no rule", which,
                     cut_to(fuel, 40, shown));
        }
    }

    // 8: kind of furnace
    if (h.heat_pump) {
        char rated[96];
        heat_pump_rating_of(x, h.element, rated, sizeof rated);
        set_whole(x, 8, 4);
        // a heat pump thermopt installed: its rating in thermopt's
        // extension before its HSPF, priced once the zone is read
        char why[120];
        x.own_rated = own_rating(x, h.element, x.own, why, sizeof why);
        if (why[0] != '\0') {
            origin(x, 8, hpxml_source::rule, "%s: a heat pump, as electric heat at %s (%s)", which,
                   rated, why);
        } else {
            origin(x, 8, hpxml_source::rule, "%s: a heat pump, as electric heat at %s", which,
                   rated);
        }
    } else {
        const int type = xml::child(x.t, h.element, "HeatingSystemType");
        const int kind = type != none ? x.t.elements[type].first_child : none;
        const char* name = kind != none ? x.t.elements[kind].name : "";
        const type_rule* found = nullptr;
        for (const type_rule& r : types) {
            found = found == nullptr && same(r.type, name) ? &r : found;
        }
        if (found != nullptr) {
            set_whole(x, 8, found->code);
            origin(x, 8, found->same_thing ? hpxml_source::given : hpxml_source::rule,
                   "%s: HeatingSystemType %s%s%s", which, name, found->same_thing ? "" : " as ",
                   found->same_thing ? "" : type_words[found->code]);
        } else if (*name == '\0') {
            built_in(x, 8, "%s has no HeatingSystemType", which);
        } else {
            char shown[48];
            built_in(x, 8, "%s: HeatingSystemType %s has no rule", which, cut_to(name, 40, shown));
        }
    }

    // 9 and 10: age and tune-up, against the document's own date
    long year = 0;
    long month = 0;
    const bool dated = document_year_month(x, year, month);
    double installed = 0.0;
    const int installed_element = xml::child(x.t, h.element, "YearInstalled");
    if (!xml::number(x.t, installed_element, installed)) {
        char missing[128];
        mark_cut(missing, sizeof missing,
                 std::snprintf(missing, sizeof missing, "%s has no YearInstalled", which));
        unread_number(x, 9, installed_element, "YearInstalled", missing);
    } else if (!dated) {
        built_in(x, 9, "no CreatedDateAndTime to count the age of %s from", which);
    } else {
        const long age = year - nearest_whole(installed);
        set_whole(x, 9, age <= 15 ? 1 : age <= 25 ? 2 : 3);
        origin(x, 9, age < 0 ? hpxml_source::rule : hpxml_source::given,
               "%s: YearInstalled %ld, %ld years before the document's %ld%s", which,
               nearest_whole(installed), age, year, age < 0 ? " (after it: as new)" : "");
    }
    int tune = xml::find(x.t, h.element, "HVACMaintenance/TuneAndRepairYearMonth");
    if (tune == none) {
        tune = xml::find(x.t, x.details, "Systems/HVAC/HVACMaintenance/TuneAndRepairYearMonth");
    }
    int tune_year = 0;
    int tune_month = 0;
    if (tune == none) {
        built_in(x, 10, "no HVACMaintenance/TuneAndRepairYearMonth");
    } else if (std::sscanf(xml::text(x.t, tune), "%4d-%2d", &tune_year, &tune_month) != 2 ||
               tune_month < 1 || tune_month > 12) {
        char shown[24];
        built_in(x, 10, "TuneAndRepairYearMonth \"%s\" is no year and month",
                 cut_to(xml::text(x.t, tune), 20, shown));
    } else if (!dated) {
        built_in(x, 10, "no CreatedDateAndTime to count the tune-up from");
    } else {
        const long months = (year * 12 + month) - (tune_year * 12L + tune_month);
        set_whole(x, 10, months <= 24 ? 2 : 1);
        origin(x, 10, hpxml_source::given,
               "TuneAndRepairYearMonth %s, %ld months before the document", xml::text(x.t, tune),
               months);
    }
}

// Item 11: a blower-door figure at 50 Pa, else the leakiness in words.
struct leakiness_rule {
    const char* words;
    int drafts;
};
const leakiness_rule leakiness[] = {
    {"very tight", 1}, {"tight", 1}, {"average", 2}, {"leaky", 3}, {"very leaky", 4},
};

// Each limit belongs to the leakier class: 4.9 air changes is code 1 and 5.0 is code 2.
int drafts_of_ach50(double ach) { return ach < 5.0 ? 1 : ach < 10.0 ? 2 : ach < 15.0 ? 3 : 4; }

void drafts(reader& x) {
    const int list = enclosure_list(x, "AirInfiltration");
    const int construction = xml::find(x.t, x.details, "BuildingSummary/BuildingConstruction");
    int described = none;
    for (int m = xml::child(x.t, list, "AirInfiltrationMeasurement"); m != none;
         m = xml::next_named(x.t, m, "AirInfiltrationMeasurement")) {
        if (described == none) {
            described = xml::child(x.t, m, "LeakinessDescription");
        }
        double pressure = 0.0;
        double leakage = 0.0;
        const int air = xml::child(x.t, m, "BuildingAirLeakage");
        const char* unit = xml::text(x.t, xml::child(x.t, air, "UnitofMeasure"));
        if (!xml::number(x.t, xml::child(x.t, m, "HousePressure"), pressure) ||
            std::fabs(pressure - 50.0) > 0.5 ||
            !xml::number(x.t, xml::child(x.t, air, "AirLeakage"), leakage) || leakage < 0.0) {
            continue;
        }
        // thermopt's own figure for a surveyed rating is no blower door's
        const bool modelled = same(
            xml::text(x.t,
                      xml::own_child(x.t, xml::child(x.t, m, "extension"), xml::modelled_leakage)),
            "true");
        if (same(unit, "ACH")) {
            x.r.drafts_measured = !modelled;
            set_whole(x, 11, drafts_of_ach50(leakage));
            origin(x, 11, hpxml_source::rule, "%.1f air changes an hour at 50 Pa%s", leakage,
                   modelled ? ", thermopt's figure for a surveyed rating" : "");
            return;
        }
        if (!same(unit, "CFM")) {
            continue;
        }
        double volume = 0.0;
        const char* whence = "InfiltrationVolume";
        if (!xml::number(x.t, xml::child(x.t, m, "InfiltrationVolume"), volume) || volume <= 0.0) {
            whence = "ConditionedBuildingVolume";
            if (!xml::number(x.t, xml::child(x.t, construction, "ConditionedBuildingVolume"),
                             volume) ||
                volume <= 0.0) {
                double area = 0.0;
                whence = "ConditionedFloorArea times 8 ft";
                if (!xml::number(x.t, xml::child(x.t, construction, "ConditionedFloorArea"),
                                 area) ||
                    area <= 0.0) {
                    // no volume or area in the document: the answers' heated area
                    area = x.r.answers.square_feet;
                    whence = "the answers' heated square feet times 8 ft";
                }
                if (!(area > 0.0)) {
                    continue;
                }
                volume = area * assumed_ceiling_feet;
            }
        }
        const double ach = leakage * 60.0 / volume;
        x.r.drafts_measured = !modelled;
        set_whole(x, 11, drafts_of_ach50(ach));
        origin(x, 11, hpxml_source::rule, "%.0f CFM at 50 Pa over %.0f cu ft (%s): %.1f ACH50",
               leakage, volume, whence, ach);
        return;
    }
    const char* words = xml::text(x.t, described);
    for (const leakiness_rule& l : leakiness) {
        if (same(l.words, words)) {
            set_whole(x, 11, l.drafts);
            origin(x, 11, hpxml_source::rule, "leakiness \"%s\"", words);
            return;
        }
    }
    if (*words != '\0') {
        char shown[48];
        built_in(x, 11, "leakiness \"%s\" has no rule", cut_to(words, 40, shown));
    } else {
        built_in(x, 11, "no blower-door figure at 50 Pa or LeakinessDescription");
    }
}

// Item 13: the heated floor area; item 16: the stories.
void floor_area_and_stories(reader& x) {
    const int construction = xml::find(x.t, x.details, "BuildingSummary/BuildingConstruction");
    const int area_element = xml::child(x.t, construction, "ConditionedFloorArea");
    double area = 0.0;
    if (xml::number(x.t, area_element, area)) {
        set_whole(x, 13, nearest_whole(area));
        // A text such as 1600.0 still counts as a whole figure, so its answer is marked as given.
        const bool whole = std::fabs(area - std::floor(area)) < 1e-9;
        origin(x, 13, whole ? hpxml_source::given : hpxml_source::rule, "ConditionedFloorArea %s%s",
               xml::text(x.t, area_element), whole ? "" : ", rounded");
    } else {
        unread_number(x, 13, area_element, "ConditionedFloorArea", "no ConditionedFloorArea");
    }
    const int floors = xml::child(x.t, construction, "NumberofConditionedFloorsAboveGrade");
    double stories = 0.0;
    if (xml::number(x.t, floors, stories)) {
        // Stories keep their fraction, so 1.5 stays 1.5. The limits come before the conversion
        // because a double too large for a float has no defined result.
        x.r.answers.story_height = static_cast<float>(stories > far_beyond    ? far_beyond
                                                      : stories < -far_beyond ? -far_beyond
                                                                              : stories);
        origin(x, 16, hpxml_source::given, "NumberofConditionedFloorsAboveGrade %s",
               xml::text(x.t, floors));
    } else {
        unread_number(x, 16, floors, "NumberofConditionedFloorsAboveGrade",
                      "no NumberofConditionedFloorsAboveGrade");
    }
}

// Item 15: the floors over unconditioned basements and crawlspaces.
void floor_insulation(reader& x) {
    const int list = enclosure_list(x, "Foundations");
    surfaces s = {};
    // Only used for wording: it tells a house with no unheated space below from one whose floors
    // have no R-value.
    int over_unheated = 0;
    for (int f = xml::child(x.t, list, "Foundation"); f != none;
         f = xml::next_named(x.t, f, "Foundation")) {
        const int type = xml::child(x.t, f, "FoundationType");
        const int basement = xml::child(x.t, type, "Basement");
        // A basement that does not say it is conditioned counts as unheated. A slab has neither
        // element, so such a foundation is passed over.
        const bool unheated =
            xml::child(x.t, type, "Crawlspace") != none ||
            (basement != none &&
             !same(xml::text(x.t, xml::child(x.t, basement, "Conditioned")), "true"));
        if (!unheated) {
            continue;
        }
        ++over_unheated;
        if (x.version == 2) {
            // In version 2 the floors lie inside the foundation, so no references need to be
            // looked up.
            for (int floor = xml::child(x.t, f, "FrameFloor"); floor != none;
                 floor = xml::next_named(x.t, floor, "FrameFloor")) {
                add_surface(x, s, floor, xml::child(x.t, floor, "Insulation"), bare_floor);
            }
        } else {
            add_named_floors(x, s, f, x.version == 3 ? "AttachedToFrameFloor" : "AttachedToFloor",
                             false, bare_floor);
        }
    }
    if (s.count == 0) {
        built_in(x, 15,
                 over_unheated == 0 ? "no unconditioned basement or crawlspace"
                                    : "no R-value for the floor over the basement or crawlspace");
        return;
    }
    const combination c = combine(s, bare_floor);
    // The combined R-value is turned back to metric for the threshold of 1.25, about R-7.1. R-11
    // is 1.94 and counts as insulated; R-5 is 0.88 and does not.
    const bool insulated = c.r * metric_per_us_r >= insulated_floor_from;
    set_whole(x, 15, insulated ? 1 : 2);
    origin(x, 15, hpxml_source::rule, "R-%.1f%s over unheated space: %s (insulated from R-%.1f)",
           c.r, s.count > 1 ? " combined by area and U-value" : "", insulated ? "yes" : "no",
           insulated_floor_from / metric_per_us_r);
}

// Item 17: the heating zone, from the latest IECC zone or the state.
struct state_zone {
    const char* state;
    int zone;
    int degree_days;  // typical heating degree days where the state is split or not on screen 3
};
// Screen 3's lists where a state is listed whole; the rest by the heating
// degree days (65 F base) of its largest city, about as NOAA's 1991-2020
// normals give them, nearest of the zones' 7300, 6100, 5000, 4000, 3000, 2000.
const state_zone states[] = {
    {"ND", 1, 0},    {"ME", 1, 0},    {"MT", 1, 0},    {"NY", 2, 0},    {"MA", 2, 0},
    {"NH", 2, 0},    {"RI", 2, 0},    {"CT", 2, 0},    {"OH", 2, 0},    {"MI", 2, 0},
    {"IN", 2, 0},    {"IL", 2, 0},    {"NJ", 2, 0},    {"WI", 2, 0},    {"IA", 2, 0},
    {"SD", 2, 0},    {"NE", 2, 0},    {"CO", 2, 0},    {"UT", 2, 0},    {"NV", 2, 0},
    {"KY", 2, 0},    {"OR", 3, 0},    {"WA", 3, 0},    {"ID", 3, 0},    {"NM", 3, 0},
    {"PA", 4, 0},    {"WV", 4, 0},    {"TN", 4, 0},    {"MO", 4, 0},    {"KS", 4, 0},
    {"VA", 5, 0},    {"AR", 5, 0},    {"OK", 5, 0},    {"TX", 5, 0},    {"LA", 5, 0},
    {"SC", 6, 0},    {"GA", 6, 0},    {"AL", 6, 0},    {"MS", 6, 0},    {"MN", 1, 7300},
    {"VT", 1, 7300}, {"NC", 5, 3200}, {"AZ", 6, 900},  {"CA", 6, 1200}, {"AK", 1, 10000},
    {"DE", 3, 4600}, {"DC", 4, 3900}, {"FL", 6, 1300}, {"HI", 6, 0},    {"MD", 3, 4600},
    {"WY", 1, 7200},
};
// IECC zones 1 to 8 by the middle of their heating degree days.
const int iecc_zones[] = {0, 6, 6, 5, 4, 2, 1, 1, 1};

void heating_zone(reader& x) {
    const int zones = xml::child(x.t, x.details, "ClimateandRiskZones");
    int latest = none;
    // Below zero so that a zone without a year, which counts as year 0, can still be chosen. Of
    // zones with the same year the first is used.
    double latest_year = -1.0;
    for (int z = xml::child(x.t, zones, "ClimateZoneIECC"); z != none;
         z = xml::next_named(x.t, z, "ClimateZoneIECC")) {
        double year = 0.0;
        if (!xml::number(x.t, xml::child(x.t, z, "Year"), year)) {
            year = 0.0;
        }
        const char* zone = xml::text(x.t, xml::child(x.t, z, "ClimateZone"));
        // The test on the first character accepts zones with a moisture letter, such as "5A". It
        // is also what keeps the index into iecc_zones within 1 to 8.
        if (zone[0] >= '1' && zone[0] <= '8' && year > latest_year) {
            latest = z;
            latest_year = year;
        }
    }
    if (latest != none) {
        const char* zone = xml::text(x.t, xml::child(x.t, latest, "ClimateZone"));
        // Zone "5A" reads entry 5 and gives heating zone 2; the letter has no effect.
        set_whole(x, 17, iecc_zones[zone[0] - '0']);
        origin(x, 17, hpxml_source::rule, "IECC %.0f climate zone %s", latest_year, zone);
        return;
    }
    const char* state = xml::text(x.t, xml::find(x.t, x.building, "Site/Address/StateCode"));
    for (const state_zone& s : states) {
        if (same(s.state, state)) {
            set_whole(x, 17, s.zone);
            // A zero normally marks a state taken from screen 3's list. For Hawaii it is an actual
            // figure, so without the exception its origin would be worded as if screen 3 listed
            // it.
            if (s.degree_days == 0 && !same(s.state, "HI")) {
                origin(x, 17, hpxml_source::rule, "StateCode %s, as screen 3 lists it", state);
            } else {
                origin(x, 17, hpxml_source::rule, "StateCode %s, about %d heating degree days",
                       state, s.degree_days);
            }
            return;
        }
    }
    if (*state != '\0') {
        char shown[12];
        built_in(x, 17, "StateCode %s has no zone, and no IECC climate zone",
                 cut_to(state, 8, shown));
    } else {
        built_in(x, 17, "no IECC climate zone or StateCode");
    }
}

// The building's weather station, in its bills' station: the one whose Use
// is billing analysis, else the first. Its typical-year file is an EPW or
// TMY file named in its extension (EPWFilePath, or any text ending in
// .epw, .tm2, .tm3 or .tmy).
void weather_station(reader& x) {
    const int zones = xml::child(x.t, x.details, "ClimateandRiskZones");
    int chosen = xml::child(x.t, zones, "WeatherStation");
    for (int w = chosen; w != none; w = xml::next_named(x.t, w, "WeatherStation")) {
        if (same(xml::text(x.t, xml::child(x.t, w, "Use")), "billing analysis")) {
            chosen = w;
            break;
        }
    }
    if (chosen == none) {
        return;
    }
    const char* file = nullptr;
    const int extension = xml::child(x.t, chosen, "extension");
    for (int e = extension != none ? x.t.elements[extension].first_child : none;
         e != none && file == nullptr; e = x.t.elements[e].next_sibling) {
        const char* text = x.t.elements[e].text;
        const std::size_t n = std::strlen(text);
        bool weather_file = std::strcmp(x.t.elements[e].name, "EPWFilePath") == 0;
        for (const char* ending : {".epw", ".tm2", ".tm3", ".tmy"}) {
            weather_file = weather_file || (n > 4 && strcasecmp(text + n - 4, ending) == 0);
        }
        file = weather_file && n > 0 ? text : nullptr;
    }
    name_bill_station(xml::text(x.t, xml::child(x.t, chosen, "Name")),
                      xml::text(x.t, xml::child(x.t, chosen, "WBAN")),
                      xml::text(x.t, xml::child(x.t, chosen, "Type")), file, x.r.bills.station);
}

// The building to read: the one named, or the first single-family detached,
// else the first single-family attached one.
const char* facility_of(const reader& x, int building) {
    // Empty for a building that states no type, which choose_building counts on to tell unlabelled
    // buildings from those of another kind.
    return xml::text(x.t, xml::find(x.t, building,
                                    "BuildingDetails/BuildingSummary/BuildingConstruction/"
                                    "ResidentialFacilityType"));
}

const char* id_of(const reader& x, int building) {
    const int id = xml::child(x.t, building, "BuildingID");
    // Returns an empty text instead of null, so callers can compare and print the result directly.
    return id != none && x.t.elements[id].id != nullptr ? x.t.elements[id].id : "";
}

__attribute__((format(printf, 3, 4))) bool fail(hpxml_reading& r, long line, const char* format,
                                                ...) {
    // Returning false lets a caller record the error and leave in a single statement. A line of 0
    // goes with an error that has no place in the document.
    r.ok = false;
    r.error_line = line;
    va_list args;
    va_start(args, format);
    mark_cut(r.error, sizeof r.error, std::vsnprintf(r.error, sizeof r.error, format, args));
    va_end(args);
    one_line(r.error);
    return false;
}

// The ids of every building, for a message: whole entries as long as they
// fit, then how many more there are.
void list_buildings(const reader& x, char* out, std::size_t size, bool with_type) {
    // Room held back for the closing count while further entries may follow. `size` must be larger
    // than this, because the subtraction below is unsigned.
    constexpr std::size_t more_room = 24;  // ", and 1048576 more"
    // The buildings are counted first because each entry must know whether others come after it
    // and, with that, how much room it may use.
    int total = 0;
    for (int b = xml::child(x.t, x.root, "Building"); b != none;
         b = xml::next_named(x.t, b, "Building")) {
        ++total;
    }
    std::size_t used = 0;
    int listed = 0;
    out[0] = '\0';
    for (int b = xml::child(x.t, x.root, "Building"); b != none;
         b = xml::next_named(x.t, b, "Building")) {
        const char* facility = facility_of(x, b);
        char id[48];
        char type[48];
        char entry[112];
        const int n = std::snprintf(
            entry, sizeof entry, "%s%s%s%s%s", listed > 0 ? ", " : "",
            cut_to(*id_of(x, b) != '\0' ? id_of(x, b) : "(no id)", 40, id), with_type ? " (" : "",
            with_type ? cut_to(*facility != '\0' ? facility : "no type", 40, type) : "",
            with_type ? ")" : "");
        // Only the last entry may use the whole buffer. With 160 bytes the others must end within
        // 136, so the count of those left out always fits.
        const std::size_t room = listed + 1 < total ? size - more_room : size;
        if (n < 0 || used + static_cast<std::size_t>(n) >= room) {
            break;
        }
        // The copy includes the terminating zero, so `out` is a complete string after each entry
        // and stopping early needs no repair.
        std::memcpy(out + used, entry, static_cast<std::size_t>(n) + 1);
        used += static_cast<std::size_t>(n);
        ++listed;
    }
    if (listed < total) {
        (void)std::snprintf(out + used, size - used, "%s%d more", listed > 0 ? ", and " : "",
                            total - listed);
    }
}

// How a building is shown in a message: its id, or "(no id)".
const char* shown_id(const reader& x, int building) {
    return *id_of(x, building) != '\0' ? id_of(x, building) : "(no id)";
}

// The order of preference is the id asked for, the first detached house, the first attached one,
// then a building without a type if no building states one. On success the reader's building,
// details and enclosure are set; on failure the reading holds the error and nothing may be mapped.
bool choose_building(reader& x, const char* wanted) {
    int count = 0;
    // A single stated type of another kind, an apartment say, is enough to rule out guessing
    // below: the document does label its buildings, and none of them fits.
    int typed = 0;  // buildings that state their type
    int detached = none;
    int attached = none;
    int named = none;
    int audited = none;
    for (int b = xml::child(x.t, x.root, "Building"); b != none;
         b = xml::next_named(x.t, b, "Building")) {
        ++count;
        const char* facility = facility_of(x, b);
        typed += *facility != '\0' ? 1 : 0;
        if (detached == none && same(facility, "single-family detached")) {
            detached = b;
        }
        if (attached == none && same(facility, "single-family attached")) {
            attached = b;
        }
        if (named == none && wanted != nullptr && same(id_of(x, b), wanted)) {
            named = b;
        }
        if (audited == none &&
            same(xml::text(x.t, xml::find(x.t, b, "ProjectStatus/EventType")), "audit")) {
            audited = b;
        }
    }
    // Has to come before the line number is taken below, which uses the first Building as an
    // index.
    if (count == 0) {
        return fail(x.r, x.t.elements[x.root].line, "the document has no Building");
    }
    // a refusal points at the first building
    const long first_line = x.t.elements[xml::child(x.t, x.root, "Building")].line;
    char ids[160];  // with the words around it, within a reading's error
    // An id that was asked for is never replaced by another building. If it is missing, the call
    // fails and lists the ids there are.
    if (wanted != nullptr) {
        if (named == none) {
            list_buildings(x, ids, sizeof ids, false);
            char shown[64];
            x.r.no_building = true;
            return fail(x.r, first_line,
                        "no building has the id '%s' (the document has %s); one can be named by "
                        "its id",
                        cut_to(wanted, 60, shown), ids);
        }
        x.building = named;
    } else if (detached != none) {
        x.building = detached;
        if (count > 1) {
            mark_cut(x.r.building_choice, sizeof x.r.building_choice,
                     std::snprintf(x.r.building_choice, sizeof x.r.building_choice,
                                   "the first single-family detached one of %d buildings", count));
        }
    } else if (attached != none) {
        x.building = attached;
        if (count > 1) {
            mark_cut(x.r.building_choice, sizeof x.r.building_choice,
                     std::snprintf(x.r.building_choice, sizeof x.r.building_choice,
                                   "the first single-family attached one of %d buildings (none is "
                                   "detached)",
                                   count));
        }
    } else if (typed == 0 && (audited != none || count == 1)) {
        // no building says what it is: the audited one, or the only one
        x.building = audited != none ? audited : xml::child(x.t, x.root, "Building");
        mark_cut(
            x.r.building_choice, sizeof x.r.building_choice,
            std::snprintf(x.r.building_choice, sizeof x.r.building_choice, "%s",
                          audited == none ? "the only building, which states no type"
                          : count == 1 ? "the only building, whose EventType is audit; it states "
                                         "no type"
                                       : "the first whose EventType is audit; no building states "
                                         "its type"));
    } else {
        list_buildings(x, ids, sizeof ids, true);
        x.r.no_building = true;
        return fail(x.r, first_line,
                    "no building is a single-family detached or attached house: %s; one can be "
                    "named by its id",
                    ids);
    }
    // Counts the siblings ahead of the chosen building, so the first has index 0. This relies on
    // read_hpxml having cleared the reading.
    for (int b = xml::child(x.t, x.root, "Building"); b != x.building;
         b = xml::next_named(x.t, b, "Building")) {
        ++x.r.building_index;
    }
    mark_cut(x.r.building_id, sizeof x.r.building_id,
             std::snprintf(x.r.building_id, sizeof x.r.building_id, "%s", id_of(x, x.building)));
    one_line(x.r.building_id);
    x.details = xml::child(x.t, x.building, "BuildingDetails");
    // Every item but the state code and the bills lies below BuildingDetails, so a building
    // without it is an error rather than seventeen built-in answers.
    if (x.details == none) {
        char shown[48];
        return fail(x.r, x.t.elements[x.building].line, "building %s has no BuildingDetails",
                    cut_to(shown_id(x, x.building), 40, shown));
    }
    x.enclosure = xml::child(x.t, x.details, "Enclosure");
    return true;
}

// A dateTime's day and the seconds past its midnight: YYYY-MM-DD, then
// Thh:mm:ss with an optional fraction and an optional zone (Z or +hh:mm),
// which is ignored: the clock date as written is the day. A bare date is
// taken as its midnight. False for anything else.
bool bill_day(const char* text, long& day, long& seconds) {
    seconds = 0;
    if (std::strlen(text) < 10 || !read_bill_date(text, 10, day)) {
        return false;
    }
    const char* at = text + 10;
    if (*at == '\0') {
        return true;
    }
    const auto two = [&](int most, long& value) {
        if (at[0] < '0' || at[0] > '9' || at[1] < '0' || at[1] > '9') {
            return false;
        }
        value = (at[0] - '0') * 10 + (at[1] - '0');
        at += 2;
        return value <= most;
    };
    long h = 0;
    long m = 0;
    long s = 0;
    if (*at++ != 'T' || !two(24, h) || *at++ != ':' || !two(59, m) || *at++ != ':' || !two(60, s)) {
        return false;
    }
    if (*at == '.') {
        ++at;
        if (*at < '0' || *at > '9') {
            return false;
        }
        while (*at >= '0' && *at <= '9') {
            ++at;
        }
    }
    if (h == 24 && (m != 0 || s != 0)) {
        return false;
    }
    if (*at == 'Z') {
        ++at;
    } else if (*at == '+' || *at == '-') {
        ++at;
        long zone_h = 0;
        long zone_m = 0;
        if (!two(14, zone_h) || *at++ != ':' || !two(59, zone_m)) {
            return false;
        }
    }
    seconds = h * 3600 + m * 60 + s;
    return *at == '\0';
}

// The bill fuel of an HPXML FuelType, or -1 for one whose bills are not
// read (with its words in `unread` where it is named).
int bill_fuel_of(const char* type) {
    const struct {
        const char* name;
        bill_fuel fuel;
    } fuel_types[] = {
        {"natural gas", bill_fuel::gas},
        {"renewable natural gas", bill_fuel::gas},
        {"electricity", bill_fuel::electricity},
        {"renewable electricity", bill_fuel::electricity},
        {"fuel oil", bill_fuel::oil},
        {"fuel oil 1", bill_fuel::oil},
        {"fuel oil 2", bill_fuel::oil},
        {"fuel oil 4", bill_fuel::oil},
        {"fuel oil 5/6", bill_fuel::oil},
        {"propane", bill_fuel::propane},
        {"kerosene", bill_fuel::kerosene},
    };
    for (const auto& f : fuel_types) {
        if (same(f.name, type)) {
            return static_cast<int>(f.fuel);
        }
    }
    return -1;
}

// The building's bills of every fuel: each ConsumptionDetail of the
// Consumption whose BuildingID names the building (or that names none), a
// bill of its ConsumptionInfo's fuel and unit. An EndDateTime within a
// minute of its midnight is that midnight; one later in the day covers its
// day. Degree days and an estimated read come from thermopt's extension on
// the ConsumptionDetail where it carries them, an estimated read also from
// its ReadingType. A bill that cannot be read is named, by its element's
// line, in the bills' `unread`; bills of a fuel or unit that is not read
// (wood, pellets, coal, ...) are named in bills_skipped.
void consumption(reader& x) {
    const char* building = id_of(x, x.building);
    bill_set& bills = x.r.bills;
    const auto refuse = [&](long line, const char* what, const char* shown) {
        bills.unread.line = line;
        (void)std::snprintf(bills.unread.words, sizeof bills.unread.words, "%s \"%.40s\"", what,
                            shown);
        one_line(bills.unread.words);
        x.r.bills_error_line = line;
        (void)std::snprintf(x.r.bills_error, sizeof x.r.bills_error, "%s", bills.unread.words);
    };
    const auto skip = [&](const char* what) {
        if (std::strstr(x.r.bills_skipped, what) == nullptr) {
            const std::size_t used = std::strlen(x.r.bills_skipped);
            (void)std::snprintf(x.r.bills_skipped + used, sizeof x.r.bills_skipped - used, "%s%s",
                                used == 0 ? "" : "; ", what);
            one_line(x.r.bills_skipped);
        }
    };
    // the Consumptions of the building: named by its idref (or by an id, as
    // thermopt 1.3 wrote it), or naming none
    const auto of_building = [&](int c) {
        const int id = xml::child(x.t, c, "BuildingID");
        const char* ref = id == none                          ? nullptr
                          : x.t.elements[id].idref != nullptr ? x.t.elements[id].idref
                                                              : x.t.elements[id].id;
        return id == none || (ref != nullptr && std::strcmp(ref, building) == 0);
    };
    // one that thermopt wrote holds every bill its audit was calibrated to,
    // the document's own among them: where there is one, it alone is read
    int own = none;
    for (int c = xml::child(x.t, x.root, "Consumption"); c != none && own == none;
         c = xml::next_named(x.t, c, "Consumption")) {
        own =
            of_building(c) && xml::own_child(x.t, xml::child(x.t, c, "extension"), "bills") != none
                ? c
                : none;
    }
    for (int c = xml::child(x.t, x.root, "Consumption"); c != none;
         c = xml::next_named(x.t, c, "Consumption")) {
        if (!of_building(c) || (own != none && c != own)) {
            continue;
        }
        const int details = xml::child(x.t, c, "ConsumptionDetails");
        for (int info = xml::child(x.t, details, "ConsumptionInfo"); info != none;
             info = xml::next_named(x.t, info, "ConsumptionInfo")) {
            const int energy = xml::find(x.t, info, "ConsumptionType/Energy");
            if (energy == none || xml::child(x.t, info, "ConsumptionDetail") == none) {
                continue;  // water, or no bills
            }
            const char* type = xml::text(x.t, xml::child(x.t, energy, "FuelType"));
            const int fuel = bill_fuel_of(type);
            const int unit_element = xml::child(x.t, energy, "UnitofMeasure");
            const char* unit_name = xml::text(x.t, unit_element);
            char what[96];
            if (fuel < 0) {
                (void)std::snprintf(what, sizeof what, "bills of %.40s are not read",
                                    *type != '\0' ? type : "no FuelType");
                skip(what);
                continue;
            }
            x.r.bills_found = true;
            const int unit =
                find_bill_unit(unit_name, std::strlen(unit_name), static_cast<bill_fuel>(fuel));
            if (unit < 0) {
                const char* unread = unread_bill_unit(unit_name, std::strlen(unit_name));
                if (unread != nullptr) {
                    (void)std::snprintf(what, sizeof what, "bills of %s are not read", unread);
                    skip(what);
                    continue;
                }
                (void)std::snprintf(what, sizeof what, "the UnitofMeasure is not a unit of %s:",
                                    bill_fuel_words[fuel]);
                refuse(unit_element != none ? x.t.elements[unit_element].line
                                            : x.t.elements[energy].line,
                       what, unit_name);
                return;
            }
            for (int d = xml::child(x.t, info, "ConsumptionDetail"); d != none;
                 d = xml::next_named(x.t, d, "ConsumptionDetail")) {
                const long line = x.t.elements[d].line;
                const auto line_of = [&](int e) { return e != none ? x.t.elements[e].line : line; };
                if (bills.count == bills_capacity) {
                    refuse(line, "more bills than a house takes, from", "ConsumptionDetail");
                    return;
                }
                bill& b = bills.bills[bills.count];
                b = {0, 0, 0.0, unit, std::nan(""), false, line, true};
                const int start = xml::child(x.t, d, "StartDateTime");
                const int end = xml::child(x.t, d, "EndDateTime");
                long start_seconds = 0;
                long end_seconds = 0;
                if (!bill_day(xml::text(x.t, start), b.start, start_seconds)) {
                    refuse(line_of(start),
                           "the bill's StartDateTime is no date:", xml::text(x.t, start));
                    return;
                }
                if (!bill_day(xml::text(x.t, end), b.end, end_seconds)) {
                    refuse(line_of(end), "the bill's EndDateTime is no date:", xml::text(x.t, end));
                    return;
                }
                // the bill covers the days up to the instant it ends: a
                // minute past midnight is still that midnight
                b.end += end_seconds >= 60 ? 1 : 0;
                int value = xml::child(x.t, d, "Consumption");
                value = value != none ? value : xml::child(x.t, d, "Value");
                if (!xml::number(x.t, value, b.quantity)) {
                    refuse(line_of(value),
                           "the bill's Consumption is no number:", xml::text(x.t, value));
                    return;
                }
                const char* reading = xml::text(x.t, xml::child(x.t, d, "ReadingType"));
                b.estimated = same(reading, "estimate") || same(reading, "estimated");
                // thermopt's extension: t:bill/t:hdd65 and t:estimated, or an
                // hdd65 of its own
                const int extension = xml::child(x.t, d, "extension");
                const int own = xml::own_child(x.t, extension, "bill");
                int hdd = xml::own_child(x.t, own, "hdd65");
                hdd = hdd != none ? hdd : xml::own_child(x.t, extension, "hdd65");
                if (hdd != none && !xml::number(x.t, hdd, b.hdd65)) {
                    refuse(line_of(hdd), "the bill's hdd65 is no number:", xml::text(x.t, hdd));
                    return;
                }
                const int estimated = xml::own_child(x.t, own, "estimated");
                if (estimated != none) {
                    const char* e = xml::text(x.t, estimated);
                    if (!same(e, "true") && !same(e, "false") && !same(e, "1") && !same(e, "0")) {
                        refuse(line_of(estimated), "the bill's estimated is not true or false:", e);
                        return;
                    }
                    b.estimated = b.estimated || same(e, "true") || same(e, "1");
                }
                ++bills.count;
            }
        }
    }
}

// The answers thermopt wrote into the building's extension, which come
// before the mapping: each one there as a number is taken as a typed answer
// is, and validated as one. Where the bills' calibration changed answers,
// the building and those answers are of the calibrated house, and the
// survey's answers as given, under "surveyed", win over them.
void own_answers(reader& x) {
    const int audit = xml::own_child(x.t, xml::child(x.t, x.details, "extension"), "audit");
    const int surveyed = xml::own_child(x.t, audit, "surveyed");
    const struct {
        const char* name;
        const char* words;
    } lists[] = {{"answers", ""}, {"surveyed", "surveyed "}};
    for (const auto& each : lists) {
        const int list = xml::own_child(x.t, audit, each.name);
        for (const answer& a : answers) {
            const int e = xml::own_child(x.t, list, a.field);
            double value = 0.0;
            if (!xml::number(x.t, e, value)) {
                continue;
            }
            if (a.whole != nullptr) {
                x.r.answers.*a.whole = whole_number(value);
            } else {
                x.r.answers.story_height = static_cast<float>(value > far_beyond    ? far_beyond
                                                              : value < -far_beyond ? -far_beyond
                                                                                    : value);
            }
            origin(x, a.item, hpxml_source::given, "thermopt's extension: %s%s %s", each.words,
                   a.field, xml::text(x.t, e));
            x.r.from_extension = true;
            // the building's air leakage is then the calibrated drafts, not
            // a blower door's: the bills may change them again
            if (list == surveyed && a.whole == &link::drafts) {
                x.r.drafts_measured = false;
            }
        }
    }
    // the answers the run held measured, by their field names between
    // blanks; a name that is no answer's field is passed over
    const char* at = xml::text(x.t, xml::own_child(x.t, audit, "measured"));
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (*at != '\0') {
        while (blank(*at)) {
            ++at;
        }
        char field[64];
        std::size_t n = 0;
        for (; at[n] != '\0' && !blank(at[n]); ++n) {
            if (n + 1 < sizeof field) {
                field[n] = at[n];
            }
        }
        field[n + 1 < sizeof field ? n : sizeof field - 1] = '\0';
        if (n > 0 && n + 1 < sizeof field) {
            (void)measure_answer(x.r.measured, field);
        }
        at += n;
    }
}

// The heat pump of a house thermopt improved, read back: the factor on the
// default heat pump's COPs that gives it, in the heating zone read, the
// seasonal COP its rating in thermopt's extension has there, so that the
// house is priced as the plan priced it (a house's own heat pump is priced
// by that factor alone).
void own_heat_pump(reader& x) {
    const int zone = x.r.answers.heating_zone;
    if (!x.own_rated || region_of_zone(zone) == nullptr) {
        return;  // the HSPF's factor, or the defaults', stands
    }
    double factor = 1.0;
    const bool reached = factor_in_zone(x.own, zone, factor);
    x.r.heat_pump_cop_factor = factor;
    if (x.r.origins[7].source != hpxml_source::rule) {
        return;  // item 8 is thermopt's extension's answer, said so
    }
    char which[96];
    heater_name(x, main_heater(x), which, sizeof which);
    origin(x, 8, hpxml_source::rule,
           "%s: a heat pump, as electric heat at thermopt's rating, seasonal COP %.3f in zone %d: "
           "its COPs times %.3f%s",
           which, seasonal_cop(x.own, *region_of_zone(zone)), zone, factor,
           reached ? "" : ", the nearest the factor reaches");
}

}  // namespace

bool read_hpxml(const char* bytes, std::size_t length, const char* building_id,
                hpxml_reading& reading) {
    const c_locale_scope c_numbers;
    reading = {};
    reading.answers = default_answers;
    xml::tree t = {};
    xml::fault f = {};
    if (bytes == nullptr && length > 0) {
        return fail(reading, 0, "no document");
    }
    if (!xml::parse(bytes != nullptr ? bytes : "", length, t, f)) {
        xml::release(t);
        return fail(reading, f.line, "%s", f.reason);
    }
    reader x = {t, reading, 0, none, none, none, t.version};
    reading.schema_version = t.version;
    bool ok = choose_building(x, building_id);
    if (ok) {
        thermostat(x);
        attic(x);
        wall_material(x);
        wall_insulation(x);
        built_in(x, 6, "HPXML has no element for closed, unheated rooms");
        heating(x);
        floor_area_and_stories(x);  // before the drafts, which may need the heated area
        drafts(x);
        windows(x);  // after the floor area, which sets the model's wall area
        floor_insulation(x);
        heating_zone(x);
        own_answers(x);
        own_heat_pump(x);  // after the heating zone, the extension's included
        consumption(x);
        weather_station(x);
        reading.ok = true;
    }
    xml::release(t);
    return ok;
}

int describe_origin(const hpxml_reading& reading, int item, char* buffer, std::size_t size) {
    const c_locale_scope c_numbers;
    // Returns -1 for a failed reading or an item outside the survey, and writes nothing then.
    // Otherwise the result is snprintf's: the full length of the line, which is `size` or more
    // when the buffer was too short.
    if (!reading.ok || item < 1 || item > answer_count) {
        return -1;
    }
    const answer& a = answers[item - 1];
    const hpxml_origin& o = reading.origins[item - 1];
    char value[32];
    if (a.whole != nullptr) {
        (void)std::snprintf(value, sizeof value, "%d", reading.answers.*a.whole);
    } else {
        (void)std::snprintf(value, sizeof value, "%.1f",
                            static_cast<double>(reading.answers.story_height));
    }
    // Only a built-in answer is announced as such; for the others the recorded words already say
    // which element the answer came from.
    return std::snprintf(buffer, size, "item %d, %s: %s (%s%s)", a.item, a.words, value,
                         o.source == hpxml_source::built_in ? "built-in answer; " : "", o.words);
}

}  // namespace thermopt
