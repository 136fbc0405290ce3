// thermopt: a home-heating energy audit of one house.
#include "batch.h"
#include "command_line.h"
#include "pcshell.h"
#include "web_file.h"

int main(int argc, char** argv) {
    thermopt::options chosen;
    const int status = thermopt::parse_command_line(argc, argv, chosen);
    if (status >= 0) {
        return status;
    }
    if (chosen.web) {
        return thermopt::open_web_file();
    }
    return chosen.batch != nullptr ? thermopt::run_batch(chosen) : thermopt::run_audit(chosen);
}
