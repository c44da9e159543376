"""The peer of CSV import: pandas' C parser reading the study CSV files the
benchmark program wrote (study_50000.csv, study_200000.csv in --dir), every
cell as text and with type inference.

Prints one JSON line per task: {"name": ..., "seconds": median of the runs}.
"""
import argparse
import json
import os
import statistics
import time

import pandas as pd


def timed(fn, runs):
    fn()
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t)
    return statistics.median(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--dir", required=True)
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    for rows in (50000, 200000):
        path = os.path.join(a.dir, "study_%d.csv" % rows)
        text = timed(lambda: pd.read_csv(path, dtype=str, keep_default_na=False), a.runs)
        typed = timed(lambda: pd.read_csv(path), a.runs)
        print(json.dumps({"name": "pandas_csv_text_%d" % rows, "seconds": text}))
        print(json.dumps({"name": "pandas_csv_typed_%d" % rows, "seconds": typed}))


if __name__ == "__main__":
    main()
