#!/usr/bin/env python3
"""Peak memory of our packed viewer against gifview on the same GIFs, run by
hand (not by CI). Each measurement gets a fresh Xvfb (1920x1200, no window
manager) so the server's growth is the viewer's alone; viewers interleave
within each repetition. Printed per file: the viewer's peak resident size
(VmHWM), the server's growth (its largest resident size while the viewer
ran, less its size before), their sum, for both, and the ratio of the sums.
A shared-memory segment the viewer shows its canvas from is mapped by both:
its pages are in the viewer's VmHWM, so the server's growth leaves out its
mapping of them (printed apart as "shared MB") rather than count them twice.

    python3 bench/viewer/memory_vs_gifview.py BUILD/bin [GIF...]
        REPS=3 SETTLE=12 (seconds each viewer runs: glide plays a whole pass in 11.5)

Without GIF arguments it measures pan, muy, glide and still of the corpus."""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.environ.get("CORPUS", os.path.join(HERE, "..", "..", "..", "shared", "corpus"))
DEFAULT_FILES = {
    "pan": "bench/derived-harvesters-pan.gif",
    "muy": "image-gif/samples/gifplayer-muybridge.gif",
    "glide": "big/glide-opaque_gif.gif",
    "still": "bench/harvesters.gif",
}


def status_kb(pid, field):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return 0


def segment_inodes(pid):
    """Inodes of the SysV shared-memory segments `pid` maps."""
    inodes = set()
    try:
        with open(f"/proc/{pid}/maps") as maps:
            for line in maps:
                fields = line.split()
                if len(fields) >= 6 and fields[5].startswith("/SYSV"):
                    inodes.add(fields[4])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return inodes


def mapped_kb(pid, inodes):
    """Resident kB of `pid`'s mappings of the files with those inodes."""
    if not inodes:
        return 0
    total, counting = 0, False
    try:
        with open(f"/proc/{pid}/smaps") as smaps:
            for line in smaps:
                fields = line.split()
                if fields and "-" in fields[0] and not fields[0].endswith(":"):
                    counting = len(fields) >= 5 and fields[4] in inodes
                elif counting and fields[0] == "Rss:":
                    total += int(fields[1])
    except (FileNotFoundError, ProcessLookupError):
        pass
    return total


def free_display():
    for n in range(171, 190):
        if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
            return n
    sys.exit("no free display")


def measure(command, settle):
    """(viewer VmHWM kB, server growth kB, shared kB) for one run of `command`."""
    n = free_display()
    server = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1920x1200x24", "-nolisten", "tcp", "-noreset"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.time() + 10
        while not os.path.exists(f"/tmp/.X11-unix/X{n}") and time.time() < deadline:
            time.sleep(0.05)
        time.sleep(0.3)
        before = status_kb(server.pid, "VmRSS")
        env = dict(os.environ, DISPLAY=f":{n}")
        viewer = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        largest = before
        hwm = 0
        shared = 0
        end = time.time() + settle
        while time.time() < end and viewer.poll() is None:
            both = mapped_kb(server.pid, segment_inodes(viewer.pid))
            largest = max(largest, status_kb(server.pid, "VmRSS") - both)
            shared = max(shared, both)
            hwm = max(hwm, status_kb(viewer.pid, "VmHWM"))
            time.sleep(0.1)
        viewer.terminate()
        viewer.wait()
        return hwm, largest - before, shared
    finally:
        server.terminate()
        server.wait()


def main():
    if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
        print(__doc__)
        return
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bin_dir = sys.argv[1]
    files = {os.path.splitext(os.path.basename(p))[0]: p for p in sys.argv[2:]} or {
        k: os.path.join(CORPUS, v) for k, v in DEFAULT_FILES.items()}
    reps = int(os.environ.get("REPS", "3"))
    settle = float(os.environ.get("SETTLE", "12"))
    gifview = shutil.which("gifview")
    if not gifview:
        sys.exit("gifview not found (Debian package gifsicle)")
    work = tempfile.mkdtemp(prefix="memory-vs-gifview-")
    ours = {}
    for key, gif in files.items():
        ours[key] = os.path.join(work, "ours-" + key)
        subprocess.run([os.path.join(bin_dir, "pellux-pack"), "build", "-o", ours[key], "--gif", gif],
                       check=True, stdout=subprocess.DEVNULL)
    results = {(k, v): [] for k in files for v in ("ours", "gifview")}
    for _ in range(reps):
        for key, gif in files.items():
            results[(key, "ours")].append(measure([ours[key]], settle))
            results[(key, "gifview")].append(measure([gifview, "--animate", gif], settle))
    shutil.rmtree(work, ignore_errors=True)

    mb = lambda kb: kb / 1024.0
    print("%-8s %-8s %10s %10s %10s %10s" % ("file", "viewer", "VmHWM MB", "server MB", "sum MB", "shared MB"))
    for key in files:
        sums = {}
        for v in ("ours", "gifview"):
            runs = results[(key, v)]
            hwm = statistics.median(r[0] for r in runs)
            grow = statistics.median(r[1] for r in runs)
            total = statistics.median(r[0] + r[1] for r in runs)
            shared = statistics.median(r[2] for r in runs)
            sums[v] = total
            print("%-8s %-8s %10.1f %10.1f %10.1f %10.1f" % (key, v, mb(hwm), mb(grow), mb(total), mb(shared)))
        print("%-8s ratio of sums ours/gifview: %.2f" % (key, sums["ours"] / sums["gifview"] if sums["gifview"] else 0))


if __name__ == "__main__":
    main()
