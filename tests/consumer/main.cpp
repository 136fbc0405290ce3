// Prints the seasonal heating cost of the default house at the built-in gas
// price and at $1.45 a therm, and the length of its page, through the library.
#include <thermopt/audit.h>

#include <cstdio>

int main() {
    thermopt::audit_result result;
    thermopt::audit(thermopt::default_answers, result);
    thermopt::prices costs = thermopt::default_prices;
    costs.gas = thermopt::from_quoted(thermopt::price_items[0], 1.45);
    thermopt::audit_result priced;
    thermopt::audit(thermopt::default_answers, costs, priced);
    static char page[thermopt::page_capacity];
    if (!result.valid || !priced.valid || thermopt::render_page(result, page, sizeof page) <= 0) {
        return 1;
    }
    std::printf("seasonal cost: $%.0f, at $1.45 a therm $%.0f\n", result.rows.yearly_usage.cost,
                priced.rows.yearly_usage.cost);
    return 0;
}
