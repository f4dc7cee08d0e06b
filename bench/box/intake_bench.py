#!/usr/bin/env python3
"""The box's ways in (`stowpad-box`) on a private Xvfb display:

  drop       a drop of 1,000 files of 100 KB from a real drag source (the
             tests' transfer probe), from the box receiving the uri-list to
             the library saved with every file (the box's "received" and
             "changed" traces), against `cp -r` of the same folder in the same
             run (target <= 1.25x), and `cp -r` followed by `sync` (the box's
             ingest flushes each copy to disk before it is recorded);
  paste      Ctrl+V of a text (xclip) to the first frame painted after the new
             card entered the pile (target <= 150 ms), median and worst of N;
  clipboard  wake-ups (context switches) over 10 s with clipboard collection
             on and the clipboard unchanged, next to the same box with it off
             and an idle `sleep` (target: none more than with it off).

usage: intake_bench.py BOX PROBE [--files N] [--size BYTES] [--pastes N] [--idle SECONDS]"""
import argparse, json, os, shutil, statistics, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "widget"))
from show_bench import Trace, start_xvfb, switches  # noqa: E402
from box_bench import quiet, stop  # noqa: E402


def start_box(box, library, env, collect=False):
    config = os.path.join(env["HOME"], "config", "stowpad")
    os.makedirs(config, exist_ok=True)
    with open(os.path.join(config, "box.json"), "w") as out:
        json.dump({"clipboardCollection": collect}, out)
    process = subprocess.Popen([box, "--library", library, "--seed", "1", "--trace"], env=env,
                               stdout=subprocess.PIPE, text=True)
    trace = Trace(process)
    window = trace.wait(lambda e: e["event"] == "window")
    trace.wait(lambda e: e["event"] == "rest")
    quiet(trace, 1.0, longest=300)
    return process, trace, window


def xdotool(env, *words):
    subprocess.run(["xdotool", *words], env=env, check=True)


def timed(command):
    started = time.monotonic()
    subprocess.run(command, check=True)
    return time.monotonic() - started


def drop(args, env, work):
    sources = os.path.join(work, "sources")
    os.makedirs(sources)
    block = os.urandom(args.size)
    for n in range(args.files):
        with open(os.path.join(sources, f"file-{n:04}.bin"), "wb") as out:
            out.write(block[n % 251:] + block[:n % 251])
    listing = os.path.join(work, "list")
    with open(listing, "w") as out:
        for name in sorted(os.listdir(sources)):
            out.write("file://" + os.path.join(sources, name) + "\r\n")
    subprocess.run(["sync"], check=True)
    copy = timed(["cp", "-r", sources, os.path.join(work, "copy")])
    synced = timed(["sh", "-c", f"cp -r '{sources}' '{work}/copy-synced' && sync"])
    shutil.rmtree(os.path.join(work, "copy"))
    shutil.rmtree(os.path.join(work, "copy-synced"))
    subprocess.run(["sync"], check=True)
    process, trace, window = start_box(args.box, os.path.join(work, "Dropped"), env)
    probe = subprocess.Popen([args.probe, "source", "900", "100", "text/uri-list", listing], env=env,
                             stdout=subprocess.PIPE, text=True)
    probe.stdout.readline()
    mark = trace.mark()
    xdotool(env, "mousemove", "1000", "200")
    xdotool(env, "mousedown", "1")
    for step in range(1, 13):
        xdotool(env, "mousemove", str(1000 - 700 * step // 12), "200")
        time.sleep(0.03)
    time.sleep(0.15)
    xdotool(env, "mouseup", "1")
    received = trace.wait(lambda e: e["event"] == "received", mark, timeout=600)
    changed = trace.wait(lambda e: e["event"] in ("changed", "message"), mark, timeout=600)
    probe.wait()
    stop(process)
    with open(os.path.join(work, "Dropped", "library.json")) as f:
        count = len(json.load(f))
    return changed["time"] - received["time"], copy, synced, count


def paste(args, env, work):
    process, trace, window = start_box(args.box, os.path.join(work, "Pasted"), env)
    xdotool(env, "mousemove", "300", "200")
    delays = []
    for n in range(args.pastes):
        path = os.path.join(work, f"clip-{n}")
        with open(path, "w") as out:
            out.write(f"Pasted note number {n}")
        owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", path],
                                 env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        mark = trace.mark()
        xdotool(env, "key", "ctrl+v")
        pressed = trace.wait(lambda e: e["event"] == "paste", mark)
        arrival = trace.wait(lambda e: e["event"] == "arrival", mark)
        frame = trace.wait(lambda e: e["event"] == "frame" and e["time"] >= arrival["time"], mark)
        delays.append(frame["time"] - pressed["time"])
        quiet(trace, 0.5, longest=300)
        owner.terminate()
        owner.wait()
    stop(process)
    return delays


def idle_switches(args, env, work, collect):
    process, trace, window = start_box(args.box, os.path.join(work, f"Idle-{collect}"), env, collect)
    path = os.path.join(work, "unchanged")
    with open(path, "w") as out:
        out.write("on the clipboard all along")
    owner = subprocess.Popen(["xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", path],
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    quiet(trace, 1.0, longest=300)
    sleeper = subprocess.Popen(["sleep", str(args.idle)])
    box_before, _ = switches(process.pid)
    sleep_before, _ = switches(sleeper.pid)
    time.sleep(args.idle - 0.2)
    box_after, _ = switches(process.pid)
    sleep_after, _ = switches(sleeper.pid)
    sleeper.wait()
    owner.terminate()
    owner.wait()
    stop(process)
    return box_after - box_before, sleep_after - sleep_before


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("box")
    parser.add_argument("probe")
    parser.add_argument("--files", type=int, default=1000)
    parser.add_argument("--size", type=int, default=100 * 1024)
    parser.add_argument("--pastes", type=int, default=10)
    parser.add_argument("--idle", type=float, default=10)
    args = parser.parse_args()
    server, display = start_xvfb()
    work = tempfile.mkdtemp(prefix="stowpad-intake-bench-", dir=os.environ.get("TMPDIR", "/var/tmp"))
    home = os.path.join(work, "home")
    os.makedirs(home)
    env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CONFIG_HOME=os.path.join(home, "config"),
               XDG_STATE_HOME=os.path.join(home, "state"), STOWPAD_GROUP_CONTAINER=os.path.join(home, "group"),
               DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent")
    try:
        print(f"load average before: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
        seconds, copy, synced, count = drop(args, env, work)
        megabytes = args.files * args.size / 1e6
        print(f"drop of {args.files} files of {args.size // 1024} KB ({megabytes:.0f} MB), {count} records:")
        print(f"  box           {seconds * 1000:8.0f} ms")
        print(f"  cp -r         {copy * 1000:8.0f} ms   box / cp -r = {seconds / copy:.2f} (target <= 1.25)")
        print(f"  cp -r + sync  {synced * 1000:8.0f} ms   box / (cp -r + sync) = {seconds / synced:.2f}")
        delays = paste(args, env, work)
        print(f"paste to the new card's first frame, {len(delays)} pastes: median "
              f"{statistics.median(delays) * 1000:.0f} ms, worst {max(delays) * 1000:.0f} ms (target <= 150 ms)")
        on, sleep_on = idle_switches(args, env, work, True)
        off, sleep_off = idle_switches(args, env, work, False)
        print(f"unchanged clipboard for {args.idle:.0f} s: {on} wake-ups with collection on, {off} with it off, "
              f"an idle sleep {sleep_on} and {sleep_off}")
        print(f"load average after: {' '.join(f'{v:.2f}' for v in os.getloadavg())}")
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
