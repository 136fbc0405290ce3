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

// Dollars rounded down to the cent.
double to_cent(double dollars) { return static_cast<double>(cents_of(dollars)) / 100.0; }

// The electrification rebates' two parts, dollars: the heat pump's and the
// envelope's, the envelope's cut where the two would pass the household's cap.
void electrification_parts(const rebate_package& p, double& pump, double& envelope) {
    // the share of each upgrade's cost paid: all of it below 80 % of the
    // area median income, half from 80 to 150 %, none above
    const double share = p.band == income_band::low        ? 1.0
                         : p.band == income_band::moderate ? 0.5
                                                           : 0.0;
    pump = p.replaces_non_electric ? to_cent(lesser(heat_pump_cap, share * p.heat_pump_cost)) : 0.0;
    envelope = to_cent(lesser(envelope_cap, share * p.envelope_cost));
    envelope = lesser(envelope, household_cap - pump);
}

// The sum of two figures in whole cents, rounded once.
double cents_sum(double a, double b) {
    return static_cast<double>(cents_of(a) + cents_of(b)) / 100.0;
}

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

bool typed_rebate_accepted(double dollars) {
    return dollars >= 0.0 && dollars <= most_typed_rebate;
}

long long cents_of(double dollars) {
    // below zero and NaN alike pay nothing; past the typed rebate's bound
    // no figure of the plan goes
    if (!(dollars > 0.0)) {
        return 0;
    }
    return static_cast<long long>(std::floor(std::fmin(dollars, 1e12) * 100.0 + 1e-6));
}

double electrification_rebate(const rebate_package& p) {
    double pump = 0.0;
    double envelope = 0.0;
    electrification_parts(p, pump, envelope);
    return cents_sum(pump, envelope);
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
    return to_cent(lesser(cap, share * p.cost));
}

rebate_result rebates_of(const rebate_package& p) {
    rebate_result r = {};
    if (p.band != income_band::none) {
        electrification_parts(p, r.electrification_heat_pump, r.electrification_envelope);
    }
    r.electrification = cents_sum(r.electrification_heat_pump, r.electrification_envelope);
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
