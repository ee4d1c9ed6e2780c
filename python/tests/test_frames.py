"""pandas in and out: the values are those of `compute` on the plain array,
with the index, name and columns of what was given; long frames group by
group."""
import numpy as np
import pandas as pd
import pytest

import veltrane
from series import bits, direct_call, random_series

PERIODS = [1, 3, 10]


@pytest.fixture
def series():
    """A float series with special values and an index that is not 0, 1, ..."""
    values = random_series(np.random.default_rng(3), 200, specials=0.1)
    return pd.Series(values, index=pd.date_range("2026-01-01", periods=200, freq="h"),
                     name="close")


@pytest.mark.parametrize("period", PERIODS)
@pytest.mark.parametrize("last", [None, 0, 1, 10, 500])
def test_series_keeps_index_and_name(series, period, last):
    result = veltrane.compute(series, period, last=last)
    kept = len(series) if last is None else min(last, len(series))
    assert result.name == "close" and result.dtype == np.float32
    assert result.index.equals(series.index[len(series) - kept:])
    assert np.array_equal(bits(result), bits(direct_call(series.to_numpy(), period))[200 - kept:])


def test_frame_computes_each_column_on_its_own(series):
    rng = np.random.default_rng(4)
    columns = pd.MultiIndex.from_tuples([("a", "x"), ("a", "x"), ("b", "y")])  # a repeated label
    frame = pd.DataFrame({0: series.to_numpy(), 1: random_series(rng, 200),
                          2: rng.integers(-5, 5, 200)}, index=series.index)
    frame.columns = columns
    for last in [None, 7]:
        result = veltrane.compute(frame, 4, last=last)
        kept = 200 if last is None else last
        assert result.columns.equals(columns)
        assert result.index.equals(frame.index[200 - kept:])
        for position in range(3):
            column = frame.iloc[:, position].to_numpy().astype(np.float32)
            assert result.iloc[:, position].dtype == np.float32
            assert np.array_equal(bits(result.iloc[:, position]),
                                  bits(direct_call(column, 4))[200 - kept:]), position


@pytest.mark.parametrize("data, message", [
    (pd.Series(["1.5", "2"]), "integers or floats, not object"),
    (pd.Series(pd.date_range("2026-01-01", periods=3)), "not datetime64"),
    (pd.Series([1.0, None, 2.0], dtype="object"), "not object"),
    (pd.DataFrame({"close": [1.0, 2.0], "symbol": ["a", "b"]}),
     "column 'symbol': series must hold integers or floats, not object"),
])
def test_refuses_what_is_not_numbers(data, message):
    with pytest.raises(TypeError, match=message):
        veltrane.compute(data, 2)


@pytest.fixture
def long_frame():
    """Three instruments of different lengths, their rows interleaved at
    random, under index labels that are neither sorted nor unique."""
    rng = np.random.default_rng(5)
    symbol = rng.choice(np.array(["ABC", "DEF", "GHI"]), 300, p=[0.6, 0.3, 0.1])
    return pd.DataFrame({"symbol": symbol, "venue": rng.choice(["x", "y"], 300),
                         "listed": pd.Categorical(symbol, ["XYZ", "GHI", "DEF", "ABC"]),
                         "close": random_series(rng, 300, specials=0.1)},
                        index=rng.integers(0, 100, 300))


def expected_by_group(frame, keys, period):
    """Each group's values through a direct call on the group alone."""
    values = frame["close"].to_numpy()
    expected = np.empty(len(frame), dtype=np.float32)
    groups = {}
    for position, key in enumerate(keys):
        groups.setdefault(key, []).append(position)
    for positions in groups.values():
        expected[positions] = direct_call(values[positions], period)
    return expected, groups


