"""Veltrane from Python: the library's own bits, through ctypes and NumPy.

    >>> import veltrane
    >>> veltrane.compute([1, 2, 3, 4, 5], 3, nan_for_marker=True)
    array([       nan,        nan, -1.6666666, -1.7777778, -1.8333334],
          dtype=float32)
    >>> veltrane.compute([1, 2, 3, 4, 5], 3, last=2)
    array([-1.7777778, -1.8333334], dtype=float32)

`compute` calls the shared library itself, so its results are the library's
to the bit. It takes a one-dimensional array-like, a pandas Series or
DataFrame, or a Dask array or Series (see `veltrane.dask`); pandas and Dask
are imported only when such an object is given, so neither is needed
otherwise.

`Stream` gives the value of each new bar of a live series, from the newest
`period` values alone.

Which library: the one given to `use_library`, else the path in the
environment variable VELTRANE_LIBRARY, else the first found of a copy inside
this package (an installed wheel has one), the build of the checkout when
the package is imported from the checkout itself (build/linux), and the
system loader's path.
"""

import collections.abc
import ctypes
import ctypes.util
import operator
import os
import sys
import threading
from pathlib import Path

import numpy as np

from ._version import CHECKOUT
from ._version import VERSION as __version__

__all__ = ["Library", "NO_VALUE", "NO_VALUE_BITS", "Stream", "compute", "compute_by", "library",
           "use_library"]

#: The bit pattern of the no-value marker, 3.4e38 (not the largest float).
NO_VALUE_BITS = 0x7F7FC99E
#: The no-value marker as a float32 scalar.
NO_VALUE = np.array(NO_VALUE_BITS, dtype=np.uint32).view(np.float32)[()]

_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1

_FILE_NAME = {"win32": "Veltrane.dll", "darwin": "libveltrane.1.dylib"}.get(
    sys.platform, "libveltrane.so.1")

# ctypes checks each array against these before the call: float32, one
# dimension, contiguous, aligned (and the output writable).
_INPUT = np.ctypeslib.ndpointer(np.float32, ndim=1, flags=("C_CONTIGUOUS", "ALIGNED"))
_OUTPUT = np.ctypeslib.ndpointer(np.float32, ndim=1, flags=("C_CONTIGUOUS", "ALIGNED", "WRITEABLE"))


def _integer(value, name, what="an integer"):
    """`value` as a Python int; a bool is an int to Python, never meant here."""
    if not isinstance(value, (bool, np.bool_)):
        try:
            return operator.index(value)
        except TypeError:
            pass
    raise TypeError(f"{name} must be {what}, not {type(value).__name__}")


def check_arguments(period, nan_for_marker, last=None):
    """`period` and `last` as Python ints (`last` may be None), checked
    with `nan_for_marker` before anything is converted or computed."""
    period = _integer(period, "period")
    if not _INT32_MIN <= period <= _INT32_MAX:
        raise OverflowError(f"period {period} does not fit the library's 32-bit signed "
                            f"argument ({_INT32_MIN} to {_INT32_MAX})")
    if not isinstance(nan_for_marker, (bool, np.bool_)):
        raise TypeError(f"nan_for_marker must be a bool, not {type(nan_for_marker).__name__}")
    if last is not None:
        last = _integer(last, "last", "an integer or None")
        if last < 0:
            raise ValueError(f"last must be at least 0, not {last}")
    return period, last


def check_dtype(dtype):
    # Kinds i, u and f convert to float32 as C converts them; anything else
    # (bool, complex, strings, objects, dates) would convert to nonsense or fail late.
    if dtype.kind not in "iuf":
        raise TypeError(f"series must hold integers or floats, not {dtype}")


def as_values(series):
    """`series` as a one-dimensional array of integers or floats, checked
    before anything is converted or copied (a view of an array is no copy)."""
    if isinstance(series, np.ma.MaskedArray):
        raise TypeError("a masked array is refused: the library would ignore its mask "
                        "(pass series.filled(value) or series.compressed())")
    if isinstance(series, collections.abc.Iterator):  # NumPy would make one object of it
        raise TypeError(f"series must be an array or a sequence, not {type(series).__name__} "
                        "(pass list(series) or numpy.fromiter(series, float))")
    if isinstance(series, (list, tuple)) and any(isinstance(value, (bool, np.bool_))
                                                 for value in series):
        # NumPy would read True as 1.0 beside floats; an array of bools is refused too.
        raise TypeError("series must hold integers or floats, not bool")
    values = np.asarray(series)  # no dtype: strings stay strings, to be refused
    check_dtype(values.dtype)  # first: a str is a 0-dimensional array of text
    if values.ndim != 1:
        raise ValueError(f"series must be one-dimensional, not {values.ndim}-dimensional")
    return values


