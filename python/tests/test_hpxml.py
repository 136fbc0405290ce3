"""HPXML documents from Python: the answers and the program's report, the
sources as the program tells them, and documents that cannot be read."""
import math
import os
import pathlib
import re
import subprocess
import warnings

import pytest

import thermopt

PROGRAM = os.environ.get("THERMOPT_PROGRAM")
FIXTURES = pathlib.Path(os.environ.get("THERMOPT_HPXML_DIR", "tests/hpxml"))

pytestmark = [
    pytest.mark.skipif(not PROGRAM, reason="THERMOPT_PROGRAM names no program"),
    pytest.mark.skipif(
        not hasattr(thermopt._engine, "read_hpxml"), reason="this build has no HPXML reader"
    ),
]


def program_run(tmp_path, document, *options):
    report = tmp_path / "report.txt"
    run = subprocess.run(
        [PROGRAM, f"--hpxml={document}", "-o", str(report), *options],
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        text=True,
    )
    return run, report


@pytest.mark.parametrize(
    "name, building",
    [("house.xml", None), ("cathedral.xml", None), ("several.xml", "annex")],
)
def test_answers_give_the_programs_report_and_sources(tmp_path, name, building):
    document = FIXTURES / name
    options = [f"--building={building}"] if building else []
    run, report = program_run(tmp_path, document, *options)
    assert run.returncode == 0, run.stderr
    reading = thermopt.read_hpxml(document, building=building)
    # cathedral.xml's heat pump priced at its seasonal COP, as the program prices it
    assert (
        thermopt.audit(**reading.answers, heat_pump_cop_factor=reading.heat_pump_cop_factor).report()
        == report.read_text()
    )
    # every answer the document did not give, as the program names it
    told = [f"thermopt: {document}: {s.told}" for s in reading.sources.values() if s.told]
    assert told
    for line in told:
        assert line in run.stderr.splitlines()
    assert {s.source for s in reading.sources.values()} <= {"given", "rule", "built_in"}
    if building:
        assert reading.building == building


def test_documents_that_cannot_be_read(tmp_path):
    bad = tmp_path / "bad.xml"
    bad.write_text('<?xml version="1.0"?>\n<HPXML xmlns="http://hpxmlonline.com/2019/10">\n<a>\n')
    with pytest.raises(ValueError, match=r"^" + re.escape(str(bad)) + r":\d+: "):
        thermopt.read_hpxml(bad)
    entity = tmp_path / "entity.xml"
    entity.write_text(
        '<?xml version="1.0"?>\n<!DOCTYPE HPXML [<!ENTITY x SYSTEM "file:///etc/passwd">]>\n'
        '<HPXML xmlns="http://hpxmlonline.com/2019/10">&x;</HPXML>\n'
    )
    with pytest.raises(ValueError, match=re.escape(str(entity)) + ":2: "):
        thermopt.read_hpxml(entity)
    with pytest.raises(ValueError, match="shed"):
        thermopt.read_hpxml(FIXTURES / "several.xml", building="shed")
    with pytest.raises(FileNotFoundError):
        thermopt.read_hpxml(tmp_path / "missing.xml")
    with pytest.raises(TypeError):
        thermopt.read_hpxml(FIXTURES / "house.xml", building=3)
    # an id cut at a NUL would name another building
    with pytest.raises(ValueError, match="NUL"):
        thermopt.read_hpxml(FIXTURES / "several.xml", building="annex\0shed")


# Result.hpxml: byte for byte the program's --hpxml-out, new and written back.
@pytest.mark.parametrize("name, building", [(None, None), ("house.xml", None),
                                            ("several.xml", "annex")])
def test_hpxml_is_the_programs_document(tmp_path, monkeypatch, name, building):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1766570400")
    out = tmp_path / "out.xml"
    options = [f"--hpxml-out={out}", "-o", str(tmp_path / "report.txt")]
    if name is None:
        house = thermopt.audit()
        document = None
    else:
        document = FIXTURES / name
        options += [f"--hpxml={document}"] + ([f"--building={building}"] if building else [])
        reading = thermopt.read_hpxml(document, building)
        house = thermopt.audit(**reading.answers)
    run = subprocess.run([PROGRAM, *options], stdin=subprocess.DEVNULL, capture_output=True,
                         env=dict(os.environ, SOURCE_DATE_EPOCH="1766570400"))
    assert run.returncode == 0, run.stderr
    written = house.hpxml(document, building)
    # the program names itself by the same version; the text is the same
    assert written == out.read_text(encoding="utf-8")


