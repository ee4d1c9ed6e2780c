"""The sample's four indices as a pandas table, and as one long frame keyed
by instrument."""
from pathlib import Path

import pandas as pd
import veltrane

SAMPLE = Path(__file__).resolve().parent.parent / "eu-stock-markets.csv"

closes = pd.read_csv(SAMPLE, index_col="day")
table = veltrane.compute(closes, 10, nan_for_marker=True)  # every column on its own
print(table.tail(2))

# One long frame keyed by instrument: each instrument on its own, in row order.
long = closes.reset_index().melt(id_vars="day", var_name="symbol", value_name="close")
long["value"] = veltrane.compute_by(long, "close", 10, by="symbol")
newest = veltrane.compute_by(long, "close", 10, by="symbol", last=1)  # the newest of each
# Its index is the rows' own, so the frame gives each value's key.
print(long.loc[newest.index, ["symbol", "day", "value"]])
