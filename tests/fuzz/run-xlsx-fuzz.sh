#!/usr/bin/env bash
# Builds the workbook reader's libFuzzer target with clang (address and
# undefined-behaviour sanitizers) and runs it for a bounded time.
#   tests/fuzz/run-xlsx-fuzz.sh [seconds]   (default 15)
# The seed corpus is the committed workbook fixtures (the bomb left out),
# their parts, and a few format codes and formulas.
# Needs clang and libclang-rt-14-dev (scripts/setup.d/xlsx.list).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-15}
out=build/fuzz-xlsx
mkdir -p "$out/corpus"

srcs=(tests/fuzz/xlsx_fuzz.cpp src/parser/xlsx/*.cpp src/core/*.cpp src/xml/*.cpp src/zip/*.cpp
      $(ls src/base/*.cpp | grep -v http_client))
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc
       $(pkg-config --cflags libzip))
bin="$out/xlsx_fuzz"
if [[ ! -x "$bin" ]] || [[ -n "$(find "${srcs[@]}" src/parser/xlsx src/xml src/zip src/core src/base -newer "$bin" -print -quit)" ]]; then
  # One object per source, QM_JOBS at a time, then the link.
  mkdir -p "$out/obj"
  printf '%s\n' "${srcs[@]}" | xargs -P "${QM_JOBS:-3}" -I{} sh -c \
    'clang++ "$@" -c "{}" -o "'"$out"'/obj/$(echo "{}" | tr / _).o"' _ "${flags[@]}"
  objs=()
  for s in "${srcs[@]}"; do objs+=("$out/obj/$(echo "$s" | tr / _).o"); done
  clang++ "${flags[@]}" "${objs[@]}" $(pkg-config --libs libzip) -o "$bin"
fi

for f in tests/fixtures/xlsx/*.xlsx tests/fixtures/xlsx/lo/*.xlsx; do
  [[ "$f" == */bomb.xlsx ]] && continue
  name=$(echo "${f#tests/fixtures/xlsx/}" | tr / - | sed 's/\.xlsx$//')
  { printf '\0'; cat "$f"; } > "$out/corpus/$name-package"
  { printf '\1'; unzip -p "$f" xl/worksheets/sheet1.xml; } > "$out/corpus/$name-sheet"
  { printf '\1'; unzip -p "$f" xl/styles.xml; } > "$out/corpus/$name-styles"
done
i=0
for code in '#,##0.00;[Red](#,##0.00)' '0.00E+00' '# ??/??' '[>=100]0.0,,"M";0' 'yyyy-mm-dd hh:mm:ss' '_("$"* #,##0_)'; do
  printf '\2%s\n-1234.5678' "$code" > "$out/corpus/code-$i"; i=$((i + 1))
done
printf '\3$B$1+B1+SUM(B$1:B1)&"A1"&Sheet1!A:A&1:3' > "$out/corpus/formula"

ASAN_OPTIONS=max_malloc_fill_size=0 "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
  "$out/corpus" > "$out/fuzz.log" 2>&1 || { tail -60 "$out/fuzz.log"; exit 1; }
grep -E "^stat::number_of_executed_units|^Done" "$out/fuzz.log" | head -3
echo "xlsx fuzz: no crash in ${seconds}s"
