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

bench/make_deck.sh "$slides"

office() { HOME="$work/home" soffice --headless --norestore -env:UserInstallation="file://$work/profile" "$@" > /dev/null 2>&1; }

. bench/lib.sh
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