def tail_length(size, period, last):
    """How many of the newest of `size` elements give the last `last`
    values: each value depends on its own window of `period` elements only."""
    return min(size, last + max(period, 1) - 1)


def group_ranks(codes):
    """For rows numbered by group (`codes`, oldest row first): the order
    that lays the groups end to end (group after group by number, each in
    row order), and for each row of that order how many rows of its group
    come before it and after it."""
    order = np.argsort(codes, kind="stable")
    ordered = codes[order]
    positions = np.arange(ordered.size)
    before = positions - np.searchsorted(ordered, ordered, side="left")
    after = np.searchsorted(ordered, ordered, side="right") - positions - 1
    return order, before, after


def keep_newest(rows, count, codes=None):
    """The newest `count` of `rows` (an array, a pandas Series or DataFrame,
    oldest first) in each group `codes` numbers (one group when None), group
    after group, each in row order. As each value depends only on its own
    window, this is all that a series computed piece by piece carries from
    one piece to the next: `period - 1` of them."""
    if codes is None:
        positions = slice(len(rows) - max(min(count, len(rows)), 0), None)
    else:
        order, _, after = group_ranks(np.asarray(codes))
        positions = order[after < count]
    return rows.iloc[positions] if hasattr(rows, "iloc") else rows[positions]


class Library:
    """One loaded copy of the shared library. Holds nothing that a call
    changes, so any number of threads may call `compute` at once."""

    def __init__(self, path):
        self.path = str(path)
        try:
            function = ctypes.CDLL(self.path).Veltrane
        except AttributeError:
            raise OSError(f"{self.path} is a library without the function Veltrane") from None
        function.argtypes = [_INPUT, ctypes.c_int32, ctypes.c_int32, _OUTPUT]
        function.restype = None
        self._function = function

    def __repr__(self):
        return f"Library({self.path!r})"

    def compute(self, series, period, *, nan_for_marker=False, last=None):
        """The value of every element of `series` (a one-dimensional
        array-like of integers or floats) for a window of `period` elements,
        as a new float32 array of the same length. Where there is no value
        the array holds NO_VALUE, or NaN with `nan_for_marker` (a NaN the
        library computes then looks the same). With `last=N`, only the last
        N values (all of them if there are fewer), computed from the last
        N + period - 1 elements alone."""
        period, last = check_arguments(period, nan_for_marker, last)
        values = as_values(series)
        if last is not None:
            values = values[values.size - tail_length(values.size, period, last):]
        if values.size > _INT32_MAX:
            raise OverflowError(f"series of {values.size} elements is too long: the library's "
                                f"32-bit signed length takes at most {_INT32_MAX}")
        # At most one copy: to contiguous, aligned, native float32, as the
        # library reads a float* (a view at an odd byte offset is copied too).
        values = np.require(values, np.float32, ["C_CONTIGUOUS", "ALIGNED"])
        output = np.empty(values.size, dtype=np.float32)
        self._function(values, period, values.size, output)
        if last is not None and last < output.size:
            output = output[output.size - last:].copy()
        if nan_for_marker:
            output[output.view(np.uint32) == NO_VALUE_BITS] = np.nan
        return output


_lock = threading.Lock()  # guards only the choice of the library, not the calls
_library = None


def _candidates():
    yield Path(__file__).resolve().parent / _FILE_NAME
    if CHECKOUT:  # imported from the checkout (PYTHONPATH=python), never once installed
        yield CHECKOUT / "build" / "linux" / "src" / _FILE_NAME
    installed = ctypes.util.find_library("veltrane")
    if installed:
        yield installed


def _find():
    named = os.environ.get("VELTRANE_LIBRARY")
    if named:
        return named
    tried = []
    for candidate in _candidates():
        if not isinstance(candidate, Path) or candidate.is_file():
            return candidate
        tried.append(str(candidate))
    raise OSError(f"cannot find the Veltrane library (tried {', '.join(tried)} and the system "
                  "loader's path); set VELTRANE_LIBRARY to its path or call "
                  "veltrane.use_library(path)")


def use_library(path):
    """Loads the library at `path` and makes it the one `compute` calls.
    Returns it."""
    global _library
    loaded = Library(path)
    with _lock:
        _library = loaded
    return loaded


def library():
    """The library `compute` calls, loaded on first use."""
    global _library
    loaded = _library  # one read: another thread may set it meanwhile
    if loaded is None:
        with _lock:
            if _library is None:
                _library = Library(_find())
            loaded = _library
    return loaded


