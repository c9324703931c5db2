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
dir=$(mktemp -d)
server_pid=""
cleanup() {
  [[ -n "$server_pid" ]] && kill "$server_pid" 2> /dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
kb() { awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/status"; }
for mb in ${QM_PARAGRAPH_SIZES:-10 50 100}; do
  printf '%4s MB paragraph, library: ' "$mb"
  build/bench/pdf_export_bench --paragraph "$mb"
  build/bench/pdf_export_bench --paragraph-body "$mb" > "$dir/body.json"
  rm -f "$dir/in" "$dir/port"
  mkfifo "$dir/in"
  build/bench/http_serve_bench < "$dir/in" > "$dir/port" 2> /dev/null &
  server_pid=$!
  exec 3> "$dir/in"
  for _ in $(seq 50); do [[ -s "$dir/port" ]] && break; sleep 0.1; done
  url="http://127.0.0.1:$(head -1 "$dir/port")/api/doc/export-pdf"
  # The process's font book is built by a first, small export.
  printf '%s' '{"blocks":[{"inline":[{"content":"warm"}]}]}' | curl -sf -o /dev/null --data-binary @- "$url"
  echo 5 > "/proc/$server_pid/clear_refs"
  before=$(kb "$server_pid" VmRSS)
  curl -sf -o "$dir/out.pdf" --data-binary "@$dir/body.json" "$url"
  peak=$(kb "$server_pid" VmHWM)
  size=$(stat -c %s "$dir/body.json")
  printf '%4s MB paragraph, API:     peak rise %.0f MB  peak / input %.1f\n' "$mb" \
    "$(echo "($peak - $before) * 1024 / 1000000" | bc -l)" "$(echo "($peak - $before) * 1024 / $size" | bc -l)"
  exec 3>&-
  wait "$server_pid" 2> /dev/null || true
  server_pid=""
done
