"""What a newcomer meets first, against what the project does.

usage: readme_test.py SOURCE_DIR setup
    README's Set-up line installs every package .ci/run installs, through
    apt-get, and no command of README or the guide goes through sudo.
usage: readme_test.py SOURCE_DIR leftovers PROGRAM
    What README's first commands leave in a checkout (the report of a run,
    the build folders, a venv, npm's and Python's folders) is ignored by
    git. Skipped (77) where git is missing.
usage: readme_test.py SOURCE_DIR outputs PROGRAM
    Every output README or the guide (doc/*.md) shows under a marker comes
    from the program now. The markers, each on the line before an indented
    or fenced block:
      <!-- output of: COMMAND -->          the block is COMMAND's standard
                                           output and error, as one stream
      <!-- standard output of: COMMAND --> the block is its standard output
      <!-- standard error of: COMMAND --> the block is its standard error
      <!-- commands and output -->         the block is a session: each
                                           "$ COMMAND" line is run and the
                                           lines under it are its output;
                                           "$ cat FILE" of a file not there
                                           yet writes FILE as shown
      <!-- files: NAME from tests/PATH, ... -->  copies fixtures in first
    The marked commands of one section (up to the next heading) run in order
    in one scratch folder, which holds a link to tests/, through sh with the
    program first on PATH and standard input from /dev/null unless the
    command says otherwise. A line "..." in the shown text matches any run
    of lines (none included), "..." inside a line any text; dates, clock
    times and absolute paths may differ, as may trailing blanks and
    terminal escapes.
usage: readme_test.py SOURCE_DIR python MODULE_DIR
    Every Python session README and the guide show under the marker
    <!-- python session --> (on the line before a fenced block in the
    interpreter's form: ">>> " and "... " before what is typed, what it
    prints under it) prints what it shows, thermopt imported from
    MODULE_DIR. The sessions of one section run in order in one scratch
    folder (`files:` as above), sharing their names; "..." in the shown
    text matches any text. Skipped (77) where numpy or pandas is missing.
usage: readme_test.py SOURCE_DIR links
    Every relative link and image of the checkout's Markdown files (README,
    the guide in doc/, each folder's README) names a file of the checkout,
    and every #anchor a heading of its file (as the heading's text makes it:
    lower case, punctuation left out, blanks as hyphens, "-1" and on for a
    repeated one) or an <a id>. Links inside code (fenced, indented by four
    blanks or between backquotes) are no links.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

SOURCE, MODE = os.path.abspath(sys.argv[1]), sys.argv[2]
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
    for path in markdown_files():
        text = open(os.path.join(SOURCE, path), encoding="utf-8").read()
        for number, line in enumerate(text.splitlines(), 1):
            if re.search(r"\bsudo\s", line) and line.startswith("    "):
                problems.append(f"{path}:{number}: a command through sudo: {line.strip()}")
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


MARK = re.compile(r"<!-- (output of|standard output of|standard error of|files): (.*) -->$"
                  r"|<!-- (commands and output|python session) -->$")


def blocks_after(lines, at):
    """The block that starts after the marker's line `at`: its lines, unindented, and where it ends."""
    i = at + 1
    if lines[i].startswith("```"):
        end = i + 1
        while not lines[end].startswith("```"):
            end += 1
        return lines[i + 1:end], end + 1
    if i < len(lines) and lines[i].strip() == "":
        i += 1
    end = i
    while end < len(lines) and (lines[end].startswith("    ") or
                                (lines[end].strip() == "" and end + 1 < len(lines)
                                 and lines[end + 1].startswith("    "))):
        end += 1
    return [line[4:] for line in lines[i:end]], end


