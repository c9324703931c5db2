#!/usr/bin/python3
"""Reads .xlsx files with openpyxl (an independent reader), once with formulas
and once with cached values (data_only=True), and prints one JSON object per
file: per sheet every cell's value, data type, cached value, number format,
font, fill, border and alignment, the merged areas, data validations, column
widths, frozen-pane cell, picture anchors, the sheet's state, its hidden rows
and hidden column ranges, its tables and print area, the workbook's defined
names, and every warning raised."""
import json
import sys
import warnings

import openpyxl


def plain(v):
    """Dates and times as ISO text, durations as "<seconds>s"."""
    if hasattr(v, "isoformat"):
        return v.isoformat()
    if hasattr(v, "total_seconds"):
        return "%gs" % v.total_seconds()
    return v


def color(c):
    return c.rgb if c is not None and c.type == "rgb" else None


out = {}
for path in sys.argv[1:]:
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        wb = openpyxl.load_workbook(path)
        values = openpyxl.load_workbook(path, data_only=True)
    sheets = []
    for ws in wb.worksheets:
        vs = values[ws.title]
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                if c.value is None and not c.has_style:
                    continue
                v = plain(c.value)
                cached = plain(vs[c.coordinate].value)
                f, b, a = c.font, c.border, c.alignment
                cells[c.coordinate] = {
                    "value": v, "type": c.data_type, "cached": cached, "format": c.number_format,
                    "font": [bool(f.b), bool(f.i), f.u, bool(f.strike), color(f.color), f.sz, f.name],
                    "fill": [c.fill.fill_type, color(c.fill.fgColor)],
                    "border": [b.left.style, color(b.left.color), b.top.style, b.bottom.style, b.right.style],
                    "align": [a.horizontal, a.vertical, bool(a.wrap_text)],
                }
        sheets.append({
            "name": ws.title,
            "cells": cells,
            "merges": sorted(str(r) for r in ws.merged_cells.ranges),
            "validations": [[str(dv.sqref), dv.formula1, bool(dv.allow_blank), dv.type]
                            for dv in ws.data_validations.dataValidation],
            "widths": {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth},
            "freeze": ws.freeze_panes,
            "images": [[im.anchor._from.row, im.anchor._from.col, im.anchor.ext.width // 9525,
                        im.anchor.ext.height // 9525] for im in ws._images],
            "state": ws.sheet_state,
            "hiddenRows": sorted(r for r, d in ws.row_dimensions.items() if d.hidden),
            "hiddenCols": sorted([d.min, d.max] for d in ws.column_dimensions.values() if d.hidden),
            "tables": [[t.name, t.ref, [c.name for c in t.tableColumns]] for t in ws.tables.values()],
            "printArea": ws.print_area,
        })
    names = [[d.name, d.attr_text, d.localSheetId, bool(d.hidden)] for d in wb.defined_names.definedName]
    out[path] = {"sheets": sheets, "names": names, "warnings": [str(w.message) for w in caught]}
print(json.dumps(out, ensure_ascii=False))
