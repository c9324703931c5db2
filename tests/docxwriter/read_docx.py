#!/usr/bin/python3
"""Reads .docx files with python-docx (an independent reader) and prints one
JSON object per file: paragraphs with their style names, tables with their
cell texts (merged cells repeat, as python-docx reports them), sections and
core properties."""
import json
import sys

import docx


def table_json(t):
    rows = []
    for r in t.rows:
        rows.append([c.text for c in r.cells])
    # The same underlying cell at two grid positions means a merge.
    merges = 0
    for ri, r in enumerate(t.rows):
        cells = r.cells
        for ci, c in enumerate(cells):
            if ri > 0 and ci < len(t.rows[ri - 1].cells) and t.rows[ri - 1].cells[ci]._tc is c._tc:
                merges += 1
    first = t.rows[0].cells if len(t.rows) else []
    header_bold = [all(r.bold for p in c.paragraphs for r in p.runs) for c in first]
    return {"rows": rows, "verticalMerges": merges, "firstRowBold": header_bold}


out = {}
for path in sys.argv[1:]:
    d = docx.Document(path)
    cp = d.core_properties
    out[path] = {
        "paragraphs": [{"text": p.text, "style": p.style.name if p.style is not None else "",
                        "bold": [r.text for r in p.runs if r.bold]} for p in d.paragraphs],
        "tables": [table_json(t) for t in d.tables],
        "sections": [{"width": s.page_width, "height": s.page_height,
                      "orientation": int(s.orientation), "left": s.left_margin, "right": s.right_margin,
                      "top": s.top_margin, "bottom": s.bottom_margin} for s in d.sections],
        "core": {"title": cp.title, "author": cp.author, "subject": cp.subject,
                 "language": cp.language, "created": cp.created.isoformat() if cp.created else ""},
    }
print(json.dumps(out))
