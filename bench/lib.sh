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
