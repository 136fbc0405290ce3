// Arbitrary bytes as an HPXML document.
//
// On every input: the reader ends; a document it refuses has a reason; one
// it reads has a source and words for every answer and a line for each that
// fits its buffer; and the answers read go through the audit as typed ones
// do, a valid survey rendering its report.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "thermopt/hpxml.h"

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
    return 0;
}
