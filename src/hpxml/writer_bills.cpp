// The bills in HPXML: a Consumption with one ConsumptionInfo per unit the
// bills are in and the calibration's figures, and the Customer and Utility
// it names. Uses writer_parts.h and the engine's bills and calibration.
#include <cmath>

#include "thermopt/calibration.h"
#include "writer_parts.h"

namespace thermopt::hpxml_writer {

namespace {

// HPXML's fuel of each bill fuel.
const char* const bill_fuel_names[] = {"natural gas", "electricity", "fuel oil", "propane",
                                       "kerosene"};

// The day number becomes date text in a 16-byte buffer, and a fixed midnight without a time zone
// follows it, because the elements written through here hold a date with a time.
void put_day(sink& s, qname prefix, const char* name, long day) {
    char date[16];
    write_bill_date(day, date);
    put_element(s, prefix, name, [&] {
        put(s, date);
        put(s, "T00:00:00");
    });
}

}  // namespace

// Whether there are bills to write.
bool has_bills(const hpxml_writing& w) { return w.bills != nullptr && w.bills->count > 0; }

// A Customer and a Utility of thermopt's own, for a Consumption to name.
void put_customer(sink& s, qname prefix, const char* id) {
    // The id goes on the innermost SystemIdentifier, and put_consumption's CustomerID refers to
    // it, so both calls must be given the same text; new_document passes "customer" to each. The
    // names are fixed filler, as no person's name reaches this function.
    put_element(s, prefix, "Customer", [&] {
        put_element(s, prefix, "CustomerDetails", [&] {
            put_element(s, prefix, "Person", [&] {
                put_id(s, prefix, "SystemIdentifier", id, "");
                put_element(s, prefix, "Name", [&] {
                    put_text(s, prefix, "FirstName", "not given");
                    put_text(s, prefix, "LastName", "not given");
                });
            });
        });
    });
}

// As with the customer, `id` must equal the `utility_id` given to put_consumption, whose UtilityID
// elements point at the provider's SystemIdentifier and not at the Utility around it.
void put_utility(sink& s, qname prefix, const char* id) {
    put_element(s, prefix, "Utility", [&] {
        put_element(s, prefix, "UtilitiesorFuelProviders", [&] {
            put_element(s, prefix, "UtilityFuelProvider",
                        [&] { put_id(s, prefix, "SystemIdentifier", id, ""); });
        });
    });
}

// The bills as a Consumption of `building_id`, naming `customer_id` and
// `utility_id`: one ConsumptionInfo per unit the bills are in, each bill a
// ConsumptionDetail with its degree days and whether it was estimated in
// thermopt's extension, the calibration's figures in BPI2400Inputs.
void put_consumption(sink& s, qname prefix, const char* building_id, const char* customer_id,
                     const char* utility_id, const hpxml_writing& w) {
    // Dereferenced without a check, so the caller must have seen has_bills(w) return true first,
    // as new_document does.
    const bill_set& bills = *w.bills;
    // A calibration that is absent or not valid counts as none: bills then keep their own units,
    // no BPI2400Inputs is written and the closing extension holds an empty t:bills.
    const calibration* c = w.calibrated != nullptr && w.calibrated->valid ? w.calibrated : nullptr;
    put_element(s, prefix, "Consumption", [&] {
        put_idref(s, prefix, "BuildingID", building_id, "");
        put_idref(s, prefix, "CustomerID", customer_id, "");
        put_element(s, prefix, "ConsumptionDetails", [&] {
            // each bill in the unit of its fuel: the house's where it names none
            const auto unit_of = [&](const bill& one) {
                // A negative result, which is also what stands in when there is no calibration,
                // falls back to the unit the bill itself carries.
                const int taken = c != nullptr ? taken_unit(one, c->fuel) : -1;
                return taken >= 0 ? taken : one.unit;
            };
            // Groups come out in the order of bill_units, and bills within a group keep their
            // order in the set. Bills in units 1, 0, 1 give two groups: unit 0 with the second
            // bill, then unit 1 with the first and third.
            for (int u = 0; u < bill_unit_count; ++u) {
                bool used = false;
                for (int b = 0; b < bills.count; ++b) {
                    used = used || unit_of(bills.bills[b]) == u;
                }
                // Skipping an unused unit here keeps out a ConsumptionInfo that would have no
                // ConsumptionDetail.
                if (!used) {
                    continue;
                }
                put_element(s, prefix, "ConsumptionInfo", [&] {
                    put_idref(s, prefix, "UtilityID", utility_id, "");
                    put_element(s, prefix, "ConsumptionType", [&] {
                        put_element(s, prefix, "Energy", [&] {
                            // The unit's fuel is used as an index, so bill_fuel_names must stay in
                            // the order of the fuel enumeration.
                            put_text(s, prefix, "FuelType",
                                     bill_fuel_names[static_cast<int>(bill_units[u].fuel)]);
                            put_text(s, prefix, "UnitofMeasure", bill_units[u].name);
                        });
                    });
                    for (int b = 0; b < bills.count; ++b) {
                        const bill& one = bills.bills[b];
                        // The same test as in the search above, so a group that was opened holds
                        // at least one bill.
                        if (unit_of(one) != u) {
                            continue;
                        }
                        put_element(s, prefix, "ConsumptionDetail", [&] {
                            // The quantity is not converted here; unit_of only decides which
                            // group, and so which unit label, it goes under.
                            put_number(s, prefix, "Consumption", one.quantity);
                            put_day(s, prefix, "StartDateTime", one.start);
                            put_day(s, prefix, "EndDateTime", one.end);
                            put_element(s, prefix, "extension", [&] {
                                putf(s, "<t:bill xmlns:t=\"%s\">", thermopt_namespace);
                                char text[decimal_capacity];
                                // decimal() returns false for a figure that is not finite, and the
                                // element is then left out.
                                if (decimal(one.hdd65, text, sizeof text)) {
                                    putf(s, "<t:hdd65>%s</t:hdd65>", text);
                                }
                                putf(s, "<t:estimated>%s</t:estimated></t:bill>",
                                     one.estimated ? "true" : "false");
                            });
                        });
                    }
                    // At most one group gets these inputs, the one in the calibration's unit. The
                    // count test also guards the first and last elements read below.
                    if (c != nullptr && c->bills.count > 0 && u == c->unit) {
                        put_element(s, prefix, "BPI2400Inputs", [&] {
                            const checked_bills& checked = c->bills;
                            char date[16];
                            write_bill_date(checked.bills[0].start, date);
                            put_text(s, prefix, "WeatherRegressionBeginDate", date);
                            // The end day is the midnight that closes the period, so the last day
                            // covered is one earlier: for an end of 130, EndDateTime above gives
                            // day 130 and this date day 129. Taking the first start and last end
                            // relies on the checked bills being in date order.
                            write_bill_date(checked.bills[checked.count - 1].end - 1, date);
                            put_text(s, prefix, "WeatherRegressionEndDate", date);
                            // Tested first because put_number would otherwise leave an empty
                            // element: it writes the tags even when put_decimal has nothing to put
                            // between them.
                            if (std::isfinite(c->cv_rmse)) {
                                put_number(s, prefix, "CalibrationWeatherRegressionCVRMSE",
                                           c->cv_rmse);
                            }
                            if (std::isfinite(c->heating_use_units)) {
                                put_number(s, prefix, "WeatherNormalizedHeatingUsage",
                                           c->heating_use_units);
                            }
                        });
                    }
                });
            }
        });
        put_element(s, prefix, "extension", [&] {
            putf(s, "<t:bills xmlns:t=\"%s\">", thermopt_namespace);
            if (c != nullptr) {
                put(s, "<t:grade>");
                put_escaped(s, grade_words(c->grade));
                put(s, "</t:grade>");
                const double figures[] = {c->ratio_before,  c->ratio_after,
                                          c->savings_scale, c->heating_use_kj,
                                          c->model_kj,      c->calibrated_model_kj};
                const char* const names[] = {"ratio_before",  "ratio_after",
                                             "savings_scale", "heating_use_kj",
                                             "model_kj",      "calibrated_model_kj"};
                // `figures` and `names` are paired by position, so an addition must go at the same
                // place in both and raise the 6. A figure that is not finite drops only its own
                // element.
                for (int k = 0; k < 6; ++k) {
                    char text[decimal_capacity];
                    if (decimal(figures[k], text, sizeof text)) {
                        putf(s, "<t:%s>%s</t:%s>", names[k], text, names[k]);
                    }
                }
            }
            put(s, "</t:bills>");
        });
    });
}

}  // namespace thermopt::hpxml_writer
