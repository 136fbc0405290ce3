// The bills file of a run, read through the files' bills reader and its
// faults told as the program tells them.
#ifndef THERMOPT_BILLS_INPUT_H
#define THERMOPT_BILLS_INPUT_H

#include <cstdio>

#include "bills_file.h"
#include "thermopt/calibration.h"

namespace thermopt {

// Tells the fault `why` of a bills file on `told` ("thermopt: FILE:LINE:
// WORDS", the words' control bytes escaped) and returns the run's exit
// status for it: input_unreadable for a file that cannot be read,
// answer_out_of_range for one refused.
int tell_bills_fault(const bills_fault& why, std::FILE* told);

// Reads the bills of one house from the CSV file `name` (the header
// start,end,quantity,unit[,hdd65][,estimated][,fuel], in any order) with the
// batch's reader and limits, and checks their form. Returns -1 with `bills`
// filled, or the exit status once the fault is told on `told` with the
// file and line (tell_bills_fault).
int read_house_bills(const char* name, double ccf_therms, bill_set& bills, std::FILE* told);

}  // namespace thermopt

#endif
