// The threads that hand out a batch's rows.
#include "batch_threads.h"

#include <sched.h>
#include <signal.h>

#include <cstdlib>

namespace thermopt {

int usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    const int n = CPU_COUNT(&set);
    return n > 0 ? n : 1;
}

bool begin_row_work(row_work& w, int slots, std::size_t row_size, int spaces, bool drawing,
                    int draws) {
    w.rows = static_cast<unsigned char*>(std::calloc(static_cast<std::size_t>(slots), row_size));
    w.row_size = row_size;
    w.done = static_cast<bool*>(std::calloc(static_cast<std::size_t>(slots), sizeof(bool)));
    w.slots = slots;
    w.drawing = drawing;
    w.draws = drawing ? static_cast<std::size_t>(draws) : 0;
    const std::size_t n = w.draws * static_cast<std::size_t>(spaces);
    w.houses = static_cast<link*>(std::calloc(n > 0 ? n : 1, sizeof(link)));
    w.strata = static_cast<std::uint32_t*>(std::calloc(n > 0 ? n : 1, sizeof(std::uint32_t)));
    w.figures =
        static_cast<double*>(std::calloc(n > 0 ? n * range_workspace_columns : 1, sizeof(double)));
    w.next_read = 0;
    w.input_done = false;
    w.written = 0;
    w.writing = false;
    w.failed = false;
    return w.rows != nullptr && w.done != nullptr && w.houses != nullptr && w.strata != nullptr &&
           w.figures != nullptr;
}

void end_row_work(row_work& w) {
    w.calls = {};
    std::free(w.rows);
    std::free(w.done);
    std::free(w.houses);
    std::free(w.strata);
    std::free(w.figures);
    w.rows = nullptr;
    w.done = nullptr;
    w.houses = nullptr;
    w.strata = nullptr;
    w.figures = nullptr;
}

house_workspace workspace_of(const row_work& w, int slot) {
    const std::size_t at = static_cast<std::size_t>(slot) * w.draws;
    return {{w.houses + at, w.strata + at, w.figures + at * range_workspace_columns, w.draws}};
}

namespace {

// Writes, with `lock` held and as the one writing, the rows done from the
// first not yet written on, in input order, each slot then free again.
void write_rows_done(row_work& w) {
    while (!w.failed && w.done[w.written % w.slots]) {
        const int i = static_cast<int>(w.written % w.slots);
        (void)pthread_mutex_unlock(&w.lock);
        const bool failed = !w.calls.write(w.calls.context, row_at(w, i));
        (void)pthread_mutex_lock(&w.lock);
        w.done[i] = false;
        ++w.written;
        w.failed = failed;
        (void)pthread_cond_broadcast(&w.slot_free);
    }
    w.writing = false;
}

// The rows of the run, taken one at a time by each thread in turn until the
// input ends: the thread reads the next record into the ring once its slot
// is free, works on it in workspace `slot` (its answers, audit, draws and
// line of the results), and, where every row before it is written and no
// other thread is writing, writes it and the rows after it that are done.
void take_rows(row_work& w, int slot) {
    // a lock or wait on a mutex and condition made with their defaults fails
    // only where the program misuses them; their results are not looked at
    for (;;) {
        (void)pthread_mutex_lock(&w.input_lock);
        const long k = w.next_read;
        bool more = !w.input_done;
        if (more) {
            (void)pthread_mutex_lock(&w.lock);
            while (w.written + w.slots <= k && !w.failed) {
                (void)pthread_cond_wait(&w.slot_free, &w.lock);
            }
            more = !w.failed;
            (void)pthread_mutex_unlock(&w.lock);
        }
        const int i = static_cast<int>(k % w.slots);
        void* row = row_at(w, i);
        more = more && w.calls.read(w.calls.context, row);
        w.input_done = !more;
        w.next_read += more ? 1 : 0;
        (void)pthread_mutex_unlock(&w.input_lock);
        if (!more) {
            return;
        }
        w.calls.work(w.calls.context, row, slot);
        (void)pthread_mutex_lock(&w.lock);
        w.done[i] = true;
        if (k == w.written && !w.writing) {
            w.writing = true;
            write_rows_done(w);
        }
        (void)pthread_mutex_unlock(&w.lock);
    }
}

void* worker(void* start) {
    const worker_start& s = *static_cast<const worker_start*>(start);
    take_rows(*s.work, s.slot);
    return nullptr;
}

}  // namespace

void take_rows_on_threads(row_work& w, int count, const int* held, int held_count) {
    (void)pthread_mutex_init(&w.lock, nullptr);
    (void)pthread_mutex_init(&w.input_lock, nullptr);
    (void)pthread_cond_init(&w.slot_free, nullptr);
    sigset_t interrupts;
    sigset_t before;
    // fail only for a bad set pointer or signal number
    (void)sigemptyset(&interrupts);
    for (int i = 0; i < held_count; ++i) {
        (void)sigaddset(&interrupts, held[i]);
    }
    const bool holding = pthread_sigmask(SIG_BLOCK, &interrupts, &before) == 0;
    int started = 0;
    for (int slot = 1; slot < count; ++slot) {
        w.starts[started] = {&w, slot};
        if (pthread_create(&w.threads[started], nullptr, worker, &w.starts[started]) == 0) {
            ++started;
        }
    }
    if (holding) {
        (void)pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    take_rows(w, 0);
    for (int i = 0; i < started; ++i) {
        (void)pthread_join(w.threads[i], nullptr);
    }
    (void)pthread_cond_destroy(&w.slot_free);
    (void)pthread_mutex_destroy(&w.input_lock);
    (void)pthread_mutex_destroy(&w.lock);
}

}  // namespace thermopt
