"""Veltrane on Dask collections that outgrow one machine: lazily, chunk by
chunk (or partition by partition), with the bits of one call on the whole
series.

Every value depends only on its own window, so a chunk is computed after the
`period - 1` elements before it. Those come from a chain of small tasks that
carries the newest `period - 1` elements from chunk to chunk, so chunks of
any length, shorter than the period too, give the right values. An array's
chunks shorter than that are first merged with their neighbours (and the
result cut back to the array's chunks): each carried piece is then no
longer than the chunk it follows, so that all of them together, should the
scheduler run the cheap chain ahead of the chunks, take no more memory than
the array. Workers load the library as any process does (the copy inside
the installed package, or VELTRANE_LIBRARY).

The chain is one layer of plain tasks (`HighLevelGraph.from_collections`),
read through Dask's public constructors (`dask.array.Array`, Delayed objects
and `dask.dataframe.from_delayed`): built of Delayed calls, each task would
carry a graph of every task before it, and building it would take time
quadratic in the chunks.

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
from dask.delayed import Delayed
from dask.highlevelgraph import HighLevelGraph

from . import _pandas, as_values, check_arguments, check_dtype, keep_newest, library, tail_length

__all__ = ["compute", "compute_by"]


def compute(collection, period, *, nan_for_marker=False, last=None):
    """`veltrane.compute` for a one-dimensional Dask array (a float32 array
    of the same chunks) or a Dask Series, such as a DataFrame's column (a
    float32 Series with its index, divisions and name). With `last=N`, the
    last N values in one chunk, computed from the last N + period - 1
    elements alone."""
    period, last = check_arguments(period, nan_for_marker, last)
    if isinstance(collection, da.Array):
        return _array(collection, period, nan_for_marker, last)
    if isinstance(collection, dd.Series):
        _pandas.check_series_dtype(collection.dtype)
        return _partitions(collection, None, None, period, nan_for_marker, last)
    raise TypeError("veltrane.dask.compute takes a one-dimensional dask array or a dask "
                    f"Series (frame[column]), not {type(collection).__name__}")


def compute_by(frame, column, period, *, by, nan_for_marker=False, last=None):
    """`veltrane.compute_by` for a Dask DataFrame, `by` one or more of its
    column names: each group in its row order across the partitions."""
    period, last = check_arguments(period, nan_for_marker, last)
    if not isinstance(frame, dd.DataFrame):
        raise TypeError(f"frame must be a dask DataFrame, not {type(frame).__name__}")
    _check_names(frame, by)
    _pandas.check_series_dtype(_pandas.column_of(frame, column).dtype)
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
    merged = _merged(lengths, period - 1)
    source = array if merged == lengths else array.rechunk((merged,))
    name = "veltrane-" + dask.base.tokenize(source, period, nan_for_marker)
    layer = _chain(name, source.__dask_keys__(), np.empty(0, np.float32),
                   partial(_carry_array, count=period - 1),
                   partial(_after_array, period=period, nan_for_marker=nan_for_marker), period)
    graph = HighLevelGraph.from_collections(name, layer, dependencies=[source])
    result = da.Array(graph, name, chunks=source.chunks, meta=np.empty(0, np.float32))
    return result if merged == lengths else result.rechunk(array.chunks)


def _merged(lengths, least):
    """`lengths` of chunks, neighbours merged until each is at least `least`
    long (or is the whole array)."""
    if min(lengths) >= least:
        return lengths
    merged = []
    for length in lengths:
        if merged and merged[-1] < least:
            merged[-1] += length
        else:
            merged.append(length)
    if len(merged) > 1 and merged[-1] < least:
        short = merged.pop()
        merged[-1] += short
    return tuple(merged)


def _chain(name, keys, empty, carry, run, period):
    """The tasks (name, i), each `run(part, before)` of the part keys[i]
    after what comes before it: `empty` for the first part, else what a
    chain of `carry(before, part)` tasks gives (no chain where the period
    leaves nothing to carry). One layer of plain tasks, so that its size and
    the time to build it grow with the number of parts alone."""
    context, layer, before = name + "-context", {}, empty
    for i, key in enumerate(keys):
        if i > 0 and period > 1:
            layer[(context, i)] = (carry, before, keys[i - 1])
            before = (context, i)
        layer[(name, i)] = (run, key, before)
    return layer


def _block(block):
    """A computed chunk as float32, refused as `compute` refuses a series:
    the dtype the array declares need not be what its chunks hold."""
    return np.asarray(as_values(block), dtype=np.float32)


def _tail(values, period, nan_for_marker, last):
    return library().compute(_block(values), period, nan_for_marker=nan_for_marker, last=last)


def _carry_array(before, block, count):
    return keep_newest(np.concatenate([before, _block(block)]), count)


def _after_array(block, before, period, nan_for_marker):
    joined = np.concatenate([before, _block(block)])
    return library().compute(joined, period, nan_for_marker=nan_for_marker)[before.size:]


def _rows(part, column, by):
    """What a partition's groups need: the Series itself (one group), or
    the frame's key columns and `column`."""
    if by is None:
        return part
    return part[list(dict.fromkeys(_names(by) + [column]))]


