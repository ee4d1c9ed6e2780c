"""Dask, chunk by chunk: the bits of one call on the whole series, wherever
the chunk boundaries fall (inside the warm-up, chunks shorter than the
period, special values at the boundaries), and once on a cluster of two
worker processes."""
import tracemalloc

import dask
import dask.array as da
import dask.dataframe as dd
import numpy as np
import pandas as pd
import pytest
from distributed import Client, LocalCluster

import veltrane
import veltrane.dask
from series import SPECIALS, bits, direct_call, random_series


def series_with_specials_at(boundaries, size=120):
    """Prices with NaN, infinities, zeros and the marker on both sides of
    every chunk boundary."""
    series = random_series(np.random.default_rng(size), size, specials=0)
    for boundary in boundaries:
        series[max(boundary - 1, 0):boundary + 1] = SPECIALS[boundary % len(SPECIALS)]
    return series


def boundaries_of(chunks):
    return np.cumsum(chunks)[:-1]


CHUNKINGS = {
    "one chunk": (120,),
    "inside the warm-up": (4, 116),
    "shorter than the period": (1,) * 10 + (3,) * 30 + (20,),
    "empty chunks": (0, 50, 0, 0, 70, 0),
    "uneven": (7, 1, 2, 33, 5, 9, 63),
}


@pytest.mark.parametrize("chunks", CHUNKINGS.values(), ids=CHUNKINGS.keys())
@pytest.mark.parametrize("period", [1, 2, 5, 16, 119, 121])
def test_array_gives_the_bits_of_one_call(chunks, period):
    series = series_with_specials_at(boundaries_of(chunks))
    result = veltrane.dask.compute(da.from_array(series, chunks=(chunks,)), period)
    assert result.chunks == (chunks,) and result.dtype == np.float32
    assert np.array_equal(bits(result.compute()), bits(direct_call(series, period)))


@pytest.mark.parametrize("last", [0, 1, 4, 5, 6, 30, 120, 200])
def test_array_last_values(last):
    series = series_with_specials_at([])
    result = veltrane.compute(da.from_array(series, chunks=7), 5, last=last)  # compute() hands over
    kept = min(last, 120)
    assert result.shape == (kept,)
    assert np.array_equal(bits(result.compute()), bits(direct_call(series, 5))[120 - kept:])


@pytest.mark.parametrize("npartitions", [1, 3, 40, 120])  # 40 and 120: shorter than the period
@pytest.mark.parametrize("period", [1, 5, 16])
def test_series_keeps_index_name_and_divisions(npartitions, period):
    series = pd.Series(series_with_specials_at(range(0, 120, 7)), name="close",
                       index=pd.date_range("2026-01-01", periods=120, freq="min"))
    collection = dd.from_pandas(series, npartitions=npartitions)
    result = veltrane.compute(collection, period, nan_for_marker=True)
    assert result.divisions == collection.divisions
    expected = veltrane.compute(series, period, nan_for_marker=True)
    computed = result.compute()
    assert computed.name == "close" and computed.index.equals(series.index)
    assert np.array_equal(bits(computed), bits(expected))
    for last in [0, 3, period + 1, 500]:
        tail = veltrane.compute(collection, period, last=last).compute()
        pd.testing.assert_index_equal(tail.index, veltrane.compute(series, period, last=last).index)
        assert np.array_equal(bits(tail), bits(veltrane.compute(series, period, last=last)))


@pytest.mark.parametrize("npartitions", [1, 4, 50])
@pytest.mark.parametrize("period", [1, 3, 10])
def test_compute_by_on_a_dask_frame(npartitions, period):
    rng = np.random.default_rng(period)
    frame = pd.DataFrame({"symbol": rng.choice(["ABC", "DEF", "GHI"], 300, p=[0.6, 0.3, 0.1]),
                          "close": random_series(rng, 300, specials=0.1)})
    collection = dd.from_pandas(frame, npartitions=npartitions)
    for last in [None, 1, period + 2]:
        expected = veltrane.compute_by(frame, "close", period, by="symbol", last=last)
        result = veltrane.compute_by(collection, "close", period, by="symbol", last=last).compute()
        assert result.name == "close" and result.index.equals(expected.index)
        assert np.array_equal(bits(result), bits(expected)), last


# Groups that most partitions lack, and that are shorter than the period.
@pytest.mark.parametrize("period", [1, 4, 12])
def test_compute_by_many_groups_over_partitions(period):
    rng = np.random.default_rng(period)
    frame = pd.DataFrame({"symbol": rng.integers(0, 300, 2000),
                          "venue": rng.choice(["x", "y"], 2000),
                          "close": random_series(rng, 2000, specials=0.05)})
    collection = dd.from_pandas(frame, npartitions=17)
    for by in ["symbol", ["symbol", "venue"]]:
        for last in [None, 1, 3]:
            expected = veltrane.compute_by(frame, "close", period, by=by, last=last)
            result = veltrane.compute_by(collection, "close", period, by=by, last=last).compute()
            assert result.index.equals(expected.index)
            assert np.array_equal(bits(result), bits(expected)), (by, last)


# The chain from chunk to chunk is one layer of plain tasks, a few a chunk:
# as Delayed objects, each task would carry the graph of all before it, and
# building and scheduling would take time quadratic in the chunks. (A Dask
# array's last values need no chain: only its tail is read.)
SERIES_600 = np.arange(600, dtype=np.float32)


