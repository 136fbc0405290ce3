"""What a newcomer meets first, against what the project does.

usage: readme_test.py SOURCE_DIR setup
    README's Set-up line installs every package .ci/run installs, through
    apt-get, not sudo.
usage: readme_test.py SOURCE_DIR leftovers PROGRAM
    What README's first commands leave in a checkout (the report of a run,
    the build folders, a venv, npm's and Python's folders) is ignored by
    git. Skipped (77) where git is missing.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE, MODE = sys.argv[1], sys.argv[2]
SKIP = 77


def ci_packages():
    """Every package .ci/run may install, its loop over Python modules spread out."""
    text = open(os.path.join(SOURCE, ".ci", "run"), encoding="utf-8").read()
    loop = re.search(r"for module in ([^;]*);", text)
    modules = loop.group(1).replace("\\\n", " ").split() if loop else []
    packages = set()
    for group in re.findall(r"need\+=\(([^)]*)\)", text):
        for word in group.split():
            word = word.strip('"')
            if "${module#*:}" in word:
                packages.update(word.replace("${module#*:}", m.split(":", 1)[1]) for m in modules)
            else:
                packages.add(word)
    return packages


def setup():
    readme = open(os.path.join(SOURCE, "README.md"), encoding="utf-8").read()
    section = readme[readme.index("## Set-up"):]
    section = section[: section.index("\n## ", 3)]
    lines = [line.strip() for line in section.splitlines() if "apt-get install" in line]
    problems = []
    if len(lines) != 1:
        problems.append(f"Set-up has {len(lines)} lines with apt-get install, not one")
    else:
        words = lines[0].split("apt-get install", 1)[1].split()
        given = {w for w in words if not w.startswith("-")}
        missing = sorted(ci_packages() - given)
        if missing:
            problems.append("Set-up's apt-get line lacks what .ci/run installs: " + " ".join(missing))
    for number, line in enumerate(readme.splitlines(), 1):
        if re.search(r"\bsudo\s", line) and line.startswith("    "):
            problems.append(f"README.md:{number}: a command through sudo: {line.strip()}")
    return problems


def leftovers(program):
    git = shutil.which("git")
    if not git:
        print("skipped: git is not installed, so what git would see cannot be asked")
        sys.exit(SKIP)
    work = tempfile.mkdtemp()
    try:
        shutil.copy(os.path.join(SOURCE, ".gitignore"), work)
        subprocess.run([git, "init", "-q", work], check=True)
        # README's first command, the program run in the checkout
        subprocess.run([program], cwd=work, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True)
        # and what the build, the tests and the Python and pip examples make
        for folder in ("build/default", "web/node_modules/axe-core", "venv/bin",
                       "thermopt.egg-info", "python/tests/__pycache__",
                       "python/thermopt/__pycache__"):
            os.makedirs(os.path.join(work, folder))
            open(os.path.join(work, folder, "file"), "w").close()
        seen = subprocess.run([git, "status", "--porcelain", "--untracked-files=all"], cwd=work,
                              stdout=subprocess.PIPE, text=True, check=True).stdout.split("\n")
        return [f"git sees {line[3:]}" for line in seen if line and line[3:] != ".gitignore"]
    finally:
        shutil.rmtree(work, ignore_errors=True)


problems = setup() if MODE == "setup" else leftovers(os.path.abspath(sys.argv[3]))
for p in problems:
    print("FAIL:", p)
if problems:
    print(f"{len(problems)} failed")
    sys.exit(1)
print(f"{MODE}: all passed")
