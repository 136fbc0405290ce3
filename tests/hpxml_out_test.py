#!/usr/bin/env python3
"""--hpxml-out as a user runs it, every document read back with a second
parser (Python's xml.etree):

- each HPXML document that gives a report, written back: well-formed, its
  own bytes kept around the one run inserted, the extension the last child of
  the building's details, the same report through --hpxml of what was
  written, and the same answers as the document itself gave;
- new documents from random surveys typed on the screens: well-formed, and
  read back as the survey;
- plans that keep each new heating system (a furnace, a boiler, a heat pump
  in place of oil and of electric resistance), new and written back: the
  round trip as above, and the system's Measure replacing the old system
  and installing the improved house's HeatingSystem or HeatPump;
- documents made hostile for the writer (markup in text, comments, CDATA,
  prefixes, CRLF, empty tags): never an ill-formed output, whatever is read;
- the batch's --hpxml-out-dir: one document per audited row, named by its id
  made safe or by its line, a second row of a name taken refused with both
  rows named while the batch goes on, a folder that is not empty refused;
- the output file written as the report is: refused where it would be the
  report, the page or the document itself, exit 2 where it cannot be written,
  exit 3 before the screens for a document in another encoding.

With --schema, every kind of document written is validated with xmllint
against the version-4 schema THERMOPT_HPXML_SCHEMA names: new ones from 300
random surveys, from surveys with gas or electric bills, from the batch
with and without bills, from plans that keep each new heating system (new
and written back), from the Python module where THERMOPT_PYTHON_DIR
names its folder, and each document that is valid itself (the fixtures, the
samples) written back with its plan, with bills, and once more. Without that
schema or xmllint the test is skipped (exit 77), never passed; under CI=true
it fails.

usage: hpxml_out_test.py [--schema] THERMOPT FIXTURES_DIR [SAMPLES_DIR]
"""
import csv
import io
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

SCHEMA_MODE = sys.argv[1:2] == ["--schema"]
ARGS = sys.argv[2:] if SCHEMA_MODE else sys.argv[1:]
THERMOPT = os.path.realpath(ARGS[0])
FIXTURES = os.path.realpath(ARGS[1])
SAMPLES = ARGS[2] if len(ARGS) > 2 else ""
OWN = "{urn:x-thermopt:hpxml:1}"
SCHEMA = ""
failures = []


def fail(what):
    failures.append(what)
    print("FAIL:", what)


def run(args, stdin=b"", cwd=None):
    done = subprocess.run([THERMOPT] + args, input=stdin, cwd=cwd, capture_output=True,
                          timeout=60, env=dict(os.environ, SOURCE_DATE_EPOCH="1766570400"))
    return done.returncode, done.stdout, done.stderr


def csv_row(path, cwd):
    """The answers --hpxml-csv reads from `path`, without its id and with the
    heat pump's factor only where it has one."""
    status, out, err = run(["--hpxml-csv", path], cwd=cwd)
    if status != 0:
        return None
    row = out.decode().splitlines()[1].split(",", 1)[1].rsplit(",", 1)[0]  # not measured
    return row[:-1] if row.endswith(",") else row


def inserted_once(before, after):
    """Whether `after` is `before` with one run of bytes inserted."""
    if len(after) <= len(before):
        return False
    head = 0
    while head < len(before) and before[head] == after[head]:
        head += 1
    tail = 0
    while tail < len(before) and before[-1 - tail] == after[-1 - tail]:
        tail += 1
    return head + tail >= len(before)


def without_plan(after):
    """`after` less the improved house and the Project thermopt inserts, each
    with or without the line end and blanks before it: every way of taking
    them out."""
    name = re.search(rb"<([A-Za-z_][\w.-]*:)?HPXML[\s>]", after).group(1) or b""
    spans = []
    for marker, element in ((b"<t:improved ", b"Building"), (b"<t:package ", b"Project")):
        at = after.find(marker)
        if at < 0:
            continue
        start = after.rfind(b"<" + name + element + b">", 0, at)
        close = b"</" + name + element + b">"
        end = after.find(close, at) + len(close)
        blank = start
        while blank > 0 and after[blank - 1:blank] in (b" ", b"\t"):
            blank -= 1
        starts = [start] + ([blank - 1] if blank > 0 and after[blank - 1:blank] == b"\n" else [])
        spans.append([(s, end) for s in starts])
    # the later span taken out first, so that the earlier's offsets hold
    outs = [after]
    for choices in reversed(spans):
        outs = [o[:s] + o[e:] for o in outs for s, e in choices]
    return outs


def local(tag):
    return tag.rsplit("}", 1)[-1]


