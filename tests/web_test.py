"""The browser file in Debian's chromium, driven by chromedriver: answers and
prices typed into its fields give the report the program writes for them,
byte for byte; bad entries are named beside their fields at once and the
results say they are out of date; the link of an audit reproduces it and a
link carrying markup shows it as text; the file asks the network for nothing;
screenshots at both widths, of the top and of the results, go to OUTDIR;
the page the file downloads with its ranges is the program's --html page
with --ranges.
With --accessibility, alone: axe-core finds no WCAG 2.1 AA violation in the
file nor in the page of --html, with and without --ranges, at 1280 and 360
pixels.

usage: web_test.py WEB_FILE PROGRAM OUTDIR [--accessibility AXE_SCRIPT]
Exits 77 (skipped) when selenium, chromium or chromedriver is missing, and
with --accessibility when AXE_SCRIPT (npm ci --prefix web) is.
"""
import collections
import html
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

WEB_FILE, PROGRAM, OUTDIR = (os.path.abspath(a) for a in sys.argv[1:4])
ACCESSIBILITY = sys.argv[4:5] == ["--accessibility"]
AXE = sys.argv[5] if ACCESSIBILITY and len(sys.argv) > 5 else ""
SKIP = 77
if ACCESSIBILITY and not os.path.exists(AXE):
    print(f"skipped: axe-core is not installed ({AXE or 'no script named'}; npm ci --prefix web "
          "installs it): the accessibility check is not made")
    sys.exit(SKIP)

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.support.ui import Select
except ImportError:
    print("python3-selenium is not installed: the browser tests are skipped")
    sys.exit(SKIP)
BROWSER = os.environ.get("CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
DRIVER = shutil.which("chromedriver") or (
    "/usr/bin/chromedriver" if os.path.exists("/usr/bin/chromedriver") else None)
if not BROWSER or not DRIVER:
    print("chromium or chromedriver is not installed: the browser tests are skipped")
    sys.exit(SKIP)

FIELDS = ["daytime_temp", "nighttime_temp", "attic_insulation_inches", "wall_insulation_inches",
          "storm_window_percent", "unheated_rooms", "fuel_type", "heat_type", "furnace_age",
          "last_tune_up", "drafts", "window_coverage", "square_feet", "wall_material",
          "basement_type", "story_height", "heating_zone"]
CODED = {"fuel_type", "heat_type", "furnace_age", "last_tune_up", "drafts", "window_coverage",
         "wall_material", "basement_type", "heating_zone"}
SCREENS = [FIELDS[0:6], FIELDS[6:12], FIELDS[12:17]]
DEFAULTS = dict(zip(FIELDS, "65 55 6 3 99 0 2 2 1 2 2 2 2500 1 2 2.5 2".split()))
MEASURES = ["attic_insulation", "wall_insulation", "storm_windows", "floor_insulation",
            "caulk_and_seal", "furnace_tune", "setback_temp"]
PRICE_OPTIONS = {"gas_price": "--gas-price", "electricity_price": "--electricity-price",
                 "oil_price": "--oil-price"}
SYSTEMS = ["furnace_replacement", "boiler_replacement", "heat_pump"]
PRICE_OPTIONS.update({m + "_cost": "--measure-cost=" + m for m in MEASURES + SYSTEMS})
LIFETIMES = [m + "_lifetime" for m in MEASURES]
ECONOMICS = ["discount_rate", "escalation"] + LIFETIMES
# the new heating system's items, in a group of their own
SYSTEM_ITEMS = [m + "_lifetime" for m in SYSTEMS] + [
    "furnace_afue", "heat_pump_cop47", "heat_pump_cop17", "heat_pump_cop5", "heat_pump_capacity5",
    "heat_pump_sizing", "heat_pump_lockout"]
# the rebates' group: the income band, then a rebate typed for each measure
REBATES = [m + "_rebate" for m in MEASURES + SYSTEMS]
# each price's range in its quoted unit, as the library has it
PRICE_RANGES = {"gas_price": (0.01, 100), "electricity_price": (0.001, 10),
                "oil_price": (0.01, 100), "attic_insulation_cost": (0.01, 100),
                "wall_insulation_cost": (0.01, 100), "storm_windows_cost": (1, 10000),
                "floor_insulation_cost": (0.01, 100), "caulk_and_seal_cost": (1, 100000),
                "furnace_tune_cost": (1, 100000), "setback_temp_cost": (1, 100000),
                "furnace_replacement_cost": (1, 100000), "boiler_replacement_cost": (1, 100000),
                "heat_pump_cost": (1, 100000)}

# Houses that differ where the audit differs, as typed: each fuel, each
# furnace, the coldest and the warmest zone, closed rooms, fractions that are
# taken toward zero, a story height of 4.5, bounds, and prices of every kind.
CONTRASTS = [
    ("default", {}, {}),
    ("every measure", {"daytime_temp": "75", "nighttime_temp": "75", "attic_insulation_inches": "0",
                       "wall_insulation_inches": "0", "storm_window_percent": "0",
                       "last_tune_up": "1", "drafts": "4", "window_coverage": "3",
                       "square_feet": "3000"}, {}),
    ("electric in brick", {"fuel_type": "3", "heat_type": "4", "wall_material": "2",
                           "heating_zone": "5"}, {"electricity_price": "0.17"}),
    ("oil, cold, closed rooms", {"unheated_rooms": "3", "fuel_type": "4", "heat_type": "5",
                                 "furnace_age": "3", "square_feet": "1500",
                                 "story_height": "1", "heating_zone": "1"},
     {"oil_price": "3.85", "furnace_tune_cost": "150"}),
    ("no cost fuel, bounds", {"daytime_temp": "100", "nighttime_temp": "40",
                              "attic_insulation_inches": "18", "storm_window_percent": "99",
                              "fuel_type": "1", "heat_type": "1", "square_feet": "30000",
                              "story_height": "4.5", "heating_zone": "6"}, {}),
    ("fractions", {"daytime_temp": "68.9", "attic_insulation_inches": "7.99",
                   "square_feet": "1999.5", "story_height": "1.75", "basement_type": "1"},
     {"gas_price": "1.45", "attic_insulation_cost": "1.2", "storm_windows_cost": "350",
      "setback_temp_cost": "120"}),
    ("small warm house", {"square_feet": "100", "heating_zone": "6", "nighttime_temp": "65",
                          "drafts": "1"}, {"gas_price": "0.01", "caulk_and_seal_cost": "1"}),
]

# Houses the audit turns down, with what is wrong: each kind of failure.
INVALID = [
    ("too hot", {"daytime_temp": "200"}, {}),
    ("three out of range", {"nighttime_temp": "39", "storm_window_percent": "100",
                            "story_height": "5"}, {}),
    ("closed rooms take the house", {"unheated_rooms": "6", "square_feet": "700"}, {}),
    ("negative", {"attic_insulation_inches": "-3.7", "square_feet": "99"}, {}),
    ("tiny story", {"story_height": "0.9"}, {}),
    # the program stops at the first bad price, so one each
    ("gas below its range", {}, {"gas_price": "-1"}),
    ("costly storm windows", {}, {"storm_windows_cost": "20000"}),
    ("dear electricity", {}, {"electricity_price": "11"}),
]

# Texts that the file must read as the program does, typed and in a link:
# beside a tie of two floats, where a double read first would round the other
# way (99.99999 square feet are out of range, 100.99999 degrees are not);
# long ones, and a price of 64 characters.
NUMBER_TEXTS = [
    ({"square_feet": "99.99999618530273"}, {}),
    ({"daytime_temp": "100.99999618530273"}, {}),
    ({"daytime_temp": "65." + "0" * 300 + "1"}, {}),
    ({"square_feet": "0." + "0" * 1500000 + "18e1500004"}, {}),
    ({}, {"gas_price": "1.45" + "0" * 60}),
    ({}, {"oil_price": "3." + "0" * 400 + "1e-0"}),
]

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, flush=True)


