// thermopt: a home-heating energy audit of one house.
#include "batch.h"
#include "command_line.h"
#include "hpxml_input.h"
#include "pcshell.h"
#include "web_file.h"

// Parses the command line, refuses clashing files, then hands the options to the first mode that
// matches, whose return value becomes the exit status.
int main(int argc, char** argv) {
    thermopt::options chosen;
    const int status = thermopt::parse_command_line(argc, argv, chosen);
    // Zero ends the run too; only a negative status goes on.
    if (status >= 0) {
        return status;
    }
    // run_batch makes the same check itself
    const int clash = chosen.batch == nullptr ? thermopt::refuse_shared_files(chosen) : -1;
    // A batch always has -1 here, so it passes through to its own check.
    if (clash >= 0) {
        return clash;
    }
    if (chosen.web) {
        return thermopt::open_web_file();
    }
    if (chosen.hpxml_csv) {
        return thermopt::run_hpxml_csv(chosen);
    }
    if (chosen.hpxml != nullptr) {
        return thermopt::run_hpxml_audit(chosen);
    }
    // Reached only when web, hpxml_csv and hpxml are all unset; without a batch, the survey
    // screens run.
    return chosen.batch != nullptr ? thermopt::run_batch(chosen) : thermopt::run_audit(chosen);
}
