#!/bin/sh
# Pairs the program's benchmarks with the equivalent Python (and R) scripts
# on the same data and prints the ratios (peer's time / ours; for memory
# ours / the peer's). Run by hand after `make bench`:
#
#   sh bench/pair_with_python.sh [build-dir] [rounds]
#
# Needs /usr/bin/python3 with matplotlib, pandas, openpyxl, scipy and
# statsmodels (Debian: python3-matplotlib python3-pandas python3-openpyxl
# python3-scipy python3-statsmodels) and /usr/bin/time; the Dunnett row also
# needs Rscript with multcomp (r-base-core r-cran-multcomp) and is left out
# without it.
# Times are medians of in-process runs on both sides (Google Benchmark
# repetitions here, time.perf_counter loops there), so interpreter start-up
# and imports are not counted against the peers. Each task runs ours and then
# its peer straight after, and the whole list is gone through `rounds` times
# (default 3), so both sides of a ratio meet the same machine load; the table
# gives each task's median ratio over the rounds with its lowest and highest.
# Peak memory is the whole process's maximum resident set (/usr/bin/time -f
# %M) reading one workbook, measured once.
set -eu

BUILD=${1:-build}
ROUNDS=${2:-3}
HERE=$(cd "$(dirname "$0")" && pwd)
PY=/usr/bin/python3
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT INT TERM
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

for b in point/bench_probit_report point/bench_probit_fit shell/project/bench_project_file sheet/io/bench_sheet_io \
         engine/bench_engine_models engine/bench_engine_statistics; do
    [ -x "$BUILD/bench/$b" ] || { echo "missing $BUILD/bench/$b: build with -DOSTRIVAN_BENCH=ON (make bench)" >&2; exit 2; }
done
HAVE_R=no
if command -v Rscript >/dev/null 2>&1 && Rscript -e 'suppressPackageStartupMessages(library(multcomp))' >/dev/null 2>&1; then
    HAVE_R=yes
fi

# Google Benchmark: the median of five repetitions; one JSON file per run.
ours() {  # round program filter name
    "$BUILD/bench/$2" --benchmark_filter="$3" --benchmark_repetitions=5 \
        --benchmark_report_aggregates_only=true --benchmark_out_format=json \
        --benchmark_out="$WORK/ours.$1.$4.json" >/dev/null 2>&1
}
peer() {  # round command...: JSON lines appended to the round's peer file
    r=$1
    shift
    "$@" >>"$WORK/peer.$r.jsonl"
}

echo "shared data in $WORK ..."
"$BUILD/bench/sheet/io/bench_sheet_io" --write-data "$WORK/data"

r=1
while [ "$r" -le "$ROUNDS" ]; do
    echo "round $r of $ROUNDS ..."
    ours "$r" point/bench_probit_report 'BM_ProbitReportPdf|BM_FigureIntoPdf' probit
    peer "$r" $PY "$HERE/peers/probit_figure_pdf.py" --mode raster
    peer "$r" $PY "$HERE/peers/probit_figure_pdf.py" --mode vector
    ours "$r" shell/project/bench_project_file 'BM_SaveProject|BM_OpenProject' project
    peer "$r" $PY "$HERE/peers/project_json_gzip.py"
    OSTRIVAN_BENCH_DATA="$WORK/data" ours "$r" sheet/io/bench_sheet_io 'BM_ImportCsv(Typed)?/' csv
    peer "$r" $PY "$HERE/peers/csv_pandas.py" --dir "$WORK/data"
    ours "$r" engine/bench_engine_models 'BM_SevenFits$' models
    peer "$r" $PY "$HERE/peers/seven_models_scipy.py"
    ours "$r" point/bench_probit_fit 'BM_ProbitFitWithFiellerLimits' probitfit
    peer "$r" $PY "$HERE/peers/probit_fit_statsmodels.py"
    if [ "$HAVE_R" = yes ]; then
        ours "$r" engine/bench_engine_statistics 'BM_DunnettEightByTen' dunnett
        peer "$r" Rscript "$HERE/peers/dunnett_multcomp.R"
    fi
    r=$((r + 1))
done
/usr/bin/time -f %M -o "$WORK/ours_xlsx.kb" "$BUILD/bench/sheet/io/bench_sheet_io" --read-xlsx "$WORK/data/study_200000.xlsx" >/dev/null
/usr/bin/time -f %M -o "$WORK/python_xlsx.kb" $PY "$HERE/peers/xlsx_pandas.py" "$WORK/data/study_200000.xlsx" >/dev/null

$PY - "$WORK" "$ROUNDS" <<'PYEOF'
import glob, json, os, statistics, sys
work, rounds = sys.argv[1], int(sys.argv[2])
ours = [dict() for _ in range(rounds)]
peers = [dict() for _ in range(rounds)]
for r in range(rounds):
    for path in glob.glob(os.path.join(work, "ours.%d.*.json" % (r + 1))):
        for b in json.load(open(path))["benchmarks"]:
            if b.get("aggregate_name") == "median":
                scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
                ours[r][b["run_name"]] = b["real_time"] * scale
    peer_file = os.path.join(work, "peer.%d.jsonl" % (r + 1))
    if os.path.exists(peer_file):
        for line in open(peer_file):
            p = json.loads(line)
            peers[r][p["name"]] = p["seconds"]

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
    ("probit fit, Fieller limits, vs statsmodels", "BM_ProbitFitWithFiellerLimits", "statsmodels_probit_fieller", ""),
    ("Dunnett 8 x 10 vs R multcomp", "BM_DunnettEightByTen", "multcomp_dunnett_8x10", ""),
]
print("%-46s %10s %10s %8s %15s  %s" % ("task", "ours (ms)", "peer (ms)", "ratio", "lowest-highest", "target"))
for label, o, p, target in rows:
    pairs = [(ours[r][o], peers[r][p]) for r in range(rounds) if o in ours[r] and p in peers[r]]
    if not pairs:
        print("%-46s %10s %10s %8s %15s  %s" % (label, "-", "-", "-", "-", target))
        continue
    ratios = [b / a for a, b in pairs]
    print("%-46s %10.3f %10.2f %8.2f %7.2f-%-7.2f  %s" % (
        label, statistics.median(a for a, _ in pairs) * 1e3, statistics.median(b for _, b in pairs) * 1e3,
        statistics.median(ratios), min(ratios), max(ratios), target))
ok = int(open(os.path.join(work, "ours_xlsx.kb")).read().split()[-1])
pk = int(open(os.path.join(work, "python_xlsx.kb")).read().split()[-1])
print("%-46s %10.1f %10.1f %8.2f %15s  %s" % ("xlsx 200,000 rows peak memory (MB), ours/pandas", ok / 1024, pk / 1024, ok / pk, "", "<= 1"))
print("(%d rounds; load average at the end: %s)" % (rounds, open("/proc/loadavg").read().split()[0]))
PYEOF
