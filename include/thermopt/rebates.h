// thermopt: what the federal home energy rebates pay for a work plan's
// package, as enacted (42 U.S.C. 18795 and 18795a).
//
// Two programmes pay, never both for the same upgrade. The electrification
// rebates (18795a) pay a share of the cost of named upgrades, by the
// household's income: a heat pump that replaces a non-electric system up to
// $8,000; insulation, air sealing and ventilation (here attic, wall and
// floor insulation and caulking and sealing) together up to $1,600; at most
// $14,000 a household; 100 % of the cost for a low income, 50 % for a
// moderate one, none for a high one. The whole-home rebates (18795) pay by
// the package's modelled savings s, the share of the home's whole yearly
// site use it saves, from a model calibrated to the home's bills: for s of
// at least 20 % and below 35 % the lesser of $2,000 and 50 % of the
// package's cost, for 35 % or more the lesser of $4,000 and 50 %; for a low
// income $4,000, $8,000 and 80 %. The package takes whichever of the two
// pays more, which simplifies the statute's rule for each upgrade. A state's
// programme sets what it pays; these are the statute's caps and shares.
// Every figure is in whole cents, rounded down, as a programme pays.
// Pure functions: no state, nothing printed.
#ifndef THERMOPT_REBATES_H
#define THERMOPT_REBATES_H

namespace thermopt {

// The household's income against the area median income; `none` when it is
// not given, and then no rebate is paid.
enum class income_band {
    none,
    low,       // below 80 % of the area median income
    moderate,  // 80 to 150 %
    high,      // above 150 %
};
// The band named "low", "moderate" or "high"; `none` for any other name
// (and null), which the caller refuses.
income_band income_band_named(const char* name);

// What a package is, for the rebates.
struct rebate_package {
    income_band band;
    double cost;                 // the whole package's cost, dollars
    double heat_pump_cost;       // the heat pump kept, dollars; 0 for none
    bool replaces_non_electric;  // the heat pump replaces a gas or oil system
    double envelope_cost;        // attic, wall and floor insulation and caulking, dollars
    double savings_share;        // s: site energy saved over the home's whole use; NaN unknown
    bool calibrated;             // the model is calibrated to the home's bills
};

// Which programme pays a package.
enum class rebate_programme {
    none,             // neither pays (no income band, or both pay nothing)
    electrification,  // 42 U.S.C. 18795a
    whole_home,       // 42 U.S.C. 18795
};

// What the rebates pay a package.
struct rebate_result {
    double electrification;  // dollars the electrification rebates would pay
    // its two parts, which add up to it: the heat pump's, and that of the
    // insulation and air sealing (cut where the two would pass $14,000)
    double electrification_heat_pump;
    double electrification_envelope;
    double whole_home;  // dollars the whole-home rebates would pay
    rebate_programme paid_by;
    double paid;  // the larger of the two, dollars
    // why the whole-home rebates pay nothing, or null where they pay:
    // "no income band", "savings below 20 %", "no whole yearly use known",
    // "the model is not calibrated to the bills"
    const char* whole_home_words;
};

// The most a rebate typed for one measure may be, dollars.
constexpr double most_typed_rebate = 1000000.0;
// Whether `dollars` is accepted as a rebate typed for a measure: a number
// from 0 to most_typed_rebate, both included (not NaN, not infinite).
bool typed_rebate_accepted(double dollars);

// Dollars as whole cents, rounded down, a millionth of a cent of rounding
// noise aside (a cost of 0.22 x 1500, a hair below 330, is 33000 cents); 0
// for a figure below zero or not a number.
long long cents_of(double dollars);

// The electrification rebates of a package, dollars: the heat pump's share
// (where it replaces a non-electric system) up to $8,000, the envelope's up
// to $1,600, together up to $14,000.
double electrification_rebate(const rebate_package& p);
// The whole-home rebates of a package, dollars, 0 where the savings share
// is below 20 %, not known, or the model is not calibrated.
double whole_home_rebate(const rebate_package& p);
// Both, and the larger one as paid.
rebate_result rebates_of(const rebate_package& p);

}  // namespace thermopt

#endif
