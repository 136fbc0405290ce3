"""Many houses from Python: audit_frame against `thermopt --batch` on the
same houses, bit for bit, its columns and types, bad frames, and several
threads at once."""
import json
import math
import os
import subprocess
import threading
import tracemalloc
import warnings

import pytest

np = pytest.importorskip("numpy", reason="numpy is not installed (python3-numpy)")
pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")

import thermopt  # noqa: E402

PROGRAM = os.environ.get("THERMOPT_PROGRAM")
needs_program = pytest.mark.skipif(not PROGRAM, reason="THERMOPT_PROGRAM names no program")
FIELDS = [a.field for a in thermopt.answers]


def random_houses(rows, seed):
    """Houses drawn mostly within range: some answers a little outside, some
    cells missing, a few infinite, fractions that the whole numbers drop, and
    columns of several dtypes."""
    rng = np.random.default_rng(seed)
    frame = {"id": [f"h{i}" for i in range(rows)]}
    for a in thermopt.answers:
        if a.field == "story_height":
            values = rng.integers(2, 10, rows) / 2 + rng.choice([0.0, 0.3], rows)
        else:
            values = rng.integers(a.lower - 1, a.upper + 2, rows).astype("float64")
            inside = rng.random(rows) < 0.97
            values[inside] = np.clip(values[inside], a.lower, a.upper)
            values += rng.choice([0.0, 0.6], rows, p=[0.8, 0.2])
        frame[a.field] = values
    frame = pd.DataFrame(frame)
    frame["square_feet"] = rng.integers(100, 4000, rows) + rng.choice([0.0, 0.75], rows)
    # some missing cells, a few infinite ones, a few near the bounds
    for field in FIELDS:
        frame.loc[rng.random(rows) < 0.03, field] = np.nan
    frame.loc[rng.random(rows) < 0.002, "daytime_temp"] = np.inf
    frame.loc[rng.random(rows) < 0.002, "nighttime_temp"] = -np.inf
    frame.loc[rng.random(rows) < 0.01, "square_feet"] = 29999.9999
    frame.loc[rng.random(rows) < 0.01, "story_height"] = 4.99999999
    # read in place: an integer column, a float32 one, and an object one with None
    frame["heating_zone"] = rng.integers(0, 8, rows)
    frame["drafts"] = frame["drafts"].astype("float32")
    frame["wall_material"] = [None if math.isnan(v) else int(v) for v in frame["wall_material"]]
    return frame


def with_prices(frame, seed):
    """The frame with a column for every price: most cells empty, the rest
    within range or now and then outside it (zero, negative, huge, infinite)."""
    rng = np.random.default_rng(seed)
    frame = frame.copy()
    rows = len(frame)
    for p in thermopt.price_items:
        quoted = np.exp(rng.uniform(np.log(p.lower), np.log(p.upper), rows))
        quoted = np.round(quoted, 4).clip(p.lower, p.upper)
        quoted[rng.random(rows) < 0.6] = np.nan
        quoted[rng.random(rows) < 0.004] = rng.choice([0.0, -1.0, p.upper * 10, np.inf])
        quoted[rng.random(rows) < 0.002] = p.lower  # the bounds are inside
        quoted[rng.random(rows) < 0.002] = p.upper
        frame[p.field] = quoted
    return frame


def csv_cell(value):
    """A value as CSV text that the batch reads as the same number: empty for
    a missing one, 1e999 for an infinite one."""
    if value is None or isinstance(value, float) and math.isnan(value):
        return ""
    value = float(value)
    if math.isinf(value):
        return "1e999" if value > 0 else "-1e999"
    return repr(value)


