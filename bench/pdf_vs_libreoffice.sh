#!/usr/bin/env bash
# The large generated document to PDF: our writer beside LibreOffice headless
# converting the same document's .docx. Prints both times and the ratio.
# Needs build/bench/pdf_export_bench and soffice (libreoffice-writer-nogui).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
build/bench/pdf_export_bench --write "$dir"
ours=$(build/bench/pdf_export_bench --benchmark_filter=BM_ExportLargePdf --benchmark_format=csv 2>/dev/null |
  awk -F, '/BM_ExportLargePdf/ {print $4}')  # milliseconds per export
start=$(date +%s.%N)
HOME="$dir" soffice --headless --convert-to pdf --outdir "$dir/lo" "$dir/large.docx" > /dev/null 2>&1
end=$(date +%s.%N)
lo=$(echo "($end - $start) * 1000" | bc -l)
printf 'ours: %.1f ms (%s pages)  libreoffice: %.0f ms (%s pages)  ratio: %.1fx\n' "$ours" \
  "$(pdfinfo "$dir/large.pdf" | awk '/^Pages:/ {print $2}')" "$lo" \
  "$(pdfinfo "$dir/lo/large.pdf" | awk '/^Pages:/ {print $2}')" "$(echo "$lo / $ours" | bc -l)"
