#!/usr/bin/env bash
# Our .docx writer beside LibreOffice writing the same document as .docx
# (soffice --convert-to docx of the package we wrote), in one run. Each ratio
# sets warm work beside warm work: our writer in process (Google Benchmark
# median of 3), and our API call timed end to end (curl posting the model to
# /api/doc/save of a running server; best of 3), each against what a second
# file costs LibreOffice in the same call (two files in one call minus one
# file in one call, best of 3 each). One soffice run, start-up and reading
# included, on a warm profile, is printed too; nothing of ours is a whole
# process started for the job, so it has no ratio.
# Usage: bench/docx_write_vs_soffice.sh   (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
bin=build/bench/docx_write_bench
work=$(mktemp -d)
api_pid=""
trap '[[ -n "$api_pid" ]] && kill "$api_pid" 2> /dev/null; rm -rf "$work"' EXIT
"$bin" --write "$work/large.docx"
"$bin" --model "$work/large.json"
cp "$work/large.docx" "$work/second.docx"
ours=$(bench_median "$bin" BM_RenderDocx)

start_api_server "$work"
api=$(best 3 curl -sf -o "$work/api.docx" -H 'Content-Type: application/json' \
  --data-binary "@$work/large.json" "http://127.0.0.1:$port/api/doc/save")

lo=(env HOME="$work/home" soffice --headless --norestore "-env:UserInstallation=file://$work/profile"
  --convert-to docx --outdir "$work/out")
"${lo[@]}" "$work/large.docx" > /dev/null 2>&1  # builds the profile
one=$(best 3 "${lo[@]}" "$work/large.docx")
two=$(best 3 "${lo[@]}" "$work/large.docx" "$work/second.docx")
size=$(stat -c %s "$work/large.docx")
/usr/bin/python3 - "$ours" "$api" "$one" "$two" "$size" <<'PY'
import sys
ours, api, one, two, size = map(float, sys.argv[1:])
warm = two - one
print(f"package: {size/1e6:.2f} MB")
print(f"library / warm: ours {ours:.1f} ms  soffice {warm:.0f} ms ({two:.0f} - {one:.0f})  ratio {warm/ours:.1f}x")
print(f"API call on a running server / warm: ours {api:.0f} ms  soffice {warm:.0f} ms  ratio {warm/api:.1f}x")
print(f"soffice whole process (one file, start-up included): {one:.0f} ms")
PY
