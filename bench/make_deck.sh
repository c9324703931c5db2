#!/usr/bin/env bash
# Makes the large deck the presentation benchmarks share: 200 slides (title
# and outline placeholders with three items, a rotated rectangle, an ellipse,
# a group of two shapes and a picture each; a gradient background on every
# fifth) as a flat .fodp, which LibreOffice writes as .pptx, with a one-slide
# deck beside it. Nothing is committed.
#   bench/make_deck.sh [slides]     (default 200) -> /tmp/quillmere-bench/{big,one}.pptx
set -euo pipefail
cd "$(dirname "$0")/.."
slides=${1:-200}
dir=/tmp/quillmere-bench
mkdir -p "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

/usr/bin/python3 - "$dir" "$slides" <<'PY'
import base64, random, struct, sys, zlib
out, n = sys.argv[1], int(sys.argv[2])
random.seed(11)
def png(w, h, seed):
    rnd = random.Random(seed)
    rows = b"".join(b"\x00" + bytes(rnd.randrange(256) for _ in range(w * 3)) for _ in range(h))
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) \
        + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b"")
pics = [base64.b64encode(png(64, 36, i)).decode() for i in range(8)]
words = "harbour tide gauge silt basin pier buoy dredging survey north east budget shed crane".split()
def sentence():
    return " ".join(random.choice(words) for _ in range(random.randint(5, 10))).capitalize()
def shape(style, x, y, w, h, text, kind="rectangle"):
    return (f'<draw:custom-shape draw:style-name="{style}" svg:x="{x}cm" svg:y="{y}cm" svg:width="{w}cm" svg:height="{h}cm">'
            f'<text:p>{text}</text:p><draw:enhanced-geometry svg:viewBox="0 0 21600 21600" draw:type="{kind}"/></draw:custom-shape>')
head = open("tests/fixtures/pptx/deck.fodp").read()
head = head[:head.index("<office:body>")]
pages = []
for s in range(n):
    items = "".join(f"<text:list-item><text:p>{sentence()}</text:p></text:list-item>" for _ in range(3))
    pages.append(
        f'<draw:page draw:name="p{s}" draw:style-name="{"dp2" if s % 5 == 0 else "dp1"}" draw:master-page-name="Harbour">'
        f'<draw:frame presentation:style-name="pr1" presentation:class="title" svg:x="1.4cm" svg:y="0.6cm" svg:width="25.2cm" svg:height="2.6cm">'
        f'<draw:text-box><text:p>Slide {s + 1}: {sentence()}</text:p></draw:text-box></draw:frame>'
        f'<draw:frame presentation:style-name="pr3" presentation:class="outline" svg:x="1.4cm" svg:y="3.7cm" svg:width="12cm" svg:height="9cm">'
        f'<draw:text-box><text:list>{items}</text:list></draw:text-box></draw:frame>'
        + (f'<draw:custom-shape draw:style-name="gr1" svg:width="4cm" svg:height="2cm" draw:transform="rotate (0.2) translate (15cm 4cm)">'
           f'<text:p>{sentence()}</text:p><draw:enhanced-geometry svg:viewBox="0 0 21600 21600" draw:type="rectangle"/></draw:custom-shape>')
        + shape("gr2", 20, 4, 4, 2, sentence(), "ellipse")
        + "<draw:g>" + shape("gr1", 15, 7, 4, 2, "A") + shape("gr2", 20, 7, 4, 2, "B") + "</draw:g>"
        + f'<draw:frame svg:x="15cm" svg:y="10cm" svg:width="6.4cm" svg:height="3.6cm"><draw:image>'
          f'<office:binary-data>{pics[s % 8]}</office:binary-data></draw:image></draw:frame>'
        + "</draw:page>")
body = "<office:body><office:presentation>" + "".join(pages) + "</office:presentation></office:body></office:document>\n"
open(f"{out}/big.fodp", "w").write(head + body)
one = head + "<office:body><office:presentation>" + pages[0] + "</office:presentation></office:body></office:document>\n"
open(f"{out}/one.fodp", "w").write(one)
PY

# The decks: LibreOffice writes the .pptx files we read.
HOME="$work/home" soffice --headless --norestore -env:UserInstallation="file://$work/profile" --convert-to pptx --outdir "$dir" "$dir/big.fodp" "$dir/one.fodp" > /dev/null 2>&1
echo "deck: $dir/big.pptx ($(du -h "$dir/big.pptx" | cut -f1), $slides slides)"
