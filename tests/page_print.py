#!/usr/bin/env python3
"""Prints pages in headless chromium through the DevTools protocol
(Page.printToPDF, on the browser's pipe), as a person prints them from the
browser's dialog on US Letter and on A4 paper, and tells what a printed page
can go wrong by: how many pages it takes, and each box laid out for print
that passes its column or the paper's width, or that is taller than a page
and cannot be broken, which the paper would cut (or which the browser
would shrink the whole page to fit).

usage: page_print.py BROWSER WORK NAME=PAGE.html...
Writes WORK/NAME-letter.pdf and WORK/NAME-a4.pdf and prints, for each,
    pages NAME PAPER COUNT DOWN
COUNT its pages and DOWN how far down its last page is inked, in percent;
and a line for each box that does not fit,
    fault NAME PAPER WORDS...
Exits 1 with a message where the browser fails.
"""

import base64
import json
import os
import subprocess
import sys

# the paper, in CSS pixels of 1/96 inch
PAPERS = [("letter", 8.5 * 96, 11 * 96), ("a4", 210 / 25.4 * 96, 297 / 25.4 * 96)]
DPI = 50

# The page's own margins for print, in CSS pixels, from its @page rule
# inside @media print, or the browser's default of 0.4 inch where it has none.
MARGINS = """(() => {
  const margins = {top: 38.4, right: 38.4, bottom: 38.4, left: 38.4};
  const px = value => {
    const probe = document.createElement('div');
    probe.style.width = value;
    document.body.appendChild(probe);
    const width = probe.getBoundingClientRect().width;
    probe.remove();
    return width;
  };
  const visit = rules => {
    for (const rule of rules) {
      if (rule instanceof CSSPageRule) {
        for (const side of Object.keys(margins)) {
          const value = rule.style.getPropertyValue('margin-' + side);
          if (value) margins[side] = px(value);
        }
      } else if (rule instanceof CSSMediaRule && rule.media.mediaText.includes('print')) {
        visit(rule.cssRules);
      }
    }
  };
  for (const sheet of document.styleSheets) visit(sheet.cssRules);
  return margins;
})()"""

# Laid out for print on a screen as wide as the paper's printed width: each
# box within its column (of the multi-column box around it, unless it spans
# the columns) and within the page's width, and each box that cannot be
# broken (a chart, an image, a table's row) no taller than a page.
FAULTS = """((pageHeight) => {
  const faults = [];
  const root = document.documentElement.getBoundingClientRect();
  if (document.documentElement.scrollWidth > document.documentElement.clientWidth + 1) {
    faults.push('the page is ' + document.documentElement.scrollWidth + ' px wide in ' +
                document.documentElement.clientWidth + ' px');
  }
  const name = e => e.tagName.toLowerCase() + (e.className && typeof e.className === 'string' ?
      '.' + e.className.trim().split(/\\s+/).join('.') : '') +
      (e.id ? '#' + e.id : '') +
      ' "' + (e.textContent || '').trim().slice(0, 40) + '"';
  for (const e of document.body.querySelectorAll('*')) {
    if (e.closest('svg') && e.tagName.toLowerCase() !== 'svg') continue;
    const style = getComputedStyle(e);
    if (style.display === 'none' || style.display === 'contents') continue;
    // the columns around e, unless it or a box between spans them
    let columns = null;
    let spans = false;
    for (let a = e; a.parentElement; a = a.parentElement) {
      spans = spans || getComputedStyle(a).columnSpan === 'all';
      const p = a.parentElement;
      const ps = getComputedStyle(p);
      if (['block', 'flow-root', 'inline-block', 'list-item'].includes(ps.display) &&
          (ps.columnCount !== 'auto' || ps.columnWidth !== 'auto')) {
        columns = p;
        break;
      }
    }
    let limit = root.width;
    if (columns && !spans) {
      const cs = getComputedStyle(columns);
      const count = parseInt(cs.columnCount, 10) || 1;
      const gap = parseFloat(cs.columnGap) || 0;
      const inner = columns.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight);
      limit = (inner - gap * (count - 1)) / count;
    }
    for (const r of e.getClientRects()) {
      if (r.width > limit + 1) {
        faults.push(name(e) + ' is ' + Math.round(r.width) + ' px wide in ' +
                    Math.round(limit) + ' px');
        break;
      }
      if (r.left < root.left - 1 || r.right > root.right + 1) {
        faults.push(name(e) + ' passes the paper\\'s width');
        break;
      }
      if (['svg', 'img', 'tr'].includes(e.tagName.toLowerCase()) && r.height > pageHeight) {
        faults.push(name(e) + ' is ' + Math.round(r.height) + ' px tall on a page of ' +
                    Math.round(pageHeight));
        break;
      }
    }
  }
  return faults.slice(0, 8);
})"""


