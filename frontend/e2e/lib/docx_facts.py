#!/usr/bin/python3
"""Reads a .docx file with python-docx (an independent reader) and prints, as
JSON, the facts the window test checks: paragraph texts and styles, the first
table cell's column span, the comments, the first section's page and margins
in twips, whether the footer holds a PAGE field, and the core title; the
header and footer texts (default and first page) and whether the first page
has its own.

Under "content", the content a save must keep (the same keys for a flat ODF
file, .fodt, that LibreOffice wrote from a .docx it read, so both readers can
be compared): every link with its text and target (an address, or "#name"
for a place in the document); every list paragraph whose number or bullet
shows as [level, text]; every table's cells as the texts of their
paragraphs, and the tables nested in cells; footnote and endnote texts
(lines joined by "\\n"); where each picture stands ("body", "list" or
"cell"); the formulas (their text, and whether a display formula); and the
text of every paragraph with its formulas in place as "$...$" ("flow").
A .docx also gives "pageBreaks": the flow text that follows each page break.

With --kept ORIGINAL SAVED [LO.fodt], it prints the list of what the saved
.docx lost of the original's content (endnotes count as footnotes after the
footnotes), and what LibreOffice's reading of the saved file (the .fodt it
wrote from it) finds otherwise than python-docx: an empty list when all is
kept."""
import json
import re
import sys

from lxml import etree

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
M = "http://schemas.openxmlformats.org/officeDocument/2006/math"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"


def w(tag):
    return "{%s}%s" % (W, tag)


def docx_run_text(el):
    """The text of runs inside `el`: w:t, tabs as "\\t", breaks as "\\n"."""
    out = []
    for node in el.iter(w("t"), w("tab"), w("br"), w("cr")):
        if node.tag == w("t"):
            out.append(node.text or "")
        elif node.tag == w("tab"):
            # a tab stop of the paragraph properties is no text
            if node.getparent().tag == w("r"):
                out.append("\t")
        elif node.get(w("type")) in (None, "textWrapping"):
            out.append("\n")
    return "".join(out)


def math_text(el):
    return "".join(t.text or "" for t in el.iter("{%s}t" % M))


