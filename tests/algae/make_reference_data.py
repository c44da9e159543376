# Builds data/algae_reference_72h.csv: a 72-hour algae growth inhibition
# test laid out as the algae data template makes it (Dose, Replicate No.,
# 0-hours .. 72-hours, cells/mL), six control and three replicates per
# concentration, as OECD 201 recommends. No published raw data set was
# reachable from this workplace, so the data are constructed: daily
# section-by-section growth rates drawn around a control rate of 1.5 /day,
# reduced per concentration, with a fixed seed; biomass rounded to whole
# cells/mL. Every expected value in the tests is computed from the written
# file by algae_oracle.py (scipy), not from these generating numbers.
# Run by hand: python3 make_reference_data.py
import csv, math, random

rng = random.Random(201)
doses = [("Control", 6, 0.0), ("0.32", 3, 0.02), ("1", 3, 0.08), ("3.2", 3, 0.30), ("10", 3, 0.62), ("32", 3, 0.93)]
rows = []
for label, reps, inhibition in doses:
    for r in range(1, reps + 1):
        x = 10000.0
        row = [label, r, 10000]
        for day, base in enumerate((1.42, 1.55, 1.50)):
            mu = base * (1 - inhibition) * (1 + rng.gauss(0, 0.045))
            x *= math.exp(mu)
            row.append(round(x))
        rows.append(row)
with open("data/algae_reference_72h.csv", "w", newline="") as f:
    w = csv.writer(f, lineterminator="\n")
    w.writerow(["Dose", "Replicate No.", "0-hours", "24-hours", "48-hours", "72-hours"])
    w.writerows(rows)
