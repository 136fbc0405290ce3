"""Lists each test that ctest reported as skipped, with the line of its
output that gives the reason, from the JUnit files of one or more builds.

usage: skipped_tests.py BUILD_DIR...   (reads BUILD_DIR/junit.xml)
"""
import os
import sys
import xml.etree.ElementTree as ElementTree


def reason(output):
    """The line that says why: the one after gtest's "Skipped", else the last
    "skipped: " line, else the last one that speaks of skipping, else the
    last line."""
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    for i, line in enumerate(lines[:-1]):
        if line.endswith(": Skipped"):
            return lines[i + 1]
    for test in (lambda l: l.startswith("skipped: "), lambda l: "skip" in l.lower()):
        found = [line for line in lines if test(line)]
        if found:
            return found[-1]
    return lines[-1] if lines else "(no output)"


skipped = []
for build in sys.argv[1:]:
    path = os.path.join(build, "junit.xml")
    if not os.path.exists(path):
        print(f"{path}: no test results")
        continue
    for case in ElementTree.parse(path).getroot().iter("testcase"):
        if case.find("skipped") is not None:
            output = case.findtext("system-out") or ""
            skipped.append(f"{os.path.basename(build.rstrip('/'))}: {case.get('name')}: "
                           f"{reason(output)}")
print(f"{len(skipped)} skipped" + (":" if skipped else ""))
for line in skipped:
    print("  " + line)
