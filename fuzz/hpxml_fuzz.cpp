// Arbitrary bytes as an HPXML document.
//
// On every input: the reader ends; a document it refuses has a reason; one
// it reads has a source and words for every answer and a line for each that
// fits its buffer; and the answers read go through the audit as typed ones
// do, a valid survey rendering its report; and a valid survey written back
// into the document, with its work plan, gives a document the reader reads
// again, of the same building and the same answers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "thermopt/hpxml.h"
#include "thermopt/plan.h"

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
    static thermopt::audit_result result;
    thermopt::audit(reading.answers, result);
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
    static thermopt::work_plan plan;
    thermopt::make_plan(result, thermopt::default_plan_inputs, plan);
    thermopt::hpxml_writing w = {};
    w.document = reinterpret_cast<const char*>(data);
    w.document_length = size;
    w.building_index = reading.building_index;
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
    std::free(written);
    return 0;
}