def batch_rows(tmp_path, frame, options=()):
    """The batch's JSON Lines rows for the frame written as CSV."""
    path = tmp_path / "houses.csv"
    columns = list(frame.columns)
    lines = [",".join(columns)]
    # the id and the columns of names as their text, the rest as numbers
    texts = {"id", "prices", "income"}

    def cell(column, value):
        if column in texts:
            return "" if value is None else str(value)
        if column == "heat_pump_cop_factor" and not math.isnan(value):
            return repr(float(value))  # "inf" as it is: no number the batch reads
        return csv_cell(value)

    for row in frame.itertuples(index=False):
        lines.append(",".join(cell(c, v) for c, v in zip(columns, row)))
    path.write_text("\n".join(lines) + "\n")
    run = subprocess.run(
        [PROGRAM, "--batch", str(path), "--format", "jsonl", *options],
        stdout=subprocess.PIPE,
        stderr=subprocess.DEVNULL,
    )
    assert run.returncode in (0, 1)
    # integers as floats, so that -0 keeps its sign
    return [json.loads(line, parse_int=float) for line in run.stdout.decode().splitlines()]


def same_doubles(a, b):
    """Whether two float64 arrays hold the same doubles bit for bit, any NaN
    matching any NaN."""
    a, b = np.asarray(a, dtype="float64"), np.asarray(b, dtype="float64")
    return bool(np.all((a.view("int64") == b.view("int64")) | (np.isnan(a) & np.isnan(b))))


def assert_as_batch(result, rows):
    assert len(result) == len(rows)
    assert list(result["id"]) == [r["id"] for r in rows]
    assert list(result["status"]) == [r["status"] for r in rows]
    # the batch keeps a row's first eight messages
    assert ["; ".join(e.split("; ")[:8]) for e in result["errors"]] == [
        "; ".join(r["errors"]) for r in rows
    ]
    for c in thermopt.result_columns:
        got = result[c.name]
        want = [r[c.name] for r in rows]
        if c.text:
            assert list(got) == want, c.name
        elif c.verdict:
            assert [None if v is pd.NA else bool(v) for v in got] == want, c.name
        else:
            want = [math.nan if v is None else v for v in want]
            assert same_doubles(got.to_numpy(), want), c.name


@needs_program
def test_every_figure_is_the_batchs(tmp_path):
    frame = random_houses(3000, seed=17)
    result = thermopt.audit_frame(frame)
    rows = batch_rows(tmp_path, frame)
    assert {r["status"] for r in rows} == {"ok", "out_of_range"}
    assert_as_batch(result, rows)


def with_names(frame, seed, sets, bands, factors=None):
    """The frame with a prices column drawn from `sets`, an income column
    from `bands` and a heat_pump_cop_factor column from `factors` (None
    leaves the column out); "" and None are empty cells, as NaN is a factor."""
    rng = np.random.default_rng(seed)
    frame = frame.copy()
    for name, choices in (("prices", sets), ("income", bands), ("heat_pump_cop_factor", factors)):
        if choices is not None:
            frame[name] = [choices[k] for k in rng.integers(0, len(choices), len(frame))]
    return frame


@needs_program
@pytest.mark.parametrize(
    "run, income, options, sets, bands, factors",
    [
        (
            {"gas_price": 1.45, "furnace_tune_cost": 120, "attic_insulation_cost": 0.5},
            None,
            ["--gas-price=1.45", "--measure-cost=furnace_tune=120",
             "--measure-cost=attic_insulation=0.5"],
            None,
            None,
            None,
        ),
        # a row's price set under the run's gas price and the row's own fuel
        # prices; a row's band over the run's; a cell naming neither refused
        (
            {"gas_price": 1.45},
            "low",
            ["--gas-price=1.45", "--income=low"],
            ["us-2022", "", None, "us-1999"],
            ["moderate", "high", "", None, "middle"],
            None,
        ),
        # the run's price set, a row's band or none
        (
            {"set": "us-2022", "electricity_price": 0.2},
            None,
            ["--prices=us-2022", "--electricity-price=0.2"],
            None,
            ["low", "moderate", None],
            None,
        ),
        # a heat pump each house may have, priced at its row's factor; a
        # factor outside its range, or infinite, refused by its column
        (
            {"electricity_price": 0.2},
            None,
            ["--electricity-price=0.2"],
            None,
            None,
            [np.nan, 1.0, 0.75, 1.8, 0.05, 20.0, 0.01, 25.5, np.inf, -1.0],
        ),
    ],
)
def test_prices_in_columns_and_for_the_run_are_the_batchs(tmp_path, run, income, options, sets,
                                                          bands, factors):
    frame = with_prices(random_houses(3000, seed=23), seed=29)
    prices = [p.field for p in thermopt.price_items]
    frame = frame[["id", "oil_price"] + FIELDS + prices[3:] + ["gas_price", "electricity_price"]]
    frame = with_names(frame, 31, sets, bands, factors)
    result = thermopt.audit_frame(frame, prices=run, income=income)
    rows = batch_rows(tmp_path, frame, options)
    assert {r["status"] for r in rows} == {"ok", "out_of_range", "invalid"}
    assert_as_batch(result, rows)
    if bands is not None:
        assert result["package_rebate_dollars"].max() > 0
    if factors is not None:
        assert {"column heat_pump_cop_factor: 25.5 is outside 0.05 to 20",
                "column heat_pump_cop_factor: 'inf' is not a number"} <= set(
            e for errors in result["errors"] for e in errors.split("; "))


