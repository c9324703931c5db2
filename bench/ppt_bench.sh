#!/usr/bin/env bash
# Opens one large PowerPoint 97-2003 deck made by LibreOffice (the 200-slide
# flat .fodp of bench/make_deck.sh, saved by LibreOffice as .ppt) with our
# reader and with `soffice --headless --convert-to fodp` of the same .ppt, in
# the same run, and prints the ratios two ways:
#   whole process: build/bench/ppt_bench --dump (read, model JSON to stdout)
#                  against one soffice conversion, start-up included;
#   warm work:     our reader plus the JSON encoder (Google Benchmark mean)
#                  against the same conversion inside a running soffice
#                  (bench/libreoffice_warm.py: load and store timed, best of
#                  3 after a first one), and against soffice's conversion
#                  less a one-slide conversion (its start-up and fixed costs).
#   bench/ppt_bench.sh [slides]     (default 200)
set -euo pipefail
cd "$(dirname "$0")/.."
slides=${1:-200}
dir=/tmp/quillmere-bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"
. bench/lib.sh

bench/make_deck.sh "$slides"
office_cmd=(env HOME="$work/home" soffice --headless --norestore -env:UserInstallation="file://$work/profile")
"${office_cmd[@]}" --convert-to ppt --outdir "$dir" "$dir/big.fodp" "$dir/one.fodp" > /dev/null 2>&1
echo "deck: $dir/big.ppt ($(du -h "$dir/big.ppt" | cut -f1), $slides slides)"

cmake --build build --target ppt_bench > /dev/null 2>&1
ours_proc=$(best 5 sh -c "build/bench/ppt_bench --dump '$dir/big.ppt' > /dev/null")
ours_lib=$(QM_PPT_BENCH_FILE="$dir/big.ppt" build/bench/ppt_bench --benchmark_format=json 2>/dev/null \
  | /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"])')

lo_big=$(best 3 "${office_cmd[@]}" --convert-to fodp --outdir "$work/out" "$dir/big.ppt")
lo_one=$(best 3 "${office_cmd[@]}" --convert-to fodp --outdir "$work/out" "$dir/one.ppt")
cp "$dir/big.ppt" "$work/warm.ppt"
lo_warm=$(bench/libreoffice_warm.py convert "OpenDocument Presentation Flat XML" fodp "$work/warm.ppt" 3 |
  /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["best"])')

/usr/bin/python3 - "$ours_proc" "$ours_lib" "$lo_big" "$lo_one" "$lo_warm" <<'PY'
import sys
proc, lib, big, one, warm = map(float, sys.argv[1:])
print(f"whole process: quillmere ppt_bench --dump {proc:.1f} ms, soffice --convert-to fodp {big:.0f} ms,"
      f" ratio {big / proc:.1f}x")
print(f"warm work: quillmere reader + JSON {lib:.1f} ms, soffice big - one-slide {big - one:.0f} ms"
      f" ({big:.0f} - {one:.0f}), ratio {(big - one) / lib:.1f}x")
print(f"warm work: quillmere reader + JSON {lib:.1f} ms, soffice running (load + store) {warm:.0f} ms,"
      f" ratio {warm / lib:.1f}x")
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
