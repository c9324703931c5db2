#!/usr/bin/env bash
# Builds the .docx reader's libFuzzer target with clang (address and
# undefined-behaviour sanitizers) and runs it for a bounded time.
#   tests/fuzz/run-docx-fuzz.sh [seconds]   (default 30)
# The seed corpus is the committed fixtures plus a few small main parts.
# Needs clang and libclang-rt-14-dev (scripts/setup.d/docxreader.list).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-30}
out=build/fuzz
mkdir -p "$out/corpus"

# The reader needs no network: the HTTP client stays out of the fuzz build.
srcs=(tests/fuzz/docx_fuzz.cpp src/parser/docx/*.cpp src/xml/*.cpp src/zip/*.cpp $(ls src/base/*.cpp | grep -v http_client))
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc
       $(pkg-config --cflags libzip))
bin="$out/docx_fuzz"
if [[ ! -x "$bin" ]] || [[ -n "$(find "${srcs[@]}" src/parser/docx src/xml src/zip src/core -newer "$bin" -print -quit)" ]]; then
  clang++ "${flags[@]}" "${srcs[@]}" $(pkg-config --libs libzip) -o "$bin"
fi

# Seeds: each fixture as a whole package (mode 0) and as a formula (mode 2),
# and the main parts of the fixtures as bodies (mode 1).
for f in tests/fixtures/docx/pandoc.docx tests/fixtures/docx/lo.docx; do
  name=$(basename "$f" .docx)
  { printf '\0'; cat "$f"; } > "$out/corpus/$name-package"
  { printf '\1'; unzip -p "$f" word/document.xml; } > "$out/corpus/$name-body"
  { printf '\2'; unzip -p "$f" word/document.xml | grep -o '<m:oMath>.*</m:oMath>' | head -c 20000 || true; } > "$out/corpus/$name-math"
done

"$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
  "$out/corpus" > "$out/fuzz.log" 2>&1 || { tail -60 "$out/fuzz.log"; exit 1; }
grep -E "^stat::number_of_executed_units|^Done" "$out/fuzz.log" | head -3
echo "docx fuzz: no crash in ${seconds}s"
