// The audit as one self-contained web page: the heading figures, the survey
// answers, where the heat goes, the measures and the climate. Its styles and
// charts are inline (SVG, no script), so it opens offline and prints on two
// pages. Every figure and text comes from the result and from the report's
// own lines and paragraphs, with the report's rounding.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "rendered_text.h"
#include "thermopt.h"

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
    ".scroll{overflow-x:auto}"
    "table{border-collapse:collapse;margin:.5rem 0;min-width:18rem}"
    "th,td{text-align:left;padding:.2rem .6rem;border-bottom:1px solid var(--rule);"
    "vertical-align:top}"
    "td.n,th.n{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    "svg{width:100%;height:auto;max-width:44rem;display:block}"
    "svg text{font:13px system-ui,sans-serif;fill:var(--ink)}"
    ".ideal{fill:var(--ideal)}.actual{fill:var(--actual)}"
    "svg.key{display:inline;width:.9em;height:.9em;vertical-align:-.1em;margin:0 .2em}"
    ".measure{border-left:4px solid var(--rule);padding:.1rem .8rem;margin:.8rem 0}"
    ".measure.yes{border-color:var(--ideal)}"
    ".figures{color:var(--muted);margin:.2rem 0}"
    ".paragraph{margin:.3rem 0}"
    ".chart{overflow-x:auto}.chart svg{min-width:28rem}"
    "@media (min-width:50rem){.facts{display:grid;grid-template-columns:3fr 2fr;gap:1.5rem}}"
    "@media (max-width:30rem){body{font-size:15px}main{padding:.6rem}}"
    "@media print{@page{size:auto;margin:12mm}body{font-size:9.5px;line-height:1.3}"
    "main{max-width:none;padding:0}h1{font-size:1.8em;margin:0}h2{font-size:1.3em;margin:.6rem 0 "
    ".3rem}"
    "h3{margin:.3rem 0 0}.chart svg{max-width:27rem;min-width:0}"
    ".facts{display:grid;grid-template-columns:3fr 2fr;gap:1rem}"
    "th,td{padding:.05rem .4rem}.measure{margin:.35rem 0}.figures,.paragraph{margin:0}"
    ".measure,table,svg{break-inside:avoid}h2,h3{break-after:avoid}.lead strong{font-size:1.2em}}";

// The page as it is rendered, as the report is.
using page = rendered_text;

// Text as HTML: the characters that mean markup written as references, runs
// of blanks and line ends as one space, none at either end.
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
            put(p, " ");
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

void put_text(page& p, const char* text) { put_text(p, text, std::strlen(text)); }

// The report's line for an answer, without its label: what the report says
// the answer is ("(2) gas", "2500"). The heating zone's paragraph ends where
// its recommended insulation begins.
void put_answer_words(page& p, const link& shell, int item) {
    char line[512];
    (void)answer_line(shell, item, line, sizeof line);
    const char* words = std::strstr(line, ": ");
    words = words != nullptr ? words + 2 : line;
    const char* end = std::strstr(words, "\n\n");
    put_text(p, words, end != nullptr ? static_cast<std::size_t>(end - words) : std::strlen(words));
}

// The recommended insulation of the heating zone, from its paragraph.
void put_recommended_insulation(page& p, const link& shell) {
    char zone[512];
    (void)answer_line(shell, 17, zone, sizeof zone);
    const char* recommended = std::strstr(zone, "\n\n");
    put_text(p, recommended != nullptr ? recommended : "");
}

// The label of a row of the report's loss table: its text before the figures.
void put_loss_label(page& p, const loss_row& row) {
    put_text(p, row.format, std::strcspn(row.format, "\t"));
}

// The colour keys of the loss chart.
const char swatch_ideal[] =
    "<svg class=\"key\" viewBox=\"0 0 10 10\" aria-hidden=\"true\">"
    "<rect class=\"ideal\" width=\"10\" height=\"10\"></rect></svg>";
const char swatch_actual[] =
    "<svg class=\"key\" viewBox=\"0 0 10 10\" aria-hidden=\"true\">"
    "<rect class=\"actual\" width=\"10\" height=\"10\" "
    "stroke=\"#8a5a10\"></rect></svg>";

// A share of a total in percent, rounded as the report rounds percentages.
double share(double part, double whole) { return whole != 0.0 ? part * 100.0 / whole : 0.0; }

void put_heading(page& p, const audit_result& r) {
    put(p,
        "<header><h1>Home heating audit</h1>"
        "<p class=\"lead\">Seasonal heating cost <strong>$%.0f</strong><br>"
        "Insulation integrity <strong>%.0f percent</strong> of the ideal house</p></header>\n",
        r.rows.yearly_usage.cost, r.rows.yearly_usage.sav);
}

