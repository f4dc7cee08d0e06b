#!/usr/bin/env python3
"""Measures one `stowpad mcp` session against a generated library (10k materials by
default), each figure against its baseline in the same run:
- sequential tools/call search_captures per second (target: at least 300, at
  100k materials 1,000);
- the first answer of a session (a full opening) against a fresh `stowpad search`
  process (target: at most 2x);
- sequential calls whose every query is a word never asked before (drawn from the
  library's own words, cut and in mixed case, with a few found nowhere): target at
  least 1,000 calls/s at 10k and 150 at 100k;
- the server's peak memory against the size of library.json (bounded: one library,
  its answers and the remembered texts).

usage: bench.py STOWPAD [SIZE] [CALLS]"""
import json, os, random, statistics, subprocess, sys, time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from bench_common import OUT, library  # noqa: E402

WORDS = ["invoice", "travel", "café", "report", "会议", "design", "zzz-nothing", "notes"]

def new_words(folder, count, seed=7):
    """`count` queries, no two alike even ignoring case: pieces of 3 to 10 characters
    of the library's own words in mixed case, and one in twenty found nowhere."""
    rng = random.Random(seed)
    with open(os.path.join(folder, "library.json"), encoding="utf-8") as f:
        records = json.load(f)
    words = sorted({w for r in records for w in (r["name"] + " " + r.get("text", "")).split() if len(w) >= 3})
    seen, queries = set(), []
    while len(queries) < count:
        if rng.random() < 0.05:
            word = "".join(rng.choice("bcdfghjklmnpqrstvwxz") for _ in range(rng.randint(5, 9)))
        else:
            word = rng.choice(words)
            length = rng.randint(3, min(10, len(word)))
            start = rng.randint(0, len(word) - length)
            word = word[start:start + length]
        word = "".join(c.upper() if rng.random() < 0.5 else c.lower() for c in word)
        if word.casefold() in seen:
            continue
        seen.add(word.casefold())
        queries.append(word)
    return queries

def calls_timed(ask, arguments):
    """The seconds of each tools/call search_captures with the given arguments, in turn."""
    seconds = []
    for i, args in enumerate(arguments):
        start = time.perf_counter()
        answer = ask({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
                      "params": {"name": "search_captures", "arguments": args}})
        seconds.append(time.perf_counter() - start)
        if b'"isError"' in answer:
            raise SystemExit(f"call failed: {answer[:200]!r}")
    return seconds

def summary(seconds, target):
    """calls/s over all the calls, with the median and fastest call."""
    rate = len(seconds) / sum(seconds)
    return (f"{rate:.0f} calls/s (target >= {target}); a call: median {statistics.median(seconds) * 1e3:.2f} ms, "
            f"min {min(seconds) * 1e3:.2f} ms")

def peak_rss(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return 0

def main():
    stowpad = os.path.abspath(sys.argv[1])
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    calls = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    target = 1000 if size >= 100000 else 300  # calls/s of repeated queries
    folder = os.environ.get("BENCH_LIBRARY") or library(size)  # a prepared library of that size
    env = dict(os.environ, STOWPAD_LIBRARY=folder, LC_ALL="C.UTF-8")
    print(f"load average: {' '.join(f'{x:.2f}' for x in os.getloadavg())} on {os.cpu_count()} cores")

    # Baseline: a fresh process per search.
    processes = []
    for i in range(max(20, calls // 40)):
        start = time.perf_counter()
        subprocess.run([stowpad, "search", WORDS[i % len(WORDS)]], env=env, stdout=subprocess.DEVNULL, check=True)
        processes.append(time.perf_counter() - start)
    per_process = statistics.median(processes)

    firsts, peak = [], 0
    for session in range(5):
        # Buffered pipes: an unbuffered reader would fetch each answer a byte at a time
        # and measure Python instead of the server.
        server = subprocess.Popen([stowpad, "mcp"], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        def ask(request):
            server.stdin.write((json.dumps(request) + "\n").encode())
            server.stdin.flush()
            return server.stdout.readline()
        ask({"jsonrpc": "2.0", "id": 0, "method": "initialize"})
        start = time.perf_counter()
        ask({"jsonrpc": "2.0", "id": 0, "method": "tools/call",
             "params": {"name": "search_captures", "arguments": {"query": WORDS[session % len(WORDS)]}}})
        firsts.append(time.perf_counter() - start)
        if session == 0:
            time.sleep(2.1)  # the library's timestamps must be settled before it is kept
            repeated = calls_timed(ask, [{"query": WORDS[i % len(WORDS)]} for i in range(calls)])
            # The 8 queries again, each call with an offset of its own: no answer is asked
            # twice (the kept answers never apply), but the words are the same 8.
            offsets = calls_timed(ask, [{"query": WORDS[i % len(WORDS)], "offset": i} for i in range(calls)])
            # Every call a query never asked before: neither the kept answers nor the
            # searchers of earlier calls apply.
            fresh = calls_timed(ask, [{"query": word} for word in new_words(folder, calls)])
            peak = peak_rss(server.pid)
        server.stdin.close()
        server.wait()
    first = statistics.median(firsts)
    json_size = os.path.getsize(os.path.join(folder, "library.json"))

    print(f"load average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print(f"library: {size} materials; {calls} tools/call over one session")
    print(f"tools/call, 8 queries in turn: {summary(repeated, target)}")
    print(f"tools/call, 8 queries in turn, a new offset each call: {summary(offsets, 300)}")
    print(f"tools/call, a word never asked before each call: {summary(fresh, 1000 if size <= 10000 else 150)}")
    print(f"repeated queries at {size // 1000}k: {len(repeated) / sum(repeated):.0f} calls/s (target >= {target})")
    print(f"fresh `stowpad search` process: median {per_process * 1e3:.2f} ms, min {min(processes) * 1e3:.2f} ms")
    print(f"first answer of a session: median {first * 1e3:.2f} ms (min {min(firsts) * 1e3:.2f}) = "
          f"{first / per_process:.2f}x a fresh process's median (target <= 2)")
    report = os.path.join(OUT, "time.txt")
    subprocess.run(["/usr/bin/time", "-o", report, "-f", "%M", stowpad, "search", "invoice"], env=env,
                   stdout=subprocess.DEVNULL, check=True)
    process_peak = int(open(report).read().split()[-1]) * 1024
    print(f"server peak RSS after {3 * calls} calls: {peak / 2**20:.1f} MiB; one `stowpad search` process: "
          f"{process_peak / 2**20:.1f} MiB; library.json {json_size / 2**20:.1f} MiB")

main()
