#!/usr/bin/python3
"""Reads a .docx file with python-docx (an independent reader) and prints, as
JSON, the facts the window test checks: paragraph texts and styles, the first
table cell's column span, the comments, the first section's page and margins
in twips, whether the footer holds a PAGE field, and the core title; the
header and footer texts (default and first page) and whether the first page
has its own."""
import json
import re
import sys

import docx

EMU_PER_TWIP = 635

d = docx.Document(sys.argv[1])
section = d.sections[0]
twips = lambda v: round(v / EMU_PER_TWIP) if v is not None else None
comments = []
for part in d.part.package.parts:
    if str(part.partname) == "/word/comments.xml":
        xml = part.blob.decode("utf-8")
        for body in re.findall(r"<w:comment\b[^>]*>(.*?)</w:comment>", xml, re.S):
            comments.append("".join(re.findall(r"<w:t(?:\s[^>]*)?>([^<]*)</w:t>", body)))
footer_xml = section.footer._element.xml
table = d.tables[0] if d.tables else None
print(json.dumps({
    "paragraphs": [{"text": p.text, "style": p.style.name if p.style is not None else ""} for p in d.paragraphs],
    "firstCellSpan": table.rows[0].cells[0]._tc.grid_span if table is not None else None,
    "comments": comments,
    "orientation": str(section.orientation),
    "page": [twips(section.page_width), twips(section.page_height)],
    "margins": [twips(section.top_margin), twips(section.right_margin), twips(section.bottom_margin), twips(section.left_margin)],
    "footerHasPageField": bool(re.search(r'w:instr="\s*PAGE\b|<w:instrText[^>]*>\s*PAGE\b', footer_xml)),
    "title": d.core_properties.title,
    "header": section.header.paragraphs[0].text if section.header.paragraphs else "",
    "footerTexts": [p.text for p in section.footer.paragraphs],
    "firstPageHeader": section.first_page_header.paragraphs[0].text if section.first_page_header.paragraphs else "",
    "firstPageFooterTexts": [p.text for p in section.first_page_footer.paragraphs],
    "differentFirstPage": section.different_first_page_header_footer,
}))
