#!/usr/bin/python3
"""The peers of the generation benchmark, building the same content from the
same JSON request: python-docx for a DocSpec, openpyxl for an XlsSpec.

  generation_peers.py doc SPEC.json OUT.docx
  generation_peers.py xls SPEC.json OUT.xlsx [--write-only]

Prints the warm time (after imports and reading the JSON) in milliseconds."""
import json
import sys
import time

kind, spec_path, out_path = sys.argv[1:4]
write_only = "--write-only" in sys.argv[4:]
with open(spec_path, encoding="utf-8") as f:
    spec = json.load(f)

if kind == "doc":
    import docx
    from docx.shared import Pt

    start = time.perf_counter()
    d = docx.Document()
    d.core_properties.title = spec.get("title", "")
    d.core_properties.author = spec.get("author", "")
    for e in spec["elements"]:
        t = e["type"]
        if t == "heading":
            d.add_heading(e.get("text", ""), level=min(max(e.get("level", 1), 1), 6))
        elif t == "paragraph":
            p = d.add_paragraph()
            if e.get("spaceAfter"):
                p.paragraph_format.space_after = Pt(e["spaceAfter"])
            for r in e.get("runs", []):
                run = p.add_run(r["text"])
                run.bold = r.get("bold") or None
                run.italic = r.get("italic") or None
        elif t == "list":
            style = "List Number" if e.get("ordered") else "List Bullet"
            for item in e["items"]:
                d.add_paragraph(item, style=style)
        elif t == "table":
            rows = e["rows"]
            table = d.add_table(rows=len(rows), cols=max(len(r) for r in rows))
            table.style = "Table Grid"
            for i, row in enumerate(rows):
                cells = table.rows[i].cells
                for j, v in enumerate(row):
                    cells[j].text = v
                    if i == 0:
                        cells[j].paragraphs[0].runs[0].bold = True
    d.save(out_path)
elif kind == "xls":
    import openpyxl
    from openpyxl.styles import Font, PatternFill

    start = time.perf_counter()
    wb = openpyxl.Workbook(write_only=write_only)
    bold, fill = Font(bold=True), PatternFill("solid", fgColor="FFEEEEEE")
    for i, s in enumerate(spec["sheets"]):
        ws = (wb.create_sheet(s["name"]) if write_only else
              (wb.active if i == 0 else wb.create_sheet(s["name"])))
        if not write_only and i == 0:
            ws.title = s["name"]
        for col, width in s.get("colWidths", {}).items():
            ws.column_dimensions[col].width = width
        if s.get("freeze"):
            ws.freeze_panes = s["freeze"]
        if write_only:
            from openpyxl.cell import WriteOnlyCell
            header = []
            for h in s["headers"]:
                c = WriteOnlyCell(ws, value=h)
                c.font, c.fill = bold, fill
                header.append(c)
            ws.append(header)
            for row in s["rows"]:
                ws.append(row)
        else:
            for j, h in enumerate(s["headers"]):
                c = ws.cell(row=1, column=j + 1, value=h)
                c.font, c.fill = bold, fill
            for r, row in enumerate(s["rows"]):
                for k, v in enumerate(row):
                    ws.cell(row=r + 2, column=k + 1, value=v)
    wb.save(out_path)
else:
    sys.exit("unknown kind " + kind)
print(f"{(time.perf_counter() - start) * 1000:.1f}")
