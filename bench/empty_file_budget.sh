#!/usr/bin/env bash
# The memory one GET of /api/doc/local costs for a file that reports size 0
# and never ends: a link named notes.md to /proc/self/pagemap. Starts
# build/bench/http_serve_bench --readers (SERVER=... for another build),
# resets the server's peak resident size (/proc/PID/clear_refs), sends one
# GET, then four at once (ROUNDS="1 4"), and prints each answer's status and time and the
# rise of the peak (VmHWM) over the resident size before it.
#   bench/empty_file_budget.sh
#   SERVER=/path/to/older/http_serve_bench bench/empty_file_budget.sh
set -euo pipefail
cd "$(dirname "$0")/.."
server=${SERVER:-build/bench/http_serve_bench}
work=$(mktemp -d)
trap 'exec 3>&- 2> /dev/null || true; kill "$pid" 2> /dev/null || true; rm -rf "$work"' EXIT
ln -s /proc/self/pagemap "$work/notes.md"
mkfifo "$work/in"
"$server" --readers < "$work/in" > "$work/port" 2> /dev/null &
pid=$!
exec 3> "$work/in"
for _ in $(seq 50); do [[ -s "$work/port" ]] && break; sleep 0.1; done
port=$(head -1 "$work/port")
url="http://127.0.0.1:$port/api/doc/local?path=$work/notes.md"
kib() { awk -v k="$1" '$1 == k ":" { print $2 }' "/proc/$pid/status"; }
round() {
  local n=$1
  echo 5 > "/proc/$pid/clear_refs"
  local before
  before=$(kib VmRSS)
  for _ in $(seq "$n"); do
    curl -s -o /dev/null -w "  %{http_code} in %{time_total} s\n" "$url" &
  done
  wait $(jobs -p | grep -v "^$pid$") 2> /dev/null || true
  echo "$n at once: peak rise $(( ($(kib VmHWM) - before) / 1024 )) MiB (resident before $((before / 1024)) MiB)"
}
for n in ${ROUNDS:-1 4}; do round "$n"; done
