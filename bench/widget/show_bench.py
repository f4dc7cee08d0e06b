#!/usr/bin/env python3
"""The live widget (`stowpad-widget-host show`) on a private Xvfb display, with the
demo library's box as a medium widget:

  idle    wake-ups (context switches of all its threads) and CPU time while nothing
          happens between two timeline dates, next to an idle `sleep` measured over
          the same seconds (the floor of what a waiting process costs);
  arrival paint time per frame while two pictures fall in (the host's own
          measurement of the plug-in painting into the window's back buffer) and the
          frame rate reached, against render's time per PNG frame of the same
          arrival (fresh process, painting and encoding) measured in the same run;
  memory  resident set of the show process before its window opens (plug-in
          loaded), once GTK runs and the window is open (both reported by the process
          itself), with the box shown, and after the arrivals.

usage: show_bench.py HOST STOWPADCTL [--idle SECONDS] [--arrivals N]"""
import argparse, datetime, json, os, shutil, statistics, subprocess, sys, tempfile, threading, time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


class Trace:
    """Reads the host's --trace lines on a thread of its own."""

    def __init__(self, process):
        self.events, self.lock, self.arrived = [], threading.Lock(), threading.Condition()
        self.thread = threading.Thread(target=self.read, args=(process.stdout,), daemon=True)
        self.thread.start()

    def read(self, stream):
        for line in stream:
            with self.arrived:
                self.events.append(json.loads(line))
                self.arrived.notify_all()

    def wait(self, matches, start=0, timeout=60):
        deadline = time.monotonic() + timeout
        with self.arrived:
            while True:
                for event in self.events[start:]:
                    if matches(event):
                        return event
                left = deadline - time.monotonic()
                if left <= 0:
                    raise SystemExit("the widget did not report what was awaited")
                self.arrived.wait(left)

    def mark(self):
        with self.arrived:
            return len(self.events)


