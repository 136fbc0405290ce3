"""The heating audit of single-family houses, from Python.

``audit(**answers)`` audits one house from its survey answers and gives a
``Result``: whether the survey was valid, the messages of what failed, every
figure of the batch's result columns as an attribute, and the report and the
web page as the program writes them. ``audit_frame(frame)`` audits every row
of a pandas DataFrame at once and gives a DataFrame of the batch's columns;
``thermopt.dask.audit_frame`` does the same over a Dask DataFrame;
``read_hpxml(path)`` reads the answers of a house from an HPXML document.

Answers are given by their field names (``answers`` lists them with their
words and ranges) and take the built-in ``default_answers`` where they are
left out. Each value is stored as a typed value is: rounded to single
precision, then taken toward zero to a whole number (the story height stays a
number of stories). Prices are given in the units they are quoted in
(``price_items``: dollars a therm, a kWh, a gallon, a square foot, a window, a
job) and take ``default_prices`` where they are left out.
"""

import decimal
import math
import numbers
import os
import sys
import warnings
from collections import namedtuple

from . import _thermopt as _engine

__all__ = [
    "Answer",
    "PriceItem",
    "EconomicItem",
    "ResultColumn",
    "Result",
    "Ranges",
    "Swing",
    "answers",
    "price_items",
    "economic_items",
    "result_columns",
    "plan_columns",
    "plan_measures",
    "default_answers",
    "default_prices",
    "statuses",
    "audit",
    "audit_frame",
    "plan_frame",
    "read_hpxml",
    "HpxmlReading",
    "HpxmlSource",
    "WeatherStation",
]

__version__ = _engine.__version__

Answer = namedtuple("Answer", "field words item lower upper")
Answer.__doc__ = "A survey answer: its field name, words, item number and accepted range."
PriceItem = namedtuple("PriceItem", "field words unit lower upper")
PriceItem.__doc__ = "A price: its field name, words, quoted unit and accepted range in that unit."
ResultColumn = namedtuple("ResultColumn", "name unit verdict text")
ResultColumn.__doc__ = (
    "A column of the results: its name, unit, whether it is a verdict and whether it holds text."
)
EconomicItem = namedtuple("EconomicItem", "field words unit default lower upper whole")
EconomicItem.__doc__ = (
    "An economic item of the work plan: its field name, words, unit, default, accepted range "
    "and whether it is a whole number."
)

#: The seventeen survey answers, in item order.
answers = tuple(Answer(*a) for a in _engine.answers)
#: The three fuel prices and the seven measure costs.
price_items = tuple(PriceItem(*p) for p in _engine.price_items)
#: The discount rate, the escalation and the seven measures' lifetimes.
economic_items = tuple(EconomicItem(*e) for e in _engine.economic_items)
#: The result columns, in the batch's order.
result_columns = tuple(ResultColumn(*c) for c in _engine.result_columns)
# the names of the work plan's columns among them, which audit_frame leaves
# out with plan=False
plan_columns = tuple(_engine.plan_columns)
#: The built-in answers, by field name.
default_answers = dict(_engine.default_answers)
#: The built-in prices, by field name, in their quoted units.
default_prices = dict(_engine.default_prices)
#: What a row of audit_frame can come to.
statuses = tuple(_engine.statuses)

Result = _engine.Result
Result.__module__ = "thermopt"


def __getattr__(name):
    # thermopt.dask without importing it first, and without importing dask
    # for those who never use it
    if name == "dask":
        import importlib

        return importlib.import_module("thermopt.dask")
    raise AttributeError(f"module 'thermopt' has no attribute {name!r}")


_answer_index = {a.field: i for i, a in enumerate(answers)}
_price_index = {p.field: i for i, p in enumerate(price_items)}
_economic_index = {e.field: i for i, e in enumerate(economic_items)}


def _near(name, names):
    """The names within two edits (insertions, deletions, substitutions) of
    name, the nearest first."""

    def distance(a, b):
        previous = list(range(len(b) + 1))
        for i, x in enumerate(a, 1):
            current = [i]
            for j, y in enumerate(b, 1):
                current.append(min(previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (x != y)))
            previous = current
        return previous[-1]

    near = [(distance(name, n), n) for n in names if abs(len(n) - len(name)) <= 2]
    return [n for d, n in sorted(near) if d <= 2]


def _missing(value):
    """Whether a value stands for no value: None, or pandas' NA."""
    pandas = sys.modules.get("pandas")
    return value is None or (pandas is not None and value is pandas.NA)


def _number(value, what, answer=False):
    """A keyword's value as a float: None, pandas' NA and NaN for the
    default, an infinity for a number too large for a float, TypeError for
    anything that is not a real number. A Decimal is read from its text, an
    answer's as the screens read a typed one (rounded once to single
    precision), a price's rounded once to a float."""
    if _missing(value):
        return math.nan
    if isinstance(value, decimal.Decimal):
        if value.is_nan():
            return math.nan
        if answer and value.is_finite():
            return _engine.read_answer(str(value))
        return float(value)
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must be a number, not {type(value).__name__}")
    try:
        return float(value)
    except OverflowError:
        return math.inf if value > 0 else -math.inf


def _price_set(prices):
    """The name of the price set ``prices`` gives: itself where it is a
    str, its "set" where it is a dict, else ""."""
    if isinstance(prices, str):
        return prices
    if hasattr(prices, "items") and "set" in prices:
        if not isinstance(prices["set"], str):
            raise TypeError(f"prices' set must be a str, not {type(prices['set']).__name__}")
        return prices["set"]
    return ""


def _quoted_prices(prices):
    """The run's prices, one per price item in its quoted unit, NaN for the
    default; ValueError naming each price outside its range."""
    quoted = [math.nan] * len(price_items)
    if prices is None or isinstance(prices, str):
        return quoted
    if not hasattr(prices, "items"):
        raise TypeError(
            f"prices must be a dict of prices by name or a price set's name, "
            f"not {type(prices).__name__}"
        )
    for name, value in prices.items():
        if name == "set":
            continue
        if name not in _price_index:
            hint = _near(str(name), _price_index)
            raise TypeError(
                f"unknown price {name!r}" + (f"; did you mean {hint[0]!r}?" if hint else "")
            )
        quoted[_price_index[name]] = _number(value, f"price {name!r}")
    _engine.check_prices(quoted)
    return quoted


def _economics(economics):
    """The run's economics, one value per economic item, NaN for the
    default; ValueError naming each value that is not accepted."""
    values = [math.nan] * len(economic_items)
    if economics is None:
        return values
    if not hasattr(economics, "items"):
        raise TypeError(
            f"economics must be a dict of economic items by name, not {type(economics).__name__}"
        )
    for name, value in economics.items():
        if name not in _economic_index:
            hint = _near(str(name), _economic_index)
            raise TypeError(
                f"unknown economic item {name!r}" + (f"; did you mean {hint[0]!r}?" if hint else "")
            )
        number = _number(value, f"economic item {name!r}")
        if math.isnan(number) and not _missing(value):
            # no number is not the default here, as on the command line
            raise ValueError(f"economic item {name!r}: {value!r} is not a number")
        values[_economic_index[name]] = number
    _engine.check_economics(values)
    return values


