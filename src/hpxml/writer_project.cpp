// The work plan in HPXML: the improved house's extension (the plan's figures
// and its ledger), the heating system a kept system measure installs, and
// the Project, with a Measure for each kept measure and the fuel each saves. Uses writer_parts.h
// and the engine's tables of measures, columns and economics; knows nothing of a document's bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "writer_parts.h"

namespace thermopt::hpxml_writer {

namespace {

// HPXML's fuel and unit of each coded fuel (none for the one that costs
// nothing).
const char* const hpxml_fuel[] = {nullptr, nullptr, "natural gas", "electricity", "fuel oil"};
const char* const hpxml_units[] = {nullptr, nullptr, "therms", "kWh", "gal"};

// A heat pump in place of gas or oil saves the fuel and adds electricity:
// `kwh` and `kwh_dollars` (below zero) are that electricity, NaN for none;
// `dollars` are net of both. `share`, the whole-home savings share (a
// fraction of the home's whole yearly site use), is written as
// AnnualPercentReduction where it is known (not NaN).
void put_fuel_savings(sink& s, qname prefix, std::int16_t fuel, double units, double dollars,
                      double kwh = NAN, double kwh_dollars = NAN, double share = NAN) {
    if (hpxml_fuel[fuel] == nullptr || !std::isfinite(units)) {
        return;
    }
    const bool switched = std::isfinite(kwh) && std::isfinite(kwh_dollars);
    put_element(s, prefix, "EnergySavingsInfo", [&] {
        put_element(s, prefix, "FuelSavings", [&] {
            put_text(s, prefix, "Fuel", hpxml_fuel[fuel]);
            put_text(s, prefix, "Units", hpxml_units[fuel]);
            put_number(s, prefix, "TotalSavings", units);
            put_number(s, prefix, "TotalDollarSavings", switched ? dollars - kwh_dollars : dollars);
        });
        if (switched) {
            put_element(s, prefix, "FuelSavings", [&] {
                put_text(s, prefix, "Fuel", "electricity");
                put_text(s, prefix, "Units", "kWh");
                put_number(s, prefix, "TotalSavings", kwh);
                put_number(s, prefix, "TotalDollarSavings", kwh_dollars);
            });
        }
        if (std::isfinite(share)) {
            put_number(s, prefix, "AnnualPercentReduction", share);
        }
    });
}

// The rebate of a ledger line, its cost after it and the homeowner's
// payback on that, by their names in thermopt's extension; nothing where
// no rebate is given (NaN).
void put_rebate_figures(sink& s, const ledger_line& l) {
    const double figures[] = {l.rebate, l.net_cost, l.net_payback_years};
    const char* const names[] = {"rebate_dollars", "net_cost_dollars", "net_payback_years"};
    for (int f = 0; f < 3; ++f) {
        char text[decimal_capacity];
        if (decimal(figures[f], text, sizeof text)) {
            putf(s, "<t:%s>%s</t:%s>", names[f], text, names[f]);
        }
    }
}

}  // namespace

void put_installed_system(sink& s, qname prefix, const work_plan& plan, const installed_system& n) {
    const int kind = plan.system - measure_count;
    const plan_measure& m = plan.measures[plan.system];
    const bool pump = kind == heat_pump;
    put_element(s, prefix, pump ? "HeatPump" : "HeatingSystem", [&] {
        put_id(s, prefix, "SystemIdentifier", n.id, n.id_suffix);
        if (n.year > 0) {
            put_number(s, prefix, "YearInstalled", n.year);
        }
        if (n.ducts != nullptr) {
            put_idref(s, prefix, "DistributionSystem", n.ducts, n.ducts_suffix);
        }
        if (n.year > 0) {
            // a new unit counts as tuned: tuned the month it is installed
            put_element(s, prefix, "HVACMaintenance", [&] {
                char month[16];
                (void)std::snprintf(month, sizeof month, "%04d-%02d", n.year, n.month);
                put_text(s, prefix, "TuneAndRepairYearMonth", month);
            });
        }
        if (!pump) {
            put_element(s, prefix, "HeatingSystemType", [&] {
                put(s, "<");
                put(s, prefix.at, prefix.length);
                put(s, kind == furnace_replacement ? "Furnace/>" : "Boiler/>");
            });
            put_text(s, prefix, "HeatingSystemFuel",
                     n.fuel != nullptr ? n.fuel : hpxml_fuel[n.fuel_type]);
            put_element(s, prefix, "AnnualHeatingEfficiency", [&] {
                put_text(s, prefix, "Units", "AFUE");
                put_number(s, prefix, "Value", m.efficiency);
            });
            if (std::isfinite(n.fraction)) {
                put_number(s, prefix, "FractionHeatLoadServed", n.fraction);
            }
            return;
        }
        const heat_pump_rating rating = heat_pump_of(plan.inputs.terms);
        put_text(s, prefix, "HeatPumpType", "air-to-air");
        put_text(s, prefix, "HeatPumpFuel", "electricity");
        put_number(s, prefix, "CompressorLockoutTemperature", rating.lockout);
        // the resistance that meets the load its compressor does not is inside it
        put_text(s, prefix, "BackupType", "integrated");
        put_text(s, prefix, "BackupSystemFuel", "electricity");
        put_element(s, prefix, "BackupAnnualHeatingEfficiency", [&] {
            put_text(s, prefix, "Units", "Percent");
            put_number(s, prefix, "Value", 1.0);
        });
        if (std::isfinite(n.fraction)) {
            put_number(s, prefix, "FractionHeatLoadServed", n.fraction);
        }
        // Rated as an HSPF, the seasonal rating of region IV: its seasonal
        // COP there at a sizing of 1 times the 3.412 Btu in a watt-hour, the
        // inverse of the reader's HSPF / 3.412 (scop_of_hspf), written as it
        // is even where COPs above the field's make it higher than any unit
        // sold (and than the reader's range). The schema's units take a COP
        // too, but an air-source unit's COP reads as its steady rating at
        // one outdoor temperature, not a season's. thermopt's extension
        // holds the seasonal COP in this house's own climate and sizing, its
        // electricity, and each of the six items of its rating that is not
        // the default's, which the reader takes before the HSPF, so that the
        // house read back is priced at this seasonal COP.
        heat_pump_rating rated = rating;
        rated.sizing = 1.0;
        const double scop_iv = seasonal_cop(rated, *region_of_zone(2));
        put_element(s, prefix, "AnnualHeatingEfficiency", [&] {
            put_text(s, prefix, "Units", "HSPF");
            put_number(s, prefix, "Value", scop_iv / scop_of_hspf(1.0));
        });
        put_element(s, prefix, "extension", [&] {
            putf(s, "<t:heat_pump xmlns:t=\"%s\"><t:seasonal_cop>", thermopt_namespace);
            put_decimal(s, m.efficiency);
            put(s, "</t:seasonal_cop><t:electricity_kwh>");
            put_decimal(s, m.electricity_kwh);
            put(s, "</t:electricity_kwh>");
            for (int k = economic_item_count - 6; k < economic_item_count; ++k) {
                const economic_item& item = economic_items[k];
                const double value = plan.inputs.terms.*item.value;
                if (value != item.default_value) {
                    putf(s, "<t:%s>", item.field);
                    put_decimal(s, value);
                    putf(s, "</t:%s>", item.field);
                }
            }
            put(s, "</t:heat_pump>");
        });
    });
}

bool has_package(const work_plan* plan) {
    return plan != nullptr && plan->reason == no_plan_reason::none && plan->line_count > 0;
}

// The improved house's own extension: the plan's figures by their columns'
// names, and its ledger.
void put_improved(sink& s, const audit_result& result, const work_plan& plan) {
    putf(s, "<t:improved xmlns:t=\"%s\">", thermopt_namespace);
    const result_sources row = {&result, &plan};
    constexpr int first_plan_column = 7 + 6 * measure_count;
    // the plan's columns, then the heating system's
    const int first_system_column = result_column_named("furnace_replacement_sir");
    for (int n = 0; n < plan_column_count + system_column_count; ++n) {
        const int k = n < plan_column_count ? first_plan_column + n
                                            : first_system_column + n - plan_column_count;
        const result_column& c = result_columns[k];
        char text[std::max(column_text_capacity, decimal_capacity)];
        if (c.text != nullptr) {
            if (c.text(row, text, sizeof text) > 0) {
                putf(s, "<t:%s>", c.name);
                put_escaped(s, text);
                putf(s, "</t:%s>", c.name);
            }
        } else if (decimal(c.read(row), text, sizeof text)) {
            putf(s, "<t:%s>%s</t:%s>", c.name, text, c.name);
        }
    }
    put(s, "<t:seasonal_cost_before_dollars>");
    put_decimal(s, plan.seasonal_cost_before);
    put(s, "</t:seasonal_cost_before_dollars>");
    if (price_set_named(plan.inputs.price_set) != nullptr) {
        // the price set the fuel prices were taken from
        putf(s, "<t:price_set>%s</t:price_set>", price_set_named(plan.inputs.price_set)->name);
    }
    put(s, "<t:ledger>");
    for (int k = 0; k < plan.line_count; ++k) {
        const ledger_line& l = plan.lines[k];
        putf(s, "<t:measure name=\"%s\">", plan_measure_name(l.measure));
        const double figures[] = {l.cost, l.yearly_savings, l.yearly_fuel_savings,  l.sir_alone,
                                  l.sir,  l.total_cost,     l.total_yearly_savings, l.total_sir};
        const char* const names[] = {
            "cost_dollars", "yearly_savings_dollars", "yearly_fuel_savings",          "sir_alone",
            "sir",          "total_cost_dollars",     "total_yearly_savings_dollars", "total_sir"};
        for (int f = 0; f < 8; ++f) {
            char text[decimal_capacity];
            if (decimal(figures[f], text, sizeof text)) {
                putf(s, "<t:%s>%s</t:%s>", names[f], text, names[f]);
            }
        }
        // a heat pump in place of gas or oil: the electricity it adds, below zero
        char kwh[decimal_capacity];
        if (decimal(l.yearly_electricity_savings, kwh, sizeof kwh)) {
            putf(s, "<t:yearly_electricity_savings_kwh>%s</t:yearly_electricity_savings_kwh>", kwh);
        }
        put_rebate_figures(s, l);
        put(s, "</t:measure>");
    }
    put(s, "</t:ledger></t:improved>");
}

// The Project: the audited house before, the improved one after, the
// package's totals and one Measure per kept measure, in the plan's order.
// `components(m, each)` calls each(id) for the id of every component
// measure `m` changes, as the audited house names it.
void put_project(sink& s, const char* pre_id, const char* suffix, const hpxml_writing& w,
                 const link& survey, const work_plan& plan, qname prefix, component_ids components,
                 const char* installed_alone) {
    const economics terms = w.terms != nullptr ? *w.terms : default_economics;
    put_element(s, prefix, "Project", [&] {
        char id[64];
        (void)std::snprintf(id, sizeof id, "thermopt%s-project", suffix);
        put_id(s, prefix, "ProjectID", id, "");
        put_idref(s, prefix, "PreBuildingID", pre_id, "");
        put_idref(s, prefix, "PostBuildingID", pre_id, suffix);
        put_element(s, prefix, "ProjectDetails", [&] {
            double fuel = 0.0;
            double kwh = NAN;  // a heat pump's electricity added, where one is kept
            double kwh_dollars = NAN;
            for (int k = 0; k < plan.line_count; ++k) {
                fuel += plan.lines[k].yearly_fuel_savings;
                if (std::isfinite(plan.lines[k].yearly_electricity_savings)) {
                    kwh = plan.lines[k].yearly_electricity_savings;
                    kwh_dollars = plan.lines[k].yearly_electricity_dollars;
                }
            }
            put_fuel_savings(s, prefix, survey.fuel_type, fuel, plan.package_yearly_savings, kwh,
                             kwh_dollars, plan.savings_share);
            put_element(s, prefix, "Measures", [&] {
                for (int k = 0; k < plan.line_count; ++k) {
                    const ledger_line& l = plan.lines[k];
                    const int m = l.measure;
                    put_element(s, prefix, "Measure", [&] {
                        put_element(s, prefix, "MeasureSystemIdentifiers", [&] {
                            char measure_id[96];
                            (void)std::snprintf(measure_id, sizeof measure_id, "thermopt%s-%s",
                                                suffix, plan_measure_name(m));
                            put_id(s, prefix, "SystemIdentifiersInfo", measure_id, "");
                        });
                        put_text(s, prefix, "MeasureCode", plan_measure_name(m));
                        put_text(s, prefix, "MeasureDescription", measure_words(m));
                        put_number(s, prefix, "EstimatedLife",
                                   std::floor(terms.*lifetime_item(m).value));
                        put_number(s, prefix, "Cost", l.cost);
                        // a heat pump in place of gas or oil: the fuel saved and the
                        // electricity added, a saving below zero
                        put_fuel_savings(s, prefix, survey.fuel_type, l.yearly_fuel_savings,
                                         l.yearly_savings, l.yearly_electricity_savings,
                                         l.yearly_electricity_dollars);
                        put_text(s, prefix, "Status", "Recommended");
                        // the components it changes, before and after
                        for (const char* kind : {"ReplacedComponents", "InstalledComponents"}) {
                            const bool installed = kind[0] == 'I';
                            int listed = 0;
                            const auto each = [&](const char* id) {
                                if (listed++ == 0) {
                                    put(s, "<");
                                    put(s, prefix.at, prefix.length);
                                    putf(s, "%s>", kind);
                                }
                                put_idref(s, prefix,
                                          installed ? "InstalledComponent" : "ReplacedComponent",
                                          id, installed ? suffix : "");
                            };
                            if (installed_alone != nullptr && m == plan.system) {
                                if (installed) {
                                    each(installed_alone);
                                }
                            } else {
                                components(m, each);
                            }
                            if (listed > 0) {
                                put(s, "</");
                                put(s, prefix.at, prefix.length);
                                putf(s, "%s>", kind);
                            }
                        }
                        put_element(s, prefix, "extension", [&] {
                            putf(s, "<t:measure xmlns:t=\"%s\"><t:sir_alone>", thermopt_namespace);
                            put_decimal(s, l.sir_alone);
                            put(s, "</t:sir_alone><t:sir_in_package>");
                            put_decimal(s, l.sir);
                            put(s, "</t:sir_in_package><t:discount_rate_percent>");
                            put_decimal(s, terms.discount_rate);
                            put(s, "</t:discount_rate_percent><t:escalation_percent>");
                            put_decimal(s, terms.escalation);
                            put(s, "</t:escalation_percent>");
                            put_rebate_figures(s, l);
                            put(s, "</t:measure>");
                        });
                    });
                }
            });
            put_element(s, prefix, "extension", [&] {
                putf(s, "<t:package xmlns:t=\"%s\"><t:cost_dollars>", thermopt_namespace);
                put_decimal(s, plan.package_cost);
                put(s, "</t:cost_dollars><t:yearly_savings_dollars>");
                put_decimal(s, plan.package_yearly_savings);
                put(s, "</t:yearly_savings_dollars><t:sir>");
                put_decimal(s, plan.package_sir);
                put(s, "</t:sir><t:seasonal_cost_before_dollars>");
                put_decimal(s, plan.seasonal_cost_before);
                put(s, "</t:seasonal_cost_before_dollars><t:seasonal_cost_after_dollars>");
                put_decimal(s, plan.seasonal_cost_after);
                put(s, "</t:seasonal_cost_after_dollars>");
                // what the rebates pay for the package and its cost after them,
                // where a rebate is given
                char text[decimal_capacity];
                if (decimal(plan.package_rebate, text, sizeof text)) {
                    putf(s, "<t:rebate_dollars>%s</t:rebate_dollars>", text);
                }
                if (decimal(plan.package_net_cost, text, sizeof text)) {
                    putf(s, "<t:net_cost_dollars>%s</t:net_cost_dollars>", text);
                }
                put(s, "</t:package>");
            });
        });
    });
}

}  // namespace thermopt::hpxml_writer
