"""The audit over a Dask DataFrame on a LocalCluster of two worker processes:
CSV files read in several partitions, audited on the workers, give the frame
that audit_frame gives on the whole, and write back as CSV."""
import os
import pathlib
import warnings

import pytest

np = pytest.importorskip("numpy", reason="numpy is not installed (python3-numpy)")
pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
dd = pytest.importorskip("dask.dataframe", reason="dask is not installed (python3-dask)")
distributed = pytest.importorskip(
    "distributed", reason="distributed is not installed (python3-distributed)"
)

import thermopt  # noqa: E402
import thermopt.dask  # noqa: E402

BILLS = pathlib.Path(os.environ.get("THERMOPT_GOLDEN_DIR", "tests/golden")).parent / "bills"


@pytest.fixture(scope="module")
def client():
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")  # the cluster's notes on ports and memory
        cluster = distributed.LocalCluster(
            n_workers=2,
            threads_per_worker=1,
            processes=True,
            host="127.0.0.1",
            dashboard_address=None,
        )
    with cluster, distributed.Client(cluster) as c:
        yield c


def houses(rows, seed):
    rng = np.random.default_rng(seed)
    frame = pd.DataFrame({"id": [f"h{seed}-{i}" for i in range(rows)]})
    for a in thermopt.answers:
        frame[a.field] = rng.integers(a.lower, a.upper + 1, rows).astype("float64")
    frame["square_feet"] = rng.integers(90, 4000, rows).astype("float64")  # a few out of range
    frame["unheated_rooms"] = rng.integers(0, 3, rows).astype("float64")
    frame.loc[rng.random(rows) < 0.05, "drafts"] = np.nan
    frame["gas_price"] = rng.choice([np.nan, 0.8, 1.45, -1.0], rows, p=[0.7, 0.1, 0.18, 0.02])
    # a row's own income band, or the run's, or none it names
    frame["income"] = rng.choice(["low", "", "high", "middle"], rows, p=[0.3, 0.5, 0.18, 0.02])
    return frame


def test_partitions_on_workers_give_the_whole_frames_audit(client, tmp_path):
    parts = [houses(400, seed) for seed in range(4)]
    for i, part in enumerate(parts):
        part.to_csv(tmp_path / f"houses-{i}.csv", index=False)
    keywords = dict(prices={"set": "us-2022", "oil_price": 3.1}, income="moderate",
                    rebates={"attic_insulation": 120})
    whole = thermopt.audit_frame(pd.concat(parts, ignore_index=True), **keywords)

    ddf = dd.read_csv(str(tmp_path / "houses-*.csv"), blocksize=8000)
    assert ddf.npartitions > 4
    lazy = thermopt.dask.audit_frame(ddf, **keywords)
    assert list(lazy.columns) == list(whole.columns)
    assert (lazy.dtypes == whole.dtypes).all()

    result = lazy.compute()
    assert set(result["status"]) == {"ok", "out_of_range", "invalid"}
    assert result.reset_index(drop=True).equals(whole)

    # and back to CSV files, one a partition, read back as the same figures
    lazy.to_csv(str(tmp_path / "results-*.csv"), index=False)
    first_file = sorted(tmp_path.glob("results-*.csv"))[0]
    written = pd.read_csv(first_file, float_precision="round_trip")
    first = whole.iloc[: len(written)]
    assert list(written["id"]) == list(first["id"])
    assert np.array_equal(
        written["seasonal_cost_dollars"].to_numpy(),
        first["seasonal_cost_dollars"].to_numpy(),
        equal_nan=True,
    )


def test_mistakes_are_told_before_anything_runs():
    ddf = dd.from_pandas(pd.DataFrame({"square_feet": ["big", "small"]}), npartitions=2)
    with pytest.raises(TypeError, match="column 'square_feet' is not numeric"):
        thermopt.dask.audit_frame(ddf)
    ddf = dd.from_pandas(pd.DataFrame({"square_feet": [1800.0, 2000.0]}), npartitions=2)
    with pytest.raises(ValueError, match="price of gas"):
        thermopt.dask.audit_frame(ddf, prices={"gas_price": 0})
    with pytest.raises(TypeError, match="needs a Dask DataFrame"):
        thermopt.dask.audit_frame(pd.DataFrame())
    misspelt = dd.from_pandas(pd.DataFrame({"drafty": [1.0, 2.0, 3.0]}), npartitions=3)
    with pytest.warns(UserWarning, match="did you mean 'drafts'") as caught:
        thermopt.dask.audit_frame(misspelt).compute(scheduler="sync")
    assert len([w for w in caught if "'drafty'" in str(w.message)]) == 1


@pytest.mark.parametrize("plan", [True, False])
def test_ranges_on_workers_are_the_whole_frames(client, plan):
    whole_frame = houses(120, 9)
    ranges = {"attic_insulation_inches": "-1:+1", "square_feet": "exact"}
    whole = thermopt.audit_frame(whole_frame, ranges=ranges, draws=100, plan=plan)
    assert ("package_sir" in whole.columns) == plan
    ddf = dd.from_pandas(whole_frame, npartitions=3)
    lazy = thermopt.dask.audit_frame(ddf, ranges=ranges, draws=100, plan=plan)
    assert list(lazy.columns) == list(whole.columns)
    result = lazy.compute()
    assert "seasonal_cost_dollars_p50" in result.columns
    assert_same_bits(result, whole)


def assert_same_bits(result, whole):
    assert list(result.columns) == list(whole.columns)
    for name in whole.columns:
        got, want = result[name], whole[name]
        if got.dtype == "float64":
            a, b = got.to_numpy(), want.to_numpy()
            assert ((a.view("int64") == b.view("int64")) | (np.isnan(a) & np.isnan(b))).all(), name
        else:
            assert list(got.astype(str)) == list(want.astype(str)), name


