#!/usr/bin/python3
"""Writes the formula benchmark's workbook with openpyxl (write_only): ROWS
rows of five numbers (A to E) with F = SUM(A:E of its own row), then a row of
column sums under A to F; or, with --values, the same sheet holding the
results as plain numbers, so LibreOffice's time for the formulas alone is the
difference of the two conversions. The numbers are those of the testbed's
formulaWorkbook.
    bench/make_formula_workbook.py OUT.xlsx ROWS [--values]
"""
import sys
import openpyxl

path, rows = sys.argv[1], int(sys.argv[2])
values = '--values' in sys.argv[3:]
wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet('Formulas')
sums = [0.0] * 6
for r in range(rows):
    nums = [((r * 7 + c * 13) % 1000) / 4 for c in range(5)]
    total = sum(nums)
    for c in range(5):
        sums[c] += nums[c]
    sums[5] += total
    ws.append(nums + ([total] if values else [f'=SUM(A{r + 1}:E{r + 1})']))
ws.append(sums if values else [f'=SUM({c}1:{c}{rows})' for c in 'ABCDEF'])
if not values:
    wb.calculation.fullCalcOnLoad = True
wb.save(path)