# "listed" is categorical, with a category no row has.
@pytest.mark.parametrize("by", ["symbol", ["symbol", "venue"], "listed"])
@pytest.mark.parametrize("period", PERIODS)
def test_compute_by_computes_each_group_in_row_order(long_frame, by, period):
    keys = list(long_frame[by].itertuples(index=False, name=None)) if isinstance(by, list) \
        else list(long_frame[by])
    expected, groups = expected_by_group(long_frame, keys, period)
    result = veltrane.compute_by(long_frame, "close", period, by=by)
    assert result.name == "close" and result.index.equals(long_frame.index)
    assert np.array_equal(bits(result), bits(expected))

    # The last rows of each group, group by group as they first appear.
    result = veltrane.compute_by(long_frame, "close", period, by=by, last=period + 1)
    kept = np.concatenate([positions[-(period + 1):] for positions in groups.values()])
    assert result.index.equals(long_frame.index[kept])
    assert np.array_equal(bits(result), bits(expected[kept]))


def test_compute_by_refuses_rows_without_a_key(long_frame):
    long_frame.iloc[[3, 7], 0] = None  # the symbol column
    with pytest.raises(ValueError, match="2 rows have no key in by='symbol'"):
        veltrane.compute_by(long_frame, "close", 3, by="symbol")


@pytest.mark.parametrize("frame", [pd.Series([1.0, 2.0]), np.ones(2), [1.0, 2.0]],
                         ids=["Series", "ndarray", "list"])
def test_compute_by_refuses_what_is_not_a_frame(frame):
    with pytest.raises(TypeError, match="frame must be a pandas or dask DataFrame, not"):
        veltrane.compute_by(frame, "close", 3, by="symbol")


def test_compute_by_refuses_a_column_that_is_not_one(long_frame):
    with pytest.raises(ValueError, match=r"column=\['close'\] must pick one column .*, not 1"):
        veltrane.compute_by(long_frame, ["close"], 3, by="symbol")
    twice = pd.concat([long_frame, long_frame[["close"]]], axis=1)  # a second column named close
    with pytest.raises(ValueError, match="column='close' must pick one column .*, not 2"):
        veltrane.compute_by(twice, "close", 3, by="symbol")


# pandas' nullable dtypes: each number converted once to float32, as C
# converts it, and a missing value is NaN (whose window has no value).
@pytest.mark.parametrize("values, dtype", [
    ([1628, 1613, 1606, 1621, 1618], "Int64"),
    ([1628, None, 1606, 1621, 1618, 1610, 1575], "Int64"),
    # Through float64 the second would round to 2**60, and the sums to 1.
    ([1, 2**60 + 2**36 + 1, -(2**60), 1], "Int64"),
    ([2**63 + 2**39 + 1, 5, 7], "UInt64"),
    ([1628.75, 1613.63, None, 1621.04, 1618.16, 1610.61], "Float64"),
    ([16777217, -16777217, 3, 4], "Int32"),
])
def test_nullable_dtypes_are_numbers(values, dtype):
    series = pd.Series(values, dtype=dtype, index=np.arange(len(values)) * 10)
    missing = np.array([value is None for value in values])
    expected = np.array([0 if value is None else value for value in values],
                        dtype=dtype.lower()).astype(np.float32)
    expected[missing] = np.nan
    for last in [None, 2]:
        kept = len(values) if last is None else last
        result = veltrane.compute(series, 3, last=last)
        assert result.index.equals(series.index[len(values) - kept:])
        assert np.array_equal(bits(result), bits(direct_call(expected, 3))[len(values) - kept:])
    frame = pd.DataFrame({"symbol": "ABC", "close": series})
    assert np.array_equal(bits(veltrane.compute_by(frame, "close", 3, by="symbol")),
                          bits(direct_call(expected, 3)))


# Many groups, most shorter than the period: laid end to end for one call,
# no window may reach into the group before.
@pytest.mark.parametrize("period", [0, 1, 2, 5, 12])
def test_compute_by_many_short_groups(period):
    rng = np.random.default_rng(period + 100)
    frame = pd.DataFrame({"symbol": rng.integers(0, 400, 3000),
                          "close": random_series(rng, 3000, specials=0.05)})
    expected, groups = expected_by_group(frame, list(frame["symbol"]), period)
    result = veltrane.compute_by(frame, "close", period, by="symbol")
    assert np.array_equal(bits(result), bits(expected))
    result = veltrane.compute_by(frame, "close", period, by="symbol", last=2)
    kept = np.concatenate([positions[-2:] for positions in groups.values()])
    assert result.index.equals(frame.index[kept])
    assert np.array_equal(bits(result), bits(expected[kept]))
