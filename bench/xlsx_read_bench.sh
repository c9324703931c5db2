#!/usr/bin/env bash
# Reads one generated 100 000-row x 20-column workbook (made by openpyxl,
# then saved by LibreOffice so it has shared strings and styles as office
# files do) into workbook JSON with our reader, and in the same run reads it
# with openpyxl (load_workbook normal and read_only=True, every value
# visited) and converts it with LibreOffice headless --convert-to csv.
# Ours twice: the JSON returned whole, and streamed in pieces (to standard
# output, as a caller that writes it on takes it).
# Prints times, peak memory and ratios both ways: whole process against whole
# process, and our library call against the peers' warm work: openpyxl's load
# and visit after the interpreter and the module have started, and
# LibreOffice's conversion to CSV inside a running soffice
# (bench/libreoffice_warm.py: load and store timed, best of 2 after a first).
#   bench/xlsx_read_bench.sh [rows]      (default 100000; after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
rows=${1:-100000}
dir=/tmp/quillmere-bench/xlsx
mkdir -p "$dir"
book="$dir/big-$rows.xlsx"
profile="$dir/profile"

if [[ ! -f "$book" ]]; then
  /usr/bin/python3 bench/make_workbook.py "$dir/raw-$rows.xlsx" "$rows"
  # LibreOffice writes the shared strings, styles and cached layout that office files carry.
  HOME="$dir" soffice --headless --norestore -env:UserInstallation="file://$profile" \
    --convert-to xlsx --outdir "$dir/lo" "$dir/raw-$rows.xlsx" > /dev/null 2>&1
  mv "$dir/lo/raw-$rows.xlsx" "$book"
fi
echo "workbook: $book ($(du -h "$book" | cut -f1), $rows rows x 20 columns)"

cmake --build build --target xlsx_bench > /dev/null

{
  measure "quillmere ReadXLSX (process)" build/bench/xlsx_bench --once "$book"
  measure "quillmere streamed (process)" build/bench/xlsx_bench --stream "$book"
  measure "openpyxl load_workbook (process)" /usr/bin/python3 -c '
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
n = sum(1 for ws in wb.worksheets for row in ws.iter_rows(values_only=True) for v in row if v is not None)
' "$book"
  measure "openpyxl read_only (process)" /usr/bin/python3 -c '
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
n = sum(1 for ws in wb.worksheets for row in ws.iter_rows(values_only=True) for v in row if v is not None)
' "$book"
  rm -rf "$dir/csv"
  # A warm-up conversion first, so the profile exists before timing.
  HOME="$dir" soffice --headless --norestore -env:UserInstallation="file://$profile" \
    --convert-to csv --outdir "$dir/warm" "$dir/raw-$rows.xlsx" > /dev/null 2>&1 || true
  measure "soffice --convert-to csv (process)" env HOME="$dir" soffice --headless --norestore \
    -env:UserInstallation="file://$profile" --convert-to csv --outdir "$dir/csv" "$book"
} | tee "$dir/process.tsv"

# Warm figures: our library calls (Google Benchmark mean; each in a process
# of its own, so one form's memory does not shape the other's) and openpyxl's
# load plus visit, timed inside the interpreter (best of two).
library() {  # benchmark name: its mean wall time in ms
  QM_XLSX_BENCH_FILE="$book" build/bench/xlsx_bench --benchmark_filter="^$1/" --benchmark_format=json 2>/dev/null |
    /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])'
}
ours=$(library BM_ReadXLSX)
streamed=$(library BM_StreamXLSX)
warm=$(/usr/bin/python3 - "$book" <<'PY'
import sys, time, openpyxl
out = []
for ro in (False, True):
    best = None
    for _ in range(2):
        t = time.perf_counter()
        wb = openpyxl.load_workbook(sys.argv[1], read_only=ro)
        n = sum(1 for ws in wb.worksheets for row in ws.iter_rows(values_only=True) for v in row if v is not None)
        d = (time.perf_counter() - t) * 1000
        best = d if best is None else min(best, d)
    out.append(best)
print(out[0], out[1])
PY
)
read -r normal ro <<< "$warm"
cp "$book" "$dir/warm-$rows.xlsx"
lo_warm=$(bench/libreoffice_warm.py convert "Text - txt - csv (StarCalc)" csv "$dir/warm-$rows.xlsx" 2 |
  /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["best"])')
ratios "$dir/process.tsv" "quillmere ReadXLSX (library)" "$ours" "openpyxl load_workbook + visit=$normal" "openpyxl read_only + visit=$ro" "soffice running, to csv=$lo_warm"
ratios "$dir/process.tsv" "quillmere StreamXLSX (library)" "$streamed" "openpyxl load_workbook + visit=$normal" "openpyxl read_only + visit=$ro" "soffice running, to csv=$lo_warm" | tail -5
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
