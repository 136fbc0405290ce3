// Audits per second on one core: the default house, and a varied set of
// houses that walks every zone, fuel, furnace and wall.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/bills_fixture.h"
#include "thermopt/audit.h"
#include "thermopt/calibration.h"
#include "thermopt/plan.h"
#include "thermopt/ranges.h"

namespace {

void audit_default(benchmark::State& state) {
    thermopt::audit_result result;
    for (auto _ : state) {
        thermopt::audit(thermopt::default_answers, result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(audit_default);

std::vector<thermopt::link> varied_houses() {
    std::vector<thermopt::link> houses;
    unsigned seed = 1;
    const auto draw = [&seed](int lower, int upper) {
        seed = seed * 1103515245U + 12345U;
        return static_cast<std::int16_t>(lower + (seed >> 8) % (upper - lower + 1));
    };
    for (int i = 0; i < 1024; ++i) {
        thermopt::link s = thermopt::default_answers;
        for (const thermopt::answer& a : thermopt::answers) {
            if (a.whole != nullptr) {
                s.*a.whole = draw(a.lower, a.upper);
            } else {
                s.story_height = static_cast<float>(draw(2, 9)) / 2.0F;
            }
        }
        s.square_feet = draw(800, 30000);
        houses.push_back(s);
    }
    return houses;
}

void audit_varied(benchmark::State& state) {
    const std::vector<thermopt::link> houses = varied_houses();
    thermopt::audit_result result;
    std::size_t i = 0;
    for (auto _ : state) {
        thermopt::audit(houses[i++ & 1023], result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(audit_varied);

// The same houses, each audited and given its work plan.
void audit_and_plan_varied(benchmark::State& state) {
    const std::vector<thermopt::link> houses = varied_houses();
    thermopt::audit_result result;
    thermopt::work_plan plan;
    std::size_t i = 0;
    for (auto _ : state) {
        thermopt::audit(houses[i++ & 1023], result);
        thermopt::make_plan(result, thermopt::default_plan_inputs, plan);
        benchmark::DoNotOptimize(plan);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(audit_and_plan_varied);

void render_default(benchmark::State& state) {
    thermopt::audit_result result;
    thermopt::audit(thermopt::default_answers, result);
    char text[thermopt::report_capacity];
    for (auto _ : state) {
        benchmark::DoNotOptimize(thermopt::render_report(result, text, sizeof text));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(render_default);

// A thousand audits of the default house, to set beside its thousand draws.
void audit_default_thousand(benchmark::State& state) {
    thermopt::audit_result result;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            thermopt::audit(thermopt::default_answers, result);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(audit_default_thousand);

// The default house's ranges as drawn, with a workspace for its draws.
struct default_draws {
    thermopt::drawn_ranges ranges = {};
    std::size_t n = 0;
    std::vector<thermopt::link> houses;
    std::vector<std::uint32_t> strata;
    std::vector<double> values;

    default_draws() {
        thermopt::resolve_ranges(thermopt::default_answers, thermopt::default_range_input(),
                                 ranges);
        n = static_cast<std::size_t>(ranges.draws);
        houses.resize(n);
        strata.resize(n);
        values.resize(n * thermopt::range_workspace_columns);
    }
    thermopt::range_workspace workspace() {
        return {houses.data(), strata.data(), values.data(), n};
    }
};

// 1,000 audits of the 1,000 houses the default house's draws are made of:
// the audits the draws cannot do without, each of a house unlike the last.
void audit_drawn_thousand(benchmark::State& state) {
    default_draws d;
    thermopt::ranges_result drawn;
    thermopt::draw_ranges(thermopt::default_answers, thermopt::default_prices, d.ranges, nullptr,
                          thermopt::range_figures::headline, d.workspace(), drawn);
    thermopt::audit_result result;
    const std::size_t n = d.n;
    for (auto _ : state) {
        for (const thermopt::link& house : d.houses) {
            thermopt::audit(house, result);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}
BENCHMARK(audit_drawn_thousand);

// The default house's 1,000 draws at the default ranges, with the page's
// figures or with every figure column (as the batch's --ranges), without
// and with each draw's work plan.
void draws_default(benchmark::State& state) {
    const auto figures = static_cast<thermopt::range_figures>(state.range(0));
    default_draws d;
    thermopt::ranges_result result;
    for (auto _ : state) {
        thermopt::draw_ranges(thermopt::default_answers, thermopt::default_prices, d.ranges,
                              state.range(1) != 0 ? &thermopt::default_plan_inputs : nullptr,
                              figures, d.workspace(), result);
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(d.n));
}
BENCHMARK(draws_default)
    ->ArgNames({"every_column", "plan"})
    ->Args({static_cast<int>(thermopt::range_figures::headline), 0})
    ->Args({static_cast<int>(thermopt::range_figures::every_column), 0})
    ->Args({static_cast<int>(thermopt::range_figures::headline), 1})
    ->Args({static_cast<int>(thermopt::range_figures::every_column), 1});

// A year of the model's own monthly bills of a house whose drafts are one
// step off: the fit, the search of every combination (2,250 for these
// answers) and the audit of the calibrated house, as a front-end calls them.
void calibrate_default(benchmark::State& state) {
    thermopt::link truth = thermopt::default_answers;
    truth.drafts = 3;
    const thermopt::bill_set bills = thermopt_test::house_bills(truth, thermopt::bill_fuel::gas, 1);
    static thermopt::calibration c;
    thermopt::audit_result result;
    for (auto _ : state) {
        thermopt::calibrate(thermopt::default_answers, thermopt::default_prices, bills,
                            thermopt::default_calibration_options, c);
        thermopt::audit_calibrated(c, thermopt::default_prices, result);
        benchmark::DoNotOptimize(result);
    }
    state.counters["combinations"] = c.combinations;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(calibrate_default);

// The largest search: answers away from every bound, 3,375 combinations.
void calibrate_widest(benchmark::State& state) {
    thermopt::link truth = thermopt::default_answers;
    truth.storm_window_percent = 50;
    const thermopt::bill_set bills = thermopt_test::house_bills(truth, thermopt::bill_fuel::gas, 1);
    thermopt::link given = truth;
    given.drafts = 3;
    static thermopt::calibration c;
    for (auto _ : state) {
        thermopt::calibrate(given, thermopt::default_prices, bills,
                            thermopt::default_calibration_options, c);
        benchmark::DoNotOptimize(c);
    }
    state.counters["combinations"] = c.combinations;
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(calibrate_widest);

}  // namespace

BENCHMARK_MAIN();
