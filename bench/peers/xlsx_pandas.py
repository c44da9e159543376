"""The peer of xlsx import memory: pandas (openpyxl engine) reading one
workbook once; run under /usr/bin/time -f %M for the peak memory."""
import sys

import pandas as pd

frame = pd.read_excel(sys.argv[1], engine="openpyxl")
print(len(frame))