def switches(pid):
    """Voluntary and involuntary context switches of every thread of `pid`, and its
    CPU seconds (user + system)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
        except FileNotFoundError:
            pass
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    return total, cpu


def switches_by_task(pid):
    """Context switches (voluntary and involuntary) of each thread of `pid`, by thread id."""
    out = {}
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/status") as status:
                out[task] = sum(int(line.split()[1]) for line in status
                                if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")))
        except FileNotFoundError:
            pass
    return out


def wakeups_between(before, after):
    """Wake-ups between two switches_by_task() readings: the switches of the
    threads seen in both, every switch of a thread that started, and one for
    each thread that ended (it ran to end); with how many started and ended."""
    same = sum(after[t] - before[t] for t in after if t in before)
    started = [t for t in after if t not in before]
    ended = [t for t in before if t not in after]
    return same + sum(after[t] for t in started) + len(ended), len(started), len(ended)


def rss_kilobytes(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def start_xvfb():
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                              pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise SystemExit("Xvfb did not start")
        number += chunk
    os.close(read)
    return server, ":" + number.decode().strip()


def arriving_ids(library):
    with open(os.path.join(library, "library.json")) as f:
        items = [c for c in json.load(f)
                 if not c["archived"] and not c["trashed"] and c["kind"] in ("image", "screenshot")]
    return [c["id"] for c in items[:2]]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("stowpadctl")
    parser.add_argument("--idle", type=float, default=10)
    parser.add_argument("--arrivals", type=int, default=3)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="stowpad-show-bench-")
    server = widget = None
    try:
        library = os.path.join(work, "library")
        shutil.copytree(os.path.join(ROOT, "demo", "library"), library)
        server, display = start_xvfb()
        env = dict(os.environ, DISPLAY=display, GDK_BACKEND="x11", NO_AT_BRIDGE="1", DBUS_SESSION_BUS_ADDRESS="",
                   GDK_SCALE="1", XDG_CONFIG_HOME=os.path.join(work, "config"),
                   XDG_STATE_HOME=os.path.join(work, "state"), STOWPAD_GROUP_CONTAINER=os.path.join(work, "group"))
        env.pop("WAYLAND_DISPLAY", None)
        ctl = [args.stowpadctl, "--library", library]
        subprocess.run(ctl + ["snapshot"], env=env, check=True, stdout=subprocess.DEVNULL)

        widget = subprocess.Popen([args.host, "show", "--trace", "--family", "medium"], env=env,
                                  stdout=subprocess.PIPE, text=True)
        trace = Trace(widget)
        before_window = trace.wait(lambda e: e["event"] == "start")["rssKilobytes"]
        window_open = trace.wait(lambda e: e["event"] == "window")["rssKilobytes"]
        trace.wait(lambda e: e["event"] == "presented")
        time.sleep(1)
        shown = rss_kilobytes(widget.pid)

        # Idle between two dates: the next one is the reload, 900 seconds ahead.
        idle = subprocess.Popen(["sleep", str(args.idle)])
        host_before, cpu_before = switches(widget.pid)
        sleep_before, _ = switches(idle.pid)
        time.sleep(args.idle - 0.2)
        host_after, cpu_after = switches(widget.pid)
        sleep_after, _ = switches(idle.pid)
        idle.wait()
        idle_events = [e for e in trace.events if e["event"] not in ("start", "timeline", "entry", "window", "presented")]

        # Arrivals: two pictures falling in, three seconds after each snapshot.
        ids = arriving_ids(library)
        paints, intervals, frame_counts, presentation = [], [], [], None
        for _ in range(args.arrivals):
            mark = trace.mark()
            made = subprocess.run(ctl + ["snapshot", "--arrive", *ids, "--present-in", "3"], env=env, check=True,
                                  capture_output=True, text=True)
            presentation = json.loads(made.stdout)["presentationDate"]
            settled = trace.wait(lambda e: e["event"] == "settled", start=mark, timeout=30)
            frames = [e for e in trace.events[mark:] if e["event"] == "frame"]
            paints += [f["paintMilliseconds"] for f in frames]
            intervals += [1000 * (b["at"] - a["at"]) for a, b in zip(frames, frames[1:])]
            frame_counts.append(settled["frames"])
        time.sleep(0.5)
        after_arrivals = rss_kilobytes(widget.pid)

        # Baseline: render's time per arrival frame, for the last snapshot before
        # its presentation (the same arrival, painted offline into PNGs).
        moment = datetime.datetime.strptime(presentation, "%Y-%m-%dT%H:%M:%SZ") - datetime.timedelta(seconds=10)
        now = moment.strftime("%Y-%m-%dT%H:%M:%SZ")
        def render(*extra):
            out = tempfile.mkdtemp(dir=work)
            start = time.perf_counter()
            subprocess.run([args.host, "render", "--family", "medium", "--now", now, "--out", out, *extra], env=env,
                           check=True, stdout=subprocess.DEVNULL)
            return time.perf_counter() - start, out
        walls_with, walls_without, offline_frames = [], [], 0
        for _ in range(3):
            wall, out = render()
            walls_with.append(wall)
            offline_frames = len([n for n in os.listdir(out) if n.startswith("arrival-")])
            walls_without.append(render("--reduce-motion")[0])
        per_offline_frame = 1000 * (statistics.median(walls_with) - statistics.median(walls_without)) / max(offline_frames, 1)

        load = os.getloadavg()
        paints.sort()
        print(f"machine: {os.cpu_count()} cores, load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f}")
        print(f"idle for {args.idle:.0f} s between timeline dates:")
        print(f"  show        {host_after - host_before:5d} wake-ups, {cpu_after - cpu_before:.2f} s CPU, "
              f"{len(idle_events)} trace events")
        print(f"  sleep       {sleep_after - sleep_before:5d} wake-ups (baseline)")
        print(f"arrival at medium size ({args.arrivals} arrivals, {len(paints)} frames, "
              f"{statistics.mean(frame_counts):.0f} per arrival):")
        print(f"  paint per frame   median {statistics.median(paints):.2f} ms, "
              f"p95 {paints[int(0.95 * (len(paints) - 1))]:.2f} ms, max {paints[-1]:.2f} ms (target <= 8 ms)")
        print(f"  frame interval    median {statistics.median(intervals):.2f} ms "
              f"({1000 / statistics.median(intervals):.0f} frames per second)")
        print(f"  render baseline   {per_offline_frame:.2f} ms per PNG frame; live/render = "
              f"{statistics.median(paints) / per_offline_frame:.2f}")
        print("resident set of the show process:")
        print(f"  before the window opens   {before_window / 1024:7.1f} MiB")
        print(f"  GTK started, window open  {window_open / 1024:7.1f} MiB  (+{(window_open - before_window) / 1024:.1f})")
        print(f"  box shown                 {shown / 1024:7.1f} MiB  (+{(shown - before_window) / 1024:.1f})")
        print(f"  after the arrivals        {after_arrivals / 1024:7.1f} MiB  (+{(after_arrivals - before_window) / 1024:.1f})")
    finally:
        if widget is not None:
            widget.terminate()
            widget.wait()
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
