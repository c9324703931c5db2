#!/usr/bin/python3
"""Reads .docx files with python-docx (an independent reader) and prints one
JSON object per file: the headings (style name and text), every table's cell
texts (a cell spanning columns repeats, as python-docx reports it) and the
footnote texts (python-docx has no footnote API: the footnotes part's XML;
the space the writer puts after the note mark trimmed)."""
import json
import sys

import docx
from docx.oxml.ns import qn
from lxml import etree

out = {}
for path in sys.argv[1:]:
    d = docx.Document(path)
    notes = []
    for rel in d.part.rels.values():
        if rel.reltype.endswith("/footnotes"):
            root = etree.fromstring(rel.target_part.blob)
            for fn in root.iter(qn("w:footnote")):
                if fn.get(qn("w:type")) in ("separator", "continuationSeparator"):
                    continue
                notes.append("".join(t.text or "" for t in fn.iter(qn("w:t"))).strip())
    out[path] = {
        "headings": [[p.style.name, p.text] for p in d.paragraphs
                     if p.style is not None and p.style.name.startswith("Heading")],
        "tables": [[[c.text for c in r.cells] for r in t.rows] for t in d.tables],
        "footnotes": notes,
    }
print(json.dumps(out, ensure_ascii=False))