Ranges = namedtuple(
    "Ranges",
    "draws draws_without_heating_need percentiles recommended_share kept_share no_saving "
    "swings first_check",
)
Ranges.__doc__ = """How sure an audit is, over houses drawn around its answers: ``draws``
drawn, ``draws_without_heating_need`` left out of everything else;
``percentiles`` by result column, each (p10, p50, p90, draws counted), NaN
where none counts; ``recommended_share`` and ``kept_share`` (the share of
draws whose own work plan keeps it) by measure, 0 to 1; ``no_saving`` by
measure, the draws priced on a difference of one kilojoule, whose payback is
left out; ``swings``, each answer with a range as (field, lower, upper, cost
at lower, cost at upper, width in dollars), widest first; ``first_check``,
the sentence on the answer to check first ("" when none moves the cost by a
dollar)."""
Swing = namedtuple("Swing", "field lower upper cost_lower cost_upper width")
Swing.__doc__ = "One answer's range and the seasonal cost at each of its ends."

#: Each answer's default uncertainty: "exact", or its offsets or percents
#: as the command line's --range writes them.
_FORMS = {"exact": 0, "offsets": 1, "values": 2, "percent": 3}


def _range_of(name, value):
    """One answer's range as (form, low, high): "exact"; a pair of numbers,
    its values; or text as --range takes it: "-2:+2" offsets, "-10%:+10%"
    percents, "4:8" values."""
    if isinstance(value, str):
        text = value.strip()
        if text == "exact":
            return (0, 0.0, 0.0)
        parts = text.split(":")
        if len(parts) == 2:
            low, high = (p.strip() for p in parts)
            percent = low.endswith("%") and high.endswith("%")
            if percent:
                low, high = low[:-1], high[:-1]
            signed = [p[:1] in ("+", "-") for p in (low, high)]
            try:
                a, b = float(low), float(high)
            except ValueError:
                a = b = math.nan
            if signed[0] == signed[1] and (signed[0] or not percent) and math.isfinite(a + b):
                if signed[0] and (a > 0 or b < 0):
                    raise ValueError(
                        f"range {name!r}: the offsets {value!r} do not hold the answer"
                    )
                if percent:
                    return (3, -a, b)
                return (1 if signed[0] else 2, a, b)
        raise ValueError(
            f"range {name!r}: {value!r} is not 'LOW:HIGH', '-A:+B', '-A%:+B%' or 'exact'"
        )
    try:
        low, high = value
    except (TypeError, ValueError):
        raise TypeError(
            f"range {name!r} must be 'exact', text such as '-2:+2' or a pair of values"
        ) from None
    ends = (_number(low, f"range {name!r}"), _number(high, f"range {name!r}"))
    for end in ends:
        if math.isinf(end):
            # as --range refuses an end that is no finite number; an empty
            # one (None, NaN) is the library's to refuse
            raise ValueError(
                f"range {name!r}: the end {end!r} of {value!r} is not a finite number"
            )
    return (2,) + ends


def _ranges(ranges, draws):
    """The ranges asked for, one (form, low, high) per answer, (-1, 0, 0)
    for the default, and the number of draws."""
    forms = [(-1, 0.0, 0.0)] * len(_answer_index)
    if ranges is not None:
        if not hasattr(ranges, "items"):
            raise TypeError(f"ranges must be a dict of ranges by answer, not {type(ranges).__name__}")
        for name, value in ranges.items():
            if name not in _answer_index:
                hint = _near(str(name), _answer_index)
                raise TypeError(
                    f"unknown answer {name!r}" + (f"; did you mean {hint[0]!r}?" if hint else "")
                )
            forms[_answer_index[name]] = _range_of(name, value)
    if draws is None:
        draws = _engine.default_draws
    if isinstance(draws, bool) or not isinstance(draws, numbers.Integral):
        raise TypeError(f"draws must be a whole number, not {type(draws).__name__}")
    if not _engine.min_draws <= draws <= _engine.max_draws:
        raise ValueError(f"draws: {draws} is outside {_engine.min_draws} to {_engine.max_draws}")
    return forms, int(draws)


def _result_ranges(result):
    found = result._ranges()
    found["swings"] = [Swing(*s) for s in found["swings"]]
    return Ranges(**found)


Result.ranges = property(
    _result_ranges,
    doc="The ``Ranges`` of the figures over houses drawn around the answers, at the "
    "ranges and draws ``audit`` was given (each answer's default uncertainty "
    "otherwise), drawn on each reading; a ValueError for an invalid survey.",
)


_BILL_COLUMNS = ("start", "end", "quantity", "unit", "hdd65", "estimated", "fuel")


def _bill_date(value, row, column):
    """A bill's date as YYYY-MM-DD: a date, a datetime, a pandas Timestamp
    (its day) or the text itself."""
    if hasattr(value, "isoformat") and not isinstance(value, str):
        return value.isoformat()[:10]
    if not isinstance(value, str) or "\0" in value:
        # a NUL shown escaped: the engine's message would end at it
        raise ValueError(f"bills row {row}: column {column}: {value!r} is not a date (YYYY-MM-DD)")
    return value


def _bill_unit(value, row):
    """A bill's unit as text, for the engine to look up."""
    unit = str(value)
    if "\0" in unit:
        raise ValueError(
            f"bills row {row}: column unit: {unit!r} is not a unit of a bill "
            "(therms, ccf, Mcf, kBtu, MBtu, kWh, MWh, gal)"
        )
    return unit


def _bills_frame(bills):
    """TypeError where ``bills`` is not a pandas DataFrame."""
    pandas = sys.modules.get("pandas")
    if pandas is None or not isinstance(bills, pandas.DataFrame):
        raise TypeError(f"bills must be a pandas DataFrame of bills, not {type(bills).__name__}")


# one house's bills may also say where each was given (its line of a
# document) and hold the bill a document could not read, as read_hpxml gives
# them
_DOCUMENT_BILL_COLUMNS = _BILL_COLUMNS + ("line", "unread")


