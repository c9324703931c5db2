#!/usr/bin/env bash
# Opens one large .docx made by pandoc (bench/make_big_docx.sh: several
# hundred pages with headings, lists, tables, footnotes, formulas and
# pictures) with our reader
# (build/bench/docx_bench: package -> model JSON) and with `pandoc -f docx
# -t json` on the same file, in the same run, and prints the ratio.
#   bench/docx_bench.sh [sections]       (default 400; about 2.2 pages each)
# With soffice installed it also prints the page count of the package.
# QM_BENCH_MAKE_ONLY=1 stops once the package is made (bench/doc_bench.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
sections=${1:-400}
dir=/tmp/quillmere-bench
mkdir -p "$dir"

# The package comes from the shared generator (a fresh folder each run).
made=$(bench/make_big_docx.sh --sections "$sections")
cp "$made" "$dir/big.docx"
rm -rf "$(dirname "$made")"
echo "package: $dir/big.docx ($(du -h "$dir/big.docx" | cut -f1))"
[[ "${QM_BENCH_MAKE_ONLY:-}" == 1 ]] && exit 0
if command -v soffice > /dev/null; then
  (cd "$dir" && soffice --headless -env:UserInstallation=file://"$dir"/profile --convert-to pdf big.docx > /dev/null 2>&1) \
    && echo "pages: $(pdfinfo "$dir/big.pdf" | awk '/^Pages:/ {print $2}')"
fi

cmake --build build --target docx_bench > /dev/null 2>&1
ours=$(QM_DOCX_BENCH_FILE="$dir/big.docx" build/bench/docx_bench --benchmark_format=json 2>/dev/null \
  | /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"])')

best=""
for i in 1 2 3; do
  s=$(date +%s.%N); pandoc -f docx -t json "$dir/big.docx" > /dev/null; e=$(date +%s.%N)
  t=$(echo "($e - $s) * 1000" | bc -l)
  if [[ -z "$best" ]] || (( $(echo "$t < $best" | bc -l) )); then best=$t; fi
done
printf 'quillmere docx -> model JSON: %.1f ms\n' "$ours"
printf 'pandoc -f docx -t json (best of 3): %.1f ms\n' "$best"
printf 'ratio (pandoc / quillmere): %.1f\n' "$(echo "$best / $ours" | bc -l)"
