#!/usr/bin/env bash
# Saves one generated 100 000-row x 20-column workbook JSON (whole numbers,
# decimals, repeated and unique texts, dates with the "date" format, a bold
# header) as .xlsx with WriteXLSX, and in the same run has openpyxl write the
# same cells (normal and write_only=True). Prints times, peak memory and
# ratios both ways: whole process against whole process (openpyxl's include
# making its cells from the same JSON), and our library call against
# openpyxl's warm work (building and saving the workbook, after the
# interpreter, the module and the cell values are ready).
#   bench/xlsx_write_bench.sh [rows]      (default 100000; after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
rows=${1:-100000}
dir=/tmp/quillmere-bench/xlsx-write
mkdir -p "$dir"
book="$dir/book-$rows.json"

if [[ ! -f "$book" ]]; then
  /usr/bin/python3 - "$book" "$rows" <<'PY'
import datetime, json, random, sys
path, rows = sys.argv[1], int(sys.argv[2])
random.seed(7)
words = "north south east west river bridge county harvest season report total sample".split()
base = datetime.date(2020, 1, 1)
cells = {}
for c in range(20):
    cells[f"0-{c}"] = {"value": f"col{c}", "bold": True}
for r in range(rows):
    for c in range(20):
        k = c % 5
        if k == 0: cell = {"value": str(r * 20 + c)}
        elif k == 1: cell = {"value": repr(round(random.random() * 10000, 2))}
        elif k == 2: cell = {"value": random.choice(words) + " " + random.choice(words)}
        elif k == 3: cell = {"value": f"item {r}-{c}"}
        else: cell = {"value": (base + datetime.timedelta(days=r % 3000)).isoformat(), "fmt": "date"}
        cells[f"{r + 1}-{c}"] = cell
with open(path, "w") as f:
    json.dump({"sheets": [{"name": "Data", "cells": cells}]}, f, separators=(",", ":"))
PY
fi
echo "workbook JSON: $book ($(du -h "$book" | cut -f1), $rows rows x 20 columns)"

cmake --build build --target xlsx_write_bench > /dev/null

# openpyxl's side: the same cells from the same JSON, numbers as numbers and
# dates as dates with a date format, the header bold.
cat > "$dir/peer.py" <<'PY'
import datetime, json, sys, time
import openpyxl
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Font

def grid(path):
    cells = json.load(open(path))["sheets"][0]["cells"]
    rows = {}
    for k, c in cells.items():
        r, col = map(int, k.split("-"))
        v = c["value"]
        if c.get("fmt") == "date":
            v = datetime.datetime.fromisoformat(v)
        elif v.lstrip("-").replace(".", "", 1).isdigit():
            v = float(v) if "." in v else int(v)
        rows.setdefault(r, {})[col] = (v, c.get("bold", False))
    return [[rows[r][c] for c in sorted(rows[r])] for r in sorted(rows)]

def write(data, out, write_only):
    bold = Font(bold=True)
    wb = openpyxl.Workbook(write_only=write_only)
    ws = wb.create_sheet("Data") if write_only else wb.active
    if not write_only:
        ws.title = "Data"
    for r, row in enumerate(data):
        if write_only:
            cells = []
            for v, b in row:
                cell = WriteOnlyCell(ws, value=v)
                if b: cell.font = bold
                cells.append(cell)
            ws.append(cells)
        else:
            for c, (v, b) in enumerate(row):
                cell = ws.cell(row=r + 1, column=c + 1, value=v)
                if b: cell.font = bold
    wb.save(out)

if __name__ == "__main__":
    mode, src, out = sys.argv[1:4]
    data = grid(src)
    if mode == "warm":
        best = {}
        for wo in (False, True):
            for _ in range(2):
                t = time.perf_counter()
                write(data, out, wo)
                d = (time.perf_counter() - t) * 1000
                best[wo] = min(best.get(wo, d), d)
        print(best[False], best[True])
    else:
        write(data, out, mode == "write_only")
PY

{
  measure "quillmere WriteXLSX (process)" build/bench/xlsx_write_bench --once "$book" "$dir/ours.xlsx"
  measure "openpyxl normal (process)" /usr/bin/python3 "$dir/peer.py" normal "$book" "$dir/normal.xlsx"
  measure "openpyxl write_only (process)" /usr/bin/python3 "$dir/peer.py" write_only "$book" "$dir/wo.xlsx"
} | tee "$dir/process.tsv"

ours=$(QM_XLSX_WRITE_BENCH_FILE="$book" build/bench/xlsx_write_bench --benchmark_format=json 2>/dev/null |
  /usr/bin/python3 -c 'import json,sys; print(json.load(sys.stdin)["benchmarks"][0]["real_time"])')
warm=$(/usr/bin/python3 "$dir/peer.py" warm "$book" "$dir/warm.xlsx")
read -r normal wo <<< "$warm"
ratios "$dir/process.tsv" "quillmere WriteXLSX (library)" "$ours" "openpyxl normal: build + save=$normal" "openpyxl write_only: build + save=$wo"
