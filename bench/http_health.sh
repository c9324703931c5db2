#!/usr/bin/env bash
# Load on GET /api/health beside nginx serving a static file with the same
# body, on this machine's loopback only: wrk, 64 connections, 10 s each,
# first on keep-alive connections, then with "Connection: close" (a new
# connection per request). Prints both rates, the error counts and the
# ratio of each. Bounded: each server stops by itself (ours after 120 s,
# nginx is stopped by pid at exit). SERVER=path runs another build of
# build/bench/http_serve_bench (an older one, to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
DURATION=${DURATION:-10s}
CONNS=${CONNS:-64}
THREADS=${THREADS:-4}
SERVER=${SERVER:-build/bench/http_serve_bench}

[[ "$SERVER" == build/bench/http_serve_bench ]] && cmake --build build --target http_serve_bench > /dev/null
work=$(mktemp -d)
ours_pid=""
nginx_pid=""
cleanup() {
  [[ -n "$ours_pid" ]] && kill "$ours_pid" 2> /dev/null || true
  [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Our server: reads its port from its first line of output.
mkfifo "$work/in"
"$SERVER" < "$work/in" > "$work/port" 2> "$work/ours.log" &
ours_pid=$!
exec 3> "$work/in"  # keeps its standard input open until we exit
for _ in $(seq 50); do [[ -s "$work/port" ]] && break; sleep 0.1; done
port=$(head -1 "$work/port")

# nginx on another loopback port, one static file of the same body.
nport=$((port == 65535 ? port - 1 : port + 1))
while (echo > "/dev/tcp/127.0.0.1/$nport") 2> /dev/null; do nport=$((nport + 1)); done
chmod 755 "$work"
mkdir -p "$work/www/api"
printf '{"status":"ok"}' > "$work/www/api/health"
chmod -R a+rX "$work/www"
cat > "$work/nginx.conf" << CONF
worker_processes auto;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 1000000;
  open_file_cache max=16;
  client_body_temp_path $work/tmp;
  server {
    listen 127.0.0.1:$nport;
    location = /api/health {
      root $work/www;
      default_type "application/json; charset=utf-8";
    }
  }
}
CONF
nginx -c "$work/nginx.conf" -p "$work" 2> "$work/nginx-start.log" &
nginx_pid=$!
for _ in $(seq 100); do (echo > "/dev/tcp/127.0.0.1/$nport") 2> /dev/null && break; sleep 0.1; done
if ! (echo > "/dev/tcp/127.0.0.1/$nport") 2> /dev/null; then
  echo "nginx did not start:" >&2
  cat "$work/nginx-start.log" "$work/nginx-error.log" >&2 2> /dev/null || true
  exit 1
fi

run() {  # url [wrk options] -> "rps errors"
  local out
  out=$(wrk -t"$THREADS" -c"$CONNS" -d"$DURATION" "${@:2}" "$1")
  echo "$out" >&2
  local rps errs
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<< "$out")
  errs=$(awk '/Socket errors:/ {gsub(",", ""); s = $4 + $6 + $8 + $10} /Non-2xx or 3xx/ {n = $5} END {print s + n + 0}' <<< "$out")
  echo "$rps $errs"
}

curl -fsS "http://127.0.0.1:$port/api/health" > /dev/null
curl -fsS "http://127.0.0.1:$nport/api/health" > /dev/null
fail=0
for mode in keep-alive close; do
  opts=()
  [[ "$mode" == close ]] && opts=(-H "Connection: close")
  read -r ours ours_err < <(run "http://127.0.0.1:$port/api/health" "${opts[@]}")
  read -r ngx ngx_err < <(run "http://127.0.0.1:$nport/api/health" "${opts[@]}")
  ratio=$(awk -v a="$ours" -v b="$ngx" 'BEGIN {printf "%.2f", a / b}')
  echo "$mode: quillmere /api/health $ours req/s, $ours_err errors;" \
    "nginx static file $ngx req/s, $ngx_err errors; ratio $ratio"
  [[ "$ours_err" == 0 ]] || fail=1
done
exit "$fail"
