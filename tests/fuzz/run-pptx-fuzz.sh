#!/usr/bin/env bash
# Builds the .pptx reader's libFuzzer target with clang (address and
# undefined-behaviour sanitizers) and runs it for a bounded time.
#   tests/fuzz/run-pptx-fuzz.sh [seconds]   (default 15)
# The seed corpus is the committed fixtures and their slide parts.
# Needs clang and libclang-rt-14-dev (scripts/setup.d/docxreader.list).
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-15}
out=build/fuzz-pptx
mkdir -p "$out/corpus"

# The reader alone: the writer beside it and the HTTP client stay out.
srcs=(tests/fuzz/pptx_fuzz.cpp $(ls src/parser/pptx/*.cpp | grep -v '/deck\.cpp$') src/xml/*.cpp src/zip/*.cpp $(ls src/base/*.cpp | grep -v http_client))
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc
       $(pkg-config --cflags libzip))
bin="$out/pptx_fuzz"
if [[ ! -x "$bin" ]] || [[ -n "$(find "${srcs[@]}" src/parser/pptx src/parser/parser.h src/xml src/zip src/core -newer "$bin" -print -quit)" ]]; then
  # One object per source, side by side: the model's JSON header makes each slow.
  rm -rf "$out/obj" && mkdir -p "$out/obj"
  printf '%s\n' "${srcs[@]}" | xargs -P "${QM_JOBS:-$(nproc)}" -I{} \
    sh -c 'clang++ "$@" -c "$0" -o "'"$out"'/obj/$(echo "$0" | tr / _).o"' {} "${flags[@]}"
  clang++ "${flags[@]}" "$out"/obj/*.o $(pkg-config --libs libzip) -o "$bin"
fi

# Seeds: the fixtures as whole packages (mode 0), their slides and masters as
# the one part (mode 1).
for f in tests/fixtures/pptx/{deck,twomasters,altcontent}.pptx; do
  name=$(basename "$f" .pptx)
  { printf '\0'; cat "$f"; } > "$out/corpus/$name-package"
  for part in ppt/slides/slide2.xml ppt/slides/slide3.xml ppt/slideMasters/slideMaster1.xml ppt/notesSlides/notesSlide1.xml; do
    { printf '\1'; unzip -p "$f" "$part"; } > "$out/corpus/$name-$(basename "$part" .xml)"
  done
done

"$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
  "$out/corpus" > "$out/fuzz.log" 2>&1 || { tail -60 "$out/fuzz.log"; exit 1; }
grep -E "^stat::number_of_executed_units|^Done" "$out/fuzz.log" | head -3
echo "pptx fuzz: no crash in ${seconds}s"