def test_pandas_na_is_missing_for_audit_as_in_a_frame():
    plain = thermopt.audit().report()
    assert thermopt.audit(square_feet=pd.NA, prices={"gas_price": pd.NA}).report() == plain
    frame = pd.DataFrame({"square_feet": pd.array([pd.NA], dtype="Int64")})
    assert list(thermopt.audit_frame(frame)["net_square_feet"]) == [2500.0]


@pytest.mark.parametrize(
    "column",
    ["attic_insulation_inches", "gas_price", "attic_insulation_inches_low", "drafts_high"],
)
def test_pandas_na_in_an_object_column_is_missing(column):
    # as None is, and NA in a nullable column: the default, the run's price,
    # or the end of a row's own range that takes the row's answer
    value = {"attic_insulation_inches": 9, "gas_price": 1.45, "attic_insulation_inches_low": 4,
             "drafts_high": 4}[column]
    frame = pd.DataFrame({"id": ["given", "na", "none"]})
    frame[column] = pd.Series([value, pd.NA, None], dtype=object)
    got = thermopt.audit_frame(frame, draws=100)
    assert list(got["status"]) == ["ok"] * 3, list(got["errors"])
    floats = thermopt.audit_frame(frame.assign(**{column: [value, math.nan, math.nan]}), draws=100)
    assert got.equals(floats)
    # the value given moves the row (NaN showing alike), the missing ones do not
    rows = [repr(r) for r in got.drop(columns="id").to_dict("records")]
    assert rows[0] != rows[1] == rows[2]


def test_a_price_at_either_bound_is_taken_in_a_column_and_for_the_run():
    for item in thermopt.price_items:
        values = [item.lower, item.upper, item.lower * (1 - 1e-9), item.upper * (1 + 1e-9)]
        result = thermopt.audit_frame(pd.DataFrame({item.field: values}))
        assert list(result["status"]) == ["ok", "ok", "invalid", "invalid"], item.field
        assert result["errors"][3].startswith(f"column {item.field}: {item.words}: "), item.field
        for bound in values[:2]:
            run = thermopt.audit_frame(pd.DataFrame({"drafts": [1]}), prices={item.field: bound})
            assert list(run["status"]) == ["ok"], (item.field, bound)


@needs_program
def test_any_subset_of_columns_in_any_order(tmp_path):
    frame = random_houses(500, seed=5)
    subset = frame[["square_feet", "id", "heating_zone", "fuel_type", "story_height", "drafts"]]
    assert_as_batch(thermopt.audit_frame(subset), batch_rows(tmp_path, subset))


