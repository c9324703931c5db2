#!/usr/bin/python3
"""Checks written presentation packages the way a strict consumer would.

Usage: check_package.py FILE.pptx...
Every part well-formed, every part with a content type, every internal
relationship target present, ids unique, colours hexadecimal, sizes and
widths inside the format's ranges, picture bytes matching their extension;
and the presentation's structure: it lists its master, its slides and (with
notes) its notes master; every slide names a layout, every notes slide its
notes master and its slide; the master names its layouts and its theme.
Prints one line per fault and exits 1 when there is any.
"""
import posixpath
import re
import sys
import zipfile

from lxml import etree

NS = {
    "a": "http://schemas.openxmlformats.org/drawingml/2006/main",
    "p": "http://schemas.openxmlformats.org/presentationml/2006/main",
    "ct": "http://schemas.openxmlformats.org/package/2006/content-types",
    "rel": "http://schemas.openxmlformats.org/package/2006/relationships",
}
SIGNATURES = {
    "png": [b"\x89PNG\r\n\x1a\n"],
    "jpeg": [b"\xff\xd8\xff"],
    "jpg": [b"\xff\xd8\xff"],
    "gif": [b"GIF87a", b"GIF89a"],
    "bmp": [b"BM"],
    "tiff": [b"II*\x00", b"MM\x00*"],
    "wmf": [b"\xd7\xcd\xc6\x9a", b"\x01\x00\x09\x00", b"\x02\x00\x09\x00"],
    "svg": [b"<"],
    "webp": [b"RIFF"],
}
HEX6 = re.compile(r"^[0-9A-Fa-f]{6}$")
R_ID = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
CT = "application/vnd.openxmlformats-officedocument."


def rels_of(z, names, part):
    """{id: (type suffix, target part)} of a part's internal relationships."""
    rels_name = posixpath.join(posixpath.dirname(part), "_rels", posixpath.basename(part) + ".rels")
    if rels_name not in names:
        return {}
    out = {}
    for r in etree.fromstring(z.read(rels_name)).findall("rel:Relationship", NS):
        if r.get("TargetMode") == "External":
            continue
        t = r.get("Target")
        full = t.lstrip("/") if t.startswith("/") else posixpath.normpath(posixpath.join(posixpath.dirname(part), t))
        out[r.get("Id")] = (r.get("Type").rsplit("/", 1)[-1], full)
    return out


def check_structure(z, names, overrides):
    faults = []
    by_type = {}
    for part, ct in overrides.items():
        by_type.setdefault(ct, []).append(part.lstrip("/"))
    pres = by_type.get(CT + "presentationml.presentation.main+xml", [])
    if len(pres) != 1:
        return ["%d presentation parts" % len(pres)]
    pres = pres[0]
    root = etree.fromstring(z.read(pres))
    rels = rels_of(z, names, pres)

    def listed(path, kind):
        out = []
        for e in root.findall(path, NS):
            rel = rels.get(e.get(R_ID))
            if rel is None or rel[0] != kind:
                faults.append("%s names %s, not a %s relationship" % (pres, e.get(R_ID), kind))
            else:
                out.append(rel[1])
        return out

    masters = listed("p:sldMasterIdLst/p:sldMasterId", "slideMaster")
    slides = listed("p:sldIdLst/p:sldId", "slide")
    notes_masters = listed("p:notesMasterIdLst/p:notesMasterId", "notesMaster")
    if not masters:
        faults.append("the presentation lists no slide master")
    if sorted(slides) != sorted(by_type.get(CT + "presentationml.slide+xml", [])):
        faults.append("the presentation's slide list differs from the slide parts")
    notes_slides = by_type.get(CT + "presentationml.notesSlide+xml", [])
    if notes_slides and not notes_masters:
        faults.append("notes slides but no notes master listed")
    for m in masters:
        kinds = [k for k, _ in rels_of(z, names, m).values()]
        if "slideLayout" not in kinds or "theme" not in kinds:
            faults.append("master %s does not name a layout and a theme" % m)
    for s in slides:
        kinds = {k: t for k, t in rels_of(z, names, s).values()}
        if "slideLayout" not in kinds:
            faults.append("slide %s names no layout" % s)
        if "notesSlide" in kinds and kinds["notesSlide"] not in notes_slides:
            faults.append("slide %s names a notes part without its content type" % s)
    for n in notes_slides:
        kinds = {k: t for k, t in rels_of(z, names, n).values()}
        if kinds.get("notesMaster") not in notes_masters or kinds.get("slide") not in slides:
            faults.append("notes slide %s does not name its notes master and its slide" % n)
        elif rels_of(z, names, kinds["slide"]) and n not in [t for k, t in rels_of(z, names, kinds["slide"]).values()]:
            faults.append("slide %s does not name its notes slide %s" % (kinds["slide"], n))
    return faults


