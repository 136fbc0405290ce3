// The audit as one self-contained web page: the heading figures, the survey
// answers, where the heat goes, the measures and the climate. Its styles and
// charts are inline (SVG, no script), so it opens offline and prints in two
// columns on four pages at the most. Every figure and text comes from the
// result and from the report's own lines and paragraphs, with the report's
// rounding. On a screen 360 pixels wide the charts shrink to fit and the
// tables scroll in regions of their own.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "c_locale.h"
#include "chart_axis.h"
#include "rendered_text.h"
#include "thermopt.h"
#include "thermopt/calibration.h"
#include "thermopt/house.h"
#include "thermopt/plan.h"
#include "thermopt/ranges.h"

namespace thermopt {

namespace {

const char style[] =
    ":root{--ink:#1a1a1a;--muted:#4a4a4a;--ideal:#1f4e8c;--actual:#e8a33d;--rule:#c8c8c8}"
    "*{box-sizing:border-box}"
    "body{margin:0;font:16px/1.5 system-ui,-apple-system,'Segoe UI',sans-serif;color:var(--ink);"
    "background:#fff}"
    "main{max-width:60rem;margin:0 auto;padding:1rem}"
    "h1{font-size:1.6rem;margin:.5rem 0}"
    "h2{font-size:1.25rem;margin:1.5rem 0 .5rem;border-bottom:1px solid var(--rule)}"
    "h3{font-size:1.05rem;margin:1rem 0 .25rem}"
    ".lead{font-size:1.1rem}.lead strong{font-size:1.4rem}"
    ".scroll{overflow-x:auto;max-width:100%}"
    ".scroll:focus{outline:3px solid var(--ideal);outline-offset:2px}"
    "table{border-collapse:collapse;margin:.5rem 0}"
    "caption{text-align:left;color:var(--muted)}"
    "th,td{text-align:left;padding:.2rem .6rem;border-bottom:1px solid var(--rule);"
    "vertical-align:top}"
    "td.n,th.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    "thead th.n{white-space:normal}.nb{white-space:nowrap}"
    ".losses th[scope=row]{min-width:9rem}.plan th[scope=row]{min-width:7rem}"
    ".plan th,.plan td{padding:.2rem .35rem}.plan td.fuel{white-space:normal}"
    ".scroll th[scope=row]{position:sticky;left:0;background:#fff}"
    "svg{width:100%;height:auto;max-width:28rem;display:block}"
    ".chart{overflow-x:auto;max-width:100%}.chart svg{min-width:25rem}"
    ".chart:focus{outline:3px solid var(--ideal);outline-offset:2px}"
    ".keyed{display:flex;flex-wrap:wrap;gap:.5rem 1.5rem;align-items:center}"
    ".keyed .chart{flex:1 1 25rem;min-width:0;max-width:36rem}.keyed svg{max-width:none}"
    ".chart-key{flex:1 1 12rem;margin:0;padding-left:1.5rem}"
    "svg text{font:13px system-ui,sans-serif;fill:var(--ink)}"
    "svg text.title{font-weight:700;font-size:14px}"
    ".ideal{fill:var(--ideal)}.actual{fill:var(--actual)}"
    "svg.key{display:inline;width:.9em;height:.9em;vertical-align:-.1em;margin:0 .2em}"
    ".measure{border-left:4px solid var(--rule);padding:.1rem .8rem;margin:.8rem 0}"
    ".measure.yes{border-color:var(--ideal)}"
    ".figures{color:var(--muted);margin:.2rem 0}"
    ".paragraph{margin:.3rem 0;overflow-wrap:anywhere}"
    "@media (min-width:50rem){.facts{display:grid;grid-template-columns:3fr 2fr;gap:1.5rem}}"
    "@media (max-width:30rem){body{font-size:15px}main{padding:.6rem}th,td{padding:.2rem .3rem}}"
    // printed, in two columns of 9-point type on four pages at the most:
    // headings, the wide tables and the prices across both columns, the
    // loss chart beside its heading and its detailed table (which keeps the
    // heading with the chart), a measure's verdict on its heading's line; a
    // chart, a row, a measure and a short table kept whole
    "@media print{@page{size:auto;margin:8mm}body{font-size:9pt;line-height:1.2}"
    "main{max-width:none;padding:0}h1{font-size:1.7em;margin:0}"
    "h2{font-size:1.35em;margin:.4rem 0 .2rem}h3{font-size:1.1em;margin:.25rem 0 0}"
    ".lead{font-size:1.1em}.lead strong{font-size:1.2em}p{margin:.25rem 0}"
    "ul,ol{padding-left:1.2rem}"
    "section,.facts{display:block;columns:2;column-gap:1.4rem}.facts section{display:contents}"
    "section>h2,.scroll:has(.plan),.scroll:has(.prices),.prices-note{column-span:all}"
    "section:has(.losses){display:grid;columns:auto;grid-template-columns:1fr 1fr;"
    "grid-template-rows:auto auto auto 1fr auto;column-gap:1.4rem;align-items:start}"
    "section:has(.losses)>*{grid-column:1}section:has(.losses)>h2{grid-area:1/1/2/2}"
    "section:has(.losses)>.chart{grid-area:1/2/5/3}"
    "section:has(.losses)>.scroll:has(.losses-kj){grid-row:4}"
    "section:has(.losses)>.scroll:has(.losses){grid-area:5/1/6/3}"
    ".chart svg,.keyed svg{min-width:0;max-width:100%}.scroll,.chart{overflow:visible}"
    ".keyed{display:block}.chart-key{padding-left:1.2rem}"
    "table{margin:.25rem 0;font-size:.9em;line-height:1.2}th,td{padding:.05rem .35rem}"
    ".plan th,.plan td{padding:.05rem .2rem}.plan th[scope=row]{min-width:0}"
    ".measure{margin:.3rem 0;padding:0 .6rem}.figures,.paragraph{margin:0}"
    ".measure h3{display:inline;margin-right:.5em}.measure .figures{display:inline}"
    ".measure,tr,.chart,li,caption,.plan,.losses,.losses-kj,.ranges table{break-inside:avoid}"
    "caption,h2,h3{break-after:avoid}}";

// The page as it is rendered, as the report is.
using page = rendered_text;

// Text as HTML: the characters that mean markup written as references, runs
// of blanks and line ends as one space, none at either end; a blank before a
// percent sign is one that never breaks ("5 %").
void put_text(page& p, const char* text, std::size_t n) {
    while (n > 0 && (*text == ' ' || *text == '\t' || *text == '\n')) {
        ++text;
        --n;
    }
    while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\t' || text[n - 1] == '\n')) {
        --n;
    }
    bool blank = false;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            blank = true;
            continue;
        }
        if (blank) {
            put(p, c == '%' ? "&#160;" : " ");
            blank = false;
        }
        switch (c) {
        case '&':
            put(p, "&amp;");
            break;
        case '<':
            put(p, "&lt;");
            break;
        case '>':
            put(p, "&gt;");
            break;
        case '"':
            put(p, "&quot;");
            break;
        default:
            put(p, "%c", c);
        }
    }
}

// For a whole terminated string; it must not be null, because strlen reads it at once.
void put_text(page& p, const char* text) { put_text(p, text, std::strlen(text)); }

// The report's line for an answer, without its label: what the report says
// the answer is ("(2) gas", "2500"). The heating zone's paragraph ends where
// its recommended insulation begins.
void put_answer_words(page& p, const link& shell, int item) {
    char line[512];
    (void)answer_line(shell, item, line, sizeof line);
    // The words start after the first colon and blank, so "Fuel: (2) gas" gives "(2) gas". A line
    // with no such mark is shown whole.
    const char* words = std::strstr(line, ": ");
    words = words != nullptr ? words + 2 : line;
    // The cut at the first blank line matters for item 17, whose second part
    // put_recommended_insulation shows in a cell of its own. Other answers without a blank line
    // run to the end of the string.
    const char* end = std::strstr(words, "\n\n");
    put_text(p, words, end != nullptr ? static_cast<std::size_t>(end - words) : std::strlen(words));
}

// The recommended insulation of the heating zone, from its paragraph.
void put_recommended_insulation(page& p, const link& shell) {
    char zone[512];
    (void)answer_line(shell, 17, zone, sizeof zone);
    // This is the other half of the split in put_answer_words: what that function drops after the
    // blank line is kept here. The pointer still stands on the two line ends, which put_text trims
    // off. With no blank line in the paragraph the cell stays empty.
    const char* recommended = std::strstr(zone, "\n\n");
    put_text(p, recommended != nullptr ? recommended : "");
}

// The colour keys of the loss chart.
const char swatch_ideal[] =
    "<svg class=\"key\" viewBox=\"0 0 10 10\" aria-hidden=\"true\">"
    "<rect class=\"ideal\" width=\"10\" height=\"10\"></rect></svg>";
const char swatch_actual[] =
    "<svg class=\"key\" viewBox=\"0 0 10 10\" aria-hidden=\"true\">"
    "<rect class=\"actual\" width=\"10\" height=\"10\" "
    "stroke=\"#8a5a10\"></rect></svg>";

// A share of a total in percent, unrounded: shown with "%.0f", as the report
// shows its percentages.
double share(double part, double whole) { return whole != 0.0 ? part * 100.0 / whole : 0.0; }

// The fuel that fuel type 4 stands for where it is not oil itself: "propane"
// or "kerosene" (read so from an HPXML document and priced as oil by its
// heat); null otherwise.
const char* named_fuel(const link& answers, bill_fuel delivered) {
    return answers.fuel_type == 4 &&
                   (delivered == bill_fuel::propane || delivered == bill_fuel::kerosene)
               ? bill_fuel_words[static_cast<int>(delivered)]
               : nullptr;
}

// The unit a house's energy is shown in: its fuel's own, as its price is
// quoted (a therm of gas, a kWh, a gallon of oil at 138,500 Btu), or the kBtu
// for the fuel that costs nothing and for a fuel named in place of oil
// (`named`, as named_fuel gives it), whose gallons are not the oil's.
struct energy_unit {
    double kj;         // kilojoules in one unit
    const char* name;  // "therms", "kWh", "gallons", "kBtu"
    bool kbtu;         // the unit is the kBtu itself
};
energy_unit unit_of(const link& answers, const char* named) {
    switch (answers.fuel_type) {
    case 2:
        return {price_items[0].unit_size, "therms", false};
    case 3:
        return {price_items[1].unit_size, "kWh", false};
    case 4:
        if (named != nullptr) {
            return {kj_per_kbtu, "kBtu", true};
        }
        return {price_items[2].unit_size, "gallons", false};
    default:
        return {kj_per_kbtu, "kBtu", true};
    }
}

// An amount of energy in the house's unit, whole units from 10 up and tenths
// below ("312 therms").
void put_units(page& p, double kj, const energy_unit& u) {
    const double units = kj / u.kj;
    put_grouped(p, units, std::fabs(units) < 9.95 ? 1 : 0);
    put(p, "&#160;%s", u.name);
}