def _bills(bills, document=False):
    """A DataFrame of one house's bills as the engine takes them; the
    columns those of --bills, start, end, quantity and unit needed. With
    ``document``, also ``line`` and ``unread``: (the bills, the first bill
    not read as (line, words) or None)."""
    _bills_frame(bills)
    names = list(bills.columns)
    known = _DOCUMENT_BILL_COLUMNS if document else _BILL_COLUMNS
    form = "start,end,quantity,unit[,hdd65][,estimated][,fuel]" + (
        "[,line][,unread]" if document else ""
    )
    for name in names:
        if name not in known:
            raise ValueError(f"bills: unknown column {name!r} ({form})")
    for name in _BILL_COLUMNS[:4]:
        if name not in names:
            raise ValueError(f"bills: no column {name} ({form})")
    rows = []
    unread = None
    for row, bill in enumerate(bills.itertuples(index=False), start=1):
        values = dict(zip(names, bill))
        line = row
        if "line" in values:
            line = values["line"]
            if isinstance(line, bool) or not isinstance(line, numbers.Integral) or line < 1:
                raise ValueError(
                    f"bills row {row}: column line: {line!r} is not a line (1 or more)"
                )
            line = int(line)
        words = values.get("unread")
        no_words = _missing(words) or isinstance(words, float) and math.isnan(words)
        if not no_words and words != "":
            # a bill that could not be read: the first refuses the bills
            if unread is None:
                unread = (line, str(words))
            continue
        quantity = _number(values["quantity"], f"bills row {row}: column quantity")
        if math.isnan(quantity):
            raise ValueError(f"bills row {row}: column quantity: no quantity")
        hdd65 = _number(values.get("hdd65"), f"bills row {row}: column hdd65")
        estimated = values.get("estimated")
        if _missing(estimated) or isinstance(estimated, float) and math.isnan(estimated):
            estimated = False
        elif isinstance(estimated, str):
            if estimated.strip().lower() not in ("yes", "no", ""):
                raise ValueError(f"bills row {row}: column estimated: {estimated!r} is not yes or no")
            estimated = estimated.strip().lower() == "yes"
        else:
            estimated = bool(estimated)
        # the bill's fuel where given, "" for the house's heating fuel
        fuel = values.get("fuel")
        fuel = "" if _missing(fuel) or isinstance(fuel, float) and math.isnan(fuel) else str(fuel)
        rows.append(
            (
                _bill_date(values["start"], row, "start"),
                _bill_date(values["end"], row, "end"),
                quantity,
                _bill_unit(values["unit"], row),
                hdd65,
                estimated,
                line,
                fuel,
            )
        )
    return (rows, unread) if document else rows


# the largest weather file read, as for the program's --weather
_WEATHER_LIMIT = 64 << 20


def _weather(weather, celsius):
    """The engine's record of a weather file: ``weather`` a path (read whole,
    at most 64 MiB) or a pandas DataFrame with the file's columns. A file
    that cannot be read is an OSError, one the engine refuses a ValueError
    naming the file's line or the frame's row, anything else a TypeError."""
    if not isinstance(celsius, bool):
        raise TypeError(f"weather_celsius must be True or False, not {celsius!r}")
    text, where = _weather_bytes(weather)
    return _weather_read(text, celsius, where)


def _weather_read(text, celsius, where=lambda line: "weather: "):
    """The engine's record of a weather file's bytes; a ValueError, its row
    named by ``where``, where the engine refuses them."""
    record, line, words = _engine.read_weather(text, celsius)
    if record is None:
        raise ValueError(where(line) + words)
    return record


def _weather_bytes(weather):
    """A weather file's bytes, and how its lines are named in messages."""
    pandas = sys.modules.get("pandas")
    if isinstance(weather, (str, bytes, os.PathLike)):
        name = os.fsdecode(weather)
        with open(weather, "rb") as f:
            text = f.read(_WEATHER_LIMIT + 1)
        if len(text) > _WEATHER_LIMIT:
            raise ValueError(f"{name}: the weather file is larger than 64 MiB")

        def where(line):
            return f"{name}:{line}: " if line > 0 else f"{name}: "

    elif pandas is not None and isinstance(weather, pandas.DataFrame):
        # the frame as its CSV, a row to a line after the header
        text = weather.to_csv(index=False).encode("utf-8", "surrogateescape")

        def where(line):
            return f"weather row {line - 1}: " if line > 1 else "weather: "

    else:
        raise TypeError(
            f"weather must be a path or a pandas DataFrame of days, not {type(weather).__name__}"
        )
    return text, where


def _weathered(record, station, rows, stacklevel):
    """Bills as ``_bills`` makes them, each without degree days given those
    of its days at station ``station`` of the weather ``record``; the bills
    left without any are warned about (``UserWarning``)."""
    hdd65, words = record.degree_days(station, rows)
    if words:
        # the engine names a bill by its place among them, as "bills row" does
        words = words.strip().replace("\n", " ").replace("of the bill of line ", "of bills row ")
        warnings.warn("weather: " + words, stacklevel=stacklevel + 1)
    return [row[:4] + (h,) + row[5:] for row, h in zip(rows, hdd65)]


def _calibrating(ccf_therms, normal_hdd65, measured):
    """The calibration's options as the engine takes them: the therms in a
    ccf (the library's default where not given), the normal degree days (0
    for the zone's) and the fields measured."""
    ccf = _engine.default_ccf_therms if ccf_therms is None else _number(ccf_therms, "ccf_therms")
    normal = 0.0 if normal_hdd65 is None else _number(normal_hdd65, "normal_hdd65")
    if isinstance(measured, str):
        measured = [measured]
    measured = list(measured or ())
    for field in measured:
        if isinstance(field, str) and "\0" in field:
            # the engine would read the field up to its NUL
            raise ValueError(f"measured: {field!r} is no answer's field")
    return (ccf, normal, measured)


