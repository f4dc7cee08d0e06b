#!/usr/bin/env python3
"""Backup export and restore against `cp -r` followed by `sha256sum` of every file.

Generates (once, cached in bench/out/) a library of about 1 GiB: a few hundred
materials of 100 KB to 50 MB of random bytes, a few thousand small notes and one
folder with nested files and a link. Each operation runs warm, alternating with its
baseline, ROUNDS times; the medians and their ratio are printed with the machine's
load. Peak memory (max RSS) of export is also measured on a library holding a single
file 8 times larger than the largest above, to show that it does not grow with
file size.

usage: bench.py STOWPADCTL [ROUNDS]"""
import json, math, os, random, shutil, statistics, subprocess, sys, time, uuid

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "out")
TOTAL = 1 << 30
LARGE_FILES = 300
NOTES = 3000
REFERENCE = 978307200


def record(cid, name, kind, file, date, text=None):
    r = {"id": cid, "name": name, "kind": kind, "date": date, "file": file, "archived": False, "trashed": False}
    if text is not None:
        r["text"] = text
    return r


def write_random(path, size, rng):
    with open(path, "wb") as out:
        left = size
        while left:
            step = min(left, 1 << 22)
            out.write(rng.randbytes(step))
            left -= step


def generate(folder, large_sizes, notes, rng):
    """A library at `folder` with one file per size in `large_sizes` and `notes` notes."""
    partial = folder + ".partial"
    shutil.rmtree(partial, ignore_errors=True)
    originals = os.path.join(partial, "Originals")
    os.makedirs(originals)
    records = []
    new_id = lambda: str(uuid.UUID(int=rng.getrandbits(128), version=4)).upper()
    for index, size in enumerate(large_sizes):
        cid = new_id()
        write_random(os.path.join(originals, cid + ".bin"), size, rng)
        records.append(record(cid, f"file {index}.bin", "file", cid + ".bin", 700000000.0 + index))
    for index in range(notes):
        cid = new_id()
        text = f"note {index} " + "lorem ipsum " * rng.randint(1, 30)
        with open(os.path.join(originals, cid + ".txt"), "w") as out:
            out.write(text)
        records.append(record(cid, text[:48], "text", cid + ".txt", 700000000.0 + index, text))
    if notes:
        cid = new_id()
        bundle = os.path.join(originals, cid + ".d")
        os.makedirs(os.path.join(bundle, "sub"))
        for name in ("a.txt", "sub/b.txt"):
            with open(os.path.join(bundle, name), "w") as out:
                out.write(name)
        os.symlink("../a.txt", os.path.join(bundle, "sub", "link"))
        records.append(record(cid, "bundle", "folder", cid + ".d", 700000000.0))
    with open(os.path.join(partial, "library.json"), "w") as out:
        out.write(json.dumps(records, separators=(",", ":")).replace("/", "\\/"))
    os.rename(partial, folder)


def large_sizes(rng):
    # Log-uniform between 100 KB and 50 MB, scaled so that everything adds up to ~1 GiB.
    raw = [math.exp(rng.uniform(math.log(100_000), math.log(50_000_000))) for _ in range(LARGE_FILES)]
    budget = TOTAL - NOTES * 200
    scale = budget / sum(raw)
    return [max(100_000, min(50_000_000, int(size * scale))) for size in raw]


def run(command):
    """Wall time in seconds and max RSS in KiB of one command."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed: {' '.join(command)}")
    return elapsed, usage.ru_maxrss


def baseline(source, destination):
    # cp -r, then sha256sum of every file of the copy, as one shell pipeline.
    return ["sh", "-c", 'cp -r "$1" "$2" && find "$2" -type f -print0 | xargs -0 sha256sum >/dev/null', "sh",
            source, destination]


def remove(*paths):
    for path in paths:
        shutil.rmtree(path, ignore_errors=True)


def load():
    return "load average %.2f %.2f %.2f" % os.getloadavg()


def main():
    ctl = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    os.makedirs(OUT, exist_ok=True)
    library = os.path.join(OUT, "backup-library-1g")
    if not os.path.isdir(library):
        print("generating", library, flush=True)
        generate(library, large_sizes(random.Random(1)), NOTES, random.Random(2))
    work = os.path.join(OUT, "backup-work")
    remove(work)
    os.makedirs(work)
    backup, restored, copy = (os.path.join(work, name) for name in ("backup", "restored", "copy"))
    export_cmd = [ctl, "--library", library, "backup", "export", backup]
    restore_cmd = [ctl, "backup", "restore", backup, restored]

    print(f"library: {LARGE_FILES} files of 100 KB-50 MB and {NOTES} notes, "
          f"{sum(e.stat().st_size for e in os.scandir(os.path.join(library, 'Originals')) if e.is_file()) / 2**20:.0f} MiB")
    print("before:", load())
    results = {"export": ([], []), "restore": ([], [])}
    rss = {"export": 0, "restore": 0}
    run(export_cmd)  # warm the page cache and leave a backup for the restores
    for _ in range(rounds):
        remove(backup)
        elapsed, peak = run(export_cmd)
        results["export"][0].append(elapsed)
        rss["export"] = max(rss["export"], peak)
        remove(copy)
        results["export"][1].append(run(baseline(library, copy))[0])
        remove(restored)
        elapsed, peak = run(restore_cmd)
        results["restore"][0].append(elapsed)
        rss["restore"] = max(rss["restore"], peak)
        remove(copy)
        results["restore"][1].append(run(baseline(backup, copy))[0])
    print("after: ", load())
    for name, (ours, theirs) in results.items():
        a, b = statistics.median(ours), statistics.median(theirs)
        print(f"{name:8s} {a:7.2f} s   cp -r + sha256sum {b:7.2f} s   ratio {a / b:5.2f}   max RSS {rss[name] / 1024:6.1f} MiB")

    # Peak memory against file size: one file 8 times the largest above.
    big = os.path.join(OUT, "backup-library-big")
    if not os.path.isdir(big):
        generate(big, [400_000_000], 0, random.Random(3))
    remove(backup)
    _, peak = run([ctl, "--library", big, "backup", "export", backup])
    print(f"export of one 400 MB file: max RSS {peak / 1024:6.1f} MiB (1 GiB library above: {rss['export'] / 1024:.1f} MiB)")
    remove(work)


if __name__ == "__main__":
    main()