class Browser:
    """Headless chromium driven on its DevTools pipe: messages as JSON, each
    ended by a NUL, written to its descriptor 3 and read from its 4."""

    def __init__(self, program, profile):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()

        def plumb():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)

        flags = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                 "--remote-debugging-pipe", "--user-data-dir=" + profile]
        if os.geteuid() == 0:
            # the browser will not start as root with its sandbox
            flags.append("--no-sandbox")
        self.process = subprocess.Popen([program] + flags, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                        preexec_fn=plumb, pass_fds=(3, 4))
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.next_id = 0
        self.pending = b""
        self.events = []

    def read(self):
        while b"\0" not in self.pending:
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("the browser closed its pipe")
            self.pending += chunk
        message, self.pending = self.pending.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        while data:
            data = data[os.write(self.to_browser, data):]
        while True:
            reply = self.read()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError(f"{method}: {reply['error']}")
                return reply["result"]
            self.events.append(reply)

    def evaluate(self, expression, session):
        reply = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True},
                          session)
        if "exceptionDetails" in reply:
            raise RuntimeError(f"the page's script failed: {reply['exceptionDetails']}")
        return reply["result"]["value"]

    def wait_for(self, method, session):
        while True:
            for e in self.events:
                if e.get("method") == method and e.get("sessionId") == session:
                    self.events.remove(e)
                    return e
            self.events.append(self.read())

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def inked_down(pdf):
    """How far down the last page of `pdf` is inked, in percent of the page."""
    stem = pdf[:-len(".pdf")] + "-last"
    pages = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, check=True).stdout
    count = int(next(line.split()[1] for line in pages.splitlines()
                     if line.startswith("Pages:")))
    subprocess.run(["pdftoppm", "-r", str(DPI), "-gray", "-singlefile", "-f", str(count),
                    "-l", str(count), pdf, stem], check=True)
    with open(stem + ".pgm", "rb") as f:
        data = f.read()
    os.remove(stem + ".pgm")
    # P5: magic, width, height, maximum, then one byte a pixel
    fields = data.split(maxsplit=4)
    columns, rows = int(fields[1]), int(fields[2])
    pixels = fields[4]
    last = max((row for row in range(rows)
                if min(pixels[row * columns:(row + 1) * columns]) < 200), default=0)
    return count, round(100 * last / rows)


def main(argv):
    if len(argv) < 4:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 64
    program, work = argv[1], argv[2]
    browser = Browser(program, os.path.join(work, "print-profile"))
    try:
        target = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = browser.call("Target.attachToTarget",
                               {"targetId": target, "flatten": True})["sessionId"]
        browser.call("Page.enable", session=session)
        for case in argv[3:]:
            name, page = case.split("=", 1)
            went = browser.call("Page.navigate", {"url": "file://" + os.path.abspath(page)},
                                session=session)
            if "errorText" in went:
                raise RuntimeError(f"{page}: {went['errorText']}")
            browser.wait_for("Page.loadEventFired", session)
            for paper, width, height in PAPERS:
                browser.call("Emulation.setEmulatedMedia", {"media": "print"}, session)
                m = browser.evaluate(MARGINS, session)
                printed_width = round(width - m["left"] - m["right"])
                printed_height = height - m["top"] - m["bottom"]
                browser.call("Emulation.setDeviceMetricsOverride",
                             {"width": printed_width, "height": round(printed_height),
                              "deviceScaleFactor": 1, "mobile": False}, session)
                faults = browser.evaluate(f"{FAULTS}({printed_height})", session)
                browser.call("Emulation.clearDeviceMetricsOverride", session=session)
                browser.call("Emulation.setEmulatedMedia", {"media": ""}, session)
                # as the print dialog's defaults have it, but for the header
                # and footer: the page's own margins and size where it sets them
                pdf = browser.call("Page.printToPDF",
                                   {"paperWidth": width / 96, "paperHeight": height / 96,
                                    "displayHeaderFooter": False, "printBackground": False,
                                    "transferMode": "ReturnAsBase64"}, session=session)
                path = os.path.join(work, f"{name}-{paper}.pdf")
                with open(path, "wb") as f:
                    f.write(base64.b64decode(pdf["data"]))
                count, down = inked_down(path)
                print("pages", name, paper, count, down, flush=True)
                for fault in faults:
                    print("fault", name, paper, " ".join(fault.split()), flush=True)
    except (RuntimeError, OSError, subprocess.CalledProcessError) as e:
        print(f"the browser did not print: {e}", file=sys.stderr)
        return 1
    finally:
        browser.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