def docx_content(d):
    body = d.element.body
    rels = d.part.rels

    def inside(el, tag):
        p = el.getparent()
        while p is not None:
            if p.tag == w(tag):
                return True
            p = p.getparent()
        return False

    def is_list_paragraph(p):
        ppr = p.find(w("pPr"))
        if ppr is None:
            return False
        num = ppr.find(w("numPr"))
        if num is not None:
            nid = num.find(w("numId"))
            return nid is None or nid.get(w("val")) != "0"
        style = ppr.find(w("pStyle"))
        return style is not None and style.get(w("val")) == "ListParagraph"

    links = []
    for h in body.iter(w("hyperlink")):
        target = ""
        rid = h.get("{%s}id" % R)
        if rid and rid in rels:
            target = rels[rid].target_ref
        if h.get(w("anchor")):
            target += "#" + h.get(w("anchor"))
        links.append({"text": docx_run_text(h), "target": target})

    # The levels whose number or bullet is blank (a list's further paragraphs, as pandoc writes them).
    blank = set()
    numbering = next((r.target_part for r in rels.values() if r.reltype.endswith("/numbering") and not r.is_external), None)
    if numbering is not None:
        root = etree.fromstring(numbering.blob)
        abstract = {}
        for a in root.iter(w("abstractNum")):
            for lvl in a.iter(w("lvl")):
                text = lvl.find(w("lvlText"))
                fmt = lvl.find(w("numFmt"))
                if (text is not None and not (text.get(w("val")) or "").strip()) or (fmt is not None and fmt.get(w("val")) == "none"):
                    abstract.setdefault(a.get(w("abstractNumId")), set()).add(lvl.get(w("ilvl")))
        for n in root.iter(w("num")):
            ref = n.find(w("abstractNumId"))
            for lvl in abstract.get(ref.get(w("val")) if ref is not None else None, ()):
                blank.add((n.get(w("numId")), lvl))

    items = []
    for p in body.iter(w("p")):
        ppr = p.find(w("pPr"))
        num = ppr.find(w("numPr")) if ppr is not None else None
        if num is None or inside(p, "tc"):
            continue
        nid, lvl = num.find(w("numId")), num.find(w("ilvl"))
        if nid is None or nid.get(w("val")) == "0":
            continue
        level = lvl.get(w("val")) if lvl is not None else "0"
        if (nid.get(w("val")), level) in blank:
            continue
        items.append([int(level), docx_run_text(p)])

    def table(t):
        rows = []
        for tr in t.findall(w("tr")):
            rows.append([[docx_run_text(p) for p in tc.findall(w("p"))] for tc in tr.findall(w("tc"))])
        return rows

    tables = [table(t) for t in body.findall(w("tbl"))]
    nested = sum(1 for t in body.iter(w("tbl")) if inside(t, "tc"))

    def notes(kind):
        out = []
        for rel in rels.values():
            if rel.reltype.endswith("/" + kind + "s") and not rel.is_external:
                root = etree.fromstring(rel.target_part.blob)
                for n in root.iter(w(kind)):
                    if n.get(w("type")) in ("separator", "continuationSeparator", "continuationNotice"):
                        continue
                    out.append("\n".join(docx_run_text(p) for p in n.findall(w("p"))).strip())
        return out

    pictures = []
    for blip in body.iter("{%s}blip" % A):
        p = blip.getparent()
        while p is not None and p.tag != w("p"):
            p = p.getparent()
        pictures.append("cell" if inside(blip, "tc") else "list" if p is not None and is_list_paragraph(p) else "body")

    formulas = [{"text": math_text(m), "display": m.getparent().tag == "{%s}oMathPara" % M}
                for m in body.iter("{%s}oMath" % M)]

    def with_formulas(p):
        parts = []
        for node in p.iter(w("r"), "{%s}oMath" % M):
            if node.tag == "{%s}oMath" % M:
                parts.append("$" + math_text(node) + "$")
            elif not any(a.tag == "{%s}oMath" % M for a in node.iterancestors()):
                parts.append(docx_run_text(node))
        return "".join(parts)

    flow = []
    page_breaks = []
    broken = False
    for p in body.iter(w("p")):
        ppr = p.find(w("pPr"))
        if ppr is not None and ppr.find(w("pageBreakBefore")) is not None:
            broken = True
        text = with_formulas(p)
        if text.strip():
            flow.append(text)
            if broken:
                page_breaks.append(text)
                broken = False
        if any(b.get(w("type")) == "page" for b in p.iter(w("br"))):
            broken = True

    return {"links": links, "listItems": items, "tables": tables, "nestedTables": nested,
            "footnotes": notes("footnote"), "endnotes": notes("endnote"), "pictures": pictures,
            "formulas": formulas, "flow": flow, "pageBreaks": page_breaks}


# --- flat ODF (LibreOffice's reading of a .docx) ---------------------------------

NS = {"text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
      "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
      "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
      "xlink": "http://www.w3.org/1999/xlink",
      "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
      "mml": "http://www.w3.org/1998/Math/MathML"}


def q(prefix, tag):
    return "{%s}%s" % (NS[prefix], tag)


def odf_math_text(frame):
    out = []
    for node in frame.iter():
        if not isinstance(node.tag, str) or not node.tag.startswith("{%s}" % NS["mml"]):
            continue
        local = node.tag.split("}")[1]
        if local in ("mi", "mn", "mo", "mtext") and node.text:
            out.append(node.text.strip())
    return "".join(out)


def is_formula(frame):
    obj = frame.find(q("draw", "object"))
    return obj is not None and any(isinstance(n.tag, str) and n.tag.endswith("}math") for n in obj.iter())


def odf_text(el, formulas=False):
    """The text of a paragraph: spaces, tabs and line breaks as characters;
    notes left out; with `formulas`, each formula as "$...$"."""
    out = []

    def walk(node):
        tag = node.tag
        if tag == q("text", "note"):
            pass
        elif tag == q("text", "s"):
            out.append(" " * int(node.get(q("text", "c"), "1")))
        elif tag == q("text", "tab"):
            out.append("\t")
        elif tag == q("text", "line-break"):
            out.append("\n")
        elif tag == q("draw", "frame"):
            if formulas and is_formula(node):
                out.append("$" + odf_math_text(node) + "$")
        else:
            if node.text:
                out.append(node.text)
            for child in node:
                walk(child)
        if node is not el and node.tail:
            out.append(node.tail)

    walk(el)
    return "".join(out)


