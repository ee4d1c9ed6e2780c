"""The DAX closes of the sample, at a window of 10: NumPy in and out."""
import csv
from pathlib import Path

import numpy as np
import veltrane

SAMPLE = Path(__file__).resolve().parent.parent / "eu-stock-markets.csv"

with open(SAMPLE, newline="") as file:
    dax = [float(row["DAX"]) for row in csv.DictReader(file)]

values = veltrane.compute(dax, 10)                    # float32, one value per close
print(values[9], values[-1])                          # the first value, the newest
print(np.count_nonzero(values == veltrane.NO_VALUE))  # 9: the warm-up
print(np.nanmean(veltrane.compute(dax, 10, nan_for_marker=True)))  # the marker as NaN
print(veltrane.compute(dax, 10, last=2))              # the newest values, from the last 11 closes
