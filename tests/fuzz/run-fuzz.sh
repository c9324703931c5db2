#!/usr/bin/env bash
# Builds one reader's libFuzzer target with clang (address and
# undefined-behaviour sanitizers) and runs it for a bounded time.
#   tests/fuzz/run-fuzz.sh <target> [seconds]   (default 15 s)
#     targets: the readers docx, doc, pptx, xlsx, ppt, xls, markdown, csv, rtf;
#     model (the model-JSON reader); request (the generation routes' JSON)
#   tests/fuzz/run-fuzz.sh --build-only <target>   builds it and makes its corpus
#   tests/fuzz/run-fuzz.sh --no-build <target> [seconds]   runs what --build-only made
# The targets share their objects: build them one after another; the runs
# may then go side by side, one per core.
# The seed corpus is made from the committed fixtures.
# Needs clang and libclang-rt-14-dev (scripts/setup.d/docxreader.list), and
# /usr/bin/python3 with olefile for the .doc seeds (scripts/setup.d/docreader.list).
set -euo pipefail
cd "$(dirname "$0")/../.."
step=all
case "${1:-}" in
  --build-only) step=build; shift ;;
  --no-build) step=run; shift ;;
esac
target=${1:?usage: run-fuzz.sh [--build-only|--no-build] <target> [seconds]}
seconds=${2:-15}
out=build/fuzz/$target
bin="$out/${target}_fuzz"
mkdir -p "$out/corpus"

