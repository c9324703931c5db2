#!/usr/bin/env bash
# The generation routes beside python-docx, openpyxl and reportlab building the same
# content from the same JSON request, in one run, both ways:
#   whole process: curl posting to the running API server (decode, build,
#     answer) against `python3 generation_peers.py` (interpreter, imports,
#     build, save to a file);
#   library: our in-process decode + build (Google Benchmark median) against
#     the peer's warm build + save (timed inside Python after its imports).
# Usage: bench/generation_vs_python.sh   (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --build build --target generation_bench http_serve_bench > /dev/null
bin=build/bench/generation_bench
work=$(mktemp -d)
pid=""
cleanup() { [[ -n "$pid" ]] && kill "$pid" 2> /dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

"$bin" --emit-doc "$work/doc.json"
"$bin" --emit-xls "$work/xls.json"
"$bin" --emit-pdf "$work/pdf.json"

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
post() {  # route, body file, output file; fails on a non-200 answer
  local code
  code=$(curl -s -o "$3" -w '%{http_code}' -H 'Content-Type: application/json' \
    --data-binary "@$2" "http://127.0.0.1:$port$1")
  [[ "$code" == 200 ]]
}
py=/usr/bin/python3
peers=bench/generation_peers.py
median() {
  "$bin" --benchmark_filter="$1" --benchmark_format=json --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2> /dev/null | $py -c '
import json,sys
r=json.load(sys.stdin)["benchmarks"]
print(round([b["real_time"] for b in r if b.get("aggregate_name")=="median"][0], 1))'
}

echo "== DocSpec, $(stat -c %s "$work/doc.json") bytes of JSON"
post /api/lib/doc/create "$work/doc.json" "$work/ours.docx"
ours_proc=$(best post /api/lib/doc/create "$work/doc.json" "$work/ours.docx")
peer_proc=$(best $py $peers doc "$work/doc.json" "$work/peer.docx")
ours_lib=$(median BM_DocCreate)
peer_lib=$($py $peers doc "$work/doc.json" "$work/peer.docx")
pages=""
if command -v soffice > /dev/null; then
  HOME="$work" soffice --headless --norestore -env:UserInstallation="file://$work/profile" \
    --convert-to pdf --outdir "$work" "$work/ours.docx" > /dev/null 2>&1 || true
  [[ -f "$work/ours.pdf" ]] && pages=$(pdfinfo "$work/ours.pdf" | awk '/^Pages:/ {print $2}')
fi
echo "pages (LibreOffice layout of ours): ${pages:-n/a}"
echo "whole process: /api/lib/doc/create ${ours_proc} ms, python-docx ${peer_proc} ms," \
  "ratio $($py -c "print(round($peer_proc/$ours_proc, 1))")x"
echo "library: decode+build ${ours_lib} ms, python-docx warm build+save ${peer_lib} ms," \
  "ratio $($py -c "print(round($peer_lib/$ours_lib, 1))")x"

echo "== XlsSpec, 50 000 x 10 cells, $(stat -c %s "$work/xls.json") bytes of JSON"
peer_proc=$(best $py $peers xls "$work/xls.json" "$work/peer.xlsx")
peer_wo_proc=$(best $py $peers xls "$work/xls.json" "$work/peer-wo.xlsx" --write-only)
peer_lib=$($py $peers xls "$work/xls.json" "$work/peer.xlsx")
peer_wo_lib=$($py $peers xls "$work/xls.json" "$work/peer-wo.xlsx" --write-only)
echo "openpyxl: whole process ${peer_proc} ms (write-only ${peer_wo_proc} ms); warm ${peer_lib} ms (write-only ${peer_wo_lib} ms)"
if post /api/lib/xls/create "$work/xls.json" "$work/ours.xlsx"; then
  ours_proc=$(best post /api/lib/xls/create "$work/xls.json" "$work/ours.xlsx")
  echo "whole process: /api/lib/xls/create ${ours_proc} ms, ratio to openpyxl $($py -c "print(round($peer_proc/$ours_proc, 1))")x"
else
  echo "/api/lib/xls/create does not build workbooks yet (no workbook library): decode+check only, $(median BM_XlsDecodeAndCheck) ms"
fi

echo "== PdfSpec, $(stat -c %s "$work/pdf.json") bytes of JSON"
post /api/lib/pdf/create "$work/pdf.json" "$work/ours.pdf"
ours_proc=$(best post /api/lib/pdf/create "$work/pdf.json" "$work/ours.pdf")
peer_proc=$(best $py $peers pdf "$work/pdf.json" "$work/peer.pdf")
ours_lib=$(median BM_PdfCreate)
peer_lib=$($py $peers pdf "$work/pdf.json" "$work/peer.pdf")
echo "pages: ours $(pdfinfo "$work/ours.pdf" | awk '/^Pages:/ {print $2}'), reportlab $(pdfinfo "$work/peer.pdf" | awk '/^Pages:/ {print $2}')"
echo "whole process: /api/lib/pdf/create ${ours_proc} ms, reportlab ${peer_proc} ms," \
  "ratio $($py -c "print(round($peer_proc/$ours_proc, 1))")x"
echo "library: decode+layout+write ${ours_lib} ms, reportlab warm build ${peer_lib} ms," \
  "ratio $($py -c "print(round($peer_lib/$ours_lib, 1))")x"
