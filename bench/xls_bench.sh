#!/usr/bin/env bash
# Reads one generated 65 000-row x 20-column Excel 97-2003 workbook (made by
# openpyxl, saved as .xls by LibreOffice headless) into model JSON with our
# reader, and in the same run reads it with python3-xlrd (every cell value
# visited) and converts it with LibreOffice headless --convert-to csv. Prints
# times, peak memory and ratios both ways:
#   whole process: build/bench/xls_bench --dump (read, model JSON to stdout)
#                  against `python3 -c xlrd...` and one soffice conversion,
#                  start-up included;
#   warm work:     our reader plus the JSON encoder (Google Benchmark mean)
#                  against xlrd's open and visit timed inside the interpreter.
#   bench/xls_bench.sh [rows]      (default 65000; after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
rows=${1:-65000}
dir=/tmp/quillmere-bench/xls
mkdir -p "$dir"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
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

cmake --build build --target xls_bench > /dev/null 2>&1
peak() {  # max RSS in MB of one run
  /usr/bin/python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024)' "$@"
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
ours_proc=$(best 3 sh -c "build/bench/xls_bench --dump '$book' > /dev/null")
ours_mem=$(peak build/bench/xls_bench --dump "$book")
xlrd_proc=$(best 3 /usr/bin/python3 -c "$xlrd_visit
visit(sys.argv[1])" "$book")
xlrd_mem=$(peak /usr/bin/python3 -c "$xlrd_visit
visit(sys.argv[1])" "$book")
lo_proc=$(best 3 "${office_cmd[@]}" --convert-to csv --outdir "$work/out" "$book")
lo_mem=$(peak "${office_cmd[@]}" --convert-to csv --outdir "$work/out" "$book")

ours_lib=$(QM_XLS_BENCH_FILE="$book" build/bench/xls_bench --benchmark_format=json 2>/dev/null \
  | /usr/bin/python3 -c 'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(b["real_time"])')
xlrd_lib=$(/usr/bin/python3 -c "$xlrd_visit
best = 1e18
for _ in range(2):
    s = time.perf_counter(); visit(sys.argv[1]); best = min(best, time.perf_counter() - s)
print(best * 1000)" "$book")

/usr/bin/python3 - "$ours_proc" "$ours_mem" "$xlrd_proc" "$xlrd_mem" "$lo_proc" "$lo_mem" "$ours_lib" "$xlrd_lib" <<'PY'
import sys
op, om, xp, xm, lp, lm, ol, xl = map(float, sys.argv[1:])
print("whole process              time      peak memory  x ours")
print(f"quillmere xls_bench --dump {op:8.0f} ms {om:8.0f} MB  1")
print(f"python3-xlrd open + visit  {xp:8.0f} ms {xm:8.0f} MB  {xp / op:.1f}")
print(f"soffice --convert-to csv   {lp:8.0f} ms {lm:8.0f} MB  {lp / op:.1f}")
print("warm work")
print(f"quillmere readXls + JSON   {ol:8.0f} ms              1")
print(f"python3-xlrd open + visit  {xl:8.0f} ms              {xl / ol:.1f}")
PY