@pytest.mark.parametrize("collection, period, last", [
    (da.from_array(SERIES_600, chunks=2), 2, None),
    (da.from_array(SERIES_600, chunks=2), 5, None),  # chunks merged, then cut back
    (dd.from_pandas(pd.Series(SERIES_600), npartitions=300), 5, None),
    (dd.from_pandas(pd.Series(SERIES_600), npartitions=300), 5, 3),
], ids=["array", "array merged", "series", "series last"])
def test_graph_grows_with_the_chunks_alone(collection, period, last):
    result = veltrane.dask.compute(collection, period, last=last)
    assert len(result.dask.layers) - len(collection.dask.layers) <= 3
    assert len(result.dask) - len(collection.dask) <= 4 * 300 + 1


@pytest.mark.parametrize("collection, error, message", [
    (da.from_array(np.array(["1", "2"])), TypeError, "integers or floats, not <U1"),
    (dd.from_pandas(pd.Series(["1", "2"]), npartitions=1), TypeError, "not object"),
    (da.ones((4, 4), chunks=2), ValueError, "one-dimensional, not 2-dimensional"),
    (dd.from_pandas(pd.DataFrame({"a": [1.0]}), npartitions=1), TypeError, "frame\\[column\\]"),
    (da.ones(10, chunks=2)[da.ones(10, chunks=2) > 0], ValueError, "compute_chunk_sizes"),
    (da.ma.masked_greater(da.arange(6.0, chunks=2), 3), TypeError, "masked array is refused"),
])
def test_refuses_before_building_anything(collection, error, message):
    with pytest.raises(error, match=message):
        veltrane.dask.compute(collection, 3)


# Partitions of two rows: pandas alone would take a list of two names, one
# of them not a column, for the keys of a partition's two rows.
@pytest.mark.parametrize("by, error, message", [
    (["symbol", "venue"], KeyError, "has no column 'venue'"),
    ("venue", KeyError, "has no column 'venue'"),
    (lambda label: label % 2, TypeError, "not function"),
])
def test_compute_by_refuses_what_names_no_column(by, error, message):
    frame = dd.from_pandas(pd.DataFrame({"symbol": ["ABC", "DEF"] * 3,
                                         "close": np.arange(6.0)}), npartitions=3)
    with pytest.raises(error, match=message):
        veltrane.compute_by(frame, "close", 2, by=by)
    with pytest.raises(TypeError, match="not Series"):
        veltrane.compute_by(frame, "close", 2, by=frame["symbol"])


def test_compute_by_refuses_a_column_that_is_not_one():
    frame = dd.from_pandas(pd.DataFrame({"symbol": ["ABC", "DEF"], "close": [1.0, 2.0]}),
                           npartitions=1)
    with pytest.raises(ValueError, match=r"column=\['close'\] must pick one column .*, not 1"):
        veltrane.compute_by(frame, ["close"], 2, by="symbol")


def test_memory_grows_with_the_array_not_with_its_chunks_times_the_period():
    # 40,000 floats (160 kB) in 2,000 chunks at a period of 20,000: every
    # chunk's carried 20,000 floats alive at once took 122 MB; merged chunks
    # and the scheduler's own bookkeeping of the graph take 9 MB.
    series = random_series(np.random.default_rng(3), 40_000, specials=0.001)
    result = veltrane.dask.compute(da.from_array(series, chunks=20), 20_000)
    tracemalloc.start()
    try:
        values = result.compute(scheduler="threads")
        peak = tracemalloc.get_traced_memory()[1]
    finally:
        tracemalloc.stop()
    assert peak < 32 * 2**20
    assert result.chunks == ((20,) * 2000,)
    assert np.array_equal(bits(values), bits(direct_call(series, 20_000)))


# The dtype an array declares need not be what its chunks hold.
@pytest.mark.parametrize("block, message", [
    (np.array(["1.5", "2", "3"]), "integers or floats, not <U3"),
    (np.array([True, False, True]), "integers or floats, not bool"),
    (np.array(["2026-12-24"] * 3, dtype="datetime64[D]"), "not datetime64"),
    (np.ma.masked_array([1.0, 2.0, 3.0], mask=[False, True, False]), "ignore its mask"),
])
@pytest.mark.parametrize("period, last", [(1, None), (2, None), (2, 1)])
def test_refuses_chunks_that_are_not_numbers_when_computed(block, message, period, last):
    chunk = da.from_delayed(dask.delayed(lambda: block)(), shape=(3,), dtype=float)
    array = da.concatenate([da.ones(2, chunks=2), chunk])
    result = veltrane.dask.compute(array, period, last=last)
    with pytest.raises(TypeError, match=message):
        result.compute(scheduler="sync")


def test_a_categorical_is_refused_as_pandas_refuses_it():
    frame = pd.DataFrame({"symbol": ["ABC", "DEF"] * 2,
                          "close": pd.Categorical([1.5, 2.0, 1.5, 3.0])})
    collection = dd.from_pandas(frame, npartitions=2)
    for call in [lambda data: veltrane.compute(data["close"], 2),
                 lambda data: veltrane.compute_by(data, "close", 2, by="symbol")]:
        for data in [frame, collection]:
            with pytest.raises(TypeError, match="not category"):
                call(data)


def test_on_a_cluster_of_two_worker_processes():
    series = pd.Series(series_with_specials_at(range(0, 120, 13)), name="close")
    array = da.from_array(series.to_numpy(), chunks=9)
    frame = dd.from_pandas(series, npartitions=11)
    with LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None,
                      worker_dashboard_address=None) as cluster, Client(cluster) as client:
        assert len(client.scheduler_info()["workers"]) == 2
        futures = client.compute([veltrane.dask.compute(array, 10), veltrane.compute(frame, 10)])
        from_array, from_series = (future.result(timeout=60) for future in futures)
    expected = bits(direct_call(series.to_numpy(), 10))
    assert np.array_equal(bits(from_array), expected)
    assert np.array_equal(bits(from_series), expected)
