"""The web page of the audit, read back with an HTML parser: its figures are
the text report's, its bars are to scale, its measures in their order, and
it loads nothing from outside the file.

usage: page_test.py PROGRAM
"""
import html.parser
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
        self.bars = []          # (width, kj, class)
        self.scale = None
        self.table_cells = []   # texts of the loss table's cells, row by row
        self._in = []
        self._measure = None
        self._loss_row = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.tags.append((tag, a))
        self._in.append(tag)
        if tag == "svg" and "data-scale" in a:
            self.scale = float(a["data-scale"])
        if tag == "rect" and "data-kj" in a:
            self.bars.append((float(a["width"]), float(a["data-kj"]), a.get("class")))
        if tag == "article":
            self._measure = [a["data-measure"], "", ""]
            self.measures.append(self._measure)
        if tag == "table" and "losses" in a.get("class", ""):
            self._loss_row = []
        if tag == "tr" and self._loss_row is not None:
            self._loss_row = []
            self.table_cells.append(self._loss_row)

    def handle_endtag(self, tag):
        while self._in and self._in.pop() != tag:
            pass
        if tag == "article":
            self._measure = None
        if tag == "table":
            self._loss_row = None

    def handle_data(self, data):
        if self._measure is not None and self._in and self._in[-1] == "h3":
            self._measure[1] += data
        elif self._measure is not None and "p" in self._in:
            self._measure[2] = " ".join((self._measure[2] + data).split(" "))
        text = " ".join(data.split())
        if not text:
            return
        self.texts.append(text)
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

    # the heading figures and the climate, as the report rounds them
    cost = re.search(r"calculated to be\nabout \$(-?\d+)\.", report).group(1)
    integrity = re.search(r"was found to\nbe (-?\d+) percent", report).group(1)
    check(f"Seasonal heating cost ${cost}" in text, f"{name}: heading cost is not ${cost}")
    check(f"Insulation integrity {integrity} percent" in text,
          f"{name}: heading integrity is not {integrity}")
    for label, pattern in (("Adjusted degree days", r"adjusted degree days: \t(\S+)"),
                           ("Fuel cost, dollars per kilojoule", r"per kilojoule: \t(\S+)"),
                           ("Total usage, kilojoules", r"kilojoules: \t\t(\S+)")):
        figure = re.search(pattern, report).group(1)
        check(f"{label} {figure}" in text, f"{name}: {label} is not {figure}")

    # the loss table: the report's rows and figures
    table = [re.match(r"(.+?)\t+(\S+)\t\t(\S+)", line).groups()
             for line in report.splitlines()
             if re.match(r"(yearly usage|through the \w+|infiltration)\t", line)]
    shown = [row for row in page.table_cells if len(row) == 5]
    check([(r[0], r[1], r[3]) for r in shown] == [tuple(t) for t in table],
          f"{name}: loss table {shown} is not the report's {table}")

    # each bar in proportion to its figure, on one scale from zero
    check(len(page.bars) == 10, f"{name}: {len(page.bars)} bars")
    bar_figures = [(r[1], r[3]) for r in shown[1:]]
    for i, (width, kj, kind) in enumerate(page.bars):
        expected = max(kj, 0.0) * page.scale
        check(abs(width - expected) <= 1.0, f"{name}: bar {i} is {width} long for {kj} kJ")
        check(f"{kj:.4E}" == bar_figures[i // 2][i % 2], f"{name}: bar {i} is not the table's")
        check(kind == ("ideal" if i % 2 == 0 else "actual"), f"{name}: bar {i} is {kind}")

    # each bar's label: its figure as the table has it and its share of the
    # house's yearly usage rounded as the report rounds percentages, to a
    # whole number; the usage is known to the report's five or six figures,
    # so a share within that of a half may round either way
    usage = {"ideal": float(table[0][1]), "actual": float(re.search(
        r"total usage in kilojoules: \t\t(\S+)", report).group(1))}
    chart = re.search(r'<svg viewBox="0 0 (\d+) (\d+)" role="img" data-scale', source)
    chart_width = float(chart.group(1))
    labelled = re.findall(r'<rect class="(ideal|actual)" x="([-\d.]+)" y="[-\d.]+" '
                          r'width="([-\d.]+)" height="[-\d.]+" data-kj="([^"]+)"></rect>'
                          r'<text x="([-\d.]+)" y="[-\d.]+">([^<]*)</text>', source)
    check(len(labelled) == len(page.bars), f"{name}: {len(labelled)} labelled bars")
    for i, (kind, x, width, kj, text_x, label) in enumerate(labelled):
        x, width, kj, text_x = float(x), float(width), float(kj), float(text_x)
        exact = 100.0 * kj / usage[kind]
        shares = {f"{exact * (1 - 2e-5):.0f}", f"{exact * (1 + 2e-5):.0f}", f"{exact:.0f}"}
        shares = {"0" if s == "-0" else s for s in shares}
        check(label in {f"{kj:.4E} kJ, {s}%" for s in shares},
              f"{name}: bar {i} says {label!r}, its share is {exact:.3f} percent")
        # inside the chart: the bar, and its label after it in 13-pixel digits
        # of at most 0.6 em each
        check(x >= 0 and x + width <= chart_width, f"{name}: bar {i} ends at {x + width}")
        check(text_x >= x + width and text_x + 0.6 * 13 * len(label) <= chart_width,
              f"{name}: the label of bar {i} runs from {text_x} past {chart_width}")
    for row, (ideal_kj, actual_kj) in zip(shown[1:], zip(*[iter(page.bars)] * 2)):
        for cell, (_, kj, kind) in ((row[2], ideal_kj), (row[4], actual_kj)):
            exact = 100.0 * kj / usage[kind]
            check(cell in {f"{exact * (1 - 2e-5):.0f}%", f"{exact * (1 + 2e-5):.0f}%"},
                  f"{name}: the table's share {cell} of {row[0]} is not {exact:.3f} rounded")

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


with tempfile.TemporaryDirectory() as scratch:
    counts = {name: run(name, typed, os.path.join(scratch, str(i)))
              for i, (name, typed) in enumerate(HOUSES.items())}
    check(counts["every measure"] >= 6, f"every measure: only {counts['every measure']}")

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print("page: all passed for", ", ".join(HOUSES))
