#!/usr/bin/env python3
"""Measures the CPU the viewer takes while it animates a GIF, on Linux (the
FLTK viewer on Xvfb) and on Windows under Wine (the Windows viewer in Wine's
virtual desktop), one after the other on one X server in one run. Prints
each side's CPU share over the same window of seconds (the viewer's process;
under Wine also the Wine server, which carries its window messages), the X
server's share during each, and the ratio Wine / Linux.

  bench/window/wine_cpu.py [--gif PATH] [--seconds N] [--linux-bin build/bin]
                           [--windows-bin build-windows/bin] [--windows-viewer PATH]

--windows-viewer puts another Windows viewer into the presentation (for a
before/after comparison with the same pellux-pack).
"""
import argparse
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from xsession import XSession  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
TITLE = "Pellux Executable Viewer 1.1b"
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    """User + system CPU of a process, in seconds (0 once it is gone)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / TICKS


def pids_whose(predicate):
    out = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/cmdline", "rb") as f:
                cmdline = f.read().decode(errors="replace")
            with open(f"/proc/{name}/comm") as f:
                comm = f.read().strip()
        except OSError:
            continue
        if predicate(comm, cmdline):
            out.append(int(name))
    return out


def alive(pid):
    return os.path.exists(f"/proc/{pid}/stat")


def share_over(pids, seconds):
    """The CPU share (1.0 = one core) each group of `pids` takes over `seconds`,
    of the processes that ran through the whole window (a Wine server left
    from an earlier program may end meanwhile)."""
    before = [{p: cpu_seconds(p) for p in group} for group in pids]
    start = time.perf_counter()
    time.sleep(seconds)
    after = [{p: cpu_seconds(p) for p in group if alive(p)} for group in pids]
    elapsed = time.perf_counter() - start
    return [sum(a[p] - b[p] for p in a) / elapsed for a, b in zip(after, before)]


def measure_linux(x, work, bin_dir, gif, seconds):
    show = os.path.join(work, "show-linux")
    x.run(os.path.join(bin_dir, "pellux-pack"), "build", "-o", show, "--viewer",
          os.path.join(bin_dir, "pellux-viewer"), "--gif", gif)
    proc = x.start(show)
    try:
        if x.find_window(r"Pellux Executable Viewer 1\.1b") is None:
            raise RuntimeError("the Linux viewer window did not appear")
        time.sleep(2.0)  # past loading and the first frames
        viewer, server = share_over([[proc.pid], [x.xvfb.pid]], seconds)
        return {"viewer": viewer, "x": server}
    finally:
        proc.kill()
        proc.wait()


def measure_wine(x, work, bin_dir, viewer_exe, gif, seconds):
    wine = os.path.join(os.path.dirname(os.path.abspath(bin_dir)), "wine-run")
    win = lambda p: "Z:" + os.path.abspath(p).replace("/", "\\")
    name = "show-windows.exe"
    show = os.path.join(work, name)
    env = dict(x.env)
    run = lambda *a: subprocess.run([wine, *a], env=env, capture_output=True, text=True, check=True, timeout=120)
    run(os.path.join(bin_dir, "pellux-pack.exe"), "build", "-o", win(show), "--viewer", win(viewer_exe),
        "--gif", win(gif))
    proc = subprocess.Popen([wine, show], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    probe = os.path.join(bin_dir, "wine-probe.exe")
    try:
        time.sleep(2)  # probing a Wine program that is still starting can hang Wine's start-up
        run(probe, "wait", TITLE, "20000")
        time.sleep(2.0)
        viewers = pids_whose(lambda comm, cmdline: name in cmdline and "wine-run" not in cmdline)
        servers = pids_whose(lambda comm, cmdline: comm.startswith("wineserver"))
        if not viewers:
            raise RuntimeError("no Wine viewer process found")
        viewer, server, xserver = share_over([viewers, servers, [x.xvfb.pid]], seconds)
        return {"viewer": viewer, "wineserver": server, "x": xserver}
    finally:
        subprocess.run([wine, probe, "key", TITLE, "q"], env=env, capture_output=True, timeout=60)
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--gif", default=os.path.join(ROOT, "..", "shared", "corpus", "bench",
                                                      "derived-harvesters-pan.gif"))
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--linux-bin", default=os.path.join(ROOT, "build", "bin"))
    parser.add_argument("--windows-bin", default=os.path.join(ROOT, "build-windows", "bin"))
    parser.add_argument("--windows-viewer", help="the Windows viewer to measure (default: the one in --windows-bin)")
    args = parser.parse_args()
    viewer_exe = args.windows_viewer or os.path.join(args.windows_bin, "pellux-viewer.exe")
    for needed in (args.gif, os.path.join(args.linux_bin, "pellux-viewer"), viewer_exe):
        if not os.path.exists(needed):
            sys.exit(f"wine_cpu: {needed} is not there")
    gif = os.path.abspath(args.gif)
    with XSession() as x, tempfile.TemporaryDirectory() as work:
        linux = measure_linux(x, work, args.linux_bin, gif, args.seconds)
        wine = measure_wine(x, work, args.windows_bin, viewer_exe, gif, args.seconds)
    print(f"{os.path.basename(gif)}, {args.seconds:g} s each, CPU share of one core:")
    print(f"  Linux viewer          {linux['viewer'] * 100:6.2f} %   X server {linux['x'] * 100:6.2f} %")
    print(f"  Wine viewer           {wine['viewer'] * 100:6.2f} %   X server {wine['x'] * 100:6.2f} %"
          f"   wineserver {wine['wineserver'] * 100:6.2f} %")
    ratio = lambda a, b: a / b if b > 0 else float("inf")
    print(f"  Wine / Linux, viewer: {ratio(wine['viewer'], linux['viewer']):.2f}x")
    print(f"  Wine / Linux, viewer + servers: "
          f"{ratio(wine['viewer'] + wine['wineserver'] + wine['x'], linux['viewer'] + linux['x']):.2f}x")


if __name__ == "__main__":
    main()
