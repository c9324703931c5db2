#!/usr/bin/env bash
# /api/lib/ppt/create beside pptxgenjs building the same 200-slide deck
# (themes, cards, KPI cards, pills, code blocks, notes) from the same JSON
# request, in one run, both ways:
#   whole process: curl posting to the running API server (decode, build,
#     answer) against `node deck_pptxgenjs.mjs` (interpreter, import, build,
#     write the file);
#   library: our in-process decode + build + zip (Google Benchmark median)
#     against pptxgenjs's warm build + write to memory (median of 5, inside
#     Node after its import).
# Usage: bench/deck_vs_pptxgenjs.sh   (after scripts/build; pptxgenjs is a
# dev dependency in frontend/)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target deck_bench http_serve_bench > /dev/null
bin=build/bench/deck_bench
work=$(mktemp -d)
pid=""
cleanup() { [[ -n "$pid" ]] && kill "$pid" 2> /dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

"$bin" --emit-ppt "$work/ppt.json"

mkfifo "$work/in"
build/bench/http_serve_bench < "$work/in" > "$work/port" 2> "$work/server.log" &
pid=$!
exec 3> "$work/in"
for _ in $(seq 50); do [[ -s "$work/port" ]] && break; sleep 0.1; done
port=$(head -1 "$work/port")

best() {  # best of 3 wall-clock milliseconds of a command
  local b=""
  for _ in 1 2 3; do
    local s e t
    s=$(date +%s%N); "$@" > /dev/null; e=$(date +%s%N)
    t=$(( (e - s) / 1000000 ))
    [[ -z "$b" || $t -lt $b ]] && b=$t
  done
  echo "$b"
}
post() {  # body file, output file; fails on a non-200 answer
  local code
  code=$(curl -s -o "$2" -w '%{http_code}' -H 'Content-Type: application/json' \
    --data-binary "@$1" "http://127.0.0.1:$port/api/lib/ppt/create")
  [[ "$code" == 200 ]]
}
py=/usr/bin/python3
median() {
  "$bin" --benchmark_filter="$1" --benchmark_format=json --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2> /dev/null | $py -c '
import json,sys
r=json.load(sys.stdin)["benchmarks"]
print(round([b["real_time"] for b in r if b.get("aggregate_name")=="median"][0], 1))'
}

echo "== PptSpec, 200 slides, $(stat -c %s "$work/ppt.json") bytes of JSON"
post "$work/ppt.json" "$work/ours.pptx"
ours_proc=$(best post "$work/ppt.json" "$work/ours.pptx")
peer_proc=$(best node bench/deck_pptxgenjs.mjs "$work/ppt.json" "$work/peer.pptx")
ours_lib=$(median BM_PptCreate)
peer_lib=$(node bench/deck_pptxgenjs.mjs "$work/ppt.json" "$work/peer.pptx" --warm 5)
echo "packages: ours $(stat -c %s "$work/ours.pptx") bytes, pptxgenjs $(stat -c %s "$work/peer.pptx") bytes"
echo "whole process: /api/lib/ppt/create ${ours_proc} ms, pptxgenjs (node) ${peer_proc} ms," \
  "ratio $($py -c "print(round($peer_proc/max($ours_proc,1), 1))")x"
echo "library: decode+build+zip ${ours_lib} ms, pptxgenjs warm build+write ${peer_lib} ms," \
  "ratio $($py -c "print(round($peer_lib/$ours_lib, 1))")x"