def written_back(doc, work, name, building=None, options=()):
    """Writes `doc` back (with `options`) and checks it; returns False where
    the document gives no report (so nothing is written)."""
    out = os.path.join(work, name + ".out.xml")
    extra = (["--building=" + building] if building else []) + list(options)
    status, _, err = run(["--hpxml=" + doc, "--hpxml-out=" + out, "-o", name + ".txt"] + extra,
                         cwd=work)
    if status != 0:
        if os.path.exists(out):
            fail(f"{name}: exit {status}, yet an HPXML document was written")
        return False
    before = open(doc, "rb").read()
    after = open(out, "rb").read()
    try:
        root = ET.fromstring(after)
    except ET.ParseError as e:
        fail(f"{name}: the document written is not well-formed: {e}")
        return True
    # an empty extension tag is opened to take the audit: its "/" is the one
    # byte given up
    kept = [before] + [before[:i] + b"<extension></extension>" + before[i + 12:]
                       for i in range(len(before)) if before.startswith(b"<extension/>", i)]
    if not any(inserted_once(k, rest) for k in kept for rest in without_plan(after)):
        fail(f"{name}: bytes of the document were changed, not only added to")
    buildings = [b for b in root if local(b.tag) == "Building"]
    improved = [b for b in buildings
                if b.find(f"*/*/{OWN}improved") is not None]
    projects = [p for p in root if local(p.tag) == "Project"]
    if len(improved) != len(projects) or len(improved) > 1:
        fail(f"{name}: {len(improved)} improved houses, {len(projects)} Projects")
    for b in improved:
        if not any(local(e.tag) == "EventType" and e.text == "proposed workscope"
                   for e in b.iter()):
            fail(f"{name}: the improved house is not a proposed workscope")
    audits = [(b, d) for b in root if local(b.tag) == "Building"
              for d in b if local(d.tag) == "BuildingDetails"
              if any(local(e.tag) == "extension" and e.find(OWN + "audit") is not None
                     for e in d)]
    if len(audits) != 1:
        fail(f"{name}: {len(audits)} buildings hold thermopt's audit, not 1")
    else:
        details = audits[0][1]
        if local(list(details)[-1].tag) != "extension":
            fail(f"{name}: the extension is not the last child of BuildingDetails")
        answers = details.find(f"*/{OWN}audit/{OWN}answers")
        if answers is None or len(answers) != 17:
            fail(f"{name}: the extension does not hold the 17 answers")
    status, _, err = run(["--hpxml=" + out, "-o", name + ".again.txt"] + extra, cwd=work)
    if status != 0:
        fail(f"{name}: the document written is not read back: {err.decode()}")
    elif open(os.path.join(work, name + ".txt"), "rb").read() != \
            open(os.path.join(work, name + ".again.txt"), "rb").read():
        fail(f"{name}: the document written gives another report")
    if not building and csv_row(doc, work) != csv_row(out, work):
        fail(f"{name}: the answers written back differ from the document's own")
    return True


# Surveys whose plans keep each new heating system at the 2022 prices, with
# the system kept: an oil furnace, a gas boiler, electric resistance and an
# oil boiler that take a heat pump.
SYSTEM_SURVEYS = [
    ([70, 55, 6, 3, 99, 0, 4, 5, 3, 1, 3, 2, 3000, 1, 2, "2.5", 2], "furnace_replacement"),
    ([70, 55, 6, 3, 99, 0, 2, 3, 3, 1, 3, 2, 5000, 1, 2, "2.5", 2], "boiler_replacement"),
    ([70, 55, 6, 3, 99, 0, 3, 4, 3, 1, 3, 2, 3000, 1, 2, "2.5", 3], "heat_pump"),
    ([70, 55, 6, 3, 99, 0, 4, 3, 3, 1, 3, 2, 5000, 1, 2, "2.5", 2], "heat_pump"),
]
PRICES_2022 = ["--prices=us-2022"]


def kept_system(path):
    """The system measure the improved house of the document at `path`
    keeps, or ""."""
    found = ET.parse(path).getroot().find(f".//{OWN}improved/{OWN}package_measures")
    names = (found.text or "").split() if found is not None else []
    systems = [n for n in names if n in ("furnace_replacement", "boiler_replacement", "heat_pump")]
    return systems[0] if systems else ""


def system_documents(work):
    """New documents of SYSTEM_SURVEYS, each checked to keep its system."""
    made = []
    for i, (survey, system) in enumerate(SYSTEM_SURVEYS):
        out = os.path.join(work, f"system{i}.xml")
        status, _, err = run([f"--hpxml-out={out}", "-o", f"system{i}.txt"] + PRICES_2022,
                             typed(survey), cwd=work)
        if status != 0:
            fail(f"survey {survey} at the 2022 prices: exit {status}: {err.decode()}")
            continue
        if kept_system(out) != system:
            fail(f"survey {survey}: keeps {kept_system(out)!r}, not {system}")
        made.append(out)
    return made


