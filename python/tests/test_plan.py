"""The work plan from Python: Result.plan and its frame, the economics
keyword on both calls, and the plan's columns against `thermopt --batch` on
the same random houses, bit for bit."""
import decimal
import json
import math
import os
import subprocess

import pytest

import thermopt

PROGRAM = os.environ.get("THERMOPT_PROGRAM")
needs_program = pytest.mark.skipif(not PROGRAM, reason="THERMOPT_PROGRAM names no program")


def test_the_default_house_ledger():
    result = thermopt.audit()
    assert result.no_plan is None
    assert [line["measure"] for line in result.plan] == [
        "caulk_and_seal",
        "floor_insulation",
        "attic_insulation",
    ]
    assert [round(line["sir"], 4) for line in result.plan] == [9.0624, 4.8502, 1.7810]
    last = result.plan[-1]
    assert last["total_cost_dollars"] == result.package_cost_dollars
    assert last["total_yearly_savings_dollars"] == result.package_yearly_savings_dollars
    assert last["total_sir"] == result.package_sir
    assert last["fuel_unit"] == "therms"
    assert result.package_measures == "caulk_and_seal floor_insulation attic_insulation"
    assert result.warning == ""
    left = {line["measure"]: line for line in result.plan_left_out}
    assert left["wall_insulation"]["reason"] == "saves nothing"
    assert left["furnace_tune"]["ineligible_because"] == "tuned within two years"


def test_economics_keyword_on_both_calls():
    dear = thermopt.audit(economics={"discount_rate": 20})
    assert [line["measure"] for line in dear.plan] == ["caulk_and_seal", "floor_insulation"]
    assert "At a real discount rate of 20 percent" in dear.page()
    pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
    frame = thermopt.audit_frame(pd.DataFrame({"square_feet": [2500]}), economics={"discount_rate": 20})
    assert list(frame["package_measures"]) == ["caulk_and_seal floor_insulation"]
    assert frame["package_sir"][0] == dear.package_sir
    # None leaves an item's default
    # (as text: the lines' rebate figures are NaN, without a rebate)
    assert repr(thermopt.audit(economics={"discount_rate": None}).plan) == repr(thermopt.audit().plan)


@pytest.mark.parametrize(
    "economics, error, message",
    [
        ({"discount_rate": 25}, ValueError, "discount rate: 25 percent a year is outside 0 to 20"),
        (
            {"furnace_tune_lifetime": 2.5},
            ValueError,
            "lifetime of a furnace tune-up: 2.5 years is not a whole number",
        ),
        ({"discount_rat": 3}, TypeError, "unknown economic item 'discount_rat'; did you mean"),
        ({"escalation": "2"}, TypeError, "must be a number"),
        # no number is refused, as the command line refuses it, not the default
        ({"escalation": math.nan}, ValueError, "^economic item 'escalation': nan is not a number$"),
        (
            {"attic_insulation_lifetime": decimal.Decimal("NaN")},
            ValueError,
            r"^economic item 'attic_insulation_lifetime': Decimal\('NaN'\) is not a number$",
        ),
        ({"discount_rate": math.inf}, ValueError, "discount rate: inf percent a year is outside"),
        ([3], TypeError, "economics must be a dict"),
        ({"heat_pump_sizing": 0.4}, ValueError, "heat pump's sizing: 0.4 of the design load is outside"),
        ({"furnace_afue": 1.0}, ValueError, "AFUE of a new furnace or boiler: 1 is outside 0.8 to 0.99"),
    ],
)
def test_economics_that_are_refused(economics, error, message):
    with pytest.raises(error, match=message):
        thermopt.audit(economics=economics)


def test_a_heat_pump_in_place_of_electric_heat():
    """Electric resistance in the coldest zone: the heat pump is the
    package's last line, its SCOP and season in the system columns."""
    house = dict(fuel_type=3, heat_type=4, heating_zone=1, attic_insulation_inches=12, square_feet=3000)
    result = thermopt.audit(**house)
    last = result.plan[-1]
    assert last["measure"] == "heat_pump"
    assert last["fuel_unit"] == "kWh"
    assert last["yearly_electricity_kwh"] is None  # the fuel is electricity already
    assert result.package_measures.endswith(" heat_pump")
    assert round(result.heat_pump_scop, 4) == 2.2045
    assert result.heat_pump_sir == last["sir"]
    pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
    # as a frame: NaN where the plan has None, the figure where it has one
    oil = thermopt.audit(**OIL, prices={"oil_price": 4}, attic_insulation_inches=12,
                         square_feet=3000)
    for r in (result, oil):
        kwh = thermopt.plan_frame(r)["yearly_electricity_kwh"]
        assert kwh.dtype == "float64"
        want = [line["yearly_electricity_kwh"] for line in r.plan]
        want = [math.nan if v is None else v for v in want]
        assert [("nan" if math.isnan(v) else v) for v in kwh] == [
            ("nan" if math.isnan(v) else v) for v in want]
    assert thermopt.plan_frame(oil)["yearly_electricity_kwh"].iloc[-1] < 0
    assert math.isnan(result.furnace_replacement_sir) and math.isnan(result.boiler_replacement_sir)
    # a smaller unit in the cold leaves more to resistance: the SCOP falls
    small = thermopt.audit(economics={"heat_pump_sizing": 0.5}, **house)
    assert small.heat_pump_scop < result.heat_pump_scop
    assert "cold-climate heat pump: kept; seasonal COP 2.20" in result.page()


