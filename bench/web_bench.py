"""The browser file in headless chromium: from opening the file to its first
results, and from a changed answer to the redrawn results, side by side with
a baseline of the same work without the engine; and the file's size. Run by
hand from anywhere in the clone, after `cmake --workflow --preset web`:

    /usr/bin/python3 bench/web_bench.py [OPENINGS] [CHANGES]

Baselines, measured in the same browser in the same run:
- opening: the page --html writes for the same house (the same content and
  styles, no script, no WebAssembly), from opening to its load event;
- a change: the same results put into the page the same way (innerHTML of
  the rendered page) without auditing, so what remains is the engine's share.
Each figure is the median; a change is timed from the input event to the
end of the style and layout it causes (the script reads the laid-out
height), which is what the next frame then paints.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WEB_FILE = os.path.join(ROOT, "build", "web", "thermopt.html")
PROGRAM = os.path.join(ROOT, "build", "web", "thermopt")
OPENINGS = int(sys.argv[1]) if len(sys.argv) > 1 else 30
CHANGES = int(sys.argv[2]) if len(sys.argv) > 2 else 200

CHANGE = """
const field = document.getElementById('a-daytime_temp');
const results = document.getElementById('results');
const times = [];
for (let i = 0; i < arguments[0]; ++i) {
  const t0 = performance.now();
  field.value = String(60 + i % 20);
  field.dispatchEvent(new Event('input'));
  void results.offsetHeight;
  times.push(performance.now() - t0);
}
return times;"""

BASELINE = """
const results = document.getElementById('results');
const page = arguments[1];
const times = [];
for (let i = 0; i < arguments[0]; ++i) {
  const t0 = performance.now();
  // a fresh string each time, as the engine gives one
  const text = page + ' '.repeat(i % 2);
  results.innerHTML = text.slice(text.indexOf('<main>') + 6, text.lastIndexOf('</main>'));
  void results.offsetHeight;
  times.push(performance.now() - t0);
}
return times;"""


def main():
    work = tempfile.mkdtemp()
    profile = tempfile.mkdtemp(prefix="thermopt-profile-")
    page = os.path.join(work, "page.html")
    subprocess.run([PROGRAM, "--html", page, "-o", os.path.join(work, "printout.txt")],
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile):
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)
    driver.set_window_size(1280, 1000)
    try:
        first, static = [], []
        for _ in range(OPENINGS):
            driver.get("about:blank")
            driver.get("file://" + WEB_FILE)
            driver.execute_async_script(
                "const done = arguments[0];"
                "(function wait() { window.thermoptTimings && window.thermoptTimings.first ?"
                " done() : setTimeout(wait, 5); })()")
            first.append(driver.execute_script("return window.thermoptTimings.first"))
            driver.get("about:blank")
            driver.get("file://" + page)
            static.append(driver.execute_script(
                "const n = performance.getEntriesByType('navigation')[0];"
                "return n.loadEventEnd"))
        driver.get("file://" + WEB_FILE)
        driver.execute_async_script(
            "const done = arguments[0];"
            "(function wait() { window.thermoptTimings && window.thermoptTimings.first ?"
            " done() : setTimeout(wait, 5); })()")
        changes = driver.execute_script(CHANGE, CHANGES)
        source = open(page, encoding="utf-8").read()
        baseline = driver.execute_script(BASELINE, CHANGES, source)
        version = driver.capabilities.get("browserVersion")
    finally:
        driver.quit()
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(profile, ignore_errors=True)
    size = os.path.getsize(WEB_FILE)
    print(f"chromium {version}, headless, 1280x1000")
    print(f"file size: {size} bytes ({size / 1024:.0f} KiB)")
    print(f"opening to first results: median {statistics.median(first):.1f} ms "
          f"(the --html page to its load event: {statistics.median(static):.1f} ms), "
          f"{OPENINGS} openings")
    print(f"a changed answer to redrawn results: median {statistics.median(changes):.2f} ms, "
          f"90th percentile {sorted(changes)[int(len(changes) * 0.9)]:.2f} ms "
          f"(the same results put in without the audit: "
          f"{statistics.median(baseline):.2f} ms), {CHANGES} changes")


main()
