#!/bin/sh
# Pairs the program's benchmarks with the equivalent Python scripts on the
# same data, in one run, and prints the ratios (Python's time / ours; for
# memory ours / Python's). Run by hand after `make bench`:
#
#   sh bench/pair_with_python.sh [build-dir]
#
# Needs /usr/bin/python3 with matplotlib, pandas, openpyxl and scipy (Debian:
# python3-matplotlib python3-pandas python3-openpyxl python3-scipy) and
# /usr/bin/time.
# Times are medians of in-process runs on both sides (Google Benchmark
# repetitions here, time.perf_counter loops there), so interpreter start-up
# and imports are not counted against Python. Peak memory is the whole
# process's maximum resident set (/usr/bin/time -f %M) reading one workbook.
set -eu

BUILD=${1:-build}
HERE=$(cd "$(dirname "$0")" && pwd)
PY=/usr/bin/python3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

for b in point/bench_probit_report shell/project/bench_project_file sheet/io/bench_sheet_io engine/bench_engine_models; do
    [ -x "$BUILD/bench/$b" ] || { echo "missing $BUILD/bench/$b: build with -DOSTRIVAN_BENCH=ON (make bench)" >&2; exit 2; }
done

# Google Benchmark: the median of five repetitions, one JSON file per program.
ours() {  # program filter output
    "$BUILD/bench/$1" --benchmark_filter="$2" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_out_format=json \
        --benchmark_out="$WORK/$3.json" >/dev/null 2>&1
}

echo "shared data in $WORK ..."
"$BUILD/bench/sheet/io/bench_sheet_io" --write-data "$WORK/data"

echo "running the program's benchmarks ..."
ours point/bench_probit_report 'BM_ProbitReportPdf|BM_FigureIntoPdf' probit
ours shell/project/bench_project_file 'BM_SaveProject|BM_OpenProject' project
OSTRIVAN_BENCH_DATA="$WORK/data" ours sheet/io/bench_sheet_io 'BM_ImportCsv(Typed)?/' csv
ours engine/bench_engine_models 'BM_SevenFits' models
/usr/bin/time -f %M -o "$WORK/ours_xlsx.kb" "$BUILD/bench/sheet/io/bench_sheet_io" --read-xlsx "$WORK/data/study_200000.xlsx" >/dev/null

echo "running the Python scripts ..."
{
    $PY "$HERE/peers/probit_figure_pdf.py" --mode raster
    $PY "$HERE/peers/probit_figure_pdf.py" --mode vector
    $PY "$HERE/peers/project_json_gzip.py"
    $PY "$HERE/peers/csv_pandas.py" --dir "$WORK/data"
    $PY "$HERE/peers/seven_models_scipy.py"
} >"$WORK/python.jsonl"
/usr/bin/time -f %M -o "$WORK/python_xlsx.kb" $PY "$HERE/peers/xlsx_pandas.py" "$WORK/data/study_200000.xlsx" >/dev/null

$PY - "$WORK" <<'PYEOF'
import json, os, sys
work = sys.argv[1]
ours = {}
for name in ("probit", "project", "csv", "models"):
    for b in json.load(open(os.path.join(work, name + ".json")))["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            ours[b["run_name"]] = b["real_time"] * scale
py = {}
for line in open(os.path.join(work, "python.jsonl")):
    r = json.loads(line)
    py[r["name"]] = r["seconds"]

rows = [
    ("probit PDF report vs matplotlib raster PDF", "BM_ProbitReportPdf", "matplotlib_pdf_raster", ">= 10"),
    ("probit PDF report vs matplotlib vector PDF", "BM_ProbitReportPdf", "matplotlib_pdf_vector", ""),
    ("figure into PDF, pixels, vs matplotlib raster", "BM_FigureIntoPdfFromPixels", "matplotlib_pdf_raster", ""),
    ("figure into PDF via PNG (old path) vs raster", "BM_FigureIntoPdfThroughPng", "matplotlib_pdf_raster", ""),
    ("project save vs json+gzip", "BM_SaveProject", "json_gzip_save", ">= 5"),
    ("project save, zlib 9 (old path) vs json+gzip", "BM_SaveProjectZlib9", "json_gzip_save", ""),
    ("project open vs json+gzip", "BM_OpenProject", "json_gzip_open", ">= 3"),
    ("project open via a JSON tree (old path)", "BM_OpenProjectThroughTree", "json_gzip_open", ""),
    ("CSV 50,000 rows, text, vs pandas dtype=str", "BM_ImportCsv/50000", "pandas_csv_text_50000", ">= 3"),
    ("CSV 200,000 rows, text, vs pandas dtype=str", "BM_ImportCsv/200000", "pandas_csv_text_200000", ">= 3"),
    ("CSV 50,000 rows, typed, vs pandas", "BM_ImportCsvTyped/50000", "pandas_csv_typed_50000", ">= 3"),
    ("CSV 200,000 rows, typed, vs pandas", "BM_ImportCsvTyped/200000", "pandas_csv_typed_200000", ">= 3"),
    ("seven-model comparison, 24 points, vs scipy", "BM_SevenFits", "scipy_seven_fits", ">= 50"),
]
print("%-48s %12s %12s %8s  %s" % ("task", "ours (ms)", "python (ms)", "ratio", "target"))
for label, o, p, target in rows:
    if o in ours and p in py:
        print("%-48s %12.2f %12.2f %8.2f  %s" % (label, ours[o] * 1e3, py[p] * 1e3, py[p] / ours[o], target))
    else:
        print("%-48s %12s %12s %8s  %s" % (label, "-", "-", "-", target))
ok = int(open(os.path.join(work, "ours_xlsx.kb")).read().split()[-1])
pk = int(open(os.path.join(work, "python_xlsx.kb")).read().split()[-1])
print("%-48s %12.1f %12.1f %8.2f  %s" % ("xlsx 200,000 rows peak memory (MB), ours/pandas", ok / 1024, pk / 1024, ok / pk, "<= 1"))
PYEOF
