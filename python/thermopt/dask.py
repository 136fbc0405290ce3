"""The audit over a Dask DataFrame, partition by partition.

    import dask.dataframe as dd
    import thermopt.dask
    houses = dd.read_csv("houses-*.csv")
    thermopt.dask.audit_frame(houses).to_csv("results-*.csv")

runs wherever the Dask DataFrame's partitions are computed: in this process,
or on the workers of a distributed cluster, each of which needs the thermopt
package installed for the same Python.
"""

import thermopt


def _partition(frame, prices, economics, ranges=None, draws=None, plan=True):
    # warned about once, on the whole frame's columns, not once a partition;
    # one thread a partition, as Dask runs its partitions side by side
    return thermopt._audit_frame(
        frame,
        prices,
        warn=False,
        economics=economics,
        threads=1,
        ranges=ranges,
        draws=draws,
        plan=plan,
    )


def audit_frame(ddf, prices=None, economics=None, ranges=None, draws=None, plan=True):
    """Audits every row of a Dask DataFrame, as ``thermopt.audit_frame``
    audits a pandas one: the same columns in, the same columns out, each
    partition audited on its own. The result is lazy; its ``meta`` is the
    audit of the input's empty ``meta``, so its columns and types are known
    before anything is computed. Bad column types, unknown prices and prices
    out of range are told here, at once; misspelt columns are warned about
    here, once. One difference from pandas: a column whose Dask dtype is
    ``object`` is a TypeError, since its meta cannot tell numbers from text
    (read such files with numeric dtypes, as ``dd.read_csv(..., dtype=...)``).
    ``ranges`` and ``draws`` add each row's range columns, and ``plan=False``
    leaves the plan's columns out, as for pandas."""
    import dask.dataframe as dd

    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"audit_frame needs a Dask DataFrame, not {type(ddf).__name__}")
    # the empty meta has no values to tell what an object column holds; the
    # stand-in values of the non-empty one have (text, for an object column)
    thermopt._audit_frame(
        ddf._meta_nonempty,
        prices,
        warn=False,
        economics=economics,
        ranges=ranges,
        draws=draws,
        plan=plan,
    )
    meta = thermopt._audit_frame(
        ddf._meta, prices, warn=True, economics=economics, ranges=ranges, draws=draws, plan=plan
    )
    return ddf.map_partitions(_partition, prices, economics, ranges, draws, plan, meta=meta)
