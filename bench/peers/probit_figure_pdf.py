"""The peer of the probit report's figure: matplotlib drawing the same
dose-response figure (fitted probit curve on a log dose axis, the observed
proportions, a legend; 7 x 5 inches) into a PDF in memory.

  raster: the axes rasterised at 300 dpi inside the PDF (as the report's figure is)
  vector: the figure as vector paths

Prints one JSON line: {"name": ..., "seconds": median of the runs}.
"""
import argparse
import io
import json
import math
import statistics
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def figure(raster):
    doses = [10 ** (-0.3 + 1.8 * i / 200) for i in range(201)]
    curve = [0.5 * math.erfc(-(math.log10(d) - 0.66) / 0.25 / math.sqrt(2)) for d in doses]
    fig, ax = plt.subplots(figsize=(7, 5))
    ax.plot(doses, curve, color="red", label="Fitted Probit Curve")
    ax.scatter([1, 2, 4, 8, 16], [0, 0.1, 0.4, 0.8, 1.0], color="black", alpha=0.7, label="Observed Data")
    ax.set_xscale("log")
    ax.set_ylim(-0.05, 1.05)
    ax.set_xlabel("Dose (mg/L)")
    ax.set_ylabel("Proportion Responding")
    ax.set_title("Probit Dose-Response Curve")
    ax.grid(True, linestyle="--", alpha=0.5)
    ax.legend(loc="upper left")
    if raster:
        ax.set_rasterized(True)
    buf = io.BytesIO()
    fig.savefig(buf, format="pdf", dpi=300)
    plt.close(fig)
    return buf.getvalue()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=["raster", "vector"], default="raster")
    ap.add_argument("--runs", type=int, default=10)
    ap.add_argument("--out", help="also write the last PDF here")
    a = ap.parse_args()
    figure(a.mode == "raster")  # warm-up
    times = []
    for _ in range(a.runs):
        t = time.perf_counter()
        pdf = figure(a.mode == "raster")
        times.append(time.perf_counter() - t)
    if a.out:
        with open(a.out, "wb") as f:
            f.write(pdf)
    print(json.dumps({"name": "matplotlib_pdf_" + a.mode, "seconds": statistics.median(times)}))


if __name__ == "__main__":
    main()