def program_run(answers, prices, work, hpxml=None):
    """The program's report and standard error for a house, as typed; with
    `hpxml`, its HPXML document written there too."""
    typed = ""
    for screen in SCREENS:
        for field in screen:
            if field in answers:
                typed += f"{FIELDS.index(field) + 1} {answers[field]}\n"
        typed += "C\n"
    options = []
    for field, value in prices.items():
        option = PRICE_OPTIONS[field]
        options.append(f"{option}={value}")
    report = os.path.join(work, "report.txt")
    if os.path.exists(report):
        os.remove(report)
    if hpxml is not None:
        options.append(f"--hpxml-out={hpxml}")
    done = subprocess.run([PROGRAM, "-o", report] + options, input=typed.encode(), cwd=work,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    text = open(report, "rb").read() if done.returncode == 0 else None
    return text, done.stderr.decode()


def random_house(rng):
    answers = {}
    ranges = {"daytime_temp": (40, 100), "nighttime_temp": (40, 100),
              "attic_insulation_inches": (0, 18), "wall_insulation_inches": (0, 6),
              "storm_window_percent": (0, 99), "unheated_rooms": (0, 6), "fuel_type": (1, 4),
              "heat_type": (1, 5), "furnace_age": (1, 3), "last_tune_up": (1, 2),
              "drafts": (1, 4), "window_coverage": (1, 3), "square_feet": (100, 30000),
              "wall_material": (1, 3), "basement_type": (1, 2), "heating_zone": (1, 6)}
    for field, (low, high) in ranges.items():
        value = rng.randint(low, high)
        if field not in CODED and rng.random() < 0.2 and value < high:
            answers[field] = f"{value}.{rng.randint(1, 9)}"  # taken toward zero
        else:
            answers[field] = str(value)
    rooms = int(float(answers["unheated_rooms"]))
    if int(float(answers["square_feet"])) <= 120 * rooms:
        answers["square_feet"] = str(120 * rooms + rng.randint(1, 2000))
    answers["story_height"] = f"{rng.randint(10, 49) / 10:g}"
    prices = {}
    for field, (low, high) in PRICE_RANGES.items():
        if rng.random() < 0.3:
            prices[field] = f"{rng.uniform(low, min(high, low * 400)):.3g}"
    return answers, prices


def start_browser(downloads, profile):
    options = webdriver.ChromeOptions()
    options.binary_location = BROWSER
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--hide-scrollbars"):
        options.add_argument(flag)
    options.add_argument("--user-data-dir=" + profile)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # the browser will not start as root with it
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL", "performance": "ALL"})
    driver = webdriver.Chrome(service=Service(DRIVER), options=options)
    driver.execute_cdp_cmd("Page.setDownloadBehavior",
                           {"behavior": "allow", "downloadPath": downloads})
    return driver


def open_file(driver, fragment=""):
    driver.get("about:blank")
    driver.get("file://" + WEB_FILE + fragment)
    for _ in range(200):
        if driver.execute_script("return !!(window.thermoptTimings && "
                                 "window.thermoptTimings.first)"):
            return
        time.sleep(0.02)
    raise RuntimeError("the browser file did not show its first results")


def type_into(driver, field, value):
    """Types a value as a user does: a choice picked, or the field cleared and typed."""
    prefix = "p-" if field in PRICE_OPTIONS else "a-"
    control = driver.find_element(By.ID, prefix + field)
    if control.tag_name == "select":
        Select(control).select_by_value(value)
    else:
        control.clear()
        control.send_keys(value)


SET_FIELDS = """
const values = arguments[0];
for (const [name, value] of Object.entries(values)) {
  const control = document.getElementById(name);
  control.value = value;
  control.dispatchEvent(new Event(control.tagName === 'SELECT' ? 'change' : 'input'));
}"""


def set_house(driver, answers, prices, typed):
    if not typed:
        # every field at once: the answers given, and each price given or
        # left empty (its default)
        values = {"a-" + f: answers.get(f, DEFAULTS[f]) for f in FIELDS}
        values.update({"p-" + f: prices.get(f, "") for f in PRICE_OPTIONS})
        driver.execute_script(SET_FIELDS, values)
        return
    driver.find_element(By.ID, "start-again").click()
    for field, value in answers.items():
        type_into(driver, field, value)
    if prices and not driver.execute_script(
            "return document.querySelector('details.prices').open"):
        driver.find_element(By.CSS_SELECTOR, "details.prices > summary").click()
    for field, value in prices.items():
        type_into(driver, field, value)


DOWNLOAD_WAIT = 60  # seconds: a busy machine can take its time
# Chromium takes a burst of at most ten downloads from one page within a
# second and drops the clicks beyond them without a word (the page cannot
# tell), so the clicks are paced as a person's are: never an eleventh within
# a second and a half of the tenth before it, the half second for the time a
# click takes to reach the browser on a busy machine. Unpaced, every
# eleventh download of a quick series is lost, the test's "waited 60 s for
# the download" of a house that had nothing wrong with it.
BURST_DOWNLOADS, BURST_SECONDS = 10, 1.5
download_clicks = collections.deque(maxlen=BURST_DOWNLOADS)


def paced_click(control):
    if len(download_clicks) == BURST_DOWNLOADS:
        wait = download_clicks[0] + BURST_SECONDS - time.monotonic()
        if wait > 0:
            time.sleep(wait)
    control.click()
    download_clicks.append(time.monotonic())


def download_report(driver, downloads, button="download-report", name="printout.txt"):
    """The report (or what `button` downloads as `name`) the file downloads:
    awaited as the file itself, whole, for up to DOWNLOAD_WAIT seconds; None,
    said so, where it never comes."""
    target = os.path.join(downloads, name)
    if os.path.exists(target):
        os.remove(target)
    paced_click(driver.find_element(By.ID, button))
    deadline = time.monotonic() + DOWNLOAD_WAIT
    while time.monotonic() < deadline:
        if os.path.exists(target) and not os.path.exists(target + ".crdownload"):
            data = open(target, "rb").read()
            if data:
                os.remove(target)
                return data
        time.sleep(0.005)
    print(f"waited {DOWNLOAD_WAIT} s for the download {target} (whole, no .crdownload beside "
          f"it) in vain; the folder holds {sorted(os.listdir(downloads))}", flush=True)
    return None


def downloads_off(driver):
    """Whether every way out of the file is off: both downloads, print, the link."""
    return driver.execute_script(
        "return ['download-report', 'download-page', 'download-hpxml', 'print'].every("
        "id => document.getElementById(id).disabled) &&"
        " document.getElementById('link').getAttribute('aria-disabled') === 'true'")


def shown_messages(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('.field')).map("
        "f => [f.id.slice(2), f.querySelector('.message').textContent])")


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a.splitlines(), b.splitlines())):
        if x != y:
            return f"line {i + 1}: browser {x!r}, program {y!r}"
    return "lengths differ"


def compare_reports(driver, downloads, work, name, answers, prices, typed):
    set_house(driver, answers, prices, typed)
    expected, errors = program_run(answers, prices, work)
    if expected is None:
        check(False, f"{name}: the program turned the house down: {errors}")
        return
    got = download_report(driver, downloads)
    if got != expected:
        detail = first_difference(got.decode(), expected.decode()) if got else "no download"
        check(False, f"{name}: the report differs from the program's ({detail}); "
                     f"answers {answers}, prices {prices}")
    if typed:
        # the HPXML document, the program's but for the moment it is made
        hpxml = os.path.join(work, "audit.xml")
        program_run(answers, prices, work, hpxml)
        created = re.compile(rb"<CreatedDateAndTime>[^<]*</CreatedDateAndTime>")
        expected = created.sub(b"", open(hpxml, "rb").read())
        got = download_report(driver, downloads, "download-hpxml", "audit.xml")
        got = created.sub(b"", got) if got else None
        if got != expected:
            detail = first_difference(got.decode(), expected.decode()) if got else "no download"
            check(False, f"{name}: the HPXML document differs from the program's ({detail})")


def compare_failures(driver, work, name, answers, prices):
    set_house(driver, answers, prices, True)
    _, errors = program_run(answers, prices, work)
    expected = [line for line in errors.splitlines() if line.startswith("thermopt: ")]
    shown = shown_messages(driver)
    messages = []
    for _, text in shown:
        for m in filter(None, text.split("; ")):
            if m not in messages:
                messages.append(m)
    # the program names a bad price by its option first
    check(len(messages) == len(expected) and
          all(any(e.endswith(": " + m) or e == "thermopt: " + m for e in expected)
              for m in messages),
          f"{name}: the browser shows {messages}, the program says {expected}")
    status = driver.find_element(By.ID, "status").text
    check("out of date" in status, f"{name}: the results are not marked out of date: {status}")
    check(downloads_off(driver), f"{name}: the results can still be downloaded or linked")
    return dict(shown)


PLAN_SECTION = """
const heading = Array.from(document.querySelectorAll('#results h2'))
    .find(h => h.textContent === 'Work plan');
return heading ? heading.parentElement.textContent : null;
"""


