// The ranges of one house in an ordinary run: drawn as the browser file
// draws them, so that the page (render_page with them) is the browser's for
// the same house.
#include "house_ranges.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "pcshell.h"

namespace thermopt {

namespace {

// An answer's value, whole or the story height.
double value_of(const link& survey, const answer& a) {
    // A null `whole` stands for the story height, so this pointer must be tested before it is used
    // to reach into `survey`.
    return a.whole != nullptr ? static_cast<double>(survey.*a.whole)
                              : static_cast<double>(survey.story_height);
}

}  // namespace

// Returns -1 when the run is to go on, as parse_command_line does; otherwise the exit status to
// end with, the reason being already on standard error.
int draw_house_ranges(const options& chosen, const link& given, const calibration* calibrated,
                      ranges_result& ranged) {
    // with bills, around the calibrated answers; a measured answer (by
    // --measured, or an HPXML document's blower-door test) is exact
    const link& around = calibrated != nullptr ? calibrated->answers : given;
    // A copy, because `chosen` is const and the measured answers are still to be marked.
    range_input input = chosen.uncertain;
    for (int i = 0; i < answer_count; ++i) {
        // Marks are only added: one already set in `chosen.uncertain` stays. Items count from 1
        // and the array from 0, so i = 4 asks about item 5.
        input.measured[i] = input.measured[i] || is_measured(chosen.measured, i + 1);
    }
    drawn_ranges drawn;
    const range_check check = resolve_ranges(around, input, drawn);
    if (check.refusal != range_refusal::none) {
        char words[320];
        (void)describe_range_check(check, around, input, words, sizeof words);
        // An item outside 1 to answer_count belongs to no single answer; `words` then follows the
        // "--" directly, so it has to open with the option's name.
        if (check.item >= 1 && check.item <= answer_count) {
            const answer& a = answers[check.item - 1];
            (void)std::fprintf(stderr, "thermopt: --range=%s: %s", a.field, words);
            // Without bills `around` is `given` itself, so the note appears only where calibration
            // moved this answer.
            if (value_of(around, a) != value_of(given, a)) {
                (void)std::fprintf(stderr, " (as the bills calibrated it; %g as given)",
                                   value_of(given, a));
            }
            (void)std::fputc('\n', stderr);
        } else {
            (void)std::fprintf(stderr, "thermopt: --%s\n", words);
        }
        (void)std::fputs("Try 'thermopt --help' for more information.\n", stderr);
        return usage_error;
    }
    // the caller's workspace of the draws, for this house alone
    const auto n = static_cast<std::size_t>(drawn.draws);
    auto* houses = static_cast<link*>(std::malloc(n * sizeof(link)));
    auto* strata = static_cast<std::uint32_t*>(std::malloc(n * sizeof(std::uint32_t)));
    auto* figures = static_cast<double*>(std::malloc(n * range_workspace_columns * sizeof(double)));
    // The && chain keeps draw_ranges from running on a null workspace. Without a calibration the
    // savings scale is 1.0.
    const bool ok = houses != nullptr && strata != nullptr && figures != nullptr &&
                    draw_ranges(around, chosen.costs, drawn, nullptr, range_figures::headline,
                                {houses, strata, figures, n}, ranged,
                                calibrated != nullptr ? calibrated->savings_scale : 1.0);
    // Worked out before the frees, since the pointers may not be examined afterwards; `ok` alone
    // cannot tell missing memory from a failed draw.
    const bool had_room = houses != nullptr && strata != nullptr && figures != nullptr;
    // free accepts null, so a partly failed allocation needs no separate path.
    std::free(houses);
    std::free(strata);
    std::free(figures);
    if (!had_room) {
        (void)std::fprintf(stderr, "thermopt: no memory for %d draws\n", drawn.draws);
        return report_not_written;
    }
    if (!ok) {
        (void)std::fputs("thermopt: the ranges could not be drawn\n", stderr);
        return report_not_written;
    }
    return -1;
}

void tell_ranges(const ranges_result& ranged, std::FILE* to) {
    const int column = result_column_named("seasonal_cost_dollars");
    // A negative column means the name was not found; the cost sentence is then skipped and the
    // others still follow.
    const figure_percentiles* cost = column >= 0 ? &ranged.columns[column] : nullptr;
    if (cost != nullptr && cost->count > 0) {
        (void)std::fprintf(to,
                           "thermopt: over %d likely houses, each answer drawn within its range: "
                           "a seasonal cost of $%.0f, from $%.0f to $%.0f (10th to 90th "
                           "percentile)\n",
                           cost->count, cost->p50, cost->p10, cost->p90);
    }
    // Told even when no cost could be: with 1000 draws, 30 of them without need, it reads "30 of
    // the 1000 houses drawn".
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
