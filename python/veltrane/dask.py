"""Veltrane on Dask collections that outgrow one machine: lazily, chunk by
chunk (or partition by partition), with the bits of one call on the whole
series.

Every value depends only on its own window, so a chunk is computed after the
`period - 1` elements before it. Those come from a chain of small tasks that
carries the newest `period - 1` elements from chunk to chunk, so chunks of
any length, shorter than the period too, give the right values without
rechunking. Workers load the library as any process does (the copy inside
the installed package, or VELTRANE_LIBRARY).

    >>> import dask.array as da, numpy as np, veltrane, veltrane.dask
    >>> series = da.from_array(np.arange(1, 8, dtype=np.float32), chunks=2)
    >>> values = veltrane.dask.compute(series, 3, nan_for_marker=True).compute()
    >>> bool((values.view(np.uint32) == veltrane.compute(np.arange(1, 8), 3,
    ...     nan_for_marker=True).view(np.uint32)).all())
    True
"""
import math
from collections.abc import Hashable
from functools import partial

import dask
import dask.array as da
import dask.dataframe as dd
import numpy as np
import pandas as pd
from dask.highlevelgraph import HighLevelGraph

from . import _pandas, check_dtype, check_options, check_period, library, tail_length

__all__ = ["compute", "compute_by"]


def compute(collection, period, *, nan_for_marker=False, last=None):
    """`veltrane.compute` for a one-dimensional Dask array (a float32 array
    of the same chunks) or a Dask Series, such as a DataFrame's column (a
    float32 Series with its index, divisions and name). With `last=N`, the
    last N values in one chunk, computed from the last N + period - 1
    elements alone."""
    period = check_period(period)
    last = check_options(nan_for_marker, last)
    if isinstance(collection, da.Array):
        return _array(collection, period, nan_for_marker, last)
    if isinstance(collection, dd.Series):
        check_dtype(collection.dtype)
        return _partitions(collection, None, None, period, nan_for_marker, last)
    raise TypeError("veltrane.dask.compute takes a one-dimensional dask array or a dask "
                    f"Series (frame[column]), not {type(collection).__name__}")


def compute_by(frame, column, period, *, by, nan_for_marker=False, last=None):
    """`veltrane.compute_by` for a Dask DataFrame, `by` one or more of its
    column names: each group in its row order across the partitions."""
    period = check_period(period)
    last = check_options(nan_for_marker, last)
    if not isinstance(frame, dd.DataFrame):
        raise TypeError(f"frame must be a dask DataFrame, not {type(frame).__name__}")
    _check_names(frame, by)
    check_dtype(_pandas.column_of(frame, column).dtype)
    return _partitions(frame, column, by, period, nan_for_marker, last)


def _check_names(frame, by):
    """`by` names columns of `frame`. Each partition is grouped on its own,
    where pandas would take a list of as many names as the partition has
    rows, one of them not a column, for the keys of its rows."""
    for name in by if isinstance(by, list) else [by]:
        if not isinstance(name, Hashable) or callable(name) or dask.is_dask_collection(name):
            raise TypeError("by must be a column name of the dask DataFrame or a list of them, "
                            f"not {type(name).__name__}")
        if name not in frame.columns:
            raise KeyError(f"by={by!r}: the dask DataFrame has no column {name!r}")


