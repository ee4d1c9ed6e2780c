"""pandas in and out. Imported only when a pandas object is given; the Dask
functions build on the same pieces, one partition at a time.

Long frames are computed group by group with `state`: for each group key,
a float32 Series of the newest values the group had before (with their
index labels), so that a group's values can be computed in pieces and give
the bits of one call on the whole group.
"""
import numpy as np
import pandas as pd

from . import as_values, check_options, check_period, library, tail_length


def compute(data, period, *, nan_for_marker, last):
    period = check_period(period)
    last = check_options(nan_for_marker, last)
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


def _numbers(series):
    """The values of `series` as a NumPy array. A nullable numeric dtype
    (Int64, Float64, ...) gives its own NumPy dtype, and float32 with NaN
    where a value is missing (each number converted once, as C converts),
    rather than an array of objects."""
    numpy_dtype = getattr(series.dtype, "numpy_dtype", None)
    if not isinstance(series.dtype, pd.api.extensions.ExtensionDtype) or numpy_dtype is None \
            or numpy_dtype.kind not in "iuf":
        return series.to_numpy()
    missing = series.isna().to_numpy()
    values = series.to_numpy(dtype=numpy_dtype, na_value=0)
    if missing.any():
        values = values.astype(np.float32)
        values[missing] = np.nan
    return values


def _series(series, period, nan_for_marker, last):
    values = library().compute(_numbers(series), period, nan_for_marker=nan_for_marker,
                               last=last)
    return pd.Series(values, index=series.index[len(series) - values.size:], name=series.name)


def compute_by(frame, column, period, *, by, nan_for_marker, last):
    period = check_period(period)
    last = check_options(nan_for_marker, last)
    series, grouping = column_of(frame, column), groups(frame, by)
    if last is None:
        return pd.Series(compute_after(series, grouping, {}, period, nan_for_marker),
                         index=frame.index, name=column)
    state = carry({}, series, grouping, tail_length(len(frame), period, last))
    return finish(state, period, nan_for_marker, last, column)


def column_of(frame, column):
    """`frame[column]`, which must be one column (a pandas or Dask Series)."""
    selected = frame[column]
    if selected.ndim != 1:  # a list of names, or a name the frame has twice
        raise ValueError(f"column={column!r} must pick one column of the frame, "
                         f"not {len(selected.columns)}")
    return selected


def groups(frame, by):
    """(key, positions) of each group of `frame` that `by` makes, in the
    order the groups first appear; the positions in row order."""
    indices = frame.groupby(by, sort=False).indices
    missing = len(frame) - sum(map(len, indices.values()))
    if missing:  # groupby leaves out rows whose key is missing
        raise ValueError(f"{missing} rows have no key in by={by!r}")
    # A categorical key has groups for its unused categories too, empty.
    present = [(key, positions) for key, positions in indices.items() if len(positions)]
    return sorted(present, key=lambda item: item[1][0])


def whole(series):
    """The grouping of a series that is one group."""
    return [(None, np.arange(len(series)))]


def _float32(series, positions):
    """The group's values as float32, as the library gets them."""
    return as_values(_numbers(series))[positions].astype(np.float32)


def compute_after(series, grouping, state, period, nan_for_marker):
    """The values of `series` (float32, aligned to it), each group computed
    after the values `state` holds for it."""
    output = np.empty(len(series), dtype=np.float32)
    for key, positions in grouping:
        before = state[key].to_numpy() if key in state else np.empty(0, np.float32)
        values = np.concatenate([before, _float32(series, positions)])
        output[positions] = library().compute(values, period,
                                              nan_for_marker=nan_for_marker)[before.size:]
    return output


def carry(state, series, grouping, count):
    """`state` moved on past `series`: each group's newest `count` values."""
    moved = dict(state)
    for key, positions in grouping:
        values = pd.Series(_float32(series, positions), index=series.index[positions])
        joined = pd.concat([moved[key], values]) if key in moved else values
        moved[key] = joined.iloc[len(joined) - min(count, len(joined)):]
    return moved


def finish(state, period, nan_for_marker, last, name):
    """The last `last` values of each group in `state`, group after group."""
    pieces = [_series(values, period, nan_for_marker, last) for values in state.values()]
    if not pieces:
        return pd.Series([], dtype=np.float32, name=name)
    return pd.concat(pieces).rename(name)
