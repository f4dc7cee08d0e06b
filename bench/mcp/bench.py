#!/usr/bin/env python3
"""Measures one `stowpad mcp` session against a generated library (10k materials by
default), each figure against its baseline in the same run:
- sequential tools/call search_captures per second (target: at least 300, at
  100k materials 1,000);
- the first answer of a session (a full opening) against a fresh `stowpad search`
  process (target: at most 2x);
- the server's peak memory against the size of library.json (bounded: one library,
  its answers and the remembered texts).

usage: bench.py STOWPAD [SIZE] [CALLS]"""
import json, os, subprocess, sys, time

HERE = os.path.dirname(os.path.abspath(__file__))
WORDS = ["invoice", "travel", "café", "report", "会议", "design", "zzz-nothing", "notes"]

def library(size):
    folder = os.path.join(HERE, "..", "out", f"library-{size}")
    if not os.path.exists(os.path.join(folder, "library.json")):
        subprocess.run([sys.executable, os.path.join(HERE, "..", "generate_library.py"), str(size), folder], check=True)
    return folder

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
    runs = max(20, calls // 40)
    start = time.perf_counter()
    for i in range(runs):
        subprocess.run([stowpad, "search", WORDS[i % len(WORDS)]], env=env, stdout=subprocess.DEVNULL, check=True)
    per_process = (time.perf_counter() - start) / runs

    firsts, per_call, peak = [], None, 0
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
            start = time.perf_counter()
            for i in range(calls):
                answer = ask({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
                              "params": {"name": "search_captures", "arguments": {"query": WORDS[i % len(WORDS)]}}})
                if b'"isError"' in answer:
                    raise SystemExit(f"call failed: {answer[:200]!r}")
            per_call = (time.perf_counter() - start) / calls
            # The 8 queries again, each call with an offset of its own: no answer is asked
            # twice (the kept answers never apply), but the words are the same 8.
            start = time.perf_counter()
            for i in range(calls):
                answer = ask({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
                              "params": {"name": "search_captures",
                                         "arguments": {"query": WORDS[i % len(WORDS)], "offset": i}}})
                if b'"isError"' in answer:
                    raise SystemExit(f"call failed: {answer[:200]!r}")
            per_distinct_call = (time.perf_counter() - start) / calls
            peak = peak_rss(server.pid)
        server.stdin.close()
        server.wait()
    first = sorted(firsts)[len(firsts) // 2]
    json_size = os.path.getsize(os.path.join(folder, "library.json"))

    print(f"load average after: {' '.join(f'{x:.2f}' for x in os.getloadavg())}")
    print(f"library: {size} materials; {calls} tools/call over one session")
    print(f"tools/call, 8 queries in turn: {per_call * 1e3:.2f} ms each ({1 / per_call:.0f} calls/s; target >= 300)")
    print(f"tools/call, 8 queries in turn, a new offset each call: {per_distinct_call * 1e3:.2f} ms each "
          f"({1 / per_distinct_call:.0f} calls/s; target >= 300)")
    print(f"repeated queries at {size // 1000}k: {1 / per_call:.0f} calls/s (target >= {target})")
    print(f"fresh `stowpad search` process: {per_process * 1e3:.2f} ms each")
    print(f"first answer of a session: {first * 1e3:.2f} ms = {first / per_process:.2f}x a fresh process (target <= 2)")
    report = os.path.join(HERE, "..", "out", "time.txt")
    subprocess.run(["/usr/bin/time", "-o", report, "-f", "%M", stowpad, "search", "invoice"], env=env,
                   stdout=subprocess.DEVNULL, check=True)
    process_peak = int(open(report).read().split()[-1]) * 1024
    print(f"server peak RSS after {2 * calls} calls: {peak / 2**20:.1f} MiB; one `stowpad search` process: "
          f"{process_peak / 2**20:.1f} MiB; library.json {json_size / 2**20:.1f} MiB")

main()
