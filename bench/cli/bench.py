#!/usr/bin/env python3
"""Times `stowpad list`, `stowpad search WORD` and `stowpad get ID` against the jq
pipelines a user would otherwise write for the same answer, on generated libraries
of 1k, 10k and 100k materials, and reports the ratios (targets: at least 20x at 100k,
10x at 10k), `list` against a process that only reads and parses library.json with
simdjson (target: at most 3x at 100k), and peak memory (at most 2x library.json).

usage: bench.py STOWPAD SIMDJSON_READ [SIZES...]     (libraries are cached in bench/out/)"""
import json, os, shutil, statistics, subprocess, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_common import OUT, library, spawn  # noqa: E402


def measure(command, env=None, runs=7):
    """Median wall and CPU (user + system) seconds of warm runs, and the peak RSS in
    bytes. Wall times come from runs of their own; CPU and memory from runs through
    /usr/bin/time (a child forked from this Python process would otherwise report
    Python's memory as its own)."""
    command = [shutil.which(command[0]) or command[0]] + command[1:]
    spawn(command, env)  # warm the cache
    walls = [spawn(command, env) for _ in range(runs)]
    cpus, peak = [], 0
    report = os.path.join(OUT, "time.txt")
    for _ in range(max(1, runs // 2)):
        subprocess.run(["/usr/bin/time", "-o", report, "-f", "%U %S %M"] + command, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        user, system, rss = open(report).read().split()[-3:]
        cpus.append(float(user) + float(system))
        peak = max(peak, int(rss) * 1024)
    return statistics.median(walls), statistics.median(cpus), peak, min(walls)

def main():
    stowpad = os.path.abspath(sys.argv[1])
    simdjson_read = os.path.abspath(sys.argv[2])
    sizes = [int(s) for s in sys.argv[3:]] or [1000, 10000, 100000]
    print(f"load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())} on {os.cpu_count()} cores")
    print("times are medians of warm runs, with the fastest run in brackets")
    print(f"{'size':>7} {'command':<8} {'stowpad ms':>16} {'jq ms':>16} {'speed-up':>8} {'CPU speed-up':>12} "
          f"{'peak RSS / library.json':>24}")
    for size in sizes:
        folder = library(size)
        path = os.path.join(folder, "library.json")
        json_size = os.path.getsize(path)
        with open(path, encoding="utf-8") as f:
            records = json.load(f)
        some_id = records[len(records) // 2]["id"]
        env = dict(os.environ, STOWPAD_LIBRARY=folder, LC_ALL="C.UTF-8")
        word = "invoice"
        cases = [
            ("list", [stowpad, "list"],
             ["jq", "-c", "[.[]|select(.trashed|not)]|sort_by(-.date)|.[:50]", path]),
            ("search", [stowpad, "search", word],
             ["jq", "-c", "--arg q", word, "[.[]|select(.trashed|not)|select(((.name+(.text//\"\"))|ascii_downcase)|contains($q|ascii_downcase))]|sort_by(-.date)|.[:50]", path]),
            ("get", [stowpad, "get", some_id.lower()],
             ["jq", "-c", "--arg id", some_id.lower(), "first(.[]|select((.trashed|not) and (.id|ascii_downcase)==$id))", path]),
        ]
        for name, ours, theirs in cases:
            theirs = [p for item in theirs for p in (item.split(" ") if item.startswith("--arg") else [item])]
            ours_time, ours_cpu, ours_peak, ours_min = measure(ours, env)
            jq_time, jq_cpu, _, jq_min = measure(theirs, env, runs=3)
            ours_text = f"{ours_time * 1e3:.1f} ({ours_min * 1e3:.1f})"
            jq_text = f"{jq_time * 1e3:.1f} ({jq_min * 1e3:.1f})"
            print(f"{size:>7} {name:<8} {ours_text:>16} {jq_text:>16} {jq_time / ours_time:>7.1f}x "
                  f"{jq_cpu / max(ours_cpu, 0.005):>11.1f}x {ours_peak / json_size:>23.2f}x")
            if name == "list":
                parse_time, _, _, _ = measure([simdjson_read, path], env)
                print(f"{size:>7} {'':<8} list / simdjson read+parse ({parse_time * 1e3:.1f} ms): "
                      f"{ours_time / parse_time:.2f}x")

    print(f"load average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")

main()
