#!/usr/bin/env bash
# Main-story text extraction from one large .doc: ours beside catdoc on the
# same file, in the same run, both ways:
#   whole process: `build/bench/doc_bench --extract big.doc` against `catdoc big.doc`
#                  (best of 5 each, output to /dev/null);
#   library call:  our extraction call (Google Benchmark mean) against catdoc's
#                  warm work (its best time less its best time on a tiny .doc,
#                  i.e. without process start-up).
# The .doc is LibreOffice's Word 97 save of the large .docx that
# bench/docx_bench.sh makes; nothing is committed.
#   bench/doc_bench.sh [sections]       (default 400)
set -euo pipefail
cd "$(dirname "$0")/.."
sections=${1:-400}
dir=/tmp/quillmere-bench
mkdir -p "$dir"
QM_BENCH_MAKE_ONLY=1 bench/docx_bench.sh "$sections"
HOME="$dir" soffice --headless -env:UserInstallation=file://"$dir"/profile-doc --convert-to 'doc:MS Word 97' \
  --outdir "$dir" "$dir/big.docx" > /dev/null 2>&1
echo "file: $dir/big.doc ($(du -h "$dir/big.doc" | cut -f1))"
tiny=tests/fixtures/doc/lo.doc

cmake --build build --target doc_bench > /dev/null 2>&1
best() {  # best wall time in ms of 5 runs of the command
  local b="" s e t
  for i in 1 2 3 4 5; do
    s=$(date +%s%N); "$@" > /dev/null; e=$(date +%s%N)
    t=$(( (e - s) / 1000 ))
    if [[ -z "$b" ]] || (( t < b )); then b=$t; fi
  done
  echo "scale=2; $b / 1000" | bc
}
ours_proc=$(best build/bench/doc_bench --extract "$dir/big.doc")
catdoc_proc=$(best catdoc "$dir/big.doc")
catdoc_tiny=$(best catdoc "$tiny")
ours_lib=$(QM_DOC_BENCH_FILE="$dir/big.doc" build/bench/doc_bench --benchmark_filter=BM_DocMainStoryText \
  --benchmark_format=json 2>/dev/null \
  | /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"])')
ours_open=$(QM_DOC_BENCH_FILE="$dir/big.doc" build/bench/doc_bench --benchmark_filter=BM_DocOpenToJson \
  --benchmark_format=json 2>/dev/null \
  | /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"])')
catdoc_warm=$(echo "$catdoc_proc - $catdoc_tiny" | bc -l)
words_ours=$(build/bench/doc_bench --extract "$dir/big.doc" | wc -w)
words_catdoc=$(catdoc "$dir/big.doc" | wc -w)
printf 'words: quillmere %d, catdoc %d\n' "$words_ours" "$words_catdoc"
printf 'whole process: quillmere %.1f ms, catdoc %.1f ms, ratio %.1f\n' "$ours_proc" "$catdoc_proc" \
  "$(echo "$catdoc_proc / $ours_proc" | bc -l)"
printf 'library call: quillmere %.2f ms, catdoc warm work %.1f ms (%.1f less %.1f start-up), ratio %.1f\n' \
  "$ours_lib" "$catdoc_warm" "$catdoc_proc" "$catdoc_tiny" "$(echo "$catdoc_warm / $ours_lib" | bc -l)"
printf 'whole open to model JSON (raw pass): %.1f ms\n' "$ours_open"
