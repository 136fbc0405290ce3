"""The audit over a Dask DataFrame, partition by partition.

    import dask
    import dask.dataframe as dd
    import thermopt.dask
    houses = dd.read_csv("houses-*.csv")
    thermopt.dask.audit_frame(houses).to_csv("results-*.csv")

runs wherever the Dask DataFrame's partitions are computed: in this process,
or on the workers of a distributed cluster, each of which needs the thermopt
package installed for the same Python.
"""

import thermopt


def _partition(
    frame, prices, economics, ranges, draws, bills, calibrating, plan=True, weather=None,
    income=None, rebates=None,
):
    # warned about once, on the whole frame's columns, not once a partition;
    # one thread a partition, as Dask runs its partitions side by side; the
    # weather's bytes, checked once, read again where the partition runs
    return thermopt._audit_frame(
        frame,
        prices,
        warn=False,
        economics=economics,
        threads=1,
        ranges=ranges,
        draws=draws,
        bills=bills,
        calibrating=calibrating,
        plan=plan,
        weather=None if weather is None else thermopt._weather_read(*weather),
        income=income,
        rebates=rebates,
    )


def audit_frame(
    ddf,
    prices=None,
    economics=None,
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
    """Audits every row of a Dask DataFrame, as ``thermopt.audit_frame``
    audits a pandas one: the same columns in, the same columns out, each
    partition audited on its own. The result is lazy; its ``meta`` is the
    audit of the input's empty ``meta``, so its columns and types are known
    before anything is computed. Bad column types, unknown prices and prices
    out of range are told here, at once; misspelt columns are warned about
    here, once. One difference from pandas: an answer's or a price's column
    whose Dask dtype is ``object`` is a TypeError, since its meta cannot tell
    numbers from text (read such files with numeric dtypes, as
    ``dd.read_csv(..., dtype=...)``); the ``prices`` and ``income`` columns
    hold text.
    ``ranges`` and ``draws`` add each row's range columns, ``plan=False``
    leaves the plan's columns out, and ``income``, ``rebates`` and the
    ``prices`` and ``income`` columns are read, as for pandas.

    ``bills`` (a pandas DataFrame of bills with an ``id`` column, or a Dask
    one, computed here), ``ccf_therms``, ``normal_hdd65`` and ``measured``
    calibrate each house to the bills of its id as for pandas, bit for bit.
    The bills are read once, here: a missing or unknown column, a quantity
    that is no number or an ``estimated`` that is not yes or no, and no
    ``id`` column in the bills or the frame, are told at once; a date or a
    unit that cannot be read is the ValueError pandas raises, raised by the
    partition that holds a house with that bill; a house whose bills are
    refused is an ``invalid`` row, as for pandas. ``weather`` (a path, or a
    pandas DataFrame) and ``weather_celsius`` are as for pandas: the file is
    read and checked once, here, and its bytes handed to every partition."""
    import dask
    import dask.dataframe as dd

    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"audit_frame needs a Dask DataFrame, not {type(ddf).__name__}")
    calibrating = (ccf_therms, normal_hdd65, measured)
    if bills is None and (weather is not None or weather_celsius):
        raise TypeError("weather and weather_celsius need bills")
    if weather is not None:
        if not isinstance(weather_celsius, bool):
            raise TypeError(f"weather_celsius must be True or False, not {weather_celsius!r}")
        text, where = thermopt._weather_bytes(weather)
        thermopt._weather_read(text, weather_celsius, where)  # its faults told here
        weather = (text, weather_celsius)
    if bills is not None:
        if isinstance(bills, dd.DataFrame):
            bills = bills.compute()
        # read once and handed to every partition, each bill numbered by its
        # row of the whole bills frame, as pandas numbers it
        bills = thermopt._bills_by_id(bills)
    # the empty meta has no values to tell what an object column holds; the
    # stand-in values of the non-empty one have (text, for an object column)
    common = dict(
        economics=economics,
        ranges=ranges,
        draws=draws,
        bills=bills,
        calibrating=calibrating,
        plan=plan,
        weather=None if weather is None else thermopt._weather_read(*weather),
        income=income,
        rebates=rebates,
    )
    thermopt._audit_frame(ddf._meta_nonempty, prices, warn=False, **common)
    meta = thermopt._audit_frame(ddf._meta, prices, warn=True, **common)
    if bills is not None:
        # one copy in the graph, which every partition's task reads, in
        # place of one inside each task
        bills = dask.delayed(bills, traverse=False)
    if weather is not None:
        weather = dask.delayed(weather, traverse=False)
    return ddf.map_partitions(
        _partition, prices, economics, ranges, draws, bills, calibrating, plan, weather, income,
        rebates, meta=meta,
    )
