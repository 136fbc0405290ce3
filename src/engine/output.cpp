// Yearly usage of the house and the seven retrofit measures, one result row each.
#include "thermopt.h"

namespace thermopt {

namespace {

constexpr double payback_limit = 15.0;  // years

// All seven losses of a variant in the order they were computed.
double seasonal_sum(const loss& l) {
    return l.roof_loss + l.wall_loss + l.window_loss + l.floor_loss + l.infiltration_loss +
           l.setback_loss + l.furnace_loss;
}

// A component that the measure would not lower is priced on a difference of
// one kilojoule, written back into the actual loss record; the row keeps the
// component as it was found.
void record_component(subout& row, double& actual_component, double ideal_component, double cost) {
    row.ideal = ideal_component;
    row.actual = actual_component;
    row.cost = cost;
    if (actual_component <= ideal_component) {
        actual_component = ideal_component + 1.0;
    }
}

// Percent of the seasonal heating cost that a loss difference cuts.
double percent_saving(double difference, const out& output) {
    return difference * 100.0 / output.yearly_usage.actual;
}

}  // namespace

void yearly_usage(const building& actual, const loss& actual_loss, const loss& ideal_loss,
                  const link& /*shell*/, out& output) {
    subout& row = output.yearly_usage;
    row.ideal = seasonal_sum(ideal_loss);
    row.actual = seasonal_sum(actual_loss);
    if (row.actual == 0.0) {
        row.actual = row.actual + 1.0;
    }
    // seasonal heating cost, dollars
    row.cost = row.actual * actual.energy_cost;
    // insulation integrity: the ideal total as a percent of the actual
    row.sav = row.ideal * 100.0 / row.actual;
    row.pbkyr = 1.0;
}

void attic_insulation(const building& actual, loss& actual_loss, const loss& ideal_loss,
                      const link& /*shell*/, out& output, const prices& costs) {
    subout& row = output.attic_insulation;
    record_component(row, actual_loss.roof_loss, ideal_loss.roof_loss,
                     actual.floor_area * costs.attic_insulation);
    const double difference = actual_loss.roof_loss - ideal_loss.roof_loss;
    row.sav = percent_saving(difference, output);
    row.pbkyr = row.cost / (difference * actual.energy_cost);
    // for the attic 1 is the recommendation
    row.code = 2.0;
    if (row.pbkyr < payback_limit && actual.roof_rm < 7.5) {
        row.code = 1.0;
    }
}

void furnace_tune(const building& actual, const loss& actual_loss, const loss& /*ideal_loss*/,
                  const link& shell, out& output, const prices& costs) {
    subout& row = output.furnace_tune;
    const double e = actual.furnace_efficiency;
    // furnace loss after a tune-up that raises the efficiency by 11 percent
    row.ideal = (1.0 - e * 1.11) / (1.0 - e) * actual_loss.furnace_loss;
    row.actual = actual_loss.furnace_loss;
    row.cost = costs.furnace_tune;
    if (row.actual <= row.ideal) {
        row.actual = row.ideal + 1.0;
    }
    row.sav = percent_saving(row.actual - row.ideal, output);
    row.pbkyr = costs.furnace_tune / ((row.actual - row.ideal) * actual.energy_cost);
    row.code = 2.0;
    if (row.pbkyr > payback_limit || shell.last_tune_up == 2) {
        row.code = 1.0;
    }
}

void caulk_and_seal(const building& actual, loss& actual_loss, const loss& ideal_loss,
                    const link& shell, out& output, const prices& costs) {
    subout& row = output.caulk_and_seal;
    record_component(row, actual_loss.infiltration_loss, ideal_loss.infiltration_loss,
                     costs.caulk_and_seal);
    const double difference = actual_loss.infiltration_loss - ideal_loss.infiltration_loss;
    row.sav = percent_saving(difference, output);
    row.pbkyr = costs.caulk_and_seal / (difference * actual.energy_cost);
    row.code = 2.0;
    if (shell.drafts == 1 || row.pbkyr > payback_limit) {
        row.code = 1.0;
    }
}

void storm_windows(building& actual, loss& actual_loss, const loss& ideal_loss,
                   const link& /*shell*/, out& output, const prices& costs) {
    subout& row = output.storm_windows;
    record_component(row, actual_loss.window_loss, ideal_loss.window_loss, costs.storm_windows);
    const double difference = actual_loss.window_loss - ideal_loss.window_loss;
    // saving of all the single glazing of the house
    row.sav = percent_saving(difference, output);
    if (actual.single_window_area == 0.0) {
        actual.single_window_area = actual.single_window_area + 0.1;
    }
    // payback of one window of 1.4 square metres
    row.pbkyr =
        costs.storm_windows / ((difference / actual.single_window_area) * actual.energy_cost * 1.4);
    row.code = 2.0;
    if (actual.single_window_area < 1.4 || row.pbkyr > payback_limit) {
        row.code = 1.0;
    }
}

void wall_insulation(const building& actual, loss& actual_loss, const loss& ideal_loss,
                     const link& shell, out& output, const prices& costs) {
    subout& row = output.wall_insulation;
    record_component(row, actual_loss.wall_loss, ideal_loss.wall_loss,
                     actual.wall_area * costs.wall_insulation);
    const double difference = actual_loss.wall_loss - ideal_loss.wall_loss;
    row.sav = percent_saving(difference, output);
    row.pbkyr = row.cost / (difference * actual.energy_cost);
    // brick walls cannot take cavity insulation
    row.code = 2.0;
    if (shell.wall_material == 2 || row.pbkyr > payback_limit) {
        row.code = 1.0;
    }
}

void floor_insulation(const building& actual, loss& actual_loss, const loss& ideal_loss,
                      const link& /*shell*/, out& output, const prices& costs) {
    subout& row = output.floor_insulation;
    record_component(row, actual_loss.floor_loss, ideal_loss.floor_loss,
                     actual.floor_area * costs.floor_insulation);
    const double difference = actual_loss.floor_loss - ideal_loss.floor_loss;
    row.sav = percent_saving(difference, output);
    row.pbkyr = row.cost / (difference * actual.energy_cost);
    row.code = 2.0;
    if (row.pbkyr > payback_limit) {
        row.code = 1.0;
    }
}

void setback_temp(const building& actual, const loss& /*actual_loss*/, const loss& setbck_loss,
                  const link& /*shell*/, out& output, const prices& costs) {
    subout& row = output.setback_temp;
    row.actual = output.yearly_usage.actual;
    // the same house on 65 degrees by day and 55 by night
    row.ideal = seasonal_sum(setbck_loss);
    if (row.actual <= row.ideal) {
        row.actual = row.ideal + 1.0;
    }
    row.cost = costs.setback_temp;
    row.sav = percent_saving(row.actual - row.ideal, output);
    row.pbkyr = costs.setback_temp / ((row.actual - row.ideal) * actual.energy_cost);
    row.code = row.pbkyr > payback_limit ? 1.0 : 2.0;
}

}  // namespace thermopt
