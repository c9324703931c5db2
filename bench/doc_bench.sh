#!/usr/bin/env bash
# One large .doc, ours beside the peers on the same file in the same run,
# both ways:
#   1. Opening into model JSON (formatted pass, pictures inlined) against
#      antiword and catdoc (text only) and LibreOffice headless
#      (--convert-to txt):
#      whole process: `doc_bench --open big.doc` (the file mapped, the JSON
#                     written out block by block) against each peer's whole
#                     run (best of 5; LibreOffice best of 2 after a warm-up
#                     run of its profile);
#      warm work:     our open call with the JSON encoding (Google Benchmark
#                     mean), and a GET of /api/doc/local from a running API
#                     server with the readers (`http_serve_bench --readers`,
#                     curl), against each peer's warm work: its best time
#                     less its best time on the small
#                     tests/fixtures/doc/lo.doc (start-up and reading a file).
#   2. Main-story text extraction against catdoc, both ways likewise.
# The .doc is LibreOffice's Word 97 save of the large .docx that
# bench/docx_bench.sh makes; nothing is committed.
#   bench/doc_bench.sh [sections]       (default 400)
set -euo pipefail
cd "$(dirname "$0")/.."
sections=${1:-400}
. bench/lib.sh  # start_api_server (its best() is replaced below)
dir=/tmp/quillmere-bench
mkdir -p "$dir"
# Made once (QM_BENCH_REMAKE=1 makes it again): other benchmarks read the same files.
if [[ ! -f "$dir/big.doc" || "${QM_BENCH_REMAKE:-}" == 1 ]]; then
  QM_BENCH_MAKE_ONLY=1 bench/docx_bench.sh "$sections"
  HOME="$dir" soffice --headless -env:UserInstallation=file://"$dir"/profile-doc --convert-to 'doc:MS Word 97' \
    --outdir "$dir" "$dir/big.docx" > /dev/null 2>&1
fi
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "file: $dir/big.doc ($(du -h "$dir/big.doc" | cut -f1))"
tiny=tests/fixtures/doc/lo.doc
work=$(mktemp -d)
api_pid=""
cleanup() {
  [[ -n "$api_pid" ]] && kill "$api_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

cmake --build build --target doc_bench --target http_serve_bench > /dev/null 2>&1
best() {  # best wall time in ms of N runs of the command (N from $runs, default 5)
  local b="" s e t
  for _ in $(seq "${runs:-5}"); do
    s=$(date +%s%N); "$@" > /dev/null 2>&1; e=$(date +%s%N)
    t=$(( (e - s) / 1000 ))
    if [[ -z "$b" ]] || (( t < b )); then b=$t; fi
  done
  echo "scale=2; $b / 1000" | bc
}
gbench() {  # Google Benchmark mean in ms of one benchmark on the big file
  QM_DOC_BENCH_FILE="$dir/big.doc" build/bench/doc_bench --benchmark_filter="$1" --benchmark_format=json 2> /dev/null \
    | /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"])'
}
ratio() { echo "scale=1; $1 / $2" | bc -l; }
soffice_txt() {  # LibreOffice reading the .doc and writing its text
  HOME="$work" soffice --headless -env:UserInstallation=file://"$work"/profile --convert-to 'txt:Text (encoded):UTF8' \
    --outdir "$work/out" "$1"
}

# Our API server with the readers (it stops by itself after 120 s).
start_api_server "$work" --readers
local_url="http://127.0.0.1:$port/api/doc/local?path=$(/usr/bin/python3 -c 'import sys,urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$dir/big.doc")"
json_bytes=$(curl -s "$local_url" | wc -c)

ours_open=$(best build/bench/doc_bench --open "$dir/big.doc")
ours_api=$(best curl -s -o /dev/null "$local_url")
antiword_proc=$(best antiword "$dir/big.doc")
antiword_tiny=$(best antiword "$tiny")
catdoc_proc=$(best catdoc "$dir/big.doc")
catdoc_tiny=$(best catdoc "$tiny")
soffice_txt "$tiny" > /dev/null 2>&1  # the profile's first start
lo_proc=$(runs=2 best soffice_txt "$dir/big.doc")
lo_tiny=$(runs=2 best soffice_txt "$tiny")
ours_lib=$(gbench BM_DocOpenToJson)
antiword_warm=$(echo "$antiword_proc - $antiword_tiny" | bc -l)
catdoc_warm=$(echo "$catdoc_proc - $catdoc_tiny" | bc -l)
lo_warm=$(echo "$lo_proc - $lo_tiny" | bc -l)

echo "load average after the open figures: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== open into model JSON ($json_bytes bytes over the API) beside the peers' text"
printf 'whole process: quillmere --open %.1f ms\n' "$ours_open"
printf '  antiword %.1f ms (ratio %s), catdoc %.1f ms (ratio %s), LibreOffice %.0f ms (ratio %s)\n' \
  "$antiword_proc" "$(ratio "$antiword_proc" "$ours_open")" "$catdoc_proc" "$(ratio "$catdoc_proc" "$ours_open")" \
  "$lo_proc" "$(ratio "$lo_proc" "$ours_open")"
printf 'library call: quillmere %.1f ms; warm work: antiword %.1f ms (ratio %s), catdoc %.1f ms (ratio %s), LibreOffice %.0f ms (ratio %s)\n' \
  "$ours_lib" "$antiword_warm" "$(ratio "$antiword_warm" "$ours_lib")" "$catdoc_warm" "$(ratio "$catdoc_warm" "$ours_lib")" \
  "$lo_warm" "$(ratio "$lo_warm" "$ours_lib")"
printf 'API call on a running server: quillmere %.1f ms; against the same warm work: antiword ratio %s, catdoc %s, LibreOffice %s\n' \
  "$ours_api" "$(ratio "$antiword_warm" "$ours_api")" "$(ratio "$catdoc_warm" "$ours_api")" "$(ratio "$lo_warm" "$ours_api")"

echo "== main-story text beside catdoc"
ours_proc=$(best build/bench/doc_bench --extract "$dir/big.doc")
ours_text=$(gbench BM_DocMainStoryText)
words_ours=$(build/bench/doc_bench --extract "$dir/big.doc" | wc -w)
words_catdoc=$(catdoc "$dir/big.doc" | wc -w)
words_antiword=$(antiword "$dir/big.doc" | wc -w)
printf 'words: quillmere %d, catdoc %d, antiword %d\n' "$words_ours" "$words_catdoc" "$words_antiword"
printf 'whole process: quillmere %.1f ms, catdoc %.1f ms, ratio %s\n' "$ours_proc" "$catdoc_proc" \
  "$(ratio "$catdoc_proc" "$ours_proc")"
printf 'library call: quillmere %.2f ms, catdoc warm work %.1f ms (%.1f less %.1f start-up), ratio %s\n' \
  "$ours_text" "$catdoc_warm" "$catdoc_proc" "$catdoc_tiny" "$(ratio "$catdoc_warm" "$ours_text")"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