def _names(by):
    return by if isinstance(by, list) else [by]


def _joined(before, rows):
    return rows if len(before) == 0 else pd.concat([before, rows])


def _split(before, rows, by):
    """The rows of `before` whose groups `rows` has too, and the others:
    a partition holding a few of many groups needs only theirs."""
    if by is None or len(before) == 0:
        return before, before.iloc[:0]
    keys = [pd.MultiIndex.from_frame(frame[by]) if isinstance(by, list) else pd.Index(frame[by])
            for frame in (before, rows)]
    touched = keys[0].isin(keys[1])
    return before[touched], before[~touched]


def _values_and_codes(rows, column, by):
    if by is None:
        return _pandas.numbers(rows), np.zeros(len(rows), dtype=np.intp)
    return _pandas.numbers(rows[column]), _pandas.group_codes(rows, by)


# The column in which the rows carried for a frame's last values keep where
# their group first appeared (partition, row): the groups come back in that order.
_FIRST = "__veltrane_first_row__"


def _carry_part(before, part, number=None, *, column, by, count):
    """`before` moved on past `part`: the newest `count` rows of each group
    (and with `number`, the partition's, where each group first appeared)."""
    rows = _rows(part, column, by)
    touched, untouched = _split(before, rows, by)
    if number is not None and by is not None:
        rows = rows.assign(**{_FIRST: np.int64(number) * 2**32 + np.arange(len(rows))})
    joined = _joined(touched, rows)
    codes = None if by is None else _pandas.group_codes(joined, by)
    if number is not None and by is not None:
        joined = joined.assign(**{_FIRST: joined[_FIRST].groupby(codes).transform("min")})
    return _joined(untouched, keep_newest(joined, count, codes))


def _after_part(part, before, column, by, period, nan_for_marker):
    rows = _rows(part, column, by)
    touched, _ = _split(before, rows, by)
    joined = _joined(touched, rows)
    values = _pandas.compute_groups(*_values_and_codes(joined, column, by), period,
                                    nan_for_marker)
    return pd.Series(values[len(touched):], index=part.index, name=part.name if by is None
                     else column)


def _finish(state, column, by, period, nan_for_marker, last, name):
    if by is not None:  # group after group, as they first appeared
        state = state.iloc[np.argsort(state[_FIRST].to_numpy(), kind="stable")]
    values, positions = _pandas.compute_last(*_values_and_codes(state, column, by), period,
                                             nan_for_marker, last)
    return pd.Series(values, index=state.index[positions], name=name)


def _partitions(collection, column, by, period, nan_for_marker, last):
    """A Dask Series (`by` None) or a long DataFrame's column by group."""
    series_name = collection.name if by is None else column
    meta = pd.Series([], dtype=np.float32, name=series_name, index=collection._meta.index)
    empty = _rows(collection._meta, column, by)
    name = "veltrane-" + dask.base.tokenize(collection, column, by, period, nan_for_marker, last)
    keys = collection.__dask_keys__()
    if last is not None:
        # The sizes of the partitions are not known before they are read, so
        # the chain runs through all of them to gather the tail.
        count = tail_length(math.inf, period, last)  # for a series of any size
        carry = partial(_carry_part, column=column, by=by, count=count)
        layer, state = {}, empty
        for i, key in enumerate(keys):
            layer[(name + "-state", i)] = (carry, state, key, i)
            state = (name + "-state", i)
        layer[(name, 0)] = (partial(_finish, column=column, by=by, period=period,
                                    nan_for_marker=nan_for_marker, last=last,
                                    name=series_name), state)
        outputs, divisions = 1, None
    else:
        layer = _chain(name, keys, empty, partial(_carry_part, column=column, by=by,
                                                  count=period - 1),
                       partial(_after_part, column=column, by=by, period=period,
                               nan_for_marker=nan_for_marker), period)
        outputs, divisions = len(keys), collection.divisions
    graph = HighLevelGraph.from_collections(name, layer, dependencies=[collection])
    parts = [Delayed((name, i), graph, layer=name) for i in range(outputs)]
    return dd.from_delayed(parts, meta=meta, divisions=divisions, verify_meta=False)
