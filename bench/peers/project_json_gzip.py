"""The peer of project save and open: a workbook of 20 sheets x 10,000 rows
(a dose column, a replicate column, eight real-valued endpoints) in the
program's stored form, written with json + gzip (Python's defaults) and read
back with gzip + json.

Prints one JSON line per task: {"name": ..., "seconds": median of the runs}.
"""
import argparse
import gzip
import json
import os
import random
import statistics
import tempfile
import time


def workbook():
    rng = random.Random(42)
    sheets = []
    for s in range(20):
        columns = ["Dose", "Replicate No."] + ["Endpoint %d" % c for c in range(8)]
        data = []
        for r in range(10000):
            row = ["Control" if r < 4 else str(r // 4), r % 4 + 1]
            row += [rng.uniform(0.0, 1000.0) for _ in range(8)]
            data.append(row)
        table = {"columns": columns, "index": list(range(10000)), "index_names": [None], "data": data}
        sheets.append({"name": "Sheet%d" % (s + 1), "table": table,
                       "meta": {"table": {"fontsize": 9, "cellwidth": 110}}})
    return {"sheets": sheets}


def save(book, path):
    with open(path, "wb") as f:
        f.write(gzip.compress(json.dumps(book).encode("utf-8")))


def open_(path):
    with open(path, "rb") as f:
        return json.loads(gzip.decompress(f.read()))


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
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    book = workbook()
    fd, path = tempfile.mkstemp(suffix=".osv")
    os.close(fd)
    try:
        print(json.dumps({"name": "json_gzip_save", "seconds": timed(lambda: save(book, path), a.runs)}))
        print(json.dumps({"name": "json_gzip_open", "seconds": timed(lambda: open_(path), a.runs)}))
    finally:
        os.remove(path)


if __name__ == "__main__":
    main()
