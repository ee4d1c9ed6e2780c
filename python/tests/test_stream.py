"""Live bars: every value a Stream returns is, to the bit, the newest of one
call on all the bars pushed so far (each as last updated)."""
import tracemalloc

import numpy as np
import pytest

import veltrane
from series import SPECIALS, bits, direct_call, random_series


def bars_for(rng, period, size=3500):
    """Prices long enough for the library's sliding stretches, with breaks
    (NaN, infinities, zeros, the marker) and a stretch whose windows sum
    to zero."""
    series = random_series(rng, size, specials=0.003)
    series[2000:2000 + 4 * period] = np.tile(np.float32([1.5, -1.5]), 2 * period)
    return series


@pytest.mark.parametrize("period", [1, 2, 10, 200, 0])
def test_values_are_those_of_one_call_on_all_bars_so_far(period):
    rng = np.random.default_rng(period)
    final = bars_for(rng, period)
    stream = veltrane.Stream(period)
    got = np.empty_like(final)
    i = 0
    while i < final.size:
        choice = rng.random()
        if choice < 0.15:  # a bar that changes before it closes, its last value the final one
            draft = rng.choice([rng.choice(SPECIALS), final[i] + 1])
            value = stream.push(draft)
            assert value.dtype == np.float32
            so_far = np.append(final[:i], np.float32(draft))
            assert bits(value) == bits(direct_call(so_far, period)[-1]), i
            got[i] = stream.update(final[i])
            i += 1
        elif choice < 0.25:
            added = stream.extend(final[i:i + rng.integers(0, 40)])
            assert added.dtype == np.float32
            got[i:i + added.size] = added
            i += added.size
        else:
            got[i] = stream.push(final[i])
            i += 1
    assert np.array_equal(bits(got), bits(direct_call(final, period)))


def test_nan_for_marker():
    stream = veltrane.Stream(2, nan_for_marker=True)
    assert np.isnan(stream.push(1.0)) and np.isnan(stream.push(-1.0))  # warm-up, zero sum
    assert bits(stream.push(3.0)) == bits(np.float32(-0.5))  # -1, 3: -(3 + 2 * -1) / 2
    assert np.array_equal(bits(stream.extend([5.0, 0.0])), bits(np.float32([-1.375, -2])))


def test_keeps_only_the_newest_bars():
    stream = veltrane.Stream(10)
    tracemalloc.start()
    try:
        for _ in range(20):
            stream.extend(np.ones(100_000, dtype=np.float32))
        held = tracemalloc.get_traced_memory()[0]
    finally:
        tracemalloc.stop()
    # Two million bars pushed take 8 MB; what is still held after them is the
    # stream's few newest bars and the interpreter's own small change.
    assert held < 2**20


@pytest.mark.parametrize("make, error, message", [
    (lambda: veltrane.Stream(2.0), TypeError, "period must be an integer, not float"),
    (lambda: veltrane.Stream(True), TypeError, "period must be an integer, not bool"),
    (lambda: veltrane.Stream(2**31), OverflowError, "period 2147483648 does not fit"),
    (lambda: veltrane.Stream(2, nan_for_marker=1), TypeError, "must be a bool, not int"),
])
def test_refuses_a_bad_period_or_option(make, error, message):
    with pytest.raises(error, match=message):
        make()


@pytest.mark.parametrize("call, error, message", [
    (lambda stream: stream.push("1.5"), TypeError, "integers or floats, not <U3"),
    (lambda stream: stream.push(True), TypeError, "not bool"),
    (lambda stream: stream.push(None), TypeError, "not object"),
    (lambda stream: stream.push(np.datetime64("2026-12-24")), TypeError, "not datetime64"),
    (lambda stream: stream.push([1.0, 2.0]), ValueError, "one number, not 1-dimensional"),
    (lambda stream: stream.update(1 + 2j), TypeError, "not complex128"),
    (lambda stream: stream.extend([1.0, True]), TypeError, "not bool"),
    (lambda stream: stream.extend(5.0), ValueError, "one-dimensional, not 0-dimensional"),
    (lambda stream: stream.extend(iter([1.0])), TypeError, "not list_iterator"),
    (lambda stream: stream.extend(np.ma.masked_array([1.0], mask=[True])), TypeError, "mask"),
])
def test_refuses_what_compute_refuses_and_changes_nothing(call, error, message):
    stream = veltrane.Stream(3)
    stream.extend([1.0, 2.0])
    with pytest.raises(error, match=message):
        call(stream)
    assert bits(stream.push(3.0)) == bits(direct_call(np.float32([1, 2, 3]), 3)[-1])


def test_update_needs_a_bar():
    with pytest.raises(ValueError, match="push\\(\\) one first"):
        veltrane.Stream(3).update(1.0)