def audit(
    *,
    prices=None,
    economics=None,
    bills=None,
    ccf_therms=None,
    normal_hdd65=None,
    measured=None,
    weather=None,
    weather_celsius=False,
    ranges=None,
    draws=None,
    heat_pump_cop_factor=None,
    income=None,
    delivered_fuel=None,
    rebates=None,
    weather_station=None,
    malformed_bills=None,
    **survey,
):
    """Audits one house.

    Takes the survey answers by field name (see ``answers``); a left-out
    answer, None, pandas' NA or NaN takes the built-in answer; a Decimal is
    read from its text as a typed value is. ``prices`` is a dict of
    prices by field name in their quoted units (see ``price_items``), any
    subset, or the name of a price set as ``--prices`` takes it ("us-2022"),
    or both: a dict whose "set" names the set, its fuel prices over the
    set's. ``income`` is the household's income band for the rebates,
    "low", "moderate" or "high" as ``--income`` takes it (None: no rebate);
    an unknown set or band is a ValueError. ``economics`` is a dict of the work plan's economic items by
    field name (see ``economic_items``: the discount rate and the escalation
    in percent a year, each measure's lifetime in years), any subset; None
    leaves an item's default, and NaN is refused as the command line
    refuses it. ``bills`` is a pandas DataFrame (anything else is a
    TypeError) of the heating fuel's bills with the columns of --bills
    (start, end, quantity, unit, and hdd65 and estimated where known): the
    audit is then of the house calibrated to them, and
    ``Result.calibration`` says how; ``ccf_therms``, ``normal_hdd65`` and
    ``measured`` (answer fields never to calibrate) are as the options of
    the same names; ``measured`` also draws those answers exact in the
    ranges, with bills or without, as ``--hpxml``'s blower-door drafts are.
    The bills may also give each bill's ``line`` (a whole number from 1) by
    which messages and the calibration name it, and an ``unread`` column,
    the reason a document could not read the bill of that row (its other
    cells then unused: ``HpxmlReading.bills``). ``malformed_bills`` is
    "refused" (by default: a ValueError naming the bill) or
    "not_calibrated": a malformed or unread bill then leaves the house not
    calibrated, the reason naming the bill, as ``--hpxml`` takes a
    document's bills. ``weather_station``, a ``WeatherStation``
    (``HpxmlReading.weather_station``), is told beside the calibration.
    ``weather`` (a path, or a pandas DataFrame with the
    columns of a weather file) is the daily weather the bills were billed
    in, as ``--weather`` reads it, in F or, with ``weather_celsius``, in C:
    each bill without hdd65 gets its days' degree days, and a bill lacking
    more than a tenth of its days is warned about (``UserWarning``). A file
    of several stations, or one the reader refuses, is a ValueError naming
    its row; one that cannot be read an OSError. Returns a ``Result``; an answer out of range gives a
    result that is not valid, with its failures. An unknown answer is a
    TypeError naming it, so is a value that is not a number; a price or an
    economic item out of its range, and bills refused, are a ValueError.

    ``ranges`` sets the ranges of ``Result.ranges``, by answer: "exact", a
    pair of values, or text as ``--range`` takes it ("-2:+2" offsets from the
    answer, "-10%:+10%" percents of it, "4:8" values); the others keep their
    default uncertainty. ``draws`` is the number of houses drawn (1,000 by
    default, 100 to 100,000). With bills the houses are drawn around the
    calibrated answers, and an answer in ``measured`` is drawn exact. A range
    that does not hold its answer, or with an infinite end, is a ValueError
    naming it.
    With ``ranges`` or ``draws`` given, ``Result.page()`` shows the ranges
    as ``--html --ranges`` does.

    ``heat_pump_cop_factor`` is that of a heat pump the house already has
    (``HpxmlReading.heat_pump_cop_factor``, 0.05 to 20; None or 0 for none):
    on electricity its heat is then priced at the heat pump's seasonal COP,
    its bills calibrate it and it takes no new heat pump, as ``--hpxml``
    prices it. Outside its range it is a ValueError.

    ``delivered_fuel`` is the delivered fuel that fuel type 4's oil stands
    for, "oil" (fuel oil, as None leaves it), "propane" or "kerosene"
    (``HpxmlReading.delivered_fuel``): the page then shows propane's or
    kerosene's energy in kBtu with the fuel named and its price a million
    Btu, as the program's page of the document does, and bills in gallons
    are that fuel's gallons. Any other name is a ValueError.

    ``rebates`` is a dict of what a programme pays for a measure, dollars by
    the plan's measure name (``plan_measures``: "attic_insulation", ...,
    "heat_pump"), as ``--rebate=NAME=DOLLARS`` gives it: it takes the place of
    the statute's share for that measure and is paid up to its cost; None
    leaves a measure to the income band. Each plan line then has its
    ``rebate_dollars``, ``net_cost_dollars`` and ``net_payback_years``
    (NaN where no rebate is given, no band and none typed), and the package
    its ``package_rebate_dollars`` and ``package_net_cost_dollars``. An
    unknown measure, or an amount that is not from 0 to 1,000,000, is a
    ValueError naming it; an amount that is not a number, a TypeError.
    """
    factor = _number(heat_pump_cop_factor, "heat_pump_cop_factor")
    factor = 0.0 if math.isnan(factor) else factor
    values = [math.nan] * len(_answer_index)
    for name, value in survey.items():
        if name not in _answer_index:
            hint = _near(name, _answer_index)
            raise TypeError(
                f"audit() got an unexpected keyword argument {name!r}"
                + (f"; did you mean {hint[0]!r}?" if hint else "")
            )
        values[_answer_index[name]] = _number(value, f"answer {name!r}", answer=True)
    if bills is None and (ccf_therms, normal_hdd65) != (None, None):
        raise TypeError("ccf_therms and normal_hdd65 need bills")
    if bills is None and (weather is not None or weather_celsius):
        raise TypeError("weather and weather_celsius need bills")
    if malformed_bills not in (None, "refused", "not_calibrated"):
        raise ValueError(f"malformed_bills: {malformed_bills!r} is not 'refused' or 'not_calibrated'")
    station = _station(weather_station)
    forms, count = _ranges(ranges, draws)
    rows, unread = (None, None) if bills is None else _bills(bills, document=True)
    if weather is not None:
        record = _weather(weather, weather_celsius)
        if len(record.stations) > 1:
            raise ValueError(
                f"weather: the file holds {len(record.stations)} stations; one house takes the "
                "file of one"
            )
        rows = _weathered(record, 0 if record.stations else -1, rows, stacklevel=2)
    return _engine.audit(
        values,
        _quoted_prices(prices),
        _economics(economics),
        rows,
        _calibrating(ccf_therms, normal_hdd65, measured),
        forms,
        count,
        ranges is not None or draws is not None,
        factor,
        _price_set(prices),
        _income(income),
        _delivered_fuel(delivered_fuel),
        _rebates(rebates),
        station,
        unread or (0, ""),
        malformed_bills == "not_calibrated",
        bills is not None and "line" in bills.columns,
    )


def _station(station):
    """The weather station told beside the calibration as the engine takes
    it, (name, WBAN, typical-year file), [] for none."""
    if station is None:
        return []
    if not isinstance(station, WeatherStation):
        raise TypeError(f"weather_station must be a WeatherStation, not {type(station).__name__}")
    for text in station:
        if not isinstance(text, str) or "\0" in text:
            raise ValueError(f"weather_station: {text!r} is not a text without NUL")
    return [station.name, station.wban, station.typical_year]


#: The work plan's measures by name, as ``rebates`` and the lifetimes name
#: them: the seven of the report, then the heating systems.
plan_measures = tuple(_engine.plan_measures)
_plan_measure_index = {name: i for i, name in enumerate(plan_measures)}


def _rebates(rebates):
    """The rebates typed by measure, dollars per plan measure in the plan's
    order, NaN where none is given; [] for none at all. A ValueError names
    an unknown measure or an amount refused, a TypeError one that is not a
    number."""
    if rebates is None:
        return []
    if not hasattr(rebates, "items"):
        raise TypeError(f"rebates must be a dict of dollars by measure, not {type(rebates).__name__}")
    dollars = [math.nan] * len(plan_measures)
    for name, value in rebates.items():
        if name not in _plan_measure_index:
            hint = _near(str(name), _plan_measure_index)
            raise ValueError(
                f"rebates: unknown measure {name!r}" + (f"; did you mean {hint[0]!r}?" if hint else "")
            )
        number = _number(value, f"rebate {name!r}")
        if math.isnan(number) and not _missing(value):
            raise ValueError(f"rebate {name!r}: {value!r} is not a number")
        dollars[_plan_measure_index[name]] = number
    return dollars


