"""What the module's tests share: bit patterns, random series with special
values, and the library called directly, with nothing in between."""
import ctypes

import numpy as np

import veltrane


def bits(values):
    return np.asarray(values, dtype=np.float32).view(np.uint32)


def floats(patterns):
    return np.array(patterns, dtype=np.uint32).view(np.float32)


def direct_call(series, period):
    """Veltrane called through ctypes on float32 arrays, nothing in between."""
    function = ctypes.CDLL(veltrane.library().path).Veltrane
    output = np.empty_like(series)
    function(series.ctypes.data_as(ctypes.c_void_p), ctypes.c_int32(period),
             ctypes.c_int32(series.size), output.ctypes.data_as(ctypes.c_void_p))
    return output


SPECIALS = floats([0x7FC00000, 0xFFC00001, 0x7F800000, 0xFF800000, 0, 0x80000000,
                   veltrane.NO_VALUE_BITS, 0x7F7FFFFF, 0x00000001, 0x807FFFFF])


def random_series(rng, size, specials=0.05):
    """Prices with every kind of special value sprinkled in."""
    series = (1000 + rng.standard_normal(size).cumsum()).astype(np.float32)
    where = rng.random(size) < specials
    series[where] = rng.choice(SPECIALS, where.sum())
    return series
