#!/usr/bin/env bash
# Opens one large deck made by LibreOffice (200 slides generated as a flat
# .fodp: title and outline placeholders, shapes, groups and pictures) with our
# reader and with `soffice --headless --convert-to fodp` of the same .pptx,
# in the same run, and prints the ratios two ways:
#   whole process: build/bench/pptx_bench --dump (read, model JSON to stdout)
#                  against one soffice conversion, start-up included;
#   warm work:     our reader plus the JSON encoder (Google Benchmark mean)
#                  against soffice's conversion less a one-slide conversion
#                  (its start-up and fixed costs).
#   bench/pptx_bench.sh [slides]     (default 200)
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

office() { HOME="$work/home" soffice --headless --norestore -env:UserInstallation="file://$work/profile" "$@" > /dev/null 2>&1; }
# The decks: LibreOffice writes the .pptx files we read.
office --convert-to pptx --outdir "$dir" "$dir/big.fodp" "$dir/one.fodp"
echo "deck: $dir/big.pptx ($(du -h "$dir/big.pptx" | cut -f1), $slides slides)"

best() {  # best wall time in ms of N runs of the command
  /usr/bin/python3 -c '
import subprocess, sys, time
n, cmd = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(n):
    s = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append((time.perf_counter() - s) * 1000)
print(min(times))' "$@"
}
office_cmd=(env HOME="$work/home" soffice --headless --norestore -env:UserInstallation="file://$work/profile")

cmake --build build --target pptx_bench > /dev/null 2>&1
ours_proc=$(best 5 sh -c "build/bench/pptx_bench --dump '$dir/big.pptx' > /dev/null")
ours_lib=$(QM_PPTX_BENCH_FILE="$dir/big.pptx" build/bench/pptx_bench --benchmark_format=json 2>/dev/null \
  | /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"])')

office --convert-to fodp --outdir "$work/warm" "$dir/one.pptx"  # the profile is built before timing
lo_big=$(best 3 "${office_cmd[@]}" --convert-to fodp --outdir "$work/out" "$dir/big.pptx")
lo_one=$(best 3 "${office_cmd[@]}" --convert-to fodp --outdir "$work/out" "$dir/one.pptx")

/usr/bin/python3 - "$ours_proc" "$ours_lib" "$lo_big" "$lo_one" <<'PY'
import sys
proc, lib, big, one = map(float, sys.argv[1:])
print(f"whole process: quillmere pptx_bench --dump {proc:.1f} ms, soffice --convert-to fodp {big:.0f} ms,"
      f" ratio {big / proc:.1f}x")
print(f"warm work: quillmere reader + JSON {lib:.1f} ms, soffice big - one-slide {big - one:.0f} ms"
      f" ({big:.0f} - {one:.0f}), ratio {(big - one) / lib:.1f}x")
PY
