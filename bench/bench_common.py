"""What the benchmark scripts share: the generated libraries they run on (cached in
bench/out/), a process timed without this Python process's own cost, and the load."""
import os, subprocess, sys, time

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "out")

def library(size):
    """The folder of a generated library of `size` materials, made on first use."""
    folder = os.path.join(OUT, f"library-{size}")
    if not os.path.exists(os.path.join(folder, "library.json")):
        print(f"generating {size} materials ...", file=sys.stderr)
        subprocess.run([sys.executable, os.path.join(HERE, "generate_library.py"), str(size), folder], check=True)
    return folder

def spawn(command, env, keep_stderr=False):
    """Wall seconds of one run, started with posix_spawn: unlike a fork of this
    (large) Python process it adds almost nothing to what is measured. Its standard
    output (and, unless kept, its standard error) goes to /dev/null."""
    devnull = os.open(os.devnull, os.O_WRONLY)
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1)] + ([] if keep_stderr else [(os.POSIX_SPAWN_DUP2, devnull, 2)])
    try:
        start = time.perf_counter()
        pid = os.posix_spawn(command[0], command, env, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        wall = time.perf_counter() - start
    finally:
        os.close(devnull)
    if status != 0:
        raise SystemExit(f"failed: {' '.join(command)}")
    return wall

def load():
    """The load average, as the benchmarks print it."""
    return " ".join(f"{x:.2f}" for x in os.getloadavg())