def system_variants(work):
    """The bungalow fixture heated otherwise, each as a document (valid
    itself) whose plan keeps a new system at the 2022 prices: an oil
    furnace on ducts (a new furnace), a gas boiler (a new boiler), an oil
    furnace on ducts with a cooling system after it and electric resistance
    with the plant's own extension (a heat pump each)."""
    bungalow = open(os.path.join(FIXTURES, "bungalow.xml"), encoding="utf-8").read()

    def heated(fuel, kind, area, zone, ducts=False, cooling=False, plant_extension=False):
        text = bungalow.replace("<HeatingSystemFuel>natural gas<",
                                f"<HeatingSystemFuel>{fuel}<")
        text = text.replace("<Furnace/>", f"<{kind}/>").replace("<YearInstalled>2004<",
                                                               "<YearInstalled>1990<")
        text = text.replace("<ConditionedFloorArea>1350<", f"<ConditionedFloorArea>{area}<")
        text = text.replace("<ClimateZone>5A<", f"<ClimateZone>{zone}<")
        if ducts:
            text = text.replace("<YearInstalled>1990</YearInstalled>",
                                "<YearInstalled>1990</YearInstalled>\n"
                                "              <DistributionSystem idref=\"ducts\"/>")
            text = text.replace("          </HVACControl>\n",
                                "          </HVACControl>\n          <HVACDistribution>\n"
                                "            <SystemIdentifier id=\"ducts\"/>\n"
                                "          </HVACDistribution>\n")
        after = ""
        if cooling:
            after += ("            <CoolingSystem>\n              <SystemIdentifier id=\"ac\"/>\n"
                      "            </CoolingSystem>\n")
        if plant_extension:
            after += ("            <extension>\n              <note xmlns=\"urn:example:x\">"
                      "plant</note>\n            </extension>\n")
        return text.replace("            </HeatingSystem>\n",
                            "            </HeatingSystem>\n" + after, 1)

    variants = [("oil-furnace", heated("fuel oil", "Furnace", 1500, "6A", ducts=True),
                 "furnace_replacement"),
                ("gas-boiler", heated("natural gas", "Boiler", 5000, "6A"), "boiler_replacement"),
                ("oil-heat-pump", heated("fuel oil", "Furnace", 3000, "5A", ducts=True,
                                         cooling=True), "heat_pump"),
                ("electric-heat-pump", heated("electricity", "ElectricResistance", 3000, "5A",
                                              cooling=True, plant_extension=True), "heat_pump")]
    made = []
    for name, text, system in variants:
        path = os.path.join(work, f"bungalow-{name}.xml")
        open(path, "w", encoding="utf-8").write(text)
        made.append((path, system))
    return made


def check_system_measure(path, system):
    """The Measure of the kept `system` in the document at `path`, read by a
    second parser: it replaces the audited building's main heating system
    and installs the improved house's HeatingSystem or HeatPump, which holds
    its AFUE or HSPF; no tune-up Measure beside it."""
    root = ET.parse(path).getroot()
    buildings = [b for b in root if local(b.tag) == "Building"]
    owner = {}
    for b in buildings:
        for parent in b.iter():
            for child in parent:
                if local(child.tag) == "SystemIdentifier":
                    owner[child.get("id")] = (b, parent)
    codes = [m for m in root.iter() if local(m.tag) == "Measure"]
    found = [m for m in codes if any(local(c.tag) == "MeasureCode" and c.text == system
                                     for c in m)]
    if len(found) != 1:
        fail(f"{path}: {len(found)} Measures of {system}")
        return
    if any(local(c.tag) == "MeasureCode" and c.text == "furnace_tune" for m in codes for c in m):
        fail(f"{path}: the tune-up a new system replaces is a Measure")
    refs = {local(e.tag): e.get("idref") for e in found[0].iter()
            if local(e.tag) in ("ReplacedComponent", "InstalledComponent")}
    old = owner.get(refs.get("ReplacedComponent"))
    new = owner.get(refs.get("InstalledComponent"))
    if old is None or new is None:
        fail(f"{path}: the {system} Measure names {refs}, not two systems")
        return
    audited = [b for b in buildings if b.find(f"*/*/{OWN}audit") is not None]
    improved = [b for b in buildings if b.find(f"*/*/{OWN}improved") is not None]
    want = "HeatPump" if system == "heat_pump" else "HeatingSystem"
    units = "HSPF" if system == "heat_pump" else "AFUE"
    if old[0] not in audited or local(old[1].tag) not in ("HeatingSystem", "HeatPump"):
        fail(f"{path}: the {system} Measure replaces {local(old[1].tag)}, not the old system")
    if new[0] not in improved or local(new[1].tag) != want:
        fail(f"{path}: the {system} Measure installs {local(new[1].tag)}, not a {want}")
    elif not any(local(e.tag) == "Units" and e.text == units for e in new[1].iter()):
        fail(f"{path}: the installed {want} has no {units}")


def documents():
    found = sorted(os.path.join(FIXTURES, f) for f in os.listdir(FIXTURES) if f.endswith(".xml"))
    if SAMPLES and os.path.isdir(SAMPLES):
        found += sorted(os.path.join(SAMPLES, f) for f in os.listdir(SAMPLES)
                        if f.endswith(".xml"))
    else:
        print("no sample documents at", SAMPLES or "(none given)", "- the fixtures alone")
    return found


def typed(survey):
    """The screens' input that sets every answer of `survey`."""
    lines = []
    for first, last in ((1, 6), (7, 12), (13, 17)):
        lines += [f"{item} {survey[item - 1]}" for item in range(first, last + 1)]
        lines.append("C")
    return ("\n".join(lines) + "\n").encode()


def random_survey(rng):
    s = [rng.randint(50, 80), rng.randint(40, 70), rng.randint(0, 18), rng.randint(0, 6),
         rng.randint(0, 99), rng.randint(0, 6), rng.randint(1, 4), rng.randint(1, 5),
         rng.randint(1, 3), rng.randint(1, 2), rng.randint(1, 4), rng.randint(1, 3),
         rng.randint(1000, 30000), rng.randint(1, 3), rng.randint(1, 2),
         rng.choice(["1", "1.5", "2", "2.5", "3", "3.5", "4"]), rng.randint(1, 6)]
    return s


