#!/usr/bin/env python3
"""Prints each store target against its baseline from one run of store_bench
(Google Benchmark JSON), with the machine's load before and after the run.

usage: ratios.py RESULTS.json LOAD_BEFORE"""
import json, os, statistics, sys

# Benchmarks that run their baseline in turns with them, and the name it gets here.
BASELINE_IN_TURNS = {"BM_AddText": "BM_PlainAtomicWrite", "BM_SaveNamedBoxesNothingMoved": "BM_FlatSave"}

def main():
    results = json.load(open(sys.argv[1]))
    before = sys.argv[2] if len(sys.argv) > 2 else "?"
    times = {}
    paired = {}
    for run in results["benchmarks"]:
        if run.get("run_type") == "aggregate" or run.get("error_occurred"):
            continue
        name, _, arg = run["name"].partition("/")
        size = int(arg.split("/")[0])
        if name in BASELINE_IN_TURNS:
            # Both measured in turns: the medians of their times, and of the ratio of
            # each pair (the verdict: it is not swayed by the disk's drift).
            times.setdefault((name, size), []).append(run["target_ms"])
            times.setdefault((BASELINE_IN_TURNS[name], size), []).append(run["baseline_ms"])
            paired.setdefault((name, size), []).append(run["ratio"])
            continue
        times.setdefault((name, size), []).append(run["real_time"])
    t = {key: statistics.median(values) for key, values in times.items()}

    def pairedRatio(key):
        return statistics.median(paired[key]) if key in paired else None

    def row(label, target, baseline, limit, ratio=None):
        if target not in t or baseline not in t:
            return
        if ratio is None:
            ratio = t[target] / t[baseline]
        verdict = "ok" if ratio <= limit else "MISSED"
        print(f"{label:<48} {t[target]:>9.2f} ms {t[baseline]:>9.2f} ms {ratio:>6.2f}x  (target <= {limit}x: {verdict})")

    print(f"load average before: {before}; after: {' '.join(f'{x:.2f}' for x in os.getloadavg())} on {os.cpu_count()} cores")
    print(f"{'target against baseline':<48} {'target':>12} {'baseline':>12} {'ratio':>7}")
    print("(addText and the named-box save: medians of the two, and of the ratio of each pair taken in turns)")
    for size in (10_000, 100_000, 300_000):
        row(f"addText / plain atomic write, {size} records", ("BM_AddText", size), ("BM_PlainAtomicWrite", size), 1.5,
            pairedRatio(("BM_AddText", size)))
    row("addText 300k / addText 100k (linear: about 3)", ("BM_AddText", 300_000), ("BM_AddText", 100_000), 3.6)
    row("plain write 300k / plain write 100k (for scale)", ("BM_PlainAtomicWrite", 300_000),
        ("BM_PlainAtomicWrite", 100_000), 3.6)
    row("encode all 300k / encode all 100k (linear: about 3)", ("BM_EncodeAll", 300_000), ("BM_EncodeAll", 100_000), 3.6)
    row("saveNamedBoxes, nothing moved / flat save of it, 10k", ("BM_SaveNamedBoxesNothingMoved", 10_000),
        ("BM_FlatSave", 10_000), 1.5, pairedRatio(("BM_SaveNamedBoxesNothingMoved", 10_000)))
    row("enableNamedBoxes / plain renames, 10k files", ("BM_EnableNamedBoxes", 10_000), ("BM_RenameLoop", 10_000), 3.0)

main()