def test_hpxml_refuses_what_it_cannot_write(tmp_path):
    with pytest.raises(ValueError, match="not valid"):
        thermopt.audit(square_feet=99).hpxml()
    latin = tmp_path / "latin.xml"
    latin.write_bytes((FIXTURES / "house.xml").read_bytes().replace(b"UTF-8", b"ISO-8859-1"))
    with pytest.raises(ValueError, match=r"latin\.xml: .*not in UTF-8"):
        thermopt.audit().hpxml(latin)
    with pytest.raises(ValueError, match=r"several\.xml:\d+: no building has the id"):
        thermopt.audit().hpxml(FIXTURES / "several.xml", "nowhere")
    with pytest.raises(TypeError):
        thermopt.audit().hpxml(building="b1")


def test_hpxml_of_a_house_with_bills_is_the_programs(tmp_path, monkeypatch):
    pd = pytest.importorskip("pandas")
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1766570400")
    bills = FIXTURES.parent / "bills" / "house.csv"
    out = tmp_path / "out.xml"
    run = subprocess.run([PROGRAM, f"--bills={bills}", f"--hpxml-out={out}", "-o",
                          str(tmp_path / "report.txt")], stdin=subprocess.DEVNULL,
                         capture_output=True, env=dict(os.environ, SOURCE_DATE_EPOCH="1766570400"))
    assert run.returncode == 0, run.stderr
    # the quantities read as the program reads them, correctly rounded
    frame = pd.read_csv(bills, dtype={"start": str, "end": str, "unit": str, "estimated": str},
                        float_precision="round_trip")
    house = thermopt.audit(bills=frame)
    written = house.hpxml()
    assert "<Consumption><BuildingID idref=\"house\"/>" in written
    assert written == out.read_text(encoding="utf-8")


def test_the_weather_station_names_the_daily_summaries_to_fetch(tmp_path):
    text = (FIXTURES / "house.xml").read_text()
    assert thermopt.read_hpxml(FIXTURES / "house.xml").weather_station is None
    station = (
        "<ClimateandRiskZones><WeatherStation><SystemIdentifier id='ws'/>"
        "<Name>Hartford Bradley</Name><WBAN>14740</WBAN><Type>TMY3</Type>"
        "</WeatherStation></ClimateandRiskZones>\n"
    )
    end = text.index("</BuildingSummary>") + len("</BuildingSummary>\n")
    document = tmp_path / "station.xml"
    document.write_text(text[:end] + station + text[end:])
    assert thermopt.read_hpxml(document).weather_station == thermopt.WeatherStation(
        "Hartford Bradley", "14740", "USW00014740", "Hartford Bradley"
    )


def test_a_heat_pump_the_house_has_is_priced_at_its_factor():
    reading = thermopt.read_hpxml(FIXTURES / "cathedral.xml")
    assert reading.heat_pump_cop_factor == 1.0  # no rating: the defaults
    assert thermopt.read_hpxml(FIXTURES / "house.xml").heat_pump_cop_factor == 0.0
    answers = dict(reading.answers)
    plain = thermopt.audit(**answers)
    # the default COPs over the resistance's 0.95, a better heat pump lower still
    costs = [
        thermopt.audit(**answers, heat_pump_cop_factor=f).seasonal_cost_dollars
        for f in (None, 1.0, 1.5)
    ]
    assert costs[0] == plain.seasonal_cost_dollars
    assert costs[0] > costs[1] > costs[2]
    for bad in (0.01, 25, math.inf):
        with pytest.raises(ValueError, match="heat_pump_cop_factor: .* is outside 0.05 to 20"):
            thermopt.audit(**answers, heat_pump_cop_factor=bad)
    with pytest.raises(TypeError):
        thermopt.audit(**answers, heat_pump_cop_factor="high")


@pytest.mark.parametrize("fuel", ["propane", "kerosene"])
def test_a_delivered_fuel_is_on_the_page_as_the_programs(tmp_path, fuel):
    """A house heated with propane or kerosene: its page from Python, given
    the fuel the reading found, is the program's page of the document byte
    for byte (energy in kBtu, the fuel named); without it, fuel oil's."""
    document = tmp_path / "house.xml"
    document.write_text((FIXTURES / "several.xml").read_text().replace("propane", fuel))
    reading = thermopt.read_hpxml(document)
    assert reading.delivered_fuel == fuel
    assert reading.keywords == {"heat_pump_cop_factor": None, "delivered_fuel": fuel}
    page = tmp_path / "page.html"
    run, _ = program_run(tmp_path, document, f"--html={page}")
    assert run.returncode == 0, run.stderr
    want = page.read_bytes()
    assert fuel.encode() in want and b"kBtu" in want
    assert thermopt.audit(**reading.answers, **reading.keywords).page().encode() == want
    assert thermopt.audit(**reading.answers, delivered_fuel=fuel).page().encode() == want
    assert thermopt.audit(**reading.answers).page().encode() != want
    assert thermopt.audit(**reading.answers, delivered_fuel="oil").page() == thermopt.audit(
        **reading.answers
    ).page()