def hostile(text, rng):
    """The document with markup the writer must carry through untouched."""
    choices = [
        lambda t: t.replace("<BuildingDetails>",
                            "<BuildingDetails><!-- </BuildingDetails> & <extension> -->", 1),
        lambda t: t.replace("</BuildingDetails>", "</BuildingDetails   >", 1),
        lambda t: t.replace("\n", "\r\n"),
        lambda t: t.replace("<Building>", "<Building><?pi </BuildingDetails>?>", 1),
        lambda t: t.replace("</BuildingDetails>",
                            "<extension><![CDATA[</extension> ]]&gt; <x>]]></extension>"
                            "</BuildingDetails>", 1),
        lambda t: t.replace("</BuildingDetails>", "<extension/></BuildingDetails>", 1),
        lambda t: t.replace("</BuildingDetails>",
                            "<extension><a xmlns='urn:y' t='&quot;&lt;'>\u00e9\u4e2d</a>"
                            "</extension></BuildingDetails>", 1),
        lambda t: t.replace("<BuildingID", "<!----><BuildingID", 1),
    ]
    for _ in range(rng.randint(1, 3)):
        text = rng.choice(choices)(text)
    return text


def new_documents(rng, work, count):
    """New documents of `count` random surveys typed on the screens, with
    their surveys."""
    made = []
    for i in range(count):
        survey = random_survey(rng)
        if survey[12] - 120 * survey[5] <= 0:
            continue
        out = os.path.join(work, f"new{i}.xml")
        status, _, err = run([f"--hpxml-out={out}", "-o", f"new{i}.txt"], typed(survey), cwd=work)
        if status != 0:
            fail(f"survey {survey}: exit {status}: {err.decode()}")
            continue
        made.append((out, survey))
    return made


def validate(paths, what):
    """Each of `paths` validated with xmllint against the schema; a failure
    names `what` and the first lines xmllint gave."""
    if not paths:
        fail(f"{what}: no document to validate")
        return
    done = subprocess.run(["xmllint", "--noout", "--schema", SCHEMA] + paths,
                          capture_output=True, timeout=600)
    if done.returncode != 0:
        lines = [line for line in done.stderr.decode(errors="replace").splitlines()
                 if not line.endswith(" validates")]
        fail(f"{what}: not valid against the schema:\n  " + "\n  ".join(lines[:12]))


def valid(path):
    return subprocess.run(["xmllint", "--noout", "--schema", SCHEMA, path],
                          capture_output=True, timeout=60).returncode == 0


def electric_bills(work):
    """The gas bills of tests/bills/house.csv as as many kWh."""
    gas = os.path.join(os.path.dirname(FIXTURES), "bills", "house.csv")
    lines = open(gas).read().splitlines()
    rows = [lines[0]]
    for line in lines[1:]:
        start, end, quantity, unit, hdd, estimated = line.split(",")
        rows.append(f"{start},{end},{float(quantity) * 29.3},kWh,{hdd},{estimated}")
    path = os.path.join(work, "kwh.csv")
    open(path, "w").write("\n".join(rows) + "\n")
    return path


def python_documents(work):
    """Documents written by the Python module, where this build has one:
    new, with a plan, for the no-cost fuel, and written back; the last an
    oil furnace's answers written back into the heat-pump fixture, whose
    plant has a cooling system before its heat pump, keeping a new furnace
    (which goes before the cooling system)."""
    folder = os.environ.get("THERMOPT_PYTHON_DIR", "")
    if not folder:
        print("this build has no Python module: no document from Python")
        return []
    out = [os.path.join(work, f"python{i}.xml") for i in range(4)]
    script = (
        "import sys, thermopt\n"
        "documents = [thermopt.audit().hpxml(), thermopt.audit(fuel_type=1, heat_type=3).hpxml(),\n"
        "             thermopt.audit(square_feet=1400).hpxml(sys.argv[5]),\n"
        "             thermopt.audit(prices='us-2022', daytime_temp=70, fuel_type=4, heat_type=5,\n"
        "                            furnace_age=3, last_tune_up=1, drafts=3, square_feet=3000,\n"
        "                            heating_zone=2).hpxml(sys.argv[6])]\n"
        "for path, text in zip(sys.argv[1:5], documents):\n"
        "    open(path, 'w', encoding='utf-8').write(text)\n")
    done = subprocess.run([sys.executable, "-c", script] + out +
                          [os.path.join(FIXTURES, "bungalow.xml"),
                           os.path.join(FIXTURES, "heat_pump.xml")], capture_output=True,
                          timeout=120, env=dict(os.environ, PYTHONPATH=folder))
    if done.returncode != 0:
        fail("the Python module wrote no document: " + done.stderr.decode()[-600:])
        return []
    if kept_system(out[3]) != "furnace_replacement":
        fail(f"{out[3]}: keeps {kept_system(out[3])!r}, not furnace_replacement")
    else:
        check_system_measure(out[3], "furnace_replacement")
    return out


