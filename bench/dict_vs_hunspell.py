#!/usr/bin/python3
"""Side by side on the same seeded misspellings: our suggestion index against
Debian's `hunspell -d en_US -a` (per-word time, peak memory, recall@1 / @8).

    cmake --build build --target dict_bench
    bench/dict_vs_hunspell.py [build/bench/dict_bench] [count] [seed]

Two sets of misspellings: one random edit (insert, delete, substitute,
transpose) of random words of our English list (4+ letters), none of them a
list word; and, drawn from no list of ours, single and double edits of common
English words (COMMON below), kept only where hunspell too calls them wrong.
Each set is timed two ways: whole process against whole process (start-up
included), and our look-ups in process against hunspell's warm work (its
run minus its start-up on empty input).
"""
import os
import random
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


COMMON = """about above across after again against almost alone along already always
among another answer anything around because become before began behind being believe
below between beyond bring brought business calendar cannot certain change children
choose church close color common complete country course create different difficult
during early either enough especially evening every example experience family father
favorite february finally follow foreign forward friend general government ground
happen health heard heart history house however hundred important include increase
interest island itself journey knowledge language later learn leave letter little
machine maybe measure minute moment morning mother mountain necessary neighbor never
nothing notice number occasion office often order other paper people perhaps person
picture piece place plant please possible present probably problem question quickly
quiet receive remember restaurant rhythm river science second separate several should
simple since sister something sometimes special spring square station still story
strong student study suddenly summer surprise system teacher thought through together
tomorrow tonight toward travel trouble until usually village wednesday weather weight
which while whole window winter without woman world would write written yellow yesterday
young""".split()

LETTERS = "abcdefghijklmnopqrstuvwxyz"


def edit(word, rng):
    i = rng.randrange(len(word))
    kind = rng.randrange(4)
    if kind == 0:
        return word[:i] + rng.choice(LETTERS) + word[i:]
    if kind == 1 and len(word) > 3:
        return word[:i] + word[i + 1:]
    if kind == 2:
        return word[:i] + rng.choice(LETTERS.replace(word[i], "")) + word[i + 1:]
    if i + 1 < len(word) and word[i] != word[i + 1]:
        return word[:i] + word[i + 1] + word[i] + word[i + 2:]
    return word[:i] + rng.choice(LETTERS) + word[i:]


def common_typos(path, seed):
    """Single and double edits of COMMON, unknown to hunspell, as word\tright lines."""
    rng = random.Random(seed)
    cands = []
    for word in COMMON:
        one = edit(word, rng)
        cands.append((one, word))
        cands.append((edit(edit(word, rng), rng), word))
    listed = subprocess.run(["hunspell", "-d", "en_US", "-l"], input="\n".join(w for w, _ in cands),
                            capture_output=True, text=True, check=True).stdout.split()
    wrong = set(listed)
    seen = set()
    with open(path, "w", encoding="utf-8") as f:
        for w, right in cands:
            if w in wrong and w not in seen and w != right:
                seen.add(w)
                f.write(f"{w}\t{right}\n")


def main():
    bench = sys.argv[1] if len(sys.argv) > 1 else "build/bench/dict_bench"
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 20261215
    with tempfile.TemporaryDirectory() as tmp:
        typos = os.path.join(tmp, "typos.tsv")
        subprocess.run([bench, "--emit", str(count), str(seed), typos], check=True)
        compare(bench, tmp, typos, f"seeded misspellings of our list words (seed {seed})")
        common = os.path.join(tmp, "common.tsv")
        common_typos(common, seed)
        compare(bench, tmp, common, f"single and double edits of common English words (seed {seed})")


def compare(bench, tmp, typos, title):
    # A fresh home each time, so the first run of ours builds its index cache.
    home = tempfile.mkdtemp(dir=tmp)
    os.environ["HOME"] = home
    os.environ["XDG_CACHE_HOME"] = os.path.join(home, ".cache")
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
    report, ours_wall, ours_rss = run([bench, "--suggest", typos, ours_out])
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
    print(f"{len(pairs)} {title}")
    print(f"{'':28}{'ours':>14}{'hunspell':>14}")
    print(f"{'whole process (ms)':28}{ours_wall * 1000:>14.0f}{hs_wall * 1000:>14.0f}")
    print(f"{'whole-process ratio':28}{hs_wall / ours_wall:>14.2f}x")
    print(f"{'warm time per word (us)':28}{ours_per_word:>14.2f}{hs_per_word:>14.0f}")
    print(f"{'warm ratio':28}{hs_per_word / ours_per_word:>14.0f}x")
    print(f"{'start-up, no cache (ms)':28}{float(cold['load_ms']):>14.0f}{hs_start * 1000:>14.0f}")
    print(f"{'start-up, cache (ms)':28}{float(figures['load_ms']):>14.0f}{hs_start * 1000:>14.0f}")
    print(f"{'peak memory, no cache (MiB)':28}{cold_rss:>14.1f}{hs_rss:>14.1f}")
    print(f"{'peak memory, cache (MiB)':28}{ours_rss:>14.1f}{hs_rss:>14.1f}")
    print(f"{'recall@1':28}{o1:>14.3f}{h1:>14.3f}")
    print(f"{'recall@8':28}{o8:>14.3f}{h8:>14.3f}")


if __name__ == "__main__":
    main()