def test_delivered_fuels_that_are_refused():
    assert thermopt.read_hpxml(FIXTURES / "house.xml").delivered_fuel is None
    for bad in ("gas", "electricity", "", "propane\0"):
        with pytest.raises(ValueError, match="delivered_fuel: .* is not oil, propane or kerosene"):
            thermopt.audit(fuel_type=4, delivered_fuel=bad)
    with pytest.raises(TypeError, match="delivered_fuel must be a str"):
        thermopt.audit(fuel_type=4, delivered_fuel=1)


# documents with bills: the samples of other software where the build names
# their folder (they are not in the repository), and those that are
BILL_SAMPLES = [
    pathlib.Path(os.environ[v])
    for v in ("THERMOPT_HPXML_BILLS_DIR", "THERMOPT_HPXML_BILLS_SAMPLES")
    if os.environ.get(v)
]


def with_consumption(tmp_path, name, details, fuel="natural gas", unit="therms"):
    """house.xml (a blower door's drafts, gas heat) with a Consumption of
    `details`, ConsumptionDetail elements, of one fuel."""
    text = (FIXTURES / "house.xml").read_text()
    consumption = (
        "  <Consumption>\n    <ConsumptionDetails>\n      <ConsumptionInfo>\n"
        f"        <ConsumptionType><Energy><FuelType>{fuel}</FuelType>"
        f"<UnitofMeasure>{unit}</UnitofMeasure></Energy></ConsumptionType>\n"
        + "".join(f"        <ConsumptionDetail>{d}</ConsumptionDetail>\n" for d in details)
        + "      </ConsumptionInfo>\n    </ConsumptionDetails>\n  </Consumption>\n"
    )
    document = tmp_path / name
    document.write_text(text.replace("</HPXML>", consumption + "</HPXML>"))
    return document


def monthly(first=None):
    """A year and a month of gas bills, the second an estimated read;
    `first` in place of the first bill's StartDateTime."""
    details = []
    for k in range(13):
        year, month = 2023 + (k + 1) // 12, (k + 1) % 12 + 1
        start = first if k == 0 and first else f"{2023 + k // 12}-{k % 12 + 1:02d}-01"
        reading = "<ReadingType>estimate</ReadingType>" if k == 1 else ""
        details.append(f"<Consumption>{[120, 95, 80, 40, 20, 10, 8, 8, 12, 30, 70, 110, 125][k]}"
                       f"</Consumption><StartDateTime>{start}T00:00:00</StartDateTime>"
                       f"<EndDateTime>{year}-{month:02d}-01T00:00:00</EndDateTime>{reading}")
    return details


def bill_documents(tmp_path):
    """Each document with bills, and the blower-door ones made here: an
    estimated read merged (named by its lines), a bill that cannot be read
    (not calibrated, named by its line), bills of wood alone (not read)."""
    documents = [d for folder in BILL_SAMPLES for d in sorted(folder.glob("*.xml"))]
    documents += [
        with_consumption(tmp_path, "estimated.xml", monthly()),
        with_consumption(tmp_path, "unread.xml", monthly(first="2023-02-30")),
        with_consumption(tmp_path, "wood.xml", ["<Consumption>3</Consumption>"], "wood", "cord"),
    ]
    return documents


