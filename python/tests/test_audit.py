"""One house from Python: the result object against the program's report
and page, the single-precision step of every value, and bad arguments."""
import csv
import decimal
import math
import os
import pathlib
import subprocess
import warnings

import pytest

import thermopt

PROGRAM = os.environ.get("THERMOPT_PROGRAM")
GOLDEN = pathlib.Path(os.environ.get("THERMOPT_GOLDEN_DIR", "tests/golden"))


def screen_entries(answers):
    """The program's standard input that types `answers` on its screens."""
    lines = []
    for first, last in ((1, 6), (7, 12), (13, 17)):
        for a in thermopt.answers[first - 1 : last]:
            if a.field in answers:
                lines.append(f"{a.item} {answers[a.field]}")
        lines.append("C")
    return "\n".join(lines) + "\n"


def program_outputs(tmp_path, answers, options=()):
    """The report and the page the program writes for `answers`, or None
    where it writes none."""
    report, page = tmp_path / "report.txt", tmp_path / "page.html"
    run = subprocess.run(
        [PROGRAM, "-o", str(report), f"--html={page}", *options],
        input=screen_entries(answers).encode(),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.PIPE,
        cwd=tmp_path,
    )
    if run.returncode == 1:
        return None
    assert run.returncode == 0, run.stderr
    return report.read_text(), page.read_text()


def number(text):
    try:
        return float(text)
    except (TypeError, ValueError):
        return None


def contrasting_houses():
    with open(GOLDEN / "houses.csv", newline="") as f:
        return [{k: v for k, v in row.items()} for row in csv.DictReader(f)]


needs_program = pytest.mark.skipif(not PROGRAM, reason="THERMOPT_PROGRAM names no program")


def test_default_report_is_the_golden_one():
    result = thermopt.audit()
    assert result.valid and result.failures == []
    assert result.report() == (GOLDEN / "default_report.txt").read_text()


@needs_program
def test_report_and_page_are_the_programs_for_the_contrasting_houses(tmp_path):
    houses = contrasting_houses()
    assert len(houses) > 100
    for house in houses:
        ident = house.pop("id")
        answers = {k: number(v) for k, v in house.items()}
        if None in answers.values():
            continue  # a row of the batch's input faults
        # the CSV's text, as the screens read it, and as numbers here
        written = program_outputs(tmp_path, house)
        result = thermopt.audit(**answers)
        if written is None:
            assert not result.valid, ident
            continue
        assert result.report() == written[0], ident
        assert result.page() == written[1], ident


def test_each_value_is_stored_as_a_typed_one():
    # single precision first: 29999.9999 is 30000.0 there, within range
    assert thermopt.audit(square_feet=29999.9999).net_square_feet == 30000.0
    assert thermopt.audit(square_feet=30000.999).net_square_feet == 30000.0
    assert not thermopt.audit(square_feet=30001).valid
    # then toward zero: 99.9 heated square feet is 99, out of range
    assert thermopt.audit(square_feet=99.9).failures == [
        "item 13, heated square feet: 99 is outside 100 to 30000"
    ]
    # the story height keeps its fraction, and 4.99999999 is 5.0 in a float
    assert thermopt.audit(story_height=4.9).valid
    assert thermopt.audit(story_height=4.99999999).failures == [
        "item 16, story height: 5 is outside 1 to 4 whole stories"
    ]
    # whole numbers are held at the 16-bit range, so never wrap into it
    assert not thermopt.audit(square_feet=65536 + 2500).valid
    assert thermopt.audit(daytime_temp=10**400).failures == [
        "item 1, daytime temperature: 32767 is outside 40 to 100"
    ]


@pytest.mark.parametrize("missing", [None, math.nan])
def test_a_missing_value_takes_the_built_in_answer(missing):
    assert thermopt.audit(square_feet=missing).report() == thermopt.audit().report()


@needs_program
@pytest.mark.parametrize(
    "field, text",
    [
        ("square_feet", "1800"),
        ("square_feet", "1.8E+3"),
        # just below a tie between two floats: 99.99999 once rounded, 100 if
        # rounded to a double first; and the reverse at 101
        ("square_feet", "99.99999618530273"),
        ("daytime_temp", "100.99999618530273"),
        ("square_feet", "99.999996185302734375000000000000000000000000000001"),
        ("story_height", "4.0000002384185791015625"),
        ("story_height", "-0"),
    ],
)
def test_a_decimal_is_read_from_its_text_as_the_screens_read_it(tmp_path, field, text):
    written = program_outputs(tmp_path, {field: text})
    result = thermopt.audit(**{field: decimal.Decimal(text)})
    assert result.valid == (written is not None), result.failures
    if written is not None:
        assert result.report() == written[0]


