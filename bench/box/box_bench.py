#!/usr/bin/env python3
"""The box (`stowpad-box`) on a private Xvfb display at the medium size, with a
library of 200 picture materials (JPEG photographs of 4000x3000 and other
shapes, as a camera makes them):

  frame    the world's step plus the paint of one frame (the box's own
           measurement, its "frame" trace) while the window is shaken and the
           pile tumbles (target <= 8 ms), with the frame interval reached;
  idle     wake-ups (context switches of all its threads) and frames drawn over
           10 s with the pile at rest (target 0 frames), next to an idle `sleep`
           over the same seconds (the floor of what a waiting process costs);
  memory   resident set with the 200 picture cards shown (target <= 80 MiB),
           next to the same box showing an empty library;
  arrival  from another writer's save (`stowpadctl add-text`) to the new card's
           first painted frame (target <= 300 ms), timed from the writer's exit
           (its save is done) and from its start (an upper bound).

usage: box_bench.py BOX STOWPADCTL [--pictures N] [--idle SECONDS] [--arrivals N]"""
import argparse, os, shutil, statistics, subprocess, sys, tempfile, time, uuid

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "widget"))
from show_bench import Trace, rss_kilobytes, start_xvfb, switches, switches_by_task, wakeups_between  # noqa: E402

REFERENCE = 978307200  # library dates count seconds from 2001-01-01
SHAPES = [(4000, 3000), (3000, 4000), (4000, 2000), (3000, 3000)]


def picture_library(folder, count):
    """A library of `count` image materials whose stored files are real JPEGs."""
    originals = os.path.join(folder, "Originals")
    os.makedirs(originals)
    sources = []
    for width, height in SHAPES:
        path = os.path.join(folder, f"source-{width}x{height}.jpg")
        subprocess.run(["convert", "-size", f"{width}x{height}", "gradient:navy-orange", "-swirl", "120",
                        "-quality", "90", path], check=True)
        sources.append(path)
    records = []
    start = time.time() - REFERENCE - count
    for index in range(count):
        cid = str(uuid.UUID(int=index + 1, version=4)).upper()
        file = f"{cid}.jpg"
        shutil.copyfile(sources[index % len(sources)], os.path.join(originals, file))
        records.append(f'{{"id":"{cid}","name":"Photo {index + 1}.jpg","kind":"image","date":{start + index},'
                       f'"file":"{file}","archived":false,"trashed":false,"source":"manual","origin":"fileImport"}}')
    with open(os.path.join(folder, "library.json"), "w") as out:
        out.write("[" + ",".join(records) + "]")
    for path in sources:
        os.remove(path)