GAS = dict(fuel_type=2, heat_type=5, heating_zone=2)
# an oil furnace in the coldest zone, which a heat pump replaces
OIL = dict(fuel_type=4, heat_type=2, heating_zone=1)


@needs_program
@pytest.mark.parametrize(
    "house, keywords, options",
    [
        (GAS, {"prices": "us-2022"}, ["--prices=us-2022"]),
        (GAS, {"prices": {"set": "us-2022", "gas_price": 1.2}},
         ["--prices=us-2022", "--gas-price=1.2"]),
        (GAS, {"income": "low"}, ["--income=low"]),
        (GAS, {"prices": "us-2022", "income": "moderate"}, ["--prices=us-2022", "--income=moderate"]),
        # a typed rebate in place of the statute's share, on a line kept and
        # on one the plan leaves out
        (GAS, {"rebates": {"attic_insulation": 150, "heat_pump": 3000}, "income": "moderate"},
         ["--rebate=attic_insulation=150", "--rebate=heat_pump=3000", "--income=moderate"]),
        (OIL, {"prices": "us-2022", "rebates": {"heat_pump": 3000}, "income": "moderate"},
         ["--prices=us-2022", "--rebate=heat_pump=3000", "--income=moderate"]),
        (OIL, {"rebates": {"caulk_and_seal": 0}}, ["--rebate=caulk_and_seal=0"]),
    ],
)
def test_price_set_income_and_rebate_keywords_are_the_options(tmp_path, house, keywords, options):
    """The price set, the income band and the typed rebates as the command
    line takes them: the figures of the batch run with the options, and the
    page of the program's screens."""
    result = thermopt.audit(**keywords, **house)
    path = tmp_path / "house.csv"
    path.write_text(",".join(house) + "\n" + ",".join(str(v) for v in house.values()) + "\n")
    run = subprocess.run(
        [PROGRAM, "--batch", str(path), "--format", "jsonl", *options], stdout=subprocess.PIPE
    )
    assert run.returncode == 0
    row = json.loads(run.stdout.decode().splitlines()[0])
    for name in ("fuel_cost_per_kj", "seasonal_cost_dollars", "package_rebate_dollars",
                 "package_net_cost_dollars", "package_measures"):
        got = getattr(result, name)
        want = row[name]
        if isinstance(got, float) and math.isnan(got):
            assert want is None, name
        else:
            assert got == want, name
    # the ledger's lines add up to the package's rebate
    if "rebates" in keywords or "income" in keywords:
        assert round(sum(line["rebate_dollars"] for line in result.plan), 2) == round(
            result.package_rebate_dollars, 2
        )
    # the page, ledger and all, as the program renders it from its screens
    typed = "".join(
        "".join(f"{a.item} {house[a.field]}\n" for a in thermopt.answers[first - 1 : last]
                if a.field in house) + "C\n"
        for first, last in ((1, 6), (7, 12), (13, 17))
    )
    page = tmp_path / "page.html"
    run = subprocess.run([PROGRAM, "-o", str(tmp_path / "report.txt"), f"--html={page}", *options],
                         input=typed.encode(), stdout=subprocess.DEVNULL, cwd=tmp_path)
    assert run.returncode == 0
    assert result.page() == page.read_text()


@pytest.mark.parametrize(
    "keywords, error, message",
    [
        ({"prices": "us-1999"}, ValueError, "prices: unknown price set 'us-1999'"),
        ({"prices": {"set": 2022}}, TypeError, "set must be a str"),
        ({"income": "rich"}, ValueError, "income: 'rich' is not low, moderate or high"),
        ({"income": ""}, ValueError, "income: '' is not"),
        ({"income": 1}, TypeError, "income must be a str"),
        ({"income": "low\0"}, ValueError, r"income: .low\\0. is not"),
        ({"rebates": {"heat_pumps": 1}}, ValueError,
         "rebates: unknown measure 'heat_pumps'; did you mean 'heat_pump'"),
        ({"rebates": {"heat_pump": -1}}, ValueError,
         "^rebate 'heat_pump': -1 dollars is outside 0 to 1000000$"),
        ({"rebates": {"heat_pump": 3000, "attic_insulation": 1e7}}, ValueError,
         "^rebate 'attic_insulation': 1e\\+07 dollars is outside 0 to 1000000$"),
        ({"rebates": {"heat_pump": math.inf}}, ValueError, "rebate 'heat_pump': inf dollars"),
        ({"rebates": {"heat_pump": math.nan}}, ValueError, "rebate 'heat_pump': nan is not a number"),
        ({"rebates": {"heat_pump": "3000"}}, TypeError, "rebate 'heat_pump' must be a number"),
        ({"rebates": [("heat_pump", 3000)]}, TypeError, "rebates must be a dict"),
    ],
)
def test_price_sets_bands_and_rebates_that_are_refused(keywords, error, message):
    with pytest.raises(error, match=message):
        thermopt.audit(**keywords)
    # the same keywords for a whole frame
    pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
    with pytest.raises(error, match=message):
        thermopt.audit_frame(pd.DataFrame({"square_feet": [2500]}), **keywords)


