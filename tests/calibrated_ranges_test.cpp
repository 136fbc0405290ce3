// The draws of a house calibrated to its bills: taken around the calibrated
// answers with the calibration's savings scale on every fuel price, so that
// with every answer exact each percentile is the calibrated audit's own
// figure, scaled costs included; an answer locked as measured is exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bills_fixture.h"
#include "thermopt/calibration.h"
#include "thermopt/plan.h"
#include "thermopt/ranges.h"

using thermopt::calibration;
using thermopt::calibration_grade;
using thermopt::default_answers;
using survey = thermopt::link;

namespace {

int column(const char* name) {
    const int k = thermopt::result_column_named(name);
    if (k < 0) {
        ADD_FAILURE() << "no column " << name;
        return 0;
    }
    return k;
}
const int cost_column = column("seasonal_cost_dollars");

// The draws of `around` at the default prices, the scale on every fuel price
// and on the draws' own plans.
struct calibrated_draws {
    std::vector<survey> houses;
    std::vector<std::uint32_t> strata;
    std::vector<double> figures;
    thermopt::drawn_ranges drawn = {};
    thermopt::ranges_result result = {};
    bool ok = false;

    calibrated_draws(const survey& around, const thermopt::range_input& input, double scale) {
        const thermopt::range_check check = thermopt::resolve_ranges(around, input, drawn);
        EXPECT_EQ(check.refusal, thermopt::range_refusal::none) << "item " << check.item;
        const auto n = static_cast<std::size_t>(input.draws);
        houses.resize(n);
        strata.resize(n);
        figures.resize(n * thermopt::range_workspace_columns);
        const thermopt::plan_inputs terms = {thermopt::default_economics, scale};
        ok = thermopt::draw_ranges(
            around, thermopt::default_prices, drawn, &terms, thermopt::range_figures::every_column,
            {houses.data(), strata.data(), figures.data(), n}, result, scale);
    }
};

// The draws left out of column `name` as priced on no saving: those of its
// measure for a payback column, none for another.
int no_saving_draws(const thermopt::ranges_result& r, const char* name) {
    for (int m = 0; m < thermopt::measure_count; ++m) {
        const std::size_t n = std::strlen(thermopt::measures[m].name);
        if (std::strncmp(name, thermopt::measures[m].name, n) == 0 &&
            std::strcmp(name + n, "_payback_years") == 0) {
            return r.no_saving[m];
        }
    }
    return 0;
}

struct calibrated_case {
    const char* name;
    survey truth;  // the house the bills are of; the survey is the built-in answers
    double normal_hdd65;
    calibration_grade grade;
    bool scale_is_one;
};

std::vector<calibrated_case> calibrated_cases() {
    survey drafty = default_answers;
    drafty.drafts = 3;
    survey larger = default_answers;  // no searched answer reaches three times the area
    larger.square_feet = 7500;
    return {
        {"calibrated, no scale", drafty, 0.0, calibration_grade::calibrated, true},
        {"calibrated to a normal climate", drafty, 5000.0, calibration_grade::calibrated, false},
        {"scaled", larger, 0.0, calibration_grade::scaled, false},
    };
}

calibration calibrated(const calibrated_case& c, std::uint32_t measured = 0) {
    const thermopt::bill_set bills =
        thermopt_test::house_bills(c.truth, thermopt::bill_fuel::gas, 1);
    thermopt::calibration_options options = thermopt::default_calibration_options;
    options.normal_hdd65 = c.normal_hdd65;
    options.measured = measured;
    calibration result = {};
    EXPECT_TRUE(
        thermopt::calibrate(default_answers, thermopt::default_prices, bills, options, result))
        << c.name;
    return result;
}

TEST(CalibratedRanges, EveryAnswerExactGivesTheCalibratedFigures) {
    for (const calibrated_case& c : calibrated_cases()) {
        SCOPED_TRACE(c.name);
        const calibration cal = calibrated(c);
        ASSERT_EQ(cal.grade, c.grade) << cal.reason;
        EXPECT_EQ(cal.savings_scale == 1.0, c.scale_is_one) << cal.savings_scale;
        thermopt::audit_result point = {};
        thermopt::audit_calibrated(cal, thermopt::default_prices, point);
        ASSERT_TRUE(point.valid);
        static thermopt::work_plan plan;
        thermopt::make_plan(point, {thermopt::default_economics, cal.savings_scale}, plan);
        double figures[thermopt::result_column_count];
        thermopt::read_columns({&point, &plan, nullptr}, figures);

        thermopt::range_input input = thermopt::default_range_input();
        for (thermopt::answer_range& r : input.ranges) {
            r = {thermopt::range_form::exact, 0.0, 0.0};
        }
        input.draws = 100;
        const calibrated_draws d(cal.answers, input, cal.savings_scale);
        ASSERT_TRUE(d.ok);
        int verdict = 0;
        int compared = 0;
        for (int k = 0; k < thermopt::result_column_count; ++k) {
            const thermopt::result_column& column = thermopt::result_columns[k];
            SCOPED_TRACE(column.name);
            const thermopt::figure_percentiles& p = d.result.columns[k];
            if (column.verdict) {
                EXPECT_EQ(d.result.recommended_share[verdict++], figures[k]);
            } else if (column.text == nullptr && std::isfinite(figures[k])) {
                // a payback priced on no saving is left out of its percentiles
                const int left_out = no_saving_draws(d.result, column.name);
                EXPECT_EQ(p.count, 100 - left_out);
                if (left_out > 0) {
                    EXPECT_TRUE(std::isnan(p.p50));
                    continue;
                }
                EXPECT_EQ(p.p10, figures[k]);
                EXPECT_EQ(p.p50, figures[k]);
                EXPECT_EQ(p.p90, figures[k]);
                ++compared;
            }
        }
        EXPECT_GT(compared, 40);
        for (int m = 0; m < thermopt::measure_count; ++m) {
            EXPECT_EQ(d.result.kept_share[m],
                      plan.measures[m].outcome == thermopt::measure_outcome::kept ? 1.0 : 0.0)
                << thermopt::measures[m].name;
        }
        // the costs drawn are the scaled ones: the calibrated answers at the
        // prices as given cost the scale's inverse of them
        thermopt::audit_result unscaled = {};
        thermopt::audit(cal.answers, thermopt::default_prices, unscaled);
        const double cost = d.result.columns[cost_column].p50;
        EXPECT_NEAR(cost, unscaled.rows.yearly_usage.cost * cal.savings_scale, 1e-12 * cost);
        EXPECT_EQ(d.result.swing_count, 0);
    }
}

// A measured answer is drawn exact and has no swing, whatever its range;
// the other answers keep theirs.
TEST(CalibratedRanges, AMeasuredAnswerGetsNoRange) {
    const calibrated_case c = calibrated_cases()[0];
    constexpr int drafts = 11;
    std::uint32_t measured = 0;
    ASSERT_TRUE(thermopt::measure_answer(measured, "drafts"));
    const calibration cal = calibrated(c, measured);
    thermopt::range_input input = thermopt::default_range_input();
    input.draws = 200;
    const calibrated_draws free_drafts(cal.answers, input, cal.savings_scale);
    for (int i = 0; i < thermopt::answer_count; ++i) {
        input.measured[i] = thermopt::is_measured(measured, i + 1);
    }
    const calibrated_draws locked(cal.answers, input, cal.savings_scale);
    ASSERT_TRUE(free_drafts.ok && locked.ok);
    EXPECT_TRUE(free_drafts.drawn.of[drafts - 1].ranged);
    EXPECT_FALSE(locked.drawn.of[drafts - 1].ranged);
    const auto swings_of = [](const thermopt::ranges_result& r, int item) {
        int n = 0;
        for (int i = 0; i < r.swing_count; ++i) {
            n += r.swings[i].item == item ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(swings_of(free_drafts.result, drafts), 1);
    EXPECT_EQ(swings_of(locked.result, drafts), 0);
    EXPECT_EQ(locked.result.swing_count, free_drafts.result.swing_count - 1);
}

}  // namespace