def billed_houses():
    # the bills of three houses (gas, oil, electricity), and a fourth house
    # whose bills are refused: the oil house's, but in therms
    bills = pd.read_csv(BILLS / "houses.csv", float_precision="round_trip")
    refused = bills[bills["id"] == "oil"].assign(id="refused", unit="therms")
    bills = pd.concat([bills, refused], ignore_index=True)
    ids = ["drafty", "oil", "electric", "unbilled", "refused"]
    fuel = {"drafty": 2, "oil": 4, "electric": 3, "unbilled": 2, "refused": 4}
    heat = {"electric": 4}
    frame = pd.DataFrame({"id": ids * 4})
    frame["fuel_type"] = frame["id"].map(fuel).astype("float64")
    frame["heat_type"] = frame["id"].map(lambda i: heat.get(i, 2)).astype("float64")
    frame["storm_window_percent"] = 99.0
    frame["drafts"] = [2.0, 3.0, 1.0, 4.0] * 5
    # a house's own normal degree days on some rows, none on others
    frame["normal_hdd65"] = [np.nan, 5000.0, 4500.0, np.nan, 6000.0] * 3 + [np.nan] * 5
    return frame, bills


@pytest.mark.parametrize(
    "calibrating",
    [{}, {"measured": ["drafts", "attic_insulation_inches"], "ccf_therms": 1.02}],
    ids=["plain", "measured"],
)
def test_bills_on_workers_calibrate_as_the_whole_frame(client, calibrating):
    frame, bills = billed_houses()
    whole = thermopt.audit_frame(frame, bills=bills, **calibrating)
    # both routes and a house left uncalibrated, at the least
    grades = set(whole["calibration"].dropna())
    assert {"calibrated", "calibrated, not weather-normalised", "not calibrated"} <= grades
    assert list(whole["status"].iloc[:5]) == ["ok", "ok", "ok", "ok", "invalid"]
    assert whole["errors"].iloc[4].startswith("bills row 37: the unit therms is not one of oil")
    ddf = dd.from_pandas(frame, npartitions=3)
    for given in (bills, dd.from_pandas(bills, npartitions=2)):
        lazy = thermopt.dask.audit_frame(ddf, bills=given, **calibrating)
        assert (lazy.dtypes == whole.dtypes).all()
        assert_same_bits(lazy.compute(), whole)


def test_bill_mistakes_are_told_as_pandas_tells_them(client):
    frame, bills = billed_houses()
    ddf = dd.from_pandas(frame, npartitions=2)
    cases = [
        (dict(bills=bills.drop(columns="id")), ValueError, "bills: no id column"),
        (dict(bills=bills.assign(estimated="maybe")), ValueError, "'maybe' is not yes or no"),
        (dict(bills=bills, measured="draft"), ValueError, "'draft' is no answer's field"),
        (dict(measured="drafts"), TypeError, "need bills"),
        (dict(bills=bills.to_dict("list")), TypeError, "bills must be a pandas DataFrame"),
    ]
    for keywords, error, message in cases:
        with pytest.raises(error, match=message):
            thermopt.dask.audit_frame(ddf, **keywords)
    with pytest.raises(ValueError, match="the frame has no id column"):
        thermopt.dask.audit_frame(dd.from_pandas(frame.drop(columns="id"), npartitions=2), bills=bills)
    # a date or a unit the engine cannot read is told as pandas tells it,
    # by the partition that holds a house with that bill
    bad = bills.assign(start="2023-02-30")
    with pytest.raises(ValueError, match=r"^bills row 1: column start: '2023-02-30' is not a date"):
        thermopt.audit_frame(frame, bills=bad)
    with pytest.raises(ValueError, match=r"^bills row 1: column start: '2023-02-30' is not a date"):
        thermopt.dask.audit_frame(ddf, bills=bad).compute()


def test_weather_on_workers_as_the_whole_frame(client):
    weather = BILLS.parent / "weather"
    one = pd.read_csv(weather / "bills.csv")
    station = pd.read_csv(weather / "station.csv")
    cold = station.assign(STATION="COLD", TMAX=station.TMAX - 8, TMIN=station.TMIN - 8)
    both = pd.concat([station, cold])
    ids = ["near", "cold", "near2"]
    bills = pd.concat([one.assign(id=i) for i in ids], ignore_index=True)
    frame = pd.DataFrame({"id": ids * 3, "station": ["USW00000001", "COLD", "USW00000001"] * 3})
    whole = thermopt.audit_frame(frame, bills=bills, weather=both)
    assert list(whole["calibration"].iloc[:3]) == ["calibrated"] * 3
    for given in (both, weather / "station.csv"):
        ddf = dd.from_pandas(frame if given is both else frame.drop(columns="station"),
                             npartitions=3)
        lazy = thermopt.dask.audit_frame(ddf, bills=bills, weather=given)
        want = whole if given is both else thermopt.audit_frame(
            frame.drop(columns="station"), bills=bills, weather=given)
        assert_same_bits(lazy.compute(), want)
    # the weather's faults are told at once
    ddf = dd.from_pandas(frame, npartitions=2)
    with pytest.raises(ValueError, match="weather row 1: column TAVG: 150 F is outside"):
        thermopt.dask.audit_frame(
            ddf, bills=bills, weather=pd.DataFrame({"DATE": ["2023-01-01"], "TAVG": [150]}))
    with pytest.raises(TypeError, match="weather and weather_celsius need bills"):
        thermopt.dask.audit_frame(ddf, weather=both)