def test_the_columns_and_their_types():
    frame = pd.DataFrame(
        {"square_feet": [1800.0, 99.0], "note": ["x", "y"], "id": [7, 8]}, index=["a", "b"]
    )
    result = thermopt.audit_frame(frame)
    names = ["id", "note", "status"] + [c.name for c in thermopt.result_columns] + ["errors"]
    assert list(result.columns) == names
    assert list(result.index) == ["a", "b"]
    assert list(result["id"]) == [7, 8] and list(result["note"]) == ["x", "y"]
    assert list(result["status"].cat.categories) == ["ok", "out_of_range", "invalid"]
    assert list(result["errors"]) == ["", "item 13, heated square feet: 99 is outside 100 to 30000"]
    for c in thermopt.result_columns:
        kind = "object" if c.text else "boolean" if c.verdict else "float64"
        assert str(result[c.name].dtype) == kind, c.name
    one = thermopt.audit(square_feet=1800)
    for c in thermopt.result_columns:
        if pd.isna(getattr(one, c.name)):  # the calibration's, without bills
            assert pd.isna(result[c.name]["a"]), c.name
        else:
            assert result[c.name]["a"] == getattr(one, c.name), c.name
        assert pd.isna(result[c.name]["b"]), c.name
    empty = thermopt.audit_frame(frame.iloc[:0])
    assert list(empty.columns) == names and len(empty) == 0
    assert (empty.dtypes == result.dtypes).all()


def test_missing_and_infinite_cells():
    frame = pd.DataFrame({"square_feet": [np.nan, np.inf, -np.inf], "drafts": [None, 1, 2]})
    result = thermopt.audit_frame(frame)
    assert list(result["status"]) == ["ok", "out_of_range", "out_of_range"]
    assert result["seasonal_cost_dollars"][0] == thermopt.audit().seasonal_cost_dollars
    assert result["errors"][1] == "item 13, heated square feet: 32767 is outside 100 to 30000"
    assert result["errors"][2] == "item 13, heated square feet: -32768 is outside 100 to 30000"
    nullable = pd.DataFrame({"square_feet": pd.array([1800, None], dtype="Int64")})
    assert list(thermopt.audit_frame(nullable)["net_square_feet"]) == [1800.0, 2500.0]
    # columns in the other byte order, as binary files give them, read by value
    for dtype in (">f8", ">i4", "<f4"):
        swapped = pd.DataFrame({"square_feet": np.array([1800, 2400], dtype=dtype)})
        assert list(thermopt.audit_frame(swapped)["net_square_feet"]) == [1800.0, 2400.0], dtype


@pytest.mark.parametrize(
    "column, message",
    [
        (["1800", "2400"], "column 'square_feet' is not numeric: it holds object"),
        ([1800, "2400"], "column 'square_feet' is not numeric"),
        ([True, False], "column 'square_feet' is not numeric: it holds bool"),
        (pd.to_datetime(["2020-01-01", "2021-01-01"]), "column 'square_feet' is not numeric"),
        (pd.Categorical([1800, 2400]), "column 'square_feet' is not numeric: it holds category"),
    ],
)
def test_a_column_that_is_not_numeric_is_a_type_error(column, message):
    with pytest.raises(TypeError, match=message):
        thermopt.audit_frame(pd.DataFrame({"id": [1, 2], "square_feet": column}))


def test_bad_frames():
    with pytest.raises(TypeError, match="needs a pandas DataFrame"):
        thermopt.audit_frame({"square_feet": [1800]})
    repeated = pd.DataFrame([[1800, 2400]], columns=["square_feet", "square_feet"])
    with pytest.raises(ValueError, match="column 'square_feet' is repeated"):
        thermopt.audit_frame(repeated)
    with pytest.raises(ValueError, match="column 'status' would be replaced"):
        thermopt.audit_frame(pd.DataFrame({"status": ["sold"]}))
    with pytest.raises(ValueError, match="price of gas: -1 dollars a therm is outside"):
        thermopt.audit_frame(pd.DataFrame({"square_feet": [1800]}), prices={"gas_price": -1})


def test_a_misspelt_column_is_passed_through_and_warned_about_once():
    frame = pd.DataFrame({"square_fet": [1800, 2400], "heating_zon": [1, 2], "notes": ["a", "b"]})
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = thermopt.audit_frame(frame)
    messages = sorted(str(w.message) for w in caught)
    assert len(messages) == 2, messages
    assert "'heating_zon' is not an answer or a price" in messages[0]
    assert "did you mean 'heating_zone'?" in messages[0]
    assert "did you mean 'square_feet'?" in messages[1]
    assert caught[0].filename == __file__
    assert list(result["square_fet"]) == [1800, 2400]
    assert list(result["net_square_feet"]) == [2500.0, 2500.0]  # the built-in answer


