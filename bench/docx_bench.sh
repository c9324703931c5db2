#!/usr/bin/env bash
# Opens one large .docx made by pandoc (several hundred pages with headings,
# lists, tables, footnotes, formulas and pictures) with our reader and with
# `pandoc -f docx -t json` on the same file, in the same run, two ways:
#   whole process: our API call timed end to end (curl asking a running
#     server's /api/doc/local for the model JSON) against one pandoc run;
#   library call against warm work: our reader plus the model JSON encoder in
#     process (build/bench/docx_bench, Google Benchmark mean) against pandoc's
#     run minus its run on a one-paragraph .docx (its start-up).
#   bench/docx_bench.sh [sections]       (default 400; about one page each)
# With soffice installed it also prints the page count of the package.
# QM_BENCH_MAKE_ONLY=1 stops once the package is made (bench/doc_bench.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
sections=${1:-400}
dir=/tmp/quillmere-bench
mkdir -p "$dir"

# Source: a few pictures, then the sections.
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
echo "package: $dir/big.docx ($(du -h "$dir/big.docx" | cut -f1))"
[[ "${QM_BENCH_MAKE_ONLY:-}" == 1 ]] && exit 0
if command -v soffice > /dev/null; then
  (cd "$dir" && soffice --headless -env:UserInstallation=file://"$dir"/profile --convert-to pdf big.docx > /dev/null 2>&1) \
    && echo "pages: $(pdfinfo "$dir/big.pdf" | awk '/^Pages:/ {print $2}')"
fi

cmake --build build --target docx_bench > /dev/null 2>&1
ours=$(QM_DOCX_BENCH_FILE="$dir/big.docx" build/bench/docx_bench --benchmark_format=json 2>/dev/null \
  | /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"])')

source bench/lib.sh
best=$(best 3 pandoc -f docx -t json -o /dev/null "$dir/big.docx")
printf 'hi\n' | pandoc -f markdown -t docx -o "$dir/tiny.docx"
start=$(best 3 pandoc -f docx -t json -o /dev/null "$dir/tiny.docx")
warm=$(echo "$best - $start" | bc -l)

cmake --build build --target http_serve_bench > /dev/null 2>&1
work=$(mktemp -d)
mkfifo "$work/in"
build/bench/http_serve_bench --readers < "$work/in" > "$work/port" 2> /dev/null &
server_pid=$!
trap 'kill $server_pid 2> /dev/null || true; rm -rf "$work"' EXIT
exec 3> "$work/in"
for _ in $(seq 50); do [[ -s "$work/port" ]] && break; sleep 0.1; done
api=$(best 3 curl -sf -o /dev/null "http://127.0.0.1:$(head -1 "$work/port")/api/doc/local?path=$dir/big.docx")

printf 'whole process:  quillmere %.1f ms (API call)  pandoc %.1f ms  ratio %.1f\n' "$api" "$best" \
  "$(echo "$best / $api" | bc -l)"
printf 'library / warm: quillmere %.1f ms  pandoc %.1f ms (%.1f - %.1f start-up)  ratio %.1f\n' "$ours" "$warm" \
  "$best" "$start" "$(echo "$warm / $ours" | bc -l)"
