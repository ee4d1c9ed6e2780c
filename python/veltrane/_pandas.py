"""pandas in and out. Imported only when a pandas object is given; the Dask
functions build on the same pieces, one partition at a time.

Long frames hold many series, one a group. All of them are computed in one
call: laid end to end, group after group, each value's window lies within
its own group once the group's first `period - 1` rows, whose windows would
reach into the group before, are taken as its warm-up. A Dask frame's
partitions are computed after the rows the partitions before carry (the
newest `period - 1` of each group), so that a group cut in pieces gives the
bits of one call on the whole group.
"""
import numpy as np
import pandas as pd

from . import (NO_VALUE, NO_VALUE_BITS, as_values, check_arguments, check_dtype, group_ranks,
               keep_newest, library, tail_length)


def compute(data, period, *, nan_for_marker, last):
    period, last = check_arguments(period, nan_for_marker, last)
    if isinstance(data, pd.Series):
        return _series(data, period, nan_for_marker, last)
    columns = {}
    for position, label in enumerate(data.columns):  # by position: labels may repeat
        try:
            columns[position] = _series(data.iloc[:, position], period, nan_for_marker, last)
        except (TypeError, ValueError) as error:
            raise type(error)(f"column {label!r}: {error}") from None
    result = pd.DataFrame(columns, index=data.index[len(data) - _kept(len(data), period, last):])
    result.columns = data.columns
    return result


def _kept(size, period, last):
    return size if last is None else min(size, last)


def check_series_dtype(dtype):
    """Refuses a Series of `dtype` as `numbers` does, from the dtype alone."""
    if isinstance(dtype, pd.CategoricalDtype):  # NumPy would give its labels' values
        raise TypeError("series must hold integers or floats, not category "
                        "(pass series.astype(float) if its labels are the numbers)")
    check_dtype(dtype)


def numbers(series):
    """The values of `series` as a NumPy array of numbers. A nullable
    numeric dtype (Int64, Float64, ...) gives its own NumPy dtype, and
    float32 with NaN where a value is missing (each number converted once,
    as C converts), rather than an array of objects."""
    check_series_dtype(series.dtype)
    numpy_dtype = getattr(series.dtype, "numpy_dtype", None)
    if not isinstance(series.dtype, pd.api.extensions.ExtensionDtype) or numpy_dtype is None \
            or numpy_dtype.kind not in "iuf":
        return as_values(series.to_numpy())
    missing = series.isna().to_numpy()
    values = series.to_numpy(dtype=numpy_dtype, na_value=0)
    if missing.any():
        values = values.astype(np.float32)
        values[missing] = np.nan
    return values


def _series(series, period, nan_for_marker, last):
    values = library().compute(numbers(series), period, nan_for_marker=nan_for_marker,
                               last=last)
    return pd.Series(values, index=series.index[len(series) - values.size:], name=series.name)


def compute_by(frame, column, period, *, by, nan_for_marker, last):
    period, last = check_arguments(period, nan_for_marker, last)
    if not isinstance(frame, pd.DataFrame):
        raise TypeError(f"frame must be a pandas or dask DataFrame, not {type(frame).__name__}")
    values = numbers(column_of(frame, column))
    codes = group_codes(frame, by)
    if last is None:
        return pd.Series(compute_groups(values, codes, period, nan_for_marker),
                         index=frame.index, name=column)
    # Each group's last values need its newest `last + period - 1` rows alone.
    rows = keep_newest(np.arange(len(frame)), tail_length(len(frame), period, last), codes)
    output, kept = compute_last(values[rows], codes[rows], period, nan_for_marker, last)
    return pd.Series(output, index=frame.index[rows[kept]], name=column)


def column_of(frame, column):
    """`frame[column]`, which must be one column (a pandas or Dask Series)."""
    selected = frame[column]
    if selected.ndim != 1:  # a list of names, or a name the frame has twice
        raise ValueError(f"column={column!r} must pick one column of the frame, "
                         f"not {len(selected.columns)}")
    return selected


def group_codes(frame, by):
    """The number of each row's group in the groups `by` makes of `frame`,
    numbered in the order they first appear."""
    # observed: a categorical key's unused categories are no groups.
    codes = frame.groupby(by, sort=False, observed=True).ngroup()
    missing = np.count_nonzero(codes.isna() | (codes < 0))
    if missing:  # groupby leaves out a row whose key is missing: NaN (or -1)
        raise ValueError(f"{missing} rows have no key in by={by!r}")
    return codes.to_numpy(dtype=np.intp)


def compute_groups(values, codes, period, nan_for_marker):
    """The values of the rows `values` (aligned to them), each group that
    `codes` numbers computed on its own in its row order: one call."""
    order, before, _ = group_ranks(codes)
    output = library().compute(values[order], period)
    output[before < period - 1] = NO_VALUE  # a window reaching into the group before
    if nan_for_marker:
        output[output.view(np.uint32) == NO_VALUE_BITS] = np.nan
    aligned = np.empty_like(output)
    aligned[order] = output
    return aligned


def compute_last(values, codes, period, nan_for_marker, last):
    """The last `last` values of each group (as `compute_groups` gives
    them), group after group, and their positions in `values`."""
    output = compute_groups(values, codes, period, nan_for_marker)
    kept = keep_newest(np.arange(values.size), last, codes)
    return output[kept], kept
