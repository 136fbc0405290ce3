// Prints the seasonal heating cost of the default house, through the library.
#include <thermopt/audit.h>

#include <cstdio>

int main() {
    thermopt::audit_result result;
    thermopt::audit(thermopt::default_answers, result);
    if (!result.valid) {
        return 1;
    }
    std::printf("seasonal cost: $%.0f\n", result.rows.yearly_usage.cost);
    return 0;
}
