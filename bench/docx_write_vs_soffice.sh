#!/usr/bin/env bash
# Our .docx writer beside LibreOffice writing the same document as .docx
# (soffice --convert-to docx of the package we wrote), in one run.
# Usage: bench/docx_write_vs_soffice.sh   (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bench/docx_write_bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin" --write "$work/large.docx"
ours=$("$bin" --benchmark_filter=BM_RenderDocx --benchmark_format=json --benchmark_repetitions=3 \
  --benchmark_report_aggregates_only=true | /usr/bin/python3 -c '
import json,sys
r=json.load(sys.stdin)["benchmarks"]
print([b["real_time"] for b in r if b.get("aggregate_name")=="median"][0])')
mkdir -p "$work/out"
# A warm-up conversion so the profile is built before timing.
HOME="$work" soffice --headless --norestore -env:UserInstallation="file://$work/profile" \
  --convert-to docx --outdir "$work/warm" "$work/large.docx" > /dev/null 2>&1
start=$(date +%s.%N)
HOME="$work" soffice --headless --norestore -env:UserInstallation="file://$work/profile" \
  --convert-to docx --outdir "$work/out" "$work/large.docx" > /dev/null 2>&1
end=$(date +%s.%N)
lo=$(/usr/bin/python3 -c "print(($end-$start)*1000)")
size=$(stat -c %s "$work/large.docx")
/usr/bin/python3 - "$ours" "$lo" "$size" <<'PY'
import sys
ours, lo, size = map(float, sys.argv[1:])
print(f"package: {size/1e6:.2f} MB")
print(f"quillmere writer (median of 3): {ours:.1f} ms")
print(f"soffice --convert-to docx (one run, warm profile, includes start-up and reading): {lo:.0f} ms")
print(f"ratio soffice / quillmere: {lo/ours:.1f}x")
PY
