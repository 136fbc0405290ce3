// Seasonal heat losses of one variant of the house, in kilojoules.
#include <cmath>

#include "thermopt.h"

namespace thermopt {

namespace {

// A resistance or efficiency of exactly zero is raised to 0.01 in the
// building itself before anything divides by it.
void guard_divisor(double& field) {
    if (field == 0.0) {
        field = field + 0.01;
    }
}

}  // namespace

void roof_loss(building& sample, loss& sample_loss, const link& /*shell*/) {
    guard_divisor(sample.roof_rm);
    // conduction through roof and attic, less the sun on the roof
    sample_loss.roof_loss = (1.0 / (sample.roof_rm * 5.57) * 38570.0 - 14.57) *
                            (sample.langleys * -1.6e-05 + 0.011) * sample.adj_degree_days *
                            sample.roof_area;
}

void wall_loss(building& sample, loss& sample_loss, const link& /*shell*/) {
    guard_divisor(sample.wall_rm);
    // conduction through the gross wall area, windows not subtracted
    sample_loss.wall_loss = (1.0 / (sample.wall_rm * 5.57) * 40000.0 - 11.48) *
                            (sample.langleys * -1.3e-05 + 0.0083) * 1.288888888888889 *
                            sample.adj_degree_days * sample.wall_area;
}

void window_loss(building& sample, loss& sample_loss, const link& /*shell*/) {
    // single glazing also leaks air around the sash
    const double leaks = 25000.0;
    // glazing loss, with the roof's solar term
    sample_loss.window_loss =
        ((32000.0 + leaks) * sample.single_window_area + sample.double_window_area * 16000.0) *
        sample.adj_degree_days * (sample.langleys * -1.6e-05 + 0.011);
}

void floor_loss(building& sample, loss& sample_loss, const link& /*shell*/) {
    guard_divisor(sample.floor_rm);
    // conduction to the ground, the Fahrenheit difference in kelvin
    sample_loss.floor_loss = (sample.daytime_temp - sample.ground_temp) * 0.5555555555555556 /
                             sample.floor_rm * sample.floor_area * 11700.0;
}

void infiltration_loss(building& sample, loss& sample_loss, const link& /*shell*/) {
    // warming the air that leaks in
    sample_loss.infiltration_loss = sample.adj_degree_days * 10390.0 * sample.infiltration;
}

void setback_loss(building& sample, loss& sample_loss, const link& /*shell*/) {
    const double d = sample.daytime_temp - sample.nighttime_temp;
    const double l = std::log10(sample.adj_degree_days / 1000.0);
    // share of the envelope losses that the day and night settings add or save
    const double f = (l * (d * -1.0 - 10.0) + (d * 1.8 + 6.99)) * -0.017;
    sample_loss.setback_loss =
        f * (sample_loss.roof_loss + sample_loss.wall_loss + sample_loss.window_loss +
             sample_loss.floor_loss + sample_loss.infiltration_loss);
}

void furnace_loss(building& sample, loss& sample_loss, const link& /*shell*/) {
    guard_divisor(sample.furnace_efficiency);
    // the furnace's own loss on all the heat it must deliver
    sample_loss.furnace_loss =
        (sample_loss.roof_loss + sample_loss.wall_loss + sample_loss.window_loss +
         sample_loss.floor_loss + sample_loss.infiltration_loss + sample_loss.setback_loss) *
        (1.0 / sample.furnace_efficiency - 0.99);
}

void fill_losses(building& sample, loss& sample_loss, const link& shell) {
    // the setback loss needs the five before it and the furnace loss all six
    roof_loss(sample, sample_loss, shell);
    wall_loss(sample, sample_loss, shell);
    window_loss(sample, sample_loss, shell);
    floor_loss(sample, sample_loss, shell);
    infiltration_loss(sample, sample_loss, shell);
    setback_loss(sample, sample_loss, shell);
    furnace_loss(sample, sample_loss, shell);
}

seasonal_losses recomputed_losses(const building& house) {
    building sample = house;
    loss sample_loss = {};
    fill_losses(sample, sample_loss, default_answers);
    return {sample_loss.roof_loss,   sample_loss.wall_loss,         sample_loss.window_loss,
            sample_loss.floor_loss,  sample_loss.infiltration_loss, sample_loss.setback_loss,
            sample_loss.furnace_loss};
}

double seasonal_total(const seasonal_losses& l) {
    // all seven losses in the order they were computed, kJ a season
    return l.roof + l.wall + l.window + l.floor + l.infiltration + l.setback + l.furnace;
}

}  // namespace thermopt