void put_answers(page& p, const link& shell) {
    put(p,
        "<div class=\"facts\"><section><h2>Survey answers</h2><div class=\"scroll\"><table>"
        "<thead><tr><th scope=\"col\">Item</th><th scope=\"col\">Answer</th></tr></thead>"
        "<tbody>\n");
    for (const answer& a : answers) {
        put(p, "<tr><th scope=\"row\">%d. ", a.item);
        put_text(p, a.words);
        put(p, "</th><td>");
        put_answer_words(p, shell, a.item);
        put(p, "</td></tr>\n");
    }
    put(p, "</tbody></table></div></section>\n");
}

// Where the heat goes: a bar for the ideal and for the actual house per row
// of the loss table, on one scale from zero.
void put_losses(page& p, const audit_result& r) {
    constexpr double label_width = 140.0;
    constexpr double bar_width = 240.0;  // the longest bar
    constexpr double bar_height = 16.0;
    constexpr double group_height = 48.0;
    constexpr double top = 8.0;
    double largest = 0.0;
    for (int i = 1; i < loss_row_count; ++i) {
        const subout& row = r.rows.*loss_rows[i].row;
        largest = std::fmax(largest, std::fmax(row.ideal, row.actual));
    }
    const double scale = largest > 0.0 ? bar_width / largest : 0.0;
    const double height = top + group_height * (loss_row_count - 1) + 10.0;
    const subout& usage = r.rows.yearly_usage;

    put(p,
        "<section><h2>Where the heat goes</h2>"
        "<p>%s ideal house %s your house, in kilojoules a season, with the share of each "
        "house's yearly usage</p>\n"
        "<div class=\"chart\"><svg viewBox=\"0 0 540 %.0f\" role=\"img\" data-scale=\"%.17g\">"
        "<title>Where the heat goes</title>"
        "<desc>Seasonal heat loss through the attic, the walls, the windows "
        "and the floor and by infiltration, for the ideal house and for your house, on one "
        "scale from zero. The table below holds the same figures.</desc>\n",
        swatch_ideal, swatch_actual, height, scale);
    for (int i = 1; i < loss_row_count; ++i) {
        const subout& row = r.rows.*loss_rows[i].row;
        const double y = top + group_height * (i - 1);
        put(p, "<text x=\"0\" y=\"%.1f\">", y + bar_height + 4.0);
        put_loss_label(p, loss_rows[i]);
        put(p, "</text>\n");
        const struct {
            const char* kind;
            double value;
            double whole;
            double y;
        } bars[] = {{"ideal", row.ideal, usage.ideal, y},
                    {"actual", row.actual, usage.actual, y + bar_height + 2.0}};
        for (const auto& b : bars) {
            const double length = b.value > 0.0 ? b.value * scale : 0.0;
            put(p,
                "<rect class=\"%s\" x=\"%.0f\" y=\"%.1f\" width=\"%.3f\" height=\"%.0f\" "
                "data-kj=\"%.17g\"></rect>"
                "<text x=\"%.1f\" y=\"%.1f\">%.4E kJ, %.0f%%</text>\n",
                b.kind, label_width, b.y, length, bar_height, b.value, label_width + length + 6.0,
                b.y + bar_height - 3.0, b.value, share(b.value, b.whole));
        }
    }
    put(p, "</svg></div>\n");

    put(p,
        "<div class=\"scroll\"><table class=\"losses\"><caption>Seasonal heat loss, "
        "kilojoules</caption><thead><tr><th scope=\"col\"></th>"
        "<th scope=\"col\" class=\"n\">Ideal house</th><th scope=\"col\" class=\"n\">Share</th>"
        "<th scope=\"col\" class=\"n\">Your house</th><th scope=\"col\" class=\"n\">Share</th>"
        "</tr></thead><tbody>\n");
    for (const loss_row& l : loss_rows) {
        const subout& row = r.rows.*l.row;
        put(p, "<tr><th scope=\"row\">");
        put_loss_label(p, l);
        put(p,
            "</th><td class=\"n\">%.4E</td><td class=\"n\">%.0f%%</td>"
            "<td class=\"n\">%.4E</td><td class=\"n\">%.0f%%</td></tr>\n",
            row.ideal, share(row.ideal, usage.ideal), row.actual, share(row.actual, usage.actual));
    }
    put(p, "</tbody></table></div></section>\n");
}

// The order the measures are shown in: the recommended ones by payback, the
// shortest first, then the others in the report's order.
int measure_order(const out& rows, int (&order)[measure_count]) {
    int n = 0;
    for (int i = 0; i < measure_count; ++i) {
        if (recommended(rows, measures[i])) {
            int at = n++;
            for (; at > 0 &&
                   (rows.*measures[order[at - 1]].row).pbkyr > (rows.*measures[i].row).pbkyr;
                 --at) {
                order[at] = order[at - 1];
            }
            order[at] = i;
        }
    }
    const int recommended_count = n;
    for (int i = 0; i < measure_count; ++i) {
        if (!recommended(rows, measures[i])) {
            order[n++] = i;
        }
    }
    return recommended_count;
}

