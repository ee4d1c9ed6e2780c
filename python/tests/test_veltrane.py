"""The module gives the shared library's bits: for the C++ suite's named
cases, and for random series against a call made directly through ctypes."""
import ctypes.util
import os
import subprocess
import sys
import threading
import tracemalloc

import numpy as np
import pytest

import cases
import veltrane
from series import bits, direct_call, floats, random_series


@pytest.mark.parametrize("case", cases.read_cases(), ids=lambda case: case.name)
def test_named_case(case):
    assert bits(veltrane.compute(floats(case.input), case.period)).tolist() == case.expected


def test_marker_matches_the_header():
    assert veltrane.NO_VALUE_BITS == cases.header_marker_bits() == bits(veltrane.NO_VALUE)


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
    np.frombuffer(b"\0" + prices.astype(np.float32).tobytes(), dtype=np.float32,
                  offset=1),  # float32 at an odd address: the sanitizers stop a misaligned read
    np.round(prices).astype(np.int64),             # integers, converted as C converts them
], ids=["list", "tuple", "float64", "big-endian", "strided", "read-only", "misaligned",
        "int64"])
def test_accepts_any_one_dimensional_array_like(series):
    expected = direct_call(np.array(series, dtype=np.float32), 3)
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
    ([1.0], True, TypeError, "period must be an integer, not bool"),
    ([1.0], np.True_, TypeError, "period must be an integer, not bool"),
    ([1.0], "3", TypeError, "period must be an integer, not str"),
    (np.array(["1.5", "2"]), 1, TypeError, "integers or floats, not <U3"),
    (["1.5", 2.0], 1, TypeError, "integers or floats, not <U32"),
    ("12", 1, TypeError, "integers or floats, not <U2"),  # text, not a series of two digits
    ([1.0, None], 1, TypeError, "integers or floats, not object"),
    (np.array([1.0, 2.0], dtype=object), 1, TypeError, "integers or floats, not object"),
    (np.array(["2026-12-24"], dtype="datetime64[D]"), 1, TypeError, "not datetime64"),
    (np.array([1], dtype="timedelta64[s]"), 1, TypeError, "not timedelta64"),
    (np.array([1 + 2j]), 1, TypeError, "integers or floats, not complex128"),
    (np.array([True, False]), 1, TypeError, "integers or floats, not bool"),
    (np.ma.masked_array([1.0, 2.0], mask=[False, True]), 1, TypeError, "ignore its mask"),
    ([1.5, True, 2], 1, TypeError, "integers or floats, not bool"),  # NumPy reads True as 1.0
    ((1.5, np.True_), 1, TypeError, "integers or floats, not bool"),
    ((value for value in [1.5, 2.0]), 1, TypeError, "array or a sequence, not generator"),
    (iter([1.5, 2.0]), 1, TypeError, "array or a sequence, not list_iterator"),
])
def test_rejects_what_does_not_fit_the_call(series, period, error, message):
    with pytest.raises(error, match=message):
        veltrane.compute(series, period)


@pytest.mark.parametrize("options, error, message", [
    ({"nan_for_marker": 1}, TypeError, "nan_for_marker must be a bool, not int"),
    ({"nan_for_marker": None}, TypeError, "nan_for_marker must be a bool, not NoneType"),
    ({"nan_for_marker": "no"}, TypeError, "nan_for_marker must be a bool, not str"),
    ({"last": True}, TypeError, "last must be an integer or None, not bool"),
    ({"last": 2.0}, TypeError, "last must be an integer or None, not float"),
    ({"last": -1}, ValueError, "last must be at least 0, not -1"),
])
def test_rejects_options_of_the_wrong_kind(options, error, message):
    with pytest.raises(error, match=message):
        veltrane.compute([1.0, 2.0], 1, **options)


def test_refuses_a_long_broadcast_view_before_converting_it():
    # 2**31 float64 elements that take no memory; converted, 8 GiB.
    series = np.broadcast_to(np.float64(2.0), (2**31,))
    tracemalloc.start()
    try:
        with pytest.raises(OverflowError, match="2147483648 elements is too long"):
            veltrane.compute(series, 10)
        assert tracemalloc.get_traced_memory()[1] < 2**20
    finally:
        tracemalloc.stop()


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
    c_library = ctypes.util.find_library("c")
    with pytest.raises(OSError, match=f"{c_library} is a library without the function Veltrane"):
        veltrane.use_library(c_library)
    assert veltrane.library() is current


@pytest.mark.parametrize("period", [1, 2, 10, 20, 50])
def test_last_values_are_the_tail_of_a_whole_call(period):
    rng = np.random.default_rng(period)
    series = random_series(rng, 3000, specials=0.01)  # 3000 reaches the sliding path
    whole = bits(direct_call(series, period))
    for last in [0, 1, period - 1, period, period + 1, 2 * period, 2999, 3000, 3001]:
        tail = veltrane.compute(series, period, last=last)
        assert np.array_equal(bits(tail), whole[len(whole) - min(last, 3000):]), last
    for period_out_of_range in [0, -5, 3001]:  # markers only, as many as asked for
        assert bits(veltrane.compute(series, period_out_of_range, last=7)).tolist() == \
            [veltrane.NO_VALUE_BITS] * 7


def test_last_values_read_only_the_tail():
    # Longer than the library's length, but only the tail is converted and passed.
    series = np.broadcast_to(np.float64(2.0), (2**31 + 10,))
    tracemalloc.start()
    try:
        values = veltrane.compute(series, 10, last=5)
        assert tracemalloc.get_traced_memory()[1] < 2**20
    finally:
        tracemalloc.stop()
    assert np.array_equal(bits(values), bits(direct_call(np.full(14, 2.0, np.float32), 10)[9:]))


def test_version_is_the_project_version():
    cmake = (cases.ROOT / "CMakeLists.txt").read_text()
    assert f"project(Veltrane VERSION {veltrane.__version__}\n" in cmake


def test_works_without_pandas_and_dask():
    # None in sys.modules makes an import fail, as if they were not installed.
    done = run_python("import sys; sys.modules.update(pandas=None, dask=None)\n"
                      "import veltrane\n"
                      "print(veltrane.compute([1, 2, 3], 2, last=1).view('uint32')[0])")
    assert done.returncode == 0, done.stderr
    assert int(done.stdout) == bits(direct_call(np.float32([2, 3]), 2))[1]
