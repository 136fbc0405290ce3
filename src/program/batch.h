// Audits in bulk: one house per row of a CSV file, one result row each.
#ifndef THERMOPT_BATCH_H
#define THERMOPT_BATCH_H

#include "command_line.h"

namespace thermopt {

// Audits every row of the CSV file chosen.batch and writes the results in
// chosen.format to standard output, or to chosen.report when -o was given.
// Returns the exit status of the run.
int run_batch(const options& chosen);

}  // namespace thermopt

#endif