def test_a_frame_column_of_economics_is_refused():
    pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
    with pytest.raises(ValueError, match="column 'discount_rate' is an economic item"):
        thermopt.audit_frame(pd.DataFrame({"square_feet": [2500], "discount_rate": [5.0]}))


def test_no_plan_and_the_warning():
    warm = thermopt.audit(
        daytime_temp=56,
        nighttime_temp=50,
        attic_insulation_inches=18,
        wall_insulation_inches=1,
        storm_window_percent=72,
        heat_type=3,
        furnace_age=3,
        drafts=4,
        square_feet=4552,
        story_height=1,
        heating_zone=6,
    )
    assert warm.valid and warm.warning == "no_heating_need"
    assert warm.plan == [] and warm.package_measures is None
    assert warm.no_plan.startswith("There is no work plan")
    assert math.isnan(warm.package_sir)


def test_plan_frame():
    pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
    frame = thermopt.plan_frame(thermopt.audit())
    assert list(frame["measure"]) == ["caulk_and_seal", "floor_insulation", "attic_insulation"]
    assert list(frame["step"]) == [1, 2, 3]
    assert len(thermopt.plan_frame(thermopt.audit(square_feet=99))) == 0
    # each line's rebate, net cost and payback on it: NaN without a rebate
    rebate_columns = ["rebate_dollars", "net_cost_dollars", "net_payback_years"]
    assert list(frame.columns[-3:]) == rebate_columns
    assert frame[rebate_columns].isna().all().all()
    typed = thermopt.plan_frame(thermopt.audit(rebates={"attic_insulation": 100}))
    assert list(typed["rebate_dollars"]) == [0, 0, 100]
    assert list(typed["net_cost_dollars"]) == list(typed["cost_dollars"] - typed["rebate_dollars"])
    assert typed["net_payback_years"][2] == typed["net_cost_dollars"][2] / typed[
        "yearly_savings_dollars"
    ][2]


@needs_program
def test_random_houses_give_the_batchs_plan(tmp_path):
    """300 random houses, half with economics of their own: Result.plan's
    totals and SIRs and audit_frame's plan columns are the batch's."""
    import random

    rng = random.Random(22)
    fields = [a.field for a in thermopt.answers]
    items = [e.field for e in thermopt.economic_items]
    rows = []
    for n in range(300):
        answers = {}
        for a in thermopt.answers:
            upper = 4000 if a.field == "square_feet" else a.upper
            lower = 800 if a.field == "square_feet" else a.lower
            answers[a.field] = rng.randint(lower, upper)
        terms = {}
        if n % 2:
            for e in thermopt.economic_items:
                terms[e.field] = rng.randint(1, 50) if e.whole else e.lower + (e.upper - e.lower) * rng.randint(0, 100) / 100
        rows.append((answers, terms))
    lines = ["id," + ",".join(fields + items)]
    for n, (answers, terms) in enumerate(rows):
        cells = [str(answers[f]) for f in fields] + [repr(terms[i]) if i in terms else "" for i in items]
        lines.append(f"{n}," + ",".join(cells))
    path = tmp_path / "houses.csv"
    path.write_text("\n".join(lines) + "\n")
    run = subprocess.run([PROGRAM, "--batch", str(path), "--format", "jsonl"], stdout=subprocess.PIPE)
    batch = [json.loads(line) for line in run.stdout.decode().splitlines()]
    plan_columns = [c for c in thermopt.result_columns if c.name.endswith("_sir") or c.name.startswith("package_") or c.name in ("cost_after_package_dollars", "warning")]
    for (answers, terms), row in zip(rows, batch):
        one = thermopt.audit(economics=terms, **answers)
        assert one.valid == (row["status"] == "ok")
        if not one.valid:
            continue
        for c in plan_columns:
            got = getattr(one, c.name)
            want = row[c.name]
            if isinstance(got, float) and math.isnan(got):
                assert want is None, c.name
            else:
                assert got == want, c.name
        if one.plan:
            assert one.plan[-1]["total_sir"] == row["package_sir"]
            assert " ".join(line["measure"] for line in one.plan) == row["package_measures"]
