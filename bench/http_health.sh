#!/usr/bin/env bash
# Load on GET /api/health beside nginx serving a static file with the same
# body, on this machine's loopback only: wrk, 64 connections, 10 s each, on
# keep-alive connections and with "Connection: close" (a new connection per
# request), against nginx with one worker and with 8 workers (NGINX_WORKERS).
# ROUNDS rounds, each taking every server in turn, so a change in the
# machine's load hits all of them; each line carries the load average of its
# minute. Bounded: each server stops by itself (ours after 600 s or at exit,
# nginx is stopped by pid at exit). SERVER=path runs another build of
# build/bench/http_serve_bench (an older one, to compare).
set -euo pipefail
cd "$(dirname "$0")/.."
DURATION=${DURATION:-10s}
CONNS=${CONNS:-64}
THREADS=${THREADS:-4}
ROUNDS=${ROUNDS:-1}
NGINX_WORKERS=${NGINX_WORKERS:-1 8}
MODES=${MODES:-keep-alive close}
SERVER=${SERVER:-build/bench/http_serve_bench}

[[ "$SERVER" == build/bench/http_serve_bench ]] && cmake --build build --target http_serve_bench > /dev/null
work=$(mktemp -d)
ours_pid=""
nginx_pids=()
cleanup() {
  [[ -n "$ours_pid" ]] && kill "$ours_pid" 2> /dev/null || true
  for p in "${nginx_pids[@]}"; do kill "$p" 2> /dev/null || true; done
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

free_port() {  # a port below the ephemeral range (where wrk's own connections linger) nobody has bound
  /usr/bin/python3 -c '
import random, socket
low = int(open("/proc/sys/net/ipv4/ip_local_port_range").read().split()[0])
for _ in range(200):
    p = random.randrange(10000, max(low, 10001))
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", p))
    except OSError:
        continue
    finally:
        s.close()
    print(p)
    break'
}

# nginx, one instance per worker count, each on a free loopback port
# serving one static file of the same body.
chmod 755 "$work"
mkdir -p "$work/www/api"
printf '{"status":"ok"}' > "$work/www/api/health"
chmod -R a+rX "$work/www"
declare -A nport
for w in $NGINX_WORKERS; do
  p=$(free_port)
  d="$work/nginx-$w"
  mkdir -p "$d"
  cat > "$d/nginx.conf" << CONF
worker_processes $w;
daemon off;
pid $d/nginx.pid;
error_log $d/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  keepalive_requests 1000000;
  open_file_cache max=16;
  client_body_temp_path $d/tmp;
  server {
    listen 127.0.0.1:$p;
    location = /api/health {
      root $work/www;
      default_type "application/json; charset=utf-8";
    }
  }
}
CONF
  nginx -c "$d/nginx.conf" -p "$d" 2> "$d/start.log" &
  nginx_pids+=($!)
  for _ in $(seq 100); do (echo > "/dev/tcp/127.0.0.1/$p") 2> /dev/null && break; sleep 0.1; done
  if ! (echo > "/dev/tcp/127.0.0.1/$p") 2> /dev/null; then
    echo "nginx ($w workers) did not start:" >&2
    cat "$d/start.log" "$d/error.log" >&2 2> /dev/null || true
    exit 1
  fi
  curl -fsS "http://127.0.0.1:$p/api/health" > /dev/null
  nport[$w]=$p
done
curl -fsS "http://127.0.0.1:$port/api/health" > /dev/null

run() {  # url [wrk options] -> "rps errors"
  local out
  out=$(wrk -t"$THREADS" -c"$CONNS" -d"$DURATION" "${@:2}" "$1")
  [[ -n "${VERBOSE:-}" ]] && echo "$out" >&2
  local rps errs
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<< "$out")
  errs=$(awk '/Socket errors:/ {gsub(",", ""); s = $4 + $6 + $8 + $10} /Non-2xx or 3xx/ {n = $5} END {print s + n + 0}' <<< "$out")
  echo "$rps $errs"
}

load() { cut -d' ' -f1 /proc/loadavg; }

fail=0
for round in $(seq "$ROUNDS"); do
  for mode in $MODES; do
    opts=()
    [[ "$mode" == close ]] && opts=(-H "Connection: close")
    l0=$(load)
    read -r ours ours_err < <(run "http://127.0.0.1:$port/api/health" "${opts[@]}")
    line="round $round $mode: quillmere $ours req/s ($ours_err errors)"
    for w in $NGINX_WORKERS; do
      read -r ngx ngx_err < <(run "http://127.0.0.1:${nport[$w]}/api/health" "${opts[@]}")
      ratio=$(awk -v a="$ours" -v b="$ngx" 'BEGIN {printf "%.2f", a / b}')
      line+="; nginx $w worker(s) $ngx req/s ($ngx_err errors), ratio $ratio"
    done
    echo "$line; load $l0-$(load)"
    [[ "$ours_err" == 0 ]] || fail=1
  done
done
exit "$fail"