// The same in kBtu, whole.
void put_kbtu(page& p, double kj) {
    put_grouped(p, kj / kj_per_kbtu, 0);
    put(p, "&#160;kBtu");
}

// An amount of energy in the house's unit with the kBtu beside it ("312
// therms (31,234 kBtu)"), or in kBtu alone where that is the house's unit.
void put_energy(page& p, double kj, const energy_unit& u) {
    put(p, "<span class=\"nb\">");
    put_units(p, kj, u);
    if (!u.kbtu) {
        put(p, " (");
        put_kbtu(p, kj);
        put(p, ")");
    }
    put(p, "</span>");
}

// A region that scrolls on a narrow screen, named for those who reach it
// by the keyboard.
void open_scroll_region(page& p, const char* name) {
    // The name is written into the attribute unescaped, so callers pass plain words without quotes
    // or markup. The div stays open; the caller closes it after its table.
    put(p, "<div class=\"scroll\" role=\"region\" tabindex=\"0\" aria-label=\"%s\">", name);
}

// The price of the house's fuel as it is quoted, at which the page's dollars
// are ("$0.60 a therm"); nothing for the fuel that costs nothing. A fuel
// named in place of oil (`named`) is priced by the million Btu, the oil's
// price per gallon beside it.
void put_fuel_price(page& p, const audit_result& r, const char* named) {
    const int fuel = r.answers.fuel_type - 2;
    if (fuel < 0 || fuel > 2) {
        put(p, "nothing: the fuel costs nothing");
        return;
    }
    const price_item& item = price_items[fuel];
    if (fuel == 2 && named != nullptr) {
        // dollars a million Btu: dollars a kJ × kJ a kBtu × 1000 kBtu
        put(p, "<span class=\"nb\">$%.2f a million Btu</span> of %s (priced as oil, ",
            r.fuel_cost_per_kj * kj_per_kbtu * 1000.0, named);
    }
    put(p, "<span class=\"nb\">$%.2f %s</span>", r.fuel_cost_per_kj * item.unit_size,
        item.unit + std::strlen("dollars "));
    if (fuel == 2 && named != nullptr) {
        put(p, " of 138,500&#160;Btu)");
    }
}

// Which prices are the built-in ones and how to give others: one sentence,
// the same wherever the page is rendered.
const char prices_sentence[] =
    "Prices marked built-in are the program's own; give your own as options "
    "(--gas-price=1.45, --measure-cost=caulk_and_seal=150), in the browser's Prices group, or "
    "from Python as prices={'gas_price': 1.45}.";

// Each price the audit used, as it is quoted: built-in, of the price set
// named (`set`, null for none) or given.
void put_prices(page& p, const audit_result& r, const price_set* set) {
    prices of_set = default_prices;
    if (set != nullptr) {
        apply_price_set(*set, of_set);
    }
    open_scroll_region(p, "Prices");
    put(p,
        "<table class=\"prices\"><caption>Each price as the audit used it</caption><thead><tr><th "
        "scope=\"col\">Price"
        "</th><th scope=\"col\">As used</th><th scope=\"col\">Whose</th>"
        "</tr></thead><tbody>\n");
    for (const price_item& item : price_items) {
        const double given = r.costs.*item.value;
        put(p, "<tr><th scope=\"row\">");
        put_text(p, item.words);
        put(p, "</th><td>$");
        put_grouped(p, to_quoted(item, given), 2);
        put(p, " %s</td><td>", item.unit + std::strlen("dollars "));
        if (set != nullptr && given == of_set.*item.value &&
            of_set.*item.value != default_prices.*item.value) {
            put(p, "the %s set", set->name);
        } else {
            put(p, "%s", given == default_prices.*item.value ? "built-in" : "yours");
        }
        put(p, "</td></tr>\n");
    }
    put(p, "</tbody></table></div>\n<p class=\"prices-note\">");
    put_text(p, prices_sentence);
    put(p, "</p>\n");
}

// The field of an answer in words ("attic insulation inches").
void put_field_words(page& p, int item) {
    for (const char* c = answers[item - 1].field; *c != '\0'; ++c) {
        put(p, "%c", *c == '_' ? ' ' : *c);
    }
}

// Dollars to the cent, the thousands set apart ("$7,123.50"), as the
// rebates are paid.
void put_cents(page& p, double dollars) {
    put(p, "$");
    put_grouped(p, dollars, 2);
}

// Whether the plan gives rebates: an income band or a rebate typed.
bool rebates_given(const work_plan& plan) { return std::isfinite(plan.package_rebate); }

// What the rebates typed by measure pay the package, dollars: the package's
// rebate less the statute's.
double typed_paid(const work_plan& plan) {
    return std::fmax(0.0, plan.package_rebate - plan.rebates.paid);
}

// Who pays the package's rebates: the statute's programme paid, the
// rebates typed by measure, or both ("the electrification rebates and those
// given by measure").
void put_payers(page& p, const work_plan& plan) {
    const bool typed = typed_paid(plan) >= 0.005;
    const rebate_programme by = plan.rebates.paid_by;
    if (by != rebate_programme::none) {
        put(p, "%s%s",
            by == rebate_programme::whole_home ? "the whole-home rebates"
                                               : "the electrification rebates",
            typed ? " and those given by measure" : "");
    } else if (typed) {
        put(p, "the rebates given by measure");
    }
}

// The top of the page, the decision first: the season's cost (and what the
// bills made of it), the plan in one sentence (with its cost after the
// rebates, where there are rebates), and with ranges how far the
// cost may be off and what to check first.
void put_heading(page& p, const audit_result& r, const work_plan& plan,
                 const calibration* calibrated, const ranges_result* ranged) {
    const bool bills = calibrated != nullptr && calibrated->valid &&
                       calibrated->grade != calibration_grade::not_calibrated;
    put(p,
        "<header><h1>Home heating audit</h1>"
        "<p class=\"lead\">Seasonal heating cost <strong>");
    put_dollars(p, r.rows.yearly_usage.cost);
    put(p,
        "</strong>%s<br>Insulation integrity <strong>%.0f percent</strong> of the ideal house</p>",
        bills ? ", calibrated to your bills" : "", r.rows.yearly_usage.sav);
    if (calibrated != nullptr && calibrated->valid) {
        const calibration& c = *calibrated;
        const char* grade = grade_words(c.grade);
        put(p, "<p class=\"calibrated\">%c",
            grade[0] >= 'a' && grade[0] <= 'z' ? grade[0] - 'a' + 'A' : grade[0]);
        put_text(p, grade + 1);
        put(p, ": ");
        put_text(p, c.reason);
        put(p, ".");
        if (c.change_count > 0) {
            put(p, " The bills changed ");
            for (int i = 0; i < c.change_count; ++i) {
                const answer_change& change = c.changes[i];
                put(p, "%s<span class=\"nb\" data-item=\"%d\" data-from=\"%d\" data-to=\"%d\">",
                    i == 0 ? "" : (i + 1 == c.change_count ? " and " : ", "), change.item,
                    change.from, change.to);
                put_field_words(p, change.item);
                put(p, " %d&#160;\xE2\x86\x92&#160;%d</span>", change.from, change.to);
            }
            put(p, "; every figure below is of the house they describe.");
        }
        put(p, "</p>");
    }
    put(p, "<p class=\"decision\">");
    if (plan.reason != no_plan_reason::none) {
        put_text(p, no_plan_words(plan.reason));
    } else if (plan.line_count == 0) {
        put(p, "No measure pays for itself over its lifetime.");
    } else {
        const bool one = plan.line_count == 1;
        put(p, "<strong>Do %s %d thing%s: ", one ? "this" : "these", plan.line_count,
            one ? "" : "s");
        for (int k = 0; k < plan.line_count; ++k) {
            put(p, "%s", k == 0 ? "" : (k + 1 == plan.line_count ? " and " : ", "));
            put_text(p, measure_words(plan.lines[k].measure));
        }
        put(p, ".</strong> ");
        put_dollars(p, plan.package_cost);
        put(p, "%s, saving ", one ? "" : " in all");
        put_dollars(p, plan.package_yearly_savings);
        put(p, " a year; %s %.1f times over %s",
            one ? "it repays its cost" : "they repay their cost", plan.package_sir,
            one ? "its life" : "their lives");
        if (rebates_given(plan) && plan.package_rebate >= 0.005 && plan.package_net_cost < 0.005) {
            // nothing left for the homeowner, worded as the rebates' ledger words it
            put(p, "; the rebates pay %s in full (", one ? "it" : "them");
            put_dollars(p, plan.package_rebate);
            put(p, " from ");
            put_payers(p, plan);
            put(p, ")");
        } else if (rebates_given(plan) && plan.package_rebate >= 0.005) {
            // the homeowner's cost: the package's after what the programmes pay
            put(p, "; after ");
            put_dollars(p, plan.package_rebate);
            put(p, " of rebates (");
            put_payers(p, plan);
            put(p, "), %s you ", one ? "it costs" : "they cost");
            put_dollars(p, plan.package_net_cost);
        } else if (rebates_given(plan)) {
            put(p, "; no rebate pays for %s", one ? "it" : "them");
        }
        put(p, ".");
    }
    put(p, "</p>");
    const int cost_column = result_column_named("seasonal_cost_dollars");
    if (ranged != nullptr && cost_column >= 0 && ranged->columns[cost_column].count > 0) {
        const figure_percentiles& f = ranged->columns[cost_column];
        put(p, "<p class=\"range\">With each answer within its range, the cost is likely ");
        put_dollars(p, f.p10);
        put(p, " to ");
        put_dollars(p, f.p90);
        put(p, " (the 10th to the 90th percentile of the likely houses; their median is ");
        put_dollars(p, f.p50);
        put(p, ", while ");
        put_dollars(p, r.rows.yearly_usage.cost);
        put(p, " above is the point figure, that of the %s).",
            bills ? "answers as calibrated" : "answers as given");
        // an answer at an end of its range draws only to one side of it, so
        // its figures may lie outside their own percentiles
        int ends = 0;
        for (int i = 0; i < ranged->swing_count; ++i) {
            const answer_swing& s = ranged->swings[i];
            const answer& a = answers[s.item - 1];
            if (a.whole == nullptr || (s.item == 13 && r.answers.unheated_rooms > 0)) {
                continue;
            }
            const double value = r.answers.*a.whole;
            if (s.lower < s.upper && (value == s.lower || value == s.upper)) {
                put(p, "%s", ends == 0 ? " At an end of its range: " : "; ");
                put_text(p, a.words);
                put(p, " %g, of %g to %g", value, s.lower, s.upper);
                ++ends;
            }
        }
        if (ends > 0) {
            put(p,
                ". The likely houses then lie to one side of such an answer, so a point figure can "
                "lie "
                "outside its 10th to 90th percentiles.");
        }
        char sentence[256];
        if (describe_first_check(*ranged, sentence, sizeof sentence) > 0) {
            put(p, " <strong>Check first:</strong> ");
            put_text(p, sentence);
            put(p, ".");
        }
        put(p, "</p>");
    }
    put(p, "%s</header>\n",
        no_heating_need(r) ? "<p role=\"note\"><strong>Warning:</strong> the "
                             "model finds no heating need for this house; its costs and "
                             "paybacks are not meaningful.</p>"
                           : "");
}

