// The work plan: the measures priced by their lifetime savings, ranked, and
// applied one after the other to the house as improved so far.
#include "thermopt/plan.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "c_locale.h"
#include "thermopt.h"

namespace thermopt {

const economic_item economic_items[economic_item_count] = {
    {"discount_rate", "discount rate", "percent a year", &economics::discount_rate,
     default_economics.discount_rate, 0.0, 20.0, false},
    {"escalation", "fuel price escalation", "percent a year", &economics::escalation,
     default_economics.escalation, -10.0, 10.0, false},
    {"attic_insulation_lifetime", "lifetime of attic insulation", "years",
     &economics::attic_insulation_lifetime, default_economics.attic_insulation_lifetime, 1.0, 50.0,
     true},
    {"wall_insulation_lifetime", "lifetime of wall insulation", "years",
     &economics::wall_insulation_lifetime, default_economics.wall_insulation_lifetime, 1.0, 50.0,
     true},
    {"storm_windows_lifetime", "lifetime of storm windows", "years",
     &economics::storm_windows_lifetime, default_economics.storm_windows_lifetime, 1.0, 50.0, true},
    {"floor_insulation_lifetime", "lifetime of floor insulation", "years",
     &economics::floor_insulation_lifetime, default_economics.floor_insulation_lifetime, 1.0, 50.0,
     true},
    {"caulk_and_seal_lifetime", "lifetime of caulking and sealing", "years",
     &economics::caulk_and_seal_lifetime, default_economics.caulk_and_seal_lifetime, 1.0, 50.0,
     true},
    {"furnace_tune_lifetime", "lifetime of a furnace tune-up", "years",
     &economics::furnace_tune_lifetime, default_economics.furnace_tune_lifetime, 1.0, 50.0, true},
    {"setback_temp_lifetime", "lifetime of a setback thermostat", "years",
     &economics::setback_temp_lifetime, default_economics.setback_temp_lifetime, 1.0, 50.0, true},
    {"furnace_replacement_lifetime", "lifetime of a high-efficiency furnace", "years",
     &economics::furnace_replacement_lifetime, default_economics.furnace_replacement_lifetime, 1.0,
     50.0, true},
    {"boiler_replacement_lifetime", "lifetime of a high-efficiency boiler", "years",
     &economics::boiler_replacement_lifetime, default_economics.boiler_replacement_lifetime, 1.0,
     50.0, true},
    {"heat_pump_lifetime", "lifetime of a cold-climate heat pump", "years",
     &economics::heat_pump_lifetime, default_economics.heat_pump_lifetime, 1.0, 50.0, true},
    {"furnace_afue", "AFUE of a new furnace or boiler", "", &economics::furnace_afue,
     default_economics.furnace_afue, 0.80, 0.99, false, true},
    {"heat_pump_cop47", "heat pump's COP at 47 F", "", &economics::heat_pump_cop47,
     default_economics.heat_pump_cop47, 1.0, 8.0, false},
    {"heat_pump_cop17", "heat pump's COP at 17 F", "", &economics::heat_pump_cop17,
     default_economics.heat_pump_cop17, 1.0, 8.0, false},
    {"heat_pump_cop5", "heat pump's COP at 5 F", "", &economics::heat_pump_cop5,
     default_economics.heat_pump_cop5, 1.0, 8.0, false},
    {"heat_pump_capacity5", "heat pump's capacity at 5 F", "of that at 47 F",
     &economics::heat_pump_capacity5, default_economics.heat_pump_capacity5, 0.1, 1.5, false},
    {"heat_pump_sizing", "heat pump's sizing", "of the design load", &economics::heat_pump_sizing,
     default_economics.heat_pump_sizing, 0.5, 2.0, false},
    {"heat_pump_lockout", "heat pump's lockout", "degrees F", &economics::heat_pump_lockout,
     default_economics.heat_pump_lockout, -30.0, 40.0, false},
};

const economic_item& lifetime_item(int index) { return economic_items[2 + index]; }

heat_pump_rating heat_pump_of(const economics& e) {
    return {e.heat_pump_cop47,     e.heat_pump_cop17,  e.heat_pump_cop5,
            e.heat_pump_capacity5, e.heat_pump_sizing, e.heat_pump_lockout};
}

bool economic_accepted(const economic_item& item, double value) {
    if (item.zero_is_default && value == 0.0) {
        return true;
    }
    // no number at all is outside every range
    if (!(value >= item.lower && value <= item.upper)) {
        return false;
    }
    return !item.whole || value == std::floor(value);
}

int describe_economic(const economic_item& item, double value, char* buffer, std::size_t size) {
    const c_locale_scope c_numbers;
    if (value >= item.lower && value <= item.upper) {
        return std::snprintf(buffer, size, "%s: %.17g%s%s is not a whole number", item.words, value,
                             item.unit[0] != '\0' ? " " : "", item.unit);
    }
    // the fewest digits from six on that still show the value outside its range
    char shown[32];
    for (int digits = 6; digits <= 17; ++digits) {
        (void)std::snprintf(shown, sizeof shown, "%.*g", digits, value);
        const double back = std::strtod(shown, nullptr);
        if (!(back >= item.lower && back <= item.upper)) {
            break;
        }
    }
    return std::snprintf(buffer, size, "%s: %s%s%s is outside %g to %g%s", item.words, shown,
                         item.unit[0] != '\0' ? " " : "", item.unit, item.lower, item.upper,
                         item.zero_is_default ? " (or 0 for the default)" : "");
}

int first_rejected_economic(const economics& e) {
    for (int i = 0; i < economic_item_count; ++i) {
        if (!economic_accepted(economic_items[i], e.*economic_items[i].value)) {
            return i;
        }
    }
    return -1;
}

double present_value_factor(double discount_rate, double escalation, int years) {
    // a dollar saved in year t, grown by the escalation and discounted to now
    const double ratio = (1.0 + escalation / 100.0) / (1.0 + discount_rate / 100.0);
    double term = 1.0;
    double sum = 0.0;
    for (int t = 1; t <= years; ++t) {
        term = term * ratio;
        sum = sum + term;
    }
    return sum;
}

bool no_heating_need(const audit_result& result) {
    return !(seasonal_total(result.actual_losses) > 0.0);
}

namespace {

// A measure done to a house: its component replaced by the ideal house's.
void apply_measure(int index, const building& ideal, building& house) {
    switch (index) {
    case 0:  // attic insulation
        house.roof_rm = ideal.roof_rm;
        break;
    case 1:  // wall insulation
        house.wall_rm = ideal.wall_rm;
        break;
    case 2:  // storm windows over all the single glazing
        house.single_window_area = ideal.single_window_area;
        house.double_window_area = ideal.double_window_area;
        break;
    case 3:  // floor insulation
        house.floor_rm = ideal.floor_rm;
        break;
    case 4:  // caulking and sealing
        house.infiltration = ideal.infiltration;
        break;
    case 5:  // the ideal house's tuned furnace
        house.furnace_efficiency = ideal.furnace_efficiency;
        break;
    default:  // the setback thermostat: the ideal schedule and its degree days
        house.daytime_temp = ideal.daytime_temp;
        house.nighttime_temp = ideal.nighttime_temp;
        house.adj_degree_days = ideal.adj_degree_days;
        break;
    }
}

// Why the report rules a measure out for a reason other than its payback,
// or null when it does not.
const char* ineligible_words(int index, const link& shell, const building& actual) {
    switch (index) {
    case 0:
        return actual.roof_rm >= 7.5 ? "the attic is already insulated" : nullptr;
    case 1:
        return shell.wall_material == 2 ? "brick walls" : nullptr;
    case 2:
        return actual.single_window_area < 1.4 ? "less single glazing than one window" : nullptr;
    case 4:
        return shell.drafts == 1 ? "the house is well sealed" : nullptr;
    case 5:
        if (shell.heat_type == 1) {
            return "no central furnace";
        }
        if (shell.heat_type == 4) {
            return "electric heat";
        }
        return shell.last_tune_up == 2 ? "tuned within two years" : nullptr;
    default:
        return nullptr;
    }
}

// What a measure costs on the house as it stands, dollars.
double measure_cost(int index, const building& actual, const prices& costs) {
    switch (index) {
    case 0:
        return actual.floor_area * costs.attic_insulation;
    case 1:
        return actual.wall_area * costs.wall_insulation;
    case 2: {
        // one window for each 1.4 square metres of single glazing, rounded up
        const double windows = std::ceil(actual.single_window_area / 1.4);
        return costs.storm_windows * windows;
    }
    case 3:
        return actual.floor_area * costs.floor_insulation;
    case 4:
        return costs.caulk_and_seal;
    case 5:
        return costs.furnace_tune;
    default:
        return costs.setback_temp;
    }
}

// The seasonal total of a house whose six losses other than the furnace's
// are those of `l`, heated by a system of seasonal efficiency `e`, kJ.
double with_system(const seasonal_losses& l, double e) {
    // Q, the heat the system must deliver in the season
    const double q = l.roof + l.wall + l.window + l.floor + l.infiltration + l.setback;
    // its own loss on that heat, Q x (1 / e - 0.99), as the furnace loss is
    return q + q * (1.0 / e - 0.99);
}

// The furnace tune-up's index in `measures`, which a new system replaces.
constexpr int tune_up = 5;

// The fuel's own unit: kilojoules in one unit and its name; none for the
// fuel that costs nothing.
struct fuel_unit {
    double kj;
    const char* name;
};
fuel_unit unit_of(std::int16_t fuel_type) {
    switch (fuel_type) {
    case 2:
        return {price_items[0].unit_size, "therms"};
    case 3:
        return {price_items[1].unit_size, "kWh"};
    case 4:
        return {price_items[2].unit_size, "US gallons"};
    default:
        return {0.0, nullptr};
    }
}

// Shares `pot` cents out to the lines whose weight (cents) is above 0, in
// proportion to it, adding each line's share to `shares`: first each its
// whole cents, then the cents left over one each to the largest
// remainders, the later line first among equals. The shares add up to the
// pot, and where the pot is at most the weights' sum none passes its weight.
void share_out(long long pot, const long long (&weight)[plan_measure_count], int count,
               long long (&shares)[plan_measure_count]) {
    long long whole = 0;
    for (int k = 0; k < count; ++k) {
        whole = whole + weight[k];
    }
    if (pot <= 0 || whole <= 0) {
        return;
    }
    long long remainder[plan_measure_count] = {};
    long long left = pot;
    for (int k = 0; k < count; ++k) {
        if (weight[k] > 0) {
            // the line's share of the pot: pot x its weight / all the weights
            const long long share = pot * weight[k] / whole;
            remainder[k] = pot * weight[k] % whole;
            shares[k] = shares[k] + share;
            left = left - share;
        }
    }
    // fewer cents are left than there are lines sharing
    for (; left > 0; --left) {
        int largest = -1;
        for (int k = count - 1; k >= 0; --k) {
            if (weight[k] > 0 && remainder[k] >= 0 &&
                (largest < 0 || remainder[k] > remainder[largest])) {
                largest = k;
            }
        }
        shares[largest] = shares[largest] + 1;
        remainder[largest] = -1;  // one cent a line
    }
}

// The rebates of the package of `plan`, which saves `site_saved_kj` of
// site energy a year (the fuel saved less any electricity a heat pump adds),
// line by line and in all. A line with a typed rebate gets it, up to its
// cost; the statute's rebates are figured on the other lines (the savings
// share still the whole package's) and shared out among them.
void price_rebates(std::int16_t fuel_type, double site_saved_kj, work_plan& plan) {
    const plan_inputs& inputs = plan.inputs;
    bool typed = false;
    for (const typed_rebate& t : inputs.rebates) {
        typed = typed || t.given;
    }
    const int count = plan.line_count;
    long long cost[plan_measure_count] = {};  // each line's cost, whole cents
    long long paid[plan_measure_count] = {};  // its rebate, whole cents
    long long untyped[plan_measure_count] = {};
    long long pump[plan_measure_count] = {};
    long long envelope[plan_measure_count] = {};
    rebate_package p = {inputs.income, 0.0, 0.0, false, 0.0, NAN, inputs.calibrated};
    for (int k = 0; k < count; ++k) {
        const int m = plan.lines[k].measure;
        // the cost to the nearest cent, as it is shown; the statute sees the
        // costs so, so that no share of a cost passes it
        cost[k] = std::llround(std::fmax(0.0, plan.lines[k].cost) * 100.0);
        const double dollars = static_cast<double>(cost[k]) / 100.0;
        if (inputs.rebates[m].given) {
            // what the programme typed pays, up to the cost
            const long long own = cents_of(inputs.rebates[m].dollars);
            paid[k] = own < cost[k] ? own : cost[k];
            continue;
        }
        untyped[k] = cost[k];
        p.cost = p.cost + dollars;
        if (m == measure_count + heat_pump) {
            p.heat_pump_cost = dollars;
            p.replaces_non_electric = fuel_type == 2 || fuel_type == 4;
            pump[k] = cost[k];
        } else if (m == 0 || m == 1 || m == 3 || m == 4) {
            // insulation and air sealing; not storm windows, the thermostat or the tune-up
            p.envelope_cost = p.envelope_cost + dollars;
            envelope[k] = cost[k];
        }
    }
    // s: the package's site savings over the home's whole yearly use
    p.savings_share = inputs.whole_use_kj > 0.0 ? site_saved_kj / inputs.whole_use_kj : NAN;
    plan.savings_share = p.savings_share;
    plan.rebates = rebates_of(p);
    const rebate_result& r = plan.rebates;
    if (r.paid_by == rebate_programme::whole_home) {
        share_out(cents_of(r.whole_home), untyped, count, paid);
    } else if (r.paid_by == rebate_programme::electrification) {
        share_out(cents_of(r.electrification_heat_pump), pump, count, paid);
        share_out(cents_of(r.electrification_envelope), envelope, count, paid);
    }
    const bool given = inputs.income != income_band::none || typed;
    plan.package_rebate = NAN;
    plan.package_net_cost = NAN;
    plan.package_net_payback_years = NAN;
    if (!given) {
        return;
    }
    long long all = 0;
    for (int k = 0; k < count; ++k) {
        ledger_line& line = plan.lines[k];
        all = all + paid[k];
        // never past the cost, which may lie up to half a cent below its
        // cents: a rebate of the whole cost is the cost itself
        line.rebate = std::fmin(static_cast<double>(paid[k]) / 100.0, line.cost);
        line.net_cost = line.cost - line.rebate;
        // the homeowner's payback: the cost after the rebate over the
        // yearly savings, years
        line.net_payback_years =
            line.yearly_savings > 0.0 ? line.net_cost / line.yearly_savings : NAN;
    }
    plan.package_rebate = static_cast<double>(all) / 100.0;
    plan.package_net_cost = std::fmax(0.0, plan.package_cost - plan.package_rebate);
    plan.package_net_payback_years = plan.package_yearly_savings > 0.0
                                         ? plan.package_net_cost / plan.package_yearly_savings
                                         : NAN;
}

}  // namespace

void make_plan(const audit_result& result, const plan_inputs& inputs, work_plan& plan) {
    plan = {};
    plan.inputs = inputs;
    // a result filled by hand may say it is valid with a coded answer that
    // no table has an entry for; audit never gives one
    if (!has_report(result)) {
        plan.reason = no_plan_reason::invalid_audit;
        return;
    }
    bool rebates_accepted = true;
    for (const typed_rebate& t : inputs.rebates) {
        rebates_accepted = rebates_accepted && (!t.given || typed_rebate_accepted(t.dollars));
    }
    if (first_rejected_economic(inputs.terms) >= 0 || !rebates_accepted ||
        !(inputs.savings_scale > 0.0 && std::isfinite(inputs.savings_scale))) {
        plan.reason = no_plan_reason::bad_inputs;
        return;
    }
    if (no_heating_need(result)) {
        plan.reason = no_plan_reason::no_heating_need;
        return;
    }

    // The house as it stands, rebuilt from the answers as given: the result's
    // square feet are net of the closed rooms.
    link shell = result.answers;
    shell.square_feet = static_cast<std::int16_t>(shell.square_feet +
                                                  closed_room_square_feet * shell.unheated_rooms);
    house_variants houses;
    build_variants(shell, result.costs, houses);
    const building& start = houses.actual;
    const double energy_cost = start.energy_cost;
    const double scale = inputs.savings_scale;
    const fuel_unit unit = unit_of(shell.fuel_type);
    plan.fuel_unit = unit.name;

    // seasonal cost of the house as it stands, dollars: the audit's own
    // losses are those of this same house
    const double start_total = seasonal_total(result.actual_losses);
    // as every dollar figure, at the calibration's scale
    plan.seasonal_cost_before = start_total * energy_cost * scale;

    // Each measure alone on the house as it stands.
    int ranked[measure_count];
    int eligible = 0;
    double alone_totals[measure_count];  // kJ a season after each measure alone
    for (int i = 0; i < measure_count; ++i) {
        plan_measure& m = plan.measures[i];
        const economic_item& life = lifetime_item(i);
        building alone = start;
        apply_measure(i, houses.ideal, alone);
        const double after = seasonal_total(recomputed_losses(alone));
        alone_totals[i] = after;
        m.cost = measure_cost(i, start, result.costs);
        m.present_value_factor =
            present_value_factor(inputs.terms.discount_rate, inputs.terms.escalation,
                                 static_cast<int>(inputs.terms.*life.value));
        // yearly savings: the seasonal cost before less after, dollars a year
        m.yearly_savings_alone = (start_total * energy_cost - after * energy_cost) * scale;
        // savings-to-investment ratio: lifetime savings now over the cost
        m.sir_alone = m.yearly_savings_alone * m.present_value_factor / m.cost;
        m.sir_tried = NAN;
        m.yearly_savings_tried = NAN;
        m.net_present_value = NAN;
        m.efficiency = NAN;
        m.electricity_kwh = NAN;
        m.ineligible_words = ineligible_words(i, shell, start);
        m.outcome = measure_outcome::ineligible;
        if (m.ineligible_words == nullptr) {
            // highest SIR first; among equals the report's order; no number last
            int at = eligible;
            while (at > 0 && (m.sir_alone > plan.measures[ranked[at - 1]].sir_alone ||
                              (std::isnan(plan.measures[ranked[at - 1]].sir_alone) &&
                               !std::isnan(m.sir_alone)))) {
                ranked[at] = ranked[at - 1];
                --at;
            }
            ranked[at] = i;
            ++eligible;
        }
    }

    // Then one at a time on the house as improved so far.
    building house = start;
    double total = start_total;
    double present_value = 0.0;  // the package's lifetime savings now, dollars
    // a kept measure's line, and the package's totals with it
    const auto keep = [&](int i, double savings, double fuel_saved, double electricity_saved,
                          double electricity_dollars) {
        const plan_measure& m = plan.measures[i];
        ledger_line& line = plan.lines[plan.line_count++];
        line.measure = i;
        line.cost = m.cost;
        line.yearly_savings = savings;
        line.yearly_fuel_savings = fuel_saved;
        line.yearly_electricity_savings = electricity_saved;
        line.yearly_electricity_dollars = electricity_dollars;
        line.sir_alone = m.sir_alone;
        line.sir = m.sir_tried;
        plan.package_cost = plan.package_cost + m.cost;
        plan.package_yearly_savings = plan.package_yearly_savings + savings;
        present_value = present_value + savings * m.present_value_factor;
        line.total_cost = plan.package_cost;
        line.total_yearly_savings = plan.package_yearly_savings;
        // the package's SIR: each measure over its own lifetime
        line.total_sir = present_value / plan.package_cost;
        line.rebate = NAN;
        line.net_cost = NAN;
        line.net_payback_years = NAN;
    };
    for (int k = 0; k < eligible; ++k) {
        const int i = ranked[k];
        plan_measure& m = plan.measures[i];
        building next = house;
        apply_measure(i, houses.ideal, next);
        // until a measure is kept the house is the one as it stands, whose
        // losses after this measure alone are known already
        const double after =
            plan.line_count == 0 ? alone_totals[i] : seasonal_total(recomputed_losses(next));
        const double savings = (total * energy_cost - after * energy_cost) * scale;
        m.sir_tried = savings * m.present_value_factor / m.cost;
        if (!(after > 0.0)) {
            m.outcome = measure_outcome::no_heating_need;
        } else if (!(savings > 0.0)) {
            m.outcome = measure_outcome::saves_nothing;
        } else if (!(m.sir_tried >= 1.0)) {
            m.outcome = measure_outcome::sir_below_one;
        } else {
            m.outcome = measure_outcome::kept;
        }
        if (m.outcome != measure_outcome::kept) {
            plan.left_out[plan.left_out_count++] = i;
            continue;
        }
        // the fuel no longer bought, in its own unit a year
        keep(i, savings, unit.name != nullptr ? (total - after) / unit.kj * scale : NAN, NAN, NAN);
        house = next;
        total = after;
    }
    for (int i = 0; i < measure_count; ++i) {
        if (plan.measures[i].outcome == measure_outcome::ineligible) {
            plan.left_out[plan.left_out_count++] = i;
        }
    }

    // The heating systems, each alone in place of the one the house has: on
    // the house as it stands, and on the house as the kept envelope measures
    // leave it, without the tune-up.
    building envelope = start;
    for (int k = 0; k < plan.line_count; ++k) {
        if (plan.lines[k].measure != tune_up) {
            apply_measure(plan.lines[k].measure, houses.ideal, envelope);
        }
    }
    const bool tuned_in_package = plan.measures[tune_up].outcome == measure_outcome::kept;
    const seasonal_losses envelope_losses =
        plan.line_count == 0 ? result.actual_losses : recomputed_losses(envelope);
    const double envelope_total = seasonal_total(envelope_losses);
    const climate_region* region = region_of_zone(shell.heating_zone);
    const double scop = seasonal_cop(heat_pump_of(inputs.terms), *region);
    const double system_costs[system_measure_count] = {
        result.costs.furnace_replacement, result.costs.boiler_replacement, result.costs.heat_pump};
    double system_after[system_measure_count] = {};  // kJ a season on the envelope's house
    double system_price[system_measure_count] = {};  // dollars per kJ of what it burns
    plan.system = -1;
    for (int s = 0; s < system_measure_count; ++s) {
        const int i = measure_count + s;
        plan_measure& m = plan.measures[i];
        m.cost = system_costs[s];
        m.present_value_factor =
            present_value_factor(inputs.terms.discount_rate, inputs.terms.escalation,
                                 static_cast<int>(inputs.terms.*lifetime_item(i).value));
        m.ineligible_words = system_ineligible_words(s, shell.fuel_type, shell.heat_type,
                                                     inputs.heats_with_heat_pump);
        m.outcome = measure_outcome::ineligible;
        m.yearly_savings_alone = NAN;
        m.sir_alone = NAN;
        m.sir_tried = NAN;
        m.yearly_savings_tried = NAN;
        m.net_present_value = NAN;
        m.efficiency = NAN;
        m.electricity_kwh = NAN;
        if (m.ineligible_words != nullptr) {
            continue;
        }
        // a heat pump on electricity at its seasonal COP, a new furnace or
        // boiler on the same fuel at its AFUE, and counted as tuned
        m.efficiency = s == heat_pump ? scop
                                      : new_unit_afue(shell.fuel_type, shell.heat_type,
                                                      inputs.terms.furnace_afue);
        const double price = s == heat_pump ? result.costs.electricity : energy_cost;
        system_price[s] = price;
        const double after_alone = with_system(result.actual_losses, m.efficiency);
        // yearly savings: the fuel's seasonal cost before less what the new
        // system's season costs, dollars a year
        m.yearly_savings_alone = (start_total * energy_cost - after_alone * price) * scale;
        m.sir_alone = m.yearly_savings_alone * m.present_value_factor / m.cost;
        const double after = with_system(envelope_losses, m.efficiency);
        system_after[s] = after;
        const double savings = (envelope_total * energy_cost - after * price) * scale;
        m.yearly_savings_tried = savings;
        m.sir_tried = savings * m.present_value_factor / m.cost;
        // net present value: lifetime savings now less the cost, dollars
        m.net_present_value = savings * m.present_value_factor - m.cost;
        if (s == heat_pump) {
            // the season's electricity, Q x (1 / SCOP + 0.01), in kWh
            m.electricity_kwh = after / price_items[1].unit_size * scale;
        }
        if (!(after > 0.0)) {
            m.outcome = measure_outcome::no_heating_need;
        } else if (!(savings > 0.0)) {
            m.outcome = measure_outcome::saves_nothing;
        } else if (!(m.sir_tried >= 1.0)) {
            m.outcome = measure_outcome::sir_below_one;
        } else {
            // the alternatives: the larger net present value is kept
            m.outcome = measure_outcome::kept;
            if (plan.system >= 0 &&
                !(m.net_present_value > plan.measures[plan.system].net_present_value)) {
                m.outcome = measure_outcome::smaller_npv;
            } else if (plan.system >= 0) {
                plan.measures[plan.system].outcome = measure_outcome::smaller_npv;
                plan.system = i;
            } else {
                plan.system = i;
            }
        }
    }

    if (plan.system >= 0) {
        const int s = plan.system - measure_count;
        if (tuned_in_package) {
            // the new system replaces the tune-up: the package again, in its
            // order, without it
            int kept[measure_count];
            int kept_count = 0;
            for (int k = 0; k < plan.line_count; ++k) {
                if (plan.lines[k].measure != tune_up) {
                    kept[kept_count++] = plan.lines[k].measure;
                }
            }
            plan.line_count = 0;
            plan.package_cost = 0.0;
            plan.package_yearly_savings = 0.0;
            present_value = 0.0;
            house = start;
            total = start_total;
            for (int k = 0; k < kept_count; ++k) {
                const int i = kept[k];
                plan_measure& m = plan.measures[i];
                building next = house;
                apply_measure(i, houses.ideal, next);
                const double after = seasonal_total(recomputed_losses(next));
                const double savings = (total * energy_cost - after * energy_cost) * scale;
                m.sir_tried = savings * m.present_value_factor / m.cost;
                keep(i, savings, (total - after) / unit.kj * scale, NAN, NAN);
                house = next;
                total = after;
            }
            plan.measures[tune_up].outcome = measure_outcome::replaced;
            plan.left_out[plan.left_out_count++] = tune_up;
        }
        const double after = system_after[s];
        const plan_measure& m = plan.measures[plan.system];
        if (s == heat_pump && shell.fuel_type != 3) {
            // the fuel switched: all the heating fuel saved, the heat
            // pump's electricity added
            keep(plan.system, m.yearly_savings_tried, total / unit.kj * scale, -m.electricity_kwh,
                 -(after * system_price[s] * scale));
        } else {
            keep(plan.system, m.yearly_savings_tried, (total - after) / unit.kj * scale, NAN, NAN);
        }
        plan.package_sir = present_value / plan.package_cost;
        plan.seasonal_cost_after = after * system_price[s] * scale;
        price_rebates(shell.fuel_type, (start_total - after) * scale, plan);
        return;
    }
    plan.package_sir = plan.line_count > 0 ? present_value / plan.package_cost : NAN;
    plan.seasonal_cost_after = total * energy_cost * scale;
    price_rebates(shell.fuel_type, (start_total - total) * scale, plan);
}

const char* outcome_words(measure_outcome outcome) {
    switch (outcome) {
    case measure_outcome::kept:
        return "kept";
    case measure_outcome::ineligible:
        return "ineligible";
    case measure_outcome::saves_nothing:
        return "saves nothing";
    case measure_outcome::sir_below_one:
        return "SIR below 1";
    case measure_outcome::no_heating_need:
        return "no heating need after it";
    case measure_outcome::smaller_npv:
        return "another system pays more";
    case measure_outcome::replaced:
        return "the new heating system replaces it";
    }
    return "";
}

const char* no_plan_words(no_plan_reason reason) {
    switch (reason) {
    case no_plan_reason::none:
        return "";
    case no_plan_reason::invalid_audit:
        return "There is no work plan: an answer or price is out of range.";
    case no_plan_reason::no_heating_need:
        return "There is no work plan: the model finds no heating need for this house.";
    case no_plan_reason::bad_inputs:
        return "There is no work plan: a lifetime, the discount rate, the escalation or a typed "
               "rebate is out of range.";
    }
    return "";
}

const char* measure_words(int index) {
    static constexpr const char* words[measure_count] = {
        "attic insulation",     "wall insulation", "storm windows",      "floor insulation",
        "caulking and sealing", "furnace tune-up", "setback thermostat",
    };
    if (index >= measure_count && index < plan_measure_count) {
        return system_measures[index - measure_count].words;
    }
    return index >= 0 && index < measure_count ? words[index] : "";
}

const char* plan_measure_name(int index) {
    if (index >= measure_count && index < plan_measure_count) {
        return system_measures[index - measure_count].name;
    }
    return index >= 0 && index < measure_count ? measures[index].name : "";
}

int package_names(const work_plan& plan, char* buffer, std::size_t size) {
    // copied piece by piece: the batch writes this for every row
    std::size_t length = 0;
    const auto append = [&](const char* text, std::size_t n) {
        if (length + 1 < size) {
            const std::size_t room = size - 1 - length;
            std::memcpy(buffer + length, text, n < room ? n : room);
        }
        length += n;
    };
    for (int k = 0; k < plan.line_count; ++k) {
        if (k > 0) {
            append(" ", 1);
        }
        const char* name = plan_measure_name(plan.lines[k].measure);
        append(name, std::strlen(name));
    }
    if (size > 0) {
        buffer[length < size ? length : size - 1] = '\0';
    }
    return static_cast<int>(length);
}

}  // namespace thermopt
