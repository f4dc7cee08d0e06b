#!/usr/bin/env python3
"""Times `stowpadctl add-text` on a library of 10k materials against a baseline process
that replaces the same library.json with its own bytes the plain way (read it, write a
temporary file, fsync, rename, fsync the folder: bench/ctl/plain_atomic_write.cpp).
Target: add-text at most 2x the baseline.

Both run in turns, one of each per round, so that both see the same disk: its speed
here drifts from second to second. The library is one copy of bench/out/library-10000
made at the start; the runs accumulate in it (each add-text adds one note, a fraction
of a percent of the library over the whole run), and the baseline rewrites that same
library.json, so both write the same bytes. The widget's shared folder is an empty
folder of the run's own: no snapshot is published again, as for a user without the
widget, while the check for one still runs.

usage: bench.py STOWPADCTL PLAIN_ATOMIC_WRITE [ROUNDS]      (library cached in bench/out/)"""
import os, shutil, statistics, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_common import OUT, library, load, spawn  # noqa: E402

SIZE = 10000
TARGET = 2.0

def main():
    stowpadctl = os.path.abspath(sys.argv[1])
    baseline = os.path.abspath(sys.argv[2])
    rounds = int(sys.argv[3]) if len(sys.argv) > 3 else 30
    work = tempfile.mkdtemp(prefix="stowpad-bench-ctl-", dir=OUT if os.path.isdir(OUT) else None)
    try:
        root = os.path.join(work, "library")
        shutil.copytree(library(SIZE), root, symlinks=True)
        shared = os.path.join(work, "group-container")
        os.mkdir(shared)
        env = {k: v for k, v in os.environ.items() if k not in ("STOWPAD_NO_SNAPSHOT", "STOWPAD_LIBRARY")}
        env.update(STOWPAD_GROUP_CONTAINER=shared, LC_ALL="C.UTF-8")
        path = os.path.join(root, "library.json")
        add = [stowpadctl, "--library", root, "add-text", "A note added by the benchmark"]
        plain = [baseline, path]
        print(f"load average before: {load()} on {os.cpu_count()} cores")
        print(f"library.json: {os.path.getsize(path) / 1e6:.1f} MB, {SIZE} materials; {rounds} rounds, one of each in turns")
        spawn(plain, env, keep_stderr=True)  # warm the caches
        spawn(add, env, keep_stderr=True)
        adds, plains, ratios = [], [], []
        for _ in range(rounds):
            plains.append(spawn(plain, env, keep_stderr=True))
            adds.append(spawn(add, env, keep_stderr=True))
            ratios.append(adds[-1] / plains[-1])
        ratio = statistics.median(ratios)
        verdict = "ok" if ratio <= TARGET else "MISSED"
        print(f"{'':<34} {'min ms':>8} {'median ms':>10}")
        print(f"{'stowpadctl add-text':<34} {min(adds) * 1e3:>8.2f} {statistics.median(adds) * 1e3:>10.2f}")
        print(f"{'plain atomic write (baseline)':<34} {min(plains) * 1e3:>8.2f} {statistics.median(plains) * 1e3:>10.2f}")
        print(f"add-text / plain atomic write: median of the pairs {ratio:.2f}x, of the minimums "
              f"{min(adds) / min(plains):.2f}x (target <= {TARGET:.0f}x: {verdict})")
        print(f"load average after: {load()}")
    finally:
        shutil.rmtree(work, ignore_errors=True)

main()