// Saving against payback for the recommended measures.
void put_payback_chart(page& p, const out& rows, const int (&order)[measure_count], int count) {
    if (count == 0) {
        return;
    }
    constexpr double left = 50.0;
    constexpr double width = 330.0;
    constexpr double chart_top = 34.0;
    constexpr double chart_height = 160.0;
    double most_years = 15.0;
    double most_saving = 1.0;
    for (int k = 0; k < count; ++k) {
        const subout& row = rows.*measures[order[k]].row;
        most_years = std::fmax(most_years, row.pbkyr);
        most_saving = std::fmax(most_saving, row.sav);
    }
    put(p,
        "<div class=\"chart\"><svg viewBox=\"0 0 540 230\" role=\"img\"><title>Saving against "
        "payback</title>"
        "<desc>Each recommended measure placed by its payback in years "
        "(across) and its saving in percent of the seasonal heating cost (up). The list "
        "above holds the same figures.</desc>\n"
        "<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"#4a4a4a\"></line>"
        "<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.0f\" y2=\"%.0f\" stroke=\"#4a4a4a\"></line>\n"
        "<text x=\"%.0f\" y=\"222\">payback, years (0 to %.1f)</text>"
        "<text x=\"0\" y=\"14\">saving, percent (0 to %.0f)</text>\n",
        left, chart_top + chart_height, left + width, chart_top + chart_height, left, chart_top,
        left, chart_top + chart_height, left, most_years, most_saving);
    for (int k = 0; k < count; ++k) {
        const measure& m = measures[order[k]];
        const subout& row = rows.*m.row;
        const double x = left + width * std::fmax(row.pbkyr, 0.0) / most_years;
        const double y = chart_top + chart_height * (1.0 - std::fmax(row.sav, 0.0) / most_saving);
        char heading[64];
        char paragraph[1024];
        (void)measure_paragraph(rows, order[k], paragraph, sizeof paragraph);
        (void)std::snprintf(heading, sizeof heading, "%.*s",
                            static_cast<int>(std::strcspn(paragraph, "\n")), paragraph);
        put(p, "<circle class=\"ideal\" cx=\"%.1f\" cy=\"%.1f\" r=\"6\"></circle>", x, y);
        put(p, "<text x=\"%.1f\" y=\"%.1f\">", x + 9.0, y + 4.0 + 14.0 * (k % 2));
        put_text(p, heading);
        put(p, "</text>\n");
    }
    put(p, "</svg></div>\n");
}

void put_measures(page& p, const out& rows) {
    int order[measure_count] = {};
    const int count = measure_order(rows, order);
    put(p, "<section><h2>What to do first</h2>");
    if (count == 0) {
        put(p, "<p>No retrofit is recommended.</p>");
    } else {
        put(p,
            "<p>%d of the seven measures are recommended, the quickest to pay for itself "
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
            put_payback_chart(p, rows, order, count);
        }
    }
    put(p, "</section>\n");
}

void put_climate(page& p, const audit_result& r) {
    put(p,
        "<section><h2>Climate and fuel</h2><div class=\"scroll\"><table><tbody>"
        "<tr><th scope=\"row\">Heating zone</th><td>");
    put_answer_words(p, r.answers, 17);
    put(p, "</td></tr><tr><th scope=\"row\">Recommended insulation</th><td>");
    put_recommended_insulation(p, r.answers);
    put(p,
        "</td></tr>"
        "<tr><th scope=\"row\">Adjusted degree days</th><td class=\"n\">%.0f</td></tr>"
        "<tr><th scope=\"row\">Fuel cost, dollars per kilojoule</th><td class=\"n\">%g</td></tr>"
        "<tr><th scope=\"row\">Total usage, kilojoules</th><td class=\"n\">%g</td></tr>"
        "</tbody></table></div></section></div>\n",
        r.adjusted_degree_days, r.fuel_cost_per_kj, r.rows.yearly_usage.actual);
}

}  // namespace

int render_page(const audit_result& result, char* buffer, std::size_t size) {
    if (!has_report(result)) {
        return -1;
    }
    page p = {buffer, size, 0};
    put(p,
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Home heating audit: $%.0f a season</title>\n<style>%s</style>\n</head>\n"
        "<body>\n<main>\n",
        result.rows.yearly_usage.cost, style);
    put_heading(p, result);
    put_losses(p, result);
    put_measures(p, result.rows);
    put_answers(p, result.answers);
    put_climate(p, result);
    put(p, "</main>\n</body>\n</html>\n");
    return finish(p, buffer);
}

}  // namespace thermopt
