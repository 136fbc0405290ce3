"""The web page of the audit, read back with an HTML parser: the decision at
its top (the plan, the calibration, the ranges), energy in the fuel's unit
and no E-notation outside its table in kilojoules, the prices it used; its
figures are the text report's, its bars are to scale, its measures in their
order, and it loads nothing from outside the file.

usage: page_test.py PROGRAM
"""
import html.parser
import math
import os
import re
import subprocess
import sys
import tempfile

PROGRAM = os.path.abspath(sys.argv[1])

# Houses that differ where the page differs: the default; one that needs every
# measure; electric heat in brick; a cold floor warmer than the house (a
# negative floor loss); oil in the coldest zone with closed rooms.
HOUSES = {
    "default": "C\nC\nC\n",
    "every measure": "1 75\n2 75\n3 0\n4 0\n5 0\nC\n10 1\n11 4\n12 3\nC\n13 3000\nC\n",
    "electric in brick": "C\n7 3\n8 4\nC\n14 2\n17 5\nC\n",
    "negative floor loss": "1 40\n2 40\nC\nC\n17 6\n15 1\nC\n",
    "cold and closed": "6 3\nC\n7 4\n8 5\n9 3\nC\n13 1500\n16 1\n17 1\nC\n",
}


class Page(html.parser.HTMLParser):
    """What the tests read of a page: elements, attributes and texts."""

    def __init__(self):
        super().__init__()
        self.tags = []          # (tag, attributes) in document order
        self.texts = []         # every text node, stripped
        self.measures = []      # (name, heading, figures text) in page order
        self.bars = []          # (x, width, kj, class)
        self.bar_labels = []    # the label of each loss in the chart
        self.scale = None
        self.zero = None
        self.table_cells = []   # texts of the loss table's cells, row by row
        self.kj_cells = []      # and of its table in kilojoules
        self._in = []
        self._measure = None
        self._loss_row = None
        self._in_loss_chart = False

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append((tag, a))
        self._in.append(tag)
        if tag == "svg" and "data-scale" in a:
            self.scale = float(a["data-scale"])
            self.zero = float(a["data-zero"])
            self._in_loss_chart = True
        if tag == "rect" and "data-kj" in a:
            self.bars.append((float(a["x"]), float(a["width"]), float(a["data-kj"]),
                              a.get("class")))
        if tag == "article":
            self._measure = [a["data-measure"], "", ""]
            self.measures.append(self._measure)
        if tag == "table" and a.get("class") in ("losses", "losses-kj"):
            self._loss_rows = self.table_cells if a["class"] == "losses" else self.kj_cells
            self._loss_row = []
        if tag == "tr" and self._loss_row is not None:
            self._loss_row = []
            self._loss_rows.append(self._loss_row)

    def handle_endtag(self, tag):
        while self._in and self._in.pop() != tag:
            pass
        if tag == "article":
            self._measure = None
        if tag == "table":
            self._loss_row = None
        if tag == "svg":
            self._in_loss_chart = False

    def handle_data(self, data):
        if self._measure is not None and self._in and self._in[-1] == "h3":
            self._measure[1] += data
        elif self._measure is not None and "p" in self._in:
            self._measure[2] = " ".join((self._measure[2] + data).split(" "))
        text = " ".join(data.split())
        if not text:
            return
        self.texts.append(text)
        if (self._in_loss_chart and self._in and self._in[-1] == "text" and
                not re.match(r"-?[\d,.]+ (therms|kWh|gallons|kBtu),", text)):
            self.bar_labels.append(text)
        if self._loss_row is not None and self._in and self._in[-1] in ("td", "th"):
            self._loss_row.append(text)


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def run(name, typed, work):
    os.makedirs(work)
    done = subprocess.run([PROGRAM, "--html", "page.html"], input=typed.encode(), cwd=work,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    check(done.returncode == 0, f"{name}: exit status {done.returncode}: {done.stderr!r}")
    report = open(os.path.join(work, "printout.txt")).read()
    source = open(os.path.join(work, "page.html"), encoding="utf-8").read()
    page = Page()
    page.feed(source)
    text = " ".join(page.texts)
    for m in page.measures:
        m[2] = " ".join(m[2].split())

    # nothing loaded from elsewhere, nothing run
    for tag, attrs in page.tags:
        check(tag not in ("script", "link", "img", "iframe", "object", "embed"),
              f"{name}: a <{tag}> element")
        for attr in ("src", "href", "srcset", "data", "action"):
            check(attr not in attrs or attrs[attr].startswith("#"),
                  f"{name}: <{tag} {attr}={attrs.get(attr)!r}>")
    check("url(" not in source and "@import" not in source, f"{name}: a style loads something")
    check(source.startswith("<!DOCTYPE html>"), f"{name}: not an HTML5 document")
    charts = sum(1 for t, a in page.tags if t == "svg" and a.get("role") == "img")
    check(charts >= 1, f"{name}: no chart")
    check(sum(1 for t, _ in page.tags if t == "title") == charts + 1,
          f"{name}: charts without titles")
    check(sum(1 for t, _ in page.tags if t == "desc") == charts, f"{name}: charts without <desc>")

    # the heading figures and the climate, as the report rounds them, the
    # thousands set apart
    cost = int(re.search(r"calculated to be\nabout \$(-?\d+)\.", report).group(1))
    integrity = re.search(r"was found to\nbe (-?\d+) percent", report).group(1)
    shown_cost = f"-${-cost:,}" if cost < 0 else f"${cost:,}"
    check(f"Seasonal heating cost {shown_cost}" in text, f"{name}: heading cost is not {shown_cost}")
    check(f"Insulation integrity {integrity} percent" in text,
          f"{name}: heading integrity is not {integrity}")
    degree_days = float(re.search(r"adjusted degree days: \t(\S+)", report).group(1))
    check(f"Adjusted degree days {degree_days:,.0f}" in text,
          f"{name}: adjusted degree days are not {degree_days:,.0f}")
    for label, pattern in (("Fuel cost, dollars per kilojoule", r"per kilojoule: \t(\S+)"),
                           ("Total usage, kilojoules", r"kilojoules: \t\t(\S+)")):
        figure = re.search(pattern, report).group(1)
        check(f"{label} {figure}" in text, f"{name}: {label} is not {figure}")

    # no E-notation outside the one table in kilojoules, in any text a
    # person reads
    readable = re.sub(r'<table class="losses-kj">.*?</table>', "", source, flags=re.S)
    readable = re.sub(r"<style>.*?</style>|<[^>]*>", " ", readable, flags=re.S)
    notation = re.findall(r"\S*\d[eE][-+]?\d+\S*", readable)
    check(not notation, f"{name}: E-notation outside the table in kilojoules: {notation[:3]}")

    # the house's unit: its fuel's, the kBtu for the fuel that costs nothing
    fuel = re.search(r"fuel type: \(?(\d)", report)
    fuel = int(fuel.group(1)) if fuel else 2
    kj_per_btu = 1.055056
    unit_kj, unit = {2: (1e5 * kj_per_btu, "therms"), 3: (3600.0, "kWh"),
                     4: (138500 * kj_per_btu, "gallons")}.get(fuel, (1e3 * kj_per_btu, "kBtu"))

    def units(v):
        return f"{v:,.1f}" if abs(v) < 9.95 else f"{v:,.0f}"

    # the tables of the losses: yearly usage and the seven losses of each
    # house, in kilojoules as the report has them, and in the house's unit;
    # the usage is the report's, and so is each of the five components the
    # report lists, unless a measure raised the report's figure (where the
    # house loses no more than the ideal one)
    table = [re.match(r"(.+?)\t+(\S+)\t\t(\S+)", line).groups()
             for line in report.splitlines()
             if re.match(r"(yearly usage|through the \w+|infiltration)\t", line)]
    kj_rows = [row for row in page.kj_cells if len(row) == 3 and row[0] != "Loss"]
    check(len(kj_rows) == 8, f"{name}: {len(kj_rows)} rows in the table in kilojoules")
    check((kj_rows[0][1], kj_rows[0][2]) == table[0][1:],
          f"{name}: usage {kj_rows[0]} is not {table[0]}")
    for (label, ideal, actual), row in zip(table[1:], kj_rows[1:6]):
        for report_figure, page_figure in ((ideal, row[1]), (actual, row[2])):
            check(report_figure == page_figure or
                  (float(report_figure) > float(page_figure) and
                   float(row[2]) <= float(row[1]) + 1.0),
                  f"{name}: {label} {page_figure} is not the report's {report_figure}")
    shown = [row for row in page.table_cells if row[0] != "Loss"]
    check(len(shown) == 8, f"{name}: {len(shown)} rows in the loss table")
    per_house = (len(shown[0]) - 1) // 2   # the unit, the kBtu but for the kBtu, share, dollars
    check(per_house == (3 if unit == "kBtu" else 4), f"{name}: {per_house} columns a house")
    fuel_price = float(re.search(r"per kilojoule: \t(\S+)", report).group(1))

    # each bar in proportion to its figure, on one scale with zero where it
    # stands; the seven losses add up to the usage, in kilojoules, in shares
    # and in dollars
    check(len(page.bars) == 14, f"{name}: {len(page.bars)} bars")
    for i, (x, width, kj, kind) in enumerate(page.bars):
        check(abs(width - abs(kj) * page.scale) <= 0.01,
              f"{name}: bar {i} is {width} long for {kj} kJ")
        check(abs((x if kj >= 0 else x + width) - page.zero) <= 0.01,
              f"{name}: bar {i} of {kj} kJ does not start at zero")
        cell = kj_rows[1 + i // 2][1 + i % 2]
        check(f"{kj:.4E}" == cell, f"{name}: bar {i} is not the table's {cell}")
        row = shown[1 + i // 2]
        first = 1 + per_house * (i % 2)
        check(row[first] == units(kj / unit_kj),
              f"{name}: bar {i} is {row[first]} {unit}, not {units(kj / unit_kj)}")
        if unit != "kBtu":
            check(row[first + 1] == f"{kj / (1e3 * kj_per_btu):,.0f}",
                  f"{name}: bar {i} is {row[first + 1]} kBtu, not {kj / (1e3 * kj_per_btu):,.0f}")
        check(kind == ("ideal" if i % 2 == 0 else "actual"), f"{name}: bar {i} is {kind}")
        check(kj >= 0 or "(below zero: a gain)" in page.bar_labels[i // 2],
              f"{name}: the gain of bar {i} is not labelled as one")
    for column, usage in ((0, kj_rows[0][1]), (1, kj_rows[0][2])):
        kjs = [kj for _, _, kj, _ in page.bars[column::2]]
        check(f"{sum(kjs):.4E}" == usage, f"{name}: the losses add up to {sum(kjs)}, not {usage}")
        shares = [float(r[per_house * (column + 1) - 1].rstrip("%")) for r in shown[1:]]
        check(abs(sum(shares) - 100.0) <= 4.0, f"{name}: the shares add up to {sum(shares)}")
        dollars = [float(r[per_house * (column + 1)].replace("$", "").replace(",", ""))
                   for r in shown[1:]]
        check(all(abs(d - kj * fuel_price) <= 0.5 + 1e-9 * abs(kj) for d, kj in zip(dollars, kjs)),
              f"{name}: dollars {dollars} are not the losses at {fuel_price}")
        if column == 1:
            check(abs(sum(dollars) - cost) <= 4.0,
                  f"{name}: the losses' dollars add up to {sum(dollars)}, not ${cost:.0f}")

    # each bar's label: its figure in the house's unit as the table has it,
    # its share of the house's yearly usage rounded as the report rounds
    # percentages, to a whole number, and its dollars at the fuel's price;
    # the usage and the price are known to the report's five or six figures,
    # so a share or a sum of dollars within that of a half may round either way
    usage = {"ideal": float(table[0][1]), "actual": float(re.search(
        r"total usage in kilojoules: \t\t(\S+)", report).group(1))}
    chart = re.search(r'<svg viewBox="0 0 (\d+) (\d+)" role="img" data-scale', source)
    chart_width = float(chart.group(1))
    labelled = re.findall(r'<rect class="(ideal|actual)" x="([-\d.]+)" y="[-\d.]+" '
                          r'width="([-\d.]+)" height="[-\d.]+" data-kj="([^"]+)"></rect>'
                          r'(?:<path class="whisker"[^>]*></path>)?'
                          r'<text x="([-\d.]+)" y="[-\d.]+">([^<]*)</text>', source)
    check(len(labelled) == len(page.bars), f"{name}: {len(labelled)} labelled bars")

    def rounded(exact, form):
        texts = {form(exact * (1 - 2e-5)), form(exact * (1 + 2e-5)), form(exact)}
        return {t.replace("-0", "0") if t.startswith("-0") else t for t in texts}

    def dollars(d):
        return f"-${-d:,.0f}" if d <= -0.5 else f"${max(d, 0.0):,.0f}"

    for i, (kind, x, width, kj, text_x, label) in enumerate(labelled):
        x, width, kj, text_x = float(x), float(width), float(kj), float(text_x)
        label = html.unescape(label).replace("\xa0", " ")
        shares = rounded(100.0 * kj / usage[kind], lambda v: f"{v:.0f}")
        money = rounded(kj * fuel_price, dollars)
        check(label in {f"{units(kj / unit_kj)} {unit}, {s}%, {d}" for s in shares for d in money},
              f"{name}: bar {i} says {label!r}, its share is {100.0 * kj / usage[kind]:.3f} "
              f"percent and its cost {kj * fuel_price:.3f} dollars")
        # inside the chart: the bar, and its label after it (after zero for a
        # bar left of zero) in 13-pixel digits of at most 0.6 em each
        check(x >= 0 and x + width <= chart_width, f"{name}: bar {i} ends at {x + width}")
        check(text_x >= x + width and text_x + 0.6 * 13 * len(label) <= chart_width,
              f"{name}: the label of bar {i} runs from {text_x} past {chart_width}")
    for row, (ideal_kj, actual_kj) in zip(shown[1:], zip(*[iter(page.bars)] * 2)):
        for cell, (_, _, kj, kind) in ((row[per_house - 1], ideal_kj),
                                       (row[2 * per_house - 1], actual_kj)):
            exact = 100.0 * kj / usage[kind]
            check(cell in {f"{s}%" for s in rounded(exact, lambda v: f"{v:.0f}")},
                  f"{name}: the table's share {cell} of {row[0]} is not {exact:.3f} rounded")

    # the decision first: the plan's headline names the ledger's measures in
    # its order, before any section
    start = source.find('<table class="plan">')
    costs = source[start:source.index("</table>", start)] if start >= 0 else ""
    ledger = re.findall(r'<tr data-measure="[a-z_]+"><th scope="row">\d+\.&#160;([^<]+)</th>',
                        costs)
    header = source[source.index("<header>"):source.index("</header>")]
    if ledger:
        names = ledger[0] if len(ledger) == 1 else ", ".join(ledger[:-1]) + " and " + ledger[-1]
        things = "this 1 thing" if len(ledger) == 1 else f"these {len(ledger)} things"
        check(f"<strong>Do {things}: {names}.</strong>" in header,
              f"{name}: the headline does not name the plan's {ledger}")
    # each kept measure's lifetime, and a word where some savings end early
    lasts = re.findall(r'<tr data-measure="[a-z_]+">.*?<td class="n">([\d.]+) years</td>', costs)
    check(len(lasts) == len(ledger), f"{name}: {len(lasts)} lifetimes for {len(ledger)} measures")
    check(("The yearly savings are those of the first years" in text) == (len(set(lasts)) > 1),
          f"{name}: lifetimes {lasts}, and the word on savings that end early is "
          f"{'not ' if len(set(lasts)) > 1 else ''}there")
    check(source.index("<h2>Work plan</h2>") <
          source.index("<h2>Each measure alone, against the ideal house</h2>") <
          source.index("<h2>Where the heat goes</h2>"),
          f"{name}: the plan does not come first, the measures alone after it")
    # the house's fuel price as quoted, each price built-in, and how to give others
    if unit != "kBtu":
        quoted = fuel_price * unit_kj
        check(f"Fuel price ${quoted:.2f} a" in text, f"{name}: no fuel price of ${quoted:.2f}")
    whose = re.findall(r'<tr><th scope="row">([^<]+)</th><td>[^<]*</td><td>([^<]+)</td>',
                       source[source.index('<table class="prices">'):])
    check(len(whose) >= 10 and all(w == "built-in" for _, w in whose),
          f"{name}: not every price is marked built-in: {whose}")
    check("give your own as options" in text, f"{name}: no word on giving prices")

    # the measures: recommended first by payback, then the rest in the report's order
    report_order = ["attic_insulation", "wall_insulation", "storm_windows", "floor_insulation",
                    "caulk_and_seal", "furnace_tune", "setback_temp"]
    recommended = [m for m in page.measures if m[2].startswith("Recommended")]
    rest = [m for m in page.measures if not m[2].startswith("Recommended")]
    check(page.measures == recommended + rest, f"{name}: recommended measures not first")
    paybacks = [float(re.search(r"in (\S+) years", m[2]).group(1)) for m in recommended]
    check(paybacks == sorted(paybacks), f"{name}: paybacks {paybacks} not in order")
    check([m[0] for m in rest] == [n for n in report_order if n in {m[0] for m in rest}],
          f"{name}: the other measures out of the report's order")
    for measure, heading, figures in page.measures:
        paragraph = report[report.index(heading + "\n\n"):]
        paragraph = paragraph[:paragraph.index("\n\n", len(heading) + 2)]
        check(" ".join(paragraph.split()[len(heading.split()):]) in " ".join(figures.split()),
              f"{name}: {measure} does not carry the report's paragraph")
        if figures.startswith("Recommended"):
            saving, dollars, years = re.search(
                r"about (\S+) percent, costs about \$(\S+?)(?: per window)?, pays for itself "
                r"in (\S+) years", figures).groups()
            for figure in (f"about {saving} percent", f"${dollars}", f"{years} years"):
                check(figure in " ".join(paragraph.split()),
                      f"{name}: {measure} shows {figure}, the report does not")
    check(len(page.measures) == 7, f"{name}: {len(page.measures)} measures")
    return len(recommended)


def page_text(options, work):
    """The text of the default house's page with `options`, blanks run
    together, and its source."""
    os.makedirs(work)
    done = subprocess.run([PROGRAM, "--html", "page.html"] + options, input=b"C\nC\nC\n",
                          cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    check(done.returncode == 0, f"{options}: exit status {done.returncode}: {done.stderr!r}")
    page = Page()
    source = open(os.path.join(work, "page.html"), encoding="utf-8").read()
    page.feed(source)
    page_text.source = source
    return " ".join(page.texts)


def check_headings(scratch):
    """What the top of the page says of a price given, of bills and of ranges."""
    text = page_text(["--gas-price=1.45"], os.path.join(scratch, "priced"))
    check("price of gas $1.45 a therm yours" in text, "a price given is not marked as the user's")
    check("Fuel price $1.45 a therm" in text, "the fuel price is not the one given")
    whose = dict(re.findall(r'<tr><th scope="row">([^<]+)</th><td>[^<]*</td>'
                            r'<td>([^<]+)</td>', page_text.source))
    check(whose.pop("price of gas", None) == "yours" and
          all(w == "built-in" for w in whose.values()),
          f"the prices not given are not each marked built-in: {whose}")
    text = page_text(["--prices=us-2022"], os.path.join(scratch, "price set"))
    whose = dict(re.findall(r'<tr><th scope="row">([^<]+)</th><td>[^<]*</td>'
                            r'<td>([^<]+)</td>', page_text.source))
    check(whose.get("price of gas") == "the us-2022 set" and
          whose.get("cost of attic insulation") == "built-in",
          f"the price set's prices are not marked as its own: {whose}")
    bills = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bills", "house.csv")
    text = page_text(["--bills=" + bills], os.path.join(scratch, "billed"))
    head = text[:text.index("Work plan")]
    check(re.search(r"Seasonal heating cost \$[\d,]+ , calibrated to your bills", head),
          f"the cost is not said to be calibrated: {head}")
    check("The bills changed drafts 2 \u2192 3" in head, f"the answer changed is not told: {head}")
    check("From To, the last day" in text, "the bills' end date is not headed as the last day")
    # an estimated read, merged into the actual one after it, is marked so
    rows = open(bills, encoding="utf-8").read().splitlines()
    start, end, quantity, unit, hdd65, _ = rows[2].split(",")
    rows[2:3] = [f"{start},2023-02-15,{float(quantity) / 2},{unit},{float(hdd65) / 2},yes",
                 f"2023-02-15,{end},{float(quantity) / 2},{unit},{float(hdd65) / 2},no"]
    estimated = os.path.join(scratch, "estimated.csv")
    with open(estimated, "w", encoding="utf-8") as f:
        f.write("\n".join(rows) + "\n")
    text = page_text(["--bills=" + estimated], os.path.join(scratch, "estimated"))
    check("2023-02-01 2023-02-28 * 28" in text and
          "* 1 bill here joins more than one read: an estimated read merged into the actual "
          "read after it" in text,
          "the bill an estimated read was merged into is not marked")
    text = page_text(["--ranges"], os.path.join(scratch, "ranged"))
    head = text[:text.index("Work plan")]
    for words in ("(the 10th to the 90th percentile of the likely houses; their median is $",
                  "above is the point figure, that of the answers as given",
                  "At an end of its range: percent of storm windows 99, of 79 to 99",
                  "a point figure can lie outside its 10th to 90th percentiles",
                  "Check first: the draft rating moves the cost by $"):
        check(words in head, f"the ranged page's top does not say {words!r}: {head}")


class Table(html.parser.HTMLParser):
    """The cells of a table of the work plan, row by row, each cell's text:
    the ledger of what each measure costs and saves, or with `kind`
    "plan plan-totals" how the package adds up."""

    def __init__(self, kind="plan"):
        super().__init__()
        self.rows = []
        self._kind = kind
        self._depth = 0         # inside the table, how deep
        self._cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "table" and dict(attrs).get("class") == self._kind:
            self._depth = 1
        elif self._depth and tag == "table":
            self._depth += 1
        elif self._depth and tag == "tr":
            self.rows.append([])
        elif self._depth and tag in ("td", "th"):
            self._cell = []

    def handle_endtag(self, tag):
        if self._depth and tag == "table":
            self._depth -= 1
        elif self._depth and tag in ("td", "th") and self._cell is not None:
            self.rows[-1].append(" ".join("".join(self._cell).split()))
            self._cell = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell.append(data)


def dollars_of(cell):
    return float(cell.replace("$", "").replace(",", ""))


BILLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bills", "house.csv")
PLANS = {
    "default": [],
    "rebates": ["--income=moderate", "--rebate=heat_pump=3000"],
    "a kept heat pump": ["--prices=us-2022",
                         "--answers=fuel_type=4,heat_type=3,furnace_age=3,heating_zone=1"],
    "a kept heat pump, rebates": ["--prices=us-2022", "--income=moderate",
                                  "--answers=fuel_type=4,heat_type=3,furnace_age=3,heating_zone=1"],
    "calibrated": ["--bills=" + BILLS],
    # every kept measure's rebate typed, the two insulations' past their
    # cost, on a calibrated house whose package would have the whole-home
    # rebates
    "every rebate typed": ["--income=moderate", "--bills=" + BILLS,
                           "--rebate=caulk_and_seal=75", "--rebate=floor_insulation=186",
                           "--rebate=attic_insulation=300"],
}


def check_ledger(scratch):
    """The work plan's table: every row as many cells as its header, the
    package's figures each under its own column, the others empty; a cost
    the rebates pay in full has nothing to pay back, and where the statute's
    rebates pay nothing the page says why."""
    for i, (name, options) in enumerate(PLANS.items()):
        text = page_text(options, os.path.join(scratch, f"plan {i}"))
        table = Table()
        table.feed(page_text.source)
        totals = Table("plan plan-totals")
        totals.feed(page_text.source)
        header, *lines, package = table.rows
        for row in table.rows + totals.rows:
            check(len(row) == len(header if row in table.rows else totals.rows[0]),
                  f"{name}: the ledger's row {row[0]!r} has {len(row)} cells for its "
                  f"columns")
        check(package[0] == "package" and len(lines) >= 3,
              f"{name}: the ledger ends with {package[0]!r} after {len(lines)} lines")
        # the totals, line by line as the ledger's, without a package line
        check([row[0] for row in totals.rows[1:]] == [row[0] for row in lines],
              f"{name}: the totals' lines are {[row[0] for row in totals.rows]}")
        rebated = "Rebate" in header
        check(rebated == ("--income" in " ".join(options) or "--rebate" in " ".join(options)),
              f"{name}: the ledger's columns are {header}")
        under = dict(zip(header, package))
        last = dict(zip(totals.rows[0], totals.rows[-1]))
        # the package's cost and savings are the last line's running totals,
        # its SIR in the headline the last line's package SIR
        check(dollars_of(under.pop("Cost")) == dollars_of(last["Total cost"]),
              f"{name}: the package's cost is not the last line's total: {package}")
        check(dollars_of(under.pop("Yearly savings")) == dollars_of(last["Total savings"]),
              f"{name}: the package's savings are not the last line's total: {package}")
        check(f"{float(last['Package SIR']):.1f} times over" in text,
              f"{name}: the headline's SIR is not the last line's {last['Package SIR']}")
        under.pop("Measure")
        if rebated:
            payback = under.pop("Payback on net cost")
            check(re.fullmatch(r"\d+\.\d years|under 0\.1 years|paid in full|never",
                               payback), f"{name}: the package's payback is {payback!r}")
            for column in ("Rebate", "Net cost"):
                check(re.fullmatch(r"\$[\d,]+\.\d\d", under.pop(column)),
                      f"{name}: the package has no {column}: {package}")
        check(all(cell == "" for cell in under.values()),
              f"{name}: the package has figures where none applies: {under}")
        # a net cost of nothing has nothing to pay back, none of "0.0 years"
        for row in lines + [package] if rebated else []:
            cells = dict(zip(header, row))
            free = dollars_of(cells["Net cost"]) == 0.0
            check((cells["Payback on net cost"] == "paid in full") == free,
                  f"{name}: {row[0]} costs {cells['Net cost']} after its rebate and pays back "
                  f"in {cells['Payback on net cost']!r}")
        check("0.0 years" not in text, f"{name}: a payback of 0.0 years")
        if name == "every rebate typed":
            check("the whole-home rebates $0.00 (every measure kept has a rebate of its own)"
                  in text, f"{name}: the whole-home rebates' nothing has no reason")
            check("costs $0.00 after them: the rebates pay it in full, and there is nothing to pay back" in text,
                  f"{name}: the package paid in full is not said to have nothing to pay back")
            # the headline words it as the ledger does, no "they cost you $0"
            head = text[:text.index("Work plan")]
            check("the rebates pay them in full ($484 from the rebates given by measure)" in head
                  and "cost you" not in head,
                  f"{name}: the headline of a package paid in full reads {head!r}")


# Packages of a small, the default's, a heat pump's and a dear heat pump's
# cost, for the chart of the plan's steps.
HEAT_PUMP = "--answers=fuel_type=4,heat_type=3,furnace_age=3"
PACKAGES = {
    "small": ["--measure-cost=caulk_and_seal=20", "--measure-cost=attic_insulation=5",
              "--measure-cost=floor_insulation=5"],
    "default": [],
    "a heat pump": [HEAT_PUMP, "--prices=us-2022", "--measure-cost=heat_pump=7100"],
    "a dear heat pump": [HEAT_PUMP + ",heating_zone=1", "--prices=us-2022",
                         "--measure-cost=heat_pump=19000",
                         "--measure-cost=boiler_replacement=40000"],
}


def check_plan_chart(scratch):
    """The plan's chart: both axes ticked from $0 in steps of 1, 2 or 5 times
    a power of ten, in whole dollars as the page writes them, past the
    package's cost and savings; no two labels of an axis on each other, nor
    out of the chart, at 0.64 em a figure and the dollar sign, 0.32 a comma,
    in the chart's 13-unit type."""
    for i, (name, options) in enumerate(PACKAGES.items()):
        page_text(options, os.path.join(scratch, f"chart {i}"))
        source = page_text.source
        table = Table()
        table.feed(source)
        package = dict(zip(table.rows[0], table.rows[-1]))
        chart = source[source.index('<div class="chart plan-chart"'):]
        chart = chart[:chart.index("</svg>")]
        width = float(re.search(r'viewBox="0 0 ([\d.]+) ', chart).group(1))
        for axis, anchor, most in (("across", "middle", dollars_of(package["Cost"])),
                                   ("up", "end", dollars_of(package["Yearly savings"]))):
            ticks = [(float(x), float(y), html.unescape(t)) for x, y, t in re.findall(
                rf'<text x="([\d.]+)" y="([\d.]+)" text-anchor="{anchor}">(\$[^<]*)</text>',
                chart)]
            values = [dollars_of(t) for _, _, t in ticks]
            check(len(ticks) >= 2 and values[0] == 0.0,
                  f"{name}: the chart's axis {axis} has the labels {[t for *_, t in ticks]}")
            if len(ticks) < 2:
                continue
            step = values[1]
            check(values == [k * step for k in range(len(values))] and
                  re.fullmatch(r"[125]0*", f"{step:.0f}") and len(values) <= 11,
                  f"{name}: the chart's axis {axis} is ticked {values}")
            check(values[-1] >= most and values[-2] < most,
                  f"{name}: the chart's axis {axis} ends at {values[-1]} for {most}")
            check([t for *_, t in ticks] == [f"${v:,.0f}" for v in values],
                  f"{name}: the chart's axis {axis} is labelled {[t for *_, t in ticks]}")
            boxes = []
            for x, y, t in ticks:
                w = 13 * (0.64 * len(t.replace(",", "")) + 0.32 * t.count(","))
                left = x - w / 2 if anchor == "middle" else x - w
                boxes.append((left, y - 13, left + w, y + 3))
                check(left >= 0 and left + w <= width,
                      f"{name}: the chart's label {t} runs from {left:.1f} to {left + w:.1f}")
            for a, b in zip(boxes, boxes[1:]):
                check(not (a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]),
                      f"{name}: the chart's labels across {a} and {b} meet")


# Pages whose charts of figures (not dollars) have their own ranges: the
# payback chart of a house that needs every measure, alone and with ranges,
# and of one whose paybacks are all under a year; the bills' chart.
FIGURE_CHARTS = {
    "every measure": ["--answers=daytime_temp=75,nighttime_temp=75,attic_insulation_inches=0,"
                      "wall_insulation_inches=0,storm_window_percent=0,last_tune_up=1,drafts=4,"
                      "window_coverage=3,square_feet=3000"],
    "every measure, ranged": ["--ranges", "--answers=daytime_temp=75,nighttime_temp=75,"
                              "attic_insulation_inches=0,drafts=4"],
    "quick paybacks": ["--gas-price=20"],
    "calibrated": ["--bills=" + BILLS],
}


def check_figure_ticks(scratch):
    """The payback and the bills' charts: each axis ticked from 0 in steps
    of 1, 2 or 5 times a power of ten, at most ten of them, its labels
    written as the steps' figures and apart, at 0.64 em a figure and 0.32 a
    point in the chart's 13-unit type."""
    for i, (name, options) in enumerate(FIGURE_CHARTS.items()):
        page_text(options, os.path.join(scratch, f"figures {i}"))
        source = page_text.source
        for title in ("Saving against payback", "Your bills against the model"):
            at = source.find(f"<title>{title}</title>")
            if at < 0:
                check(title != "Your bills against the model" or "--bills" not in options[0],
                      f"{name}: no chart {title}")
                continue
            chart = source[at:source.index("</svg>", at)]
            for axis, anchor in (("across", "middle"), ("up", "end")):
                ticks = [(float(x), float(y), t) for x, y, t in re.findall(
                    rf'<text x="([\d.]+)" y="([\d.]+)" text-anchor="{anchor}">([\d.]+)</text>',
                    chart)]
                values = [float(t) for *_, t in ticks]
                check(len(values) >= 3 and values[0] == 0.0,
                      f"{name}: {title} {axis} is labelled {values}")
                if len(values) < 3:
                    continue
                step = values[1]
                power = 10.0 ** math.floor(math.log10(step) + 1e-9)
                check(any(abs(step - m * power) < 1e-9 * step for m in (1, 2, 5))
                      and all(abs(v - k * step) < 1e-9 * step for k, v in enumerate(values))
                      and len(values) <= 11,
                      f"{name}: {title} {axis} is ticked {values}")
                check([t for *_, t in ticks] == [f"{k * step:g}" for k in range(len(values))],
                      f"{name}: {title} {axis} is labelled {[t for *_, t in ticks]}")
                boxes = []
                for x, y, t in ticks:
                    w = 13 * (0.64 * len(t.replace(".", "")) + 0.32 * t.count("."))
                    left = x - w / 2 if anchor == "middle" else x - w
                    boxes.append((left, y - 13, left + w, y + 3))
                    check(left >= 0, f"{name}: {title}'s label {t} starts at {left:.1f}")
                for a, b in zip(boxes, boxes[1:]):
                    check(not (a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]),
                          f"{name}: {title}'s labels {axis} {a} and {b} meet")


# Ranged pages, for the tornado of what moves the cost.
TORNADOES = {
    "ranged": ["--ranges"],
    "calibrated, ranged": ["--ranges", "--bills=" + BILLS],
    "a heat pump, ranged": ["--ranges", HEAT_PUMP, "--prices=us-2022"],
}


def check_tornado(scratch):
    """What moves the cost: its dollar axis ticked as the other charts are,
    by the finest step of 1, 2 or 5 times a power of ten past $1 that makes
    at most ten steps over the costs and the point figure with its labels
    (written as the page writes dollars, 0.64 em a figure and the dollar
    sign, 0.32 a comma, in 13-unit type) 6 units apart and inside the chart;
    the centre line at the point figure; each bar from the cost at one end
    of its answer's range to the cost at the other, as the table below
    gives them, its ends labelled with the answer's value there."""
    def width_of(text):
        return 13 * (0.64 * len(text.replace(",", "")) + 0.32 * text.count(","))

    for i, (name, options) in enumerate(TORNADOES.items()):
        page_text(options, os.path.join(scratch, f"tornado {i}"))
        source = page_text.source
        at = source.find("<title>What moves the cost</title>")
        check(at >= 0, f"{name}: no chart of what moves the cost")
        if at < 0:
            continue
        chart = source[at:source.index("</svg>", at)]
        width = float(re.search(r'viewBox="0 0 ([\d.]+) ',
                                source[source.rindex("<svg", 0, at):at]).group(1))
        point = dollars_of(re.search(r"<title>Home heating audit: (\$[\d,]+)", source).group(1))
        rows = re.findall(r'<tr data-item="(\d+)"[^>]*><th scope="row">[^<]*</th>'
                          r'<td class="nb">(\S+) to (\S+)</td><td class="n">([^<]*)</td>'
                          r'<td class="n">([^<]*)</td>', source[at:])
        costs = [dollars_of(c) for *_, low, high in rows for c in (low, high)] + [point]
        ticks = [(float(x), html.unescape(t)) for x, _, t in re.findall(
            r'<text x="([\d.]+)" y="([\d.]+)" text-anchor="middle">(\$[^<]*)</text>', chart)
            if not t.endswith("the point figure")]
        values = [dollars_of(t) for _, t in ticks]
        check(len(values) >= 2, f"{name}: the tornado's axis is labelled {values}")
        if len(values) < 2 or not rows:
            continue
        step = values[1] - values[0]
        check(re.fullmatch(r"[125]0*", f"{step:.0f}") and len(values) <= 11 and
              values == [values[0] + k * step for k in range(len(values))],
              f"{name}: the tornado's axis is ticked {values}")
        check(values[0] <= min(costs) < values[0] + step and
              values[-2] < max(costs) <= values[-1],
              f"{name}: the tornado's axis {values} for costs {min(costs)} to {max(costs)}")
        check([t for _, t in ticks] == [f"${v:,.0f}" for v in values],
              f"{name}: the tornado's axis is labelled {[t for _, t in ticks]}")
        apart = ticks[1][0] - ticks[0][0]
        widest = max(width_of(t) for _, t in ticks)
        check(apart >= widest + 6 - 0.2, f"{name}: the tornado's labels {ticks} meet")
        # the finer step before it would have had too many steps or labels that meet
        finer = step / 2.5 if f"{step:.0f}".startswith("5") else step / 2
        if finer >= 1:
            first = math.floor(min(costs) / finer + 1e-9) * finer
            last = max(math.ceil(max(costs) / finer - 1e-9) * finer, first + finer)
            labels = max(width_of(f"${v:,.0f}") for v in (first, last))
            plot = ticks[-1][0] - ticks[0][0]
            check((last - first) / finer > 10 + 1e-9 or
                  plot * finer / (last - first) < labels + 6,
                  f"{name}: the tornado is ticked by {step} where {finer} would do")
        for x, t in ticks:
            check(x - width_of(t) / 2 >= 0 and x + width_of(t) / 2 <= width,
                  f"{name}: the tornado's label {t} runs out of the chart")
        x_of = lambda v: ticks[0][0] + (v - values[0]) / (values[-1] - values[0]) * (
            ticks[-1][0] - ticks[0][0])
        dollar = (ticks[-1][0] - ticks[0][0]) / (values[-1] - values[0])
        line = re.search(r'<line class="point" x1="([\d.]+)"', chart)
        check(line is not None and abs(float(line.group(1)) - x_of(point)) <= 0.6 * dollar + 0.1,
              f"{name}: the centre line is not at the point figure ${point:,.0f}")
        check(f">${point:,.0f}, the point figure</text>" in chart,
              f"{name}: the centre line is not labelled ${point:,.0f}")
        bars = re.findall(r'<rect class="ideal" x="([\d.]+)" y="[\d.]+" width="([\d.]+)" '
                          r'height="14" data-item="(\d+)"></rect><text class="end" '
                          r'x="([\d.]+)" y="[\d.]+" text-anchor="end">([^<]*)</text>'
                          r'<text class="end" x="([\d.]+)" y="[\d.]+">([^<]*)</text>', chart)
        check([b[2] for b in bars] == [r[0] for r in rows],
              f"{name}: the tornado's bars {[b[2] for b in bars]} for the rows {rows}")
        for (x, w, item, lx, lv, rx, rv), (_, lower, upper, low, high) in zip(bars, rows):
            x, w = float(x), float(w)
            ends = sorted([(dollars_of(low), lower), (dollars_of(high), upper)])
            check(abs(x - x_of(ends[0][0])) <= 0.6 * dollar + 0.1 and
                  abs(x + w - x_of(ends[1][0])) <= 0.6 * dollar + 0.1 + 1.0,
                  f"{name}: answer {item}'s bar {x}..{x + w} is not at {ends}")
            check(((lv, rv) == (ends[0][1], ends[1][1]) or ends[0][0] == ends[1][0]) and
                  abs(float(lx) - (x - 4)) < 0.11 and abs(float(rx) - (x + w + 4)) < 0.11,
                  f"{name}: answer {item}'s bar is labelled {lv} at {lx} and {rv} at {rx} "
                  f"for {ends}")


with tempfile.TemporaryDirectory() as scratch:
    counts = {name: run(name, typed, os.path.join(scratch, str(i)))
              for i, (name, typed) in enumerate(HOUSES.items())}
    check(counts["every measure"] >= 6, f"every measure: only {counts['every measure']}")
    check_headings(scratch)
    check_ledger(scratch)
    check_plan_chart(scratch)
    check_figure_ticks(scratch)
    check_tornado(scratch)

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print("page: all passed for", ", ".join(HOUSES))
