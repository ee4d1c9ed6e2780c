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

Which library: the one given to `use_library`, else the path in the
environment variable VELTRANE_LIBRARY, else the first found of a copy inside
this package (an installed wheel has one), the build of the checkout this
package lies in (build/linux), and the system loader's path.
"""

import ctypes
import ctypes.util
import operator
import os
import sys
import threading
from pathlib import Path

import numpy as np

from ._version import VERSION as __version__

__all__ = ["Library", "NO_VALUE", "NO_VALUE_BITS", "compute", "compute_by", "library",
           "use_library"]

#: The bit pattern of the no-value marker, 3.4e38 (not the largest float).
NO_VALUE_BITS = 0x7F7FC99E
#: The no-value marker as a float32 scalar.
NO_VALUE = np.array(NO_VALUE_BITS, dtype=np.uint32).view(np.float32)[()]

_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1

_FILE_NAME = {"win32": "Veltrane.dll", "darwin": "libveltrane.1.dylib"}.get(
    sys.platform, "libveltrane.so.1")

_float_pointer = ctypes.POINTER(ctypes.c_float)


def check_period(period):
    """`period` as a Python int that fits the library's argument."""
    if isinstance(period, (bool, np.bool_)):  # an int to Python, never meant as a period
        raise TypeError("period must be an integer, not bool")
    try:
        period = operator.index(period)
    except TypeError:
        raise TypeError(f"period must be an integer, not {type(period).__name__}") from None
    if not _INT32_MIN <= period <= _INT32_MAX:
        raise OverflowError(f"period {period} does not fit the library's 32-bit signed "
                            f"argument ({_INT32_MIN} to {_INT32_MAX})")
    return period


def check_options(nan_for_marker, last):
    """`last` as None or a Python int of at least 0."""
    if not isinstance(nan_for_marker, (bool, np.bool_)):
        raise TypeError(f"nan_for_marker must be a bool, not {type(nan_for_marker).__name__}")
    if last is None:
        return None
    if isinstance(last, (bool, np.bool_)):
        raise TypeError("last must be an integer or None, not bool")
    try:
        last = operator.index(last)
    except TypeError:
        raise TypeError(f"last must be an integer or None, not {type(last).__name__}") from None
    if last < 0:
        raise ValueError(f"last must be at least 0, not {last}")
    return last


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
    values = np.asarray(series)  # no dtype: strings stay strings, to be refused
    check_dtype(values.dtype)  # first: a str is a 0-dimensional array of text
    if values.ndim != 1:
        raise ValueError(f"series must be one-dimensional, not {values.ndim}-dimensional")
    return values


def tail_length(size, period, last):
    """How many of the newest of `size` elements give the last `last`
    values: each value depends on its own window of `period` elements only."""
    return min(size, last + max(period, 1) - 1)


class Library:
    """One loaded copy of the shared library. Holds nothing that a call
    changes, so any number of threads may call `compute` at once."""

    def __init__(self, path):
        self.path = str(path)
        function = ctypes.CDLL(self.path).Veltrane
        function.argtypes = [_float_pointer, ctypes.c_int32, ctypes.c_int32, _float_pointer]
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
        period = check_period(period)
        last = check_options(nan_for_marker, last)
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
        self._function(values.ctypes.data_as(_float_pointer), period, values.size,
                       output.ctypes.data_as(_float_pointer))
        if last is not None and last < output.size:
            output = output[output.size - last:].copy()
        if nan_for_marker:
            output[output.view(np.uint32) == NO_VALUE_BITS] = np.nan
        return output


_lock = threading.Lock()  # guards only the choice of the library, not the calls
_library = None


def _candidates():
    here = Path(__file__).resolve().parent
    yield here / _FILE_NAME
    yield here.parent.parent / "build" / "linux" / "src" / _FILE_NAME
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
