// The program: how a run ends, the interactive run and its survey screens.
#ifndef THERMOPT_PCSHELL_H
#define THERMOPT_PCSHELL_H

#include <cstdint>

#include "thermopt/audit.h"

namespace thermopt {

// How a run of the program ends, as its exit status.
enum exit_status : int {
    report_written = 0,
    answer_out_of_range = 1,
    report_not_written = 2,
    input_unreadable = 3,
    usage_error = 64,
};

struct options;
struct hpxml_writing;

// The interactive run: the three screens, starting from the answers `start`,
// then the report (and the page and the HPXML document, where they are asked
// for: the document written back into `back_into` where it is given, else a
// new one); returns the exit status.
int run_audit(const options& chosen, const link& start = default_answers,
              const hpxml_writing* back_into = nullptr);
// After a run whose answers failed the check on a terminal: the command that
// starts the screens again from them, on standard error; nothing otherwise.
void tell_pending_restart(const options& chosen);

// Survey screens: each shows its answers of `shell`, takes edits until the user
// ends it or the input ends, and stores them as typed, without range tests.
void write_screen_1(link& shell);
void write_screen_2(link& shell);
void write_screen_3(link& shell);
// Reads one item number and value, as the prompt takes them.
void write_input_prompt(std::int16_t& item, float& input);

}  // namespace thermopt

#endif
