"""The module gives the shared library's bits: for the C++ suite's named
cases, and for random series against a call made directly through ctypes."""
import ctypes
import os
import subprocess
import sys
import threading

import numpy as np
import pytest

import c_table
import veltrane


def bits(values):
    return np.asarray(values, dtype=np.float32).view(np.uint32)


def floats(patterns):
    return np.array(patterns, dtype=np.uint32).view(np.float32)


@pytest.mark.parametrize("case", c_table.read_cases(), ids=lambda case: case.name)
def test_named_case(case):
    assert bits(veltrane.compute(floats(case.input), case.period)).tolist() == case.expected


def test_marker_matches_the_header():
    assert veltrane.NO_VALUE_BITS == c_table.header_marker_bits() == bits(veltrane.NO_VALUE)


def direct_call(series, period):
    """Veltrane called through ctypes on float32 arrays, nothing in between."""
    function = ctypes.CDLL(veltrane.library().path).Veltrane
    output = np.empty_like(series)
    function(series.ctypes.data_as(ctypes.c_void_p), ctypes.c_int32(period),
             ctypes.c_int32(series.size), output.ctypes.data_as(ctypes.c_void_p))
    return output


def random_series(rng, size):
    """Prices with every kind of special value sprinkled in."""
    series = (1000 + rng.standard_normal(size).cumsum()).astype(np.float32)
    specials = floats([0x7FC00000, 0xFFC00001, 0x7F800000, 0xFF800000, 0, 0x80000000,
                       veltrane.NO_VALUE_BITS, 0x7F7FFFFF, 0x00000001, 0x807FFFFF])
    where = rng.random(size) < 0.05
    series[where] = rng.choice(specials, where.sum())
    return series


@pytest.mark.parametrize("size", [0, 1, 2, 17, 1000])
def test_matches_a_direct_call(size):
    rng = np.random.default_rng(size)
    series = random_series(rng, size)
    for period in [1, 2, 3, 10, size, size + 1, 0, -1, -(2**31), 2**31 - 1]:
        assert np.array_equal(bits(veltrane.compute(series, period)),
                              bits(direct_call(series, period))), period


def test_nan_for_marker_replaces_the_marker_only():
    series = floats([0x7F800000, 0x3F800000, 0x3F800000, 0xBF800000])  # inf, 1, 1, -1
    assert bits(veltrane.compute(series, 2)).tolist() == [
        veltrane.NO_VALUE_BITS, 0x7FC00000, 0xBFC00000, veltrane.NO_VALUE_BITS]
    assert bits(veltrane.compute(series, 2, nan_for_marker=True)).tolist() == [
        0x7FC00000, 0x7FC00000, 0xBFC00000, 0x7FC00000]


prices = np.array([1628.75, 1613.63, 1606.51, 1621.04, 1618.16, 1610.61, 1575.14])


@pytest.mark.parametrize("series", [
    prices.tolist(),                               # a list of Python floats: rounded to float32
    tuple(prices),
    prices,                                        # float64
    prices.astype(">f8"),                          # another byte order
    np.repeat(prices.astype(np.float32), 2)[::2],  # float32, not contiguous
    np.frombuffer(prices.astype(np.float32).tobytes(), dtype=np.float32),  # read-only
], ids=["list", "tuple", "float64", "big-endian", "strided", "read-only"])
def test_accepts_any_one_dimensional_array_like(series):
    expected = direct_call(prices.astype(np.float32), 3)
    result = veltrane.compute(series, 3)
    assert result.dtype == np.float32 and result.shape == (len(prices),)
    assert np.array_equal(bits(result), bits(expected))


def test_float32_input_is_not_changed():
    series = prices.astype(np.float32)
    before = series.copy()
    assert veltrane.compute(series, 3) is not series
    assert np.array_equal(bits(series), bits(before))


@pytest.mark.parametrize("series, period, error, message", [
    (np.ones((2, 3)), 2, ValueError, "one-dimensional, not 2-dimensional"),
    (5.0, 2, ValueError, "one-dimensional, not 0-dimensional"),
    ([1.0], 2.0, TypeError, "period must be an integer, not float"),
    ([1.0], 2**31, OverflowError, "period 2147483648 does not fit"),
    ([1.0], -(2**31) - 1, OverflowError, "period -2147483649 does not fit"),
])
def test_rejects_what_does_not_fit_the_call(series, period, error, message):
    with pytest.raises(error, match=message):
        veltrane.compute(series, period)


def test_rejects_a_series_longer_than_the_32_bit_length(tmp_path):
    # A sparse file: 2**31 float32 elements that take neither memory nor disk.
    series = np.memmap(tmp_path / "long", dtype=np.float32, mode="w+", shape=(2**31,))
    with pytest.raises(OverflowError, match="2147483648 elements is too long"):
        veltrane.compute(series, 10)


def test_threads_get_their_own_results():
    rng = np.random.default_rng(7)
    work = [(random_series(rng, 20_000), period) for period in range(1, 17)]
    expected = [bits(direct_call(series, period)) for series, period in work]
    results = [None] * len(work)
    start = threading.Barrier(len(work))

    def run(i):
        start.wait()
        for _ in range(20):
            results[i] = bits(veltrane.compute(*work[i]))
            if not np.array_equal(results[i], expected[i]):
                return

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(work))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert all(np.array_equal(r, e) for r, e in zip(results, expected))


def run_python(code, **environment):
    """A fresh interpreter, so that the library is chosen anew."""
    return subprocess.run([sys.executable, "-c", code], env={**os.environ, **environment},
                          capture_output=True, text=True)


def test_environment_names_the_library():
    path = veltrane.library().path
    done = run_python("import veltrane; print(veltrane.library().path)", VELTRANE_LIBRARY=path)
    assert done.returncode == 0 and done.stdout.strip() == path
    missing = run_python("import veltrane; veltrane.compute([1.0], 1)",
                         VELTRANE_LIBRARY="/nonexistent/libveltrane.so.1")
    assert missing.returncode != 0 and "/nonexistent/libveltrane.so.1" in missing.stderr


def test_use_library_fails_early_and_keeps_the_library():
    current = veltrane.library()
    with pytest.raises(OSError):
        veltrane.use_library("/nonexistent/libveltrane.so.1")
    assert veltrane.library() is current
