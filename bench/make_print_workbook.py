#!/usr/bin/python3
"""Writes the print benchmark's workbook with openpyxl: ROWS rows of 10
columns (whole numbers, decimals, amounts, yen amounts, percents, dates,
texts), each with its number format, as OUT/sheet.xlsx, and the same cells as
the spreadsheet editor holds them (display value and format token) as
OUT/sheet.json.
    bench/make_print_workbook.py ROWS OUT
"""
import json
import random
import sys

import openpyxl

rows, out = int(sys.argv[1]), sys.argv[2]
random.seed(11)
words = "north south east west river bridge county harvest season report".split()
wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Data"
cells = {}
codes = [(None, None), ("0.00", "0.00"), ("#,##0.00", "thousands2"), ("\u00a5#,##0.00", "currency"), ("0.00%", "percent2"),
         ("yyyy-mm-dd", "yyyy-mm-dd"), (None, None), ("0", "int"), ("#,##0", "#,##0"), (None, None)]
for r in range(rows):
    for c in range(10):
        code, token = codes[c]
        if c in (0, 7): v = r * 10 + c
        elif c in (1, 2, 3, 8): v = round(random.random() * 100000, 2)
        elif c == 4: v = round(random.random(), 4)
        elif c == 5: v = 40000 + r % 5000
        else: v = random.choice(words) + " " + random.choice(words)
        cell = ws.cell(row=r + 1, column=c + 1, value=v)
        if code: cell.number_format = code
        rec = {"value": str(v)}
        if token: rec["fmt"] = token
        cells[f"{r}-{c}"] = rec
wb.save(out + "/sheet.xlsx")
json.dump([{"name": "Data", "cells": cells}], open(out + "/sheet.json", "w"))