void put_answers(page& p, const link& shell, const char* named) {
    put(p, "<div class=\"facts\"><section><h2>Survey answers</h2>");
    open_scroll_region(p, "Survey answers");
    put(p,
        "<table><thead><tr><th scope=\"col\">Item</th><th scope=\"col\">Answer</th></tr></thead>"
        "<tbody>\n");
    for (const answer& a : answers) {
        put(p, "<tr><th scope=\"row\">%d. ", a.item);
        put_text(p, a.words);
        put(p, "</th><td>");
        put_answer_words(p, shell, a.item);
        if (a.item == 7 && named != nullptr) {
            put(p, ": %s, priced as oil by its heat", named);
        }
        put(p, "</td></tr>\n");
    }
    put(p, "</tbody></table></div></section>\n");
}

// A figure's 10th and 90th percentiles where both are numbers.
bool has_spread(const figure_percentiles& f) {
    // An infinite or undefined percentile would otherwise be written as a path coordinate or
    // stretch the scale of a whole chart, so both ends have to be finite before either is used.
    return std::isfinite(f.p10) && std::isfinite(f.p90);
}

// A whisker from `from` to `to` at height `y`, with a short stroke across
// each end, or upright from `from` to `to` at `x` for `upright`, its
// percentiles in data- attributes, and the name of its measure where it has
// one.
void put_whisker(page& p, double from, double to, double at, bool upright,
                 const figure_percentiles& f, const char* measure = nullptr) {
    // Half the length of an end stroke, which reaches 3 units to each side of the whisker's line.
    constexpr double cap = 3.0;
    if (upright) {
        // Here from and to are heights and at is the x of the stem. The path draws the stem first,
        // then an end stroke at from and another at to; the branch below does the same with the
        // axes exchanged.
        put(p, "<path class=\"whisker\" d=\"M%.3f %.3fV%.3fM%.3f %.3fH%.3fM%.3f %.3fH%.3f\"", at,
            from, to, at - cap, from, at + cap, at - cap, to, at + cap);
    } else {
        put(p, "<path class=\"whisker\" d=\"M%.3f %.3fH%.3fM%.3f %.3fV%.3fM%.3f %.3fV%.3f\"", from,
            at, to, from, at - cap, at + cap, to, at - cap, at + cap);
    }
    // Seventeen significant digits give back the same double when read, so the attributes hold the
    // percentiles themselves, while the path holds chart coordinates rounded to thousandths. The
    // path element is still open at this point and is closed after the optional measure name.
    put(p,
        " stroke=\"#1a1a1a\" stroke-width=\"1.5\" fill=\"none\" data-p10=\"%.17g\" "
        "data-p90=\"%.17g\"",
        f.p10, f.p90);
    if (measure != nullptr) {
        put(p, " data-measure=\"%s\"", measure);
    }
    put(p, "></path>");
}

// The room the chart keeps to the right of the longest bar for its label, a
// bar's figures at about 8 units a character (13-unit type).
constexpr double loss_chart_width = 420.0;
constexpr double loss_label_room = 225.0;

// Where the heat goes: a bar for the ideal and for the actual house for each
// of the seven losses, on one scale; a loss below zero (the thermostat
// schedule's, with a night setback, is a gain) runs to the left of zero.
// With ranges, each bar has a whisker from its 10th to its 90th percentile,
// inside the scale.
void put_losses(page& p, const audit_result& r, const ranges_result* ranged, const char* named) {
    constexpr double bar_height = 14.0;
    constexpr double group_height = 56.0;
    constexpr double top = 4.0;
    constexpr double bar_room = loss_chart_width - loss_label_room;
    const seasonal_losses* houses[] = {&r.ideal_losses, &r.actual_losses};
    double most = 0.0;
    double least = 0.0;
    for (const loss_kind& k : loss_kinds) {
        for (const seasonal_losses* h : houses) {
            most = std::fmax(most, h->*k.value);
            least = std::fmin(least, h->*k.value);
        }
    }
    const figure_percentiles* spreads[] = {nullptr, nullptr};
    if (ranged != nullptr) {
        spreads[0] = ranged->ideal_losses;
        spreads[1] = ranged->actual_losses;
        for (const figure_percentiles* s : spreads) {
            for (int i = 0; i < loss_kind_count; ++i) {
                if (has_spread(s[i])) {
                    most = std::fmax(most, s[i].p90);
                    least = std::fmin(least, s[i].p10);
                }
            }
        }
    }
    const double extent = most - least;
    const double scale = extent > 0.0 ? bar_room / extent : 0.0;
    const double zero = -least * scale;
    const double height = top + group_height * loss_kind_count;
    const subout& usage = r.rows.yearly_usage;
    const double price = r.fuel_cost_per_kj;
    const energy_unit unit = unit_of(r.answers, named);

    put(p,
        "<section><h2>Where the heat goes</h2>"
        "<p>%s ideal house %s your house: each of the seven losses of a heating season, in "
        "%s, as a share of the house's yearly usage and in dollars at the fuel's "
        "price. The shares add up to the yearly usage; a loss below zero is a gain and is drawn "
        "to the left of zero.</p>\n"
        "<div class=\"chart\" role=\"region\" tabindex=\"0\" aria-label=\"Where the heat "
        "goes\"><svg viewBox=\"0 0 %.0f %.0f\" role=\"img\" data-scale=\"%.17g\" "
        "data-zero=\"%.3f\">"
        "<title>Where the heat goes</title>"
        "<desc>Seasonal heat loss through the roof, the walls, the windows and the floor, by "
        "air leakage, by the thermostat schedule and in the furnace, for the ideal house and "
        "for your house, on one scale. The table below holds the same figures.</desc>\n",
        swatch_ideal, swatch_actual, unit.name, loss_chart_width, height, scale, zero);
    for (int i = 0; i < loss_kind_count; ++i) {
        const loss_kind& k = loss_kinds[i];
        const double y = top + group_height * i;
        const bool gain = r.ideal_losses.*k.value < 0.0 || r.actual_losses.*k.value < 0.0;
        put(p, "<text x=\"0\" y=\"%.1f\">", y + 12.0);
        put_text(p, k.words);
        put(p, "%s</text>\n", gain ? " (below zero: a gain)" : "");
        // zero, beside the two bars
        put(p, "<line x1=\"%.3f\" y1=\"%.1f\" x2=\"%.3f\" y2=\"%.1f\" stroke=\"#4a4a4a\"></line>\n",
            zero, y + 16.0, zero, y + 20.0 + 2.0 * bar_height + 2.0);
        const struct {
            const char* kind;
            double value;
            double whole;
            double y;
            const figure_percentiles* spread;
        } bars[] = {{"ideal", r.ideal_losses.*k.value, usage.ideal, y + 18.0,
                     spreads[0] != nullptr ? &spreads[0][i] : nullptr},
                    {"actual", r.actual_losses.*k.value, usage.actual, y + 18.0 + bar_height + 2.0,
                     spreads[1] != nullptr ? &spreads[1][i] : nullptr}};
        for (const auto& b : bars) {
            const double length = std::fabs(b.value) * scale;
            const double x = b.value < 0.0 ? zero - length : zero;
            put(p,
                "<rect class=\"%s\" x=\"%.3f\" y=\"%.1f\" width=\"%.3f\" height=\"%.0f\" "
                "data-kj=\"%.17g\"></rect>",
                b.kind, x, b.y, length, bar_height, b.value);
            // the label after the bar, and after its whisker
            double label = b.value > 0.0 ? zero + length : zero;
            if (b.spread != nullptr && has_spread(*b.spread)) {
                put_whisker(p, zero + b.spread->p10 * scale, zero + b.spread->p90 * scale,
                            b.y + bar_height / 2.0, false, *b.spread);
                label = std::fmax(label, zero + b.spread->p90 * scale);
            }
            put(p, "<text x=\"%.1f\" y=\"%.1f\">", label + 5.0, b.y + bar_height - 3.0);
            put_units(p, b.value, unit);
            put(p, ", %.0f%%, ", share(b.value, b.whole));
            put_dollars(p, b.value * price);
            put(p, "</text>\n");
        }
    }
    put(p, "</svg></div>\n");

    put(p, "<p>The dollars are at the fuel's price, ");
    put_fuel_price(p, r, named);
    put(p, ".</p>\n");
    const bool kbtu = !unit.kbtu;
    open_scroll_region(p, "Seasonal heat loss");
    put(p,
        "<table class=\"losses\"><caption>Seasonal heat loss, %s%s</caption>"
        "<thead><tr><th scope=\"col\">Loss</th>",
        unit.name, kbtu ? " and kBtu" : "");
    for (const char* house : {"Ideal house", "Your house"}) {
        put(p, "<th scope=\"col\" class=\"n\">%s, %s</th>", house, unit.name);
        if (kbtu) {
            put(p, "<th scope=\"col\" class=\"n\">kBtu</th>");
        }
        put(p,
            "<th scope=\"col\" class=\"n\">Share</th><th scope=\"col\" class=\"n\">Dollars</th>");
    }
    put(p, "</tr></thead><tbody>\n");
    const auto row = [&p, price, &unit, kbtu](const char* words, double ideal, double ideal_whole,
                                              double actual, double actual_whole) {
        put(p, "<tr><th scope=\"row\">");
        put_text(p, words);
        put(p, "</th>");
        for (const double* house : {&ideal, &actual}) {
            const double whole = house == &ideal ? ideal_whole : actual_whole;
            // the unit is the column's
            const double units = *house / unit.kj;
            put(p, "<td class=\"n\">");
            put_grouped(p, units, std::fabs(units) < 9.95 ? 1 : 0);
            if (kbtu) {
                put(p, "</td><td class=\"n\">");
                put_grouped(p, *house / kj_per_kbtu, 0);
            }
            put(p, "</td><td class=\"n\">%.0f%%</td><td class=\"n\">", share(*house, whole));
            put_dollars(p, *house * price);
            put(p, "</td>");
        }
        put(p, "</tr>\n");
    };
    row("yearly usage", usage.ideal, usage.ideal, usage.actual, usage.actual);
    for (const loss_kind& k : loss_kinds) {
        row(k.words, r.ideal_losses.*k.value, usage.ideal, r.actual_losses.*k.value, usage.actual);
    }
    put(p, "</tbody></table></div>\n");

    // the one table in kilojoules, for those who hold the page against the
    // report
    open_scroll_region(p, "Seasonal heat loss in kilojoules");
    put(p,
        "<table class=\"losses-kj\"><caption>In detail: the same in kilojoules, as printout.txt "
        "gives them</caption>"
        "<thead><tr><th scope=\"col\">Loss</th>"
        "<th scope=\"col\" class=\"n\">Ideal house, kJ</th>"
        "<th scope=\"col\" class=\"n\">Your house, kJ</th></tr></thead><tbody>\n");
    const auto kj_row = [&p](const char* words, double ideal, double actual) {
        put(p, "<tr><th scope=\"row\">");
        put_text(p, words);
        put(p, "</th><td class=\"n\">%.4E</td><td class=\"n\">%.4E</td></tr>\n", ideal, actual);
    };
    kj_row("yearly usage", usage.ideal, usage.actual);
    for (const loss_kind& k : loss_kinds) {
        kj_row(k.words, r.ideal_losses.*k.value, r.actual_losses.*k.value);
    }
    put(p,
        "<tr><th scope=\"row\">Fuel cost, dollars per kilojoule</th><td class=\"n\" "
        "colspan=\"2\">%g</td></tr>"
        "<tr><th scope=\"row\">Total usage, kilojoules</th><td class=\"n\" "
        "colspan=\"2\">%g</td></tr>\n",
        price, usage.actual);
    put(p, "</tbody></table></div></section>\n");
}