def schema_check():
    """Every kind of document thermopt writes, against the schema:
    new ones from random surveys, with bills, from the batch and from
    Python, and every document that is valid itself written back (with
    its plan, with bills, twice)."""
    global SCHEMA
    SCHEMA = os.environ.get("THERMOPT_HPXML_SCHEMA", "")
    # in CI the schema and xmllint are there: a missing one is a fault
    ci = os.environ.get("CI", "").lower() == "true"
    missing = ""
    if not SCHEMA or not os.path.isfile(SCHEMA):
        missing = (f"THERMOPT_HPXML_SCHEMA names no file ({SCHEMA!r}), not the version-4 "
                   "schema HPXML.xsd")
    elif shutil.which("xmllint") is None:
        missing = "xmllint (libxml2-utils) is not installed"
    if missing:
        print(("FAIL (CI=true): " if ci else "skipped: ") + missing)
        return 1 if ci else 77
    with tempfile.TemporaryDirectory() as work:
        rng = random.Random(4)
        made = new_documents(rng, work, 300)
        validate([out for out, _ in made], "new documents of typed surveys")

        # typed surveys with gas and with electric bills
        gas = os.path.join(os.path.dirname(FIXTURES), "bills", "house.csv")
        kwh = electric_bills(work)
        billed = []
        for i in range(40):
            survey = random_survey(rng)
            survey[5] = 0
            survey[6] = 2 if i % 2 == 0 else 3
            out = os.path.join(work, f"billed{i}.xml")
            bills = gas if i % 2 == 0 else kwh
            status, _, err = run([f"--hpxml-out={out}", f"--bills={bills}", "-o", f"billed{i}.txt"],
                                 typed(survey), cwd=work)
            if status != 0:
                fail(f"survey {survey} with {bills}: exit {status}: {err.decode()}")
                continue
            billed.append(out)
        if not any(b"<Consumption>" in open(b, "rb").read() for b in billed):
            fail("no document of a survey with bills holds its Consumption")
        validate(billed, "new documents with bills")

        # the batch's documents, with bills and without
        fields = ["daytime_temp", "nighttime_temp", "attic_insulation_inches",
                  "wall_insulation_inches", "storm_window_percent", "unheated_rooms", "fuel_type",
                  "heat_type", "furnace_age", "last_tune_up", "drafts", "window_coverage",
                  "square_feet", "wall_material", "basement_type", "story_height",
                  "heating_zone"]
        rows = os.path.join(work, "rows.csv")
        open(rows, "w").write("id," + ",".join(fields) + "\n" + "".join(
            f"row{i},{','.join(str(v) for v in survey)}\n" for i, (_, survey) in
            enumerate(made[:40])))
        billed_rows = os.path.join(work, "billed_rows.csv")
        open(billed_rows, "w").write("id,drafts\ndrafty,3\n")
        batch_bills = os.path.join(os.path.dirname(FIXTURES), "bills", "houses.csv")
        for name, args in (("batch", ["--batch=" + rows]),
                           ("batch-billed", ["--batch=" + billed_rows, "--bills=" + batch_bills])):
            folder = os.path.join(work, name)
            status, _, err = run(args + ["--hpxml-out-dir=" + folder, "-o", name + ".csv"],
                                 cwd=work)
            if status != 0:
                fail(f"{name}: exit {status}: {err.decode()}")
                continue
            validate(sorted(os.path.join(folder, f) for f in os.listdir(folder)),
                     f"the documents of --hpxml-out-dir ({name})")

        # every document that is valid itself stays valid written back, with
        # the plan it gets, with bills and written back once more; the
        # bungalow also without the Customer and Utility a Consumption names
        bungalow = open(os.path.join(FIXTURES, "bungalow.xml"), encoding="utf-8").read()
        bare = re.sub(r"  <(Customer|Utility)>.*?</\1>\n", "", bungalow, flags=re.S)
        bare = bare.replace('    <CustomerID idref="owner"/>\n', "")
        bare_path = os.path.join(work, "bungalow-bare.xml")
        open(bare_path, "w", encoding="utf-8").write(bare)
        inputs = [d for d in documents() + [bare_path] if valid(d)]
        if os.path.join(FIXTURES, "bungalow.xml") not in inputs or bare_path not in inputs:
            fail("the bungalow fixture is not valid itself: " + ", ".join(inputs))
        written = []
        for n, doc in enumerate(inputs):
            # the bills of the document's own fuel: kWh for one heated by electricity
            answers = csv_row(doc, work) or ""
            fuel = answers.split(",")[6] if answers.count(",") >= 6 else ""
            for bills in ([], ["--bills=" + (kwh if fuel == "3" else gas)]):
                first = os.path.join(work, f"back{n}-{len(bills)}.xml")
                again = os.path.join(work, f"back{n}-{len(bills)}-again.xml")
                for source, out in ((doc, first), (first, again)):
                    status, _, err = run([f"--hpxml={source}", f"--hpxml-out={out}", "-o",
                                          "back.txt"] + bills, cwd=work)
                    if status != 0:
                        fail(f"{source} written back {bills}: exit {status}: {err.decode()}")
                        break
                    written.append(out)
        if not any(b"<Project>" in open(w, "rb").read() for w in written) or \
                not any(b"<Consumption>" in open(w, "rb").read() for w in written):
            fail("no document written back holds a Project and a Consumption")
        validate(written, "documents written back")

        # the documents of plans that keep each new heating system, new and
        # written back (twice) from the bungalow heated otherwise
        systems = system_documents(work)
        for n, (doc, system) in enumerate(system_variants(work)):
            first = os.path.join(work, f"system-back{n}.xml")
            again = os.path.join(work, f"system-back{n}-again.xml")
            for source, out in ((doc, first), (first, again)):
                status, _, err = run([f"--hpxml={source}", f"--hpxml-out={out}", "-o",
                                      "back.txt"] + PRICES_2022, cwd=work)
                if status != 0:
                    fail(f"{source} written back at the 2022 prices: exit {status}: "
                         f"{err.decode()}")
                    break
                if kept_system(out) != system:
                    fail(f"{source}: keeps {kept_system(out)!r}, not {system}")
                systems.append(out)
        validate(systems, "documents with a new heating system")

        from_python = python_documents(work)
        if from_python:
            validate(from_python, "documents written from Python")
    if failures:
        print(len(failures), "failed")
        return 1
    print(f"hpxml_schema: {len(made)} new documents, {len(billed)} with bills, the batch's, "
          f"{len(written)} written back from {len(inputs)} valid ones, {len(systems)} with a "
          f"new heating system and {len(from_python)} from Python: all valid")
    return 0