def markdown_files():
    """README.md first, then the guide's files in doc/, then every other Markdown file, by path."""
    found = []
    for folder, subfolders, names in os.walk(SOURCE):
        subfolders[:] = sorted(d for d in subfolders
                               if not d.startswith((".", "build")) and d not in
                               ("node_modules", "venv", "__pycache__") and not d.endswith(".egg-info"))
        found += [os.path.relpath(os.path.join(folder, n), SOURCE) for n in names if n.endswith(".md")]
    return sorted(found, key=lambda path: (path != "README.md", not path.startswith("doc" + os.sep), path))


def headings(lines):
    """The ATX headings outside fenced blocks: (index of the line, level, text)."""
    found = []
    fenced = False
    for number, line in enumerate(lines):
        if line.startswith("```"):
            fenced = not fenced
        elif not fenced:
            m = re.match(r"(#{1,6})\s+(.*?)\s*#*\s*$", line)
            if m:
                found.append((number, len(m.group(1)), m.group(2)))
    return found


def marked_sections(readme):
    """Each section's marked steps in order: (line number, kind, command or files, shown lines)."""
    lines = readme.split("\n")
    starts = {number: text for number, _, text in headings(lines)}
    sections = []
    steps = None
    for number, line in enumerate(lines):
        if number in starts:
            steps = []
            sections.append((starts[number], steps))
            continue
        m = MARK.match(line.strip())
        if not m or steps is None:
            continue
        kind = m.group(1) or m.group(3)
        if kind == "files":
            steps.append((number + 1, kind, m.group(2), []))
        else:
            shown, _ = blocks_after(lines, number)
            steps.append((number + 1, kind, m.group(2), shown))
    return [(title, steps) for title, steps in sections if steps]


ESCAPE = re.compile(r"\x1b\[[0-9;?]*[A-Za-z]|\x1b[()][A-Z0-9]")
VARYING = [(re.compile(r"\b\d{4}-\d\d-\d\d\b"), "<date>"),
           (re.compile(r"\b\d\d:\d\d(:\d\d)?\b"), "<time>"),
           (re.compile(r"(?<![\w.~])/(?:[\w.+-]+/)*[\w.+-]+"), "<path>")]


def steady(text, scratch=None):
    """`text` with what may vary between runs put in words, line by line."""
    if scratch:
        text = text.replace(scratch + "/", "")
    text = ESCAPE.sub("", text).replace("\r", "")
    for pattern, words in VARYING:
        text = pattern.sub(words, text)
    lines = [line.rstrip() for line in text.split("\n")]
    while lines and lines[-1] == "":
        lines.pop()
    return lines


def matches(shown, printed):
    """Whether the shown lines are the printed ones, "..." standing for any run of lines."""
    def line_pattern(line):
        return re.compile("".join(".*" if part.strip() == "..." else re.escape(part)
                                  for part in re.split(r"(\s*\.\.\.\s*)", line)) + r"\Z")
    patterns = [None if line.strip() == "..." else line_pattern(line) for line in shown]

    from functools import lru_cache

    @lru_cache(maxsize=None)
    def fit(i, j):
        if i == len(patterns):
            return j == len(printed)
        if patterns[i] is None:
            return any(fit(i + 1, k) for k in range(j, len(printed) + 1))
        return j < len(printed) and patterns[i].match(printed[j]) is not None and fit(i + 1, j + 1)
    return fit(0, 0)


def run_in(scratch, program_dir, command, kind):
    """What `command` prints in `scratch` on the stream or streams `kind` names."""
    environment = dict(os.environ, PATH=program_dir + os.pathsep + os.environ.get("PATH", ""),
                       LC_ALL="C.UTF-8", TERM="dumb")
    done = subprocess.run(["sh", "-c", command], cwd=scratch, env=environment,
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE if kind != "output of" else subprocess.STDOUT,
                          timeout=300)
    printed = done.stderr if kind == "standard error of" else done.stdout
    return printed.decode("utf-8", "replace")


