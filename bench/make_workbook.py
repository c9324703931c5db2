#!/usr/bin/python3
"""Writes the benchmarks' generated workbook with openpyxl (write_only): a bold
header row and ROWS rows of COLS columns (default 20) of whole numbers,
decimals, repeated and unique texts and dates.
    bench/make_workbook.py OUT.xlsx ROWS [COLS]
"""
import datetime, random, sys
import openpyxl
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Font
path, rows = sys.argv[1], int(sys.argv[2])
cols = int(sys.argv[3]) if len(sys.argv) > 3 else 20
random.seed(7)
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("Data")
words = "north south east west river bridge county harvest season report total sample".split()
bold = Font(bold=True)
header = []
for c in range(cols):
    cell = WriteOnlyCell(ws, value=f"col{c}")
    cell.font = bold
    header.append(cell)
ws.append(header)
base = datetime.datetime(2020, 1, 1)
for r in range(rows):
    row = []
    for c in range(cols):
        k = c % 5
        if k == 0: v = r * 20 + c
        elif k == 1: v = round(random.random() * 10000, 2)
        elif k == 2: v = random.choice(words) + " " + random.choice(words)
        elif k == 3: v = f"item {r}-{c}"
        else: v = base + datetime.timedelta(days=r % 3000)
        row.append(v)
    ws.append(row)
wb.save(path)