def _choice_name(value, keyword, choices):
    """The name given for ``keyword``, "" for None; the engine judges the
    name itself, so only what is no name at all is refused here."""
    if value is None:
        return ""
    if not isinstance(value, str):
        raise TypeError(f"{keyword} must be a str, not {type(value).__name__}")
    if value == "":
        raise ValueError(f"{keyword}: '' is not {choices}")
    return value


def _delivered_fuel(fuel):
    """The delivered fuel's name, "" for fuel oil by default."""
    return _choice_name(fuel, "delivered_fuel", "oil, propane or kerosene")


def _income(income):
    """The income band's name, "" for none."""
    return _choice_name(income, "income", "low, moderate or high")


def _numeric(series, name):
    """A column's values as a one-dimensional numpy array of numbers, read
    in place where the column already is one; None and NA become NaN."""
    import numpy as np
    import pandas as pd

    dtype = series.dtype
    if isinstance(dtype, np.dtype):
        # read in place only in this machine's byte order; another is converted
        in_place = dtype.kind in "iu" or dtype.kind == "f" and dtype.itemsize in (4, 8)
        if in_place and dtype.isnative:
            return series.to_numpy()
        numeric = dtype.kind in "iuf" or dtype.kind == "O" and pd.api.types.infer_dtype(
            series, skipna=True
        ) in ("integer", "floating", "mixed-integer-float", "empty")
    else:
        numeric = pd.api.types.is_numeric_dtype(dtype) and not pd.api.types.is_bool_dtype(dtype)
    if not numeric:
        raise TypeError(f"column {name!r} is not numeric: it holds {dtype}")
    if dtype == object:
        # pandas' NA missing, as None is and as elsewhere: numpy takes
        # None as NaN, but NA as no number at all
        series = series.mask(series.isna(), math.nan)
    try:
        return series.to_numpy(dtype="float64", na_value=np.nan)
    except OverflowError:
        return np.array([_number(v, f"column {name!r}") for v in series], dtype="float64")


#: The most threads audit_frame takes, as --jobs.
_MAX_THREADS = 1024


def _threads(threads):
    """The number of threads to audit on, 1 to 1,024 as --jobs takes: by
    default every core this process may run on, at most 1,024."""
    if threads is None:
        import os

        try:
            cores = len(os.sched_getaffinity(0))
        except (AttributeError, OSError):
            cores = os.cpu_count() or 1
        return min(cores, _MAX_THREADS)
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be a whole number, not {type(threads).__name__}")
    if not 1 <= threads <= _MAX_THREADS:
        raise ValueError(f"threads: {threads} is outside 1 to {_MAX_THREADS}")
    return int(threads)


def audit_frame(
    frame,
    prices=None,
    economics=None,
    threads=None,
    ranges=None,
    draws=None,
    bills=None,
    ccf_therms=None,
    normal_hdd65=None,
    measured=None,
    plan=True,
    weather=None,
    weather_celsius=False,
    income=None,
    rebates=None,
):
    """Audits every row of a pandas DataFrame.

    The frame has one column per answer by its field name (see ``answers``)
    and may have price columns by their names (see ``price_items``), any
    subset in any order; a missing value (NaN, None) takes the built-in answer
    or the run's price, an infinite answer is out of range and a price out of
    its range makes its row invalid. ``prices`` sets the run's prices (a
    dict, a price set's name, or both), ``income`` the run's income band,
    ``rebates`` the rebates typed by measure and ``economics`` the work
    plan's economics, as for ``audit``. A ``prices``
    column gives a row its own price set and an ``income`` column its own
    band, as the batch's columns do: an empty cell (None, NaN, NA, "") takes
    the run's; the set's fuel prices go over the run's, each fuel's own price
    (the row's column, or the run's ``prices`` dict) over them; a cell that
    names no set or band makes its row invalid, with the batch's message
    ("column prices: unknown price set 'x' (us-2022)"). Every other column is
    passed through; one within two edits of an answer's or a price's name is
    warned about (``UserWarning``).

    Returns a DataFrame with the frame's index: the ``id`` column and the
    other passed-through columns first, then ``status`` (``ok``,
    ``out_of_range`` or ``invalid``, categorical), the result columns in the
    batch's order (figures as float64, NaN where a row is not ok or a figure
    is no finite number; verdicts as nullable booleans; texts such as
    ``package_measures`` and ``warning`` as objects, None where a row is not
    ok or has no such text) and ``errors`` (the
    messages of the row joined by "; ", empty where none). A column that is
    not numeric is a TypeError naming it.

    With ``draws`` (or ``ranges``, as for ``audit``), each row's figures
    are also given as ranges over that many houses drawn around its answers,
    as the batch's ``--ranges`` gives them: for each figure column its
    ``_p10``, ``_p50`` and ``_p90``, for each measure its
    ``_recommended_share`` and ``_kept_share``, and
    ``draws_without_heating_need``, before ``errors``; a row whose range does
    not hold its answer is ``invalid``. A row's own range of an answer is in
    the columns ``FIELD_low`` and ``FIELD_high`` (values, as the batch reads
    them: an empty end takes the row's answer, an infinite one makes the row
    ``invalid``), in place of the range ``ranges`` gives every row; without
    ``draws`` or ``ranges`` such columns are passed through.

    With ``bills`` (a DataFrame of bills as for ``audit``, with an ``id``
    column, and the frame with one too), each house is calibrated to the
    bills of its id, as the batch's ``--bills`` does: the calibration's
    columns (``calibration``, ``bills_days``, ...) are filled, every other
    column is of the calibrated house, and a house whose bills are refused
    is ``invalid`` with the reason in ``errors``; ``ccf_therms``,
    ``normal_hdd65`` and ``measured`` are as for ``audit``, and a
    ``normal_hdd65`` column (passed through) gives a house its own normal
    degree days, as the batch's column does. ``weather`` and
    ``weather_celsius`` are as for ``audit``, for every house: in a file of
    several stations, a ``station`` column of the frame (passed through)
    picks each house's, as the batch's column does; a house whose station
    the file does not have, or that names none, is a ValueError naming its
    row.

    With ``plan=False`` no row's work plan is made: the plan's columns
    (``plan_columns``: each measure's ``_sir``, ``package_measures``, ...)
    and their ranges and ``_kept_share`` columns are left out, and every
    other column is that of the default call, bit for bit. The plan costs
    several times the audit; without it the call is the audit alone.

    The rows are split over ``threads`` threads, 1 to 1,024 as ``--jobs``
    takes (a ValueError outside), by default one for each core the process
    may run on (``os.sched_getaffinity``), at most 1,024; the result is that
    of one thread, bit for bit, in the same row order.
    """
    if bills is not None:
        _bills_frame(bills)
    if bills is None and (weather is not None or weather_celsius):
        raise TypeError("weather and weather_celsius need bills")
    return _audit_frame(
        frame,
        prices,
        warn=True,
        economics=economics,
        threads=_threads(threads),
        ranges=ranges,
        draws=draws,
        bills=bills,
        calibrating=(ccf_therms, normal_hdd65, measured),
        plan=plan,
        weather=None if weather is None else _weather(weather, weather_celsius),
        income=income,
        rebates=rebates,
    )


