#!/usr/bin/python3
"""Writes a small workbook whose cells all show one long text: CELLS cells
(20 a row) pointing at one shared string of 32 767 characters (the most a
cell holds), so a file of a few hundred KB asks for CELLS x 32 KB of text in
the model tables. Written with zipfile, as openpyxl writes such texts inline.
    bench/make_long_text_workbook.py OUT.xlsx CELLS
"""
import sys
import zipfile

path, cells = sys.argv[1], int(sys.argv[2])
main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
pkg = "http://schemas.openxmlformats.org/package/2006/relationships"
text = ("long text " * 3277)[:32767]
rows = []
for r in range(0, cells, 20):
    n = r // 20 + 1
    cols = "".join('<c r="%s%d" t="s"><v>0</v></c>' % (chr(65 + c), n) for c in range(min(20, cells - r)))
    rows.append('<row r="%d">%s</row>' % (n, cols))
parts = {
    "[Content_Types].xml":
        '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
        '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
        '</Types>',
    "_rels/.rels": '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
                   'Target="xl/workbook.xml"/></Relationships>' % (pkg, rel),
    "xl/workbook.xml": '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Text" sheetId="1" r:id="rId1"/>'
                       '</sheets></workbook>' % (main, rel),
    "xl/_rels/workbook.xml.rels":
        '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
        '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>' % (pkg, rel, rel),
    "xl/sharedStrings.xml": '<sst xmlns="%s" count="%d" uniqueCount="1"><si><t>%s</t></si></sst>' % (main, cells, text),
    "xl/worksheets/sheet1.xml": '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (main, "".join(rows)),
}
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for name, xml in parts.items():
        z.writestr(name, '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' + xml)
