// What each coded survey answer means, in the report's words.
#include "thermopt/choices.h"

namespace thermopt {

namespace {

// Turns a coded survey answer into words. Each array holds the meanings of one question in code
// order, and the table below ties it to the question's item number and label. A lookup finds the
// list by item, then the words by code. Codes start at 1, so an entry's position is its meaning,
// and reordering an array changes what a code says.
const char* const fuel_types[] = {"none", "gas", "elec", "oil"};
const char* const heat_types[] = {"no central furnace", "gravity air", "hot water or steam",
                                  "electric", "forced air"};
const char* const furnace_ages[] = {"new ( 0 - 15 )", "mid ( 16 -25 )", "old (25 + )   "};
const char* const tune_ups[] = {"more than two years", "within two years"};
const char* const drafts[] = {"well sealed", "some drafts", "more drafts", "very drafty"};
const char* const window_coverages[] = {"low - 10 percent", "mid - 15 percent",
                                        "high - 20 percent"};
const char* const wall_materials[] = {"wood", "brick", "siding"};
const char* const basements[] = {"insulated", "uninsulated"};
const char* const heating_zones[] = {
    "Extremely Cold nMN nVT ND ME MT",
    "Very Cold NY MA NH RI CT OH MI\n                IN IL WI MN IA SD NE CO UT NV KY sVT NJ",
    "Cold OR WA ID NM",
    "Moderate PA WV cNC TN MO KS",
    "Mild VA AR OK TX LA nAZ eCA",
    "Warm eNC SC GA AL MS wCA",
};

// Taking the array by reference lets the compiler deduce n, so the count used for the range check
// cannot drift from the array.
template <int n>
constexpr choice_list list(int item, const char* label, const char* const (&meanings)[n]) {
    return {label, meanings, item, n};
}

}  // namespace

const choice_list choice_lists[choice_list_count] = {
    list(7, "fuel type", fuel_types),
    list(8, "heat type", heat_types),
    list(9, "furnace age", furnace_ages),
    list(10, "last tune up", tune_ups),
    list(11, "drafts", drafts),
    list(12, "window coverage", window_coverages),
    list(14, "wall material", wall_materials),
    list(15, "basement", basements),
    list(17, "heating zone", heating_zones),
};

// Items without a list, such as 13 and 16, give null.
const choice_list* find_choice_list(int item) {
    for (const choice_list& c : choice_lists) {
        if (c.item == item) {
            return &c;
        }
    }
    return nullptr;
}

const char* choice_meaning(int item, int value) {
    const choice_list* c = find_choice_list(item);
    // Code 5 of item 8 reads meanings[4], "forced air"; code 0 or 6 of that item gives null.
    return c != nullptr && value >= 1 && value <= c->count ? c->meanings[value - 1] : nullptr;
}

}  // namespace thermopt