// The order the measures are shown in: the recommended ones by payback, the
// shortest first, then the others in the report's order.
int measure_order(const out& rows, int (&order)[measure_count]) {
    // The first loop takes the recommended measures and the second tests the opposite, so each
    // index lands in the order once and the array is full at the end.
    int n = 0;
    for (int i = 0; i < measure_count; ++i) {
        if (recommended(rows, measures[i])) {
            // An insertion sort: the new entry starts at the end and longer paybacks move up one
            // place to let it in. Paybacks of 8, 3 and 5 for measures 0, 1 and 2 give the order 1,
            // 2, 0. The comparison is strict, so equal paybacks keep the report's order.
            int at = n++;
            for (; at > 0 &&
                   (rows.*measures[order[at - 1]].row).pbkyr > (rows.*measures[i].row).pbkyr;
                 --at) {
                order[at] = order[at - 1];
            }
            order[at] = i;
        }
    }
    // This has to be read before the second loop raises n. Callers use it as the border: places
    // below it hold recommended measures, the rest do not.
    const int recommended_count = n;
    for (int i = 0; i < measure_count; ++i) {
        if (!recommended(rows, measures[i])) {
            order[n++] = i;
        }
    }
    return recommended_count;
}

// The width of a tick's label written "%g" ("0.5", "12") in a chart's units,
// in its 13-unit type: about 8.5 units a figure, 4.5 a point.
double figure_label_width(double value) {
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%g", value);
    double width = 0.0;
    for (int i = 0; i < n && i < static_cast<int>(sizeof text) - 1; ++i) {
        width += text[i] == '.' ? 4.5 : 8.5;
    }
    return width;
}

// The widest label of an axis ticked from 0 to `last` by `step`.
double widest_figure_label(double step, double last) {
    double widest = 0.0;
    const int ticks = static_cast<int>(std::lround(last / step));
    for (int t = 0; t <= ticks; ++t) {
        widest = std::fmax(widest, figure_label_width(t * step));
    }
    return widest;
}

// The step of an axis of figures `length` units long from 0 to `most`: its
// labels a line apart upright, or across each clear of the next by 6 units.
double figure_step(double most, double length, bool upright) {
    return axis_step(0.0, most, 0.01, [length, upright](double step, double, double last) {
        const double apart = length * step / last;
        return upright ? apart >= 18.0 : apart >= widest_figure_label(step, last) + 6.0;
    });
}

// The plotting area of a chart with ticks from 0 along both axes, in the
// chart's units: its edges, and each axis's last tick and step.
struct grid {
    // The edges are chart coordinates, while the last ticks and steps are in the units of the
    // data. Both last ticks must be above zero, since the two functions below divide by them.
    double left;
    double right;
    double top;
    double bottom;
    double x_most;
    double x_step;
    double y_most;
    double y_step;

    // where a figure of each axis stands on the chart
    double x_of(double v) const { return left + v / x_most * (right - left); }
    // Heights in SVG grow downwards, so a larger value is subtracted from the bottom edge: 0
    // stands on the bottom and the last tick on the top.
    double y_of(double v) const { return bottom - v / y_most * (bottom - top); }
};

// The page's charts of two figures against each other: 400 by 260, the
// plotting area within, each axis ticked from 0 to past its most; its top
// a line below the upright axis's title, so that the last tick's label
// keeps clear of it.
constexpr double pair_chart_width = 400.0;
constexpr double pair_chart_height = 260.0;
grid pair_chart_grid(double most_x, double most_y) {
    grid g = {56.0, 380.0, 28.0, 214.0, 0.0, 1.0, 0.0, 1.0};
    g.x_step = figure_step(most_x, g.right - g.left, false);
    g.y_step = figure_step(most_y, g.bottom - g.top, true);
    g.x_most = last_tick(most_x, g.x_step);
    g.y_most = last_tick(most_y, g.y_step);
    return g;
}

// Writes the grid lines of `g` with their tick labels, from 0 to the last
// tick of each axis.
void put_grid(page& p, const grid& g) {
    // The last tick was made a multiple of the step, but the quotient of two doubles can fall just
    // short of the whole number. Rounding it keeps the last tick, which a plain cast could drop.
    const int x_ticks = static_cast<int>(std::lround(g.x_most / g.x_step));
    for (int t = 0; t <= x_ticks; ++t) {
        // Each tick is multiplied out from its index rather than added up, so rounding errors do
        // not build up along the axis.
        const double v = t * g.x_step;
        put(p,
            "<line x1=\"%.3f\" y1=\"%.1f\" x2=\"%.3f\" y2=\"%.1f\" stroke=\"#c8c8c8\"></line>"
            "<text x=\"%.3f\" y=\"%.1f\" text-anchor=\"middle\">%g</text>\n",
            g.x_of(v), g.top, g.x_of(v), g.bottom, g.x_of(v), g.bottom + 16.0, v);
    }
    const int y_ticks = static_cast<int>(std::lround(g.y_most / g.y_step));
    for (int t = 0; t <= y_ticks; ++t) {
        const double v = t * g.y_step;
        put(p,
            "<line x1=\"%.1f\" y1=\"%.3f\" x2=\"%.1f\" y2=\"%.3f\" stroke=\"#c8c8c8\"></line>"
            "<text x=\"%.1f\" y=\"%.3f\" text-anchor=\"end\">%g</text>\n",
            g.left, g.y_of(v), g.right, g.y_of(v), g.left - 6.0, g.y_of(v) + 4.0, v);
    }
}

// A label's box in the chart's units, from above its capitals to below its
// baseline.
struct box {
    // The top is the smaller number, because heights grow downwards; overlaps depends on that
    // order of the edges.
    double left;
    double top;
    double right;
    double bottom;
};

