// One house audited whole: the bills, the calibrated answers, the audit, the
// work plan and the ranges, in that order, each step taking the record
// before it.
#include "thermopt/house.h"

namespace thermopt {

house_request default_house_request() {
    return {default_answers,
            default_prices,
            default_economics,
            nullptr,
            default_calibration_options,
            default_range_input(),
            true,
            ranges_wanted::none};
}

const char* house_part_words(house_part part) {
    switch (part) {
    case house_part::made:
        return "made";
    case house_part::not_asked:
        return "not asked";
    case house_part::invalid_survey:
        return "invalid survey";
    case house_part::bills_refused:
        return "bills refused";
    case house_part::range_refused:
        return "range refused";
    case house_part::no_room:
        return "no room";
    case house_part::checked:
        return "checked";
    }
    return "";
}

namespace {

// Every part after the audit left out for the same reason, each that was asked.
void leave_out_after_audit(const house_request& request, house_part why, house_result& result) {
    const house_part with_bills = request.bills != nullptr ? why : house_part::not_asked;
    result.calibration_state = with_bills;
    result.calibrated_state = with_bills;
    result.plan_state = request.plan ? why : house_part::not_asked;
    result.ranges_state = request.drawn != ranges_wanted::none ? why : house_part::not_asked;
}

}  // namespace

// Whether the house of `request` heats with a heat pump already: as its
// calibration options say, or by the factor on a heat pump's COPs its prices
// carry for a house on electricity.
bool heats_with_heat_pump(const house_request& request) {
    return request.calibrating.heat_pump ||
           (request.costs.heat_pump_cop_factor != 0.0 && request.answers.fuel_type == 3);
}

bool audit_house(const house_request& request, const house_workspace& workspace,
                 house_result& result) {
    result.answers = request.answers;
    result.delivered = request.calibrating.delivered;
    audit(request.answers, request.costs, result.audit);
    if (!result.audit.valid) {
        // the plan says why it has none, as make_plan says it of any invalid audit
        leave_out_after_audit(request, house_part::invalid_survey, result);
        if (request.plan) {
            make_plan(result.audit,
                      {request.terms, 1.0, request.price_set, heats_with_heat_pump(request)},
                      result.plan);
            result.plan_state = house_part::made;
        }
        return false;
    }

    // bills, then the calibrated answers and their audit
    const audit_result* house = &result.audit;
    double savings_scale = 1.0;  // on every fuel price and dollar saving; 1 uncalibrated
    if (request.bills == nullptr) {
        result.calibration_state = house_part::not_asked;
        result.calibrated_state = house_part::not_asked;
    } else if (!calibrate(request.answers, request.costs, *request.bills, request.calibrating,
                          result.calibrated)) {
        leave_out_after_audit(request, house_part::bills_refused, result);
        return false;
    } else {
        audit_calibrated(result.calibrated, request.costs, result.calibrated_audit);
        result.calibration_state = house_part::made;
        result.calibrated_state = house_part::made;
        result.answers = result.calibrated.answers;
        house = &result.calibrated_audit;
        savings_scale = result.calibrated.savings_scale;
    }

    // the plan of the house as audited
    // a house that heats with a heat pump already takes no new one
    plan_inputs inputs = {request.terms, savings_scale, request.price_set,
                          heats_with_heat_pump(request)};
    // the rebates: the whole-home rebates need the whole use the bills give
    // and a weather-normalised calibration
    inputs.income = request.income;
    for (int m = 0; m < plan_measure_count; ++m) {
        inputs.rebates[m] = request.rebates[m];
    }
    if (result.calibration_state == house_part::made) {
        inputs.whole_use_kj = result.calibrated.yearly_total_kj;
        inputs.calibrated = result.calibrated.grade == calibration_grade::calibrated;
    }
    result.plan_state = house_part::not_asked;
    if (request.plan) {
        make_plan(*house, inputs, result.plan);
        result.plan_state = house_part::made;
    }

    // the ranges around the house's answers; a measured answer is exact
    result.ranges_state = house_part::not_asked;
    if (request.drawn == ranges_wanted::none) {
        return true;
    }
    range_input input = request.ranges;
    for (int i = 0; i < answer_count; ++i) {
        input.measured[i] = input.measured[i] || is_measured(request.calibrating.measured, i + 1);
    }
    drawn_ranges drawn;
    result.range_refusal = resolve_ranges(result.answers, input, drawn);
    if (result.range_refusal.refusal != range_refusal::none) {
        result.ranges_state = house_part::range_refused;
        return false;
    }
    if (request.drawn == ranges_wanted::checked) {
        result.ranges_state = house_part::checked;
        return true;
    }
    const bool for_page = request.drawn == ranges_wanted::page;
    const bool own_plans = !for_page && request.plan;
    const bool drew =
        draw_ranges(result.answers, request.costs, drawn, own_plans ? &inputs : nullptr,
                    for_page ? range_figures::headline : range_figures::every_column,
                    workspace.draws, result.ranges, savings_scale);
    // the answers and prices passed the audit: only the room can fail
    result.ranges_state = drew ? house_part::made : house_part::no_room;
    return drew;
}

void read_columns(const house_result& result, double* figures) {
    read_columns(columns_of(result), figures);
}

int render_page(const house_result& result, char* buffer, std::size_t size) {
    if (result.plan_state != house_part::made) {
        return -1;
    }
    return render_page(house_audit(result), result.plan,
                       result.calibration_state == house_part::made ? &result.calibrated : nullptr,
                       result.ranges_state == house_part::made ? &result.ranges : nullptr,
                       result.delivered, buffer, size);
}

int render_calibrated_report(const house_result& result, char* buffer, std::size_t size) {
    if (result.calibrated_state != house_part::made) {
        return -1;
    }
    return render_report(result.calibrated_audit, buffer, size);
}

}  // namespace thermopt