def _weathered_rows(frame, record, row_bills):
    """Each row's bills (a list per row of the frame, or None) given degree
    days by the weather ``record``, each at the station of its ``station``
    cell: a file of one station, or without stations, serves every row."""
    ids = record.stations
    named = "station" in frame.columns
    cells = list(frame["station"]) if named else [None] * len(frame)
    weathered = []
    lacking = 0
    for position, (bills, cell) in enumerate(zip(row_bills, cells)):
        if bills is None:
            weathered.append(None)
            continue
        given = not _missing(cell) and not (isinstance(cell, float) and math.isnan(cell))
        given = given and str(cell) != ""
        if given and not record.station_column:
            raise ValueError(f"row {position}: column station: the weather file names no stations")
        if given:
            station = record.station(str(cell))
            if station < 0:
                raise ValueError(
                    f"row {position}: column station: {str(cell)!r} is no station of the weather file"
                )
        elif len(ids) > 1:
            raise ValueError(
                f"row {position}: column station: the weather file holds {len(ids)} stations "
                "and the row names none"
            )
        else:
            station = 0 if ids else -1
        hdd65, words = record.degree_days(station, bills)
        lacking += 1 if words else 0
        weathered.append([b[:4] + (h,) + b[5:] for b, h in zip(bills, hdd65)])
    if lacking:
        warnings.warn(
            f"weather: {lacking} house(s) have a bill that lacks more than a tenth of its days "
            "in the weather file, and no degree days",
            stacklevel=4,
        )
    return weathered


def _bills_by_id(bills):
    """The bills of a DataFrame of bills with an id column as the engine
    takes them, a list per id; a bill names its row of ``bills``, from 1.
    A bill of the wrong form is a ValueError."""
    _bills_frame(bills)
    if "id" not in bills.columns:
        raise ValueError("bills: no id column to give each house its bills")
    own = bills.drop(columns="id")
    by_id = {}
    for position, (key, bill) in enumerate(zip(bills["id"], _bills(own)), start=1):
        by_id.setdefault(key, []).append(bill[:6] + (position,) + bill[7:])
    return by_id


def _bills_by_row(frame, bills):
    """Each row's bills, from a DataFrame of bills with an id column or the
    ``_bills_by_id`` of one: a list per row of the frame, None where its id
    has none."""
    if "id" not in frame.columns:
        raise ValueError("bills: the frame has no id column to find each house's bills by")
    by_id = bills if isinstance(bills, dict) else _bills_by_id(bills)
    return [by_id.get(key) for key in frame["id"]]


def _range_column_names():
    """The columns ``draws`` adds, in order: each figure column's p10, p50
    and p90, each measure's recommended and kept shares, the draws without
    heating need."""
    names = []
    for c in result_columns:
        if not c.verdict and not c.text:
            names += [c.name + "_p10", c.name + "_p50", c.name + "_p90"]
    for c in result_columns:
        if c.verdict:
            measure = c.name[: -len("_recommended")]
            names += [measure + "_recommended_share", measure + "_kept_share"]
    return names + ["draws_without_heating_need"]


# the engine's codes of a row's own range columns: after the answers and the
# prices, each answer's FIELD_low, then each FIELD_high
_range_end_codes = {
    a + end: len(_answer_index) + len(_price_index) + k * len(_answer_index) + i
    for k, end in enumerate(("_low", "_high"))
    for i, a in enumerate(_answer_index)
}

_plan_column_set = frozenset(plan_columns)
# the range columns of the plan's columns, and each measure's kept share
_plan_range_columns = frozenset(
    [c + p for c in plan_columns for p in ("_p10", "_p50", "_p90")]
    + [
        c.name[: -len("_recommended")] + "_kept_share"
        for c in result_columns
        if c.verdict
    ]
)


def _audit_frame(
    frame,
    prices,
    warn,
    economics=None,
    threads=1,
    ranges=None,
    draws=None,
    bills=None,
    calibrating=(None, None, None),
    plan=True,
    weather=None,
    income=None,
    rebates=None,
):
    import pandas as pd

    if not isinstance(plan, bool):
        raise TypeError(f"plan must be True or False, not {plan!r}")

    with_ranges = ranges is not None or draws is not None
    forms, count = _ranges(ranges, draws)

    if not isinstance(frame, pd.DataFrame):
        raise TypeError(f"audit_frame needs a pandas DataFrame, not {type(frame).__name__}")
    price_set = _price_set(prices)
    band = _income(income)
    typed = _rebates(rebates)
    quoted = _quoted_prices(prices)
    terms = _economics(economics)
    inputs = []
    passed = []
    seen = set()
    names = list(_answer_index) + list(_price_index)
    outputs = {"status", "errors"} | {c.name for c in result_columns}
    normals = []
    if bills is not None and "normal_hdd65" in frame.columns:
        # each house's own normal degree days, as the batch's column gives them
        normals = [float(v) for v in _numeric(frame["normal_hdd65"], "normal_hdd65")]
    if with_ranges:
        outputs |= set(_range_column_names())
    for position, name in enumerate(frame.columns):
        if name == "heat_pump_cop_factor":
            # a heat pump the row's house has, as the batch's column gives it
            if name in seen:
                raise ValueError(f"column {name!r} is repeated")
            seen.add(name)
            inputs.append(_cop_factor_column(frame.iloc[:, position]))
            continue
        if isinstance(name, str) and name in _NAMED_COLUMNS:
            # a row's price set or income band, as the batch reads its columns
            if name in seen:
                raise ValueError(f"column {name!r} is repeated")
            seen.add(name)
            inputs.append(_named_column(frame.iloc[:, position], name))
            continue
        code = _answer_index.get(name)
        if code is None and name in _price_index:
            code = len(_answer_index) + _price_index[name]
        if code is None and with_ranges:
            # a row's own range, as the batch reads FIELD_low and FIELD_high
            code = _range_end_codes.get(name)
        if code is not None:
            if name in seen:
                raise ValueError(f"column {name!r} is repeated")
            seen.add(name)
            inputs.append((code, _numeric(frame.iloc[:, position], name)))
            continue
        if name in outputs:
            raise ValueError(f"column {name!r} would be replaced by the result column of that name")
        if name in _economic_index:
            # the batch reads a row's economics from such a column; a frame
            # takes them for the whole call, and a column that looked read
            # but was not would give every row the default economics
            raise ValueError(
                f"column {name!r} is an economic item of the work plan: give it for the whole "
                f"frame with economics={{{name!r}: ...}}"
            )
        passed.append(position)
        if warn and isinstance(name, str):
            near = _near(name, names)
            if near:
                warnings.warn(
                    f"column {name!r} is not an answer or a price and is passed through; "
                    f"did you mean {near[0]!r}?",
                    stacklevel=3,
                )
    rows = len(frame)
    if bills is None and calibrating != (None, None, None):
        raise TypeError("ccf_therms, normal_hdd65 and measured need bills")
    row_bills = None if bills is None else _bills_by_row(frame, bills)
    if weather is not None and row_bills is not None:
        row_bills = _weathered_rows(frame, weather, row_bills)
    found = _engine.audit_columns(
        inputs,
        rows,
        quoted,
        terms,
        threads,
        forms,
        count if with_ranges else 0,
        row_bills,
        _calibrating(*calibrating),
        normals,
        plan,
        price_set,
        band,
        typed,
    )
    figures, verdicts, missing, texts, codes, errors = found[:6]

    # id first, then the other passed-through columns in their order, each
    # a copy of its own; then the results, each column a view of the arrays
    # just made (copy=False keeps pandas from gathering them into new ones)
    passed.sort(key=lambda p: frame.columns[p] != "id")
    columns = {}
    for position in passed:
        name = frame.columns[position]
        if name in columns:
            raise ValueError(f"column {name!r} is repeated")
        columns[name] = frame.iloc[:, position].array.copy()
    columns["status"] = pd.Categorical.from_codes(codes, categories=statuses)
    figure = verdict = text = 0
    for c in result_columns:
        if not plan and c.name in _plan_column_set:
            continue  # not made at all
        if c.text:
            # an object column as it is: pandas would look through every
            # value of a plain array for dates
            columns[c.name] = pd.Series(texts[text], index=frame.index, dtype=object, copy=False)
            text += 1
        elif c.verdict:
            columns[c.name] = pd.arrays.BooleanArray(verdicts[verdict], missing[verdict])
            verdict += 1
        else:
            columns[c.name] = figures[figure]
            figure += 1
    if with_ranges:
        percentiles, shares, without = found[6:]
        drawn = list(percentiles) + list(shares) + [without]
        for name, values in zip(_range_column_names(), drawn):
            if plan or name not in _plan_range_columns:
                columns[name] = values
    columns["errors"] = pd.Series(errors, index=frame.index, dtype=object, copy=False)
    result = pd.DataFrame(columns, index=frame.index, copy=False)
    return result


