"""The calibration to the bills from Python: Result.calibration against the
program's batch for the same bills, bit for bit, and bills refused."""
import csv
import io
import math
import os
import pathlib
import subprocess

import pytest

import thermopt

PROGRAM = os.environ.get("THERMOPT_PROGRAM")
GOLDEN = pathlib.Path(os.environ.get("THERMOPT_GOLDEN_DIR", "tests/golden"))
BILLS = GOLDEN.parent / "bills"

pd = pytest.importorskip("pandas")
needs_program = pytest.mark.skipif(not PROGRAM, reason="THERMOPT_PROGRAM names no program")


def house_bills():
    # read as the program reads them: each figure rounded once
    return pd.read_csv(
        BILLS / "house.csv", float_precision="round_trip", keep_default_na=False, dtype={"hdd65": float}
    )


@needs_program
def test_the_same_record_as_the_batch_to_the_bit():
    houses = "id,drafts,normal_hdd65\nh,2,\nn,2,5490\n"
    bills = (BILLS / "house.csv").read_text().splitlines()
    with_ids = [f"id,{bills[0]}"] + [f"{i},{line}" for i in ("h", "n") for line in bills[1:]]
    tmp = pathlib.Path(os.environ.get("TMPDIR", "/tmp")) / f"thermopt-py-bills-{os.getpid()}.csv"
    tmp.write_text("\n".join(with_ids) + "\n")
    try:
        run = subprocess.run(
            [PROGRAM, "--batch=-", f"--bills={tmp}"], input=houses, capture_output=True, text=True
        )
    finally:
        tmp.unlink()
    assert run.returncode == 0, run.stderr
    rows = list(csv.DictReader(io.StringIO(run.stdout)))
    for row, normal in zip(rows, (None, 5490)):
        result = thermopt.audit(drafts=2, bills=house_bills(), normal_hdd65=normal)
        c = result.calibration
        assert row["calibration"] == c["grade"] == "calibrated"
        assert float(row["bills_days"]) == c["days_covered"] == 365
        assert float(row["normalised_heating_use"]) == c["heating_use_kj"]
        assert float(row["model_to_bills_ratio"]) == c["ratio_before"]
        assert float(row["calibrated_ratio"]) == c["ratio_after"]
        assert float(row["savings_scale"]) == c["savings_scale"]
        assert row["answers_changed"] == result.answers_changed == "drafts:2>3"
        assert c["changes"] == [{"field": "drafts", "from": 2, "to": 3}]
        # every figure of the result is the calibrated house's
        for column in thermopt.result_columns:
            if column.text or column.verdict or column.name == "calibration":
                continue
            value = getattr(result, column.name)
            cell = row[column.name]
            assert (math.isnan(value) and cell == "") or float(cell) == value, column.name
    assert "Your bills suggest drafts 3, not 2." in c["text"]


def test_bills_as_dates_and_their_refusals():
    bills = house_bills()
    dated = bills.assign(start=pd.to_datetime(bills["start"]), end=pd.to_datetime(bills["end"]))
    # the same record (its NaNs shown alike)
    assert repr(thermopt.audit(bills=dated).calibration) == repr(thermopt.audit(bills=bills).calibration)
    # a house without bills has no calibration
    assert thermopt.audit().calibration is None
    assert math.isnan(thermopt.audit().savings_scale)
    cases = [
        (bills.assign(unit="kWh"), r"^bills row 1: the unit kWh is not one of gas"),
        (bills.assign(end=bills["start"]), r"^bills row 1: the bill runs backwards"),
        (bills.assign(start="2023-02-30"), r"^bills row 1: column start: '2023-02-30' is not a date"),
        (bills.assign(unit="litres"), r"^bills row 1: column unit: 'litres' is not a unit"),
        (bills.assign(estimated="maybe"), r"^bills row 1: column estimated: 'maybe' is not yes or no"),
        (bills.iloc[:1].assign(quantity=5000.0), r"^bills row 1: the bill's 5000 therms over 31 days is the heat of 161 therms a day"),
        (bills.rename(columns={"quantity": "amount"}), r"^bills: unknown column 'amount'"),
        (bills.drop(columns="unit"), r"^bills: no column unit"),
    ]
    for frame, message in cases:
        with pytest.raises(ValueError, match=message):
            thermopt.audit(bills=frame)
    with pytest.raises(ValueError, match=r"^bills: 2 therms in a ccf is outside 0.8 to 1.3"):
        thermopt.audit(bills=bills, ccf_therms=2)
    with pytest.raises(ValueError, match=r"^measured: 'draft' is no answer's field"):
        thermopt.audit(bills=bills, measured=["draft"])
    with pytest.raises(TypeError, match="need bills"):
        thermopt.audit(ccf_therms=1.0)
    # without bills a measured answer is still drawn exact, as --hpxml's drafts are
    assert thermopt.audit(measured="drafts").valid
    locked = thermopt.audit(bills=bills, measured="drafts").calibration
    assert all(change["field"] != "drafts" for change in locked["changes"])


