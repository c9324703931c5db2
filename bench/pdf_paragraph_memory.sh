#!/usr/bin/env bash
# Peak memory of a PDF export against its input: one paragraph of 10, 50 and
# 100 MB (QM_PARAGRAPH_SIZES), two ways, each in a fresh process:
#   library: the request body decoded and exported in process
#     (build/bench/pdf_export_bench --paragraph MB);
#   API: the body posted to /api/doc/export-pdf of a fresh
#     build/bench/http_serve_bench.
# The figure is the rise of the process's peak resident memory (VmHWM) over
# the work, from what was resident before it (VmRSS), divided by the body's
# size.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
cmake --build build --target pdf_export_bench http_serve_bench > /dev/null
api_pid="" work=""
trap '[[ -n "$api_pid" ]] && kill "$api_pid" 2> /dev/null; [[ -n "$work" ]] && rm -rf "$work"' EXIT
kb() { awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/status"; }
for mb in ${QM_PARAGRAPH_SIZES:-10 50 100}; do
  printf '%4s MB paragraph, library: ' "$mb"
  build/bench/pdf_export_bench --paragraph "$mb"
  work=$(mktemp -d)
  build/bench/pdf_export_bench --paragraph-body "$mb" > "$work/body.json"
  start_api_server "$work"
  # The process's font book is built by a first, small export.
  printf '%s' '{"blocks":[{"inline":[{"content":"warm"}]}]}' > "$work/warm.json"
  post_json /api/doc/export-pdf "$work/warm.json" "$work/warm.pdf"
  echo 5 > "/proc/$api_pid/clear_refs"
  before=$(kb "$api_pid" VmRSS)
  post_json /api/doc/export-pdf "$work/body.json" "$work/out.pdf"
  peak=$(kb "$api_pid" VmHWM)
  size=$(stat -c %s "$work/body.json")
  printf '%4s MB paragraph, API:     peak rise %.0f MB  peak / input %.1f\n' "$mb" \
    "$(echo "($peak - $before) * 1024 / 1000000" | bc -l)" "$(echo "($peak - $before) * 1024 / $size" | bc -l)"
  exec 3>&-
  wait "$api_pid" 2> /dev/null || true
  api_pid=""
  rm -rf "$work"
done