// The comparisons are strict, so boxes that merely share an edge do not count as overlapping.
bool overlaps(const box& a, const box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The percentiles of result column `suffix` of measure `index`, or null.
const figure_percentiles* measure_spread(const ranges_result* ranged, int index,
                                         const char* suffix) {
    if (ranged == nullptr) {
        return nullptr;
    }
    // The column is found by its name, made of the measure's name and the suffix, so a renamed
    // column would quietly lose its whisker here.
    char name[64];
    (void)std::snprintf(name, sizeof name, "%s%s", measures[index].name, suffix);
    const int k = result_column_named(name);
    // A null answer covers three cases alike: no ranges, no such column, and percentiles that are
    // not finite. Callers can draw whenever the pointer is set; it points into ranged and lasts no
    // longer than that.
    return k >= 0 && has_spread(ranged->columns[k]) ? &ranged->columns[k] : nullptr;
}

// Saving against payback for the recommended measures, each dot labelled
// where the label covers no other dot and no other label. With ranges, each
// dot has a whisker across from its payback's 10th to 90th percentile and
// one upright from its saving's, inside the axes.
void put_payback_chart(page& p, const out& rows, const int (&order)[measure_count], int count,
                       const ranges_result* ranged) {
    if (count == 0) {
        return;
    }
    constexpr double chart_width = 400.0;
    constexpr double left = 46.0;
    constexpr double width = 330.0;
    constexpr double chart_top = 52.0;
    constexpr double chart_height = 180.0;
    constexpr double bottom = chart_top + chart_height;
    constexpr double dot = 6.0;
    double most_years = 1.0;
    double most_saving = 1.0;
    for (int k = 0; k < count; ++k) {
        const subout& row = rows.*measures[order[k]].row;
        most_years = std::fmax(most_years, row.pbkyr);
        most_saving = std::fmax(most_saving, row.sav);
        if (const figure_percentiles* f = measure_spread(ranged, order[k], "_payback_years")) {
            most_years = std::fmax(most_years, f->p90);
        }
        if (const figure_percentiles* f = measure_spread(ranged, order[k], "_saving_percent")) {
            most_saving = std::fmax(most_saving, f->p90);
        }
    }
    const double year_step = figure_step(most_years, width, false);
    const double saving_step = figure_step(most_saving, chart_height, true);
    most_years = last_tick(most_years, year_step);
    most_saving = last_tick(most_saving, saving_step);
    put(p,
        "<div class=\"keyed\"><div class=\"chart\" role=\"region\" tabindex=\"0\" "
        "aria-label=\"Saving against payback\"><svg viewBox=\"0 0 %.0f 270\" role=\"img\">"
        "<title>Saving against "
        "payback</title>"
        "<desc>Each recommended measure placed by its payback in years "
        "(across) and its saving in percent of the seasonal heating cost (up), numbered as "
        "in the list beside it. The measures above hold the same figures.</desc>\n"
        "<text x=\"0\" y=\"16\" class=\"title\">Saving against payback</text>\n"
        "<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"#4a4a4a\"></line>"
        "<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"#4a4a4a\"></line>\n",
        chart_width, left, bottom, left + width, bottom, left, chart_top, left, bottom);
    const int year_ticks = static_cast<int>(std::lround(most_years / year_step));
    for (int i = 0; i <= year_ticks; ++i) {
        const double t = i * year_step;
        const double x = left + width * t / most_years;
        put(p,
            "<line x1=\"%.1f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"#4a4a4a\"></line>"
            "<text x=\"%.1f\" y=\"%.0f\" text-anchor=\"middle\">%g</text>\n",
            x, bottom, x, bottom + 5.0, x, bottom + 16.0, t);
    }
    const int saving_ticks = static_cast<int>(std::lround(most_saving / saving_step));
    for (int i = 0; i <= saving_ticks; ++i) {
        const double t = i * saving_step;
        const double y = bottom - chart_height * t / most_saving;
        put(p,
            "<line x1=\"%.0f\" y1=\"%.1f\" x2=\"%.0f\" y2=\"%.1f\" stroke=\"#4a4a4a\"></line>"
            "<text x=\"%.0f\" y=\"%.1f\" text-anchor=\"end\">%g</text>\n",
            left - 5.0, y, left, y, left - 8.0, y + 4.0, t);
    }
    put(p,
        "<text x=\"%.0f\" y=\"266\" text-anchor=\"middle\">payback, years</text>"
        "<text x=\"0\" y=\"32\">saving, percent of the seasonal cost</text>\n",
        left + width / 2.0);

    double xs[measure_count] = {};
    double ys[measure_count] = {};
    for (int k = 0; k < count; ++k) {
        const subout& row = rows.*measures[order[k]].row;
        xs[k] = left + width * std::fmax(row.pbkyr, 0.0) / most_years;
        ys[k] = bottom - chart_height * std::fmax(row.sav, 0.0) / most_saving;
    }
    // what a number may not cover: every dot and every whisker
    box obstacles[3 * measure_count] = {};
    int obstacle_count = 0;
    for (int k = 0; k < count; ++k) {
        obstacles[obstacle_count++] = {xs[k] - dot, ys[k] - dot, xs[k] + dot, ys[k] + dot};
        if (const figure_percentiles* f = measure_spread(ranged, order[k], "_payback_years")) {
            obstacles[obstacle_count++] = {
                left + width * std::fmax(f->p10, 0.0) / most_years - 1.0, ys[k] - 4.0,
                left + width * std::fmax(f->p90, 0.0) / most_years + 1.0, ys[k] + 4.0};
        }
        if (const figure_percentiles* f = measure_spread(ranged, order[k], "_saving_percent")) {
            obstacles[obstacle_count++] = {
                xs[k] - 4.0, bottom - chart_height * std::fmax(f->p90, 0.0) / most_saving - 1.0,
                xs[k] + 4.0, bottom - chart_height * std::fmax(f->p10, 0.0) / most_saving + 1.0};
        }
    }
    char headings[measure_count][64] = {};
    box placed[measure_count] = {};
    for (int k = 0; k < count; ++k) {
        char paragraph[1024];
        (void)measure_paragraph(rows, order[k], paragraph, sizeof paragraph);
        (void)std::snprintf(headings[k], sizeof headings[k], "%.*s",
                            static_cast<int>(std::strcspn(paragraph, "\n")), paragraph);
        // each dot numbered as the key beside the chart numbers it
        const double text_width = k + 1 < 10 ? 9.0 : 17.0;
        // to the right, to the left, above, below, then further out; inside
        // the plot, clear of the axes' figures
        const double right = dot + 3.0;
        const double leftwards = -dot - 3.0 - text_width;
        const double centred = -text_width / 2.0;
        const double offsets[][2] = {
            {right, 4.0},        {leftwards, 4.0},        {centred, -10.0},
            {centred, 22.0},     {right, -12.0},          {right, 20.0},
            {leftwards, -12.0},  {leftwards, 20.0},       {centred, -26.0},
            {centred, 38.0},     {right, -28.0},          {right, 36.0},
            {leftwards, -28.0},  {leftwards, 36.0},       {centred, -42.0},
            {centred, 54.0},     {right + 16.0, 4.0},     {leftwards - 16.0, 4.0},
            {right + 32.0, 4.0}, {leftwards - 32.0, 4.0},
        };
        double x = std::fmax(xs[k] + offsets[0][0], left + 4.0);
        double y = ys[k] + offsets[0][1];
        for (const auto& o : offsets) {
            const double tx =
                std::fmin(std::fmax(xs[k] + o[0], left + 4.0), chart_width - text_width);
            const double ty = ys[k] + o[1];
            const box b = {tx, ty - 13.0, tx + text_width, ty + 4.0};
            bool free = b.top >= chart_top - 12.0 && b.bottom <= bottom - 1.0;
            for (int j = 0; j < obstacle_count && free; ++j) {
                free = !overlaps(b, obstacles[j]);
            }
            for (int j = 0; j < k && free; ++j) {
                free = !overlaps(b, placed[j]);
            }
            if (free) {
                x = tx;
                y = ty;
                break;
            }
        }
        placed[k] = {x, y - 13.0, x + text_width, y + 4.0};
        if (const figure_percentiles* f = measure_spread(ranged, order[k], "_payback_years")) {
            put_whisker(p, left + width * std::fmax(f->p10, 0.0) / most_years,
                        left + width * std::fmax(f->p90, 0.0) / most_years, ys[k], false, *f,
                        measures[order[k]].name);
        }
        if (const figure_percentiles* f = measure_spread(ranged, order[k], "_saving_percent")) {
            put_whisker(p, bottom - chart_height * std::fmax(f->p10, 0.0) / most_saving,
                        bottom - chart_height * std::fmax(f->p90, 0.0) / most_saving, xs[k], true,
                        *f, measures[order[k]].name);
        }
        put(p, "<circle class=\"ideal\" cx=\"%.1f\" cy=\"%.1f\" r=\"%.0f\"></circle>", xs[k], ys[k],
            dot);
        put(p, "<text class=\"label\" x=\"%.1f\" y=\"%.1f\">%d</text>\n", x, y, k + 1);
    }
    put(p, "</svg></div><ol class=\"chart-key\" aria-label=\"The measures on the chart\">");
    for (int k = 0; k < count; ++k) {
        put(p, "<li data-measure=\"%s\">", measures[order[k]].name);
        put_text(p, headings[k]);
        put(p, "</li>");
    }
    put(p, "</ol></div>\n");
}

void put_measures(page& p, const out& rows, const ranges_result* ranged) {
    int order[measure_count] = {};
    const int count = measure_order(rows, order);
    put(p,
        "<section><h2>Each measure alone, against the ideal house</h2>"
        "<p>The verdicts printout.txt gives: each measure priced alone, its saving against the "
        "house with every measure done, so they differ from the work plan's above, which "
        "prices each on the house the ones before it leave. ");
    if (count == 0) {
        put(p, "No retrofit is recommended.</p>");
    } else {
        put(p,
            "%d of the seven measures are recommended, the quickest to pay for itself "
            "first.</p>\n",
            count);
    }
    for (int k = 0; k < measure_count; ++k) {
        const int i = order[k];
        const subout& row = rows.*measures[i].row;
        char paragraph[1024];
        const int n = measure_paragraph(rows, i, paragraph, sizeof paragraph);
        const std::size_t heading = std::strcspn(paragraph, "\n");
        const bool yes = k < count;
        put(p, "<article class=\"measure%s\" data-measure=\"%s\"><h3>", yes ? " yes" : "",
            measures[i].name);
        put_text(p, paragraph, heading);
        put(p, "</h3>");
        if (yes) {
            put(p,
                "<p class=\"figures\">Recommended: saves about <b>%.0f percent</b>, costs "
                "about <b>$%.0f</b>%s, pays for itself in <b>%.1f years</b></p>",
                row.sav, row.cost, measures[i].row == &out::storm_windows ? " per window" : "",
                row.pbkyr);
        } else {
            put(p, "<p class=\"figures\">Not recommended</p>");
        }
        put(p, "<p class=\"paragraph\">");
        put_text(p, paragraph + heading, static_cast<std::size_t>(n) - heading);
        put(p, "</p></article>\n");
        if (k + 1 == count) {
            put_payback_chart(p, rows, order, count, ranged);
        }
    }
    put(p, "</section>\n");
}

// The grid of the plan's chart, both axes in whole dollars: the savings up,
// their labels at least a line apart; the plotting area starting right of
// the widest of them and ending where the last cost's label, centred on
// it, stays inside the chart; the cost across, its labels at least 6 units
// apart.
grid dollar_chart_grid(double most_x, double most_y) {
    grid g = {56.0, 380.0, 28.0, 214.0, 0.0, 1.0, 0.0, 1.0};
    g.y_step = axis_step(0.0, most_y, 1.0, [&g](double step, double, double last) {
        return (g.bottom - g.top) * step / last >= 18.0;
    });
    g.y_most = last_tick(most_y, g.y_step);
    // the savings' labels end 6 units left of the axis, 2 inside the chart
    g.left = std::fmax(g.left, dollar_label_width(g.y_most) + 8.0);
    const auto right_of = [](double last) {
        return std::fmin(380.0, pair_chart_width - 2.0 - dollar_label_width(last) / 2.0);
    };
    g.x_step = axis_step(0.0, most_x, 1.0, [&g, &right_of](double step, double, double last) {
        return (right_of(last) - g.left) * step / last >= dollar_label_width(last) + 6.0;
    });
    g.x_most = last_tick(most_x, g.x_step);
    g.right = right_of(g.x_most);
    return g;
}

// Writes the grid lines of `g` with their tick labels in whole dollars, from
// 0 to the last tick of each axis; those across are set a line below the
// axis, so that their "$0" keeps clear of the one upright.
void put_dollar_grid(page& p, const grid& g) {
    const int x_ticks = static_cast<int>(std::lround(g.x_most / g.x_step));
    for (int t = 0; t <= x_ticks; ++t) {
        const double v = t * g.x_step;
        put(p,
            "<line x1=\"%.3f\" y1=\"%.1f\" x2=\"%.3f\" y2=\"%.1f\" stroke=\"#c8c8c8\"></line>"
            "<text x=\"%.3f\" y=\"%.1f\" text-anchor=\"middle\">",
            g.x_of(v), g.top, g.x_of(v), g.bottom, g.x_of(v), g.bottom + 20.0);
        put_dollars(p, v);
        put(p, "</text>\n");
    }
    const int y_ticks = static_cast<int>(std::lround(g.y_most / g.y_step));
    for (int t = 0; t <= y_ticks; ++t) {
        const double v = t * g.y_step;
        put(p,
            "<line x1=\"%.1f\" y1=\"%.3f\" x2=\"%.1f\" y2=\"%.3f\" stroke=\"#c8c8c8\"></line>"
            "<text x=\"%.1f\" y=\"%.3f\" text-anchor=\"end\">",
            g.left, g.y_of(v), g.right, g.y_of(v), g.left - 6.0, g.y_of(v) + 4.0);
        put_dollars(p, v);
        put(p, "</text>\n");
    }
}

// Cumulative cost against cumulative yearly savings, a step for each kept
// measure, numbered as the ledger numbers it.
void put_plan_chart(page& p, const work_plan& plan) {
    const double most_cost = plan.package_cost > 0.0 ? plan.package_cost : 1.0;
    const double most_savings =
        plan.package_yearly_savings > 0.0 ? plan.package_yearly_savings : 1.0;
    const grid g = dollar_chart_grid(most_cost, most_savings);
    put(p,
        "<div class=\"chart plan-chart\" role=\"region\" tabindex=\"0\" aria-label=\"The package "
        "step by step\"><svg viewBox=\"0 0 %.0f %.0f\" role=\"img\">"
        "<title>The package step by step</title>"
        "<desc>Cumulative cost against cumulative yearly savings as the kept measures are "
        "done in order, one step each, numbered as in the table below, which holds the same "
        "figures.</desc>\n",
        pair_chart_width, pair_chart_height);
    put_dollar_grid(p, g);
    put(p,
        "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">cumulative cost, dollars</text>"
        "<text x=\"%.1f\" y=\"14\">yearly savings, dollars</text>\n",
        (g.left + g.right) / 2.0, pair_chart_height - 6.0, g.left - 40.0);
    put(p, "<polyline fill=\"none\" stroke=\"#1f4e8c\" stroke-width=\"2\" points=\"%.3f,%.3f",
        g.x_of(0.0), g.y_of(0.0));
    for (int k = 0; k < plan.line_count; ++k) {
        put(p, " %.3f,%.3f", g.x_of(plan.lines[k].total_cost),
            g.y_of(plan.lines[k].total_yearly_savings));
    }
    put(p, "\"></polyline>\n");
    // each step's number beside its dot, where it covers no dot and no
    // number before it: below and to the right, above, to the left, then
    // further out; inside the plot, clear of the axes' labels
    box dots[plan_measure_count] = {};
    for (int k = 0; k < plan.line_count; ++k) {
        const double x = g.x_of(plan.lines[k].total_cost);
        const double y = g.y_of(plan.lines[k].total_yearly_savings);
        dots[k] = {x - 5.0, y - 5.0, x + 5.0, y + 5.0};
    }
    box placed[plan_measure_count] = {};
    for (int k = 0; k < plan.line_count; ++k) {
        const double x = g.x_of(plan.lines[k].total_cost);
        const double y = g.y_of(plan.lines[k].total_yearly_savings);
        const double text_width = k + 1 < 10 ? 9.0 : 17.0;
        const double right = 6.0;
        const double leftwards = -6.0 - text_width;
        const double offsets[][2] = {
            {right, 14.0},       {right, -6.0},       {leftwards, -6.0},  {leftwards, 14.0},
            {right, 30.0},       {right, -22.0},      {leftwards, -22.0}, {leftwards, 30.0},
            {right + 14.0, 4.0}, {right + 28.0, 4.0}, {right, 46.0},      {right, -38.0},
        };
        double tx = x + offsets[0][0];
        double ty = y + offsets[0][1];
        for (const auto& o : offsets) {
            const box b = {x + o[0], y + o[1] - 13.0, x + o[0] + text_width, y + o[1] + 4.0};
            bool free = b.left >= g.left + 2.0 && b.right <= pair_chart_width - 2.0 &&
                        b.top >= g.top - 4.0 && b.bottom <= g.bottom - 1.0;
            for (int j = 0; j < plan.line_count && free; ++j) {
                free = !overlaps(b, dots[j]);
            }
            for (int j = 0; j < k && free; ++j) {
                free = !overlaps(b, placed[j]);
            }
            if (free) {
                tx = x + o[0];
                ty = y + o[1];
                break;
            }
        }
        placed[k] = {tx, ty - 13.0, tx + text_width, ty + 4.0};
        put(p,
            "<circle class=\"ideal\" cx=\"%.3f\" cy=\"%.3f\" r=\"4\"></circle>"
            "<text x=\"%.3f\" y=\"%.3f\">%d</text>\n",
            x, y, tx, ty, k + 1);
    }
    put(p, "</svg></div>\n");
}

// The heating systems the plan weighed: each with its figures where the
// house can take it, or why not; the prices they were weighed at.
void put_systems(page& p, const work_plan& plan) {
    put(p,
        "<h3>Heating system</h3><p>A new system in place of the one the house has, each priced "
        "on the house as the kept envelope measures leave it, without the tune-up; of those "
        "with an SIR of at least 1 the plan keeps the one with the larger net present value "
        "(lifetime savings now less the cost).</p><ul class=\"systems\">");
    const economics& e = plan.inputs.terms;
    for (int s = 0; s < system_measure_count; ++s) {
        const int i = measure_count + s;
        const plan_measure& m = plan.measures[i];
        put(p, "<li data-measure=\"%s\">", plan_measure_name(i));
        put_text(p, measure_words(i));
        put(p, ": ");
        if (m.outcome == measure_outcome::ineligible) {
            put(p, "ineligible (");
            put_text(p, m.ineligible_words != nullptr ? m.ineligible_words : "");
            put(p, ")</li>");
            continue;
        }
        put_text(p, outcome_words(m.outcome));
        if (s == heat_pump) {
            put(p, "; seasonal COP %.2f, ", m.efficiency);
            put_grouped(p, m.electricity_kwh, 0);
            put(p, " kWh a season");
        } else {
            put(p, "; AFUE %.2f", m.efficiency);
        }
        // a saving or a value below zero with its sign before the dollar
        const auto signed_dollars = [&p](double value) {
            put(p, "%s$", value < 0.0 ? "-" : "");
            put_grouped(p, std::fabs(value), 2);
        };
        put(p, "; $");
        put_grouped(p, m.cost, 2);
        put(p, " over %g years, ", e.*lifetime_item(i).value);
        signed_dollars(m.yearly_savings_tried);
        put(p, " a year, SIR %.4f (%.4f alone), net present value ", m.sir_tried, m.sir_alone);
        signed_dollars(m.net_present_value);
        put(p, "</li>");
    }
    put(p, "</ul>\n<p>Installed costs are the 2023 averages of U.S. EIA's appliance costs; ");
    const price_set* set = price_set_named(plan.inputs.price_set);
    if (set != nullptr) {
        put(p, "fuel prices are from the price set %s, ", set->name);
        put_text(p, set->words);
        put(p, ", unless a price was given; the measures' costs stay the built-in ones.</p>\n");
    } else {
        put(p, "fuel prices are the built-in ones unless a price was given.</p>\n");
    }
}

// The payback of a cost after its rebates: "paid in full" for one
// under half a cent, "under 0.1 years" for one repaid sooner, "never" for
// one no savings repay, else its years to a tenth ("4.2 years").
void put_net_payback(page& p, double net_cost, double years) {
    if (net_cost < 0.005) {
        put(p, "paid in full");
    } else if (!std::isfinite(years)) {
        put(p, "never");
    } else if (years < 0.05) {
        put(p, "under 0.1 years");
    } else {
        put(p, "%.1f years", years);
    }
}

// The rebates of the package, where an income band is given or a rebate
// typed: the statute's, the typed ones and what they come to.
void put_rebates(page& p, const work_plan& plan) {
    static constexpr const char* bands[] = {"", "low", "moderate", "high"};
    const rebate_result& r = plan.rebates;
    if (!rebates_given(plan)) {
        return;
    }
    put(p, "<h3>Rebates</h3>");
    if (plan.inputs.income != income_band::none) {
        put(p,
            "<p>For a household of %s income, as the statute sets them (a state's programme sets "
            "what it pays)",
            bands[static_cast<int>(plan.inputs.income)]);
        bool typed_kept = false;
        bool all_typed = plan.line_count > 0;
        for (int k = 0; k < plan.line_count; ++k) {
            const bool given = plan.inputs.rebates[plan.lines[k].measure].given;
            typed_kept = typed_kept || given;
            all_typed = all_typed && given;
        }
        put(p, "%s: the electrification rebates ",
            typed_kept ? ", on the measures without a rebate given below" : "");
        put_cents(p, r.electrification);
        put(p, ", the whole-home rebates ");
        put_cents(p, r.whole_home);
        if (r.whole_home_words != nullptr) {
            put(p, " (");
            put_text(p, r.whole_home_words);
            put(p, ")");
        } else if (r.whole_home < 0.005) {
            // figured on the measures without a rebate of their own, which
            // cost nothing or are none
            put(p, " (%s)",
                all_typed ? "every measure kept has a rebate of its own"
                          : "the measures kept without a rebate of their own cost nothing");
        } else {
            put(p, " (the package saves %.1f&#160;%% of the home's yearly use)",
                100.0 * plan.savings_share);
        }
        put(p, ". The two are not paid for the same upgrade: the package takes %s",
            r.paid_by == rebate_programme::whole_home        ? "the whole-home rebates"
            : r.paid_by == rebate_programme::electrification ? "the electrification rebates"
                                                             : "neither");
        if (r.paid_by != rebate_programme::none) {
            put(p, ", ");
            put_cents(p, r.paid);
        }
        put(p, ".</p>\n");
    } else {
        put(p, "<p>No income band is given, so the statute's rebates are not figured.</p>\n");
    }
    bool typed = false;
    for (const typed_rebate& t : plan.inputs.rebates) {
        typed = typed || t.given;
    }
    if (typed) {
        put(p,
            "<p>Rebates given by measure, each what a programme pays for that measure in place of "
            "the statute's share for it:");
        bool first = true;
        for (int i = 0; i < plan_measure_count; ++i) {
            const typed_rebate& t = plan.inputs.rebates[i];
            if (!t.given) {
                continue;
            }
            const ledger_line* line = nullptr;
            for (int k = 0; k < plan.line_count; ++k) {
                line = plan.lines[k].measure == i ? &plan.lines[k] : line;
            }
            put(p, "%s ", first ? "" : ";");
            first = false;
            put_text(p, measure_words(i));
            put(p, " ");
            put_cents(p, t.dollars);
            if (line == nullptr) {
                put(p, ", not paid: the package leaves it out");
            } else if (t.dollars - line->rebate >= 0.01) {
                put(p, ", more than its cost: paid up to it, ");
                put_cents(p, line->rebate);
            }
        }
        put(p, ".</p>\n");
    }
    put(p, "<p>In all the rebates pay <b>");
    put_cents(p, plan.package_rebate);
    put(p, "</b> and the package costs <b>");
    put_cents(p, plan.package_net_cost);
    put(p, "</b> after them");
    if (plan.package_net_cost < 0.005) {
        put(p, ": the rebates pay it in full, and there is nothing to pay back");
    } else if (std::isfinite(plan.package_net_payback_years)) {
        put(p, ", which its savings repay in ");
        put_net_payback(p, plan.package_net_cost, plan.package_net_payback_years);
    }
    put(p,
        ". The ledger above shares them out: a rebate given by measure is that measure's own; the "
        "electrification rebates' part for a heat pump is the heat pump's and their part for "
        "insulation and air sealing is shared by those measures, the whole-home rebates by "
        "every measure without one given, each in proportion to its cost. The plan still "
        "ranks and keeps the measures on their full cost.</p>\n");
}

// The work plan: the ledger of the package, its chart, and the measures
// left out with their reasons.
void put_plan(page& p, const work_plan& plan, const char* named) {
    put(p, "<section><h2>Work plan</h2>");
    if (plan.reason != no_plan_reason::none) {
        put(p, "<p>");
        put_text(p, no_plan_words(plan.reason));
        put(p, "</p></section>\n");
        return;
    }
    put(p,
        "<p>The measures in the order to do them: each is priced on the house as the ones "
        "before it leave it, and kept when its savings-to-investment ratio (SIR, its lifetime "
        "savings now over its cost) is at least 1 there. Figures differ from the paybacks "
        "below, which price each measure alone against the ideal house.</p>\n");
    if (plan.line_count == 0) {
        put(p, "<p>No measure pays for itself over its lifetime.</p>\n");
    } else {
        put_plan_chart(p, plan);
        const economics& terms = plan.inputs.terms;
        // each line's rebate, its cost after it and the payback on that
        const bool rebated = rebates_given(plan);
        const auto put_rebated = [&p](double rebate, double net_cost, double payback) {
            put(p, "<td class=\"n\">");
            put_cents(p, rebate);
            put(p, "</td><td class=\"n\">");
            put_cents(p, net_cost);
            put(p, "</td><td class=\"n\">");
            put_net_payback(p, net_cost, payback);
            put(p, "</td>");
        };
        // two tables, each whole at 1280 pixels: what each measure costs
        // and saves, then how the package adds up
        open_scroll_region(p, "Work plan");
        put(p,
            "<table class=\"plan\"><caption>The package, in order: what each measure costs and "
            "saves</caption>"
            "<thead><tr><th scope=\"col\">Measure</th>"
            "<th scope=\"col\" class=\"n\">Cost</th>%s"
            "<th scope=\"col\" class=\"n\">Yearly savings</th>"
            "<th scope=\"col\" class=\"n\">Fuel a year</th>"
            "<th scope=\"col\" class=\"n\">Lasts</th></tr></thead><tbody>\n",
            rebated ? "<th scope=\"col\" class=\"n\">Rebate</th>"
                      "<th scope=\"col\" class=\"n\">Net cost</th>"
                      "<th scope=\"col\" class=\"n\">Payback on net cost</th>"
                    : "");
        double longest = 0.0;
        for (int k = 0; k < plan.line_count; ++k) {
            longest = std::fmax(longest, terms.*lifetime_item(plan.lines[k].measure).value);
        }
        const auto put_measure = [&p, &plan](int k) {
            const ledger_line& l = plan.lines[k];
            put(p, "<tr data-measure=\"%s\"><th scope=\"row\">%d.&#160;",
                plan_measure_name(l.measure), k + 1);
            put_text(p, measure_words(l.measure));
            put(p, "</th>");
        };
        for (int k = 0; k < plan.line_count; ++k) {
            const ledger_line& l = plan.lines[k];
            put_measure(k);
            put(p, "<td class=\"n\">");
            put_dollars(p, l.cost);
            put(p, "</td>");
            if (rebated) {
                put_rebated(l.rebate, l.net_cost, l.net_payback_years);
            }
            put(p, "<td class=\"n\">");
            put_dollars(p, l.yearly_savings);
            // the fuel saved and the electricity added each whole, so that a
            // narrow column breaks the cell only between them
            put(p, "</td><td class=\"n fuel\"><span class=\"nb\">");
            if (plan.fuel_unit != nullptr && named != nullptr) {
                // the plan's gallons of oil in kBtu: gallons × kJ a gallon ÷ kJ a kBtu
                put_grouped(p, l.yearly_fuel_savings * price_items[2].unit_size / kj_per_kbtu, 0);
                put(p, " kBtu of %s", named);
            } else if (plan.fuel_unit != nullptr) {
                put_grouped(p, l.yearly_fuel_savings,
                            std::fabs(l.yearly_fuel_savings) < 9.95 ? 1 : 0);
                put(p, " %s", plan.fuel_unit);
            }
            if (std::isfinite(l.yearly_electricity_savings)) {
                put(p, ",</span> <span class=\"nb\">");
                put_grouped(p, l.yearly_electricity_savings,
                            std::fabs(l.yearly_electricity_savings) < 9.95 ? 1 : 0);
                put(p, " kWh");
            }
            put(p, "</span></td><td class=\"n\">%g years</td></tr>\n",
                terms.*lifetime_item(l.measure).value);
        }
        put(p, "<tr><th scope=\"row\">package</th><td class=\"n\"><b>");
        put_dollars(p, plan.package_cost);
        put(p, "</b></td>");
        if (rebated) {
            put_rebated(plan.package_rebate, plan.package_net_cost, plan.package_net_payback_years);
        }
        put(p, "<td class=\"n\"><b>");
        put_dollars(p, plan.package_yearly_savings);
        // no fuel or lifetime of its own
        put(p, "</b></td><td></td><td></td></tr>\n</tbody></table></div>\n");
        // the running totals: the last line's are the package's
        open_scroll_region(p, "How the package adds up");
        put(p,
            "<table class=\"plan plan-totals\"><caption>How the package adds up, each measure "
            "with those before it</caption>"
            "<thead><tr><th scope=\"col\">Measure</th>"
            "<th scope=\"col\" class=\"n\">SIR alone</th>"
            "<th scope=\"col\" class=\"n\">SIR in package</th>"
            "<th scope=\"col\" class=\"n\">Total cost</th>"
            "<th scope=\"col\" class=\"n\">Total savings</th>"
            "<th scope=\"col\" class=\"n\">Package SIR</th></tr></thead><tbody>\n");
        for (int k = 0; k < plan.line_count; ++k) {
            const ledger_line& l = plan.lines[k];
            put_measure(k);
            put(p, "<td class=\"n\">%.2f</td><td class=\"n\">%.2f</td><td class=\"n\">",
                l.sir_alone, l.sir);
            put_dollars(p, l.total_cost);
            put(p, "</td><td class=\"n\">");
            put_dollars(p, l.total_yearly_savings);
            put(p, "</td><td class=\"n\">%.2f</td></tr>\n", l.total_sir);
        }
        put(p, "</tbody></table></div>\n");
        // savings that stop before the others: the yearly figure is that of
        // the first years only
        bool early = false;
        for (int k = 0; k < plan.line_count; ++k) {
            early = early || terms.*lifetime_item(plan.lines[k].measure).value < longest;
        }
        if (early) {
            put(p, "<p class=\"lifetimes\">The yearly savings are those of the first years: ");
            bool first = true;
            for (int k = 0; k < plan.line_count; ++k) {
                const double years = terms.*lifetime_item(plan.lines[k].measure).value;
                if (years < longest) {
                    put(p, "%s", first ? "" : ", ");
                    put_text(p, measure_words(plan.lines[k].measure));
                    put(p, " saves for %g years", years);
                    first = false;
                }
            }
            put(p, ", while the longest-lived measures save for %g.</p>\n", longest);
        }
    }
    put(p, "<p>Seasonal heating cost after the package: <b>$");
    put_grouped(p, plan.seasonal_cost_after, 2);
    put(p, "</b>, from $");
    put_grouped(p, plan.seasonal_cost_before, 2);
    put(p, ".</p>\n");
    if (plan.left_out_count > 0) {
        put(p, "<h3>Left out</h3><ul class=\"left-out\">");
        for (int k = 0; k < plan.left_out_count; ++k) {
            const int i = plan.left_out[k];
            const plan_measure& m = plan.measures[i];
            put(p, "<li data-measure=\"%s\">", plan_measure_name(i));
            put_text(p, measure_words(i));
            put(p, ": ");
            put_text(p, outcome_words(m.outcome));
            if (m.ineligible_words != nullptr) {
                put(p, " (");
                put_text(p, m.ineligible_words);
                put(p, ")");
            } else if (m.outcome == measure_outcome::sir_below_one) {
                put(p, " (%.4f in the package, %.4f alone)", m.sir_tried, m.sir_alone);
            }
            put(p, "</li>");
        }
        put(p, "</ul>\n");
    }
    const economics& e = plan.inputs.terms;
    put(p,
        "<p>At a real discount rate of %g percent and a real fuel price escalation of %g "
        "percent a year, over lifetimes of ",
        e.discount_rate, e.escalation);
    for (int i = 0; i < measure_count; ++i) {
        put(p, "%s", i == 0 ? "" : (i + 1 == measure_count ? " and " : ", "));
        put_text(p, measure_words(i));
        put(p, " %g years", e.*lifetime_item(i).value);
    }
    put(p, ".</p>\n");
    put_systems(p, plan);
    put_rebates(p, plan);
    put(p, "</section>\n");
}

// Use per day against degree days per day: the bills as points, the fitted
// line, and the model as given and calibrated as lines over the same
// baseload, each in the fuel's own unit.
void put_bills_chart(page& p, const calibration& c) {
    const double unit = bill_units[c.unit].kj_per_unit;
    double most_x = 1.0;
    double most_y = 1.0;
    for (int i = 0; i < c.bills.count; ++i) {
        const checked_bill& b = c.bills.bills[i];
        const double x = b.hdd65 / static_cast<double>(b.days);
        const double y = b.kj / static_cast<double>(b.days) / unit;
        most_x = x > most_x ? x : most_x;
        most_y = y > most_y ? y : most_y;
    }
    // the lines' heating use per degree day, in units a day per degree day a day
    const double base = std::isfinite(c.baseload_kj_per_day) ? c.baseload_kj_per_day / unit : 0.0;
    const double fitted = c.slope_kj_per_degree_day / unit;
    const double before = c.model_kj / c.zone_degree_days / unit;
    const double after = c.calibrated_model_kj / c.zone_degree_days / unit;
    for (const double slope : {fitted, before, after}) {
        const double y = base + slope * most_x;
        most_y = std::isfinite(y) && y > most_y ? y : most_y;
    }
    const grid g = pair_chart_grid(most_x, most_y);
    put(p,
        "<div class=\"chart\" role=\"region\" tabindex=\"0\" aria-label=\"Your bills against the "
        "model\"><svg viewBox=\"0 0 %.0f %.0f\" role=\"img\">"
        "<title>Your bills against the model</title>"
        "<desc>Each bill's use per day against its degree days per day, as points; the line "
        "fitted to them, and the model's use as given and as calibrated, as lines over the "
        "same baseload. The table below holds the bills' figures.</desc>\n",
        pair_chart_width, pair_chart_height);
    put_grid(p, g);
    put(p,
        "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">degree days a day</text>"
        "<text x=\"%.1f\" y=\"14\">%s a day</text>\n",
        (g.left + g.right) / 2.0, pair_chart_height - 6.0, g.left - 40.0, bill_units[c.unit].name);
    struct line_kind {
        double slope;
        const char* style;
        const char* name;
    };
    const line_kind lines[] = {
        {fitted, "stroke=\"#1f4e8c\" stroke-width=\"2\"", "fitted to the bills"},
        {before, "stroke=\"#8a5a10\" stroke-dasharray=\"6 4\"", "the model as given"},
        {after, "stroke=\"#2e6b30\" stroke-dasharray=\"2 3\" stroke-width=\"2\"",
         "the model calibrated"},
    };
    double label_y = g.top + 4.0;
    for (const line_kind& l : lines) {
        if (!std::isfinite(l.slope)) {
            continue;
        }
        // the line to where it leaves the chart
        double end_x = g.x_most;
        if (base + l.slope * end_x > g.y_most && l.slope > 0.0) {
            end_x = (g.y_most - base) / l.slope;
        }
        put(p,
            "<line x1=\"%.3f\" y1=\"%.3f\" x2=\"%.3f\" y2=\"%.3f\" %s><title>%s</title></line>"
            "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" %s></line>"
            "<text x=\"%.1f\" y=\"%.1f\">%s</text>\n",
            g.x_of(0.0), g.y_of(base), g.x_of(end_x), g.y_of(base + l.slope * end_x), l.style,
            l.name, g.left + 8.0, label_y, g.left + 28.0, label_y, l.style, g.left + 32.0,
            label_y + 4.0, l.name);
        label_y += 16.0;
    }
    for (int i = 0; i < c.bills.count; ++i) {
        const checked_bill& b = c.bills.bills[i];
        if (b.hdd65 < 0.0) {
            continue;
        }
        put(p, "<circle class=\"ideal\" cx=\"%.3f\" cy=\"%.3f\" r=\"4\"></circle>\n",
            g.x_of(b.hdd65 / static_cast<double>(b.days)),
            g.y_of(b.kj / static_cast<double>(b.days) / unit));
    }
    put(p, "</svg></div>\n");
}

// The home's yearly use of each fuel by its bills, where they are of more
// than one fuel or not of the heating fuel.
void put_fuel_uses(page& p, const calibration& c) {
    int fuels = 0;
    for (const fuel_use& use : c.uses) {
        fuels += use.bills > 0 ? 1 : 0;
    }
    if (fuels == 0 || (fuels == 1 && c.bills.count > 0)) {
        return;
    }
    open_scroll_region(p, "Yearly use by fuel");
    put(p,
        "<table><caption>Yearly use by fuel, from the bills</caption><thead><tr>"
        "<th scope=\"col\">Fuel</th><th scope=\"col\">Billed days</th>"
        "<th scope=\"col\">A year</th><th scope=\"col\">kBtu a year</th></tr></thead><tbody>\n");
    for (int f = 0; f < bill_fuel_count; ++f) {
        const fuel_use& use = c.uses[f];
        if (use.bills == 0) {
            continue;
        }
        put(p, "<tr><th scope=\"row\">%s</th><td class=\"n\">%ld</td>", bill_fuel_words[f],
            use.days);
        if (std::isfinite(use.yearly_kj)) {
            put(p, "<td class=\"n\">");
            put_grouped(p, use.yearly_units, 0);
            put(p, " %s</td><td class=\"n\">",
                bill_units[fuel_unit(static_cast<bill_fuel>(f))].name);
            put_grouped(p, use.yearly_kj / kj_per_kbtu, 0);
            put(p, "</td></tr>\n");
        } else {
            put(p, "<td>too few days</td><td>too few days</td></tr>\n");
        }
    }
    if (std::isfinite(c.yearly_total_kj)) {
        put(p, "<tr><th scope=\"row\">all fuels</th><td></td><td></td><td class=\"n\">");
        put_grouped(p, c.yearly_total_kj / kj_per_kbtu, 0);
        put(p, "</td></tr>\n");
    }
    put(p, "</tbody></table></div>\n");
}

// The calibration to the bills: the record in words, its chart, the use by
// fuel and the bills' table.
void put_bills(page& p, const calibration& c) {
    put(p, "<section><h2>Your bills</h2>");
    static_assert(calibration_text_capacity <= 4096, "the words are kept on the stack");
    char words[calibration_text_capacity];
    (void)describe_calibration(c, words, sizeof words);
    for (const char* line = words; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        const std::size_t n =
            end != nullptr ? static_cast<std::size_t>(end - line) : std::strlen(line);
        // the kilojoules a sentence gives beside the fuel's own unit are
        // left to the report's readers: the page keeps them to its one
        // detailed table
        std::size_t cut = n;
        std::size_t resume = n;
        for (std::size_t i = 0; i + 4 <= n; ++i) {
            if (std::strncmp(line + i, " kJ)", 4) == 0) {
                std::size_t open = i;
                while (open > 0 && line[open] != '(') {
                    --open;
                }
                if (open > 0 && line[open - 1] == ' ') {
                    cut = open - 1;
                    resume = i + 4;
                }
                break;
            }
        }
        put(p, "<p>");
        put_text(p, line, cut);
        if (resume < n) {
            put_text(p, line + resume, n - resume);
        }
        put(p, "</p>\n");
        line += n + (end != nullptr ? 1 : 0);
    }
    bool charted = false;
    for (int i = 0; i < c.bills.count; ++i) {
        charted = charted || c.bills.bills[i].hdd65 >= 0.0;
    }
    if (charted && c.zone_degree_days > 0.0) {
        put_bills_chart(p, c);
    }
    put_fuel_uses(p, c);
    if (c.bills.count == 0) {
        put(p, "</section>\n");
        return;
    }
    const double unit = bill_units[c.unit].kj_per_unit;
    open_scroll_region(p, "Your bills");
    put(p,
        "<table class=\"bills\"><thead><tr><th scope=\"col\">From</th>"
        "<th scope=\"col\">To, the last day</th>"
        "<th scope=\"col\">Days</th><th scope=\"col\">Use, %s</th>"
        "<th scope=\"col\">Degree days</th></tr></thead><tbody>\n",
        bill_units[c.unit].name);
    int merged = 0;
    for (int i = 0; i < c.bills.count; ++i) {
        const checked_bill& b = c.bills.bills[i];
        char from[11];
        char to[11];
        write_bill_date(b.start, from);
        write_bill_date(b.end - 1, to);
        // a bill of more than one line holds reads merged into it
        const bool merged_here = b.first_line != b.last_line;
        merged += merged_here ? 1 : 0;
        put(p,
            "<tr><td class=\"nb\">%s</td><td class=\"nb\">%s%s</td><td class=\"n\">%ld</td>"
            "<td class=\"n\">",
            from, to, merged_here ? " *" : "", b.days);
        put_grouped(p, b.kj / unit, 1);
        if (b.hdd65 >= 0.0) {
            put(p, "</td><td class=\"n\">");
            put_grouped(p, b.hdd65, 0);
            put(p, "</td></tr>\n");
        } else {
            put(p, "</td><td class=\"n\">not given</td></tr>\n");
        }
    }
    put(p, "</tbody></table></div>\n");
    if (merged > 0) {
        put(p,
            "<p class=\"merged\">* %d bill%s here join%s more than one read: an estimated "
            "read merged into the actual read after it, or a bill too short to stand alone "
            "merged into the one it touches.</p>\n",
            merged, merged == 1 ? "" : "s", merged == 1 ? "s" : "");
    }
    put(p, "</section>\n");
}

void put_climate(page& p, const audit_result& r, const work_plan& plan, const char* named) {
    const energy_unit unit = unit_of(r.answers, named);
    put(p, "<section><h2>Climate and fuel</h2>");
    open_scroll_region(p, "Climate and fuel");
    put(p, "<table><tbody><tr><th scope=\"row\">Heating zone</th><td>");
    put_answer_words(p, r.answers, 17);
    put(p, "</td></tr><tr><th scope=\"row\">Recommended insulation</th><td>");
    put_recommended_insulation(p, r.answers);
    put(p,
        "</td></tr>"
        "<tr><th scope=\"row\">Adjusted degree days</th><td class=\"n\">");
    put_grouped(p, r.adjusted_degree_days, 0);
    put(p, "</td></tr><tr><th scope=\"row\">Fuel price</th><td class=\"n\">");
    put_fuel_price(p, r, named);
    put(p, "</td></tr><tr><th scope=\"row\">Total usage</th><td class=\"n\">");
    put_energy(p, r.rows.yearly_usage.actual, unit);
    put(p, "</td></tr></tbody></table></div></section></div>\n");
    // the prices across the whole width, their units in words
    put(p, "<section><h2>Prices</h2>");
    put_prices(p, r, price_set_named(plan.inputs.price_set));
    put(p, "</section>\n");
}

}  // namespace

