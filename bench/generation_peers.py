#!/usr/bin/python3
"""The peers of the generation benchmark, building the same content from the
same JSON request: python-docx for a DocSpec, openpyxl for an XlsSpec,
reportlab's platypus (Liberation fonts embedded) for a PdfSpec.

  generation_peers.py doc SPEC.json OUT.docx
  generation_peers.py xls SPEC.json OUT.xlsx [--write-only]
  generation_peers.py pdf SPEC.json OUT.pdf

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
elif kind == "pdf":
    from xml.sax.saxutils import escape

    from reportlab.lib.pagesizes import A4
    from reportlab.lib.styles import ParagraphStyle
    from reportlab.pdfbase import pdfmetrics
    from reportlab.pdfbase.ttfonts import TTFont
    from reportlab.platypus import (ListFlowable, PageBreak, Paragraph, Preformatted,
                                    SimpleDocTemplate, Table, TableStyle)

    start = time.perf_counter()
    fonts = "/usr/share/fonts/truetype/liberation2/"
    for name in ("LiberationSerif", "LiberationSans", "LiberationMono"):
        pdfmetrics.registerFont(TTFont(name, fonts + name + "-Regular.ttf"))
    body = ParagraphStyle("body", fontName="LiberationSerif", fontSize=12, leading=18, spaceAfter=4)
    heads = {lvl: ParagraphStyle(f"h{lvl}", fontName="LiberationSans", fontSize=max(28 - 4 * lvl, 10),
                                 leading=max(28 - 4 * lvl, 10) * 1.4, spaceBefore=6) for lvl in range(1, 7)}
    code = ParagraphStyle("code", fontName="LiberationMono", fontSize=10, leading=14, backColor="#F5F5F5")
    story = []
    for e in spec["elements"]:
        t = e["type"]
        if t == "heading":
            story.append(Paragraph(escape(e.get("text", "")), heads[min(max(e.get("level", 1), 1), 6)]))
        elif t == "paragraph":
            story.append(Paragraph(escape(e.get("text", "")), body))
        elif t == "list":
            items = [Paragraph(escape(i), body) for i in e["items"]]
            story.append(ListFlowable(items, bulletType="1" if e.get("ordered") else "bullet",
                                      bulletFontName="LiberationSerif"))
        elif t == "table":
            table = Table(e["rows"])
            table.setStyle(TableStyle([("FONTNAME", (0, 0), (-1, 0), "LiberationSans"),
                                       ("FONTNAME", (0, 1), (-1, -1), "LiberationSerif"),
                                       ("FONTSIZE", (0, 0), (-1, -1), 10),
                                       ("BACKGROUND", (0, 0), (-1, 0), "#F0F0F0"),
                                       ("GRID", (0, 0), (-1, -1), 0.5, "#C8C8C8")]))
            story.append(table)
        elif t == "code":
            story.append(Preformatted(e.get("code", ""), code))
        elif t == "pagebreak":
            story.append(PageBreak())

    def number(canvas, doc):
        canvas.setFont("LiberationSerif", 9)
        canvas.setFillGray(0.5)
        canvas.drawCentredString(A4[0] / 2, 30, f"- {doc.page} -")

    SimpleDocTemplate(out_path, pagesize=A4, leftMargin=50, rightMargin=50, topMargin=50, bottomMargin=50,
                      title=spec.get("title", ""), author=spec.get("author", "")).build(
        story, onFirstPage=number, onLaterPages=number)
else:
    sys.exit("unknown kind " + kind)
print(f"{(time.perf_counter() - start) * 1000:.1f}")