def check(path):
    faults = []
    z = zipfile.ZipFile(path)
    names = [i.filename for i in z.infolist() if not i.filename.endswith("/")]
    if len(set(names)) != len(names):
        faults.append("duplicate entries")
    if "[Content_Types].xml" not in names:
        return ["no [Content_Types].xml"]
    types = etree.fromstring(z.read("[Content_Types].xml"))
    defaults = {d.get("Extension").lower(): d.get("ContentType") for d in types.findall("ct:Default", NS)}
    overrides = {o.get("PartName"): o.get("ContentType") for o in types.findall("ct:Override", NS)}
    for part in overrides:
        if part.lstrip("/") not in names:
            faults.append("override for a missing part " + part)

    for name in names:
        if name == "[Content_Types].xml":
            continue
        ext = name.rsplit(".", 1)[-1].lower() if "." in name else ""
        if "/" + name not in overrides and ext not in defaults:
            faults.append("no content type: " + name)
        data = z.read(name)
        if name.startswith("ppt/media/"):
            sigs = SIGNATURES.get(ext)
            if ext == "emf":
                ok = len(data) >= 44 and data[:4] == b"\x01\x00\x00\x00" and data[40:44] == b" EMF"
            elif sigs is None:
                ok = ext == "bin"
            else:
                ok = any(data.startswith(s) for s in sigs)
            if not ok:
                faults.append("picture bytes do not match ." + ext + ": " + name)
            continue
        if not (name.endswith(".xml") or name.endswith(".rels")):
            continue
        try:
            root = etree.fromstring(data)
        except etree.XMLSyntaxError as e:
            faults.append("not well-formed: %s: %s" % (name, e))
            continue
        if name.endswith(".rels"):
            source_dir = posixpath.dirname(posixpath.dirname(name))
            ids = [r.get("Id") for r in root.findall("rel:Relationship", NS)]
            if len(set(ids)) != len(ids):
                faults.append("repeated relationship id in " + name)
            for r in root.findall("rel:Relationship", NS):
                if r.get("TargetMode") == "External":
                    continue
                target = r.get("Target")
                full = target.lstrip("/") if target.startswith("/") else posixpath.normpath(posixpath.join(source_dir, target))
                if full not in names:
                    faults.append("relationship %s of %s names a missing part %s" % (r.get("Id"), name, full))
            continue
        shape_ids = [e.get("id") for e in root.iter("{%s}cNvPr" % NS["p"])]
        if len(set(shape_ids)) != len(shape_ids):
            faults.append("repeated shape id in " + name)
        for tree in root.iter("{%s}spTree" % NS["p"]):
            head = [etree.QName(k).localname for k in tree[:2]]
            if head != ["nvGrpSpPr", "grpSpPr"]:
                faults.append("a shape tree in %s starts with %s" % (name, head))
        slide_ids = [e.get("id") for e in root.iter("{%s}sldId" % NS["p"])]
        if len(set(slide_ids)) != len(slide_ids):
            faults.append("repeated slide id in " + name)
        for c in root.iter("{%s}srgbClr" % NS["a"]):
            if not HEX6.match(c.get("val") or ""):
                faults.append("colour %r in %s" % (c.get("val"), name))
        for s in root.iter("{%s}sldSz" % NS["p"]):
            for k in ("cx", "cy"):
                if not 914400 <= int(s.get(k)) <= 51206400:
                    faults.append("slide size %s=%s" % (k, s.get(k)))
        for ln in root.iter("{%s}ln" % NS["a"]):
            if ln.get("w") is not None and not 0 <= int(ln.get("w")) <= 20116800:
                faults.append("line width %s in %s" % (ln.get("w"), name))
        for tag in ("rPr", "endParaRPr", "defRPr"):
            for r in root.iter("{%s}%s" % (NS["a"], tag)):
                if r.get("sz") is not None and not 100 <= int(r.get("sz")) <= 400000:
                    faults.append("run size %s in %s" % (r.get("sz"), name))
    return faults + check_structure(z, names, overrides)


def main():
    bad = 0
    for path in sys.argv[1:]:
        for f in check(path):
            print("%s: %s" % (path, f))
            bad += 1
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
