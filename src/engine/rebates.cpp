// The federal home energy rebates of a package: the electrification
// rebates' shares and caps, and the whole-home rebates' steps by the
// savings modelled.
#include "thermopt/rebates.h"

#include <cmath>
#include <cstring>

namespace thermopt {

namespace {

double lesser(double a, double b) { return a < b ? a : b; }

// The caps and shares of 42 U.S.C. 18795a(c): dollars, and the share of the
// cost paid by income.
constexpr double heat_pump_cap = 8000.0;
constexpr double envelope_cap = 1600.0;
constexpr double household_cap = 14000.0;

// The steps of 42 U.S.C. 18795(c) by the share of the home's use saved.
constexpr double first_step = 0.20;
constexpr double second_step = 0.35;

}  // namespace

income_band income_band_named(const char* name) {
    if (name == nullptr) {
        return income_band::none;
    }
    if (std::strcmp(name, "low") == 0) {
        return income_band::low;
    }
    if (std::strcmp(name, "moderate") == 0) {
        return income_band::moderate;
    }
    return std::strcmp(name, "high") == 0 ? income_band::high : income_band::none;
}

double electrification_rebate(const rebate_package& p) {
    // the share of each upgrade's cost paid: all of it below 80 % of the
    // area median income, half from 80 to 150 %, none above
    const double share = p.band == income_band::low        ? 1.0
                         : p.band == income_band::moderate ? 0.5
                                                           : 0.0;
    const double pump =
        p.replaces_non_electric ? lesser(heat_pump_cap, share * p.heat_pump_cost) : 0.0;
    const double envelope = lesser(envelope_cap, share * p.envelope_cost);
    return lesser(household_cap, pump + envelope);
}

double whole_home_rebate(const rebate_package& p) {
    if (p.band == income_band::none || !p.calibrated || !(p.savings_share >= first_step)) {
        return 0.0;
    }
    const bool low = p.band == income_band::low;
    // 50 % of the cost, 80 % for a low income, up to the step's cap
    const double share = low ? 0.8 : 0.5;
    const double cap =
        p.savings_share >= second_step ? (low ? 8000.0 : 4000.0) : (low ? 4000.0 : 2000.0);
    return lesser(cap, share * p.cost);
}

rebate_result rebates_of(const rebate_package& p) {
    rebate_result r = {};
    r.electrification = p.band == income_band::none ? 0.0 : electrification_rebate(p);
    r.whole_home = whole_home_rebate(p);
    if (p.band == income_band::none) {
        r.whole_home_words = "no income band";
    } else if (std::isnan(p.savings_share)) {
        r.whole_home_words = "no whole yearly use known";
    } else if (!p.calibrated) {
        r.whole_home_words = "the model is not calibrated to the bills";
    } else if (!(p.savings_share >= first_step)) {
        r.whole_home_words = "savings below 20 %";
    }
    // the two are not paid for the same upgrade: the one that pays more
    if (r.whole_home > r.electrification) {
        r.paid_by = rebate_programme::whole_home;
        r.paid = r.whole_home;
    } else if (r.electrification > 0.0) {
        r.paid_by = rebate_programme::electrification;
        r.paid = r.electrification;
    }
    return r;
}

}  // namespace thermopt