def test_threads_at_once_give_the_frames_of_one():
    frame = random_houses(20000, seed=3)
    alone = thermopt.audit_frame(frame)
    results = [None] * 6

    def work(i):
        results[i] = thermopt.audit_frame(frame)

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(results))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for r in results:
        assert r.equals(alone)


def test_rows_split_over_threads_give_the_frame_of_one():
    # rows not a multiple of any of the thread counts; bad rows and prices
    frame = with_prices(random_houses(5003, seed=41), seed=43)
    one = thermopt.audit_frame(frame, threads=1)
    assert set(one["status"]) == {"ok", "out_of_range", "invalid"}
    for threads in (2, 3, 16):
        split = thermopt.audit_frame(frame, threads=threads)
        assert list(split.columns) == list(one.columns)
        for name in split.columns:
            got, want = split[name], one[name]
            if got.dtype == "float64":
                assert same_doubles(got.to_numpy(), want.to_numpy()), (threads, name)
            else:
                assert got.equals(want), (threads, name)
    # more threads than rows
    few = frame.iloc[:5]
    assert thermopt.audit_frame(few, threads=64).equals(thermopt.audit_frame(few, threads=1))


def test_without_the_plan_the_audits_columns_are_those_of_the_default_call():
    # bad rows and prices among them; with draws, the ranges of the audit's
    # columns too, since each draw's plan is left out as well
    frame = with_prices(random_houses(600, seed=24), seed=25)
    for options in ({"threads": 3}, {"draws": 100, "threads": 2}):
        full = thermopt.audit_frame(frame, **options)
        bare = thermopt.audit_frame(frame, plan=False, **options)
        left_out = [n for n in full.columns if n not in bare.columns]
        plan = set(thermopt.plan_columns)
        assert plan and all(
            n in plan or n[: -len("_p10")] in plan or n.endswith("_kept_share")
            for n in left_out
        ), left_out
        assert plan <= set(left_out)
        assert list(bare.columns) == [n for n in full.columns if n not in left_out]
        for name in bare.columns:
            got, want = bare[name], full[name]
            if got.dtype == "float64":
                assert same_doubles(got.to_numpy(), want.to_numpy()), (options, name)
            else:
                assert got.equals(want), (options, name)
    with pytest.raises(TypeError, match="plan must be True or False"):
        thermopt.audit_frame(frame, plan="no")


@pytest.mark.parametrize(
    "threads, error, message",
    [
        # 1 to 1,024, as --jobs takes
        (0, ValueError, "^threads: 0 is outside 1 to 1024$"),
        (-2, ValueError, "^threads: -2 is outside 1 to 1024$"),
        (1025, ValueError, "^threads: 1025 is outside 1 to 1024$"),
        (2**70, ValueError, "^threads: 1180591620717411303424 is outside 1 to 1024$"),
        (1.5, TypeError, "threads must be a whole number"),
        (True, TypeError, "threads must be a whole number"),
        ("4", TypeError, "threads must be a whole number"),
    ],
)
def test_bad_thread_counts(threads, error, message):
    with pytest.raises(error, match=message):
        thermopt.audit_frame(pd.DataFrame({"square_feet": [1800]}), threads=threads)


def test_the_most_threads_are_taken():
    few = pd.DataFrame({"square_feet": [1800, 2400]})
    assert thermopt.audit_frame(few, threads=1024).equals(thermopt.audit_frame(few, threads=1))


def test_memory_beyond_the_frames_is_fixed():
    rows = 100000
    frame = pd.DataFrame(
        {f: np.full(rows, v, dtype="float64") for f, v in thermopt.default_answers.items()}
    )
    frame.loc[::7, "square_feet"] = 99  # rows with errors, whose messages are kept
    tracemalloc.start()
    try:
        result = thermopt.audit_frame(frame)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    output = result.memory_usage(index=False, deep=True).sum()
    assert peak < output + 2_000_000, (peak, output)
