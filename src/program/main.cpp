// thermopt: a home-heating energy audit of one house.
#include "batch.h"
#include "command_line.h"
#include "pcshell.h"

int main(int argc, char** argv) {
    thermopt::options chosen;
    const int status = thermopt::parse_command_line(argc, argv, chosen);
    if (status >= 0) {
        return status;
    }
    return chosen.batch != nullptr ? thermopt::run_batch(chosen) : thermopt::run_audit(chosen);
}