def anonymous_kilobytes(pid):
    """The resident memory of `pid` that is its own (RssAnon): without the shared
    libraries' pages, such as the software OpenGL driver GTK loads under Xvfb."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("RssAnon:"):
                return int(line.split()[1])
    return 0


def start_box(box, library, env, extra=()):
    process = subprocess.Popen([box, "--library", library, "--size", "medium", "--seed", "1", "--trace", *extra],
                               env=env, stdout=subprocess.PIPE, text=True)
    trace = Trace(process)
    window = trace.wait(lambda e: e["event"] == "window")
    rest = trace.wait(lambda e: e["event"] == "rest")
    # The first paint (which makes the pictures' thumbnails) comes after the
    # pile rests; measurements start once it is drawn and nothing else comes.
    first = trace.wait(lambda e: e["event"] == "frame" and e["time"] >= rest["time"], timeout=300)
    quiet(trace, 1.0)
    window["firstPaint"] = first["paint"]
    return process, trace, window


def quiet(trace, seconds, longest=120):
    """Waits until the box has reported nothing for `seconds`."""
    deadline = time.monotonic() + longest
    while time.monotonic() < deadline:
        mark = trace.mark()
        time.sleep(seconds)
        if trace.mark() == mark:
            return
    raise SystemExit("the box never came to rest")


def stop(process):
    process.terminate()
    process.wait()


def shake(window, env, moves=40):
    """Moves the window back and forth, as a hand shaking it."""
    for n in range(moves):
        x = 300 + (60 if n % 2 else -60)
        subprocess.run(["xdotool", "windowmove", str(window["id"]), str(x), "200"], env=env, check=True)
        time.sleep(0.03)


def shaken_frames(trace, window, env):
    """The frames drawn while the window is shaken and the pile tumbles to rest again."""
    mark = trace.mark()
    shake(window, env)
    trace.wait(lambda e: e["event"] == "rest", start=mark, timeout=60)
    return [e for e in trace.events[mark:] if e["event"] == "frame"]


def frame_figures(frames):
    """Median and p95 of step + paint, step and paint (ms), cards painted, frame interval."""
    costs = [1000 * (f["step"] + f["paint"]) for f in frames]
    steps = [1000 * f["step"] for f in frames]
    paints = [1000 * f["paint"] for f in frames]
    intervals = [1000 * (b["time"] - a["time"]) for a, b in zip(frames, frames[1:])]
    return {"costs": costs, "steps": steps, "paints": paints, "intervals": intervals,
            "painted": statistics.median([f.get("painted", f["cards"]) for f in frames]),
            "cards": frames[-1]["cards"]}


def print_frames(label, figures, target=None):
    costs, steps, paints, intervals = (figures[k] for k in ("costs", "steps", "paints", "intervals"))
    print(f"{label} ({len(costs)} frames, median {figures['painted']:.0f} of {figures['cards']} cards painted):")
    aim = f" (target <= {target} ms; median/target = {statistics.median(costs) / target:.2f})" if target else ""
    print(f"  step + paint  median {statistics.median(costs):.2f} ms, p95 {percentile(costs, 0.95):.2f} ms, "
          f"max {max(costs):.2f} ms{aim}")
    print(f"  step          median {statistics.median(steps):.2f} ms, p95 {percentile(steps, 0.95):.2f} ms")
    print(f"  paint         median {statistics.median(paints):.2f} ms, p95 {percentile(paints, 0.95):.2f} ms")
    if intervals:
        print(f"  interval      median {statistics.median(intervals):.2f} ms "
              f"({1000 / statistics.median(intervals):.0f} frames per second)")


def percentile(values, share):
    ordered = sorted(values)
    return ordered[int(share * (len(ordered) - 1))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("box")
    parser.add_argument("stowpadctl")
    parser.add_argument("--pictures", type=int, default=200)
    parser.add_argument("--idle", type=float, default=10)
    parser.add_argument("--arrivals", type=int, default=5)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="stowpad-box-bench-")
    server = None
    running = []
    try:
        library = os.path.join(work, "pictures")
        picture_library(library, args.pictures)
        empty = os.path.join(work, "empty")
        os.makedirs(empty)
        server, display = start_xvfb()
        env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11", NO_AT_BRIDGE="1",
                   DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent", GDK_SCALE="1", HOME=work,
                   XDG_CONFIG_HOME=os.path.join(work, "config"), XDG_STATE_HOME=os.path.join(work, "state"))
        env.pop("WAYLAND_DISPLAY", None)
        load_before = os.getloadavg()

        # Memory: the empty box, then the 200 pictures.
        process, _, _ = start_box(args.box, empty, env)
        running.append(process)
        empty_rss = rss_kilobytes(process.pid)
        empty_anon = anonymous_kilobytes(process.pid)
        stop(running.pop())
        process, trace, window = start_box(args.box, library, env)
        running.append(process)
        shown_rss = rss_kilobytes(process.pid)
        shown_anon = anonymous_kilobytes(process.pid)

        # Idle: nothing happens for args.idle seconds.
        mark = trace.mark()
        idle = subprocess.Popen(["sleep", str(args.idle)])
        box_before, cpu_before = switches_by_task(process.pid), switches(process.pid)[1]
        sleep_before, _ = switches(idle.pid)
        time.sleep(args.idle - 0.2)
        box_after, cpu_after = switches_by_task(process.pid), switches(process.pid)[1]
        sleep_after, _ = switches(idle.pid)
        idle.wait()
        idle_frames = len([e for e in trace.events[mark:] if e["event"] == "frame"])

        # Frames while the window is shaken and the pile tumbles to rest again.
        shaken = frame_figures(shaken_frames(trace, window, env))
        after_rss = rss_kilobytes(process.pid)

        # Arrivals: another writer saves a note; the box shows it falling in.
        from_end, from_start = [], []
        for n in range(args.arrivals):
            mark = trace.mark()
            started = time.monotonic()
            subprocess.run([args.stowpadctl, "--library", library, "add-text", f"Arrival {n}"], env=env, check=True,
                           stdout=subprocess.DEVNULL)
            ended = time.monotonic()
            arrival = trace.wait(lambda e: e["event"] == "arrival", start=mark, timeout=10)
            shown = trace.wait(lambda e: e["event"] == "frame" and e["time"] >= arrival["time"], start=mark)
            from_end.append(1000 * (shown["time"] - ended))
            from_start.append(1000 * (shown["time"] - started))
            trace.wait(lambda e: e["event"] == "rest", start=mark, timeout=60)
        stop(running.pop())

        # The same shake with every card painted, also those hidden under
        # others: the cost of the frame without culling, in the same run.
        process, trace, window = start_box(args.box, library, env, ["--paint-every-card"])
        running.append(process)
        every = frame_figures(shaken_frames(trace, window, env))
        load_after = os.getloadavg()

        print(f"machine: {os.cpu_count()} cores, load average {load_before[0]:.2f} {load_before[1]:.2f} "
              f"{load_before[2]:.2f} before, {load_after[0]:.2f} {load_after[1]:.2f} {load_after[2]:.2f} after")
        print(f"medium box ({window['width']:.0f}x{window['height']:.0f}), {args.pictures} picture cards")
        print(f"first paint (makes every card's picture): {1000 * window['firstPaint']:.0f} ms")
        print_frames("frame while shaken", shaken, target=8)
        print_frames("the same with every card painted (baseline)", every)
        print(f"  culled/every: step + paint {statistics.median(shaken['costs']) / statistics.median(every['costs']):.2f}, "
              f"paint {statistics.median(shaken['paints']) / statistics.median(every['paints']):.2f}")
        print(f"at rest for {args.idle:.0f} s:")
        woke, started, ended = wakeups_between(box_before, box_after)
        threads = f" ({started} threads started, {ended} ended)" if started or ended else ""
        print(f"  box    {idle_frames} frames (target 0), {woke} wake-ups{threads}, "
              f"{cpu_after - cpu_before:.2f} s CPU")
        print(f"  sleep  {sleep_after - sleep_before} wake-ups (baseline)")
        print("resident set:")
        print(f"  empty library          {empty_rss / 1024:7.1f} MiB (baseline)")
        print(f"  {args.pictures} picture cards     {shown_rss / 1024:7.1f} MiB (target <= 80 MiB; "
              f"+{(shown_rss - empty_rss) / 1024:.1f} over the empty box)")
        print(f"  of which its own (RssAnon): empty {empty_anon / 1024:.1f} MiB, "
              f"{args.pictures} pictures {shown_anon / 1024:.1f} MiB")
        print(f"  after shaking          {after_rss / 1024:7.1f} MiB")
        print(f"arrival after another writer's save ({args.arrivals} notes), first frame showing it:")
        print(f"  from the writer's exit   median {statistics.median(from_end):.0f} ms, max {max(from_end):.0f} ms "
              f"(target <= 300 ms)")
        print(f"  from the writer's start  median {statistics.median(from_start):.0f} ms, "
              f"max {max(from_start):.0f} ms")
    finally:
        for process in running:
            stop(process)
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
