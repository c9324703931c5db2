#!/usr/bin/env bash
# /api/lib/ppt/create beside pptxgenjs building the same 200-slide deck
# (themes, cards, KPI cards, pills, code blocks, notes) from the same JSON
# request, in one run. Each ratio sets warm work beside warm work: our
# in-process decode + build + zip (Google Benchmark median), and curl posting
# to the running API server (decode, build, answer), each against
# pptxgenjs's warm build + write to memory (median of 5, inside Node after its
# import). pptxgenjs's whole process (`node deck_pptxgenjs.mjs`: interpreter,
# import, build, write the file) is printed without a ratio: our side has no
# whole process here.
# Usage: bench/deck_vs_pptxgenjs.sh   (after scripts/build; pptxgenjs is a
# dev dependency in frontend/)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
cmake --build build --target deck_bench http_serve_bench > /dev/null
bin=build/bench/deck_bench
work=$(mktemp -d)
api_pid=""
cleanup() { [[ -n "$api_pid" ]] && kill "$api_pid" 2> /dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

"$bin" --emit-ppt "$work/ppt.json"

start_api_server "$work"

py=/usr/bin/python3

echo "== PptSpec, 200 slides, $(stat -c %s "$work/ppt.json") bytes of JSON"
post_json /api/lib/ppt/create "$work/ppt.json" "$work/ours.pptx"
ours_proc=$(best3 post_json /api/lib/ppt/create "$work/ppt.json" "$work/ours.pptx")
peer_proc=$(best3 node bench/deck_pptxgenjs.mjs "$work/ppt.json" "$work/peer.pptx")
ours_lib=$(bench_median "$bin" BM_PptCreate)
peer_lib=$(node bench/deck_pptxgenjs.mjs "$work/ppt.json" "$work/peer.pptx" --warm 5)
echo "packages: ours $(stat -c %s "$work/ours.pptx") bytes, pptxgenjs $(stat -c %s "$work/peer.pptx") bytes"
echo "library: decode+build+zip ${ours_lib} ms, pptxgenjs warm build+write ${peer_lib} ms," \
  "ratio $($py -c "print(round($peer_lib/$ours_lib, 1))")x"
echo "API call on a running server: /api/lib/ppt/create ${ours_proc} ms, ratio to pptxgenjs warm" \
  "$($py -c "print(round($peer_lib/max($ours_proc,1), 1))")x; pptxgenjs whole process (node) ${peer_proc} ms"