def program_plan(answers, economics, work):
    """The text of the work plan section of the program's page for a house."""
    typed = ""
    for screen in SCREENS:
        for field in screen:
            if field in answers:
                typed += f"{FIELDS.index(field) + 1} {answers[field]}\n"
        typed += "C\n"
    options = []
    for field, value in economics.items():
        if field.endswith("_lifetime"):
            options.append(f"--lifetime={field[:-len('_lifetime')]}={value}")
        else:
            options.append(f"--{field.replace('_', '-')}={value}")
    page = os.path.join(work, "plan.html")
    subprocess.run([PROGRAM, "-o", os.path.join(work, "report.txt"), "--html", page] + options,
                   input=typed.encode(), cwd=work, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    text = open(page, encoding="utf-8").read()
    start = text.index("<section><h2>Work plan</h2>")
    section = text[start:text.index("</section>", start)]
    return html.unescape(re.sub(r"<[^>]*>", "", section))


def check_plans(driver, work):
    """Random houses with economics typed into the closed group beside the
    prices: the browser prints the work plan the program's page prints."""
    rng = random.Random(22)
    for i in range(int(os.environ.get("THERMOPT_WEB_PLANS", "20"))):
        answers, _ = random_house(rng)
        economics = {}
        if i % 2:
            economics["discount_rate"] = str(rng.randint(0, 80) / 4)
            economics["escalation"] = str(rng.randint(-40, 40) / 4)
            economics[rng.choice(LIFETIMES)] = str(rng.randint(1, 50))
        values = {"a-" + f: answers.get(f, DEFAULTS[f]) for f in FIELDS}
        values.update({"p-" + f: "" for f in PRICE_OPTIONS})
        values.update({"e-" + f: economics.get(f, "") for f in ECONOMICS})
        driver.execute_script(SET_FIELDS, values)
        if not driver.execute_script("return window.thermoptTimings.valid"):
            continue
        got = driver.execute_script(PLAN_SECTION)
        want = program_plan(answers, economics, work)
        check(got == want, f"plan {i}: the browser's work plan differs from the program's; "
                           f"answers {answers}, economics {economics}")
    # a house whose losses add up to no heating need: the results say so
    warm = dict(DEFAULTS, daytime_temp="56", nighttime_temp="50", attic_insulation_inches="18",
                wall_insulation_inches="1", storm_window_percent="72", heat_type="3",
                furnace_age="3", drafts="4", square_feet="4552", story_height="1",
                heating_zone="6")
    values = {"a-" + f: warm[f] for f in FIELDS}
    values.update({"e-" + f: "" for f in ECONOMICS})
    driver.execute_script(SET_FIELDS, values)
    shown = driver.execute_script("return document.getElementById('results').textContent")
    check("the model finds no heating need for this house; its costs and paybacks are not "
          "meaningful" in shown and "There is no work plan" in shown,
          "a house with no heating need is not flagged in the browser")
    # an economic entry out of its range is named beside it, in the library's words
    values = {"a-" + f: DEFAULTS[f] for f in FIELDS}
    values.update({"e-" + f: "" for f in ECONOMICS})
    values["e-discount_rate"] = "25"
    values["e-furnace_tune_lifetime"] = "2.5"
    # and a rebate out of its range, or no number
    values["b-heat_pump_rebate"] = "-5"
    values["b-attic_insulation_rebate"] = "lots"
    driver.execute_script(SET_FIELDS, values)
    shown = dict(shown_messages(driver))
    check(shown.get("discount_rate") == "discount rate: 25 percent a year is outside 0 to 20"
          and shown.get("furnace_tune_lifetime") ==
          "lifetime of a furnace tune-up: 2.5 years is not a whole number"
          and shown.get("heat_pump_rebate") ==
          "rebate for a cold-climate heat pump: -5 dollars is outside 0 to 1000000"
          and shown.get("attic_insulation_rebate") ==
          "rebate for attic insulation: \u201clots\u201d is not a number"
          and not driver.execute_script("return window.thermoptTimings.valid"),
          f"economics and rebates out of range are not named: {shown}")
    driver.execute_script(SET_FIELDS, {"b-heat_pump_rebate": "", "b-attic_insulation_rebate": ""})


DEFAULT_RANGES_SCRIPT = """
return Object.fromEntries(Array.from(document.querySelectorAll('#survey input[id^="r-"]'))
                          .map(i => [i.id.slice(2), i.value]));"""
DEFAULTS_RANGES = {}

RANGES_SHOWN = """
const p = document.querySelector('#results section.ranges p[data-draws]');
if (!p) return null;
const shares = {};
document.querySelectorAll('#results section.ranges li[data-share]').forEach(function (li) {
  shares[li.dataset.measure] = li.dataset.share;
});
return {draws: p.dataset.draws, p10: p.dataset.costP10, p50: p.dataset.costP50,
        p90: p.dataset.costP90, shares: shares,
        swings: document.querySelectorAll('#results section.ranges tr[data-item]').length,
        tornado: !!document.querySelector('#results section.ranges svg title')};"""


def close(a, b):
    return abs(a - b) <= 1e-12 * max(abs(a), abs(b))


def check_ranges(driver, work):
    """Random houses: the browser's ranges over 1,000 draws at the default
    uncertainties are the program's (the batch's --ranges), to 1e-12."""
    DEFAULTS_RANGES.update(driver.execute_script(DEFAULT_RANGES_SCRIPT))
    check(DEFAULTS_RANGES.get("attic_insulation_inches") == "-2:+2" and
          DEFAULTS_RANGES.get("square_feet") == "-10%:+10%" and
          DEFAULTS_RANGES.get("fuel_type") == "exact", f"default ranges {DEFAULTS_RANGES}")
    rng = random.Random(24)
    houses, shown = [], []
    for _ in range(int(os.environ.get("THERMOPT_WEB_RANGES", "100"))):
        answers, _ = random_house(rng)
        values = {"a-" + f: answers.get(f, DEFAULTS[f]) for f in FIELDS}
        values.update({"p-" + f: "" for f in PRICE_OPTIONS})
        values.update({"e-" + f: "" for f in ECONOMICS})
        driver.execute_script(SET_FIELDS, values)
        if not driver.execute_script("return window.thermoptTimings.valid"):
            continue
        houses.append(answers)
        shown.append(driver.execute_script(RANGES_SHOWN))
    path = os.path.join(work, "ranged.csv")
    with open(path, "w", encoding="utf-8") as f:
        f.write(",".join(FIELDS) + "\n")
        for answers in houses:
            f.write(",".join(answers.get(field, DEFAULTS[field]) for field in FIELDS) + "\n")
    run = subprocess.run([PROGRAM, "--batch", path, "--ranges", "--format=jsonl"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    rows = [json.loads(line) for line in run.stdout.decode().splitlines()]
    check(len(rows) == len(houses) > 50, f"ranges: {len(rows)} rows for {len(houses)} houses")
    for i, (row, got) in enumerate(zip(rows, shown)):
        name = f"ranges of house {i} ({houses[i]})"
        if row["status"] != "ok" or row["seasonal_cost_dollars_p50"] is None:
            check(got is None, f"{name}: ranges shown for a house the program has none for")
            continue
        check(got is not None and got["draws"] == "1000" and got["tornado"] and got["swings"] > 0,
              f"{name}: no ranges section with its chart: {got}")
        if got is None:
            continue
        for p in ("p10", "p50", "p90"):
            check(close(float(got[p]), row["seasonal_cost_dollars_" + p]),
                  f"{name}: seasonal cost {p} {got[p]} against {row['seasonal_cost_dollars_' + p]}")
        for measure, share in got["shares"].items():
            check(close(float(share), row[measure + "_recommended_share"]),
                  f"{name}: {measure} recommended in {share} against "
                  f"{row[measure + '_recommended_share']}")
    # ranges typed beside the answers: those of the batch's --range and a
    # row's own values; a range that does not hold its answer, or is no
    # range, named beside it in the library's words
    values = {"a-" + f: DEFAULTS[f] for f in FIELDS}
    values.update({"p-" + f: "" for f in PRICE_OPTIONS})
    values.update({"e-" + f: "" for f in ECONOMICS})
    values.update({"r-square_feet": "exact", "r-attic_insulation_inches": "0:18",
                   "r-drafts": "-1:+2"})
    driver.execute_script(SET_FIELDS, values)
    got = driver.execute_script(RANGES_SHOWN)
    path = os.path.join(work, "typed.csv")
    with open(path, "w", encoding="utf-8") as f:
        f.write("attic_insulation_inches_low,attic_insulation_inches_high\n0,18\n")
    run = subprocess.run([PROGRAM, "--batch", path, "--ranges", "--format=jsonl",
                          "--range=square_feet=exact", "--range=drafts=-1:+2"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    row = json.loads(run.stdout.decode())
    check(got is not None and all(close(float(got[p]), row["seasonal_cost_dollars_" + p])
                                  for p in ("p10", "p50", "p90")),
          f"typed ranges: the browser's {got} against the batch's {row}")
    driver.execute_script(SET_FIELDS, {"r-attic_insulation_inches": "8:12", "r-drafts": "2-3"})
    messages = driver.execute_script(
        "return [document.getElementById('mr-attic_insulation_inches').textContent,"
        " document.getElementById('mr-drafts').textContent]")
    check(messages == ["item 3, attic insulation inches: the range 8 to 12 does not hold the "
                       "answer 6", "item 11, drafts: a range is exact, LOW:HIGH, -A:+B or "
                       "-A%:+B%"], f"typed ranges refused: {messages}")
    driver.execute_script(SET_FIELDS, {"r-" + f: DEFAULTS_RANGES[f] for f in FIELDS})


WHISKERS = """
const results = document.getElementById('results');
const svg = results.querySelector('svg[data-scale]');
const scale = parseFloat(svg.dataset.scale), zero = parseFloat(svg.dataset.zero);
const losses = Array.from(svg.querySelectorAll('rect[data-kj]')).map(function (bar) {
  const w = bar.nextElementSibling;
  if (!w || !w.classList.contains('whisker')) return null;
  w.scrollIntoView();
  const b = w.getBBox();
  return {p10: parseFloat(w.dataset.p10), p90: parseFloat(w.dataset.p90),
          kj: parseFloat(bar.dataset.kj), left: b.x, right: b.x + b.width,
          want_left: zero + parseFloat(w.dataset.p10) * scale,
          want_right: zero + parseFloat(w.dataset.p90) * scale};
});
const measures = {};
results.querySelectorAll('path.whisker[data-measure]').forEach(function (w) {
  (measures[w.dataset.measure] = measures[w.dataset.measure] || []).push(
      [parseFloat(w.dataset.p10), parseFloat(w.dataset.p90)]);
});
return {losses: losses, measures: measures};"""


def check_whiskers(driver, work):
    """One house with the default ranges: each bar of the losses chart has a
    whisker drawn from its 10th to its 90th percentile on the chart's scale,
    and each dot of the payback chart one for its payback and one for its
    saving, whose ends are the batch's --ranges percentiles."""
    answers = {"heating_zone": "5", "attic_insulation_inches": "3", "drafts": "3"}
    values = {"a-" + f: answers.get(f, DEFAULTS[f]) for f in FIELDS}
    values.update({"p-" + f: "" for f in PRICE_OPTIONS})
    values.update({"e-" + f: "" for f in ECONOMICS})
    values.update({"r-" + f: DEFAULTS_RANGES.get(f, "") for f in FIELDS})
    driver.execute_script(SET_FIELDS, values)
    got = driver.execute_script(WHISKERS)
    check(len(got["losses"]) == 14 and all(got["losses"]),
          f"whiskers: not one on each of the 14 bars: {got['losses']}")
    for i, w in enumerate(filter(None, got["losses"])):
        check(w["p10"] <= w["p90"] and abs(w["left"] - w["want_left"]) < 0.01 and
              abs(w["right"] - w["want_right"]) < 0.01,
              f"whiskers: bar {i} drawn from {w['left']} to {w['right']}, its percentiles "
              f"at {w['want_left']} to {w['want_right']}")
    # the roof's loss moves with the attic's range
    roof = got["losses"][1] or {}
    check(roof.get("p10", 0) < roof.get("kj", 0) < roof.get("p90", 0),
          f"whiskers: the roof's loss {roof} outside its own 10th to 90th percentile")
    path = os.path.join(work, "whiskers.csv")
    with open(path, "w", encoding="utf-8") as f:
        f.write(",".join(FIELDS) + "\n")
        f.write(",".join(answers.get(field, DEFAULTS[field]) for field in FIELDS) + "\n")
    run = subprocess.run([PROGRAM, "--batch", path, "--ranges", "--format=jsonl"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    row = json.loads(run.stdout.decode())
    check(len(got["measures"]) > 1, f"whiskers: too few measures on the payback chart: {got}")
    for measure, pairs in got["measures"].items():
        want = [[row[measure + "_payback_years_p10"], row[measure + "_payback_years_p90"]],
                [row[measure + "_saving_percent_p10"], row[measure + "_saving_percent_p90"]]]
        check(len(pairs) == 2 and all(close(a, b) for p, q in zip(pairs, want)
                                      for a, b in zip(p, q)),
              f"whiskers of {measure}: {pairs} against the batch's {want}")


PAGE_RANGES = """
const results = document.getElementById('results');
const section = results.querySelector('section.ranges');
return {section: section ? section.outerHTML : null,
        whiskers: Array.from(results.querySelectorAll('path.whisker')).map(
            w => [w.dataset.p10, w.dataset.p90, w.dataset.measure || ''])};"""
NUMBER = re.compile(r"-?[0-9]+(?:\.[0-9]+)?(?:e[-+]?[0-9]+)?")


def same_but_last_bits(a, b):
    """Two texts alike but for their numbers, which agree to 1e-12."""
    return (NUMBER.sub("#", a) == NUMBER.sub("#", b) and
            all(close(float(x), float(y)) for x, y in zip(NUMBER.findall(a), NUMBER.findall(b))))


def check_page_ranges(driver, downloads, work):
    """The browser file's "Download page" with ranges saves the program's
    --html page with --ranges for the same house and options, byte for byte
    (both render it through the same library call; where only the last bits
    of its numbers differ, from the browser's log10, it must agree to 1e-12
    and says so), bills and typed ranges included; and the page the file
    shows carries the same "How sure it is" section, and a whisker at the
    same percentiles wherever the program's page draws one."""
    bills = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "bills", "house.csv"),
                 encoding="utf-8").read()
    bills_path = os.path.join(work, "ranged-bills.csv")
    with open(bills_path, "w", encoding="utf-8") as f:
        f.write(bills)
    cases = [
        ("built-in answers", {}, {}, {}, {}, []),
        ("a cold drafty house at a price of its own",
         {"heating_zone": "5", "attic_insulation_inches": "3", "drafts": "3"},
         {"gas_price": "1.2"}, {}, {}, ["--gas-price=1.2"]),
        ("ranges typed", {"storm_window_percent": "50"}, {},
         {"square_feet": "exact", "attic_insulation_inches": "0:18", "drafts": "-1:+2"}, {},
         ["--range=square_feet=exact", "--range=attic_insulation_inches=0:18",
          "--range=drafts=-1:+2"]),
        ("every measure, oil", {"daytime_temp": "75", "nighttime_temp": "75",
                                "attic_insulation_inches": "0", "wall_insulation_inches": "0",
                                "storm_window_percent": "0", "last_tune_up": "1", "drafts": "4",
                                "window_coverage": "3", "fuel_type": "4", "heat_type": "5"},
         {"oil_price": "3.85"}, {"daytime_temp": "70:80"}, {},
         ["--oil-price=3.85", "--range=daytime_temp=70:80"]),
        ("calibrated to bills", {}, {}, {}, {"bills": bills, "bills-normal": "5490"},
         ["--bills=" + bills_path, "--normal-hdd65=5490"]),
        # an oil furnace in the coldest zone, which a heat pump replaces at
        # the prices of 2022, with the rebates of a moderate income and one
        # typed; the electricity's own price over the set's
        ("a price set, an income band and a rebate typed",
         {"fuel_type": "4", "heat_type": "2", "heating_zone": "1"}, {"electricity_price": "0.16"},
         {}, {"c-prices": "us-2022", "c-income": "moderate", "b-heat_pump_rebate": "3000"},
         ["--prices=us-2022", "--electricity-price=0.16", "--income=moderate",
          "--rebate=heat_pump=3000"]),
    ]
    for name, answers, prices, ranges, others, options in cases:
        values = {"a-" + f: answers.get(f, DEFAULTS[f]) for f in FIELDS}
        values.update({"p-" + f: prices.get(f, "") for f in PRICE_OPTIONS})
        values.update({"e-" + f: "" for f in ECONOMICS})
        values.update({"r-" + f: ranges.get(f, DEFAULTS_RANGES.get(f, "")) for f in FIELDS})
        values.update({"bills": "", "bills-normal": ""})
        values.update(others)
        driver.execute_script(SET_FIELDS, values)
        got = driver.execute_script(PAGE_RANGES)
        saved = download_report(driver, downloads, "download-page", "audit.html")
        page = os.path.join(work, "ranged.html")
        given = ["--answers=" + ",".join(f"{f}={v}" for f, v in answers.items())] if answers else []
        subprocess.run([PROGRAM, "--ranges", "--html", page, "-o", os.path.join(work, "r.txt")] +
                       given + options, stdin=subprocess.DEVNULL, cwd=work,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        expected = open(page, "rb").read()
        text = expected.decode()
        check(b'<section class="ranges">' in expected and
              (b"<h2>Your bills</h2>" in expected) == ("bills" in others),
              f"{name}: the program's page is not the page wanted: {text[-300:]!r}")
        if saved != expected:
            alike = saved is not None and same_but_last_bits(saved.decode(), text)
            check(alike, f"{name}: the page downloaded differs from the program's --html page: "
                  + (first_difference(saved.decode(), text) if saved else "no download"))
            if alike:
                apart = sum(x != y for x, y in zip(NUMBER.findall(saved.decode()),
                                                   NUMBER.findall(text)))
                print(f"{name}: the page downloaded is the program's but for the last digits of "
                      f"{apart} of its numbers (the browser's log10), which agree to 1e-12",
                      flush=True)
        start, end = text.find('<section class="ranges">'), text.find("</section>\n</main>")
        want = text[start:end + len("</section>")] if start >= 0 and end > start else None
        # (the browser writes a no-break space back as &nbsp;)
        shown = got["section"] and got["section"].replace("&nbsp;", "&#160;")
        check(want is not None and shown is not None and same_but_last_bits(shown, want),
              f"{name}: the program's ranges section differs from the browser's:\n{shown}\n"
              f"against\n{want}")
        whiskers = re.findall(r'class="whisker"[^>]* data-p10="([^"]*)" data-p90="([^"]*)"'
                              r'(?: data-measure="([^"]*)")?', text)
        check(len(whiskers) == len(got["whiskers"]) > 14 and all(
            a[2] == b[2] and close(float(a[0]), float(b[0])) and close(float(a[1]), float(b[1]))
            for a, b in zip(got["whiskers"], whiskers)),
              f"{name}: the program's whiskers {whiskers} against the browser's {got['whiskers']}")
    driver.execute_script(SET_FIELDS, dict({"r-" + f: DEFAULTS_RANGES[f] for f in FIELDS},
                                           bills="", **{"bills-normal": "", "c-prices": "",
                                                        "c-income": "", "b-heat_pump_rebate": ""}))


BILLS_SECTION = """
const results = document.getElementById('results');
const h = Array.from(results.querySelectorAll('h2')).find(e => e.textContent === 'Your bills');
return h ? h.parentElement.outerHTML : null;"""


def bills_section(driver):
    """The browser's "Your bills" section as the engine rendered it (a
    no-break space written back as the engine writes it)."""
    got = driver.execute_script(BILLS_SECTION)
    return got and got.replace("&nbsp;", "&#160;")


def program_bills_section(bills, work, options=()):
    """The "Your bills" section of the program's page for the built-in
    answers and a bills file."""
    path = os.path.join(work, "bills.csv")
    with open(path, "w", encoding="utf-8") as f:
        f.write(bills)
    page = os.path.join(work, "bills.html")
    subprocess.run([PROGRAM, "-o", os.path.join(work, "report.txt"), "--html", page,
                    "--bills=" + path] + list(options),
                   input=b"C\nC\nC\n", cwd=work, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, check=True)
    text = open(page, encoding="utf-8").read()
    start = text.index("<section><h2>Your bills</h2>")
    return text[start:text.index("</section>", start) + len("</section>")]


def check_bills(driver, work):
    """Bills pasted into the browser file, and read from a file chosen on
    disk, give the program's "Your bills" section; bills refused are named
    and leave the results out of date."""
    bills = open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "bills", "house.csv"),
                 encoding="utf-8").read()
    values = {"a-" + f: DEFAULTS[f] for f in FIELDS}
    values.update({"p-" + f: "" for f in PRICE_OPTIONS})
    values.update({"e-" + f: "" for f in ECONOMICS})
    values.update({"bills": bills, "bills-normal": "5490"})
    driver.execute_script(SET_FIELDS, values)
    got = bills_section(driver)
    want = program_bills_section(bills, work, ["--normal-hdd65=5490"])
    check(got is not None and "Your bills suggest drafts 3, not 2." in got,
          "the browser file does not calibrate to pasted bills")
    check(got == want, "the browser's Your bills section differs from the program's page")
    # the banner says whose results they are, the bills' answer beside the typed one
    status = driver.execute_script("return document.getElementById('status').textContent")
    check("the house calibrated to your bills: drafts 2\u00a0\u2192\u00a03" in status,
          f"the banner does not say the results are the calibrated house's: {status!r}")
    notes = driver.execute_script(
        "return Array.from(document.querySelectorAll('.calibrated-answer'))"
        ".map(e => [e.closest('.field').id, e.textContent])")
    check(notes == [["f-drafts", "your bills: 3"]],
          f"the answers the bills changed are not shown beside the typed ones: {notes}")
    # the same bills from a file chosen on disk, without the header
    path = os.path.join(work, "chosen.csv")
    with open(path, "w", encoding="utf-8") as f:
        f.write(bills.split("\n", 1)[1])
    driver.execute_script(SET_FIELDS, {"bills": "", "bills-normal": ""})
    driver.find_element(By.ID, "bills-file").send_keys(path)
    for _ in range(100):
        if driver.execute_script("return document.getElementById('bills').value !== ''"):
            break
        time.sleep(0.02)
    got = bills_section(driver)
    check(got == program_bills_section(bills, work), "bills read from a file differ")
    # the program's reader and its limits: a cell of any length up to the
    # record's, as --bills reads it
    padded = bills.replace(",therms,", "," + " " * 300 + "therms,")
    driver.execute_script(SET_FIELDS, {"bills": padded})
    got = bills_section(driver)
    check(got is not None and got == program_bills_section(padded, work),
          "bills with a cell of 306 bytes are not read as the program reads them")
    # a fuel column, as --bills reads it: the electricity bills beside the
    # gas ones, which without it are refused as not of the house's fuel
    lines = bills.strip("\n").split("\n")
    fueled = "\n".join([lines[0] + ",fuel"] + [line + ",gas" for line in lines[1:]] +
                       [lines[1].replace(",therms,", ",kWh,") + ",electricity"]) + "\n"
    driver.execute_script(SET_FIELDS, {"bills": fueled})
    got = bills_section(driver)
    check(got is not None and "electricity over 31 billed days" in got and
          got == program_bills_section(fueled, work),
          "bills with a fuel column are not read as the program reads them")
    # refused: named beside the bills, the results out of date
    driver.execute_script(SET_FIELDS, {"bills": bills.replace("therms", "kWh", 1)})
    message = driver.execute_script("return document.getElementById('bills-message').textContent")
    check(message == "bills line 2: the unit kWh is not one of gas, the house's fuel"
          and not driver.execute_script("return window.thermoptTimings.valid"),
          f"refused bills are not named: {message!r}")
    driver.execute_script(SET_FIELDS, {"bills": ""})
    check(driver.execute_script("return window.thermoptTimings.valid") and
          driver.execute_script(BILLS_SECTION) is None, "no bills, yet a Your bills section")
    check(not driver.execute_script("return document.querySelector('.calibrated-answer')") and
          "as they stand" in driver.find_element(By.ID, "status").text,
          "without bills, the results are still told as the calibrated house's")


def check_download_series(driver, downloads, work):
    """A quick series of downloads, long enough to fill two of the browser's
    bursts whatever is left of the one before: every one arrives whole, each
    the report of the house as it then stood."""
    driver.find_element(By.ID, "start-again").click()
    areas = [str(1200 + 100 * i) for i in range(2 * BURST_DOWNLOADS + 1)]
    got = []
    for area in areas:
        driver.execute_script(SET_FIELDS, {"a-square_feet": area})
        got.append(download_report(driver, downloads))
    for i, (area, report) in enumerate(zip(areas, got)):
        expected, _ = program_run({"square_feet": area}, {}, work)
        check(report == expected, f"download {i + 1} of a quick series: " +
              (first_difference(report.decode(), expected.decode()) if report
               else "no download"))
    driver.find_element(By.ID, "start-again").click()


def check_weather(driver, work):
    """Bills without degree days and the weather file they were billed in,
    chosen on disk, give the program's "Your bills" section of --weather;
    a weather file refused is named beside it and leaves the results out of
    date."""
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "weather")
    bills = open(os.path.join(here, "bills.csv"), encoding="utf-8").read()
    station = os.path.join(here, "station.csv")
    driver.execute_script(SET_FIELDS, {"bills": bills, "bills-normal": ""})
    check("calibrated, not weather-normalised" in (bills_section(driver) or ""),
          "bills without degree days are weather-normalised without weather")
    driver.find_element(By.ID, "weather-file").send_keys(station)
    for _ in range(200):
        if "Calibration: calibrated: " in (bills_section(driver) or ""):
            break
        time.sleep(0.02)
    got = bills_section(driver)
    want = program_bills_section(bills, work, ["--weather=" + station])
    check(got is not None and "Calibration: calibrated: " in got,
          "the browser file does not weather-normalise the bills by the weather file")
    check(got == want, "the browser's Your bills section with weather differs from the program's")
    # refused: named beside the weather, the results out of date
    bad = os.path.join(work, "bad-weather.csv")
    with open(bad, "w", encoding="utf-8") as f:
        f.write("DATE,TAVG\n2023-01-01,30\n2023-01-02,150\n")
    driver.find_element(By.ID, "weather-file").send_keys(bad)
    message = ""
    for _ in range(200):
        message = driver.execute_script(
            "return document.getElementById('weather-message').textContent")
        if message:
            break
        time.sleep(0.02)
    check(message == "weather line 3: column TAVG: 150 F is outside -65 to 140 F"
          and not driver.execute_script("return window.thermoptTimings.valid"),
          f"a refused weather file is not named: {message!r}")
    driver.execute_script("""const c = document.getElementById('weather-file');
c.value = ''; c.dispatchEvent(new Event('change'));""")
    driver.execute_script(SET_FIELDS, {"bills": ""})
    check(driver.execute_script("return window.thermoptTimings.valid") and
          driver.execute_script("return document.getElementById('weather-message').textContent")
          == "", "the weather file taken away, its message stays")


def check_entries(driver, downloads):
    """Messages at once beside their fields; nothing lost by a mistake."""
    driver.find_element(By.ID, "start-again").click()
    type_into(driver, "attic_insulation_inches", "12")
    type_into(driver, "daytime_temp", "200")
    shown = dict(shown_messages(driver))
    check(shown["daytime_temp"] == "item 1, daytime temperature: 200 is outside 40 to 100",
          f"daytime 200: {shown['daytime_temp']!r}")
    check(driver.find_element(By.ID, "results").get_attribute("class") == "stale",
          "daytime 200: the results are not marked out of date")
    check(driver.find_element(By.ID, "a-daytime_temp").get_attribute("aria-invalid") == "true",
          "daytime 200: the field is not marked invalid")
    type_into(driver, "wall_insulation_inches", "3,12")
    shown = dict(shown_messages(driver))
    check(shown["wall_insulation_inches"] ==
          "item 4, wall insulation inches: \u201c3,12\u201d is not a number",
          f"3,12: {shown['wall_insulation_inches']!r}")
    type_into(driver, "daytime_temp", "70")
    check(downloads_off(driver), "with an entry that is no number the results can be downloaded")
    type_into(driver, "wall_insulation_inches", "4")
    shown = dict(shown_messages(driver))
    check(all(not m for m in shown.values()), f"mended entries still show {shown}")
    report = download_report(driver, downloads)
    check(report is not None and b" attic insul inches:  12\n" in report and
          b" daytime temp:    70\n" in report and b" wall insul inches:   4\n" in report,
          "the answers typed around the mistakes are not in the report")
    # the closed rooms that take the whole house: beside items 6 and 13
    type_into(driver, "unheated_rooms", "5")
    type_into(driver, "square_feet", "600")
    shown = dict(shown_messages(driver))
    check(shown["unheated_rooms"] and shown["unheated_rooms"] == shown["square_feet"],
          f"closed rooms: {shown['unheated_rooms']!r} beside 6, {shown['square_feet']!r} beside 13")

    # an entry that is no number stops the downloads on its own, as one out of
    # range does
    for field, text in (("square_feet", "18OO"), ("gas_price", "1.2.3"), ("story_height", "")):
        answers = {field: text} if field in FIELDS else {}
        prices = {} if field in FIELDS else {field: text}
        set_house(driver, answers, prices, False)
        check(downloads_off(driver), f"with {field} {text!r} the results can be downloaded")
    # a long text is shown cut, and says so
    set_house(driver, {"square_feet": "7" * 100 + "x"}, {}, False)
    shown = dict(shown_messages(driver))["square_feet"]
    check(shown == "item 13, heated square feet: \u201c" + "7" * 60 + "\u2026\u201d is not a number",
          f"a long text that is no number is shown as {shown!r}")


def check_links(driver, downloads, work):
    """The link reproduces the audit; a fragment's names and values stay text."""
    answers = {"daytime_temp": "71", "fuel_type": "4", "story_height": "1.5",
               "square_feet": "1800"}
    prices = {"oil_price": "4.1"}
    set_house(driver, answers, prices, True)
    href = driver.find_element(By.ID, "link").get_attribute("href")
    fragment = href[href.index("#"):]
    check("daytime_temp=71" in fragment and "oil_price=4.1" in fragment,
          f"the link's fragment {fragment} lacks the answers")
    expected, _ = program_run(answers, prices, work)
    open_file(driver, fragment)
    check(driver.find_element(By.ID, "a-fuel_type").get_attribute("value") == "4",
          "the link does not bring back the fuel")
    check(download_report(driver, downloads) == expected,
          "the report of the link is not that of its audit")

    # the price set, the income band and a rebate from a link, a fuel's price
    # after them its own; and back in the link the form makes, first
    open_file(driver, "#income=low&prices=us-2022&heat_pump_rebate=2500&gas_price=1.3")
    shown = driver.execute_script(
        "return ['c-prices', 'c-income', 'b-heat_pump_rebate', 'p-gas_price',"
        " 'p-electricity_price'].map(id => document.getElementById(id).value)")
    check(shown == ["us-2022", "low", "2500", "1.3", "0.1504"],
          f"a link's price set, income band and rebate are not taken: {shown}")
    href = driver.find_element(By.ID, "link").get_attribute("href")
    check(href[href.index("#"):].startswith("#prices=us-2022&income=low&daytime_temp=") and
          "&heat_pump_rebate=2500" in href and "&gas_price=1.3" in href and
          "electricity_price" not in href,
          f"the link of a price set, a band and a rebate is {href}")
    open_file(driver, "#prices=us-1999&income=rich")
    ignored = driver.find_element(By.ID, "ignored").text
    check("prices=us-1999" in ignored and "income=rich" in ignored and
          driver.execute_script("return document.getElementById('c-prices').value") == "",
          f"a price set or band that is none is not left out of the link: {ignored!r}")

    attack = "#<img src=x onerror=window.pwned=1>=1&daytime_temp=70&bogus=2&attic_insulation_inches=abc"
    open_file(driver, attack)
    pwned = driver.execute_script("return window.pwned")
    images = driver.execute_script("return document.getElementsByTagName('img').length")
    ignored = driver.find_element(By.ID, "ignored").text
    check(pwned is None and images == 0, f"the fragment's markup ran: pwned={pwned}, img={images}")
    check("\u201c<img src\u201d" in ignored and "bogus" in ignored and
          "attic_insulation_inches=abc" in ignored,
          f"the ignored fields are not named as text: {ignored!r}")
    check(driver.find_element(By.ID, "a-daytime_temp").get_attribute("value") == "70",
          "a good field beside bad ones was not taken")

    # a link opened in a tab that holds other answers is the link's audit
    # alone: what it does not name is the default, not what was typed
    set_house(driver, {"attic_insulation_inches": "12"}, {"gas_price": "1.5"}, True)
    driver.execute_script("location.hash = arguments[0]", "#daytime_temp=72")
    for _ in range(100):
        if driver.find_element(By.ID, "a-daytime_temp").get_attribute("value") == "72":
            break
        time.sleep(0.02)
    expected, _ = program_run({"daytime_temp": "72"}, {}, work)
    check(download_report(driver, downloads) == expected,
          "a link opened over typed answers kept some of them")
    # an answer the form takes is taken from a link too, however long its text
    long_text = "65." + "0" * 70
    open_file(driver, "#daytime_temp=" + long_text)
    check(driver.find_element(By.ID, "a-daytime_temp").get_attribute("value") == long_text,
          "a long answer the form takes was refused in a link")


def check_number_texts(driver, downloads, work):
    """Every text as the program reads it: the same report, or the same refusal."""
    for answers, prices in NUMBER_TEXTS:
        texts = {**answers, **prices}
        name = ", ".join(f"{f}={t[:24]}{'...' if len(t) > 24 else ''} ({len(t)} characters)"
                         for f, t in texts.items())
        expected, errors = program_run(answers, prices, work)
        ways = ["typed"] + (["in a link"] if max(len(t) for t in texts.values()) < 2000 else [])
        for way in ways:
            if way == "typed":
                open_file(driver)
                set_house(driver, answers, prices, False)
            else:
                open_file(driver, "#" + "&".join(f"{f}={t}" for f, t in texts.items()))
                ignored = driver.find_element(By.ID, "ignored").text
                check(not ignored or expected is None,
                      f"{name} {way}: the program takes it, the link leaves it out: {ignored}")
                if expected is None and all(f + "=" in ignored for f in texts):
                    continue  # left out of the link, and named, as the program refuses it
            if expected is not None:
                check(download_report(driver, downloads) == expected,
                      f"{name} {way}: the report is not the program's")
                continue
            check(downloads_off(driver), f"{name} {way}: the program refuses it, the file does not")
            told = [line[len("thermopt: "):] for line in errors.splitlines()
                    if line.startswith("thermopt: item ")]
            shown = [m for _, text in shown_messages(driver) for m in text.split("; ") if m]
            check(all(m in shown for m in told), f"{name} {way}: the program says {told}, "
                                                 f"the file {shown}")


def check_screens(driver):
    """Each answer in the group of the screen it is on, in item order; the prices and the
    work plan's economics in theirs."""
    open_file(driver)
    groups = driver.execute_script(
        "return Array.from(document.querySelectorAll('#survey fieldset')).map(s =>"
        " [s.querySelector('legend').textContent,"
        "  Array.from(s.querySelectorAll('.field')).map(f => f.id.slice(2))])")
    # the bills' group holds a table and a file, no answer's field
    check([g[1] for g in groups] ==
          SCREENS + [["prices"] + list(PRICE_OPTIONS), ECONOMICS, SYSTEM_ITEMS,
                     ["income"] + REBATES, ["range_" + f for f in FIELDS], []],
          f"the fields are grouped as {[g[1] for g in groups]}")
    check([g[0].split(":")[0] for g in groups[:3]] == ["Screen 1", "Screen 2", "Screen 3"],
          f"the groups are named {[g[0] for g in groups]}")


def check_offline(driver):
    """No request but for the file itself, no error in the log, the policy in place."""
    requests = []
    for entry in driver.get_log("performance"):
        message = json.loads(entry["message"])["message"]
        if message["method"] == "Network.requestWillBeSent":
            params = message["params"]
            requests.append((params.get("documentURL", ""), params["request"]["url"]))
    # what the file's documents ask for; the browser's own pages (chrome://)
    # are not the file's
    outside = [u for d, u in requests
               if d.startswith("file://") and not u.startswith(("file://", "blob:", "about:"))]
    check(not outside, f"requests beyond the file: {outside[:5]}")
    logged = [e for e in driver.get_log("browser") if e["level"] in ("SEVERE", "WARNING")]
    check(not logged, f"the browser logged {logged[:3]}")
    policy = driver.execute_script(
        "const m = document.querySelector('meta[http-equiv=\"Content-Security-Policy\"]');"
        "return m && m.content")
    check(policy is not None and policy.startswith("default-src 'none'") and
          "connect-src" not in policy and "'unsafe-eval'" not in policy,
          f"the policy is {policy!r}")


AXE_RUN = """
const done = arguments[arguments.length - 1];
axe.run(document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']}})
  .then(r => done(r.violations.map(v => [v.id, v.nodes.map(n => n.target)])),
        e => done([['axe failed', String(e)]]))"""


def check_accessibility(driver, work):
    source = open(AXE, encoding="utf-8").read()
    # the page --html writes, which the file shows: for a house that needs
    # every measure, so both charts are there; and with --ranges
    typed = "1 75\n2 75\n3 0\n4 0\n5 0\nC\n10 1\n11 4\n12 3\nC\n13 3000\nC\n"
    for kind, options in (("page", []), ("page with --ranges", ["--ranges"])):
        page = os.path.join(work, "page.html")
        subprocess.run([PROGRAM, "--html", page, "-o", os.path.join(work, "page-report.txt")] +
                       options, input=typed.encode(), cwd=work, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        for width in (1280, 360):
            driver.set_window_size(width, 900)
            driver.get("file://" + page)
            driver.execute_script(source)
            result = driver.execute_async_script(AXE_RUN)
            check(result == [], f"axe on the --html {kind} at {width} px: {str(result)[:600]}")
    open_file(driver)
    for width in (1280, 360):
        driver.set_window_size(width, 900)
        for state in ("default", "bad entries, every group open"):
            driver.find_element(By.ID, "start-again").click()
            if state != "default":
                type_into(driver, "daytime_temp", "200")
                driver.execute_script(SET_FIELDS, {"b-heat_pump_rebate": "-1", "c-income": "low",
                                                   "c-prices": "us-2022"})
                driver.execute_script(
                    "document.querySelectorAll('#survey details').forEach(d => d.open = true)")
            driver.execute_script(source)
            # every section laid out, so that axe sees the results below the
            # fold as well (the file lays them out only when they come into sight)
            driver.execute_script(
                "const s = document.createElement('style'); s.id = 'all-in-sight';"
                "s.textContent = '#results * {content-visibility: visible !important}';"
                "if (!document.getElementById('all-in-sight')) document.head.append(s)")
            result = driver.execute_async_script(AXE_RUN)
            check(result == [], f"axe at {width} px, {state}: {str(result)[:600]}")


CHART_GEOMETRY = """
const boxes = (svg, selector) => Array.from(svg.querySelectorAll(selector)).map(e => {
  const b = e.getBBox();
  return [b.x, b.y, b.x + b.width, b.y + b.height, e.textContent];
});
const meet = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
const problems = [];
for (const svg of document.querySelectorAll('#results svg[role=img]')) {
  // laid out only in sight
  svg.scrollIntoView();
  const width = svg.viewBox.baseVal.width;
  for (const t of boxes(svg, 'text')) {
    if (t[0] < -0.5 || t[2] > width + 0.5) problems.push('cut off: ' + t[4]);
  }
  // the size a text is drawn at, in pixels of the screen
  const scale = svg.getBoundingClientRect().width / width;
  for (const t of svg.querySelectorAll('text')) {
    const size = parseFloat(getComputedStyle(t).fontSize) * scale;
    if (size < 12) problems.push(size.toFixed(1) + ' px: ' + t.textContent);
  }
  const labels = boxes(svg, 'text.label');
  const dots = boxes(svg, 'circle');
  const others = boxes(svg, 'text:not(.label)');
  labels.forEach((l, i) => {
    others.forEach(o => { if (meet(l, o)) problems.push('on the text ' + o[4] + ': ' + l[4]); });
    dots.forEach(d => { if (meet(l, d)) problems.push('on a dot: ' + l[4]); });
    labels.slice(0, i).forEach(m => { if (meet(l, m)) problems.push('on a label: ' + l[4]); });
  });
  const bars = boxes(svg, 'rect[data-kj]');
  for (const t of boxes(svg, 'text')) {
    bars.forEach(b => { if (meet(t, b)) problems.push('on a bar: ' + t[4]); });
  }
  // the numbers of the payback chart clear of every whisker; the ends of
  // the swing chart's bars clear of each other and of the bars
  const whiskers = boxes(svg, 'path.whisker');
  labels.forEach(l => {
    whiskers.forEach(w => { if (meet(l, w)) problems.push('on a whisker: ' + l[4]); });
  });
  const ends = boxes(svg, 'text.end');
  const swings = boxes(svg, 'rect[data-item]');
  ends.forEach((e, i) => {
    ends.slice(0, i).forEach(m => { if (meet(e, m)) problems.push('on an end: ' + e[4]); });
    swings.forEach(b => { if (meet(e, b)) problems.push('on a swing: ' + e[4]); });
  });
}
return problems;"""


# What is cut on the page as it is laid out: an element whose box passes its
# container's where no container scrolls, a chart's text outside its chart
# or under 12 px, a label on another or on a whisker, two texts of a chart
# on each other, a sum of dollars, a date or a percent broken across lines;
# and how far the work plan's tables scroll sideways.
LAYOUT_FAULTS = """
// What is cut or crossed on the page as laid out: each fault in words.
const faults = [];
const name = e => e.tagName.toLowerCase() + (e.className && typeof e.className === 'string' ? '.' + e.className.split(' ').join('.') : '') + (e.id ? '#' + e.id : '') + ' "' + (e.textContent || '').trim().slice(0, 40) + '"';
const scrolls = e => /(auto|scroll)/.test(getComputedStyle(e).overflowX);
const root = document.querySelector('#results') || document.querySelector('main');
const doc = document.documentElement;
if (doc.scrollWidth > doc.clientWidth + 1) {
  faults.push('the page is ' + (doc.scrollWidth - doc.clientWidth) + ' px too wide');
}
for (const e of root.querySelectorAll('*')) {
  if (e.closest('svg') || e.getClientRects().length === 0) continue;
  let scrolled = false;
  for (let a = e.parentElement; a && a !== root.parentElement; a = a.parentElement) {
    if (scrolls(a)) { scrolled = true; break; }
  }
  if (scrolled) continue;
  const r = e.getBoundingClientRect();
  const c = e.parentElement.getBoundingClientRect();
  if (r.width > 0 && (r.right > c.right + 1 || r.left < c.left - 1)) {
    faults.push(name(e) + ' passes its container: ' + Math.round(r.left) + '..' + Math.round(r.right) + ' in ' + Math.round(c.left) + '..' + Math.round(c.right));
  }
}
const overlap = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
for (const svg of root.querySelectorAll('svg[role=img]')) {
  const title = svg.querySelector('title').textContent;
  const box = svg.getBoundingClientRect();
  const scale = box.width / svg.viewBox.baseVal.width;
  const texts = Array.from(svg.querySelectorAll('text'));
  for (const t of texts) {
    const r = t.getBoundingClientRect();
    if (r.left < box.left - 0.5 || r.right > box.right + 0.5 || r.top < box.top - 0.5 || r.bottom > box.bottom + 0.5) {
      faults.push(title + ': "' + t.textContent + '" runs out of the chart');
    }
    const px = parseFloat(getComputedStyle(t).fontSize) * scale;
    if (px < 11.95) faults.push(title + ': "' + t.textContent + '" is ' + px.toFixed(1) + ' px');
  }
  const labels = Array.from(svg.querySelectorAll('text.label, text.end'));
  const whiskers = Array.from(svg.querySelectorAll('path.whisker, circle, rect'));
  labels.forEach((a, i) => {
    const ra = a.getBoundingClientRect();
    labels.slice(i + 1).forEach(b => {
      if (overlap(ra, b.getBoundingClientRect())) faults.push(title + ': "' + a.textContent + '" crosses "' + b.textContent + '"');
    });
    whiskers.forEach(w => {
      if (overlap(ra, w.getBoundingClientRect())) faults.push(title + ': "' + a.textContent + '" crosses a ' + w.tagName + (w.dataset.measure ? ' of ' + w.dataset.measure : ''));
    });
  });
}
// no two texts of a chart on each other: its ticks' labels, its titles and its labels
for (const svg of root.querySelectorAll('svg[role=img]')) {
  const title = svg.querySelector('title').textContent;
  const texts = Array.from(svg.querySelectorAll('text')).map(t => [t, t.getBoundingClientRect()]);
  texts.forEach(([a, ra], i) => {
    texts.slice(i + 1).forEach(([b, rb]) => {
      if (overlap(ra, rb)) faults.push(title + ': "' + a.textContent + '" crosses "' + b.textContent + '"');
    });
  });
}
// dollars, dates and percents whole on one line
const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
for (let n = walker.nextNode(); n; n = walker.nextNode()) {
  if (n.parentElement.closest('svg')) continue;
  for (const m of n.data.matchAll(/-?\$[\d,]+(?:\.\d\d)?|\d{4}-\d\d-\d\d|\d+(?:\.\d+)?[ \u00a0]%/g)) {
    const range = document.createRange();
    range.setStart(n, m.index);
    range.setEnd(n, m.index + m[0].length);
    const lines = new Set(Array.from(range.getClientRects()).filter(r => r.width > 0).map(r => Math.round(r.bottom)));
    if (lines.size > 1) faults.push('"' + m[0] + '" breaks across lines in ' + name(n.parentElement));
  }
}
const planWide = Math.max(0, ...Array.from(root.querySelectorAll('table.plan'))
    .map(t => t.parentElement.scrollWidth - t.parentElement.clientWidth));
return {faults: faults, planWide: planWide};
"""


def emulate(driver, width, height=1000):
    """A screen `width` pixels wide, narrower than headless chromium's
    window can be."""
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": height, "deviceScaleFactor": 1,
                            "mobile": False})


def screenshot(driver, width, name):
    """The whole page at `width` pixels, kept beside the test's other
    screenshots."""
    height = driver.execute_script("return document.documentElement.scrollHeight")
    emulate(driver, width, min(height, 12000))
    driver.save_screenshot(os.path.join(OUTDIR, name))
    emulate(driver, width)


def check_layout(driver, work):
    """The program's page and the browser file's results, at 360 and 1280
    pixels, for the default, a calibrated and a ranged house, and the page of
    a heat pump kept with rebates: nothing cut, no chart label on another or
    on a whisker, no sum of dollars, date or percent broken across lines, and
    at 1280 pixels the work plan's tables whole without a sideways scroll.
    Screenshots of each are kept."""
    bills = os.path.join(os.path.dirname(os.path.abspath(__file__)), "bills", "house.csv")
    # each page's options
    heat_pump = "--answers=fuel_type=4,heat_type=3,furnace_age=3"
    pages = [("default", []), ("calibrated", ["--bills=" + bills]), ("ranged", ["--ranges"]),
             ("ranged and calibrated", ["--ranges", "--bills=" + bills]),
             # an oil boiler's house that keeps a heat pump, its gallons and
             # kWh a year in one cell; with the rebates of a moderate
             # income, the widest dollars of the headline and the ledger,
             # and the plan's chart past $10,000
             ("heat pump", [heat_pump, "--prices=us-2022"]),
             # its tornado's dollars past $1,000
             ("heat pump ranged", ["--ranges", heat_pump, "--prices=us-2022"]),
             ("heat pump with rebates", [heat_pump, "--prices=us-2022", "--income=moderate"]),
             # a new furnace kept, with the rebates of a low income
             ("furnace with rebates", ["--answers=furnace_age=3", "--prices=us-2022",
                                       "--income=low"])]
    for name, options in pages:
        page = os.path.join(work, "layout.html")
        subprocess.run([PROGRAM, "--html", page, "-o", os.path.join(work, "layout.txt")] + options,
                       input=b"C\nC\nC\n", cwd=work, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=True)
        for width in (1280, 360):
            emulate(driver, width)
            driver.get("file://" + page)
            found = driver.execute_script(LAYOUT_FAULTS)
            check(not found["faults"], f"the {name} page at {width} px: {found['faults'][:4]}")
            problems = driver.execute_script(CHART_GEOMETRY.replace("#results ", ""))
            check(not problems, f"the {name} page's charts at {width} px: {problems[:4]}")
            if width == 1280:
                check(found["planWide"] <= 0,
                      f"the {name} page's work plan scrolls {found['planWide']} px at {width} px")
            screenshot(driver, width, f"page-{name.replace(' ', '-')}-{width}.png")
    houses = [("default", {}), ("calibrated", {"bills": open(bills, encoding="utf-8").read()})]
    open_file(driver)
    for name, others in houses:
        values = {"a-" + f: DEFAULTS[f] for f in FIELDS}
        values.update({"p-" + f: "" for f in PRICE_OPTIONS})
        values.update({"e-" + f: "" for f in ECONOMICS})
        values.update({"bills": "", "bills-normal": ""})
        values.update(others)
        for width in (1280, 360):
            emulate(driver, width)
            driver.execute_script(SET_FIELDS, values)
            found = driver.execute_script(LAYOUT_FAULTS)
            check(not found["faults"], f"the file's {name} results at {width} px: "
                                       f"{found['faults'][:4]}")
            if width == 1280:
                check(found["planWide"] <= 0, f"the file's {name} work plan scrolls "
                                              f"{found['planWide']} px at {width} px")
            screenshot(driver, width, f"web-{name}-{width}.png")
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
    driver.set_window_size(1280, 1000)


def check_charts(driver):
    """Chart labels inside their charts, clear of the dots, the bars and each
    other, and drawn at 12 pixels or more."""
    for width in (1280, 360):
        emulate(driver, width)
        for name, answers, prices in CONTRASTS:
            set_house(driver, answers, prices, False)
            problems = driver.execute_script(CHART_GEOMETRY)
            check(not problems, f"{name} at {width} px: {problems[:4]}")
    driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def check_print(driver):
    """Printed, the headings keep their order of sizes, and the form stays off paper."""
    driver.find_element(By.ID, "start-again").click()
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    sizes = driver.execute_script(
        "const size = s => parseFloat(getComputedStyle(document.querySelector(s)).fontSize);"
        "return [size('#results h1'), size('#results h2'), size('#results h3'),"
        " size('#results p.paragraph'), getComputedStyle(document.getElementById('survey')).display]")
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
    check(sizes[0] > sizes[1] > sizes[2] > sizes[3],
          f"printed, the headings h1, h2, h3 and the text are {sizes[:4]} px")
    check(sizes[4] == "none", "printed, the survey form is on paper")


def check_keyboard(driver):
    """Every field, the groups of the prices, of the work plan's economics, of the heating
    system and of the answers' ranges and the buttons in order from the keyboard alone."""
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
    open_file(driver)
    driver.execute_script("document.activeElement.blur()")
    actions = ActionChains(driver)
    reached = []
    for _ in range(150):
        actions.send_keys(Keys.TAB).perform()
        focused = driver.execute_script(
            "const e = document.activeElement;"
            "return e.id || (e.tagName === 'SUMMARY' ? 'summary' : e.tagName)")
        reached.append(focused)
        if focused == "summary":
            actions.send_keys(Keys.ENTER).perform()  # opens the prices, the economics, the bills
        if focused == "start-again":
            break
    expected = (["a-" + f for f in FIELDS] + ["summary", "c-prices"] +
                ["p-" + f for f in PRICE_OPTIONS] +
                ["summary"] + ["e-" + f for f in ECONOMICS] +
                ["summary"] + ["e-" + f for f in SYSTEM_ITEMS] +
                ["summary", "c-income"] + ["b-" + f for f in REBATES] +
                ["summary"] + ["r-" + f for f in FIELDS] +
                ["summary", "bills", "bills-file", "bills-ccf", "bills-normal"] +
                ["download-report", "download-page", "download-hpxml", "print", "link",
                 "start-again"])
    got = [r for r in reached if r in expected]
    check(got == expected, f"the keyboard reaches {reached}")
    # typed from the keyboard into a focused field
    field = driver.find_element(By.ID, "a-daytime_temp")
    field.click()
    actions.key_down(Keys.CONTROL).send_keys("a").key_up(Keys.CONTROL).send_keys("72").perform()
    check(field.get_attribute("value") == "72" and
          driver.execute_script("return window.thermoptTimings.valid"),
          "a value typed from the keyboard is not taken")


# Every choice of every list shown whole: a list shown at once neither scrolls
# nor cuts a choice; a closed one has room for its longest choice beside its
# arrow; none runs off the screen.
CHOICES_CUT = """
const problems = [];
const measure = document.createElement('canvas').getContext('2d');
for (const s of document.querySelectorAll('#survey select')) {
  if (s.getBoundingClientRect().right > document.documentElement.clientWidth + 0.5) {
    problems.push(s.id + ' runs off the screen');
  }
  if (s.size > 1) {
    if (s.scrollHeight > s.clientHeight + 1) problems.push(s.id + ': its choices scroll');
    for (const o of s.options) {
      if (o.scrollWidth > o.clientWidth + 1) problems.push(s.id + ' cuts ' + o.text);
    }
    continue;
  }
  const style = getComputedStyle(s);
  measure.font = style.fontWeight + ' ' + style.fontSize + ' ' + style.fontFamily;
  const room = s.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 20;
  for (const o of s.options) {
    if (measure.measureText(o.text).width > room) problems.push(s.id + ' cuts ' + o.text);
  }
}
return problems;"""


def check_widths(driver):
    for width in (1280, 360):
        driver.set_window_size(width, 1000)
        driver.find_element(By.ID, "start-again").click()
        driver.execute_script(
            "document.activeElement.blur(); window.scrollTo(0, 0);"
            "document.getElementById('survey').scrollTop = 0")
        wide = driver.execute_script(
            "return document.documentElement.scrollWidth - document.documentElement.clientWidth")
        check(wide <= 0, f"at {width} px the file is {wide} px too wide")
        cut = driver.execute_script(CHOICES_CUT)
        check(not cut, f"at {width} px: {cut}")
        driver.save_screenshot(os.path.join(OUTDIR, f"web-{width}.png"))
        driver.execute_script("document.getElementById('status').scrollIntoView()")
        driver.save_screenshot(os.path.join(OUTDIR, f"web-{width}-results.png"))


def main():
    os.makedirs(OUTDIR, exist_ok=True)
    scratch = tempfile.mkdtemp(dir=OUTDIR, prefix="web-test-")
    downloads = os.path.join(scratch, "downloads")
    work = os.path.join(scratch, "work")
    os.makedirs(downloads)
    os.makedirs(work)
    # the profile outside the build folder: a long path leaves the browser no
    # room for its sockets
    profile = tempfile.mkdtemp(prefix="thermopt-profile-")
    driver = start_browser(downloads, profile)
    count = int(os.environ.get("THERMOPT_WEB_HOUSES", "300"))
    try:
        driver.set_window_size(1280, 1000)
        open_file(driver)
        check_offline(driver)
        if ACCESSIBILITY:
            check_accessibility(driver, work)
            check_offline(driver)
            return
        for name, answers, prices in CONTRASTS:
            compare_reports(driver, downloads, work, name, answers, prices, True)
        rng = random.Random(16)
        for i in range(count):
            answers, prices = random_house(rng)
            compare_reports(driver, downloads, work, f"random house {i}", answers, prices, False)
        for name, answers, prices in INVALID:
            compare_failures(driver, work, name, answers, prices)
        check_plans(driver, work)
        check_ranges(driver, work)
        check_whiskers(driver, work)
        check_page_ranges(driver, downloads, work)


        check_bills(driver, work)
        check_download_series(driver, downloads, work)
        check_weather(driver, work)
        check_entries(driver, downloads)
        check_number_texts(driver, downloads, work)
        check_links(driver, downloads, work)
        check_screens(driver)
        check_keyboard(driver)
        check_widths(driver)
        check_charts(driver)
        check_layout(driver, work)
        check_print(driver)
        check_offline(driver)
    finally:
        driver.quit()
        shutil.rmtree(scratch, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)


main()
if failures:
    print(f"{len(failures)} failed")
    sys.exit(1)
if ACCESSIBILITY:
    print("browser file and page: no WCAG 2.1 AA violation at 1280 and 360 pixels")
else:
    print(f"browser file: all passed ({len(CONTRASTS)} contrasting houses, "
          f"{os.environ.get('THERMOPT_WEB_HOUSES', '300')} random, {len(INVALID)} turned down)")
