// The floor for audit_frame's first call: allocates the output arrays
// audit_frame returns for ROWS houses, as numpy allocates them (malloc, the
// pages left untouched, and transparent huge pages asked for on every array
// of 4 MiB or more, as numpy asks for them on Linux), and writes every byte
// of them from THREADS threads, each its run of rows, as audit_frame's
// threads write them. With "audit" the plan's columns are left out, as
// audit_frame(plan=False) leaves them out; PASSED is the number of
// passed-through columns (a pointer a row each, as the copy of an object
// column), 0 by default. Prints the seconds it took.
//
//     touch_baseline ROWS THREADS [plan|audit] [PASSED]
#include <sys/mman.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "thermopt/audit.h"

namespace {

// As numpy's allocator: malloc, then huge pages asked for from the first
// whole page on, for 4 MiB or more.
void* numpy_like(std::size_t bytes) {
    void* const p = std::malloc(bytes);
    constexpr std::size_t page = 4096;
    constexpr std::size_t huge_from = std::size_t{1} << 22U;
    if (p != nullptr && bytes >= huge_from) {
        const std::size_t offset = page - reinterpret_cast<std::uintptr_t>(p) % page;
        (void)madvise(static_cast<char*>(p) + offset, bytes - offset, MADV_HUGEPAGE);
    }
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        (void)std::fprintf(stderr, "usage: touch_baseline ROWS THREADS [plan|audit] [PASSED]\n");
        return 64;
    }
    const long rows = std::atol(argv[1]);
    const int threads = std::atoi(argv[2]);
    const bool with_plan = argc < 4 || std::strcmp(argv[3], "audit") != 0;
    const long passed = argc > 4 ? std::atol(argv[4]) : 0;
    if (rows < 1 || threads < 1 || passed < 0) {
        (void)std::fprintf(stderr, "touch_baseline: ROWS and THREADS are at least 1\n");
        return 64;
    }
    // the result columns audit_frame makes: without the plan, none of its
    constexpr int first_plan = 7 + 6 * thermopt::measure_count;
    std::size_t figures = 0;
    std::size_t verdicts = 0;
    std::size_t texts = 0;
    for (int k = 0; k < thermopt::result_column_count; ++k) {
        const thermopt::result_column& c = thermopt::result_columns[k];
        if (!with_plan && k >= first_plan && k < first_plan + thermopt::plan_column_count) {
            continue;
        }
        ++(c.text != nullptr ? texts : c.verdict ? verdicts : figures);
    }
    const auto n = static_cast<std::size_t>(rows);
    const auto start = std::chrono::steady_clock::now();
    auto* const figure_at = static_cast<double*>(numpy_like(sizeof(double) * figures * n));
    auto* const verdict_at = static_cast<bool*>(numpy_like(sizeof(bool) * verdicts * n));
    auto* const missing_at = static_cast<bool*>(numpy_like(sizeof(bool) * verdicts * n));
    auto* const status_at = static_cast<std::int8_t*>(numpy_like(n));
    // the text columns, the errors and the passed-through columns: a pointer a row
    const std::size_t objects = texts + 1 + static_cast<std::size_t>(passed);
    auto* const object_at = static_cast<void**>(numpy_like(sizeof(void*) * objects * n));
    if (figure_at == nullptr || verdict_at == nullptr || missing_at == nullptr ||
        status_at == nullptr || object_at == nullptr) {
        (void)std::fprintf(stderr, "touch_baseline: out of memory\n");
        return 1;
    }
    const auto part = [&](int t) {
        const std::size_t from =
            n * static_cast<std::size_t>(t) / static_cast<std::size_t>(threads);
        const std::size_t to =
            n * static_cast<std::size_t>(t + 1) / static_cast<std::size_t>(threads);
        const std::size_t count = to - from;
        for (std::size_t k = 0; k < figures; ++k) {
            std::memset(figure_at + k * n + from, 0, sizeof(double) * count);
        }
        for (std::size_t k = 0; k < verdicts; ++k) {
            std::memset(verdict_at + k * n + from, 0, count);
            std::memset(missing_at + k * n + from, 0, count);
        }
        std::memset(status_at + from, 0, count);
        for (std::size_t k = 0; k < objects; ++k) {
            void** const slot = object_at + k * n;
            for (std::size_t i = from; i < to; ++i) {
                slot[i] = object_at;
            }
        }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) {
        workers.emplace_back(part, t);
    }
    part(0);
    for (std::thread& w : workers) {
        w.join();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    (void)std::printf("%.6f\n", seconds);
    std::free(figure_at);
    std::free(verdict_at);
    std::free(missing_at);
    std::free(status_at);
    std::free(object_at);
    return 0;
}
