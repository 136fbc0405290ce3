// HPXML documents as the program meets them: read from their files, their
// answers' sources told on standard error, the screens started from them, and
// many of them turned into the batch's CSV input.
#ifndef THERMOPT_HPXML_INPUT_H
#define THERMOPT_HPXML_INPUT_H

#include "command_line.h"

namespace thermopt {

// --hpxml: the screens start from the answers of chosen.hpxml, then the run
// goes on as usual; the answers' sources follow on standard error. Returns
// the exit status: input_unreadable, with the file and line of the fault on
// standard error and nothing else done, for a document that cannot be read.
int run_hpxml_audit(const options& chosen);

// --hpxml-csv: one CSV row of answers per document in chosen.documents on
// standard output, with the batch's header; a document that cannot be read
// is named on standard error and the others go on. Returns 0, input_unreadable
// when any document failed, or report_not_written when standard output failed.
int run_hpxml_csv(const options& chosen);

}  // namespace thermopt

#endif
