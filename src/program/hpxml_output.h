// What the program needs to write HPXML documents: the time a new one is
// created at.
#ifndef THERMOPT_HPXML_OUTPUT_H
#define THERMOPT_HPXML_OUTPUT_H

#include <cstddef>

namespace thermopt {

// The CreatedDateAndTime of a new document, "2026-12-24T10:00:00" in UTC:
// SOURCE_DATE_EPOCH's time where that holds a number of seconds (so that a
// run can be repeated byte for byte), else the current time.
void hpxml_time_now(char* buffer, std::size_t size);

}  // namespace thermopt

#endif
