"""The DAX closes of the sample on a local cluster of two worker processes,
partition by partition."""
from pathlib import Path

import dask.dataframe as dd
import veltrane
import veltrane.dask
from dask.distributed import Client, LocalCluster

SAMPLE = Path(__file__).resolve().parent.parent / "eu-stock-markets.csv"

if __name__ == "__main__":
    with LocalCluster(n_workers=2, dashboard_address=None) as cluster, Client(cluster):
        closes = dd.read_csv(SAMPLE, blocksize=10_000)        # 6 partitions
        values = veltrane.dask.compute(closes["DAX"], 10)    # lazy, partition by partition
        print(closes.npartitions, values.compute().iloc[-1])  # the newest, as one call gives