def test_decimals_that_are_no_finite_number():
    plain = thermopt.audit().report()
    assert thermopt.audit(square_feet=decimal.Decimal("NaN")).report() == plain
    assert thermopt.audit(square_feet=decimal.Decimal("sNaN")).report() == plain
    assert thermopt.audit(square_feet=decimal.Decimal("-Infinity")).failures == [
        "item 13, heated square feet: -32768 is outside 100 to 30000"
    ]
    assert thermopt.audit(square_feet=decimal.Decimal("1E+999999999")).failures == [
        "item 13, heated square feet: 32767 is outside 100 to 30000"
    ]
    # a price is a double: rounded once from its text as well
    gas = thermopt.audit(prices={"gas_price": decimal.Decimal("1.45")})
    assert gas.report() == thermopt.audit(prices={"gas_price": 1.45}).report()


def test_a_float_is_rounded_once_to_single_precision():
    # what the guide says of frames: a double just at a tie of two floats goes
    # to the even one, where its decimal text would not
    assert thermopt.audit(square_feet=99.99999618530273).net_square_feet == 100.0


@pytest.mark.parametrize(
    "value, message",
    [
        (math.inf, "item 13, heated square feet: 32767 is outside 100 to 30000"),
        (-math.inf, "item 13, heated square feet: -32768 is outside 100 to 30000"),
    ],
)
def test_an_infinite_value_is_out_of_range(value, message):
    result = thermopt.audit(square_feet=value)
    assert not result.valid and result.failures == [message]
    assert result.seasonal_cost_dollars is None and result.attic_insulation_recommended is None
    with pytest.raises(ValueError, match="no report.*item 13"):
        result.report()
    with pytest.raises(ValueError):
        result.page()


def test_every_failure_is_named_in_item_order():
    result = thermopt.audit(heating_zone=7, daytime_temp=200, fuel_type=5)
    assert result.failures == [
        "item 1, daytime temperature: 200 is outside 40 to 100",
        "item 7, fuel type: 5 is outside 1 to 4",
        "item 17, heating zone: 7 is outside 1 to 6",
    ]


@pytest.mark.parametrize("value", ["65", b"65", [65], 65j, True, object()])
def test_a_value_that_is_no_number_is_a_type_error(value):
    with pytest.raises(TypeError, match="answer 'daytime_temp' must be a number"):
        thermopt.audit(daytime_temp=value)


def test_an_unknown_answer_is_a_type_error_naming_it():
    with pytest.raises(TypeError, match="unexpected keyword argument 'square_fet'.*'square_feet'"):
        thermopt.audit(square_fet=1800)
    with pytest.raises(TypeError, match="'colour'"):
        thermopt.audit(colour=1)
    with pytest.raises(TypeError):
        thermopt.audit(1800)


def misspelt(kind, name):
    """What is said of `name` given as a keyword of `kind`: the TypeError's
    message, or for a frame's column the warnings' ("" where none)."""
    if kind == "column":
        pd = pytest.importorskip("pandas", reason="pandas is not installed (python3-pandas)")
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            thermopt.audit_frame(pd.DataFrame({name: [1]}))
        return " ".join(str(w.message) for w in caught)
    calls = {
        "answer": lambda: thermopt.audit(**{name: 1}),
        "price": lambda: thermopt.audit(prices={name: 1}),
        "economic item": lambda: thermopt.audit(economics={name: 1}),
        "range": lambda: thermopt.audit(ranges={name: "exact"}),
    }
    with pytest.raises(TypeError) as refused:
        calls[kind]()
    return str(refused.value)


