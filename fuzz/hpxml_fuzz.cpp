// Arbitrary bytes as an HPXML document.
//
// On every input: the reader ends; a document it refuses has a reason; one
// it reads has a source and words for every answer and a line for each that
// fits its buffer; and the answers read go through the audit as typed ones
// do, a valid survey rendering its report; and a valid survey written back
// into the document, with its work plan, gives a document the reader reads
// again, of the same building, the same answers and the same measured
// answers; where the plan keeps a heat pump, its improved house reads back
// at the plan's seasonal COP.
//
// The sum of the input's bytes picks how the house is priced and planned,
// so that the system measures and the rebates are reached: bit 0 the 2022
// prices, bits 1 and 2 the income band, bit 3 a heat pump rated otherwise
// than by default, bit 4 answers held measured, bit 5 a typed rebate on the
// heat pump, bit 6 a plan that takes no heat pump for the house's own (as
// a caller's typed answers are planned).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "thermopt/heating_system.h"
#include "thermopt/hpxml.h"
#include "thermopt/plan.h"

namespace {

// The id of the improved house beside the building `id` in `written`: `id`
// with the first suffix "-proposed", "-proposed2", ... whose BuildingID the
// document holds; "" where none is found.
void improved_id(const char* written, const char* id, char* out, std::size_t size) {
    out[0] = '\0';
    for (int n = 1; n < 10; ++n) {
        char candidate[300];
        if (n == 1) {
            (void)std::snprintf(candidate, sizeof candidate, "%s-proposed", id);
        } else {
            (void)std::snprintf(candidate, sizeof candidate, "%s-proposed%d", id, n);
        }
        char tag[340];
        (void)std::snprintf(tag, sizeof tag, "<BuildingID id=\"%s\"", candidate);
        if (std::strstr(written, tag) != nullptr) {
            (void)std::snprintf(out, size, "%s", candidate);
            return;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static thermopt::hpxml_reading reading;
    // the first byte, where it is odd, asks for the building "b1" by name
    const char* wanted = size > 0 && (data[0] & 1U) != 0 ? "b1" : nullptr;
    const bool ok =
        thermopt::read_hpxml(reinterpret_cast<const char*>(data), size, wanted, reading);
    if (ok != reading.ok) {
        std::abort();
    }
    if (!ok) {
        if (reading.error[0] == '\0' || reading.error_line < 0) {
            std::fprintf(stderr, "a refusal without a reason\n");
            std::abort();
        }
        return 0;
    }
    if (reading.schema_version < 2 || reading.schema_version > 5) {
        std::abort();
    }
    for (int item = 1; item <= thermopt::answer_count; ++item) {
        const thermopt::hpxml_origin& o = reading.origins[item - 1];
        if (o.words[0] == '\0' || std::memchr(o.words, '\0', sizeof o.words) == nullptr) {
            std::fprintf(stderr, "item %d has no words\n", item);
            std::abort();
        }
        char line[512];
        const int n = thermopt::describe_origin(reading, item, line, sizeof line);
        if (n <= 0 || n >= static_cast<int>(sizeof line)) {
            std::abort();
        }
    }
    unsigned pick = 0;
    for (std::size_t i = 0; i < size; ++i) {
        pick += data[i];
    }
    thermopt::prices costs = thermopt::default_prices;
    const char* set = nullptr;
    if ((pick & 1U) != 0) {
        set = "us-2022";
        thermopt::apply_price_set(*thermopt::price_set_named(set), costs);
    }
    // a heat pump the house has, priced at its rating's factor
    costs.heat_pump_cop_factor = reading.heat_pump_cop_factor;
    static thermopt::audit_result result;
    thermopt::audit(reading.answers, costs, result);
    static char report[thermopt::report_capacity];
    const int n = thermopt::render_report(result, report, sizeof report);
    if ((n >= 0) != result.valid || n >= static_cast<int>(sizeof report)) {
        std::fprintf(stderr, "report of %d bytes for a %s survey\n", n,
                     result.valid ? "valid" : "invalid");
        std::abort();
    }
    if (!result.valid) {
        return 0;
    }
    thermopt::plan_inputs inputs = thermopt::default_plan_inputs;
    inputs.price_set = set;
    inputs.heats_with_heat_pump = reading.heat_pump && (pick & 64U) == 0;
    static const thermopt::income_band bands[] = {
        thermopt::income_band::none, thermopt::income_band::low, thermopt::income_band::moderate,
        thermopt::income_band::high};
    inputs.income = bands[(pick >> 1) & 3U];
    if ((pick & 8U) != 0) {
        // COPs beyond any unit's (an HSPF above 20), a cold lockout, more
        // capacity at 5 F and a larger unit
        inputs.terms.heat_pump_cop47 = 7.5;
        inputs.terms.heat_pump_cop17 = 6.0;
        inputs.terms.heat_pump_cop5 = 5.0;
        inputs.terms.heat_pump_capacity5 = 0.9;
        inputs.terms.heat_pump_sizing = 1.4;
        inputs.terms.heat_pump_lockout = -25.0;
    }
    if ((pick & 32U) != 0) {
        inputs.rebates[thermopt::measure_count + thermopt::heat_pump] = {true, 5000.0};
    }
    static thermopt::work_plan plan;
    thermopt::make_plan(result, inputs, plan);
    thermopt::hpxml_writing w = {};
    w.document = reinterpret_cast<const char*>(data);
    w.document_length = size;
    w.building_index = reading.building_index;
    w.terms = &inputs.terms;
    if ((pick & 16U) != 0) {
        (void)thermopt::measure_answer(w.measured, "wall_insulation_inches");
        (void)thermopt::measure_answer(w.measured, "drafts");
    }
    // the measured answers the document read records, held again, as the
    // program holds them
    w.measured |= reading.measured;
    char error[256];
    const long length =
        thermopt::render_hpxml(w, reading.answers, result, &plan, nullptr, 0, error, sizeof error);
    if (length < 0) {
        return 0;  // another encoding than UTF-8
    }
    auto* written = static_cast<char*>(std::malloc(static_cast<std::size_t>(length) + 1));
    if (written == nullptr || thermopt::render_hpxml(w, reading.answers, result, &plan, written,
                                                     static_cast<std::size_t>(length) + 1, error,
                                                     sizeof error) != length) {
        std::abort();
    }
    // the building read by its id, as the improved house beside it makes a
    // choice by type another; the same building where ids repeat is compared
    static thermopt::hpxml_reading again;
    static char id[sizeof reading.building_id];
    std::memcpy(id, reading.building_id, sizeof id);
    if (id[0] == '\0') {
        std::free(written);
        return 0;  // no id to name it by
    }
    const bool read_again =
        thermopt::read_hpxml(written, static_cast<std::size_t>(length), id, again);
    if (!read_again && again.no_building) {
        std::free(written);
        return 0;  // the id as the reading keeps it is not the whole id
    }
    static thermopt::hpxml_reading by_id;
    if (!read_again &&
        !thermopt::read_hpxml(reinterpret_cast<const char*>(data), size, id, by_id)) {
        std::free(written);
        return 0;  // the id names another building, which the document read refuses too
    }
    if (!read_again) {
        std::fprintf(stderr, "the document written back is not read: %ld: %s\n", again.error_line,
                     again.error);
        std::abort();
    }
    if (again.building_index != reading.building_index) {
        std::free(written);
        return 0;
    }
    for (const thermopt::answer& a : thermopt::answers) {
        const bool same = a.whole != nullptr
                              ? again.answers.*a.whole == reading.answers.*a.whole
                              : again.answers.story_height == reading.answers.story_height;
        if (!same) {
            std::fprintf(stderr, "the document written back gives another item %d\n", a.item);
            std::abort();
        }
    }
    // the answers held measured are read back so, the drafts perhaps by the
    // document's own blower door alone
    std::uint32_t drafts = 0;
    (void)thermopt::measure_answer(drafts, "drafts");
    const std::uint32_t held = again.measured | (again.drafts_measured ? drafts : 0U);
    if ((again.measured & ~w.measured) != 0 || (w.measured & ~held) != 0) {
        std::fprintf(stderr, "the document written back gives measured answers %x, not %x\n",
                     static_cast<unsigned>(held), static_cast<unsigned>(w.measured));
        std::abort();
    }
    // a kept heat pump, read back from the improved house where the reader
    // takes it as its main heater and reads the same zone, at the plan's
    // seasonal COP (where the factor on the default's COPs reaches it)
    static char proposed[sizeof reading.building_id + 16];
    improved_id(written, id, proposed, sizeof proposed);
    const bool pump = plan.system == thermopt::measure_count + thermopt::heat_pump;
    if (pump && proposed[0] != '\0' &&
        thermopt::read_hpxml(written, static_cast<std::size_t>(length), proposed, again) &&
        again.heat_pump && std::strstr(again.origins[7].words, "thermopt's rating") != nullptr &&
        again.answers.heating_zone == reading.answers.heating_zone &&
        again.heat_pump_cop_factor > thermopt::cop_factor_lower &&
        again.heat_pump_cop_factor < thermopt::cop_factor_upper) {
        const double scop = plan.measures[plan.system].efficiency;
        const double read_back = thermopt::installed_heat_pump_scop(again.heat_pump_cop_factor,
                                                                    again.answers.heating_zone);
        if (!(std::fabs(read_back - scop) <= 1e-9 * scop)) {
            std::fprintf(stderr, "the improved house's heat pump reads back at %.17g, not %.17g\n",
                         read_back, scop);
            std::abort();
        }
    }
    std::free(written);
    return 0;
}
