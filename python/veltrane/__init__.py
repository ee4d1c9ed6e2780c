"""Veltrane from Python: the library's own bits, through ctypes and NumPy.

    >>> import veltrane
    >>> veltrane.compute([1, 2, 3, 4, 5], 3, nan_for_marker=True)
    array([       nan,        nan, -1.6666666, -1.7777778, -1.8333334],
          dtype=float32)

`compute` calls the shared library itself, so its results are the library's
to the bit. Which library: the one given to `use_library`, else the path in
the environment variable VELTRANE_LIBRARY, else the first found of a copy
inside this package, the build of the checkout this package lies in
(build/linux), and the system loader's path.
"""

import ctypes
import ctypes.util
import operator
import os
import sys
import threading
from pathlib import Path

import numpy as np

__all__ = ["Library", "NO_VALUE", "NO_VALUE_BITS", "compute", "library", "use_library"]

#: The bit pattern of the no-value marker, 3.4e38 (not the largest float).
NO_VALUE_BITS = 0x7F7FC99E
#: The no-value marker as a float32 scalar.
NO_VALUE = np.array(NO_VALUE_BITS, dtype=np.uint32).view(np.float32)[()]

_INT32_MIN, _INT32_MAX = -(2**31), 2**31 - 1

_FILE_NAME = {"win32": "Veltrane.dll", "darwin": "libveltrane.1.dylib"}.get(
    sys.platform, "libveltrane.so.1")

_float_pointer = ctypes.POINTER(ctypes.c_float)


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

    def compute(self, series, period, *, nan_for_marker=False):
        """The value of every element of `series` (any one-dimensional
        array-like) for a window of `period` elements, as a new float32 array
        of the same length. Where there is no value the array holds NO_VALUE,
        or NaN with `nan_for_marker` (a NaN the library computes then looks
        the same)."""
        values = np.asarray(series, dtype=np.float32, order="C")  # at most one copy
        if values.ndim != 1:
            raise ValueError(f"series must be one-dimensional, not {values.ndim}-dimensional")
        try:
            period = operator.index(period)
        except TypeError:
            raise TypeError(f"period must be an integer, not {type(period).__name__}") from None
        if not _INT32_MIN <= period <= _INT32_MAX:
            raise OverflowError(f"period {period} does not fit the library's 32-bit signed "
                                f"argument ({_INT32_MIN} to {_INT32_MAX})")
        if values.size > _INT32_MAX:
            raise OverflowError(f"series of {values.size} elements is too long: the library's "
                                f"32-bit signed length takes at most {_INT32_MAX}")
        output = np.empty(values.size, dtype=np.float32)
        self._function(values.ctypes.data_as(_float_pointer), period, values.size,
                       output.ctypes.data_as(_float_pointer))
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


def compute(series, period, *, nan_for_marker=False):
    """`Library.compute` with the library `library()` gives."""
    return library().compute(series, period, nan_for_marker=nan_for_marker)