# The readers need no network: the HTTP client stays out of the fuzz builds.
base=$(ls src/base/*.cpp | grep -v http_client)
case "$target" in
  docx)
    # The compound-file reader comes along: a password-protected package is one.
    srcs=(tests/fuzz/docx_fuzz.cpp src/parser/docx/*.cpp src/core/*.cpp src/xml/*.cpp src/zip/*.cpp src/ole/*.cpp $base)
    pkgs=(libzip zlib libgsf-1)
    ;;
  doc)
    srcs=(tests/fuzz/doc_fuzz.cpp src/parser/doc/*.cpp src/core/*.cpp src/ole/*.cpp $base)
    pkgs=(libgsf-1 icu-uc)
    ;;
  pptx)
    # The reader alone: the writer beside it stays out.
    srcs=(tests/fuzz/pptx_fuzz.cpp $(ls src/parser/pptx/*.cpp | grep -v '/deck\.cpp$') src/core/*.cpp src/xml/*.cpp src/zip/*.cpp
          src/ole/*.cpp $base)
    pkgs=(libzip zlib libgsf-1)
    ;;
  xlsx)
    # The module's writer comes along (one folder); it builds through the workbook library.
    srcs=(tests/fuzz/xlsx_fuzz.cpp src/parser/xlsx/*.cpp src/builders/xlsbuilder/*.cpp src/core/*.cpp src/xml/*.cpp
          src/zip/*.cpp src/ole/*.cpp $base)
    pkgs=(libzip zlib icu-uc libgsf-1)
    ;;
  ppt)
    srcs=(tests/fuzz/ppt_fuzz.cpp src/parser/ppt/*.cpp src/core/*.cpp src/ole/*.cpp $base)
    pkgs=(libgsf-1 icu-uc)
    ;;
  xls)
    # The reader with the .xlsx module, whose number formats and colours it shares.
    srcs=(tests/fuzz/xls_fuzz.cpp src/parser/xls/*.cpp src/parser/xlsx/*.cpp src/builders/xlsbuilder/*.cpp
          src/core/*.cpp src/xml/*.cpp src/zip/*.cpp src/ole/*.cpp $base)
    pkgs=(libgsf-1 icu-uc libzip zlib)
    ;;
  markdown)
    srcs=(tests/fuzz/markdown_fuzz.cpp src/parser/markdown/*.cpp src/core/*.cpp $base)
    pkgs=()
    ;;
  csv)
    srcs=(tests/fuzz/csv_fuzz.cpp src/parser/csv/*.cpp src/core/*.cpp $base)
    pkgs=(icu-uc)
    ;;
  rtf)
    srcs=(tests/fuzz/rtf_fuzz.cpp src/parser/doc/rtf.cpp src/core/*.cpp $base)
    pkgs=(icu-uc)
    ;;
  model)
    srcs=(tests/fuzz/model_fuzz.cpp src/core/*.cpp $base)
    pkgs=()
    ;;
  request)
    # The records with the .docx, .xlsx and .pptx builders behind them; the
    # route handlers beside the builders stay unlinked (--gc-sections).
    srcs=(tests/fuzz/request_fuzz.cpp src/officelib/{records,doc,xls,ppt}.cpp src/builders/{docbuilder,xlsbuilder,pptbuilder}/*.cpp
          src/renderer/docx/*.cpp src/renderer/pptx/skeleton.cpp src/parser/xlsx/numfmt.cpp
          src/core/*.cpp src/xml/*.cpp src/zip/*.cpp $base)
    pkgs=(libzip zlib icu-uc)
    extra_libs="-fuse-ld=lld -Wl,--gc-sections"
    ;;
  *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac
if [[ "$step" != run ]]; then
# One set of flags for every target, so each source compiles once into
# build/fuzz/obj and the targets share the objects; ninja rebuilds an object
# from its header dependencies, and ccache, when there, carries the objects
# from one checkout to the next (the sanitizer builds are the slow ones).
all_pkgs=(libzip zlib libgsf-1 icu-uc)
flags=(-std=c++20 -O1 -gline-tables-only -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -ffunction-sections -fdata-sections "-I$PWD/src"
       $(pkg-config --cflags "${all_pkgs[@]}"))
cxx=clang++
command -v ccache > /dev/null && cxx="ccache clang++"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
{
  echo "cxx = $cxx"
  echo "flags = ${flags[*]}"
  echo "rule cxx"
  echo '  command = $cxx $flags -MMD -MF $out.d -c $in -o $out'
  echo '  depfile = $out.d'
  echo '  deps = gcc'
  echo "rule link"
  echo '  command = $cxx $flags $in $libs -o $out'
  objs=()
  for src in "${srcs[@]}"; do
    obj="obj/$(echo "$src" | tr / _).o"
    objs+=("$obj")
    echo "build $obj: cxx $PWD/$src"
  done
  echo "build $target/${target}_fuzz: link ${objs[*]}"
  echo "  libs = $( ((${#pkgs[@]})) && pkg-config --libs "${pkgs[@]}") ${extra_libs:-}"
} > "build/fuzz/$target.ninja"
ninja -C build/fuzz -f "$target.ninja" -j"${QM_JOBS:-$(nproc)}" "$target/${target}_fuzz" | { grep -vE '^\[[0-9]+/[0-9]+\] ' || true; }

case "$target" in
  docx)
    # Each fixture as a whole package (mode 0) and as a formula (mode 2), and
    # the main parts of the fixtures as bodies (mode 1).
    for f in tests/fixtures/docx/pandoc.docx tests/fixtures/docx/lo.docx; do
      name=$(basename "$f" .docx)
      { printf '\0'; cat "$f"; } > "$out/corpus/$name-package"
      { printf '\1'; unzip -p "$f" word/document.xml; } > "$out/corpus/$name-body"
      { printf '\2'; unzip -p "$f" word/document.xml | grep -o '<m:oMath>.*</m:oMath>' | head -c 20000 || true; } > "$out/corpus/$name-math"
    done
    { printf '\0'; cat tests/fixtures/encrypted/encrypted.docx; } > "$out/corpus/encrypted-package"
    ;;
  doc)
    # The whole files (mode 0), each Word file's own streams laid out for the
    # passes directly (mode 1, WordDocument and table; mode 3 with the Data
    # stream too) and the RTF body (mode 2).
    for name in lo format pandoc; do
      { printf '\0'; cat tests/fixtures/doc/$name.doc; } > "$out/corpus/$name-file"
    done
    { printf '\0'; cat tests/fixtures/doc/lo.rtf; } > "$out/corpus/lo-rtf"
    { printf '\0'; cat tests/fixtures/encrypted/encrypted.doc; } > "$out/corpus/encrypted-file"
    { printf '\2'; head -c 8000 tests/fixtures/doc/lo.rtf; } > "$out/corpus/lo-rtf-body"
    /usr/bin/python3 - "$out/corpus" <<'PY'
import olefile, struct, sys
for name in ("lo", "format", "pandoc"):
    ole = olefile.OleFileIO(f"tests/fixtures/doc/{name}.doc")
    wd, table = ole.openstream("WordDocument").read(), ole.openstream("1Table").read()
    data = ole.openstream("Data").read() if ole.exists("Data") else b""
    open(f"{sys.argv[1]}/{name}-streams", "wb").write(b"\1" + struct.pack("<I", len(wd)) + wd + table)
    open(f"{sys.argv[1]}/{name}-streams-data", "wb").write(
        b"\3" + struct.pack("<II", len(wd), len(table)) + wd + table + data)
PY
    ;;
  pptx)
    # The fixtures as whole packages (mode 0), their slides, master and notes
    # as the one part (mode 1), themes and masters (mode 2), a JPEG picture
    # (mode 2) and the diagrams' drawing and data parts (mode 3).
    for f in tests/fixtures/pptx/{deck,twomasters,altcontent,colours,themed,smartart}.pptx; do
      name=$(basename "$f" .pptx)
      { printf '\0'; cat "$f"; } > "$out/corpus/$name-package"
      for part in ppt/slides/slide2.xml ppt/slides/slide3.xml ppt/slideMasters/slideMaster1.xml ppt/notesSlides/notesSlide1.xml; do
        { printf '\1'; unzip -p "$f" "$part" 2>/dev/null || true; } > "$out/corpus/$name-$(basename "$part" .xml)"
      done
    done
    for part in ppt/theme/theme1.xml ppt/slideMasters/slideMaster1.xml; do
      { printf '\2'; unzip -p tests/fixtures/pptx/themed.pptx "$part"; } > "$out/corpus/themed-2-$(basename "$part" .xml)"
    done
    { printf '\2'; cat tests/fixtures/pptx/black.jpg; } > "$out/corpus/black-jpg"
    { printf '\0'; cat tests/fixtures/encrypted/encrypted.pptx; } > "$out/corpus/encrypted-package"
    for part in drawing1 data1 data3; do
      { printf '\3'; unzip -p tests/fixtures/pptx/smartart.pptx "ppt/diagrams/$part.xml"; } > "$out/corpus/smartart-$part"
    done
    ;;
  xlsx)
    # The workbooks as packages (mode 0) and their sheet and style parts as
    # every part of one (mode 1), the bomb left out; format codes with a value
    # (mode 2) and a formula to move (mode 3).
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
    { printf '\0'; cat tests/fixtures/encrypted/encrypted.xlsx; } > "$out/corpus/encrypted-package"
    ;;
  ppt)
    # The fixtures as whole files (mode 0) and their main streams (mode 1).
    for f in tests/fixtures/ppt/{deck,slidelist}.ppt; do
      name=$(basename "$f" .ppt)
      { printf '\0'; cat "$f"; } > "$out/corpus/$name-file"
      /usr/bin/python3 - "$f" "$out/corpus/$name-stream" <<'PY'
import olefile, sys
open(sys.argv[2], "wb").write(b"\1" + olefile.OleFileIO(sys.argv[1]).openstream("PowerPoint Document").read())
PY
    done
    { printf '\0'; cat tests/fixtures/encrypted/encrypted.ppt; } > "$out/corpus/encrypted-file"
    ;;
  xls)
    # The fixtures as whole files (mode 0) and their workbook streams (mode 1).
    for f in tests/fixtures/xls/*.xls; do
      name=$(basename "$f" .xls)
      { printf '\0'; cat "$f"; } > "$out/corpus/$name-file"
      /usr/bin/python3 - "$f" "$out/corpus/$name-stream" <<'PY'
import olefile, sys
ole = olefile.OleFileIO(sys.argv[1])
open(sys.argv[2], "wb").write(b"\1" + ole.openstream("Workbook" if ole.exists("Workbook") else "Book").read())
PY
    done
    { printf '\0'; cat tests/fixtures/encrypted/encrypted.xls; } > "$out/corpus/encrypted-file"
    ;;
  markdown)
    # The Markdown fixtures whole, and a few lines of each construct.
    for f in tests/fixtures/markdown/*.md; do cp "$f" "$out/corpus/$(basename "$f")"; done
    printf '# T\n\n- a **b** *c* `d` [e](f)\n1. g\n\n| h | i |\n|---|:-:|\n| j | k |\n\n```py\nx\n```\n> q\n---\n' \
      > "$out/corpus/constructs"
    ;;
  csv)
    # The comma and tab fixtures, each as .csv (first byte 0) and .tsv (1).
    for f in tests/fixtures/csv/*.csv tests/fixtures/csv/*.tsv; do
      name=$(basename "$f")
      { printf '\0'; cat "$f"; } > "$out/corpus/$name-csv"
      { printf '\1'; cat "$f"; } > "$out/corpus/$name-tsv"
    done
    printf '\0"a ""q""",b\r\n1,"x\ny"\n,,\n' > "$out/corpus/quoted"
    ;;
  rtf)
    # The RTF fixture whole (first byte 0) and its start as a body (1).
    { printf '\0'; cat tests/fixtures/doc/lo.rtf; } > "$out/corpus/lo-file"
    { printf '\1'; head -c 8000 tests/fixtures/doc/lo.rtf; } > "$out/corpus/lo-body"
    printf '\1{\\fonttbl{\\f0 A;}}\\b bold\\b0 \\u20320?\\par{\\field{\\*\\fldinst x}{\\fldrslt r}}\\par}' > "$out/corpus/marks"
    ;;
  model)
    # The model golden as a document (mode 0) and some of its blocks (1).
    { printf '\0'; cat tests/fixtures/model/golden.json; } > "$out/corpus/golden"
    /usr/bin/python3 - "$out/corpus" <<'PY'
import json, sys
doc = json.load(open("tests/fixtures/model/golden.json"))
for i, b in enumerate(doc.get("blocks", [])[:12]):
    open(f"{sys.argv[1]}/block-{i}", "wb").write(b"\1" + json.dumps(b, ensure_ascii=False).encode())
PY
    ;;
  request)
    # The committed requests (tests/fuzz/seeds/request), each named after the
    # mode byte that picks its record ("mode3-pdf" is read with mode 3).
    for f in tests/fuzz/seeds/request/*.json; do
      name=$(basename "$f" .json)
      mode=${name%%-*}
      { printf "\\${mode#mode}"; cat "$f"; } > "$out/corpus/$name"
    done
    ;;
esac

fi
[[ "$step" == build ]] && { echo "$target fuzz: built"; exit 0; }
[[ -x "$bin" ]] || { echo "$target fuzz: not built (run-fuzz.sh --build-only $target)" >&2; exit 1; }

# The compound-file targets (and the package readers, which look into a
# compound file for a password-protected package) run over libgsf, whose
# refusals of damaged containers leak inside GLib (tests/fuzz/lsan-gsf.supp).
case "$target" in
  doc|ppt|xls|docx|pptx|xlsx) export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan-gsf.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}" ;;
esac
"$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
  "$out/corpus" > "$out/fuzz.log" 2>&1 || { tail -60 "$out/fuzz.log"; exit 1; }
grep -E "^stat::number_of_executed_units|^Done" "$out/fuzz.log" | head -3
echo "$target fuzz: no crash in ${seconds}s"
