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
# folder. The caller kills $api_pid on exit.
start_api_server() {
  mkfifo "$1/in"
  build/bench/http_serve_bench < "$1/in" > "$1/port" 2> "$1/server.log" &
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
