// One house per line of standard input (the seventeen answers as the screens
// store them, then the price of gas, electricity and oil in their quoted
// units, nan for the default), one line out per house: every result column
// to 17 significant digits, then the length and an FNV-1a hash of its
// report. Built natively and with emscripten, the two outputs show which
// figures differ in their last bits and whether any report does.
#include <cstdint>
#include <cstdio>

#include "thermopt/audit.h"
#include "thermopt/plan.h"

int main() {
    using namespace thermopt;
    static char report[report_capacity];
    for (;;) {
        double v[answer_count + 3];
        for (double& x : v) {
            if (std::scanf("%lf", &x) != 1) {
                return 0;
            }
        }
        link survey = default_answers;
        for (const answer& a : answers) {
            if (a.whole != nullptr) {
                survey.*a.whole = whole_number(v[a.item - 1]);
            } else {
                survey.story_height = static_cast<float>(v[a.item - 1]);
            }
        }
        prices costs = default_prices;
        for (int i = 0; i < 3; ++i) {
            const double quoted = v[answer_count + i];
            if (quoted == quoted) {
                costs.*price_items[i].value = from_quoted(price_items[i], quoted);
            }
        }
        audit_result result = {};
        audit(survey, costs, result);
        if (!result.valid) {
            std::printf("invalid\n");
            continue;
        }
        work_plan plan = {};
        make_plan(result, default_plan_inputs, plan);
        const result_sources row = {&result, &plan, nullptr};
        for (const result_column& c : result_columns) {
            if (c.text == nullptr) {
                std::printf("%.17g,", c.read(row));
            }
        }
        const int n = render_report(result, report, sizeof report);
        std::uint32_t hash = 2166136261U;
        for (int i = 0; i < n; ++i) {
            hash = (hash ^ static_cast<unsigned char>(report[i])) * 16777619U;
        }
        std::printf("%d,%08x\n", n, hash);
    }
}
