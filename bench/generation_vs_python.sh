#!/usr/bin/env bash
# The generation routes beside python-docx, openpyxl and reportlab building the same
# content from the same JSON request, in one run. Each ratio sets warm work
# beside warm work: our in-process decode + build (Google Benchmark median),
# and curl posting to the running API server (decode, build, answer), each
# against the peer's warm build + save (timed inside Python after its
# imports). The peer's whole process (`python3 generation_peers.py`:
# interpreter, imports, build, save to a file) is printed without a ratio:
# our side has no whole process here.
# Usage: bench/generation_vs_python.sh [doc|xls|pdf]   (after scripts/build; one section alone when named)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
cmake --build build --target generation_bench http_serve_bench > /dev/null
bin=build/bench/generation_bench
work=$(mktemp -d)
api_pid=""
cleanup() { [[ -n "$api_pid" ]] && kill "$api_pid" 2> /dev/null || true; rm -rf "$work"; }
trap cleanup EXIT

"$bin" --emit-doc "$work/doc.json"
"$bin" --emit-xls "$work/xls.json"
"$bin" --emit-pdf "$work/pdf.json"

start_api_server "$work"

py=/usr/bin/python3
peers=bench/generation_peers.py

only=${1:-}  # "doc", "xls" or "pdf": that section alone
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ -z "$only" || "$only" == doc ]]; then
echo "== DocSpec, $(stat -c %s "$work/doc.json") bytes of JSON"
post_json /api/lib/doc/create "$work/doc.json" "$work/ours.docx"
ours_proc=$(best3 post_json /api/lib/doc/create "$work/doc.json" "$work/ours.docx")
peer_proc=$(best3 $py $peers doc "$work/doc.json" "$work/peer.docx")
ours_lib=$(bench_median "$bin" BM_DocCreate)
peer_lib=$($py $peers doc "$work/doc.json" "$work/peer.docx")
pages=""
if command -v soffice > /dev/null; then
  HOME="$work" soffice --headless --norestore -env:UserInstallation="file://$work/profile" \
    --convert-to pdf --outdir "$work" "$work/ours.docx" > /dev/null 2>&1 || true
  [[ -f "$work/ours.pdf" ]] && pages=$(pdfinfo "$work/ours.pdf" | awk '/^Pages:/ {print $2}')
fi
echo "pages (LibreOffice layout of ours): ${pages:-n/a}"
echo "library: decode+build ${ours_lib} ms, python-docx warm build+save ${peer_lib} ms," \
  "ratio $($py -c "print(round($peer_lib/$ours_lib, 1))")x"
echo "API call on a running server: /api/lib/doc/create ${ours_proc} ms, ratio to python-docx warm" \
  "$($py -c "print(round($peer_lib/$ours_proc, 1))")x; python-docx whole process ${peer_proc} ms"
fi

if [[ -z "$only" || "$only" == xls ]]; then
echo "== XlsSpec, 50 000 x 10 cells, $(stat -c %s "$work/xls.json") bytes of JSON"
peer_proc=$(best3 $py $peers xls "$work/xls.json" "$work/peer.xlsx")
peer_wo_proc=$(best3 $py $peers xls "$work/xls.json" "$work/peer-wo.xlsx" --write-only)
peer_lib=$($py $peers xls "$work/xls.json" "$work/peer.xlsx")
peer_wo_lib=$($py $peers xls "$work/xls.json" "$work/peer-wo.xlsx" --write-only)
echo "openpyxl: whole process ${peer_proc} ms (write-only ${peer_wo_proc} ms); warm ${peer_lib} ms (write-only ${peer_wo_lib} ms)"
if post_json /api/lib/xls/create "$work/xls.json" "$work/ours.xlsx"; then
  ours_proc=$(best3 post_json /api/lib/xls/create "$work/xls.json" "$work/ours.xlsx")
  echo "API call on a running server: /api/lib/xls/create ${ours_proc} ms, ratio to openpyxl warm" \
    "$($py -c "print(round($peer_lib/$ours_proc, 1))")x (write-only $($py -c "print(round($peer_wo_lib/$ours_proc, 1))")x)"
  ours_lib=$(bench_median "$bin" BM_XlsCreate)
  echo "library: decode+build ${ours_lib} ms, ratio to openpyxl warm $($py -c "print(round($peer_lib/$ours_lib, 1))")x" \
    "(write-only $($py -c "print(round($peer_wo_lib/$ours_lib, 1))")x)"
else
  echo "/api/lib/xls/create does not build workbooks yet (no workbook library): decode+check only, $(bench_median "$bin" BM_XlsDecodeAndCheck) ms"
fi
fi

if [[ -z "$only" || "$only" == pdf ]]; then
echo "== PdfSpec, $(stat -c %s "$work/pdf.json") bytes of JSON"
post_json /api/lib/pdf/create "$work/pdf.json" "$work/ours.pdf"
ours_proc=$(best3 post_json /api/lib/pdf/create "$work/pdf.json" "$work/ours.pdf")
peer_proc=$(best3 $py $peers pdf "$work/pdf.json" "$work/peer.pdf")
ours_lib=$(bench_median "$bin" BM_PdfCreate)
peer_lib=$($py $peers pdf "$work/pdf.json" "$work/peer.pdf")
echo "pages: ours $(pdfinfo "$work/ours.pdf" | awk '/^Pages:/ {print $2}'), reportlab $(pdfinfo "$work/peer.pdf" | awk '/^Pages:/ {print $2}')"
echo "library: decode+layout+write ${ours_lib} ms, reportlab warm build ${peer_lib} ms," \
  "ratio $($py -c "print(round($peer_lib/$ours_lib, 1))")x"
echo "API call on a running server: /api/lib/pdf/create ${ours_proc} ms, ratio to reportlab warm" \
  "$($py -c "print(round($peer_lib/$ours_proc, 1))")x; reportlab whole process ${peer_proc} ms"
fi
