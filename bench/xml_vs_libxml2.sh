#!/usr/bin/env bash
# The XML tokenizer beside libxml2 on the generated 64 MB document.xml of
# build/bench/xml_bench, two ways:
#   whole process: `xml_bench --walk FILE` (start, map the file, walk every
#                  node) against Debian's `xmllint --stream --noout FILE`
#                  (libxml2's xmlTextReader over the file), best of 5 each;
#   library:       the two walks in process over the same bytes in memory
#                  (xml_bench's Google Benchmark means).
#   bench/xml_vs_libxml2.sh      (after scripts/build)
set -euo pipefail
cd "$(dirname "$0")/.."
. bench/lib.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --build build --target xml_bench > /dev/null
build/bench/xml_bench --emit "$work/document.xml"
ours=$(best 5 build/bench/xml_bench --walk "$work/document.xml")
peer=$(best 5 xmllint --stream --noout "$work/document.xml")
read -r lib_ours lib_peer <<< "$(build/bench/xml_bench --benchmark_format=json 2>/dev/null | /usr/bin/python3 -c '
import json, sys
text = sys.stdin.read()
b = {x["name"].split("/")[0]: x["real_time"] for x in json.JSONDecoder().raw_decode(text[text.index("{"):])[0]["benchmarks"]}
print(b["BM_Tokenizer"], b["BM_LibxmlTextReader"])')"

/usr/bin/python3 - "$ours" "$peer" "$lib_ours" "$lib_peer" "$(du -m "$work/document.xml" | cut -f1)" <<'PY'
import sys
ours, peer, lib_ours, lib_peer = map(float, sys.argv[1:5])
print(f"document.xml: {sys.argv[5]} MB")
print(f"whole process: xml_bench --walk {ours:.0f} ms, xmllint --stream --noout {peer:.0f} ms, ratio {peer / ours:.1f}x")
print(f"library:       tokenizer {lib_ours:.1f} ms, xmlTextReader {lib_peer:.1f} ms, ratio {lib_peer / lib_ours:.1f}x")
PY
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
