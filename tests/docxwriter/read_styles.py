#!/usr/bin/python3
"""Reads .docx files with python-docx (an independent reader) and prints one
JSON object per file: each paragraph and character style by style id, with
its name, base and next style, font and paragraph format; and the tracked
changes of the body (w:ins / w:del with author, date and text)."""
import json
import sys

import docx
from docx.oxml.ns import qn


def length(v):
    return None if v is None else int(v)


def style_json(s):
    f = s.font
    out = {
        "name": s.name,
        "type": str(s.type),
        "base": s.base_style.style_id if s.base_style is not None else None,
        "bold": f.bold, "italic": f.italic, "underline": bool(f.underline) if f.underline is not None else None,
        "strike": f.strike, "size": length(f.size), "font": f.name,
        "color": str(f.color.rgb) if f.color.rgb is not None else None,
    }
    if str(s.type).startswith("PARAGRAPH"):
        pf = s.paragraph_format
        nxt = s.element.find(qn("w:next"))
        out.update({
            "next": nxt.get(qn("w:val")) if nxt is not None else None,
            "alignment": str(pf.alignment) if pf.alignment is not None else None,
            "spaceBefore": length(pf.space_before), "spaceAfter": length(pf.space_after),
            "left": length(pf.left_indent), "right": length(pf.right_indent),
            "firstLine": length(pf.first_line_indent),
            "lineSpacing": pf.line_spacing if isinstance(pf.line_spacing, float) else length(pf.line_spacing),
            "keepWithNext": pf.keep_with_next, "keepTogether": pf.keep_together,
            "pageBreakBefore": pf.page_break_before,
        })
    return out


out = {}
for path in sys.argv[1:]:
    d = docx.Document(path)
    styles = {}
    for s in d.styles:
        if str(s.type).startswith(("PARAGRAPH", "CHARACTER")):
            styles[s.style_id] = style_json(s)
    changes = []
    body = d.element.body
    for el in body.iter(qn("w:ins"), qn("w:del")):
        if el.getparent().tag == qn("w:rPr"):
            continue
        kind = "insert" if el.tag == qn("w:ins") else "delete"
        text = "".join(t.text or "" for t in el.iter(qn("w:t"), qn("w:delText")))
        changes.append({"kind": kind, "author": el.get(qn("w:author")), "date": el.get(qn("w:date")), "text": text})
    out[path] = {"styles": styles, "changes": changes}
print(json.dumps(out, ensure_ascii=False))
