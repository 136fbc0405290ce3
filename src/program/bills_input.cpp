// The bills file of a run, its faults told as the program tells them.
#include "bills_input.h"

#include "pcshell.h"
#include "shown_text.h"

namespace thermopt {

int tell_bills_fault(const bills_fault& why, std::FILE* told) {
    if (why.line > 0) {
        (void)std::fprintf(told, "thermopt: %s:%ld: ", why.name, why.line);
    } else {
        (void)std::fprintf(told, "thermopt: %s: ", why.name);
    }
    print_escaped(told, why.words.text, why.words.length);
    (void)std::fputc('\n', told);
    return why.status == bills_file_status::unreadable ? input_unreadable : answer_out_of_range;
}

namespace {
// What reading works in, out of the stack.
bills_reading house_reading;
}  // namespace

int read_house_bills(const char* name, double ccf_therms, bill_set& bills, std::FILE* told) {
    bills_fault why = {};
    if (read_house_bills(name, ccf_therms, house_reading, bills, why) == bills_file_status::read) {
        return -1;
    }
    return tell_bills_fault(why, told);
}

}  // namespace thermopt
