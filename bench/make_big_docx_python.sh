#!/usr/bin/env bash
# Makes one large .docx with python-docx: the generation benchmark's DocSpec
# (per section a level-1 and two level-2 headings, twelve paragraphs of four
# formatted runs, a bulleted and a numbered list and a 6 x 4 table) written by
# its python-docx peer (bench/generation_peers.py), the same on every run.
#   bench/make_big_docx_python.sh PAGES    about PAGES pages as LibreOffice lays them out
# Needs build/bench/generation_bench (built here when missing). Writes into a
# fresh temporary folder and prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
pages=${1:?pages}
# Sections per page, measured with LibreOffice on python-docx's package (Letter, its default template) (bench/README.md).
PER_PAGE=0.5
sections=$(/usr/bin/python3 -c "import sys; print(max(1, round(int(sys.argv[1]) * float(sys.argv[2]))))" "$pages" "$PER_PAGE")
[[ -x build/bench/generation_bench ]] || cmake --build build --target generation_bench > /dev/null
dir=$(mktemp -d "${TMPDIR:-/tmp}/quillmere-bigdocx-py.XXXXXX")
build/bench/generation_bench --emit-doc "$dir/spec.json" "$sections"
/usr/bin/python3 bench/generation_peers.py doc "$dir/spec.json" "$dir/big.docx" > /dev/null
echo "$dir/big.docx"