@needs_program
def test_audit_frame_calibrates_each_house_as_the_batch_does():
    houses = (
        "id,fuel_type,heat_type,storm_window_percent,normal_hdd65\n"
        "drafty,2,2,99,\noil,4,2,99,\nelectric,3,4,99,5000\nunbilled,2,2,99,\n"
    )
    run = subprocess.run(
        [PROGRAM, "--batch=-", f"--bills={BILLS / 'houses.csv'}"],
        input=houses,
        capture_output=True,
        text=True,
    )
    assert run.returncode == 0, run.stderr
    want = list(csv.DictReader(io.StringIO(run.stdout)))
    bills = pd.read_csv(BILLS / "houses.csv", float_precision="round_trip")
    frame = pd.read_csv(io.StringIO(houses))
    for threads in (1, 3):
        got = thermopt.audit_frame(frame, bills=bills, threads=threads)
        for i, row in enumerate(want):
            assert got["status"].iloc[i] == row["status"] == "ok"
            for c in thermopt.result_columns:
                value = got[c.name].iloc[i]
                cell = row[c.name]
                if c.text:
                    assert (value if value is not None else "") == cell, c.name
                elif c.verdict:
                    assert str(int(bool(value))) == cell, c.name
                else:
                    assert (cell == "" and math.isnan(value)) or float(cell) == value, c.name
    # a house's refused bills: its row invalid, the reason named
    wrong = bills.assign(unit=["therms"] * len(bills))
    got = thermopt.audit_frame(frame, bills=wrong)
    assert list(got["status"]) == ["ok", "invalid", "invalid", "ok"]
    assert got["errors"].iloc[1].startswith("bills row 13: the unit therms is not one of oil")
    with pytest.raises(ValueError, match="no id column"):
        thermopt.audit_frame(frame.drop(columns="id"), bills=bills)


@needs_program
@pytest.mark.parametrize(
    "options, measured",
    [([], None), (["--measured=attic_insulation_inches"], "attic_insulation_inches")],
)
def test_the_draws_of_a_calibrated_house_are_the_batchs(options, measured):
    # an answer locked as measured is drawn exact in a frame too
    run = subprocess.run(
        [PROGRAM, "--batch=-", f"--bills={BILLS / 'houses.csv'}", "--ranges", "--draws=100",
         "--jobs=1", *options],
        input="id,drafts\ndrafty,2\n",
        capture_output=True,
        text=True,
    )
    assert run.returncode == 0, run.stderr
    want = next(csv.DictReader(io.StringIO(run.stdout)))
    bills = pd.read_csv(BILLS / "houses.csv", float_precision="round_trip")
    got = thermopt.audit_frame(
        pd.DataFrame({"id": ["drafty"], "drafts": [2]}), bills=bills, draws=100, measured=measured
    )
    compared = 0
    for name, cell in want.items():
        if name.endswith(("_p10", "_p50", "_p90")):
            value = got[name].iloc[0]
            assert (cell == "" and math.isnan(value)) or float(cell) == value, name
            compared += 1
    assert compared > 0


