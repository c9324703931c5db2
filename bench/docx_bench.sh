#!/usr/bin/env bash
# Opens one large .docx made by pandoc (bench/make_big_docx.sh: several
# hundred pages with headings, lists, tables, footnotes, formulas and
# pictures) with our reader and with `pandoc -f docx -t json` on the same
# file, in the same run. Each ratio sets warm work beside warm work: our
# reader plus the model JSON encoder in process (build/bench/docx_bench,
# Google Benchmark mean), and our API call timed end to end (curl asking a
# running server's /api/doc/local for the model JSON), each against pandoc's
# run minus its run on a one-paragraph .docx (its start-up). pandoc's whole
# run is printed too, without a ratio: our side has no whole process here.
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
  (cd "$dir" && HOME="$dir/home" soffice --headless -env:UserInstallation=file://"$dir"/profile --convert-to pdf big.docx > /dev/null 2>&1) \
    && echo "pages: $(pdfinfo "$dir/big.pdf" | awk '/^Pages:/ {print $2}')"
fi

cmake --build build --target docx_bench > /dev/null 2>&1
ours=$(QM_DOCX_BENCH_FILE="$dir/big.docx" build/bench/docx_bench --benchmark_format=json 2>/dev/null \
  | /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"])')

source bench/lib.sh
best=$(best 3 pandoc -f docx -t json -o /dev/null "$dir/big.docx")
printf 'hi\n' | pandoc -f markdown -t docx -o "$dir/tiny.docx"
start=$(best 3 pandoc -f docx -t json -o /dev/null "$dir/tiny.docx")
warm=$(echo "$best - $start" | bc -l)

cmake --build build --target http_serve_bench > /dev/null 2>&1
work=$(mktemp -d)
mkfifo "$work/in"
build/bench/http_serve_bench --readers < "$work/in" > "$work/port" 2> /dev/null &
server_pid=$!
trap 'kill $server_pid 2> /dev/null || true; rm -rf "$work"' EXIT
exec 3> "$work/in"
for _ in $(seq 50); do [[ -s "$work/port" ]] && break; sleep 0.1; done
api=$(best 3 curl -sf -o /dev/null "http://127.0.0.1:$(head -1 "$work/port")/api/doc/local?path=$dir/big.docx")

printf 'library / warm: quillmere %.1f ms  pandoc %.1f ms (%.1f - %.1f start-up)  ratio %.1f\n' "$ours" "$warm" \
  "$best" "$start" "$(echo "$warm / $ours" | bc -l)"
printf 'API call on a running server / warm: quillmere %.1f ms  pandoc %.1f ms  ratio %.1f\n' "$api" "$warm" \
  "$(echo "$warm / $api" | bc -l)"
printf 'pandoc whole process: %.1f ms\n' "$best"
