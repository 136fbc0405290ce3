// The floor for audit_frame's first call: allocates the output arrays
// audit_frame fills for ROWS houses, as numpy allocates them (untouched
// memory), and writes every byte of them from THREADS threads, each its run
// of rows, as audit_frame writes them; the object columns (texts, errors)
// from one thread, as audit_frame fills them holding the interpreter's lock.
// Prints the seconds it took.
//
//     touch_baseline ROWS THREADS
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "thermopt/audit.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: touch_baseline ROWS THREADS\n");
        return 64;
    }
    const long rows = std::atol(argv[1]);
    const int threads = std::atoi(argv[2]);
    int figures = 0;
    int verdicts = 0;
    int texts = 0;
    for (const thermopt::result_column& c : thermopt::result_columns) {
        ++(c.text != nullptr ? texts : c.verdict ? verdicts : figures);
    }
    const auto start = std::chrono::steady_clock::now();
    auto* const figure_at = static_cast<double*>(std::malloc(sizeof(double) * figures * rows));
    auto* const verdict_at = static_cast<bool*>(std::malloc(sizeof(bool) * verdicts * rows));
    auto* const missing_at = static_cast<bool*>(std::malloc(sizeof(bool) * verdicts * rows));
    auto* const status_at = static_cast<std::int8_t*>(std::malloc(rows));
    auto* const id_at =
        static_cast<std::int32_t*>(std::malloc(sizeof(std::int32_t) * texts * rows));
    auto* const object_at = static_cast<void**>(std::malloc(sizeof(void*) * (texts + 1) * rows));
    const auto part = [&](int t) {
        const long from = rows * t / threads;
        const long to = rows * (t + 1) / threads;
        const long n = to - from;
        for (int k = 0; k < figures; ++k) {
            std::memset(figure_at + k * rows + from, 0, sizeof(double) * n);
        }
        for (int k = 0; k < verdicts; ++k) {
            std::memset(verdict_at + k * rows + from, 0, n);
            std::memset(missing_at + k * rows + from, 0, n);
        }
        std::memset(status_at + from, 0, n);
        for (int k = 0; k < texts; ++k) {
            std::memset(id_at + k * rows + from, 0, sizeof(std::int32_t) * n);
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
    for (long i = 0; i < (texts + 1) * rows; ++i) {
        object_at[i] = object_at;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.6f\n", seconds);
    std::free(figure_at);
    std::free(verdict_at);
    std::free(missing_at);
    std::free(status_at);
    std::free(id_at);
    std::free(object_at);
    return 0;
}