def test_bills_in_ccf_are_read_at_the_default_therms_a_ccf():
    # 1.037 therms in a ccf by default: the same gas in ccf is the same use
    therms = house_bills()
    ccf = therms.assign(quantity=therms["quantity"] / 1.037, unit="ccf")
    default = thermopt.audit(drafts=2, bills=ccf).calibration
    used = thermopt.audit(drafts=2, bills=therms).calibration["total_use_kj"]
    assert default["total_use_kj"] == pytest.approx(used, rel=1e-12)
    assert repr(default) == repr(thermopt.audit(drafts=2, bills=ccf, ccf_therms=1.037).calibration)
    assert repr(default) != repr(thermopt.audit(drafts=2, bills=ccf, ccf_therms=1.0).calibration)
    # and in a frame
    frame = pd.DataFrame({"id": ["h"], "drafts": [2]})
    got = thermopt.audit_frame(frame, bills=ccf.assign(id="h"))
    assert got["normalised_heating_use"][0] == default["heating_use_kj"]


@pytest.mark.parametrize(
    "bills", [[("2023-01-01", "2023-02-01", 200, "therms")], {"start": []}, "house.csv"]
)
def test_bills_that_are_not_a_frame_are_a_type_error(bills):
    message = f"bills must be a pandas DataFrame of bills, not {type(bills).__name__}"
    with pytest.raises(TypeError, match=message):
        thermopt.audit(bills=bills)
    with pytest.raises(TypeError, match=message):
        thermopt.audit_frame(pd.DataFrame({"id": ["h"]}), bills=bills)


@pytest.mark.parametrize(
    "column, value, message",
    [
        ("start", "2023-01-01\0tail", r"column start: '2023-01-01\\x00tail' is not a date"),
        ("end", "\0", r"column end: '\\x00' is not a date"),
        ("unit", "therms\0tail", r"column unit: 'therms\\x00tail' is not a unit of a bill"),
    ],
)
def test_a_nul_in_a_bill_is_shown_whole(column, value, message):
    # the whole text, the NUL escaped, and not read as the text before it
    with pytest.raises(ValueError, match=r"^bills row 1: " + message):
        thermopt.audit(bills=house_bills().assign(**{column: value}))


def test_a_nul_in_a_measured_field_is_no_field():
    with pytest.raises(ValueError, match=r"^measured: 'drafts\\x00' is no answer's field$"):
        thermopt.audit(bills=house_bills(), measured=["drafts\0"])


def test_bills_of_every_fuel_and_as_meters_make_them():
    bills = house_bills()
    electric = bills.assign(quantity=600.0, unit="kWh", hdd65=float("nan"), fuel="electricity")
    both = pd.concat([bills.assign(fuel="gas"), electric], ignore_index=True)
    c = thermopt.audit(bills=both).calibration
    assert c["grade"] == "calibrated"
    assert "electricity 7200 kWh (24567 kBtu); all fuels 164847 kBtu." in c["text"]
    other = thermopt.audit(bills=electric).calibration
    assert other["grade"] == "not calibrated"
    assert other["reason"] == "the bills are of electricity; the house heats with gas"
    # a meter change: January's read cut at the 27th, a read of 5 days after it
    split = pd.concat(
        [
            bills.iloc[:1].assign(end="2023-01-27", hdd65=1159.0 * 26 / 31),
            bills.iloc[:1].assign(start="2023-01-27", quantity=30.0, hdd65=1159.0 * 5 / 31),
            bills.iloc[1:],
        ],
        ignore_index=True,
    )
    merged = thermopt.audit(bills=split).calibration
    assert "A bill shorter than 10 days merged into the bill it touches: line 2 into 3." in merged["notes"]
    assert merged["bills"] == 12
    with pytest.raises(ValueError, match=r"^bills row 1: column unit: 'therms' is not a unit of electricity"):
        thermopt.audit(bills=electric.assign(unit="therms"))
    with pytest.raises(ValueError, match=r"^bills row 1: column fuel: 'wood' is not a fuel whose bills are read"):
        thermopt.audit(bills=electric.assign(fuel="wood"))
    # each house of a frame, its yearly use by fuel in the columns
    frame = pd.DataFrame({"id": ["both", "electric"]})
    by_id = pd.concat([both.assign(id="both"), electric.assign(id="electric")], ignore_index=True)
    got = thermopt.audit_frame(frame, bills=by_id)
    assert got["use_electricity_kbtu"].iloc[0] == pytest.approx(7200 * 3600 / 1055.056, rel=1e-12)
    assert got["calibration"].iloc[1] == "not calibrated"
    assert math.isnan(got["use_gas_kbtu"].iloc[1])
