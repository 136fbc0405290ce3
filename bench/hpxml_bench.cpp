// What writing the audit as HPXML costs a house, beside the report of the
// same house: a new document, and the repository's fixture house.xml
// written back, each with its work plan's improved house and Project.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "thermopt/audit.h"
#include "thermopt/hpxml.h"
#include "thermopt/plan.h"

#ifndef THERMOPT_HPXML_FIXTURE
#error "THERMOPT_HPXML_FIXTURE names the document written back"
#endif

namespace {

struct audited {
    thermopt::audit_result result;
    thermopt::work_plan plan;
};

// The lambda runs once, on the first call, and later calls return the same object by reference, so
// the benchmarks that use it start from one audit and plan. make_plan reads the result, so the
// audit has to come first.
const audited& default_house() {
    static audited a = [] {
        audited made;
        thermopt::audit(thermopt::default_answers, made.result);
        thermopt::make_plan(made.result, thermopt::default_plan_inputs, made.plan);
        return made;
    }();
    return a;
}

// The report of the house, the baseline.
void report_default(benchmark::State& state) {
    const audited& a = default_house();
    static char text[thermopt::report_capacity];
    for (auto _ : state) {
        benchmark::DoNotOptimize(thermopt::render_report(a.result, text, sizeof text));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(report_default);

void hpxml_new_default(benchmark::State& state) {
    // Called before the loop, so the audit and the plan stay out of the measured time.
    const audited& a = default_house();
    // Zeroed and given no document, so there is nothing to write back into. The fixed creation
    // time keeps the input the same in every iteration.
    thermopt::hpxml_writing w = {};
    w.created = "2026-12-24T10:00:00";
    w.version = "1.2";
    static char text[1 << 17];
    for (auto _ : state) {
        benchmark::DoNotOptimize(thermopt::render_hpxml(w, thermopt::default_answers, a.result,
                                                        &a.plan, text, sizeof text, nullptr, 0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(hpxml_new_default);

// Reads in binary, so the parser gets the file's bytes unchanged. A file that cannot be opened
// gives an empty string, and a read error ends the loop like the end of the file; read_hpxml in
// the caller decides whether the bytes will do.
std::string fixture() {
    std::string bytes;
    if (std::FILE* f = std::fopen(THERMOPT_HPXML_FIXTURE, "rb")) {
        char block[4096];
        for (std::size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;) {
            bytes.append(block, n);
        }
        (void)std::fclose(f);
    }
    return bytes;
}

void hpxml_written_back(benchmark::State& state) {
    // Static, because w later holds a bare pointer into these bytes and they must outlive every
    // rendering.
    static const std::string document = fixture();
    static thermopt::hpxml_reading reading;
    if (!thermopt::read_hpxml(document.data(), document.size(), nullptr, reading)) {
        // SkipWithError only marks the run as failed and does not leave the function, hence the
        // return.
        state.SkipWithError("the fixture cannot be read");
        return;
    }
    audited a;
    thermopt::audit(reading.answers, a.result);
    thermopt::make_plan(a.result, thermopt::default_plan_inputs, a.plan);
    thermopt::hpxml_writing w = {};
    w.document = document.data();
    w.document_length = document.size();
    // Taken from the reading, so that the writer works on the building the answers came from.
    w.building_index = reading.building_index;
    static char text[1 << 17];
    for (auto _ : state) {
        benchmark::DoNotOptimize(thermopt::render_hpxml(w, reading.answers, a.result, &a.plan, text,
                                                        sizeof text, nullptr, 0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(hpxml_written_back);

}  // namespace

BENCHMARK_MAIN();