def _array(array, period, nan_for_marker, last):
    if array.ndim != 1:
        raise ValueError(f"series must be one-dimensional, not {array.ndim}-dimensional")
    check_dtype(array.dtype)
    if isinstance(array._meta, np.ma.MaskedArray):  # its chunks would lose their masks
        raise TypeError("a masked array is refused: the library would ignore its mask "
                        "(pass dask.array.ma.filled(series, value))")
    lengths = array.chunks[0]
    if any(math.isnan(length) for length in lengths):
        raise ValueError("the array's chunk sizes are unknown: call compute_chunk_sizes() first")
    if last is not None:
        # Only the chunks that hold the tail are read, then one call on it.
        size = array.shape[0]
        tail = array[size - tail_length(size, period, last):].rechunk(-1)
        return tail.map_blocks(_tail, period, nan_for_marker, last, dtype=np.float32,
                               chunks=((min(last, tail.shape[0]),),))
    name = "veltrane-" + dask.base.tokenize(array, period, nan_for_marker)
    layer = _chain(name, array.__dask_keys__(), np.empty(0, np.float32),
                   partial(_carry_array, count=period - 1),
                   partial(_after_array, period=period, nan_for_marker=nan_for_marker), period)
    graph = HighLevelGraph.from_collections(name, layer, dependencies=[array])
    return da.Array(graph, name, chunks=array.chunks, dtype=np.float32)


def _chain(name, keys, empty, carry, run, period):
    """The tasks (name, i), each `run(part, before)` of the part keys[i]
    after what comes before it: `empty` for the first part, else what a
    chain of `carry(before, part)` tasks gives (no chain where the period
    leaves nothing to carry). One layer of plain tasks, so that its size and
    the time to build it grow with the number of parts alone; a chain of
    Delayed objects would hold a graph of every task before in each."""
    context, layer, before = name + "-context", {}, empty
    for i, key in enumerate(keys):
        if i > 0 and period > 1:
            layer[(context, i)] = (carry, before, keys[i - 1])
            before = (context, i)
        layer[(name, i)] = (run, key, before)
    return layer


def _tail(values, period, nan_for_marker, last):
    return library().compute(values, period, nan_for_marker=nan_for_marker, last=last)


def _carry_array(before, block, count):
    joined = np.concatenate([before, np.asarray(block, dtype=np.float32)])
    return joined[joined.size - min(count, joined.size):]


def _after_array(block, before, period, nan_for_marker):
    joined = np.concatenate([before, np.asarray(block, dtype=np.float32)])
    return library().compute(joined, period, nan_for_marker=nan_for_marker)[before.size:]


def _grouped(part, column, by):
    """A partition's series and its grouping: a Series partition is one group."""
    if by is None:
        return part, _pandas.whole(part)
    return part[column], _pandas.groups(part, by)


def _carry_part(state, part, column, by, count):
    return _pandas.carry(state, *_grouped(part, column, by), count)


def _after_part(part, state, column, by, period, nan_for_marker):
    series, grouping = _grouped(part, column, by)
    values = _pandas.compute_after(series, grouping, state, period, nan_for_marker)
    return pd.Series(values, index=part.index, name=series.name)


def _partitions(collection, column, by, period, nan_for_marker, last):
    """A Dask Series (`by` None) or a long DataFrame's column by group."""
    series_name = collection.name if by is None else column
    meta = pd.Series([], dtype=np.float32, name=series_name, index=collection._meta.index)
    name = "veltrane-" + dask.base.tokenize(collection, column, by, period, nan_for_marker, last)
    keys = collection.__dask_keys__()
    if last is not None:
        # The sizes of the partitions are not known before they are read, so
        # the chain runs through all of them to gather the tail.
        count = tail_length(math.inf, period, last)  # for a series of any size
        carry = partial(_carry_part, column=column, by=by, count=count)
        layer, state = {}, {}
        for i, key in enumerate(keys):
            layer[(name + "-state", i)] = (carry, state, key)
            state = (name + "-state", i)
        layer[(name, 0)] = (partial(_pandas.finish, period=period, nan_for_marker=nan_for_marker,
                                    last=last, name=series_name), state)
        divisions = (None, None)
    else:
        layer = _chain(name, keys, {}, partial(_carry_part, column=column, by=by,
                                               count=period - 1),
                       partial(_after_part, column=column, by=by, period=period,
                               nan_for_marker=nan_for_marker), period)
        divisions = collection.divisions
    graph = HighLevelGraph.from_collections(name, layer, dependencies=[collection])
    return dd.core.new_dd_object(graph, name, meta, divisions)
