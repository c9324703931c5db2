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