# the engine's codes of a frame's columns of names, after the ends of the
# rows' own ranges: a row's price set, then its income band
_NAMED_COLUMNS = {
    "prices": (len(_answer_index) + len(_price_index) + 2 * len(_answer_index), _engine.price_sets),
    "income": (
        len(_answer_index) + len(_price_index) + 2 * len(_answer_index) + 1,
        (None,) + tuple(_engine.income_bands),
    ),
}
# the engine's code of a row's factor on the COPs of its heat pump, after the
# columns of names
_COP_FACTOR_CODE = len(_answer_index) + len(_price_index) + 2 * len(_answer_index) + 2


def _cop_factor_column(series):
    """A heat_pump_cop_factor column as the engine takes it: (code, the
    factors, NaN for none, {row: text of each factor refused}), the text as
    a CSV cell writes the float (Python's repr, "inf" for an infinity)."""
    factors = _numeric(series, "heat_pump_cop_factor")
    lower, upper = _engine.cop_factor_bounds
    refused = {}
    for row in range(len(factors)):
        value = float(factors[row])
        if not math.isnan(value) and not lower <= value <= upper:
            refused[row] = repr(value)
    return (_COP_FACTOR_CODE, factors, refused)


def _named_column(series, name):
    """A frame's column of price sets or income bands as the engine takes
    it: (code, codes, {row: text}), each cell's code the index of the name
    it gives (a band's counted from 1), NaN for an empty cell (None, NaN,
    NA or ""), -1 for any other text, kept by its row for the message."""
    import numpy as np
    import pandas as pd

    code, names = _NAMED_COLUMNS[name]
    index = {n: float(i) for i, n in enumerate(names) if n is not None}
    cells = pd.Series(series.array, dtype=object)
    empty = cells.isna().to_numpy() | (cells == "").to_numpy(dtype=bool)
    codes = cells.map(lambda v: index.get(v, -1.0) if isinstance(v, str) else -1.0)
    codes = codes.to_numpy(dtype="float64")
    codes[empty] = np.nan
    unknown = {}
    for row in np.flatnonzero(codes < 0):
        cell = cells.iat[row]
        text = cell if isinstance(cell, str) else str(cell)
        unknown[int(row)] = text.encode("utf-8", "backslashreplace").decode("utf-8")
    return (code, codes, unknown)


def plan_frame(result):
    """The work plan's ledger of a ``Result`` as a pandas DataFrame, one row
    per kept measure in the order to do them, the columns of the records of
    ``Result.plan``, each line's rebate, net cost and payback on it last
    (NaN where no rebate is given); ``yearly_electricity_kwh`` is float64,
    NaN where ``Result.plan`` has None; no rows where nothing is kept or
    there is no plan."""
    import pandas as pd

    columns = [
        "step",
        "measure",
        "cost_dollars",
        "yearly_savings_dollars",
        "yearly_fuel_savings",
        "yearly_electricity_kwh",
        "fuel_unit",
        "sir_alone",
        "sir",
        "total_cost_dollars",
        "total_yearly_savings_dollars",
        "total_sir",
        "rebate_dollars",
        "net_cost_dollars",
        "net_payback_years",
    ]
    frame = pd.DataFrame(result.plan, columns=columns)
    # None on the lines without a heat pump's electricity: NaN, as a figure
    frame["yearly_electricity_kwh"] = frame["yearly_electricity_kwh"].astype("float64")
    return frame


HpxmlReading = namedtuple(
    "HpxmlReading",
    "answers sources building building_choice schema_version weather_station "
    "heat_pump_cop_factor delivered_fuel bills measured bills_not_read",
)
HpxmlReading.__doc__ = """The answers read from an HPXML document: ``answers`` by field name
(``audit(**reading.answers)`` audits them), ``sources`` by field name, each an
``HpxmlSource``, the ``building`` read (its id), how it was chosen ("" where it
was the only one), the document's ``schema_version`` (2 to 5) and its
``weather_station``, a ``WeatherStation`` (None where the building names none):
whose daily summaries to give ``audit(weather=)`` for its bills; and the
``heat_pump_cop_factor`` of its heat pump (the factor on the default COPs its
HSPF gives, 1 without one; 0 for no heat pump), for ``audit(heat_pump_cop_factor=)``;
and the ``delivered_fuel`` its fuel oil is, "propane" or "kerosene" (None for
fuel oil, or a house that does not heat with oil), for ``audit(delivered_fuel=)``;
its ``bills`` of every fuel from its Consumption, a pandas DataFrame in the
form ``audit(bills=)`` takes (start, end, quantity, unit, hdd65, estimated,
fuel, and each bill's ``line`` in the document; a bill the document could
not read is a row with its line and the reason in ``unread``), empty where
it has bills only of fuels that are not read, None where it has none; the
answers held ``measured``, by field name: a blower door's drafts and those
an earlier run recorded in thermopt's extension, () for none; and
``bills_not_read``, the program's words on the bills of fuels that are not
read ("" for none).
``reading.keywords`` holds them all, so that
``audit(**reading.answers, **reading.keywords)`` audits the house as
``--hpxml`` does: calibrated to the document's bills, a bill that cannot be
read leaving it not calibrated, the station told beside the calibration."""


