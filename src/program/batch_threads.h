// The threads that hand out a batch's rows: a ring of row slots, eight a
// thread, each thread taking the next row in turn, reading the input and
// writing the results one thread at a time and in input order, the rest of
// a row's work on its own. What a row is and how it is read, worked and
// written are the batch's (batch.cpp), given as calls.
#ifndef THERMOPT_BATCH_THREADS_H
#define THERMOPT_BATCH_THREADS_H

#include <pthread.h>

#include <cstddef>
#include <cstdint>

#include "thermopt/house.h"

namespace thermopt {

// What the ring does with a row, at `row` (a slot of `row_size` bytes), for
// the batch's `context`.
struct row_calls {
    void* context;
    // Reads the next row into `row`, one thread at a time in input order;
    // false at the end of the input or where reading failed.
    bool (*read)(void* context, void* row);
    // The rest of the row's work, on the thread that read it, with the
    // draws' workspace `slot`.
    void (*work)(void* context, void* row, int slot);
    // Writes the row, one thread at a time in input order; false where the
    // results can no longer be written.
    bool (*write)(void* context, void* row);
};

struct row_work;
struct worker_start {
    row_work* work;
    int slot;  // its workspace for the draws
};

// The rows between the input and the results, and the threads that work on
// them. With one thread, the one slot is read, worked and written in turn
// by the batch itself.
struct row_work {
    row_calls calls;
    unsigned char* rows;  // `slots` rows of `row_size` bytes, zeroed
    std::size_t row_size;
    bool* done;    // under `lock`: the row in slot i is worked, not yet written
    int slots;     // rows in the ring
    bool drawing;  // --ranges
    link* houses;
    std::uint32_t* strata;
    double* figures;
    std::size_t draws;
    pthread_mutex_t input_lock;
    long next_read;   // rows read, under `input_lock`
    bool input_done;  // no more rows to read, under `input_lock`
    pthread_mutex_t lock;
    pthread_cond_t slot_free;  // a row was written
    long written;              // rows written, under `lock`
    bool writing;              // a thread is writing rows, under `lock`
    bool failed;               // the results cannot be written, under `lock`
    pthread_t threads[1024];
    worker_start starts[1024];
};

// The cores this process may run on, at least 1.
int usable_cores();

// Room for `slots` rows of `row_size` bytes, and with `drawing` (--ranges)
// for `draws` draws of each of `spaces` threads. False where memory runs
// out; end_row_work releases what was taken in either case.
bool begin_row_work(row_work& w, int slots, std::size_t row_size, int spaces, bool drawing,
                    int draws);

// Releases what begin_row_work took.
void end_row_work(row_work& w);

// The row in slot `i`.
inline void* row_at(const row_work& w, int i) {
    return w.rows + static_cast<std::size_t>(i) * w.row_size;
}

// The draws' workspace `slot` (empty without --ranges).
house_workspace workspace_of(const row_work& w, int slot);

// Takes the rows with w.calls on `count` threads until the input ends or the
// results cannot be written: this one and up to count - 1 started, with the
// signals `held` (`held_count` of them) held back in those started, so that
// they reach this thread alone.
void take_rows_on_threads(row_work& w, int count, const int* held, int held_count);

}  // namespace thermopt

#endif
