#!/usr/bin/env bash
# The large generated document to PDF, our writer beside LibreOffice headless
# converting the same document's .docx. Each ratio sets warm work beside warm
# work: our writer in process (Google Benchmark mean), and our API call timed
# end to end (curl posting the model to /api/doc/export-pdf of a running
# server), each against what a second file costs LibreOffice in the same call
# (two files in one call minus one file in one call, best of 3 each). One
# `soffice --convert-to pdf` run, start-up included, on a warm profile (best
# of 3) is printed without a ratio: our side has no whole process here.
# Needs build/bench/pdf_export_bench, build/bench/http_serve_bench, curl and
# soffice (libreoffice-writer-nogui).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
dir=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2> /dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
build/bench/pdf_export_bench --write "$dir"
cp "$dir/large.docx" "$dir/second.docx"
lib=$(build/bench/pdf_export_bench --benchmark_filter=BM_ExportLargePdf --benchmark_format=csv 2> /dev/null |
  awk -F, '/BM_ExportLargePdf/ {print $4}')  # milliseconds per export

mkfifo "$dir/in"
build/bench/http_serve_bench < "$dir/in" > "$dir/port" 2> /dev/null &
server_pid=$!
exec 3> "$dir/in"
for _ in $(seq 50); do [[ -s "$dir/port" ]] && break; sleep 0.1; done
url="http://127.0.0.1:$(head -1 "$dir/port")/api/doc/export-pdf"
api=$(best 3 curl -sf -o "$dir/api.pdf" --data-binary "@$dir/large.json" "$url")
# What every export pays whatever its length: one short paragraph, after a
# first export (the process's font book is built once, by that one).
printf '%s' '{"meta":{"title":"One"},"blocks":[{"inline":[{"content":"One page 一页中文 and some text."}]}]}' > "$dir/one.json"
curl -sf -o /dev/null --data-binary "@$dir/one.json" "$url"
api_one=$(best 5 curl -sf -o /dev/null --data-binary "@$dir/one.json" "$url")
lib_one=$(build/bench/pdf_export_bench --benchmark_filter=BM_ExportOnePagePdf --benchmark_format=csv 2> /dev/null |
  awk -F, '/BM_ExportOnePagePdf/ {print $4}')

# LibreOffice on its own profile in a temporary HOME, made warm by a first run.
lo=(env HOME="$dir/home" soffice "-env:UserInstallation=file://$dir/profile" --headless --convert-to pdf --outdir "$dir/lo")
"${lo[@]}" "$dir/large.docx" > /dev/null 2>&1
one=$(best 3 "${lo[@]}" "$dir/large.docx")
two=$(best 3 "${lo[@]}" "$dir/large.docx" "$dir/second.docx")
warm=$(echo "$two - $one" | bc -l)
pages() { pdfinfo "$1" | awk '/^Pages:/ {print $2}'; }
printf 'pages: ours %s, libreoffice %s\n' "$(pages "$dir/api.pdf")" "$(pages "$dir/lo/large.pdf")"
printf 'library / warm: ours %.1f ms  libreoffice %.0f ms (%.0f - %.0f)  ratio %.1fx\n' "$lib" "$warm" "$two" "$one" \
  "$(echo "$warm / $lib" | bc -l)"
printf 'API call on a running server / warm: ours %.0f ms  libreoffice %.0f ms  ratio %.1fx\n' "$api" "$warm" \
  "$(echo "$warm / $api" | bc -l)"
printf 'libreoffice whole process (one file, start-up included): %.0f ms\n' "$one"
printf 'one page, ours: %.0f ms (API call, best of 5)  %.1f ms (library call)\n' "$api_one" "$lib_one"