// The shortest form works out a plan with the default inputs. The overloads below each pass null
// for what their caller did not give, so that the last one holds all the rendering.
int render_page(const audit_result& result, char* buffer, std::size_t size) {
    work_plan plan;
    make_plan(result, default_plan_inputs, plan);
    return render_page(result, plan, buffer, size);
}

// Null for the calibration leaves out the section on the bills.
int render_page(const audit_result& result, const work_plan& plan, char* buffer, std::size_t size) {
    return render_page(result, plan, nullptr, buffer, size);
}

// Null for the ranges leaves out the whiskers and the closing section on the ranges.
int render_page(const audit_result& result, const work_plan& plan, const calibration* calibrated,
                char* buffer, std::size_t size) {
    return render_page(result, plan, calibrated, nullptr, buffer, size);
}

int render_page(const audit_result& result, const work_plan& plan, const calibration* calibrated,
                const ranges_result* ranged, char* buffer, std::size_t size) {
    return render_page(result, plan, calibrated, ranged, bill_fuel::oil, buffer, size);
}

int render_page(const audit_result& result, const work_plan& plan, const calibration* calibrated,
                const ranges_result* ranged, bill_fuel delivered, char* buffer, std::size_t size) {
    const c_locale_scope c_numbers;
    if (!has_report(result)) {
        return -1;
    }
    const char* named = named_fuel(result.answers, delivered);
    page p = {buffer, size, 0};
    put(p,
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Home heating audit: $%.0f a season</title>\n<style>%s</style>\n</head>\n"
        "<body>\n<main>\n",
        result.rows.yearly_usage.cost, style);
    put_heading(p, result, plan, calibrated, ranged);
    put_plan(p, plan, named);
    put_measures(p, result.rows, ranged);
    if (calibrated != nullptr && calibrated->valid) {
        put_bills(p, *calibrated);
    }
    put_losses(p, result, ranged, named);
    put_answers(p, result.answers, named);
    put_climate(p, result, plan, named);
    if (ranged != nullptr) {
        // the section on the ranges, written in place at the end of the main part
        const std::size_t room = p.length < p.size ? p.size - p.length : 0;
        const int section = render_ranges(*ranged, room > 0 ? buffer + p.length : nullptr, room,
                                          result.rows.yearly_usage.cost);
        if (section < 0) {
            return -1;
        }
        p.length += static_cast<std::size_t>(section);
    }
    put(p, "</main>\n</body>\n</html>\n");
    return finish(p, buffer);
}

}  // namespace thermopt
