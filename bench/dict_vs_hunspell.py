#!/usr/bin/python3
"""Side by side on the same seeded misspellings: our suggestion index against
Debian's `hunspell -d en_US -a` (per-word time, peak memory, recall@1 / @8).

    cmake --build build --target dict_bench
    bench/dict_vs_hunspell.py [build/bench/dict_bench] [count] [seed]

The misspellings are one random edit (insert, delete, substitute, transpose)
of random words of our English list (4+ letters), none of them a list word.
"""
import os
import subprocess
import sys
import tempfile
import time


def run(cmd, stdin_path=None):
    """Runs cmd; returns (stdout, wall seconds, peak RSS in MiB)."""
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t0
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{cmd[0]} failed")
    return out.decode("utf-8", "replace"), wall, usage.ru_maxrss / 1024.0


def recall(pairs, suggestions):
    at1 = at8 = 0
    for (wrong, right), sugs in zip(pairs, suggestions):
        sugs = [s.lower() for s in sugs[:8]]
        if sugs and sugs[0] == right:
            at1 += 1
        if right in sugs:
            at8 += 1
    return at1 / len(pairs), at8 / len(pairs)


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/bench/dict_bench"
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20261215
    with tempfile.TemporaryDirectory() as tmp:
        env_home = os.path.join(tmp, "home")
        os.makedirs(env_home)
        os.environ["HOME"] = env_home
        os.environ["XDG_CACHE_HOME"] = os.path.join(tmp, "cache")
        typos = os.path.join(tmp, "typos.tsv")
        subprocess.run([bench, "--emit", str(count), str(seed), typos], check=True)
        pairs = [tuple(l.rstrip("\n").split("\t")) for l in open(typos, encoding="utf-8")]
        words = os.path.join(tmp, "words.txt")
        with open(words, "w", encoding="utf-8") as f:
            for wrong, _ in pairs:
                f.write(wrong + "\n")

        # Ours, as the host starts: first with no cache (word list, index
        # build, cache saved), then again loading that cache.
        ours_out = os.path.join(tmp, "ours.txt")
        report, _, cold_rss = run([bench, "--suggest", typos, ours_out])
        cold = dict(l.split() for l in report.splitlines() if l.strip())
        report, _, ours_rss = run([bench, "--suggest", typos, ours_out])
        figures = dict(l.split() for l in report.splitlines() if l.strip())
        ours_sugs = []
        for line in open(ours_out, encoding="utf-8"):
            w, _, s = line.rstrip("\n").partition("\t")
            ours_sugs.append([x for x in s.split(",") if x])
        ours_per_word = float(figures["lookup_us_per_word"])

        # hunspell: the start-up alone, then the whole list; the difference per word.
        empty = os.path.join(tmp, "empty.txt")
        open(empty, "w").close()
        _, hs_start, _ = run(["hunspell", "-d", "en_US", "-a"], empty)
        out, hs_wall, hs_rss = run(["hunspell", "-d", "en_US", "-a"], words)
        hs_sugs = []
        # After the banner: one result line per input word, blank lines between.
        results = [l for l in out.splitlines()[1:] if l.strip() != ""]
        if len(results) != len(pairs):
            sys.exit(f"hunspell gave {len(results)} results for {len(pairs)} words")
        for l in results[: len(pairs)]:
            if l.startswith("&"):
                hs_sugs.append([s.strip() for s in l.split(":", 1)[1].split(",")])
            else:
                hs_sugs.append([])
        hs_per_word = max(hs_wall - hs_start, 1e-9) * 1e6 / len(pairs)

        o1, o8 = recall(pairs, ours_sugs)
        h1, h8 = recall(pairs, hs_sugs)
        print(f"{len(pairs)} seeded misspellings (seed {seed})")
        print(f"{'':28}{'ours':>14}{'hunspell':>14}")
        print(f"{'time per word (us)':28}{ours_per_word:>14.2f}{hs_per_word:>14.0f}")
        print(f"{'speed ratio':28}{hs_per_word / ours_per_word:>14.0f}x")
        print(f"{'start-up, no cache (ms)':28}{float(cold['load_ms']):>14.0f}{hs_start * 1000:>14.0f}")
        print(f"{'start-up, cache (ms)':28}{float(figures['load_ms']):>14.0f}{hs_start * 1000:>14.0f}")
        print(f"{'peak memory, no cache (MiB)':28}{cold_rss:>14.1f}{hs_rss:>14.1f}")
        print(f"{'peak memory, cache (MiB)':28}{ours_rss:>14.1f}{hs_rss:>14.1f}")
        print(f"{'recall@1':28}{o1:>14.3f}{h1:>14.3f}")
        print(f"{'recall@8':28}{o8:>14.3f}{h8:>14.3f}")


if __name__ == "__main__":
    main()
