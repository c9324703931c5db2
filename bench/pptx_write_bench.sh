#!/usr/bin/env bash
# Saves the large deck of bench/make_deck.sh (200 slides made by LibreOffice,
# read by our reader, then turned into the save request the page sends) with
# our writer, and has LibreOffice write the same deck as .pptx, in the same
# run; prints the ratios two ways:
#   whole process: build/bench/pptx_write_bench --save (start, decode the
#                  request, write the package) against one
#                  `soffice --headless --convert-to pptx` of the deck;
#   warm work:     our writer in process (Google Benchmark mean, package in
#                  memory) against soffice's conversion less a one-slide
#                  conversion (its start-up and fixed costs).
#   bench/pptx_write_bench.sh [slides]     (default 200)
set -euo pipefail
cd "$(dirname "$0")/.."
slides=${1:-200}
dir=/tmp/quillmere-bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/lo"
. bench/lib.sh

bench/make_deck.sh "$slides"
cmake --build build --target pptx_write_bench > /dev/null 2>&1
build/bench/pptx_write_bench --request "$dir/big.pptx" > "$dir/big-request.json"
build/bench/pptx_write_bench --request "$dir/one.pptx" > "$work/one-request.json"

ours_proc=$(best 5 build/bench/pptx_write_bench --save "$dir/big-request.json" "$work/ours.pptx")
ours_lib=$(QM_PPTX_WRITE_REQUEST="$dir/big-request.json" build/bench/pptx_write_bench --benchmark_format=json 2>/dev/null \
  | /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"])')

office_cmd=(env HOME="$work/home" soffice --headless --norestore -env:UserInstallation="file://$work/profile")
"${office_cmd[@]}" --convert-to pptx --outdir "$work/warm" "$dir/one.pptx" > /dev/null 2>&1  # profile built before timing
lo_big=$(best 3 "${office_cmd[@]}" --convert-to pptx --outdir "$work/lo" "$dir/big.pptx")
lo_one=$(best 3 "${office_cmd[@]}" --convert-to pptx --outdir "$work/lo" "$dir/one.pptx")

/usr/bin/python3 - "$ours_proc" "$ours_lib" "$lo_big" "$lo_one" "$(du -k "$work/ours.pptx" | cut -f1)" <<'PY'
import sys
proc, lib, big, one = map(float, sys.argv[1:5])
print(f"package written: {sys.argv[5]} KB")
print(f"whole process: quillmere pptx_write_bench --save {proc:.1f} ms, soffice --convert-to pptx {big:.0f} ms,"
      f" ratio {big / proc:.1f}x")
print(f"warm work: quillmere writer {lib:.1f} ms, soffice big - one-slide {big - one:.0f} ms"
      f" ({big:.0f} - {one:.0f}), ratio {(big - one) / lib:.1f}x")
PY
