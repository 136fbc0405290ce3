// The HPXML writer: new documents checked element by element against the
// table of each element's children and their order, read back through the
// extension and, without it, through the mapping alone; documents written
// back, keeping their bytes; and the documents it must refuse.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "element_order.h"
#include "heat_pump_house.h"
#include "thermopt/hpxml.h"
#include "xml_tree.h"

namespace {

using thermopt::link;

// Renders the document of `survey`, new (document empty) or written back.
std::string render(const link& survey, const std::string& document = "", int building = 0,
                   std::string* error = nullptr, bool with_plan = true) {
    // The audit and the plan are made here from default plan inputs and not handed back. A test
    // that needs the same plan has to repeat these calls with the same inputs, as the
    // ImprovedHouse tests do.
    thermopt::audit_result result;
    thermopt::audit(survey, result);
    thermopt::work_plan plan;
    thermopt::make_plan(result, thermopt::default_plan_inputs, plan);
    // Zeroed first, so that an empty `document` leaves the pointer null and the writer makes a new
    // document. `building` counts from 0 and matters for writing back alone.
    thermopt::hpxml_writing w = {};
    if (!document.empty()) {
        w.document = document.data();
        w.document_length = document.size();
        w.building_index = building;
    }
    // The time is fixed so that two renderings of the same survey are equal byte for byte, which
    // the comparison of `twice` with a single rendering relies on.
    w.created = "2026-12-24T10:00:00";
    w.version = "1.2";
    char reason[256] = "";
    const thermopt::work_plan* p = with_plan ? &plan : nullptr;
    // The first call has no buffer and is there for the length: it returns the bytes needed
    // without the terminating null, or a negative number with the reason filled in.
    const long n = thermopt::render_hpxml(w, survey, result, p, nullptr, 0, reason, sizeof reason);
    if (n < 0) {
        if (error != nullptr) {
            *error = reason;
        }
        return "";
    }
    // One byte more than the length, for the null the writer puts at the end; the resize below
    // takes it off again.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    // The second call writes the text and must come to the length the first one told, or the two
    // passes have diverged.
    EXPECT_EQ(
        thermopt::render_hpxml(w, survey, result, p, out.data(), out.size(), reason, sizeof reason),
        n);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// Every element of `t` below `e` that has a rule: its HPXML children are the
// rule's, in its order, with the required ones there. An element without a
// rule holds text only. Returns the first fault, or "".
std::string check_order(const thermopt::xml::tree& t, int version, int e, const std::string& key) {
    namespace order = thermopt::hpxml_order;
    // `e` is an index into the tree's flat array of elements, and `key` is what its rule is found
    // by: "HPXML" for the root, "parent/child" below it.
    const thermopt::xml::element& x = t.elements[e];
    if (x.thermopt || std::strcmp(x.name, "extension") == 0) {
        return "";  // thermopt's own, or any content
    }
    const order::rule* r = order::find_rule(version, key.c_str());
    // The place in the rule of the child before; -1 lets the first child stand at any place.
    int last = -1;
    int count = 0;
    // Each name is put in with a space on both sides, so that the search for a required name at
    // the end matches whole names: " Attic " is not found in " Attics ".
    std::string names;
    for (int c = x.first_child; c != thermopt::xml::none; c = t.elements[c].next_sibling) {
        const thermopt::xml::element& child = t.elements[c];
        // Children from other namespaces are passed over before the count, so they affect neither
        // the order nor the number in a choice.
        if (!child.hpxml) {
            continue;
        }
        ++count;
        names += std::string(" ") + child.name + " ";
        // Without a rule an element may hold text but no HPXML child, so a child here means that
        // either the writer or the table of rules is wrong.
        if (r == nullptr) {
            return key + " has a child " + child.name + " but no rule";
        }
        const int at = order::place(*r, child.name);
        if (at < 0) {
            return key + " may not hold " + child.name;
        }
        // An equal place passes, since an element may be repeated: places 2, 2, 5 are in order,
        // and 2, 5, 2 fails at the last. The children of a choice have no order to keep.
        if (!r->choice && at < last) {
            return key + ": " + child.name + " is out of order";
        }
        last = at;
        // The child's key takes the name of its direct parent alone, not the whole path:
        // BuildingDetails in a Building is looked up as "Building/BuildingDetails" however deep it
        // lies.
        const std::string fault =
            check_order(t, version, c, std::string(x.name) + "/" + child.name);
        if (!fault.empty()) {
            return fault;
        }
    }
    // A choice is met by exactly one HPXML child; both none and two are faults.
    if (r != nullptr && r->choice && count != 1) {
        return key + " holds " + std::to_string(count) + " of its choice";
    }
    if (r != nullptr && !r->choice) {
        // In the rule's list a "!" stands before the name of a required child, and the name runs
        // to the next space. A list such as "!A B !C" would ask for A and C and leave B optional.
        for (const char* at = std::strchr(r->children, '!'); at != nullptr;
             at = std::strchr(at + 1, '!')) {
            const std::string name(at + 1, std::strcspn(at + 1, " "));
            if (names.find(" " + name + " ") == std::string::npos) {
                return key + " lacks its required " + name;
            }
        }
    }
    return "";
}

std::string check_document(const std::string& document) {
    thermopt::xml::tree t = {};
    thermopt::xml::fault f = {};
    // The tree is released on both ways out, after a failed parse as well as after the check.
    if (!thermopt::xml::parse(document.data(), document.size(), t, f)) {
        thermopt::xml::release(t);
        return std::string("not read: ") + f.reason;
    }
    // Element 0 is the root. The version the parser found picks the set of rules, so the same
    // check serves documents of different schema versions.
    std::string fault = check_order(t, t.version, 0, "HPXML");
    thermopt::xml::release(t);
    return fault;
}

thermopt::hpxml_reading read(const std::string& document, const char* building = nullptr) {
    // One static reading is filled anew by each call, and the caller gets a copy of the struct, so
    // a later read does not change an answer already held. A failed read is reported with the
    // reader's reason, but the test goes on.
    static thermopt::hpxml_reading reading;
    EXPECT_TRUE(thermopt::read_hpxml(document.data(), document.size(), building, reading))
        << reading.error;
    return reading;
}

void expect_same_answers(const link& a, const link& b, const std::string& where,
                         const std::vector<int>& except = {}) {
    // Goes through the library's own table of answers, so an answer added there is compared here
    // without a change. `except` lists item numbers of that table, not positions in it.
    for (const thermopt::answer& x : thermopt::answers) {
        bool skipped = false;
        for (int item : except) {
            skipped = skipped || item == x.item;
        }
        if (skipped) {
            continue;
        }
        // `whole` points to the member of an answer held as an integer. It is null for the story
        // height, a float, which is compared by name and exactly; the heights used here, such as
        // 1.5 and 2.0, have exact binary values.
        if (x.whole != nullptr) {
            EXPECT_EQ(a.*x.whole, b.*x.whole) << where << ": item " << x.item;
        } else {
            EXPECT_EQ(a.story_height, b.story_height) << where << ": item " << x.item;
        }
    }
}

// The audit's extension cut out of a document, to read it by the mapping
// alone.
std::string without_extension(const std::string& document) {
    const std::size_t from = document.find("<extension><t:audit");
    const std::size_t to = document.find("</extension>", from);
    return document.substr(0, from) + document.substr(to + std::strlen("</extension>"));
}

// Houses that between them take every coded answer's every value.
std::vector<link> surveys() {
    std::vector<link> all;
    const link base = thermopt::default_answers;
    all.push_back(base);
    // Each remainder walks through its codes at its own pace: over the six houses the fuel type is
    // 2, 3, 4, 1, 2, 3 and the heat type 2, 3, 4, 5, 1, 2. With fewer rounds some codes would go
    // untested.
    for (std::int16_t v = 1; v <= 6; ++v) {
        link h = base;
        h.heating_zone = v;
        h.fuel_type = static_cast<std::int16_t>(1 + v % 4);
        h.heat_type = static_cast<std::int16_t>(1 + v % 5);
        h.furnace_age = static_cast<std::int16_t>(1 + v % 3);
        h.last_tune_up = static_cast<std::int16_t>(1 + v % 2);
        h.drafts = static_cast<std::int16_t>(1 + v % 4);
        h.window_coverage = static_cast<std::int16_t>(1 + v % 3);
        h.wall_material = static_cast<std::int16_t>(1 + v % 3);
        h.basement_type = static_cast<std::int16_t>(1 + v % 2);
        h.attic_insulation_inches = static_cast<std::int16_t>(v * 3);  // 18 at most
        h.wall_insulation_inches = static_cast<std::int16_t>(v);
        // Steps of 19 give 19 to 95 percent for the first five houses; the sixth would come to
        // 114, above 100, and takes 0 instead.
        h.storm_window_percent = static_cast<std::int16_t>(v == 6 ? 0 : v * 19);
        h.unheated_rooms = static_cast<std::int16_t>(v % 3);
        h.square_feet = static_cast<std::int16_t>(500 * v + 37);
        // The division is between integers: 2, 4 and 6 give 2, 3 and 4 stories, and the odd values
        // give 1.5, the fraction that the mapping alone cannot give back.
        h.story_height = static_cast<float>(v % 2 == 0 ? 1.0 + v / 2 : 1.5);
        all.push_back(h);
    }
    return all;
}

TEST(NewDocument, HoldsTheSchemasOrderAndRequiredChildren) {
    for (const link& h : surveys()) {
        const std::string document = render(h);
        ASSERT_FALSE(document.empty());
        EXPECT_EQ(check_document(document), "") << document;
        // The 2023/09 namespace is the one the reader reports as schema version 4, so a new
        // document is always written in that version.
        EXPECT_NE(document.find("xmlns=\"http://hpxmlonline.com/2023/09\""), std::string::npos);
        EXPECT_NE(document.find("<CreatedDateAndTime>2026-12-24T10:00:00<"), std::string::npos);
        EXPECT_NE(document.find("<EventType>audit</EventType>"), std::string::npos);
    }
}

TEST(NewDocument, ReadsBackAsTheAnswersThroughTheExtension) {
    for (const link& h : surveys()) {
        const thermopt::hpxml_reading r = read(render(h));
        EXPECT_TRUE(r.from_extension);
        EXPECT_EQ(r.schema_version, 4);
        EXPECT_STREQ(r.building_id, "house");
        expect_same_answers(r.answers, h, "extension");
        // Each origin must be `given`: with the extension there, no answer may have been filled in
        // or worked out from the HPXML elements.
        for (const thermopt::hpxml_origin& o : r.origins) {
            EXPECT_EQ(o.source, thermopt::hpxml_source::given) << o.words;
        }
    }
}

// A document written with bills whose calibration changed answers holds the
// calibrated house and, under t:surveyed, the answers as given: those win
// over the building's and its extension's answers. The building's air
// leakage is the model's figure for the drafts rating, marked so, never a
// blower door's; without the mark (as another program would write it) it
// is one, unless the drafts were calibrated.
TEST(NewDocument, ItsSurveyedAnswersWinOverTheCalibratedBuildings) {
    link calibrated = thermopt::default_answers;
    calibrated.drafts = 3;
    calibrated.storm_window_percent = 74;
    const std::string document = render(calibrated);
    const std::size_t at = document.find("</t:answers>");
    ASSERT_NE(at, std::string::npos);
    const std::string mark =
        "<extension><t:modelled_leakage xmlns:t=\"urn:x-thermopt:hpxml:1\">"
        "true</t:modelled_leakage></extension></AirInfiltrationMeasurement>";
    ASSERT_NE(document.find(mark), std::string::npos);
    const struct {
        const char* surveyed;
        bool unmarked;  // the air leakage's mark taken out
        std::int16_t drafts;
        std::int16_t storms;
        bool drafts_measured;
    } cases[] = {
        {"", false, 3, 74, false},
        {"", true, 3, 74, true},
        {"<t:surveyed><t:drafts>2</t:drafts></t:surveyed>", false, 2, 74, false},
        {"<t:surveyed><t:drafts>2</t:drafts></t:surveyed>", true, 2, 74, false},
        {"<t:surveyed><t:storm_window_percent>99</t:storm_window_percent></t:surveyed>", false, 3,
         99, false},
        {"<t:surveyed><t:storm_window_percent>99</t:storm_window_percent></t:surveyed>", true, 3,
         99, true},
        {"<t:surveyed><t:drafts>1</t:drafts><t:storm_window_percent>40</t:storm_window_percent>"
         "</t:surveyed>",
         false, 1, 40, false},
    };
    for (const auto& c : cases) {
        std::string with = document.substr(0, at + std::strlen("</t:answers>")) + c.surveyed +
                           document.substr(at + std::strlen("</t:answers>"));
        if (c.unmarked) {
            with.replace(with.find(mark), mark.size(), "</AirInfiltrationMeasurement>");
        }
        const thermopt::hpxml_reading r = read(with);
        link want = calibrated;
        want.drafts = c.drafts;
        want.storm_window_percent = c.storms;
        expect_same_answers(r.answers, want, c.surveyed);
        EXPECT_EQ(r.drafts_measured, c.drafts_measured) << c.surveyed << " " << c.unmarked;
        const bool drafts_surveyed = std::strstr(c.surveyed, "t:drafts") != nullptr;
        EXPECT_EQ(std::strstr(r.origins[10].words, "surveyed drafts") != nullptr, drafts_surveyed)
            << r.origins[10].words;
    }
}

// The enclosure, the heating system and the climate give the answers by the
// mapping alone, where HPXML can say them: not the closed rooms (6), nor a
// fraction of a story, a heating zone no IECC zone maps
// to (3) or a furnace of type "none".
TEST(NewDocument, ItsElementsGiveTheAnswersByTheMappingRunBackwards) {
    for (const link& h : surveys()) {
        const std::string document = without_extension(render(h));
        const thermopt::hpxml_reading r = read(document);
        EXPECT_FALSE(r.from_extension);
        // Item 6, the closed rooms, is left out for each house; the other items are added for the
        // houses they concern, so that as much as possible is still compared.
        std::vector<int> except = {6};
        if (h.story_height != std::floor(h.story_height)) {
            except.push_back(16);
        }
        if (h.heating_zone == 3) {
            except.push_back(17);
        }
        // This comes up at v = 5, where 1 + 5 % 5 is 1.
        if (h.heat_type == 1) {
            except.push_back(8);
        }
        // the window area is the model's for the net area, as the reader
        // takes it: closed rooms off
        link expected = h;
        expected.unheated_rooms = 0;
        if (h.unheated_rooms != 0) {
            except.push_back(12);
        }
        expect_same_answers(r.answers, expected, document, except);
    }
}

// HPXML has no fuel that costs nothing: "other", which thermopt's extension
// on the HeatingSystem names as it; "other" alone is no fuel of the survey.
TEST(NewDocument, TheNoCostFuelIsOtherNamedSoInTheExtension) {
    link h = thermopt::default_answers;
    h.fuel_type = 1;
    const std::string document = without_extension(render(h));
    const std::string marked =
        "<HeatingSystemFuel>other</HeatingSystemFuel><extension><t:no_cost_fuel "
        "xmlns:t=\"urn:x-thermopt:hpxml:1\">true</t:no_cost_fuel></extension></HeatingSystem>";
    EXPECT_NE(document.find(marked), std::string::npos) << document;
    EXPECT_EQ(read(document).answers.fuel_type, 1);
    EXPECT_EQ(read(document).origins[6].source, thermopt::hpxml_source::given);
    std::string unmarked = document;
    unmarked.replace(unmarked.find(">true</t:no_cost_fuel>"), 5, ">false");
    EXPECT_EQ(read(unmarked).origins[6].source, thermopt::hpxml_source::built_in);
}

TEST(NewDocument, FiguresArePlainDecimalsAndRenderedAsSnprintfWould) {
    const std::string document = render(thermopt::default_answers);
    const std::size_t from = document.find("<t:figures>");
    const std::size_t to = document.find("</t:figures>");
    ASSERT_NE(from, std::string::npos);
    // Steps from one ">" to the next and takes the text up to the following "<". At the start `at`
    // is on the "<" of the opening tag itself, so the first text is empty and is skipped.
    for (std::size_t at = from; at < to; at = document.find('>', at) + 1) {
        const std::size_t end = document.find('<', at);
        const std::string text = document.substr(at, end - at);
        // Texts that do not begin like a number are words and are left alone. Among the numbers a
        // letter is the fault looked for: 5.7e-06 would fail on its "e".
        if (!text.empty() && (text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) {
            EXPECT_EQ(text.find_first_not_of("-.0123456789"), std::string::npos) << text;
        }
    }
    // A value this small is where the "%g" of printf goes over to an exponent, so it shows that
    // the writer keeps to plain decimals.
    EXPECT_NE(document.find("<t:fuel_cost_per_kj>0.0000057<"), std::string::npos);

    // a buffer too small gets the beginning, and the whole length is told
    thermopt::audit_result result;
    // The inputs, the time and the version must be those that `render` uses, or the two lengths
    // could not be compared.
    thermopt::audit(thermopt::default_answers, result);
    thermopt::work_plan plan;
    thermopt::make_plan(result, thermopt::default_plan_inputs, plan);
    thermopt::hpxml_writing w = {};
    w.created = "2026-12-24T10:00:00";
    w.version = "1.2";
    // 40 bytes take the first 39 characters and the terminating null. The result is still the
    // length of the whole document, and a null reason of size 0 is accepted.
    char small[40];
    EXPECT_EQ(thermopt::render_hpxml(w, thermopt::default_answers, result, &plan, small,
                                     sizeof small, nullptr, 0),
              static_cast<long>(document.size()));
    EXPECT_EQ(std::string(small), document.substr(0, sizeof small - 1));
}

TEST(NewDocument, AnInvalidAuditHasNone) {
    link h = thermopt::default_answers;
    // A temperature out of range makes the audit itself invalid. `render` does not look at that,
    // so the refusal has to come from the writer.
    h.daytime_temp = 200;
    std::string error;
    EXPECT_EQ(render(h, "", 0, &error), "");
    EXPECT_NE(error.find("not valid"), std::string::npos) << error;
}

// A small document of `version`, the HPXML elements spelt with `prefix`, the
// building's details closing with `tail`.
std::string small_document(
    int version, const std::string& prefix, const std::string& tail,
    const std::string& declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n") {
    // Indexed by the schema version. The tests pass 2 to 5, the entries that have a namespace.
    static const char* const uri[] = {"",
                                      "",
                                      "http://hpxmlonline.com/2014/6",
                                      "http://hpxmlonline.com/2019/10",
                                      "http://hpxmlonline.com/2023/09",
                                      "http://hpxmlonline.com/2025/12"};
    // With the prefix "h" the elements are spelt "h:Building" and the namespace is declared as
    // "xmlns:h"; without one it is the default namespace.
    const std::string p = prefix.empty() ? "" : prefix + ":";
    const std::string ns = prefix.empty() ? "xmlns" : "xmlns:" + prefix;
    // schemaVersion says 3.0 whatever the version, so a test that expects version 2, 4 or 5 shows
    // that the namespace decides. The tail has to bring the end tag of BuildingDetails, in the
    // same prefix. The comment with its bare "&" and "<stuff>" is there to be kept as it is.
    return declaration + "<" + p + "HPXML " + ns + "=\"" + uri[version] +
           "\" schemaVersion=\"3.0\">\n"
           "  <" +
           p + "XMLTransactionHeaderInformation><" + p +
           "CreatedDateAndTime>2020-01-01T00:00:00</" + p + "CreatedDateAndTime></" + p +
           "XMLTransactionHeaderInformation>\n"
           "  <!-- a comment & <stuff> kept -->\n"
           "  <" +
           p + "Building>\n    <" + p + "BuildingID id=\"b1\"/>\n    <" + p +
           "BuildingDetails>\n      <" + p + "BuildingSummary><" + p + "BuildingConstruction><" +
           p + "ResidentialFacilityType>single-family detached</" + p +
           "ResidentialFacilityType><" + p + "ConditionedFloorArea>1800</" + p +
           "ConditionedFloorArea></" + p + "BuildingConstruction></" + p + "BuildingSummary>\n" +
           tail + "  </" + p + "Building>\n</" + p + "HPXML>\n";
}

// The answers held measured are in the extension by their field names and
// read back; written back, the drafts where the building shows them
// measured by its own blower door are left to it (a new document's air
// leakage is the survey's rating, no blower door's). A name that is no
// answer's field is passed over.
TEST(WrittenBack, TheMeasuredAnswersReadBack) {
    const auto mask = [](std::initializer_list<const char*> fields) {
        std::uint32_t m = 0;
        for (const char* f : fields) {
            EXPECT_TRUE(thermopt::measure_answer(m, f)) << f;
        }
        return m;
    };
    const std::string blower_door = small_document(
        4, "",
        "      <Enclosure><AirInfiltration><AirInfiltrationMeasurement><SystemIdentifier "
        "id=\"bd\"/>"
        "<HousePressure>50</HousePressure><BuildingAirLeakage><UnitofMeasure>ACH</UnitofMeasure>"
        "<AirLeakage>6</AirLeakage></BuildingAirLeakage></AirInfiltrationMeasurement>"
        "</AirInfiltration></Enclosure>\n    </BuildingDetails>\n");
    const std::string described = small_document(
        4, "",
        "      <Enclosure><AirInfiltration><AirInfiltrationMeasurement><SystemIdentifier "
        "id=\"bd\"/>"
        "<LeakinessDescription>leaky</LeakinessDescription></AirInfiltrationMeasurement>"
        "</AirInfiltration></Enclosure>\n    </BuildingDetails>\n");
    const struct {
        const char* what;
        std::uint32_t measured;
        const std::string& document;
        const char* written;   // null for no t:measured
        bool drafts_measured;  // the reader's own, by a blower door
    } cases[] = {
        {"none", 0, "", nullptr, false},
        {"new", mask({"drafts", "wall_insulation_inches"}), "",
         "<t:measured>wall_insulation_inches drafts</t:measured>", false},
        {"by a blower door", mask({"drafts", "square_feet"}), blower_door,
         "<t:measured>square_feet</t:measured>", true},
        {"the drafts by a blower door", mask({"drafts"}), blower_door, nullptr, true},
        {"described leaky", mask({"drafts"}), described, "<t:measured>drafts</t:measured>", false},
    };
    const link h = thermopt::default_answers;
    thermopt::audit_result result;
    thermopt::audit(h, result);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        thermopt::hpxml_writing w = {};
        w.created = "2026-12-24T10:00:00";
        w.document = c.document.empty() ? nullptr : c.document.data();
        w.document_length = c.document.size();
        w.measured = c.measured;
        char reason[256] = "";
        std::string text(1 << 17, '\0');
        const long n = thermopt::render_hpxml(w, h, result, nullptr, text.data(), text.size(),
                                              reason, sizeof reason);
        ASSERT_GT(n, 0) << reason;
        text.resize(static_cast<std::size_t>(n));
        const std::size_t at = text.find("<t:measured>");
        EXPECT_EQ(at == std::string::npos, c.written == nullptr);
        if (c.written != nullptr) {
            EXPECT_EQ(text.find(c.written), at);
            EXPECT_LT(at, text.find("<t:figures>"));
        }
        const thermopt::hpxml_reading r = read(text);
        EXPECT_EQ(r.drafts_measured, c.drafts_measured);
        std::uint32_t held = r.measured;
        if (r.drafts_measured) {
            (void)thermopt::measure_answer(held, "drafts");
        }
        EXPECT_EQ(held | c.measured, held);
    }
    std::string odd = render(h, "", 0, nullptr, false);
    odd.insert(odd.find("<t:figures>"),
               "<t:measured> drafts\n  no_such_answer attic_insulation_inches </t:measured>");
    EXPECT_EQ(read(odd).measured, mask({"drafts", "attic_insulation_inches"}));
}

// Whether `output` is `kept` with one run of bytes added where `addition`
// begins in it.
bool only_added(const std::string& kept, const std::string& output, const std::string& addition) {
    // The first occurrence of `addition` must be where the added bytes begin. The difference in
    // size is their number; with them cut out the rest must equal `kept`. From "abef" to "abXYef"
    // with "X", `at` is 2 and the length 2, which leaves "ab" and "ef".
    const std::size_t at = output.find(addition);
    if (at == std::string::npos || output.size() < kept.size()) {
        return false;
    }
    const std::size_t length = output.size() - kept.size();
    return output.substr(0, at) + output.substr(at + length) == kept;
}

TEST(WrittenBack, KeepsEveryByteAndAddsTheExtensionLast) {
    link h = thermopt::default_answers;
    // The same floor area as the document's ConditionedFloorArea, so the survey and the building
    // agree. The two closed rooms below cannot be said by the mapping, so they come back through
    // the extension or not at all.
    h.square_feet = 1800;
    h.unheated_rooms = 2;
    h.heating_zone = 4;
    struct written_case {
        int version;
        const char* prefix;
        const char* tail;
        const char* addition;  // how what is added begins
    };
    // The cases differ in version, prefix, white space before the end tag and whether an extension
    // is there already. In the last two the audit goes inside that extension, so the addition
    // begins with "<t:audit" and not with a new extension.
    const written_case cases[] = {
        {3, "", "    </BuildingDetails>\n", "  <extension><t:audit"},
        {2, "h", "    </h:BuildingDetails>\n", "  <h:extension><t:audit"},
        {4, "", "<Systems/></BuildingDetails>\n", "<extension><t:audit"},
        {5, "", "      <extension><other xmlns=\"urn:x\"/></extension>\n    </BuildingDetails>\n",
         "<t:audit"},
        // an empty tag is opened for it: its "/" is the one byte given up
        {3, "", "      <extension/>\n    </BuildingDetails>\n", "<t:audit"},
    };
    for (const written_case& c : cases) {
        const std::string input = small_document(c.version, c.prefix, c.tail);
        // Without a plan there is neither an improved house nor a Project, which would be further
        // runs of added bytes and fail `only_added`.
        const std::string output = render(h, input, 0, nullptr, false);
        std::string kept = input;
        if (kept.find("<extension/>") != std::string::npos) {
            // 12 is the length of "<extension/>". The expected text has the tag opened, with its
            // end tag, so that the audit is again one run of bytes between the two.
            kept.replace(kept.find("<extension/>"), 12, "<extension></extension>");
        }
        EXPECT_TRUE(only_added(kept, output, c.addition)) << output;
        const thermopt::hpxml_reading r = read(output);
        EXPECT_EQ(r.schema_version, c.version);
        expect_same_answers(r.answers, h, output);
        thermopt::xml::tree t = {};
        thermopt::xml::fault f = {};
        ASSERT_TRUE(thermopt::xml::parse(output.data(), output.size(), t, f)) << f.reason;
        const int details = thermopt::xml::find(t, 0, "Building/BuildingDetails");
        // The extension must be the last child of BuildingDetails, whether it was added or there
        // before. The parser's names have no prefix, so "h:extension" is matched as well.
        EXPECT_STREQ(t.elements[t.elements[details].last_child].name, "extension");
        thermopt::xml::release(t);
    }
}

TEST(WrittenBack, AnAuditWrittenBeforeIsReplacedAndTheRightBuildingGetsIt) {
    const std::string input = small_document(3, "", "    </BuildingDetails>\n");
    link first = thermopt::default_answers;
    link second = first;
    // The two surveys differ in this one answer, so a reading of 70 can come from the second
    // alone.
    second.daytime_temp = 70;
    const std::string once = render(first, input);
    const std::string twice = render(second, once);
    EXPECT_EQ(read(twice).answers.daytime_temp, 70);
    // Writing over the first audit gives the same bytes as writing the second into the untouched
    // input. So nothing of the first remains, its improved house and Project included, and writing
    // back again and again does not make the document grow.
    EXPECT_EQ(twice, render(second, input));

    // two buildings: the second one's details get it, the first is as it was
    std::string two = input;
    const std::size_t end = two.find("</HPXML>");
    // The copy takes the Building with its indentation and closing line break. The first "b1" in
    // it is the id of its BuildingID, which becomes "b2" so that the two can be told apart.
    std::string copy = two.substr(two.find("  <Building>"), end - two.find("  <Building>"));
    copy.replace(copy.find("b1"), 2, "b2");
    two.insert(end, copy);
    // The index counts from 0, so 1 is the second building, b2.
    const std::string output = render(second, two, 1);
    EXPECT_EQ(read(output, "b1").from_extension, false);
    EXPECT_EQ(read(output, "b2").answers.daytime_temp, 70);
}

TEST(WrittenBack, RefusesWhatItCannotKeep) {
    const link h = thermopt::default_answers;
    struct refused_case {
        std::string document;
        int building;
        const char* reason;
    };
    // In turn: an encoding declared other than UTF-8, a building index past the one building
    // there, and a document that breaks off before its end tags.
    const refused_case cases[] = {
        {small_document(3, "", "</BuildingDetails>\n",
                        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"),
         0, "not in UTF-8"},
        {small_document(3, "", "</BuildingDetails>\n"), 1, "no such building"},
        {"<HPXML xmlns=\"http://hpxmlonline.com/2019/10\"><Building>", 0, "cannot be read"},
    };
    for (const refused_case& c : cases) {
        std::string error;
        EXPECT_EQ(render(h, c.document, c.building, &error), "");
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // a byte order mark of UTF-16 with a document that expat reads
    std::string utf16 = "\xff\xfe";
    for (const char ch : small_document(3, "", "</BuildingDetails>\n", "")) {
        utf16 += ch;
        utf16 += '\0';
    }
    std::string error;
    EXPECT_EQ(render(h, utf16, 0, &error), "");
    EXPECT_NE(error.find("not in UTF-8"), std::string::npos) << error;
}

}  // namespace

namespace {

// The ids of a document, its idrefs, and the references (RemoteReference)
// that carry an id of their own where the schema has them name another
// element by idref.
struct references {
    std::vector<std::string> ids;
    std::vector<std::string> idrefs;
    std::vector<std::string> misnamed;
};

references references_of(const std::string& document) {
    thermopt::xml::tree t = {};
    thermopt::xml::fault f = {};
    references r;
    EXPECT_TRUE(thermopt::xml::parse(document.data(), document.size(), t, f)) << f.reason;
    static const char* const referring[] = {
        "PreBuildingID", "PostBuildingID", "ReplacedComponent",     "InstalledComponent",
        "CustomerID",    "UtilityID",      "Consumption/BuildingID"};
    for (int e = 0; e < t.count; ++e) {
        const thermopt::xml::element& x = t.elements[e];
        const std::string path =
            (x.parent != thermopt::xml::none ? std::string(t.elements[x.parent].name) + "/" : "") +
            x.name;
        bool reference = false;
        for (const char* name : referring) {
            reference = reference || std::strcmp(x.name, name) == 0 || path == name;
        }
        if (x.id != nullptr && reference) {
            r.misnamed.emplace_back(path + " id=" + x.id);
        } else if (x.id != nullptr) {
            r.ids.emplace_back(x.id);
        }
        if (x.idref != nullptr) {
            r.idrefs.emplace_back(x.idref);
        }
    }
    thermopt::xml::release(t);
    return r;
}

bool holds(const std::vector<std::string>& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

// The start tag in `document` of the element whose id is `id`.
std::string tag_of(const std::string& document, const std::string& id) {
    // This does not match an idref, where "id" is followed by "ref". The first match is taken: a
    // proposed component stands in the improved house, before the Project whose measures name it,
    // so the tag found is the component's own.
    const std::size_t at = document.find("id=\"" + id + "\"");
    if (at == std::string::npos) {
        return "";
    }
    // Goes back to the "<" of the tag and on to its ">", so an attribute is found in the result
    // whether it comes before or after the id.
    const std::size_t from = document.rfind('<', at);
    return document.substr(from, document.find('>', at) - from + 1);
}

// Every id once, every idref to one of them; the Project's measures in the
// plan's order, each naming its component before and after, the improved
// house's unchanged components pointing back with sameas.
void expect_improved_house(const std::string& document, const thermopt::work_plan& plan,
                           const std::string& pre, const std::string& where) {
    const references r = references_of(document);
    for (std::size_t i = 0; i < r.ids.size(); ++i) {
        EXPECT_EQ(std::count(r.ids.begin(), r.ids.end(), r.ids[i]), 1) << where << r.ids[i];
    }
    for (const std::string& idref : r.idrefs) {
        EXPECT_TRUE(holds(r.ids, idref)) << where << ": idref " << idref;
    }
    for (const std::string& misnamed : r.misnamed) {
        ADD_FAILURE() << where << ": a reference by id: " << misnamed;
    }
    EXPECT_NE(document.find("<PreBuildingID idref=\"" + pre + "\"/><PostBuildingID idref=\"" + pre +
                            "-proposed\"/>"),
              std::string::npos)
        << where;
    EXPECT_NE(document.find("<EventType>proposed workscope</EventType>"), std::string::npos);
    std::size_t at = 0;
    for (int k = 0; k < plan.line_count; ++k) {
        const std::string code = std::string("<MeasureCode>") +
                                 thermopt::plan_measure_name(plan.lines[k].measure) +
                                 "</MeasureCode>";
        at = document.find(code, at);
        ASSERT_NE(at, std::string::npos) << where << ": " << code << " in the plan's order";
        const std::size_t replaced = document.find("<ReplacedComponent idref=\"", at);
        const std::size_t end = document.find("</Measure>", at);
        if (replaced < end) {
            const std::size_t q = replaced + std::strlen("<ReplacedComponent idref=\"");
            const std::string id = document.substr(q, document.find('"', q) - q);
            EXPECT_NE(document.find("<InstalledComponent idref=\"" + id + "-proposed\"/>", at),
                      std::string::npos)
                << where << ": " << id;
            EXPECT_EQ(tag_of(document, id + "-proposed").find("sameas"), std::string::npos)
                << where << ": the changed " << id << " points back";
        }
    }
}

TEST(ImprovedHouse, NewDocumentHoldsThePackageAndTheProject) {
    const link h = thermopt::default_answers;
    thermopt::audit_result result;
    thermopt::audit(h, result);
    thermopt::work_plan plan;
    thermopt::make_plan(result, thermopt::default_plan_inputs, plan);
    // With an empty package the loop over the measures would have nothing to check and the test
    // would pass without showing anything.
    ASSERT_GT(plan.line_count, 0);
    const std::string document = render(h);
    EXPECT_EQ(check_document(document), "");
    expect_improved_house(document, plan, "house", "new document");
    // the improved house's idrefs name its own elements
    const std::size_t improved = document.find("<BuildingID id=\"house-proposed\"/>");
    EXPECT_NE(document.find("<AttachedToFloor idref=\"attic-floor-proposed\"/>", improved),
              std::string::npos);
    // The search starts at the improved house, since the house before it uses this idref rightly.
    // The closing quote keeps "attic-floor-proposed" from matching.
    EXPECT_EQ(document.find("idref=\"attic-floor\"", improved), std::string::npos);
    // the thermostat is no measure of the default house's package
    EXPECT_NE(tag_of(document, "thermostat-proposed").find("sameas=\"thermostat\""),
              std::string::npos);
    // the improved house is not audited again: its extension holds the plan
    thermopt::hpxml_reading post = read(document, "house-proposed");
    EXPECT_FALSE(post.from_extension);
    EXPECT_NE(document.find("<t:package_measures>"), std::string::npos);
}

// A heat pump kept in place of oil: the project saves the oil and adds the
// heat pump's electricity, as a saving below zero, the dollars net of both;
// the improved house's extension names the price set.
TEST(ImprovedHouse, AHeatPumpInPlaceOfOilSavesTheOilAndAddsElectricity) {
    link h = thermopt_test::heat_pump_house();
    thermopt::prices costs = thermopt_test::prices_of_2022();
    thermopt::audit_result result;
    thermopt::audit(h, costs, result);
    thermopt::work_plan plan;
    thermopt::make_plan(result, {thermopt::default_economics, 1.0, "us-2022"}, plan);
    ASSERT_EQ(plan.system, thermopt::measure_count + thermopt::heat_pump);
    const thermopt::ledger_line& pump = plan.lines[plan.line_count - 1];
    thermopt::hpxml_writing w = {};
    w.created = "2026-12-24T10:00:00";
    w.version = "1.2";
    char reason[256] = "";
    std::string document(1 << 20, '\0');
    const long n = thermopt::render_hpxml(w, h, result, &plan, document.data(), document.size(),
                                          reason, sizeof reason);
    ASSERT_GT(n, 0) << reason;
    document.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(check_document(document), "");
    EXPECT_NE(document.find("<t:price_set>us-2022</t:price_set>"), std::string::npos);
    EXPECT_NE(document.find("<t:measure name=\"heat_pump\">"), std::string::npos);
    const std::size_t project = document.find("<ProjectDetails>");
    ASSERT_NE(project, std::string::npos);
    const std::size_t electricity = document.find(
        "<FuelSavings><Fuel>electricity</Fuel><Units>kWh</Units><TotalSavings>-", project);
    ASSERT_NE(electricity, std::string::npos);
    // the oil's dollars and the electricity's add up to the package's
    const auto figure_after = [&](const char* tag, std::size_t from) {
        const std::size_t at = document.find(tag, from);
        return std::strtod(document.c_str() + at + std::strlen(tag), nullptr);
    };
    const double oil_dollars = figure_after("<TotalDollarSavings>", project);
    const double kwh_dollars = figure_after("<TotalDollarSavings>", electricity);
    EXPECT_NEAR(oil_dollars + kwh_dollars, plan.package_yearly_savings, 1e-6);
    EXPECT_NEAR(figure_after("<TotalSavings>", electricity), pump.yearly_electricity_savings, 1e-6);
    EXPECT_NEAR(kwh_dollars, pump.yearly_electricity_dollars, 1e-6);
}

// The document of `h` audited and planned at the 2022 prices, new or
// written back into `document`; its plan in `plan`.
std::string render_at_2022_prices(const link& h, thermopt::work_plan& plan,
                                  const std::string& document = "",
                                  const thermopt::economics& terms = thermopt::default_economics) {
    thermopt::prices costs = thermopt_test::prices_of_2022();
    thermopt::audit_result result;
    thermopt::audit(h, costs, result);
    thermopt::make_plan(result, {terms, 1.0, "us-2022"}, plan);
    thermopt::hpxml_writing w = {};
    w.terms = &terms;
    w.document = document.empty() ? nullptr : document.data();
    w.document_length = document.size();
    w.created = "2026-12-24T10:00:00";
    char reason[256] = "";
    const long n = thermopt::render_hpxml(w, h, result, &plan, nullptr, 0, reason, sizeof reason);
    EXPECT_GT(n, 0) << reason;
    std::string text(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    thermopt::render_hpxml(w, h, result, &plan, text.data(), text.size(), reason, sizeof reason);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

// The element of `document` from `from` that begins with `start`, whole.
std::string element_at(const std::string& document, const std::string& start,
                       std::size_t from = 0) {
    const std::size_t at = document.find(start, from);
    if (at == std::string::npos) {
        return "";
    }
    const std::string name = start.substr(1, start.find_first_of(" >/") - 1);
    const std::string close = "</" + name + ">";
    return document.substr(at, document.find(close, at) + close.size() - at);
}

// A kept system is the Project's Measure, the old system replaced by idref
// and the new one installed in the improved house: a furnace or boiler at
// its AFUE on the house's own fuel, or an air-to-air heat pump rated by the
// HSPF that reads back as its seasonal COP in zones 2 and 3; the tune-up it
// leaves out is no Measure. New documents and one written back, where the
// old system's distribution is kept by a furnace, a heat pump goes after
// the plant's cooling system and a delivered fuel is kept by name.
TEST(ImprovedHouse, AKeptSystemIsAMeasureInstalledInPlaceOfTheOldOne) {
    struct system_case {
        const char* what;
        std::int16_t fuel_type;
        std::int16_t heat_type;
        std::int16_t heating_zone;
        std::int16_t square_feet;
        double cop_scale;  // on the new heat pump's three COPs
        int kind;
        const char* type;  // the new HeatingSystemType, or null for a heat pump
        const char* fuel;  // its HeatingSystemFuel in a new document
    };
    const system_case cases[] = {
        {"oil furnace", 4, 5, 2, 3000, 1.0, thermopt::furnace_replacement, "<Furnace/>",
         "fuel oil"},
        {"gas boiler", 2, 3, 2, 5000, 1.0, thermopt::boiler_replacement, "<Boiler/>",
         "natural gas"},
        {"electric resistance", 3, 4, 3, 3000, 1.25, thermopt::heat_pump, nullptr, nullptr},
        {"oil boiler", 4, 3, 2, 5000, 0.9, thermopt::heat_pump, nullptr, nullptr},
    };
    // the old system written back: a propane furnace with its ducts, and a
    // cooling system after it
    const std::string input = small_document(
        4, "",
        "      <Systems><HVAC><HVACPlant><HeatingSystem><SystemIdentifier id=\"old\"/>"
        "<DistributionSystem idref=\"ducts\"/><HeatingSystemType><Furnace/></HeatingSystemType>"
        "<HeatingSystemFuel>propane</HeatingSystemFuel><FractionHeatLoadServed>1"
        "</FractionHeatLoadServed></HeatingSystem>\n"
        "        <CoolingSystem><SystemIdentifier id=\"ac\"/></CoolingSystem>\n"
        "      </HVACPlant><HVACDistribution><SystemIdentifier id=\"ducts\"/></HVACDistribution>"
        "</HVAC></Systems>\n    </BuildingDetails>\n");
    for (const system_case& c : cases) {
        link h = thermopt::default_answers;
        h.daytime_temp = 70;
        h.fuel_type = c.fuel_type;
        h.heat_type = c.heat_type;
        h.furnace_age = 3;
        h.last_tune_up = 1;
        h.drafts = 3;
        h.square_feet = c.square_feet;
        h.heating_zone = c.heating_zone;
        thermopt::economics terms = thermopt::default_economics;
        terms.heat_pump_cop47 *= c.cop_scale;
        terms.heat_pump_cop17 *= c.cop_scale;
        terms.heat_pump_cop5 *= c.cop_scale;
        for (const bool back : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (back ? ", written back" : ", new"));
            thermopt::work_plan plan;
            const std::string document = render_at_2022_prices(h, plan, back ? input : "", terms);
            ASSERT_EQ(plan.system, thermopt::measure_count + c.kind);
            const thermopt::ledger_line& line = plan.lines[plan.line_count - 1];
            ASSERT_EQ(line.measure, plan.system);
            const thermopt::plan_measure& m = plan.measures[plan.system];
            const std::string pre = back ? "b1" : "house";
            const std::string old = back ? "old" : "heating";
            if (!back) {
                EXPECT_EQ(check_document(document), "");
            }
            expect_improved_house(document, plan, pre, "");
            EXPECT_EQ(document.find("<MeasureCode>furnace_tune</MeasureCode>"), std::string::npos);
            const std::string measure = element_at(
                document, std::string("<Measure><MeasureSystemIdentifiers><SystemIdentifiersInfo "
                                      "id=\"thermopt-proposed-") +
                              thermopt::plan_measure_name(plan.system) + "\"/>");
            ASSERT_NE(measure, "");
            EXPECT_NE(measure.find("<EstimatedLife>" +
                                   std::to_string(c.kind == thermopt::heat_pump            ? 15
                                                  : c.kind == thermopt::boiler_replacement ? 25
                                                                                           : 21) +
                                   "</EstimatedLife>"),
                      std::string::npos);
            EXPECT_NE(measure.find("<ReplacedComponents><ReplacedComponent idref=\"" + old +
                                   "\"/></ReplacedComponents><InstalledComponents>"
                                   "<InstalledComponent idref=\"" +
                                   old + "-proposed\"/></InstalledComponents>"),
                      std::string::npos)
                << measure;
            // the system it names, in the improved house, the old one gone
            const std::size_t post = document.find("<BuildingID id=\"" + pre + "-proposed\"/>");
            ASSERT_NE(post, std::string::npos);
            const std::string plant = element_at(document, "<HVACPlant>", post);
            const char* element = c.type != nullptr ? "HeatingSystem" : "HeatPump";
            const std::string installed =
                element_at(plant, std::string("<") + element + "><SystemIdentifier id=\"" + old +
                                      "-proposed\"/><YearInstalled>" + (back ? "2020" : "2026") +
                                      "</YearInstalled>");
            ASSERT_NE(installed, "") << plant;
            EXPECT_EQ(plant.find(c.type != nullptr ? "<HeatPump>" : "<HeatingSystem>"),
                      std::string::npos)
                << plant;
            EXPECT_NE(installed.find(std::string("<TuneAndRepairYearMonth>") +
                                     (back ? "2020-01" : "2026-12") + "</TuneAndRepairYearMonth>"),
                      std::string::npos);
            // the old furnace's ducts kept; a heat pump after the cooling system
            EXPECT_EQ(installed.find("<DistributionSystem idref=\"ducts-proposed\"/>") !=
                          std::string::npos,
                      back)
                << installed;
            if (back) {
                EXPECT_NE(installed.find("<FractionHeatLoadServed>1</FractionHeatLoadServed>"),
                          std::string::npos);
                // a furnace or boiler in the old one's place, a heat pump after it
                EXPECT_EQ(plant.find("<CoolingSystem>") < plant.find(installed), c.type == nullptr);
            }
            const auto figure_after = [](const std::string& text, const std::string& tag) {
                const std::size_t at = text.find(tag);
                return at == std::string::npos
                           ? NAN
                           : std::strtod(text.c_str() + at + tag.size(), nullptr);
            };
            if (c.type != nullptr) {
                EXPECT_NE(installed.find(std::string("<HeatingSystemType>") + c.type +
                                         "</HeatingSystemType><HeatingSystemFuel>" +
                                         (back && c.fuel_type == 4 ? "propane" : c.fuel) +
                                         "</HeatingSystemFuel>"),
                          std::string::npos)
                    << installed;
                EXPECT_EQ(figure_after(installed, "<Units>AFUE</Units><Value>"), m.efficiency);
                continue;
            }
            EXPECT_NE(installed.find("<HeatPumpType>air-to-air</HeatPumpType><HeatPumpFuel>"
                                     "electricity</HeatPumpFuel>"),
                      std::string::npos);
            EXPECT_EQ(figure_after(installed, "<t:seasonal_cop>"), m.efficiency);
            // the fuel saved and, in place of oil, the electricity added
            const double kwh = figure_after(
                measure, "<FuelSavings><Fuel>electricity</Fuel><Units>kWh</Units><TotalSavings>");
            if (c.fuel_type == 3) {
                EXPECT_EQ(kwh, line.yearly_fuel_savings);
                EXPECT_EQ(measure.find("<FuelSavings>", measure.find("</FuelSavings>")),
                          std::string::npos);
            } else {
                EXPECT_NE(measure.find("<FuelSavings><Fuel>fuel oil</Fuel><Units>gal</Units>"),
                          std::string::npos);
                EXPECT_EQ(kwh, line.yearly_electricity_savings);
                EXPECT_LT(kwh, 0.0);
            }
            // read back, the improved house heats with a heat pump of the
            // plan's seasonal COP
            const thermopt::hpxml_reading r = read(document, (pre + "-proposed").c_str());
            EXPECT_TRUE(r.heat_pump);
            EXPECT_EQ(r.answers.fuel_type, 3);
            EXPECT_EQ(r.answers.heat_type, 4);
            EXPECT_EQ(r.answers.furnace_age, 1);
            EXPECT_NEAR(r.heat_pump_cop_factor, c.cop_scale, 1e-8);
            EXPECT_NEAR(thermopt::installed_heat_pump_scop(r.heat_pump_cop_factor, h.heating_zone),
                        m.efficiency, 1e-8);
        }
    }
}

// The names of the HPXML children of the improved house's HVACPlant, in
// their order, separated by blanks.
std::string improved_plant(const std::string& document) {
    thermopt::xml::tree t = {};
    thermopt::xml::fault f = {};
    std::string names;
    if (thermopt::xml::parse(document.data(), document.size(), t, f)) {
        const int first = thermopt::xml::child(t, 0, "Building");
        const int improved = thermopt::xml::next_named(t, first, "Building");
        const int plant =
            thermopt::xml::find(t, improved, "BuildingDetails/Systems/HVAC/HVACPlant");
        for (int c = plant != thermopt::xml::none ? t.elements[plant].first_child
                                                  : thermopt::xml::none;
             c != thermopt::xml::none; c = t.elements[c].next_sibling) {
            if (t.elements[c].hpxml) {
                names += (names.empty() ? "" : " ") + std::string(t.elements[c].name);
            }
        }
    }
    thermopt::xml::release(t);
    return names;
}

// The new system goes where the schema's order of the plant's children
// (PrimarySystems, HeatingSystem, CoolingSystem, HeatPump, GeothermalLoop,
// extension) puts it, whatever the old one was: a furnace in place of a
// heat pump before the cooling system, a heat pump before a geothermal
// loop; a furnace in place of a furnace where it was.
TEST(ImprovedHouse, ANewSystemTakesItsPlaceInThePlantsOrder) {
    const std::string heat_pump = "<HeatPump><SystemIdentifier id=\"old\"/></HeatPump>";
    const std::string furnace =
        "<HeatingSystem><SystemIdentifier id=\"old\"/><HeatingSystemType><Furnace/>"
        "</HeatingSystemType><HeatingSystemFuel>fuel oil</HeatingSystemFuel></HeatingSystem>";
    const std::string cooling = "<CoolingSystem><SystemIdentifier id=\"ac\"/></CoolingSystem>";
    const std::string other =
        "<HeatingSystem><SystemIdentifier id=\"stove\"/><FractionHeatLoadServed>0.2"
        "</FractionHeatLoadServed></HeatingSystem>";
    const std::string loop = "<GeothermalLoop><SystemIdentifier id=\"loop\"/></GeothermalLoop>";
    const std::string extension = "<extension><note xmlns=\"urn:x\">n</note></extension>";
    struct plant_case {
        const char* what;
        std::string plant;  // the audited house's
        bool pump;          // a heat pump kept, else an oil furnace
        const char* after;  // the improved house's
    };
    const plant_case cases[] = {
        {"a furnace for a heat pump after a cooling system", "\n  " + cooling + "\n  " + heat_pump,
         false, "HeatingSystem CoolingSystem"},
        {"a furnace for a heat pump beside a stove", other + cooling + heat_pump + extension, false,
         "HeatingSystem HeatingSystem CoolingSystem extension"},
        {"a furnace for a heat pump alone", heat_pump, false, "HeatingSystem"},
        {"a furnace for a furnace", furnace + cooling, false, "HeatingSystem CoolingSystem"},
        {"a heat pump for a furnace", furnace + cooling + extension, true,
         "CoolingSystem HeatPump extension"},
        {"a heat pump for a heat pump before a loop", heat_pump + loop, true,
         "HeatPump GeothermalLoop"},
    };
    for (const plant_case& c : cases) {
        SCOPED_TRACE(c.what);
        link h = thermopt::default_answers;
        h.daytime_temp = 70;
        h.fuel_type = c.pump ? 3 : 4;
        h.heat_type = c.pump ? 4 : 5;
        h.furnace_age = 3;
        h.last_tune_up = 1;
        h.drafts = 3;
        h.square_feet = 3000;
        h.heating_zone = c.pump ? 3 : 2;
        thermopt::economics terms = thermopt::default_economics;
        if (c.pump) {
            terms.heat_pump_cop47 *= 1.25;
            terms.heat_pump_cop17 *= 1.25;
            terms.heat_pump_cop5 *= 1.25;
        }
        const std::string input =
            small_document(4, "",
                           "      <Systems><HVAC><HVACPlant>" + c.plant +
                               "\n      </HVACPlant></HVAC></Systems>\n    </BuildingDetails>\n");
        thermopt::work_plan plan;
        const std::string document = render_at_2022_prices(h, plan, input, terms);
        ASSERT_EQ(plan.system, thermopt::measure_count +
                                   (c.pump ? thermopt::heat_pump : thermopt::furnace_replacement));
        EXPECT_EQ(improved_plant(document), c.after) << document;
        // the audited house's plant as it was, byte for byte
        EXPECT_NE(document.find(c.plant), std::string::npos);
    }
}

// A kept heat pump read back from the improved house is priced at the
// seasonal COP the plan gave it, whatever its rating: its HSPF written as
// it is (above 20 for COPs beyond any unit's), and its rating's items that
// are not the default's in thermopt's extension, which the reader takes
// first. Without that extension the HSPF alone gives it, where it is in
// the reader's range.
TEST(ImprovedHouse, AKeptHeatPumpReadsBackAtItsSeasonalCop) {
    struct rating_case {
        const char* what;
        std::int16_t heating_zone;
        thermopt::heat_pump_rating rating;
        const char* written;  // an item of it the extension holds, or null for none
    };
    const thermopt::heat_pump_rating d = thermopt::default_heat_pump;
    const rating_case cases[] = {
        {"the default", 2, d, nullptr},
        {"a lockout at 10 F",
         2,
         {d.cop47, d.cop17, d.cop5, d.capacity5, d.sizing, 10.0},
         "<t:heat_pump_lockout>10</t:heat_pump_lockout>"},
        {"a lockout at -30 F in zone 1",
         1,
         {d.cop47, d.cop17, d.cop5, d.capacity5, d.sizing, -30.0},
         "<t:heat_pump_lockout>-30</t:heat_pump_lockout>"},
        {"capacity at 5 F of 1.2 in zone 1",
         1,
         {d.cop47, d.cop17, d.cop5, 1.2, d.sizing, d.lockout},
         "<t:heat_pump_capacity5>1.2</t:heat_pump_capacity5>"},
        {"sized at 1.6 in zone 2",
         2,
         {d.cop47, d.cop17, d.cop5, d.capacity5, 1.6, d.lockout},
         "<t:heat_pump_sizing>1.6</t:heat_pump_sizing>"},
        {"COPs of 8",
         2,
         {8.0, 8.0, 8.0, d.capacity5, d.sizing, d.lockout},
         "<t:heat_pump_cop5>8</t:heat_pump_cop5>"},
    };
    for (const rating_case& c : cases) {
        link h = thermopt::default_answers;
        h.daytime_temp = 70;
        h.fuel_type = 3;
        h.heat_type = 4;
        h.square_feet = 3000;
        h.drafts = 3;
        h.heating_zone = c.heating_zone;
        // written back into a house of electric resistance in the same zone
        static const char* const iecc[] = {"", "6A", "5A", "", "4A", "", "2A"};
        const std::string input = small_document(
            4, "",
            std::string(
                "      <ClimateandRiskZones><ClimateZoneIECC><Year>2021</Year><ClimateZone>") +
                iecc[c.heating_zone] +
                "</ClimateZone></ClimateZoneIECC></ClimateandRiskZones><Systems><HVAC><HVACPlant>"
                "<HeatingSystem><SystemIdentifier id=\"old\"/><HeatingSystemType>"
                "<ElectricResistance/></HeatingSystemType><HeatingSystemFuel>electricity"
                "</HeatingSystemFuel></HeatingSystem></HVACPlant></HVAC></Systems>\n"
                "    </BuildingDetails>\n");
        thermopt::economics terms = thermopt::default_economics;
        terms.heat_pump_cop47 = c.rating.cop47;
        terms.heat_pump_cop17 = c.rating.cop17;
        terms.heat_pump_cop5 = c.rating.cop5;
        terms.heat_pump_capacity5 = c.rating.capacity5;
        terms.heat_pump_sizing = c.rating.sizing;
        terms.heat_pump_lockout = c.rating.lockout;
        for (const bool back : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (back ? ", written back" : ", new"));
            thermopt::work_plan plan;
            const std::string document = render_at_2022_prices(h, plan, back ? input : "", terms);
            ASSERT_EQ(plan.system, thermopt::measure_count + thermopt::heat_pump);
            const double scop = plan.measures[plan.system].efficiency;
            const std::string own = element_at(document, "<t:heat_pump ");
            if (c.written != nullptr) {
                EXPECT_NE(own.find(c.written), std::string::npos) << own;
            } else {
                EXPECT_EQ(own.find("<t:heat_pump_"), std::string::npos) << own;
            }
            // the HSPF as the rating gives it in region IV at a sizing of 1
            thermopt::heat_pump_rating rated = c.rating;
            rated.sizing = 1.0;
            const double hspf = thermopt::seasonal_cop(rated, *thermopt::region_of_zone(2)) * 3.412;
            const std::size_t at = document.find("<Units>HSPF</Units><Value>");
            ASSERT_NE(at, std::string::npos);
            EXPECT_NEAR(std::strtod(document.c_str() + at + 26, nullptr), hspf, 1e-9 * hspf);
            EXPECT_EQ(hspf > 20.0, c.rating.cop47 == 8.0);  // beyond any unit sold
            const std::string proposed = back ? "b1-proposed" : "house-proposed";
            thermopt::hpxml_reading r = read(document, proposed.c_str());
            EXPECT_TRUE(r.heat_pump);
            EXPECT_EQ(r.answers.heating_zone, c.heating_zone);
            EXPECT_NEAR(thermopt::installed_heat_pump_scop(r.heat_pump_cop_factor, c.heating_zone),
                        scop, 1e-12 * scop);
            EXPECT_NE(std::string(r.origins[7].words).find("thermopt's rating"), std::string::npos)
                << r.origins[7].words;
            if (c.written == nullptr) {
                EXPECT_EQ(r.heat_pump_cop_factor, 1.0);
            }
            // its extension left out, the HSPF alone, in the reader's range
            std::string plain = document;
            const std::size_t from = plain.find("<extension><t:heat_pump ");
            plain.erase(from, plain.find("</extension>", from) + 12 - from);
            r = read(plain, proposed.c_str());
            if (hspf <= 20.0) {
                EXPECT_NEAR(r.heat_pump_cop_factor, thermopt::cop_factor_for(d, hspf / 3.412),
                            1e-12);
            } else {
                EXPECT_EQ(r.heat_pump_cop_factor, 1.0);
                EXPECT_NE(std::string(r.origins[7].words).find("is no rating from 5 to 20"),
                          std::string::npos)
                    << r.origins[7].words;
            }
        }
    }
}

// A rating in thermopt's extension that validation would refuse is not
// taken: the HSPF is, the item named.
TEST(Reader, ARatingOutOfItsRangeInTheExtensionIsNotTaken) {
    const std::string document = small_document(
        4, "",
        "      <Systems><HVAC><HVACPlant><HeatPump><SystemIdentifier id=\"hp\"/>"
        "<AnnualHeatingEfficiency><Units>HSPF</Units><Value>9</Value></AnnualHeatingEfficiency>"
        "<extension><t:heat_pump xmlns:t=\"urn:x-thermopt:hpxml:1\"><t:heat_pump_cop47>9"
        "</t:heat_pump_cop47></t:heat_pump></extension></HeatPump></HVACPlant></HVAC></Systems>\n"
        "    </BuildingDetails>\n");
    const thermopt::hpxml_reading r = read(document);
    EXPECT_NEAR(r.heat_pump_cop_factor,
                thermopt::cop_factor_for(thermopt::default_heat_pump, 9 / 3.412), 1e-12);
    EXPECT_NE(std::string(r.origins[7].words).find("thermopt's heat_pump_cop47 \"9\" is no"),
              std::string::npos)
        << r.origins[7].words;
}

// What the rebates pay for each kept measure, its cost after them and the
// payback on that are in its Measure's extension and the ledger's, the
// package's in its own; where no rebate is given (NaN) none of them is.
TEST(ImprovedHouse, RebatesWhereGivenInTheExtensions) {
    const link h = thermopt::default_answers;
    thermopt::audit_result result;
    thermopt::audit(h, result);
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "rebates given" : "none given");
        thermopt::work_plan plan;
        thermopt::make_plan(result, thermopt::default_plan_inputs, plan);
        ASSERT_GT(plan.line_count, 1);
        thermopt::ledger_line& first = plan.lines[0];
        if (given) {
            // as the rebates fill them: the first line's half paid
            first.rebate = first.cost / 2.0;
            first.net_cost = first.cost - first.rebate;
            first.net_payback_years = first.net_cost / first.yearly_savings;
            plan.package_rebate = first.rebate;
            plan.package_net_cost = plan.package_cost - first.rebate;
        }
        thermopt::hpxml_writing w = {};
        w.created = "2026-12-24T10:00:00";
        std::string document(1 << 20, '\0');
        const long n = thermopt::render_hpxml(w, h, result, &plan, document.data(), document.size(),
                                              nullptr, 0);
        ASSERT_GT(n, 0);
        document.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(check_document(document), "");
        const std::string name = thermopt::plan_measure_name(first.measure);
        const std::string measure =
            element_at(document,
                       "<Measure><MeasureSystemIdentifiers><SystemIdentifiersInfo "
                       "id=\"thermopt-proposed-" +
                           name + "\"/>");
        const std::string ledger = element_at(document, "<t:measure name=\"" + name + "\">");
        const std::string package = element_at(document, "<t:package ");
        char text[64];
        for (const auto& [figure, tag] :
             {std::pair<double, const char*>{first.rebate, "rebate_dollars"},
              {first.net_cost, "net_cost_dollars"},
              {first.net_payback_years, "net_payback_years"}}) {
            std::snprintf(text, sizeof text, "<t:%s>", tag);
            for (const std::string* in : {&measure, &ledger}) {
                const std::size_t at = in->find(text);
                ASSERT_EQ(at != std::string::npos, given) << *in;
                if (given) {
                    EXPECT_EQ(std::strtod(in->c_str() + at + std::strlen(text), nullptr), figure);
                }
            }
        }
        EXPECT_EQ(package.find("<t:rebate_dollars>") != std::string::npos, given) << package;
        EXPECT_EQ(package.find("<t:net_cost_dollars>") != std::string::npos, given);
        // the next line has none
        const std::string second =
            element_at(document, std::string("<t:measure name=\"") +
                                     thermopt::plan_measure_name(plan.lines[1].measure) + "\">");
        EXPECT_EQ(second.find("rebate_dollars"), std::string::npos);
    }
}

// The whole-home savings share of the package, where the home's whole
// yearly use is known, is the project's AnnualPercentReduction, a fraction
// after its FuelSavings; without the whole use there is none.
TEST(ImprovedHouse, TheSavingsShareIsTheProjectsAnnualPercentReduction) {
    const link h = thermopt::default_answers;
    thermopt::audit_result result;
    thermopt::audit(h, result);
    for (const bool known : {true, false}) {
        SCOPED_TRACE(known ? "whole use known" : "no whole use");
        thermopt::plan_inputs inputs = thermopt::default_plan_inputs;
        inputs.whole_use_kj = known ? 4.0 * result.rows.yearly_usage.actual : NAN;
        thermopt::work_plan plan;
        thermopt::make_plan(result, inputs, plan);
        ASSERT_GT(plan.line_count, 0);
        ASSERT_EQ(std::isfinite(plan.savings_share), known);
        thermopt::hpxml_writing w = {};
        w.created = "2026-12-24T10:00:00";
        w.version = "1.2";
        char reason[256] = "";
        std::string document(1 << 20, '\0');
        const long n = thermopt::render_hpxml(w, h, result, &plan, document.data(), document.size(),
                                              reason, sizeof reason);
        ASSERT_GT(n, 0) << reason;
        document.resize(static_cast<std::size_t>(n));
        EXPECT_EQ(check_document(document), "");
        const std::size_t project = document.find("<ProjectDetails>");
        ASSERT_NE(project, std::string::npos);
        const std::size_t at = document.find("<AnnualPercentReduction>", project);
        if (!known) {
            EXPECT_EQ(at, std::string::npos);
            continue;
        }
        ASSERT_NE(at, std::string::npos);
        EXPECT_LT(document.find("</FuelSavings>", project), at);
        EXPECT_LT(at, document.find("<Measures>", project));
        const double share =
            std::strtod(document.c_str() + at + std::strlen("<AnnualPercentReduction>"), nullptr);
        EXPECT_NEAR(share, plan.savings_share, 1e-9);
        EXPECT_GT(share, 0.0);
        EXPECT_LT(share, 1.0);
    }
}

// A new document's BuildingID is the one asked for where it is an xs:ID no
// other element of the document takes, else "house": never an id twice.
TEST(ImprovedHouse, TheBuildingIdAskedForWhereNoOtherElementHasIt) {
    thermopt::audit_result result;
    thermopt::audit(thermopt::default_answers, result);
    thermopt::work_plan plan;
    thermopt::make_plan(result, thermopt::default_plan_inputs, plan);
    const struct {
        const char* asked;
        const char* given;
    } cases[] = {{"annex", "annex"},
                 {"attic", "house"},
                 {"wall-proposed", "house"},
                 {"customer", "house"},
                 {"thermopt-proposed-x", "house"},
                 {"9lives", "house"},
                 {"a:b", "house"}};
    for (const auto& c : cases) {
        thermopt::hpxml_writing w = {};
        w.created = "2026-12-24T10:00:00";
        w.building_id = c.asked;
        const long n = thermopt::render_hpxml(w, thermopt::default_answers, result, &plan, nullptr,
                                              0, nullptr, 0);
        ASSERT_GT(n, 0);
        std::string document(static_cast<std::size_t>(n) + 1, '\0');
        thermopt::render_hpxml(w, thermopt::default_answers, result, &plan, document.data(),
                               document.size(), nullptr, 0);
        document.resize(static_cast<std::size_t>(n));
        EXPECT_NE(document.find(std::string("<BuildingID id=\"") + c.given + "\"/>"),
                  std::string::npos)
            << c.asked;
        expect_improved_house(document, plan, c.given, c.asked);
    }
}

TEST(ImprovedHouse, NoPackageNoProject) {
    thermopt::audit_result result;
    thermopt::audit(thermopt::default_answers, result);
    thermopt::work_plan plan;
    thermopt::make_plan(result, thermopt::default_plan_inputs, plan);
    plan.line_count = 0;  // as a plan that keeps nothing
    // The casts give both entries one type, without which the braced list could not be deduced. No
    // plan and a plan without lines must both leave the improved house and the Project out.
    for (const thermopt::work_plan* p : {static_cast<const thermopt::work_plan*>(nullptr),
                                         static_cast<const thermopt::work_plan*>(&plan)}) {
        thermopt::hpxml_writing w = {};
        w.created = "2026-12-24T10:00:00";
        char text[65536];
        ASSERT_GT(thermopt::render_hpxml(w, thermopt::default_answers, result, p, text, sizeof text,
                                         nullptr, 0),
                  0);
        const std::string document = text;
        EXPECT_EQ(document.find("<Project>"), std::string::npos);
        EXPECT_EQ(document.find("proposed"), std::string::npos);
    }
}

TEST(ImprovedHouse, WrittenBackAfterTheLastBuildingWithItsIdrefsRemapped) {
    // building b1 (audited) names a floor of its own and one of building b2
    std::string input = small_document(
        3, "",
        "      <Enclosure><Attics><Attic><SystemIdentifier id=\"a1\"/><AtticType><Attic/>"
        "</AtticType><AttachedToFrameFloor idref=\"f1\"/><AttachedToFrameFloor idref=\"f2\"/>"
        "</Attic></Attics><FrameFloors><FrameFloor><SystemIdentifier id=\"f1\"/></FrameFloor>"
        "</FrameFloors></Enclosure>\n    </BuildingDetails>\n");
    const std::size_t end = input.find("</HPXML>");
    // b2 owns f2, to which b1 refers from outside. The Utility is put last, so that the Project
    // has something it must come before.
    input.insert(end,
                 "  <Building>\n    <BuildingID id=\"b2\"/>\n    <BuildingDetails><Enclosure>"
                 "<FrameFloors><FrameFloor><SystemIdentifier id=\"f2\"/></FrameFloor>"
                 "</FrameFloors></Enclosure></BuildingDetails>\n  </Building>\n  <Utility/>\n");
    const link h = thermopt::default_answers;
    thermopt::audit_result result;
    thermopt::audit(h, result);
    thermopt::work_plan plan;
    thermopt::make_plan(result, thermopt::default_plan_inputs, plan);
    const std::string output = render(h, input);
    expect_improved_house(output, plan, "b1", "written back");
    // f1 lies in the audited building and is copied with it, so the copy's reference follows to
    // f1-proposed. f2 belongs to b2, which is not copied, so a reference to f2-proposed would name
    // nothing.
    EXPECT_NE(output.find("idref=\"f1-proposed\""), std::string::npos);
    EXPECT_EQ(output.find("idref=\"f2-proposed\""), std::string::npos);
    // after b2, the improved house, then the Project, then the Utility
    const std::size_t b2 = output.find("<BuildingID id=\"b2\"/>");
    const std::size_t post = output.find("<BuildingID id=\"b1-proposed\"/>");
    const std::size_t project = output.find("<Project>");
    const std::size_t utility = output.find("<Utility/>");
    EXPECT_LT(b2, post);
    EXPECT_LT(post, project);
    EXPECT_LT(project, utility);
    EXPECT_EQ(read(output, "b1").answers.daytime_temp, h.daytime_temp);
    // less the improved house and the Project, the document with its
    // extension alone
    std::string less = output;
    // Each entry begins with the line break written before the element, so that erasing it gives
    // back the bytes around it exactly.
    for (const char* first :
         {"\n  <Building>\n    <BuildingID id=\"b1-proposed\"", "\n  <Project>"}) {
        const std::size_t from = less.find(first);
        // Index 4 is the first letter of the tag, after the line break, two spaces and "<": B for
        // Building, P for Project.
        const char* last = first[4] == 'B' ? "</Building>" : "</Project>";
        less.erase(from, less.find(last, from) + std::strlen(last) - from);
    }
    // With both gone, the extension in b1 must be the one remaining difference from the input.
    EXPECT_TRUE(only_added(input, less, "  <extension><t:audit")) << less;

    // an id that already ends in -proposed makes the new ones take another
    std::string taken = input;
    // 9 is the length of the text replaced. The new id is on an element that has nothing to do
    // with b1, yet the ending changes for b1 too: one ending is chosen for the whole document, not
    // id by id.
    taken.replace(taken.find("id=\"f1\"/>"), 9, "id=\"f1\"/><Notes id=\"x-proposed\"/>");
    const std::string other = render(h, taken);
    EXPECT_NE(other.find("id=\"b1-proposed2\""), std::string::npos);
}

}  // namespace

namespace {

// A year of monthly gas bills, and the calibration to them.
struct billed {
    thermopt::bill_set bills;
    thermopt::calibration calibrated;
};

const billed& a_year_of_bills() {
    static billed b = [] {
        billed made = {};
        const int therms = thermopt::find_bill_unit("therms", 6, thermopt::bill_fuel::gas);
        const double hdd[] = {1159, 976, 793, 488, 183, 61, 0, 0, 122, 427, 793, 1098};
        long day = 0;
        EXPECT_TRUE(thermopt::read_bill_date("2023-01-01", 10, day));
        for (int m = 0; m < 12; ++m) {
            thermopt::bill& one = made.bills.bills[made.bills.count++];
            one = {day, day + 30, 30.0 + hdd[m] * 0.17, therms, hdd[m], m == 5, m + 2, false};
            day += 30;
        }
        EXPECT_TRUE(thermopt::calibrate(thermopt::default_answers, thermopt::default_prices,
                                        made.bills, thermopt::default_calibration_options,
                                        made.calibrated));
        return made;
    }();
    return b;
}

// The document of the calibrated house, new or written back into
// `document`, with `bills` (the year's where null) and the calibration to
// the year's.
std::string render_billed(const std::string& document = "",
                          const thermopt::bill_set* bills = nullptr) {
    const billed& b = a_year_of_bills();
    thermopt::audit_result result;
    thermopt::audit_calibrated(b.calibrated, thermopt::default_prices, result);
    thermopt::work_plan plan;
    thermopt::make_plan(result, {thermopt::default_economics, b.calibrated.savings_scale}, plan);
    thermopt::hpxml_writing w = {};
    w.document = document.empty() ? nullptr : document.data();
    w.document_length = document.size();
    w.created = "2026-12-24T10:00:00";
    w.bills = bills != nullptr ? bills : &b.bills;
    w.calibrated = &b.calibrated;
    const long n =
        thermopt::render_hpxml(w, b.calibrated.answers, result, &plan, nullptr, 0, nullptr, 0);
    EXPECT_GT(n, 0);
    std::string text(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
    EXPECT_EQ(thermopt::render_hpxml(w, b.calibrated.answers, result, &plan, text.data(),
                                     text.size(), nullptr, 0),
              n);
    text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return text;
}

// The idref of the first element named `name` after `from` in `document`.
std::string idref_after(const std::string& document, const std::string& name,
                        std::size_t from = 0) {
    const std::size_t at = document.find("<" + name + " idref=\"", from);
    if (at == std::string::npos) {
        return "";
    }
    const std::size_t q = at + name.size() + 9;
    return document.substr(q, document.find('"', q) - q);
}

TEST(Consumption, TheBillsWithTheCustomerAndUtilityTheyName) {
    const std::string document = render_billed();
    EXPECT_EQ(check_document(document), "");
    EXPECT_TRUE(references_of(document).misnamed.empty());
    const std::size_t consumption = document.find("<Consumption>");
    ASSERT_NE(consumption, std::string::npos);
    EXPECT_EQ(idref_after(document, "BuildingID", consumption), "house");
    const std::string customer = idref_after(document, "CustomerID", consumption);
    const std::string utility = idref_after(document, "UtilityID", consumption);
    EXPECT_NE(document.find("<Customer><CustomerDetails><Person><SystemIdentifier id=\"" +
                            customer + "\"/>"),
              std::string::npos);
    EXPECT_NE(document.find("<UtilityFuelProvider><SystemIdentifier id=\"" + utility + "\"/>"),
              std::string::npos);
    // a ConsumptionDetail a bill, its degree days in thermopt's extension
    std::size_t details = 0;
    for (std::size_t at = document.find("<ConsumptionDetail>"); at != std::string::npos;
         at = document.find("<ConsumptionDetail>", at + 1)) {
        ++details;
    }
    EXPECT_EQ(details, 12U);
    EXPECT_NE(document.find("<t:hdd65>1159</t:hdd65>"), std::string::npos);
    EXPECT_NE(document.find("<t:estimated>true</t:estimated>"), std::string::npos);
    // the regression's first and last day: the last bill, 2023-11-27 up to
    // (not including) 2023-12-27, ends with the 26th
    EXPECT_NE(document.find("<EndDateTime>2023-12-27T00:00:00</EndDateTime>"), std::string::npos);
    EXPECT_NE(document.find("<BPI2400Inputs><WeatherRegressionBeginDate>2023-01-01<"
                            "/WeatherRegressionBeginDate><WeatherRegressionEndDate>2023-12-26<"),
              std::string::npos)
        << document.substr(document.find("<BPI2400Inputs>"), 160);
    // the building's answers are the calibrated house's; read back, the
    // survey's as given win over them
    const billed& b = a_year_of_bills();
    ASSERT_GT(b.calibrated.change_count, 0);
    const std::size_t from = document.find("<t:surveyed>");
    const std::size_t to = document.find("</t:surveyed>");
    ASSERT_LT(from, to);
    std::string without = document;
    without.erase(from, to + std::strlen("</t:surveyed>") - from);
    expect_same_answers(read(without).answers, b.calibrated.answers, "billed");
    expect_same_answers(read(document).answers, thermopt::default_answers, "as given");
}

// Bills of the heating fuel and of another: each fuel's ConsumptionInfo, the
// calibration's BPI2400Inputs under the heating fuel's alone.
TEST(Consumption, TheCalibrationUnderTheHeatingFuelsBillsAlone) {
    thermopt::bill_set both = a_year_of_bills().bills;
    const int kwh = thermopt::find_bill_unit("kWh", 3, thermopt::bill_fuel::electricity);
    ASSERT_GE(kwh, 0);
    for (int k = 0; k < 12; ++k) {
        thermopt::bill electric = both.bills[k];
        electric.unit = kwh;
        electric.quantity = 400.0 + k;
        both.bills[both.count++] = electric;
    }
    const std::string document = render_billed("", &both);
    EXPECT_EQ(check_document(document), "");
    const std::size_t gas = document.find("<FuelType>natural gas</FuelType>");
    const std::size_t electricity = document.find("<FuelType>electricity</FuelType>");
    ASSERT_NE(gas, std::string::npos);
    ASSERT_NE(electricity, std::string::npos);
    ASSERT_LT(gas, electricity);
    const std::size_t inputs = document.find("<BPI2400Inputs>");
    EXPECT_LT(gas, inputs);
    EXPECT_LT(inputs, electricity);
    EXPECT_EQ(document.find("<BPI2400Inputs>", inputs + 1), std::string::npos);
    EXPECT_NE(document.find("<Consumption>400</Consumption>", electricity), std::string::npos);
}

// No number, however long its plain decimal, cuts an element: the document
// stays well-formed and holds each number whole.
TEST(Consumption, HugeNumbersAreWrittenWhole) {
    const double huge[] = {1e300, -1e300, 1.7976931348623157e308, 4.9e-324, 123456789.125};
    for (const double v : huge) {
        thermopt::bill_set bills = a_year_of_bills().bills;
        bills.bills[3].hdd65 = v;
        bills.bills[4].quantity = std::fabs(v);
        const std::string document = render_billed("", &bills);
        thermopt::xml::tree t = {};
        thermopt::xml::fault f = {};
        ASSERT_TRUE(thermopt::xml::parse(document.data(), document.size(), t, f))
            << v << ": " << f.reason;
        std::vector<double> degree_days;
        std::vector<double> quantities;
        for (int e = 0; e < t.count; ++e) {
            double n = 0.0;
            if (std::strcmp(t.elements[e].name, "hdd65") == 0 && thermopt::xml::number(t, e, n)) {
                degree_days.push_back(n);
            }
            if (std::strcmp(t.elements[e].name, "Consumption") == 0 &&
                t.elements[e].first_child == thermopt::xml::none &&
                thermopt::xml::number(t, e, n)) {
                quantities.push_back(n);
            }
        }
        thermopt::xml::release(t);
        ASSERT_EQ(degree_days.size(), 12U) << v;
        ASSERT_EQ(quantities.size(), 12U) << v;
        EXPECT_EQ(degree_days[3], v);
        EXPECT_EQ(quantities[4], std::fabs(v));
    }
}

TEST(Consumption, WrittenBackNamesTheDocumentsOwnCustomerOrItsOwnOnce) {
    const std::string plain = small_document(3, "", "    </BuildingDetails>\n");
    std::string with_customer = plain;
    with_customer.insert(with_customer.find("  <Building>"),
                         "  <Customer><CustomerDetails><Person><SystemIdentifier id=\"c7\"/><Name>"
                         "<FirstName>A</FirstName><LastName>B</LastName></Name></Person>"
                         "</CustomerDetails></Customer>\n");
    const std::string mine = render_billed(plain);
    const std::string theirs = render_billed(with_customer);
    const std::size_t at = theirs.find("<Consumption>");
    EXPECT_EQ(idref_after(theirs, "CustomerID", at), "c7");
    EXPECT_EQ(theirs.find("thermopt-proposed-customer"), std::string::npos);
    const std::size_t customer = mine.find("<SystemIdentifier id=\"thermopt-proposed-customer\"/>");
    EXPECT_LT(customer, mine.find("<Building>"));
    EXPECT_LT(mine.find("<Utility>"), mine.find("<Consumption>"));
    EXPECT_EQ(idref_after(mine, "BuildingID", mine.find("<Consumption>")), "b1");
    // written back once more, one Consumption of thermopt's
    const std::string again = render_billed(mine);
    EXPECT_EQ(again.find("<Consumption><BuildingID"), again.rfind("<Consumption><BuildingID"));
    EXPECT_EQ(again.find("<Customer>"), again.rfind("<Customer>"));
}

}  // namespace
