// Audits in bulk: one house per row of a CSV file, one result row each.
#ifndef THERMOPT_BATCH_H
#define THERMOPT_BATCH_H

#include <cstdio>

#include "bills_input.h"  // read_house_bills, for the callers of both
#include "command_line.h"
#include "thermopt/calibration.h"

namespace thermopt {

// Audits every row of the CSV file chosen.batch and writes the results in
// chosen.format to standard output, or to chosen.report when -o was given.
// Returns the exit status of the run.
int run_batch(const options& chosen);

// The descriptors and the stream a batch works on: the CSV comes from
// `input` (named `input_name` in messages), results go to `output` unless
// -o names a file, messages to `messages`.
struct batch_streams {
    int input;
    const char* input_name;
    int output;
    std::FILE* messages;
};

// The batch itself, on descriptors already open, which it leaves open: as
// run_batch, without the check of input against output and without
// catching interrupts. Returns the exit status of the run.
int run_batch_on(const options& chosen, const batch_streams& streams);

}  // namespace thermopt

#endif
