#!/usr/bin/env bash
# Makes one large .docx with pandoc: sections of a heading, paragraphs with a
# footnote, bold and italic runs, two lists, a six-row table, an inline and a
# display formula and a picture (8 distinct 160 x 90 pictures). The text is
# random but the same on every run.
#   bench/make_big_docx.sh PAGES            about PAGES pages as LibreOffice lays them out
#   bench/make_big_docx.sh --sections N     exactly N sections
# Writes into a fresh temporary folder and prints the package's path.
set -euo pipefail
# Sections per page, measured with LibreOffice on A4 (bench/README.md).
PER_PAGE=0.46
if [[ "${1:-}" == --sections ]]; then
  sections=${2:?sections}
else
  pages=${1:?pages}
  sections=$(/usr/bin/python3 -c "import sys; print(max(1, round(int(sys.argv[1]) * float(sys.argv[2]))))" "$pages" "$PER_PAGE")
fi
dir=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-bigdocx.XXXXXX")

/usr/bin/python3 - "$dir" "$sections" <<'PY'
import struct, sys, zlib, random
out, n = sys.argv[1], int(sys.argv[2])
random.seed(7)
def png(path, w, h, seed):
    rnd = random.Random(seed)
    rows = b"".join(b"\x00" + bytes(rnd.randrange(256) for _ in range(w * 3)) for _ in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    open(path, "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                           + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
for i in range(8):
    png(f"{out}/pic{i}.png", 160, 90, i)
words = "survey field report district total sample north south river bridge county harvest weather season".split()
def sentence():
    return " ".join(random.choice(words) for _ in range(random.randint(8, 18))).capitalize() + "."
with open(f"{out}/big.md", "w") as f:
    f.write("---\ntitle: Benchmark Report\nauthor: Bench\n---\n\n")
    for s in range(n):
        f.write(f"# Section {s + 1}\n\n")
        for p in range(4):
            f.write(" ".join(sentence() for _ in range(6)) + (f"[^n{s}]" if p == 0 else "") + " **bold** *italic*\n\n")
        f.write(f"[^n{s}]: Note for section {s + 1}.\n\n")
        f.write("1. first\n2. second\n3. third\n\n- alpha\n- beta\n\n")
        f.write("| Name | Count | Note |\n|---|---:|---|\n")
        for r in range(6):
            f.write(f"| row {r} | {random.randint(1, 999)} | {sentence()} |\n")
        f.write(f"\nInline $x_{{{s}}}^2 + \\alpha$ and display:\n\n$$\\sum_{{i=1}}^{{n}} \\frac{{a_i}}{{{s + 1}}}$$\n\n")
        f.write(f"![Picture {s}](pic{s % 8}.png){{width=3in}}\n\n")
PY
(cd "$dir" && pandoc -f markdown -t docx -o big.docx big.md)
echo "$dir/big.docx"