def odf_content(path):
    root = etree.parse(path).getroot()
    body = root.find(q("office", "body")).find(q("office", "text"))

    def inside(el, tag):
        return any(a.tag == tag for a in el.iterancestors())

    links = [{"text": odf_text(a), "target": a.get(q("xlink", "href"))} for a in body.iter(q("text", "a"))]
    items = []
    for it in body.iter(q("text", "list-item")):
        p = it.find(q("text", "p"))
        if p is None or inside(it, q("table", "table-cell")):
            continue
        depth = sum(1 for a in it.iterancestors() if a.tag == q("text", "list")) - 1
        items.append([depth, odf_text(p)])

    def table(t):
        rows = []
        for tr in t.iter(q("table", "table-row")):
            if tr.getparent() is not t and tr.getparent().getparent() is not t:
                continue
            rows.append([[odf_text(p) for p in tc.findall(q("text", "p"))] for tc in tr.findall(q("table", "table-cell"))])
        return rows

    tables = [table(t) for t in body.findall(q("table", "table"))]
    nested = sum(1 for t in body.iter(q("table", "table")) if inside(t, q("table", "table-cell")))

    def notes(kind):
        return ["\n".join(odf_text(p) for p in n.find(q("text", "note-body")).findall(q("text", "p"))).strip()
                for n in body.iter(q("text", "note")) if n.get(q("text", "note-class")) == kind]

    pictures, formulas = [], []
    for f in body.iter(q("draw", "frame")):
        if is_formula(f):
            math = f.find(q("draw", "object")).find("{%s}math" % NS["mml"])
            formulas.append({"text": odf_math_text(f), "display": math is not None and math.get("display") == "block"})
        elif f.find(q("draw", "image")) is not None:
            pictures.append("cell" if inside(f, q("table", "table-cell")) else
                            "list" if inside(f, q("text", "list-item")) else "body")
    flow = []
    for p in body.iter(q("text", "p"), q("text", "h")):
        if inside(p, q("text", "note")):
            continue
        text = odf_text(p, formulas=True)
        if text.strip():
            flow.append(text)
    return {"links": links, "listItems": items, "tables": tables, "nestedTables": nested,
            "footnotes": notes("footnote"), "endnotes": notes("endnote"), "pictures": pictures,
            "formulas": formulas, "flow": flow}


def window_facts(path):
    import docx
    EMU_PER_TWIP = 635
    d = docx.Document(path)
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
    return {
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
        "content": docx_content(d),
    }


def kept(original, saved, read_by_lo=None):
    """What `saved` (a .docx written from `original`) lost, and where
    LibreOffice's reading of it (`read_by_lo`, a .fodt) differs."""
    import docx
    was = docx_content(docx.Document(original))
    got = docx_content(docx.Document(saved))
    lost = []

    def same(key, a, b, who):
        if a != b:
            lost.append({"key": key, "by": who, "want": a, "got": b})

    for key in ("links", "listItems", "tables", "nestedTables", "pictures", "formulas"):
        same(key, was[key], got[key], "python-docx")
    same("footnotes", was["footnotes"] + was["endnotes"], got["footnotes"], "python-docx")
    same("endnotes", [], got["endnotes"], "python-docx")
    same("flow", "".join(was["flow"]), "".join(got["flow"]), "python-docx")
    if read_by_lo:
        lo = odf_content(read_by_lo)
        for key in ("links", "listItems", "tables", "nestedTables", "footnotes", "endnotes"):
            same(key, got[key], lo[key], "LibreOffice")
        same("pictures", len(got["pictures"]), len(lo["pictures"]), "LibreOffice")
        same("formulas", [f["text"] for f in got["formulas"]], [f["text"] for f in lo["formulas"]], "LibreOffice")
        same("flow", "".join(got["flow"]), "".join(lo["flow"]), "LibreOffice")
    return lost


if __name__ == "__main__":
    if sys.argv[1] == "--kept":
        print(json.dumps(kept(*sys.argv[2:5]), ensure_ascii=False))
    else:
        path = sys.argv[1]
        print(json.dumps({"content": odf_content(path)} if path.endswith(".fodt") else window_facts(path), ensure_ascii=False))
