#!/usr/bin/python3
"""Reads .xlsx files with openpyxl (an independent reader) and prints one JSON
object per file: per sheet its name, every cell as [value, data type], the
cells whose font is bold with their fill colour, column widths and the
frozen-pane cell; and the pane element of each sheet's XML as written."""
import json
import re
import sys
import warnings
import zipfile

import openpyxl

out = {}
for path in sys.argv[1:]:
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        wb = openpyxl.load_workbook(path)
    sheets = []
    for ws in wb.worksheets:
        cells = {}
        bold = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None:
                    continue
                cells[c.coordinate] = [c.value, c.data_type]
                if c.font is not None and c.font.b:
                    bold[c.coordinate] = [c.fill.fill_type, c.fill.fgColor.rgb]
        widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
        sheets.append({"name": ws.title, "cells": cells, "bold": bold, "widths": widths,
                       "freeze": ws.freeze_panes})
    panes = []
    with zipfile.ZipFile(path) as z:
        for name in sorted(n for n in z.namelist() if re.match(r"xl/worksheets/sheet\d+\.xml$", n)):
            m = re.search(rb"<(?:\w+:)?pane\b[^>]*>", z.read(name))
            panes.append(m.group(0).decode() if m else "")
    out[path] = {"sheets": sheets, "panes": panes, "warnings": [str(w.message) for w in caught]}
print(json.dumps(out, ensure_ascii=False))