def _is_dask(collection):
    return hasattr(collection, "__dask_graph__")


def _is_pandas(data):
    pandas = sys.modules.get("pandas")  # never imported here: a pandas object brings it
    return pandas is not None and isinstance(data, (pandas.Series, pandas.DataFrame))


def compute(series, period, *, nan_for_marker=False, last=None):
    """`Library.compute` with the library `library()` gives, for any of:

    - a one-dimensional array-like: a float32 array;
    - a pandas Series: a float32 Series with its index and name;
    - a pandas DataFrame: one of the same shape, index and columns, each
      column computed on its own;
    - a Dask array or Series: the same, lazily (`veltrane.dask.compute`).

    With `last=N` only the last N values (and their index labels) come
    back, computed from the last N + period - 1 elements alone."""
    if _is_dask(series):
        from . import dask
        return dask.compute(series, period, nan_for_marker=nan_for_marker, last=last)
    if _is_pandas(series):
        from . import _pandas
        return _pandas.compute(series, period, nan_for_marker=nan_for_marker, last=last)
    return library().compute(series, period, nan_for_marker=nan_for_marker, last=last)


def compute_by(frame, column, period, *, by, nan_for_marker=False, last=None):
    """For a long pandas (or Dask) DataFrame holding many series keyed by
    `by` (a column name or list of them, or anything pandas' groupby takes):
    `frame[column]` computed for each group on its own, in its row order.
    Returns a float32 Series named `column`, aligned to the frame's index.
    With `last=N`, only the last N rows of each group, group by group in
    the order the groups first appear. A row with a missing key raises
    ValueError."""
    if _is_dask(frame):
        from . import dask
        return dask.compute_by(frame, column, period, by=by, nan_for_marker=nan_for_marker,
                               last=last)
    from . import _pandas
    return _pandas.compute_by(frame, column, period, by=by, nan_for_marker=nan_for_marker,
                              last=last)


class Stream:
    """The value of each new bar of a live series, as it arrives:

        >>> import veltrane
        >>> stream = veltrane.Stream(3, nan_for_marker=True)
        >>> stream.extend([1, 2, 3, 4]).tolist()
        [nan, nan, -1.6666666269302368, -1.7777777910232544]
        >>> float(stream.update(5))  # the newest bar was not finished: 5, not 4
        -1.7000000476837158
        >>> float(stream.push(6))
        -1.7857142686843872

    Every value is, to the bit, the newest of one `compute` on all the bars
    so far (each as last updated), computed from the newest `period` bars
    alone: the stream keeps the `period - 1` bars before the newest and
    the newest. The marker (or NaN, with `nan_for_marker`) while warming up.
    Not for several threads at once: each bar changes it."""

    def __init__(self, period, *, nan_for_marker=False):
        self.period, _ = check_arguments(period, nan_for_marker)
        self.nan_for_marker = bool(nan_for_marker)
        self._bars = np.empty(0, dtype=np.float32)  # the newest bars, the newest last
        self._kept = max(self.period, 1)

    def __repr__(self):
        return f"Stream({self.period}, nan_for_marker={self.nan_for_marker})"

    def push(self, value):
        """Adds a bar of `value`; returns its value as a float32 scalar."""
        return self.extend(_bar(value))[0]

    def update(self, value):
        """Replaces the newest bar (one not finished yet) by `value`;
        returns its new value."""
        if self._bars.size == 0:
            raise ValueError("update() needs a bar to replace: push() one first")
        bars = self._bars.copy()  # unchanged should the call fail
        bars[-1] = _bar(value)[0]
        value = self._values(bars, 1)[0]
        self._bars = bars
        return value

    def extend(self, values):
        """Adds a bar for each of `values` (a one-dimensional array-like);
        returns their values as a float32 array."""
        added = np.require(as_values(values), np.float32, ["C_CONTIGUOUS", "ALIGNED"])
        bars = np.concatenate([self._bars, added])
        output = self._values(bars, added.size)
        self._bars = keep_newest(bars, self._kept)
        return output

    def _values(self, bars, count):
        return library().compute(bars, self.period, nan_for_marker=self.nan_for_marker,
                                 last=count)


def _bar(value):
    """`value` as a series of one, refused as `compute` refuses its series."""
    if isinstance(value, (bool, np.bool_)):
        raise TypeError("a bar must be an integer or a float, not bool")
    values = np.asarray(value)
    check_dtype(values.dtype)
    if values.ndim != 0:
        raise ValueError(f"a bar must be one number, not {values.ndim}-dimensional "
                         "(extend() takes many)")
    return values.reshape(1)
