"""Live bars: the value of each new DAX close as it arrives, and of a bar
that changes before it closes, without computing the series again."""
import csv
from pathlib import Path

import veltrane

SAMPLE = Path(__file__).resolve().parent.parent / "eu-stock-markets.csv"

with open(SAMPLE, newline="") as file:
    dax = [float(row["DAX"]) for row in csv.DictReader(file)]

stream = veltrane.Stream(10)
history = stream.extend(dax[:-1])  # the closes so far
print(history[-1])
print(stream.push(dax[-1] - 20))   # the newest bar opens 20 below its close
print(stream.update(dax[-1]))      # and closes: the value one call on every close gives
print(veltrane.compute(dax, 10, last=1)[0])