@pytest.mark.parametrize(
    "kind, name, hint",
    [
        # two edits away: deletions, insertions, substitutions
        ("answer", "squar_fet", "square_feet"),
        ("answer", "sqaure_feet", "square_feet"),
        ("answer", "square_feet_2", "square_feet"),
        ("price", "gs_prce", "gas_price"),
        ("economic item", "discont_rat", "discount_rate"),
        ("range", "atic_insulaton_inches", "attic_insulation_inches"),
        ("column", "heatin_zon", "heating_zone"),
        ("column", "drafts_2", "drafts"),
        # three edits away: no hint
        ("answer", "sqar_fet", None),
        ("price", "gs_prc", None),
        ("column", "heatn_zon", None),
    ],
)
def test_a_misspelling_two_edits_away_is_hinted(kind, name, hint):
    said = misspelt(kind, name)
    if hint is None:
        assert "did you mean" not in said, said
    else:
        assert f"{name!r}" in said and f"did you mean {hint!r}?" in said, said


def test_the_default_prices_round_trip():
    plain = thermopt.audit().report()
    assert thermopt.audit(prices=thermopt.default_prices).report() == plain
    assert thermopt.audit(prices={}).report() == plain


def test_a_price_moves_what_depends_on_it():
    plain = thermopt.audit()
    gas = thermopt.audit(prices={"gas_price": 1.45})
    ratio = 1.45 / thermopt.default_prices["gas_price"]
    assert gas.seasonal_cost_dollars == pytest.approx(plain.seasonal_cost_dollars * ratio, 1e-12)
    assert gas.caulk_and_seal_payback_years == pytest.approx(
        plain.caulk_and_seal_payback_years / ratio, 1e-12
    )
    sealing = thermopt.audit(prices={"caulk_and_seal_cost": 150})
    assert sealing.caulk_and_seal_cost_dollars == 150.0
    assert sealing.furnace_tune_cost_dollars == plain.furnace_tune_cost_dollars


@needs_program
def test_prices_give_the_programs_report(tmp_path):
    report, page = program_outputs(
        tmp_path, {}, ["--gas-price=1.45", "--measure-cost=attic_insulation=0.5"]
    )
    result = thermopt.audit(prices={"gas_price": 1.45, "attic_insulation_cost": 0.5})
    assert result.report() == report
    assert result.page() == page


@pytest.mark.parametrize(
    "prices, error, message",
    [
        ({"gas_price": -1}, ValueError, "price of gas: -1 dollars a therm is outside 0.01 to 100"),
        ({"gas_price": 0}, ValueError, "price of gas: 0 dollars a therm"),
        ({"setback_temp_cost": math.inf}, ValueError, "cost of a setback thermostat: inf"),
        ({"oil_price": math.nan}, None, None),  # NaN is the default, as an empty cell
        ({"gas_price": "1.45"}, TypeError, "price 'gas_price' must be a number"),
        ({"gas": 1.45}, TypeError, "unknown price 'gas'"),
        ({"gas_prize": 1.45}, TypeError, "did you mean 'gas_price'"),
        ([("gas_price", 1.45)], TypeError, "prices must be a dict"),
    ],
)
def test_bad_prices(prices, error, message):
    if error is None:
        assert thermopt.audit(prices=prices).valid
        return
    with pytest.raises(error, match=message):
        thermopt.audit(prices=prices)


@pytest.mark.parametrize("item", thermopt.price_items, ids=lambda p: p.field)
def test_a_price_at_either_bound_is_taken_and_one_past_it_is_not(item):
    for bound in (item.lower, item.upper):
        result = thermopt.audit(prices={item.field: bound})
        assert result.valid, (bound, result.failures)
    for past in (item.lower * (1 - 1e-9), item.upper * (1 + 1e-9)):
        with pytest.raises(ValueError, match=f"^{item.words}: .* is outside "):
            thermopt.audit(prices={item.field: past})


CALIBRATION_COLUMNS = {
    "calibration",
    "bills_days",
    "normalised_heating_use",
    "model_to_bills_ratio",
    "calibrated_ratio",
    "answers_changed",
    "savings_scale",
}


def test_the_tables_read_the_library():
    assert [a.item for a in thermopt.answers] == list(range(1, 18))
    assert set(thermopt.default_answers) == {a.field for a in thermopt.answers}
    assert thermopt.default_answers["story_height"] == 2.5
    assert set(thermopt.default_prices) == {p.field for p in thermopt.price_items}
    result = thermopt.audit()
    for c in thermopt.result_columns:
        kind = str if c.text else bool if c.verdict else float
        if c.name in CALIBRATION_COLUMNS:
            # a house audited without bills has no calibration
            value = getattr(result, c.name)
            assert value is None if c.text else math.isnan(value), c.name
            continue
        assert isinstance(getattr(result, c.name), kind), c.name
