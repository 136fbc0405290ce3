// thermopt: what each coded survey answer means, for every front-end that
// lists the choices (the report's answer lines, a form's choice lists).
#ifndef THERMOPT_CHOICES_H
#define THERMOPT_CHOICES_H

#include "thermopt/audit.h"

namespace thermopt {

// The meanings of one coded answer: `meanings[v - 1]` is what value v means,
// for every v from 1 to the answer's upper bound in `answers`, in the
// report's own words ("gas", "forced air", "Very Cold NY MA ..."). A heating
// zone's meaning names its states and may hold a line end and the blanks of
// the report's layout; a list of choices shows it with its blanks run
// together.
struct choice_list {
    const char* label;            // the report's name of the answer: "fuel type"
    const char* const* meanings;  // count entries
    int item;                     // 7 fuel type ... 17 heating zone
    int count;                    // the answer's upper bound; the lower is 1
};
constexpr int choice_list_count = 9;
// Every coded answer in item order: fuel type, heat type, furnace age, last
// tune-up, drafts, window coverage, wall material, basement, heating zone.
extern const choice_list choice_lists[choice_list_count];

// The choice list of answer `item`, or null when the answer is a figure (a
// temperature, inches, an area, the story height) or no answer at all.
const choice_list* find_choice_list(int item);

// The meaning of value `value` of answer `item`, or null when the answer has
// no choice list or `value` is not one of its choices.
const char* choice_meaning(int item, int value);

}  // namespace thermopt

#endif
