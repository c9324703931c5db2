#!/usr/bin/env bash
# Reads one generated 65 000-row x 20-column Excel 97-2003 workbook (made by
# openpyxl, saved as .xls by LibreOffice headless) into model JSON with our
# reader, and in the same run reads it with python3-xlrd (every cell value
# visited) and converts it with LibreOffice headless --convert-to csv. Prints
# times, peak memory and ratios both ways:
#   whole process: build/bench/xls_bench --dump (the file mapped, the JSON
#                  written to stdout as the rows are read) and, once,
#                  --dump-model (the registry's read: the whole model, then
#                  its JSON) against `python3 -c xlrd...` and one soffice
#                  conversion, start-up included;
#   warm work:     writeXlsJson, readXls plus core::EncodeDocument (Google
#                  Benchmark means) and a GET of /api/doc/local from a
#                  running API server with the readers
#                  (build/bench/http_serve_bench --readers, curl) against
#                  xlrd's open and visit timed inside the interpreter (best
#                  of 2) and LibreOffice's conversion less its conversion of
#                  a one-cell workbook.
#   bench/xls_bench.sh [rows]      (default 65000; after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-65000}
dir=/tmp/quillmere-bench/xls
mkdir -p "$dir"
work=$(mktemp -d)
api_pid=""
cleanup() {
  [[ -n "$api_pid" ]] && kill "$api_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home"
. bench/lib.sh
office_cmd=(env HOME="$work/home" soffice --headless --norestore -env:UserInstallation="file://$work/profile")

book="$dir/big-$rows.xls"
if [[ ! -f "$book" ]]; then
  # The header and rows - 1 rows of data: BIFF8 sheets end at 65 536 rows.
  /usr/bin/python3 bench/make_workbook.py "$work/big-$rows.xlsx" "$((rows - 1))"
  "${office_cmd[@]}" --convert-to xls --outdir "$work" "$work/big-$rows.xlsx" > /dev/null 2>&1
  mv "$work/big-$rows.xls" "$book"
fi
cp "$book" "$dir/big.xls"
echo "workbook: $book ($(du -h "$book" | cut -f1), $rows rows x 20 columns)"

cmake --build build --target xls_bench --target http_serve_bench > /dev/null 2>&1
# Our API server with the readers (it stops by itself after 120 s).
start_api_server "$work" --readers
local_url="http://127.0.0.1:$port/api/doc/local?path=$(/usr/bin/python3 -c 'import sys,urllib.parse; print(urllib.parse.quote(sys.argv[1]))' "$book")"
curl -sf -o /dev/null "$local_url"  # the server's first open
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
timed() {  # one run: wall ms and max RSS in MB
  /usr/bin/python3 -c '
import resource, subprocess, sys, time
s = time.perf_counter()
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
t = (time.perf_counter() - s) * 1000
print(t, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024)' "$@"
}
best_of() {  # N, command: the best wall ms of N runs and the peak MB of that run
  local n=$1 b="" line; shift
  for _ in $(seq "$n"); do
    line=$(timed "$@")
    if [[ -z "$b" ]] || (( $(echo "${line% *} < ${b% *}" | bc -l) )); then b=$line; fi
  done
  echo "$b"
}
xlrd_visit='
import sys, time, xlrd
def visit(path):
    wb = xlrd.open_workbook(path)
    n = 0
    for sh in wb.sheets():
        for r in range(sh.nrows):
            for v in sh.row_values(r):
                n += 1
    return n
'
tiny="$work/tiny.xlsx"
/usr/bin/python3 -c 'import openpyxl,sys; wb=openpyxl.Workbook(); wb.active["A1"]=1; wb.save(sys.argv[1])' "$tiny"
"${office_cmd[@]}" --convert-to xls --outdir "$work" "$tiny" > /dev/null 2>&1

ours=$(best_of 3 build/bench/xls_bench --dump "$book")
api=$(best_of 3 curl -sf -o /dev/null "$local_url")
model=$(best_of 1 build/bench/xls_bench --dump-model "$book")
xlrd=$(best_of 3 /usr/bin/python3 -c "$xlrd_visit
visit(sys.argv[1])" "$book")
"${office_cmd[@]}" --convert-to csv --outdir "$work/out" "$work/tiny.xls" > /dev/null 2>&1  # the profile's first start
lo=$(best_of 2 "${office_cmd[@]}" --convert-to csv --outdir "$work/out" "$book")
lo_tiny=$(best_of 2 "${office_cmd[@]}" --convert-to csv --outdir "$work/out" "$work/tiny.xls")

gbench() {  # Google Benchmark mean in ms of one benchmark
  QM_XLS_BENCH_FILE="$book" build/bench/xls_bench --benchmark_filter="$1" --benchmark_format=json 2>/dev/null \
    | /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"])'
}
ours_lib=$(gbench BM_XlsJsonByRows)
model_lib=$(gbench BM_OpenXlsToJson)
xlrd_lib=$(/usr/bin/python3 -c "$xlrd_visit
best = 1e18
for _ in range(2):
    s = time.perf_counter(); visit(sys.argv[1]); best = min(best, time.perf_counter() - s)
print(best * 1000)" "$book")
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"

/usr/bin/python3 - $ours $api $model $xlrd $lo $lo_tiny "$ours_lib" "$model_lib" "$xlrd_lib" <<'PY'
import sys
op, om, ap, _, mp, mm, xp, xm, lp, lm, tp, tm, ol, ml, xl = map(float, sys.argv[1:])
print("whole process                          time      peak memory  xlrd / ours  LibreOffice / ours")
print(f"quillmere xls_bench --dump (by rows)   {op:8.0f} ms {om:6.0f} MB  {xp / op:9.1f}  {lp / op:9.1f}")
print(f"quillmere xls_bench --dump-model       {mp:8.0f} ms {mm:6.0f} MB  {xp / mp:9.1f}  {lp / mp:9.1f}")
print(f"python3-xlrd open + visit              {xp:8.0f} ms {xm:6.0f} MB")
print(f"soffice --convert-to csv               {lp:8.0f} ms {lm:6.0f} MB")
lw = lp - tp  # LibreOffice's start-up and one-cell read taken off; noise can swallow it
lwr = lambda ours: f"{lw / ours:9.1f}" if lw > 0 else "      n/a"
print("warm work")
print(f"quillmere writeXlsJson                 {ol:8.0f} ms            {xl / ol:9.1f}  {lwr(ol)}")
print(f"quillmere readXls + EncodeDocument     {ml:8.0f} ms            {xl / ml:9.1f}  {lwr(ml)}")
print(f"quillmere GET /api/doc/local (running) {ap:8.0f} ms            {xl / ap:9.1f}  {lwr(ap)}")
print(f"python3-xlrd open + visit              {xl:8.0f} ms")
print(f"soffice conversion less a 1-cell one   {lw:8.0f} ms")
PY