def session(shown):
    """The "$ COMMAND" lines of `shown` with the lines each prints: (command, lines) in order."""
    steps = []
    for line in shown:
        if line.startswith("$ "):
            steps.append((line[2:], []))
        elif steps:
            steps[-1][1].append(line)
    return steps


def outputs(program):
    program_dir = tempfile.mkdtemp()
    os.symlink(program, os.path.join(program_dir, "thermopt"))
    problems = []
    marked = {}
    try:
        for path in markdown_files():
            text = open(os.path.join(SOURCE, path), encoding="utf-8").read()
            marked[path] = 0
            for title, steps in marked_sections(text):
                problems += section_outputs(program_dir, path, title, steps)
                marked[path] += sum(len(session(shown)) if kind == "commands and output" else 1
                                    for _, kind, _, shown in steps
                                    if kind not in ("files", "python session"))
    finally:
        shutil.rmtree(program_dir, ignore_errors=True)
    if marked.get("README.md", 0) == 0:
        problems.append("README marks no shown output")
    if sum(n for path, n in marked.items() if path.startswith("doc" + os.sep)) == 0:
        problems.append("the guide (doc/*.md) marks no shown output")
    return problems


def copy_files(what, scratch):
    """The fixtures a `files:` marker names, copied into the scratch folder."""
    for pair in what.split(","):
        name, source = (w.strip() for w in pair.split(" from "))
        shutil.copy(os.path.join(SOURCE, source), os.path.join(scratch, name))


def python_sessions(module_dir):
    import doctest
    try:
        import numpy  # noqa: F401
        import pandas  # noqa: F401
    except ImportError as missing:
        print(f"skipped: {missing.name} is not installed for {sys.executable}")
        sys.exit(SKIP)
    sys.path.insert(0, module_dir)
    problems = []
    sessions = 0
    parser = doctest.DocTestParser()
    here = os.getcwd()
    for path in markdown_files():
        text = open(os.path.join(SOURCE, path), encoding="utf-8").read()
        for title, steps in marked_sections(text):
            if not any(kind == "python session" for _, kind, _, _ in steps):
                continue
            scratch = tempfile.mkdtemp()
            names = {}
            try:
                os.chdir(scratch)
                for number, kind, what, shown in steps:
                    if kind == "files":
                        copy_files(what, scratch)
                    elif kind == "python session":
                        sessions += 1
                        report = []
                        runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
                        test = parser.get_doctest("\n".join(shown) + "\n", names,
                                                  f"{path}:{number}", path, number + 1)
                        runner.run(test, out=report.append, clear_globs=False)
                        names.update(test.globs)
                        if report:
                            problems.append(f"{path}:{number} ({title}):\n" + "".join(report))
            finally:
                os.chdir(here)
                shutil.rmtree(scratch, ignore_errors=True)
    if sessions == 0:
        problems.append("no Python session is marked")
    return problems


def section_outputs(program_dir, path, title, steps):
    """The marked steps of one section, run in order in a scratch folder of their own."""
    problems = []
    scratch = tempfile.mkdtemp()
    os.symlink(os.path.join(os.path.abspath(SOURCE), "tests"), os.path.join(scratch, "tests"))
    try:
        for number, kind, what, shown in steps:
            if kind == "files":
                copy_files(what, scratch)
                continue
            if kind == "python session":
                continue
            runs = session(shown) if kind == "commands and output" else [(what, shown)]
            for command, lines in runs:
                cat = re.fullmatch(r"cat (\S+)", command)
                if cat and not os.path.exists(os.path.join(scratch, cat.group(1))):
                    with open(os.path.join(scratch, cat.group(1)), "w", encoding="utf-8") as made:
                        made.write("\n".join(lines) + "\n")
                    continue
                printed = steady(run_in(scratch, program_dir, command,
                                        "output of" if kind == "commands and output" else kind),
                                 scratch)
                if not matches(steady("\n".join(lines)), printed):
                    problems.append(f"{path}:{number} ({title}): "
                                    f"{command!r} prints\n  " + "\n  ".join(printed))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return problems


CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
LINK = re.compile(r"!?\[(?:[^\]\[]|\[[^\]]*\])*\]\(\s*<?([^)\s>]*)>?(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^ {0,3}\[[^\]]+\]:\s*<?(\S+?)>?(?:\s|$)")
HTML_LINK = re.compile(r"<(?:a|img)\b[^>]*?\b(?:href|src)=\"([^\"]*)\"", re.I)
HTML_ANCHOR = re.compile(r"<a\b[^>]*?\b(?:id|name)=\"([^\"]*)\"", re.I)


def slug(text):
    """The anchor a heading's text makes, as the usual Markdown hosts make it."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)   # a link: its text
    text = re.sub(r"<[^>]+>", "", text).replace("`", "").replace("*", "")
    return re.sub(r"[^\w\- ]", "", text.strip().lower()).replace(" ", "-")


def anchors(lines):
    """Every anchor of a Markdown file's lines: its headings' (repeated ones numbered) and <a id>'s."""
    found = set()
    seen = {}
    for _, _, text in headings(lines):
        base = slug(text)
        n = seen.get(base, 0)
        seen[base] = n + 1
        found.add(base if n == 0 else f"{base}-{n}")
    for line in lines:
        found.update(HTML_ANCHOR.findall(line))
    return found


def prose(lines):
    """(line number, text) of each line outside code, its code spans left out."""
    fenced = False
    for number, line in enumerate(lines, 1):
        if line.startswith("```"):
            fenced = not fenced
            continue
        if fenced or line.startswith("    ") or line.startswith("\t"):
            continue
        yield number, CODE_SPAN.sub("", line)


def links():
    problems = []
    files = markdown_files()
    anchors_of = {}

    def anchors_in(path):
        if path not in anchors_of:
            anchors_of[path] = anchors(open(os.path.join(SOURCE, path), encoding="utf-8")
                                       .read().split("\n"))
        return anchors_of[path]
    root = os.path.realpath(SOURCE)
    for path in files:
        lines = open(os.path.join(SOURCE, path), encoding="utf-8").read().split("\n")
        for number, line in prose(lines):
            targets = LINK.findall(line) + HTML_LINK.findall(line) + REFERENCE.findall(line)
            for target in targets:
                if re.match(r"[A-Za-z][A-Za-z0-9+.-]*:", target) or target.startswith("//"):
                    continue  # another site's: not the checkout's to hold
                where, _, anchor = target.partition("#")
                where = urllib.parse.unquote(where)
                named = os.path.normpath(os.path.join(os.path.dirname(path), where)) if where else path
                real = os.path.realpath(os.path.join(SOURCE, named))
                if not where and not anchor:
                    problems.append(f"{path}:{number}: an empty link")
                elif os.path.commonpath([root, real]) != root:
                    problems.append(f"{path}:{number}: {target} leads out of the checkout")
                elif not os.path.exists(real):
                    problems.append(f"{path}:{number}: {target}: no file {named}")
                elif anchor and not named.endswith(".md"):
                    problems.append(f"{path}:{number}: {target}: an anchor into a file that is no Markdown")
                elif anchor and anchor not in anchors_in(named):
                    problems.append(f"{path}:{number}: {target}: {named} has no heading #{anchor}")
    if not files:
        problems.append("no Markdown file found")
    return problems


if MODE == "setup":
    problems = setup()
elif MODE == "outputs":
    problems = outputs(os.path.abspath(sys.argv[3]))
elif MODE == "python":
    problems = python_sessions(os.path.abspath(sys.argv[3]))
elif MODE == "links":
    problems = links()
else:
    problems = leftovers(os.path.abspath(sys.argv[3]))
for p in problems:
    print("FAIL:", p)
if problems:
    print(f"{len(problems)} failed")
    sys.exit(1)
print(f"{MODE}: all passed")
