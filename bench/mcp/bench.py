#!/usr/bin/env python3
"""Sends 2,000 sequential tools/call search_captures requests over one `stowpad mcp`
session against a 10k-material library, and compares the cost of one call with
running `stowpad search` as a fresh process for each query.

usage: bench.py STOWPAD [SIZE] [CALLS]"""
import json, os, subprocess, sys, time

HERE = os.path.dirname(os.path.abspath(__file__))
WORDS = ["invoice", "travel", "café", "report", "会议", "design", "zzz-nothing", "notes"]

def library(size):
    folder = os.path.join(HERE, "..", "out", f"library-{size}")
    if not os.path.exists(os.path.join(folder, "library.json")):
        subprocess.run([sys.executable, os.path.join(HERE, "..", "generate_library.py"), str(size), folder], check=True)
    return folder

def main():
    stowpad = os.path.abspath(sys.argv[1])
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    calls = int(sys.argv[3]) if len(sys.argv) > 3 else 2000
    env = dict(os.environ, STOWPAD_LIBRARY=library(size), LC_ALL="C.UTF-8")

    server = subprocess.Popen([stowpad, "mcp"], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    def ask(request):
        server.stdin.write((json.dumps(request) + "\n").encode())
        return server.stdout.readline()
    ask({"jsonrpc": "2.0", "id": 0, "method": "initialize"})
    ask({"jsonrpc": "2.0", "id": 0, "method": "tools/call", "params": {"name": "search_captures", "arguments": {}}})
    start = time.perf_counter()
    for i in range(calls):
        answer = ask({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
                      "params": {"name": "search_captures", "arguments": {"query": WORDS[i % len(WORDS)]}}})
        if b'"isError"' in answer:
            raise SystemExit(f"call failed: {answer[:200]!r}")
    per_call = (time.perf_counter() - start) / calls
    server.stdin.close()
    server.wait()

    runs = max(20, calls // 40)
    start = time.perf_counter()
    for i in range(runs):
        subprocess.run([stowpad, "search", WORDS[i % len(WORDS)]], env=env, stdout=subprocess.DEVNULL, check=True)
    per_process = (time.perf_counter() - start) / runs

    print(f"library: {size} materials; {calls} tools/call over one session")
    print(f"tools/call: {per_call * 1e3:.2f} ms each ({1 / per_call:.0f} calls/s)")
    print(f"fresh `stowpad search` process: {per_process * 1e3:.2f} ms each")
    print(f"ratio call / process: {per_call / per_process:.2f} (target <= 0.50)")

main()
