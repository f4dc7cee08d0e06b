#!/usr/bin/env python3
"""The cost of one tools/call search_captures with a very long query (default 60 MB)
over one `stowpad mcp` session, against the same call with a one-word query in the
same session: the time ratio, and the server's peak resident memory (VmHWM) per query
byte beyond what the line itself and its parsed copy take.

usage: long_query.py STOWPAD [MEGABYTES] [SIZE]"""
import json, os, subprocess, sys, time

HERE = os.path.dirname(os.path.abspath(__file__))

def library(size):
    folder = os.path.join(HERE, "..", "out", f"library-{size}")
    if not os.path.exists(os.path.join(folder, "library.json")):
        subprocess.run([sys.executable, os.path.join(HERE, "..", "generate_library.py"), str(size), folder], check=True)
    return folder

def peak_kib(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0

def main():
    stowpad = os.path.abspath(sys.argv[1])
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 1000
    env = dict(os.environ, STOWPAD_LIBRARY=library(size), LC_ALL="C.UTF-8")
    server = subprocess.Popen([stowpad, "mcp"], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
    def call(query, id_):
        line = json.dumps({"jsonrpc": "2.0", "id": id_, "method": "tools/call",
                           "params": {"name": "search_captures", "arguments": {"query": query}}}) + "\n"
        start = time.perf_counter()
        server.stdin.write(line.encode())
        answer = server.stdout.readline()
        if b'"isError"' in answer:
            raise SystemExit(f"call failed: {answer[:200]!r}")
        return time.perf_counter() - start, len(line)
    call("warm", 1)
    short, _ = min(call("invoice", i) for i in range(2, 12))
    before = peak_kib(server.pid)
    query = ("passport renewal " * (megabytes * 1048576 // 17 + 1))[: megabytes * 1048576]
    long, line_bytes = call(query, 99)
    after = peak_kib(server.pid)
    server.stdin.close()
    server.wait()
    with open("/proc/loadavg") as load:
        loadavg = load.read().split()[0]
    print(f"library: {size} materials; machine load {loadavg}")
    print(f"one-word query: {short * 1e3:.2f} ms")
    print(f"{megabytes} MB query: {long * 1e3:.0f} ms (ratio {long / short:.0f}); "
          f"peak RSS +{(after - before) / 1024:.0f} MiB = {(after - before) * 1024 / line_bytes:.1f} bytes per query byte")

main()
