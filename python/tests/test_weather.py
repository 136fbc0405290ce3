"""The weather the bills were billed in, from Python: a path or a DataFrame
gives each bill its degree days as --weather does, bit for bit; missing
days, C, stations and refusals."""
import csv
import io
import os
import pathlib
import subprocess
import warnings

import pytest

import thermopt

PROGRAM = os.environ.get("THERMOPT_PROGRAM")
GOLDEN = pathlib.Path(os.environ.get("THERMOPT_GOLDEN_DIR", "tests/golden"))
WEATHER = GOLDEN.parent / "weather"
BILLS = WEATHER / "bills.csv"
STATION = WEATHER / "station.csv"

pd = pytest.importorskip("pandas")
needs_program = pytest.mark.skipif(not PROGRAM, reason="THERMOPT_PROGRAM names no program")


def bills():
    return pd.read_csv(BILLS)


def station():
    return pd.read_csv(STATION, parse_dates=["DATE"])


@needs_program
def test_a_path_and_a_frame_calibrate_as_the_batch_does():
    houses = "id\nh\n"
    lines = BILLS.read_text().splitlines()
    tmp = pathlib.Path(os.environ.get("TMPDIR", "/tmp")) / f"thermopt-py-weather-{os.getpid()}.csv"
    tmp.write_text("\n".join([f"id,{lines[0]}"] + [f"h,{line}" for line in lines[1:]]) + "\n")
    try:
        run = subprocess.run(
            [PROGRAM, "--batch=-", f"--bills={tmp}", f"--weather={STATION}"],
            input=houses,
            capture_output=True,
            text=True,
        )
    finally:
        tmp.unlink()
    assert run.returncode == 0, run.stderr
    row = next(csv.DictReader(io.StringIO(run.stdout)))
    assert row["calibration"] == "calibrated"
    for weather in (STATION, str(STATION), station()):
        c = thermopt.audit(bills=bills(), weather=weather).calibration
        assert c["grade"] == "calibrated"
        assert float(row["normalised_heating_use"]) == c["heating_use_kj"]
        assert float(row["model_to_bills_ratio"]) == c["ratio_before"]
    # without the weather the bills are not weather-normalised
    assert thermopt.audit(bills=bills()).calibration["grade"] == "calibrated, not weather-normalised"


def test_celsius_and_missing_days():
    f = station()
    c = f.assign(TMAX=(f.TMAX - 32) * 5 / 9, TMIN=(f.TMIN - 32) * 5 / 9)
    in_f = thermopt.audit(bills=bills(), weather=f).calibration
    in_c = thermopt.audit(bills=bills(), weather=c, weather_celsius=True).calibration
    assert in_c["grade"] == "calibrated"
    assert in_c["heating_use_kj"] == pytest.approx(in_f["heating_use_kj"], rel=1e-9)
    # a month the station did not report: that bill has none, and says so
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        holey = thermopt.audit(bills=bills(), weather=f[f.DATE.dt.month != 3]).calibration
    assert holey["grade"] == "calibrated, not weather-normalised"
    assert [str(w.message) for w in caught] == [
        "weather: The weather lacks 30 of the 31 days of bills row 3 (2023-02-28 to 2023-03-30): "
        "it has no degree days."
    ]
    assert caught[0].filename == __file__


@pytest.mark.parametrize(
    "weather, celsius, error, words",
    [
        (pd.DataFrame({"DATE": ["2023-01-01", "2023-01-02"], "TAVG": [30, 150]}), False, ValueError,
         "weather row 2: column TAVG: 150 F is outside -65 to 140 F"),
        (pd.DataFrame({"DATE": ["2023-01-01"], "TAVG": [61]}), True, ValueError,
         "weather row 1: column TAVG: 61 C (141.8 F) is outside -65 to 140 F"),
        (pd.DataFrame({"date": ["2023-01-01", "2023-01-01"], "hdd65": [3, 4]}), False, ValueError,
         "weather row 2: 2023-01-01 is given twice with different figures (rows 2 and 3)"),
        (pd.DataFrame({"DATE": ["2023-01-01"], "PRCP": [0]}), False, ValueError,
         "weather: no HDD65, TMAX and TMIN, or TAVG column in the header"),
        (pd.DataFrame({"STATION": ["A", "B"], "DATE": ["2023-01-01"] * 2, "TAVG": [3, 4]}), False,
         ValueError, "weather: the file holds 2 stations; one house takes the file of one"),
        ("/nonexistent/weather.csv", False, FileNotFoundError, "No such file or directory"),
        (42, False, TypeError, "weather must be a path or a pandas DataFrame of days, not int"),
        (STATION, "yes", TypeError, "weather_celsius must be True or False, not 'yes'"),
    ],
)
def test_refused(weather, celsius, error, words):
    with pytest.raises(error) as caught:
        thermopt.audit(bills=bills(), weather=weather, weather_celsius=celsius)
    assert words in str(caught.value)


def test_needs_bills():
    with pytest.raises(TypeError, match="weather and weather_celsius need bills"):
        thermopt.audit(weather=STATION)
    with pytest.raises(TypeError, match="weather and weather_celsius need bills"):
        thermopt.audit_frame(pd.DataFrame({"id": ["a"]}), weather=STATION)


def test_each_row_takes_its_stations_days():
    f = station()
    cold = f.assign(STATION="COLD", TMAX=f.TMAX - 8, TMIN=f.TMIN - 8)
    both = pd.concat([f, cold])
    all_bills = pd.concat([bills().assign(id=i) for i in ("near", "cold")])
    frame = pd.DataFrame({"id": ["near", "cold"], "station": ["USW00000001", "COLD"]})
    out = thermopt.audit_frame(frame, bills=all_bills, weather=both, threads=1)
    assert list(out["status"]) == ["ok", "ok"]
    assert out["calibration"][0] == "calibrated"
    alone = thermopt.audit(bills=bills(), weather=f)
    assert out["normalised_heating_use"][0] == alone.calibration["heating_use_kj"]
    assert out["normalised_heating_use"][1] != out["normalised_heating_use"][0]
    # a station the file does not have, or none in a file of several
    for stations, words in (
        (["USW00000001", "USW00000002"], "row 1: column station: 'USW00000002' is no station"),
        (["USW00000001", None], "row 1: column station: the weather file holds 2 stations"),
    ):
        with pytest.raises(ValueError, match=words):
            thermopt.audit_frame(frame.assign(station=stations), bills=all_bills, weather=both)
    # a file of one station serves every row, named or not
    one = thermopt.audit_frame(frame.drop(columns="station"), bills=all_bills, weather=STATION)
    assert list(one["calibration"]) == ["calibrated", "calibrated"]