def _reading_keywords(self):
    keywords = {
        "heat_pump_cop_factor": self.heat_pump_cop_factor or None,
        "delivered_fuel": self.delivered_fuel,
    }
    if self.measured:
        # a blower door's drafts and the answers an earlier run held
        # measured: never calibrated, drawn exact
        keywords["measured"] = list(self.measured)
    if self.bills is not None:
        keywords["bills"] = self.bills
        keywords["malformed_bills"] = "not_calibrated"
    if self.weather_station is not None:
        keywords["weather_station"] = self.weather_station
    return keywords


HpxmlReading.keywords = property(
    _reading_keywords,
    doc="What the document says besides the answers, as ``audit``'s keywords: "
    "``audit(**reading.answers, **reading.keywords)``.",
)
WeatherStation = namedtuple("WeatherStation", "name wban ghcn_id typical_year")
WeatherStation.__doc__ = """The weather station an HPXML document names: its ``name``, its
``wban`` number as written ("" for none), the GHCN-Daily id of a first-order
station made from it (``USW000`` and the five-digit WBAN, "" where the WBAN
makes none), and ``typical_year``, a typical-year weather file (TMY, EPW) the
station names ("" for none), which is never the weather the bills were billed in."""
HpxmlSource = namedtuple("HpxmlSource", "source words told")
HpxmlSource.__doc__ = """Where one answer came from: ``source`` is "given", "rule" or
"built_in"; ``words`` what it was made from; ``told`` the line the program
prints of it (``item 11, drafts: 3 (leakiness "leaky")``), None for a given one."""


def _result_hpxml(self, document=None, building=None):
    """The audit as an HPXML document, a str, as --hpxml-out writes it: new
    (version 4, the answers by the mapping run backwards and in thermopt's
    extension), or, where ``document`` names an HPXML document (a path or a
    path-like object), that document with every byte kept and thermopt's
    extension inserted into the building ``building`` names (its BuildingID
    id; by default the one ``read_hpxml`` reads). Where the work plan keeps
    a measure, the improved house and a Project follow. CreatedDateAndTime
    of a new document is SOURCE_DATE_EPOCH's where that is set, else now.

    A ValueError for an invalid survey, or a document that cannot be read or
    written back (another encoding than UTF-8) as ``PATH:LINE: reason`` or
    ``PATH: reason``; an OSError for a file that cannot be opened.
    """
    if not hasattr(_engine, "hpxml"):
        raise NotImplementedError("this build of thermopt has no HPXML writer")
    if building is not None and not isinstance(building, str):
        raise TypeError(f"building must be a str, not {type(building).__name__}")
    if building is not None and document is None:
        raise TypeError("building names a building of the document given, and none is")
    import os
    import time

    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    moment = time.gmtime(int(epoch)) if epoch.isdigit() and int(epoch) <= 253402300799 \
        else time.gmtime()
    created = time.strftime("%Y-%m-%dT%H:%M:%S", moment)
    data = None
    name = None
    if document is not None:
        name = os.fspath(document)
        with open(name, "rb") as f:
            data = f.read(_engine.hpxml_max_bytes + 1)
    try:
        return _engine.hpxml(self, data, building, created, __version__)
    except ValueError as e:
        if name is None:
            raise
        text = str(e)
        raise ValueError(f"{name}:{text}" if text[:1].isdigit() else f"{name}: {text}") from None


Result.hpxml = _result_hpxml


def read_hpxml(path, building=None):
    """Reads the survey answers of one building from the HPXML document at
    ``path`` (a path or a path-like object), the first single-family detached
    one unless ``building`` names its BuildingID. The answers are not yet
    validated: ``audit(**reading.answers)`` judges them as it judges typed ones.

    A file that cannot be opened raises OSError; a document that cannot be
    read (not well-formed, with a document type declaration, too large or too
    deep, not HPXML, or without such a building) raises ValueError as
    ``PATH:LINE: reason``. Returns an ``HpxmlReading``.
    """
    if not hasattr(_engine, "read_hpxml"):
        raise NotImplementedError("this build of thermopt has no HPXML reader")
    if building is not None and not isinstance(building, str):
        raise TypeError(f"building must be a str, not {type(building).__name__}")
    if building is not None and "\0" in building:
        # the reader takes the id up to its first NUL, which no id can hold
        raise ValueError(f"building {building!r} holds a NUL character, which no BuildingID can")
    import os

    name = os.fspath(path)
    with open(name, "rb") as document:
        # one byte past the most the reader takes, so a larger document is
        # refused by the reader without being read whole
        data = document.read(_engine.hpxml_max_bytes + 1)
    try:
        (found, choice, version, values, origins, station, factor, fuel, bills, unread, skipped,
         measured) = _engine.read_hpxml(data, building)
    except ValueError as e:
        raise ValueError(f"{name}:{e}") from None
    # what the program tells of the bills on reading them
    if skipped:
        warnings.warn(f"{name}: {skipped}", stacklevel=2)
    if unread is not None:
        warnings.warn(f"{name}:{unread[0]}: {unread[1]}: the house is not calibrated", stacklevel=2)
    fields = [a.field for a in answers]
    return HpxmlReading(
        dict(zip(fields, values)),
        {f: HpxmlSource(*o) for f, o in zip(fields, origins)},
        found,
        choice,
        version,
        WeatherStation(*station) if any(station) else None,
        factor,
        fuel,
        None if bills is None else _document_bills(name, bills, unread),
        measured,
        skipped,
    )


def _document_bills(name, bills, unread):
    """A document's bills as the engine gave them, with the bill it could
    not read, as a DataFrame that ``audit(bills=)`` takes back unchanged;
    None, warned about, without pandas."""
    try:
        import pandas as pd
    except ImportError:
        warnings.warn(f"{name}: pandas is not installed: the document's bills are left out",
                      stacklevel=3)
        return None

    columns = ["start", "end", "quantity", "unit", "hdd65", "estimated", "line", "fuel"]
    frame = pd.DataFrame(bills, columns=columns)
    frame["unread"] = ""
    if unread is not None:
        row = {c: None for c in columns}
        row.update(quantity=math.nan, hdd65=math.nan, estimated=False, line=unread[0],
                   unread=unread[1])
        frame = pd.concat([frame, pd.DataFrame([row])], ignore_index=True)
    order = ["start", "end", "quantity", "unit", "hdd65", "estimated", "fuel", "line", "unread"]
    return frame.astype({"quantity": "float64", "hdd65": "float64", "estimated": bool,
                         "line": "int64"})[order]