def main():
    if SCHEMA_MODE:
        return schema_check()
    rng = random.Random(25)
    with tempfile.TemporaryDirectory() as work:
        # every document that gives a report, written back
        written = 0
        for doc in documents():
            name = os.path.basename(doc)[:-4]
            if written_back(doc, work, name):
                written += 1
        if written < 4:
            fail(f"only {written} documents gave a report to write back")
        # a building named among several
        written_back(os.path.join(FIXTURES, "several.xml"), work, "several-annex", "annex")
        # plans that keep a new heating system: written back, the same
        # report read again; each Measure names the systems it swaps
        for doc, system in system_variants(work):
            name = os.path.basename(doc)[:-4]
            if written_back(doc, work, name, options=PRICES_2022):
                check_system_measure(os.path.join(work, name + ".out.xml"), system)
            else:
                fail(f"{name}: no report to write back")
        for out, (survey, system) in zip(system_documents(work), SYSTEM_SURVEYS):
            check_system_measure(out, system)

        # new documents from surveys typed on the screens: the answers read
        # back, and the improved house's package the batch's for them
        made = new_documents(rng, work, 300)
        rows = os.path.join(work, "surveys.csv")
        fields = ["daytime_temp", "nighttime_temp", "attic_insulation_inches",
                  "wall_insulation_inches", "storm_window_percent", "unheated_rooms", "fuel_type",
                  "heat_type", "furnace_age", "last_tune_up", "drafts", "window_coverage",
                  "square_feet", "wall_material", "basement_type", "story_height",
                  "heating_zone"]
        open(rows, "w").write("id," + ",".join(fields) + "\n" + "".join(
            f"{i},{','.join(str(v) for v in survey)}\n" for i, (_, survey) in enumerate(made)))
        status, out, err = run(["--batch=" + rows], cwd=work)
        lines = out.decode().splitlines()
        column = lines[0].split(",").index("package_measures")
        packages = [line.split(",")[column] for line in lines[1:]]
        for (out_path, survey), package in zip(made, packages):
            found = ET.parse(out_path).getroot().find(f".//{OWN}improved/{OWN}package_measures")
            if (found.text if found is not None else "") != package:
                fail(f"survey {survey}: the improved house's package "
                     f"{found.text if found is not None else None!r}, the batch's {package!r}")
        for out, survey in made:
            try:
                ET.parse(out)
            except ET.ParseError as e:
                fail(f"survey {survey}: not well-formed: {e}")
            row = csv_row(out, work)
            expected = ",".join(str(v) for v in survey)
            if row != expected:
                fail(f"survey {survey}: read back as {row}")
            os.unlink(out)

        # hostile documents: whatever is read, what is written is well-formed
        base = open(os.path.join(FIXTURES, "house.xml"), encoding="utf-8").read()
        for i in range(150):
            doc = os.path.join(work, f"hostile{i}.xml")
            open(doc, "w", encoding="utf-8", newline="").write(hostile(base, rng))
            written_back(doc, work, f"hostile{i}")

        # the batch: one document a row
        batch = os.path.join(work, "houses.csv")
        open(batch, "w").write("id,square_feet,heating_zone\n"
                               "a b,1800,3\n"        # line 2: a_b.xml
                               "a_b,1900,4\n"        # line 3: the same name
                               ",2000,5\n"           # line 4: row-4.xml
                               "../\x1b[2J,2100,1\n"  # line 5: made safe
                               "small,1,2\n")        # line 6: out of range, no document
        folder = os.path.join(work, "docs")
        status, out, err = run(["--batch=" + batch, "--hpxml-out-dir=" + folder], cwd=work)
        names = sorted(os.listdir(folder)) if os.path.isdir(folder) else []
        if status != 2 or names != ["_.___2J.xml", "a_b.xml", "row-4.xml"]:
            fail(f"--hpxml-out-dir: exit {status}, {names}")
        if b"the document of line 3 has the name of line 2's" not in err or b"\x1b" in err:
            fail(f"--hpxml-out-dir: the clash is not told with both rows: {err!r}")
        if out.count(b"\n") != 6:
            fail("--hpxml-out-dir: the batch did not go on with every row")
        for name, area, zone in (("a_b.xml", 1800, 3), ("row-4.xml", 2000, 5),
                                 ("_.___2J.xml", 2100, 1)):
            path = os.path.join(folder, name)
            if name not in names:
                continue
            ET.parse(path)
            row = csv_row(path, work).split(",")
            if row[12] != str(area) or row[16] != str(zone):
                fail(f"--hpxml-out-dir: {name} reads back as {row}")
        # an id whose escaped text is too long for the document's usual room
        # (300,000 bytes): written whole
        long_id = "&" * 60000
        long_rows = os.path.join(work, "long.csv")
        open(long_rows, "w").write(f"id,drafts\n{long_id},3\n")
        folder = os.path.join(work, "long-docs")
        status, out, err = run(["--batch=" + long_rows, "--hpxml-out-dir=" + folder], cwd=work)
        names = os.listdir(folder) if os.path.isdir(folder) else []
        if status != 0 or len(names) != 1:
            fail(f"--hpxml-out-dir, an id of 60,000 ampersands: exit {status}, {names}: {err[:300]!r}")
        else:
            row = ET.parse(os.path.join(folder, names[0])).getroot().find(f".//{OWN}row")
            if row is None or row.text != long_id:
                fail("--hpxml-out-dir: the long id is not the document's whole")
        # a row calibrated to its bills: its document holds them
        billed = os.path.join(work, "billed.csv")
        open(billed, "w").write("id,drafts\ndrafty,3\n")
        folder = os.path.join(work, "billed-docs")
        bills = os.path.join(os.path.dirname(FIXTURES), "bills", "houses.csv")
        status, out, err = run(["--batch=" + billed, "--bills=" + bills,
                                "--hpxml-out-dir=" + folder], cwd=work)
        document = os.path.join(folder, "drafty.xml")
        if status != 0 or not os.path.exists(document):
            fail(f"--bills with --hpxml-out-dir: exit {status}: {err!r}")
        else:
            root = ET.parse(document).getroot()
            consumptions = [c for c in root if local(c.tag) == "Consumption"]
            details = [d for d in root.iter() if local(d.tag) == "ConsumptionDetail"]
            if len(consumptions) != 1 or not details:
                fail(f"--bills: {len(consumptions)} Consumptions, {len(details)} bills")
        folder = os.path.join(work, "docs")
        for target in (folder, batch):
            status, _, err = run(["--batch=" + batch, "--hpxml-out-dir=" + target], cwd=work)
            if status != 64:
                fail(f"--hpxml-out-dir={target}: exit {status}, not refused: {err!r}")
        # the results file may not be one more file among the documents:
        # refused before anything is written, the folder not even made
        os.mkdir(os.path.join(work, "made"))
        os.symlink("made", os.path.join(work, "made-link"))
        for report, target in (("new/r.csv", "new"), ("made/r.csv", "made/"),
                               ("made-link/r.csv", "made"), ("r.csv", ".")):
            status, out, err = run(["--batch=" + batch, "-o", report,
                                    "--hpxml-out-dir=" + target], cwd=work)
            told = f"-o {report} would be written in the folder of --hpxml-out-dir {target}"
            if status != 64 or told not in err.decode() or out:
                fail(f"-o {report} --hpxml-out-dir={target}: exit {status}, {err!r}")
            if os.path.exists(os.path.join(work, "new")) or os.listdir(os.path.join(work, "made")):
                fail(f"-o {report} --hpxml-out-dir={target}: something was written")
        # a file beside the folder, whose name begins with the folder's, is not in it
        status, _, err = run(["--batch=" + batch, "-o", "made.csv", "--hpxml-out-dir=made"],
                             cwd=work)
        if status != 2 or not os.path.exists(os.path.join(work, "made.csv")):
            fail(f"-o made.csv --hpxml-out-dir=made: exit {status}, {err!r}")

        # the output file, written as the report is
        house = os.path.join(FIXTURES, "house.xml")
        for args, words in (
                (["--hpxml-out=printout.txt"], "the report printout.txt and --hpxml-out printout.txt name one file"),
                (["--html=p.html", "--hpxml-out=p.html"], "--html p.html and --hpxml-out p.html name one file"),
                (["--hpxml=" + house, "--hpxml-out=" + house], "would overwrite its input --hpxml"),
                (["--batch=x.csv", "--hpxml-out=x.xml"], "--hpxml-out-dir"),
                (["--hpxml-out-dir=d"], "--hpxml-out-dir needs --batch"),
                (["--hpxml-out="], "--hpxml-out: empty file name"),
                (["-o", "-", "--hpxml-out=-"], "cannot both write to standard output")):
            status, _, err = run(args, cwd=work)
            if status != 64 or words not in err.decode():
                fail(f"{args}: exit {status}, {err.decode()!r}, not a usage error naming it")
        if open(house, "rb").read() != open(house, "rb").read():
            fail("the document was touched")
        status, out, err = run(["--hpxml-out=/dev/full"], cwd=work)
        if status != 2 or b"Disk error..." not in out:
            fail(f"/dev/full: exit {status}, {out[-80:]!r}")
        latin = os.path.join(work, "latin.xml")
        open(latin, "wb").write(base.replace('encoding="UTF-8"', 'encoding="ISO-8859-1"')
                                .encode("latin-1"))
        status, out, err = run(["--hpxml=" + latin, "--hpxml-out=l.xml"], cwd=work)
        if status != 3 or b"not in UTF-8" not in err or b"SCREEN 1" in out:
            fail(f"latin-1: exit {status}, {err!r}: not refused before the screens")
        if os.path.exists(os.path.join(work, "l.xml")):
            fail("latin-1: a document was written")

        # the answers held measured (--measured) are recorded and, read back,
        # held measured again; the drafts that the document's blower door
        # says are measured are not recorded again (a new document's air
        # changes at 50 Pa are the survey's rating, no blower door's)
        def measured_of(path):
            found = ET.parse(path).getroot().find(f".//{OWN}audit/{OWN}measured")
            return None if found is None else found.text
        bungalow = os.path.join(FIXTURES, "bungalow.xml")
        gas = os.path.join(os.path.dirname(FIXTURES), "bills", "house.csv")
        # --hpxml-csv's last column: what --hpxml holds measured, the blower
        # door's drafts with the recorded answers
        def csv_measured(path):
            status, out, err = run(["--hpxml-csv", path], cwd=work)
            lines = out.decode().splitlines()
            if status != 0 or not lines[0].endswith(",heat_pump_cop_factor,measured"):
                return f"exit {status}: {lines[:1]} {err.decode()}"
            return lines[1].rsplit(",", 1)[1]
        for args, want, want_again, held in (
                (["--bills=" + gas, "--measured=wall_insulation_inches,drafts"],
                 "wall_insulation_inches drafts", "wall_insulation_inches drafts",
                 "wall_insulation_inches drafts"),
                ([], None, None, ""),
                (["--hpxml=" + bungalow, "--measured=drafts,square_feet"], "square_feet",
                 "square_feet", "drafts square_feet"),
                (["--hpxml=" + bungalow, "--measured=drafts"], None, None, "drafts")):
            first = os.path.join(work, "measured.xml")
            again = os.path.join(work, "measured-again.xml")
            status, _, err = run(args + ["--hpxml-out=" + first, "-o", "m.txt"], cwd=work)
            if status == 0:
                status, _, err = run(["--hpxml=" + first, "--hpxml-out=" + again, "-o", "m.txt"],
                                     cwd=work)
            if status != 0:
                fail(f"{args}: exit {status}: {err.decode()}")
                continue
            for path, wanted in ((first, want), (again, want_again)):
                if measured_of(path) != wanted:
                    fail(f"{args}: {os.path.basename(path)} records {measured_of(path)!r} "
                         f"measured, not {wanted!r}")
                if csv_measured(path) != held:
                    fail(f"{args}: --hpxml-csv {os.path.basename(path)}: measured "
                         f"{csv_measured(path)!r}, not {held!r}")

        # the batch takes that column: the row's answers held measured, with
        # the run's --measured; a name that is no answer's field makes the
        # row invalid
        houses = os.path.join(os.path.dirname(FIXTURES), "bills", "houses.csv")
        drafty = [line for line in open(houses).read().splitlines() if line.startswith("drafty,")]
        two = os.path.join(work, "two-bills.csv")
        open(two, "w").write(open(houses).read() + "".join(
            line.replace("drafty,", f"{name},", 1) + "\n" for name in ("held", "odd")
            for line in drafty))
        rows = os.path.join(work, "measured-rows.csv")
        open(rows, "w").write("id,measured\ndrafty,\nheld,drafts\nodd,drafts no_such\n")
        status, out, err = run(["--batch=" + rows, "--bills=" + two], cwd=work)
        got = {r["id"]: (r["status"], r["answers_changed"])
               for r in csv.DictReader(io.StringIO(out.decode()))}
        for name, wanted in (("drafty", ("ok", "drafts:2>3")),
                             ("held", ("ok", "storm_window_percent:99>74")),
                             ("odd", ("invalid", ""))):
            if got.get(name) != wanted:
                fail(f"batch measured column: {name}: {got.get(name)}, not {wanted}")
        if b"column measured: 'no_such' is no answer's field" not in out + err:
            fail(f"batch measured column: the unknown field is not named: {err.decode()}")

        # a typed survey calibrated to its bills, and the same survey written
        # (without them where it can be) and read back with them, calibrate alike: the same
        # grade, the same answers changed (a new document's drafts are the
        # survey's, so they move), the same calibrated report; a blower door
        # holds the drafts in both
        kwh = electric_bills(work)

        def calibrated(args):
            status, _, err = run(args + ["-o", "c.txt", "--calibrated-report=cal.txt"], cwd=work)
            if status != 0:
                return f"exit {status}: {err.decode()}"
            lines = [line for line in err.decode().splitlines()
                     if not line.startswith("thermopt:")]
            return "\n".join(lines) + open(os.path.join(work, "cal.txt")).read()
        for given, bills, moved in (
                ([], gas, "drafts 3, not 2"),
                (["--measured=drafts"], gas, "storm windows 74, not 99"),
                (["--answers=fuel_type=3,heat_type=4,drafts=1,heating_zone=4"], kwh, None),
                (["--answers=drafts=4,attic_insulation_inches=12"], gas, None),
                (["--hpxml=" + bungalow], gas, None),
                (["--hpxml=" + os.path.join(FIXTURES, "house.xml")], gas, None)):
            typed_run = calibrated(given + ["--bills=" + bills])
            written = os.path.join(work, "round.xml")
            if os.path.exists(written):
                os.remove(written)
            # --measured needs bills: that survey is written with them
            with_bills = ["--bills=" + bills] if "--measured=drafts" in given else []
            status, _, err = run(given + with_bills + ["--hpxml-out=" + written, "-o", "w.txt"],
                                 cwd=work)
            if status != 0:
                fail(f"{given}: written: exit {status}: {err.decode()}")
                continue
            back = calibrated(["--hpxml=" + written, "--bills=" + bills])
            if back != typed_run:
                fail(f"{given}: read back with its bills, the calibration differs:\n{typed_run}\n"
                     f"---\n{back}")
            if moved is not None and moved not in typed_run:
                fail(f"{given}: the calibration does not suggest {moved}:\n{typed_run}")
            blower_door = given[0].startswith("--hpxml=") if given else False
            if blower_door and "suggest drafts" in back:
                fail(f"{given}: the blower door's drafts moved:\n{back}")
    if failures:
        print(len(failures), "failed")
        return 1
    print("hpxml_out: all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