def test_a_documents_bills_calibrate_the_house_as_the_programs(tmp_path, monkeypatch):
    """audit(**reading.answers, **reading.keywords) for each document: its
    page is the program's --html of the document byte for byte, its report
    the program's report of the calibrated house (of the house as given
    where the document has no bills), and the document written back the
    program's --hpxml-out."""
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1766570400")
    documents = bill_documents(tmp_path)
    # a blower door's drafts and no bills: the drafts are drawn exact
    documents.append(FIXTURES / "house.xml")
    seen = set()
    for document in documents:
        if document.name == "ihmh2.xml":
            continue  # an apartment, which the reader does not choose
        with warnings.catch_warnings(record=True) as told:
            warnings.simplefilter("always")
            reading = thermopt.read_hpxml(document)
        program = []
        if reading.bills is not None:
            program = [f"--calibrated-report={tmp_path / 'calibrated.txt'}"]
        page = tmp_path / "page.html"
        written = tmp_path / "written.xml"
        run, report = program_run(tmp_path, document, f"--html={page}",
                                  f"--hpxml-out={written}", *program)
        assert run.returncode == 0, run.stderr
        # what the program tells of the bills on reading them, as warnings
        for w in told:
            assert f"thermopt: {w.message}" in run.stderr.splitlines(), document
        house = thermopt.audit(**reading.answers, **reading.keywords)
        assert house.page() == page.read_text(), document
        assert house.report() == (tmp_path / "calibrated.txt" if program else report).read_text()
        assert house.hpxml(document) == written.read_text(encoding="utf-8"), document
        # with ranges, around the calibrated answers, a measured answer exact
        run, _ = program_run(tmp_path, document, f"--html={page}", "--ranges")
        assert run.returncode == 0, run.stderr
        ranged = thermopt.audit(**reading.answers, **reading.keywords, draws=1000)
        assert ranged.page() == page.read_text(), document
        grade = house.calibration["grade"] if house.calibration else None
        seen.add((document.name, grade, bool(reading.measured), bool(told)))
        if document.name == "estimated.xml":
            # the estimate named by its element's line, as the program names it
            lines = reading.bills["line"]
            assert f"line {lines[1]} into {lines[2]}" in house.calibration["notes"]
            assert house.calibration["changes"] and all(
                c["field"] != "drafts" for c in house.calibration["changes"])
        if document.name == "unread.xml":
            assert house.calibration["reason"].startswith(
                f"the bill of line {reading.bills['line'].iloc[-1]} is malformed: ")
            unread = reading.bills["unread"].iloc[-1]
            assert unread.startswith("the bill's StartDateTime is no date")
        if document.name == "wood.xml":
            assert len(reading.bills) == 0 and reading.bills_not_read
    assert ("wood.xml", "not calibrated", True, True) in seen
    assert ("unread.xml", "not calibrated", True, True) in seen
    assert ("house.xml", None, True, False) in seen


def test_answers_an_earlier_run_held_measured_are_held_again(tmp_path, monkeypatch):
    """A document written by a run with --measured lists those answers; read
    back, reading.measured gives them, besides a blower door's drafts, and
    the audit of its keywords is the program's audit of the document."""
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1766570400")
    written = tmp_path / "measured.xml"
    run, _ = program_run(tmp_path, FIXTURES / "house.xml", "--measured=wall_insulation_inches",
                         f"--hpxml-out={written}")
    assert run.returncode == 0, run.stderr
    reading = thermopt.read_hpxml(written)
    assert reading.measured == ("wall_insulation_inches", "drafts")
    page = tmp_path / "page.html"
    run, _ = program_run(tmp_path, written, f"--html={page}", "--ranges")
    assert run.returncode == 0, run.stderr
    house = thermopt.audit(**reading.answers, **reading.keywords, draws=1000)
    assert house.page() == page.read_text()


def test_bills_named_by_their_lines_and_malformed_bills():
    pd = pytest.importorskip("pandas")
    bills = pd.DataFrame({"start": ["2023-01-01", "2023-03-01"],
                          "end": ["2023-02-01", "2023-02-01"], "quantity": [100.0, 90.0],
                          "unit": ["therms", "therms"], "line": [40, 45]})
    # refused, named by its line; or leaving the house not calibrated
    with pytest.raises(ValueError, match=r"^bills line 45: the bill runs backwards"):
        thermopt.audit(bills=bills)
    house = thermopt.audit(bills=bills, malformed_bills="not_calibrated")
    assert house.calibration["grade"] == "not calibrated"
    assert house.calibration["reason"].startswith("the bill of line 45 is malformed: ")
    unread = bills.iloc[:1].assign(unread="")
    unread.loc[1] = [None, None, math.nan, None, 50, "the bill's Consumption is no number: \"x\""]
    with pytest.raises(ValueError, match=r"^bills line 50: the bill's Consumption is no number"):
        thermopt.audit(bills=unread)
    for bad, error, message in [
        (bills.assign(line=[0, 1]), ValueError, r"bills row 1: column line: 0 is not a line"),
        (bills.assign(line=[1.5, 2]), ValueError, r"bills row 1: column line: 1.5 is not a line"),
    ]:
        with pytest.raises(error, match=message):
            thermopt.audit(bills=bad)
    with pytest.raises(ValueError, match=r"malformed_bills: 'ignored' is not"):
        thermopt.audit(bills=bills, malformed_bills="ignored")
    with pytest.raises(TypeError, match=r"weather_station must be a WeatherStation"):
        thermopt.audit(bills=bills, weather_station=("a", "b", "c", "d"))
    # a frame's bills are the batch's: no column of a document's
    with pytest.raises(ValueError, match=r"bills: unknown column 'line'"):
        thermopt.audit_frame(pd.DataFrame({"id": ["a"]}), bills=bills.assign(id="a"))
