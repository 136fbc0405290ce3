// The ranges of one house in an ordinary run, as standard error tells them.
#include "house_ranges.h"

namespace thermopt {

namespace {

// An answer's value, whole or the story height.
double value_of(const link& survey, const answer& a) {
    // A null `whole` marks the one answer kept outside the whole-number fields, so it is read from
    // story_height; both kinds widen to double, so callers can compare and print them alike.
    return a.whole != nullptr ? static_cast<double>(survey.*a.whole)
                              : static_cast<double>(survey.story_height);
}

}  // namespace

void tell_range_refusal(const house_request& request, const house_result& house) {
    const range_check& check = house.range_refusal;
    // The house's own answers, which calibration may have moved from those in the request, are
    // what the refusal is worded around.
    const link& around = house.answers;
    char words[320];
    (void)describe_range_check(check, around, request.ranges, words, sizeof words);
    // Items count from 1 and the table from 0, so item 1 is answers[0]. An item outside 1 to
    // answer_count, such as 0, names no answer, and `words` then follows the bare "--" and must
    // begin with the option's name.
    if (check.item >= 1 && check.item <= answer_count) {
        const answer& a = answers[check.item - 1];
        (void)std::fprintf(stderr, "thermopt: --range=%s: %s", a.field, words);
        // Both values are widened the same way, so an untouched answer compares equal and adds
        // nothing; one given as 70 and calibrated to 68 adds "70 as given".
        if (value_of(around, a) != value_of(request.answers, a)) {
            (void)std::fprintf(stderr, " (as the bills calibrated it; %g as given)",
                               value_of(request.answers, a));
        }
        (void)std::fputc('\n', stderr);
    } else {
        (void)std::fprintf(stderr, "thermopt: --%s\n", words);
    }
    (void)std::fputs("Try 'thermopt --help' for more information.\n", stderr);
}

void tell_ranges(const house_result& house, std::FILE* to) {
    const ranges_result& ranged = house.ranges;
    const bool calibrated = house.calibrated_state == house_part::made;
    // The column is found by name, not by a fixed index; a negative result leaves `cost` null and
    // skips the cost sentence alone.
    const int column = result_column_named("seasonal_cost_dollars");
    const figure_percentiles* cost = column >= 0 ? &ranged.columns[column] : nullptr;
    if (cost != nullptr && cost->count > 0) {
        (void)std::fprintf(to,
                           "thermopt: over %d likely houses, each answer drawn within its range: "
                           "a median seasonal cost of $%.0f, from $%.0f to $%.0f (10th to 90th "
                           "percentile); the point figure, of the answers as %s, is $%.0f\n",
                           cost->count, cost->p50, cost->p10, cost->p90,
                           calibrated ? "calibrated" : "given",
                           house_audit(house).rows.yearly_usage.cost);
    }
    // Told apart from the cost, so it still appears when no draw yielded one.
    if (ranged.draws_without_heating_need > 0) {
        (void)std::fprintf(to,
                           "thermopt: %d of the %d houses drawn need no heating and are left out\n",
                           ranged.draws_without_heating_need, ranged.draws);
    }
    char sentence[256];
    if (describe_first_check(ranged, sentence, sizeof sentence) > 0) {
        (void)std::fprintf(to, "thermopt: what to check first: %s\n", sentence);
    }
}

}  // namespace thermopt
