# Shell helpers shared by the benchmark scripts (sourced).

best() {  # best wall time in ms of N runs of the command
  /usr/bin/python3 -c '
import subprocess, sys, time
n, cmd = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(n):
    s = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append((time.perf_counter() - s) * 1000)
print(min(times))' "$@"
}

measure() {  # label, command...: wall ms and peak RSS MB of one whole process (uses $dir)
  local label=$1; shift
  local t0 t1 rss
  t0=$(date +%s.%N)
  rss=$( { /usr/bin/time -f "%M" "$@" > /dev/null 2> "$dir/err"; } 2>&1; tail -1 "$dir/err")
  t1=$(date +%s.%N)
  printf '%s\t%.0f\t%.0f\n' "$label" "$(echo "($t1 - $t0) * 1000" | bc -l)" "$(echo "$rss / 1024" | bc -l)"
}

ratios() {  # process.tsv, our warm label, our warm ms, then "peer label=ms" pairs: both tables against the first row
  /usr/bin/python3 - "$@" <<'PY'
import sys
rows = [l.rstrip("\n").split("\t") for l in open(sys.argv[1])]
ours_label, ours_warm = sys.argv[2], float(sys.argv[3])
proc = [(r[0], float(r[1]), float(r[2])) for r in rows]
q = proc[0][1]
print()
print(f"{'whole process':38s} {'time ms':>9s} {'peak MB':>9s} {'x ours':>8s}")
for label, t, m in proc:
    print(f"{label:38s} {t:9.0f} {m:9.0f} {t / q:8.1f}")
print()
print(f"{'warm work':38s} {'time ms':>9s} {'x ours':>8s}")
print(f"{ours_label:38s} {ours_warm:9.0f}")
for pair in sys.argv[4:]:
    label, ms = pair.rsplit("=", 1)
    print(f"{label:38s} {float(ms):9.0f} {float(ms) / ours_warm:8.1f}")
PY
}

best3() {  # best of 3 wall-clock milliseconds of a command or shell function
  local b=""
  for _ in 1 2 3; do
    local s e t
    s=$(date +%s%N); "$@" > /dev/null; e=$(date +%s%N)
    t=$(( (e - s) / 1000000 ))
    [[ -z "$b" || $t -lt $b ]] && b=$t
  done
  echo "$b"
}

# The API server alone (build/bench/http_serve_bench) on a loopback port,
# serving while this shell lives: sets $port and $api_pid. $1 is a scratch
# folder; the rest goes to the server (--readers: with the format readers).
# The caller kills $api_pid on exit.
start_api_server() {
  mkfifo "$1/in"
  build/bench/http_serve_bench "${@:2}" < "$1/in" > "$1/port" 2> "$1/server.log" &
  api_pid=$!
  exec 3> "$1/in"
  for _ in $(seq 50); do [[ -s "$1/port" ]] && break; sleep 0.1; done
  port=$(head -1 "$1/port")
}

post_json() {  # route, body file, output file; fails on a non-200 answer
  local code
  code=$(curl -s -o "$3" -w '%{http_code}' -H 'Content-Type: application/json' \
    --data-binary "@$2" "http://127.0.0.1:$port$1")
  [[ "$code" == 200 ]]
}

bench_median() {  # binary, benchmark filter: the median real time of 3 repetitions
  "$1" --benchmark_filter="$2" --benchmark_format=json --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true 2> /dev/null | /usr/bin/python3 -c '
import json,sys
r=json.load(sys.stdin)["benchmarks"]
print(round([b["real_time"] for b in r if b.get("aggregate_name")=="median"][0], 1))'
}
