"""Ranges from Python: Result.ranges against the batch's --ranges for the
same houses, the forms a range is given in, and what is refused."""
import json
import math
import os
import random
import subprocess

import pytest

import thermopt

PROGRAM = os.environ.get("THERMOPT_PROGRAM")
needs_program = pytest.mark.skipif(not PROGRAM, reason="THERMOPT_PROGRAM names no program")


def random_house(rng):
    """A valid house, its area above what its closed rooms take."""
    house = {}
    for a in thermopt.answers:
        if a.field == "story_height":
            house[a.field] = rng.choice([1.0, 1.5, 2.0, 2.5, 3.0, 4.5])
        else:
            house[a.field] = rng.randint(a.lower, a.upper)
    house["square_feet"] = rng.randint(120 * house["unheated_rooms"] + 200, 6000)
    return house


def close(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return abs(a - b) <= 1e-12 * max(abs(a), abs(b))


@needs_program
def test_the_percentiles_are_the_batchs(tmp_path):
    rng = random.Random(7)
    houses = [random_house(rng) for _ in range(100)]
    fields = [a.field for a in thermopt.answers]
    path = tmp_path / "houses.csv"
    path.write_text(
        ",".join(fields) + "\n" + "".join(",".join(str(h[f]) for f in fields) + "\n" for h in houses)
    )
    run = subprocess.run(
        [PROGRAM, "--batch", str(path), "--format", "jsonl", "--ranges", "--draws=200"],
        stdout=subprocess.PIPE,
        check=True,
    )
    rows = [json.loads(line) for line in run.stdout.decode().splitlines()]
    assert len(rows) == len(houses)
    for house, row in zip(houses, rows):
        assert row["status"] == "ok", row["errors"]
        ranges = thermopt.audit(**house, draws=200).ranges
        assert ranges.draws_without_heating_need == row["draws_without_heating_need"]
        for name, (p10, p50, p90, _) in ranges.percentiles.items():
            for value, suffix in ((p10, "_p10"), (p50, "_p50"), (p90, "_p90")):
                want = row[name + suffix]
                assert close(value, math.nan if want is None else want), (house, name + suffix)
        for m in (x.name for x in thermopt.result_columns if x.verdict):
            measure = m[: -len("_recommended")]
            want = row[measure + "_recommended_share"]
            assert close(ranges.recommended_share[measure], math.nan if want is None else want)
            want = row[measure + "_kept_share"]
            assert close(ranges.kept_share[measure], math.nan if want is None else want)


def test_the_forms_of_a_range():
    point = thermopt.audit(attic_insulation_inches=6)
    exact = {a.field: "exact" for a in thermopt.answers}
    ranges = thermopt.audit(attic_insulation_inches=6, ranges=exact, draws=100).ranges
    low, mid, high, count = ranges.percentiles["seasonal_cost_dollars"]
    assert low == mid == high == point.seasonal_cost_dollars and count == 100
    assert ranges.swings == [] and ranges.first_check == ""
    # values, offsets and percents of the same range are the same draws
    same = [
        {"attic_insulation_inches": (3, 9)},
        {"attic_insulation_inches": "3:9"},
        {"attic_insulation_inches": "-3:+3"},
        {"attic_insulation_inches": "-50%:+50%"},
    ]
    found = [
        thermopt.audit(attic_insulation_inches=6, ranges={**exact, **r}, draws=300).ranges
        for r in same
    ]
    assert all(repr(f) == repr(found[0]) for f in found[1:])  # NaN matching NaN
    swing = found[0].swings[0]
    assert (swing.field, swing.lower, swing.upper) == ("attic_insulation_inches", 3, 9)
    assert found[0].first_check.startswith("the attic's insulation moves the cost by $")


@pytest.mark.parametrize(
    "ranges, draws, error, message",
    [
        ({"attic_insulation_inches": (8, 12)}, None, ValueError, "does not hold the answer 6"),
        ({"attic_insulation_inches": "+1:+3"}, None, ValueError, "do not hold the answer"),
        ({"attic_insulation_inches": "1:+3"}, None, ValueError, "is not 'LOW:HIGH'"),
        ({"attic_insulation_inches": 4}, None, TypeError, "must be 'exact'"),
        ({"attic": "exact"}, None, TypeError, "unknown answer 'attic'"),
        (["attic_insulation_inches"], None, TypeError, "ranges must be a dict"),
        (None, 99, ValueError, "draws: 99 is outside 100 to 100000"),
        (None, 100_001, ValueError, "draws: 100001 is outside 100 to 100000"),
        # an infinite end, as --range refuses one, not held at the answer's bounds
        ({"attic_insulation_inches": (-math.inf, 10)}, None, ValueError, "-inf of .* not a finite"),
        ({"attic_insulation_inches": (2, 10**400)}, None, ValueError, "end inf of .* not a finite"),
        ({"attic_insulation_inches": "-1e999:+2"}, None, ValueError, "is not 'LOW:HIGH'"),
        (None, 2.5, TypeError, "draws must be a whole number"),
    ],
)
def test_ranges_refused(ranges, draws, error, message):
    with pytest.raises(error, match=message):
        thermopt.audit(attic_insulation_inches=6, ranges=ranges, draws=draws)


def test_a_frames_ranges_refuse_an_infinite_end():
    pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
    with pytest.raises(ValueError, match="range 'drafts': the end inf of .* not a finite number"):
        thermopt.audit_frame(pd.DataFrame({"drafts": [2]}), ranges={"drafts": (1, math.inf)})


def test_the_most_draws_are_taken():
    # 100,000 draws, the most --draws takes, for one house and in a frame
    # (without the plans, which the draws do not need to be counted)
    ranges = thermopt.audit(draws=100_000).ranges
    assert ranges.draws == 100_000
    assert ranges.percentiles["seasonal_cost_dollars"][3] == 100_000
    pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
    frame = thermopt.audit_frame(pd.DataFrame({"drafts": [2]}), draws=100_000, plan=False)
    assert list(frame["status"]) == ["ok"], frame["errors"][0]
    assert frame["seasonal_cost_dollars_p10"][0] < frame["seasonal_cost_dollars_p90"][0]


def test_an_invalid_survey_has_no_ranges():
    with pytest.raises(ValueError, match="an invalid survey has no ranges: item 1"):
        thermopt.audit(daytime_temp=200).ranges


@needs_program
def test_frames_with_draws_are_the_batchs(tmp_path):
    pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
    rng = random.Random(11)
    houses = [random_house(rng) for _ in range(60)]
    houses[3]["daytime_temp"] = 200  # out of range
    houses[5]["attic_insulation_inches"] = 0  # its range -1:+2 is held at 0
    frame = pd.DataFrame(houses)
    ranges = {"attic_insulation_inches": "-1:+2", "square_feet": "-5%:+5%"}
    one = thermopt.audit_frame(frame, draws=150, ranges=ranges, threads=1)
    three = thermopt.audit_frame(frame, draws=150, ranges=ranges, threads=3)
    assert repr(one.to_dict()) == repr(three.to_dict())
    path = tmp_path / "houses.csv"
    frame.to_csv(path, index=False)
    run = subprocess.run(
        [PROGRAM, "--batch", str(path), "--format", "jsonl", "--ranges", "--draws=150",
         "--range=attic_insulation_inches=-1:+2", "--range=square_feet=-5%:+5%"],
        stdout=subprocess.PIPE,
    )
    rows = [json.loads(line) for line in run.stdout.decode().splitlines()]
    assert list(one["status"]) == [r["status"] for r in rows]
    names = [n for n in one.columns if n.endswith(("_p10", "_p50", "_p90", "_share"))]
    names.append("draws_without_heating_need")
    for name in names:
        want = [math.nan if r[name] is None else r[name] for r in rows]
        assert all(close(a, b) for a, b in zip(one[name], want)), name
    # a range that does not hold its row's answer makes the row invalid
    refused = thermopt.audit_frame(frame.iloc[:2], ranges={"attic_insulation_inches": (19, 19)})
    assert list(refused["status"]) == ["invalid", "invalid"]
    assert "does not hold the answer" in refused["errors"][0]


def house_bills(scale=1):
    """The bills of tests/bills/house.csv, read as the program reads them,
    each quantity times `scale`."""
    pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
    golden = os.environ.get("THERMOPT_GOLDEN_DIR", "tests/golden")
    bills = pd.read_csv(
        os.path.join(os.path.dirname(golden), "bills", "house.csv"),
        float_precision="round_trip",
        keep_default_na=False,
        dtype={"hdd65": float},
    )
    return bills.assign(quantity=bills["quantity"] * scale)


def test_with_bills_around_the_calibrated_house():
    bills = house_bills()
    exact = {a.field: "exact" for a in thermopt.answers}
    point = thermopt.audit(drafts=2, bills=bills, ranges=exact, draws=100)
    low, mid, high, _ = point.ranges.percentiles["seasonal_cost_dollars"]
    assert low == mid == high == point.seasonal_cost_dollars  # the calibrated house's
    ranged = {**exact, "attic_insulation_inches": "-2:+2"}
    moving = thermopt.audit(drafts=2, bills=bills, ranges=ranged, draws=100).ranges
    assert moving.percentiles["seasonal_cost_dollars"][0] < moving.percentiles[
        "seasonal_cost_dollars"
    ][2]
    locked = thermopt.audit(
        drafts=2, bills=bills, ranges=ranged, draws=100, measured="attic_insulation_inches"
    ).ranges
    low, _, high, _ = locked.percentiles["seasonal_cost_dollars"]
    assert low == high and locked.swings == []


@pytest.mark.parametrize("route", ["Result.ranges", "audit_frame"])
def test_a_scaled_house_is_drawn_at_its_scaled_prices(route):
    # twice the bills: no answers reach them, and the fuel prices are scaled
    bills = house_bills(2)
    exact = {a.field: "exact" for a in thermopt.answers}
    house = thermopt.audit(drafts=2, bills=bills, ranges=exact, draws=100)
    assert house.calibration["grade"] == "scaled" and house.savings_scale > 1.5
    drawn = house.ranges.percentiles
    if route == "audit_frame":
        pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
        frame = thermopt.audit_frame(
            pd.DataFrame({"id": ["h"], "drafts": [2]}), bills=bills.assign(id="h"), ranges=exact,
            draws=100,
        )
        drawn = {
            name: tuple(frame[name + end][0] for end in ("_p10", "_p50", "_p90")) + (count,)
            for name, (*_, count) in drawn.items()
        }
    # every draw is the house itself: each figure drawn is the audit's
    compared = 0
    for name, (p10, p50, p90, count) in drawn.items():
        if count == 0:
            continue  # the calibration's own figures are not drawn
        want = getattr(house, name)
        assert close(p10, want) and close(p50, want) and close(p90, want), (name, p10, p90, want)
        compared += 1
    assert compared > 20


@needs_program
def test_a_rows_own_range_is_the_batchs(tmp_path):
    """FIELD_low and FIELD_high in the frame, as the batch reads them: values,
    an empty end the row's answer, the run's ranges for every other answer;
    a range that does not hold the answer or an end that is no number makes
    the row invalid with the batch's message."""
    pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
    np = pytest.importorskip("numpy", reason="numpy is not installed (python3-numpy)")
    nan, inf = math.nan, math.inf
    frame = pd.DataFrame(
        [
            # id, attic, drafts, attic_low, attic_high, drafts_high
            ("both ends", 6, 2, 2, 10, nan),
            ("high end alone", 6, 2, nan, 9, nan),
            ("none of its own", 6, 2, nan, nan, nan),
            ("two answers", 6, 2, 5, nan, 4),
            ("does not hold", 6, 2, 8, 12, nan),
            ("no number", 6, 2, -inf, 7, nan),
            ("out of range", 40, 2, 2, 10, nan),
        ],
        columns=["id", "attic_insulation_inches", "drafts", "attic_insulation_inches_low",
                 "attic_insulation_inches_high", "drafts_high"],
    )
    ranges = {"attic_insulation_inches": "-1:+1", "square_feet": "exact"}
    options = ["--range=attic_insulation_inches=-1:+1", "--range=square_feet=exact"]
    path = tmp_path / "houses.csv"
    frame.to_csv(path, index=False)
    run = subprocess.run(
        [PROGRAM, "--batch", str(path), "--format", "jsonl", "--ranges", "--draws=200", *options],
        stdout=subprocess.PIPE,
    )
    rows = [json.loads(line) for line in run.stdout.decode().splitlines()]
    for threads in (1, 3):
        got = thermopt.audit_frame(frame, draws=200, ranges=ranges, threads=threads)
        assert list(got["status"]) == [r["status"] for r in rows]
        assert list(got["status"][:4]) == ["ok"] * 4
        assert list(got["errors"]) == ["; ".join(r["errors"]) for r in rows]
        assert "the range 8 to 12 does not hold the answer 6" in got["errors"][4]
        assert got["errors"][5] == "column attic_insulation_inches_low: '-inf' is not a number"
        names = [n for n in got.columns if n.endswith(("_p10", "_p50", "_p90", "_share"))]
        for name in names + ["draws_without_heating_need"]:
            want = np.array([nan if r[name] is None else r[name] for r in rows], dtype="float64")
            have = got[name].to_numpy(dtype="float64")
            same = (have.view("int64") == want.view("int64")) | np.isnan(have) & np.isnan(want)
            assert np.all(same), name
        # the row's own range is drawn: its spread is not the run's
        cost = got["seasonal_cost_dollars_p90"] - got["seasonal_cost_dollars_p10"]
        assert cost[0] > cost[2] > 0
    # the range columns are read only with draws; without, passed through
    plain = thermopt.audit_frame(frame)
    assert list(plain["drafts_high"].isna()) == [True, True, True, False, True, True, True]


def program_page(tmp_path, answers, options):
    """The page the program writes for `answers` with `options`."""
    page = tmp_path / "page.html"
    screens = []
    for first, last in ((1, 6), (7, 12), (13, 17)):
        for a in thermopt.answers[first - 1 : last]:
            if a.field in answers:
                screens.append(f"{a.item} {answers[a.field]}")
        screens.append("C")
    run = subprocess.run(
        [PROGRAM, "-o", str(tmp_path / "report.txt"), f"--html={page}", *options],
        input=("\n".join(screens) + "\n").encode(),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        cwd=tmp_path,
    )
    assert run.returncode == 0, run.stderr
    return page.read_text()


@needs_program
@pytest.mark.parametrize(
    "answers, ranges, draws, options, bills_scale",
    [
        ({}, None, 300, ["--draws=300"], None),
        (
            {"attic_insulation_inches": 4, "drafts": 3, "square_feet": 2400},
            {"attic_insulation_inches": "2:9", "drafts": "exact"},
            None,
            ["--range=attic_insulation_inches=2:9", "--range=drafts=exact"],
            None,
        ),
        # around the calibrated house, with the calibration on the page
        ({"drafts": 2}, None, 200, ["--draws=200"], 1),
        # around a house scaled to twice the bills, at its scaled prices
        ({"drafts": 2}, None, 200, ["--draws=200"], 2),
    ],
)
def test_the_page_with_ranges_is_the_programs(
    tmp_path, answers, ranges, draws, options, bills_scale
):
    given = {}
    plain_options = []
    if bills_scale is not None:
        given["bills"] = house_bills(bills_scale)
        path = tmp_path / "bills.csv"
        given["bills"].to_csv(path, index=False)  # each figure as its shortest round trip
        plain_options = [f"--bills={path}"]
    ranged = thermopt.audit(**answers, ranges=ranges, draws=draws, **given).page()
    assert "How sure it is" in ranged
    assert ranged == program_page(tmp_path, answers, ["--ranges", *options, *plain_options])
    # without ranges or draws asked for, the page has none
    plain = thermopt.audit(**answers, **given).page()
    assert "How sure it is" not in plain
    assert plain == program_page(tmp_path, answers, plain_options)
