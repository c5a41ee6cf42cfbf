#!/usr/bin/env python3
"""Measures how often the viewer's window content changes for a 16-frame
animation with 80 ms delays (the viewer waits 12 ms per delay unit: 96 ms a
frame), on Linux (the FLTK viewer on Xvfb) and on Windows under Wine (the
Windows viewer in Wine's virtual desktop), one after the other in one run.
Prints the median and the 10th to 90th percentile of the intervals of each,
and each median's distance from 96 ms. --gif shows another GIF instead
(--target-ms: its frames' schedule, e.g. 192 for a 160 ms delay; --patch:
the part of the picture area watched, in its coordinates, on both sides;
without it both watch the area's middle row).

  bench/window/frame_intervals.py [--seconds N] [--gif PATH --target-ms MS] [--patch X Y W H]
                                  [--linux-bin build/bin]
                                  [--windows-bin build-windows/bin]
"""
import argparse
import ctypes
import ctypes.util
import os
import statistics
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
from xsession import XSession  # noqa: E402

TITLE = "Pellux Executable Viewer 1.1b"
TARGET_MS = 96.0
DESIGN_HEIGHT = 291  # the main window's picture area is at least this high


def gif_height(path):
    with open(path, "rb") as f:
        return struct.unpack("<H", f.read(10)[8:10])[0]


def make_gif(path):
    args = ["convert", "-delay", "8", "-loop", "0"]
    for i in range(16):
        args += ["-size", "64x48", f"xc:rgb({i * 16},{255 - i * 16},{(i * 97) % 256})"]
    subprocess.run(args + [path], check=True)


class XImageReader:
    """Reads a window's pixels straight from the X server (a few ms a read)."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XGetImage.restype = ctypes.c_void_p
        self.x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                     ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x.XDestroyImage.argtypes = [ctypes.c_void_p]
        self.dpy = self.x.XOpenDisplay(display.encode())

    def read(self, window, x, y, w, h):
        image = self.x.XGetImage(self.dpy, window, x, y, w, h, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return b""
        # XImage: width, height, xoffset, format, data pointer (after four ints).
        data = ctypes.cast(image, ctypes.POINTER(ctypes.c_void_p))[2]
        pixels = ctypes.string_at(data, w * h * 4)
        self.x.XDestroyImage(image)
        return pixels


def middle_row(width, height):
    """The picture area's middle row, the part watched unless told: a frame
    changes some pixel of it where a small square can stay the same, and it
    is read in well under a millisecond (a whole large area read through
    Wine's screen takes several, which blurs the intervals)."""
    return (0, height // 2, width, 1)


def intervals_by_polling(read, seconds):
    out, last, before = [], read(), None
    end = time.perf_counter() + seconds
    while time.perf_counter() < end:
        shot = read()
        now = time.perf_counter()
        if shot != last:
            if before is not None:
                out.append((now - before) * 1000.0)
            before, last = now, shot
    return out


def measure_linux(x, work, bin_dir, gif, patch, seconds):
    viewer, pack = os.path.join(bin_dir, "pellux-viewer"), os.path.join(bin_dir, "pellux-pack")
    show = os.path.join(work, "anim-linux")
    x.run(pack, "build", "-o", show, "--viewer", viewer, "--gif", gif)
    proc = x.start(show)
    wid = x.find_window(r"Pellux Executable Viewer 1\.1b")
    if wid is None:
        raise RuntimeError("the Linux viewer window did not appear")
    time.sleep(1.0)
    reader = XImageReader(x.display)
    # The picture area starts below the menu bar.
    width, height = x.geometry(wid)[2:4]
    area = max(DESIGN_HEIGHT, gif_height(gif))
    px, py, pw, ph = patch or middle_row(width, area)
    result = intervals_by_polling(lambda: reader.read(int(wid), px, py + height - area, pw, ph), seconds)
    proc.kill()
    proc.wait()
    return result


def measure_wine(x, work, bin_dir, gif, patch, seconds):
    wine = os.path.join(os.path.dirname(os.path.abspath(bin_dir)), "wine-run")
    win = lambda p: "Z:" + os.path.abspath(p).replace("/", "\\")
    show = os.path.join(work, "anim-windows.exe")
    env = dict(x.env)
    run = lambda *a: subprocess.run([wine, *a], env=env, capture_output=True, text=True, check=True, timeout=120)
    run(os.path.join(bin_dir, "pellux-pack.exe"), "build", "-o", win(show), "--viewer",
        win(os.path.join(bin_dir, "pellux-viewer.exe")), "--gif", win(gif))
    proc = subprocess.Popen([wine, show], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    probe = os.path.join(bin_dir, "wine-probe.exe")
    try:
        time.sleep(2)  # probing a Wine program that is still starting can hang Wine's start-up
        width, height = map(int, run(probe, "wait", TITLE, "20000").stdout.split()[2:4])
        patch = patch or middle_row(width, height)
        time.sleep(1.0)
        out = run(probe, "changes", TITLE, str(seconds), *map(str, patch)).stdout
        return [float(v) for v in out.split()]
    finally:
        subprocess.run([wine, probe, "key", TITLE, "q"], env=env, capture_output=True, timeout=60)
        try:
            proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            proc.kill()


def report(name, values, target_ms):
    if len(values) < 10:
        print(f"{name}: too few changes seen ({len(values)})")
        return
    q = statistics.quantiles(values, n=10)
    median = statistics.median(values)
    print(f"{name}: {len(values)} intervals, median {median:.2f} ms, p10-p90 {q[0]:.2f}-{q[-1]:.2f} ms, "
          f"median - {target_ms:g} ms = {median - target_ms:+.2f} ms")


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--linux-bin", default=os.path.join(root, "build", "bin"))
    parser.add_argument("--windows-bin", default=os.path.join(root, "build-windows", "bin"))
    parser.add_argument("--gif", help="the GIF to show (default: 16 frames of 80 ms made here)")
    parser.add_argument("--target-ms", type=float, default=TARGET_MS)
    parser.add_argument("--patch", type=int, nargs=4, metavar=("X", "Y", "W", "H"))
    args = parser.parse_args()
    with XSession() as x, tempfile.TemporaryDirectory() as work:
        gif = os.path.abspath(args.gif) if args.gif else os.path.join(work, "anim.gif")
        if not args.gif:
            make_gif(gif)
        if os.path.exists(os.path.join(args.linux_bin, "pellux-viewer")):
            report("Linux (FLTK, Xvfb)", measure_linux(x, work, args.linux_bin, gif, args.patch, args.seconds), args.target_ms)
        else:
            print("Linux: no viewer in", args.linux_bin)
        if os.path.exists(os.path.join(args.windows_bin, "pellux-viewer.exe")):
            report("Windows under Wine (virtual desktop)", measure_wine(x, work, args.windows_bin, gif, args.patch, args.seconds),
                   args.target_ms)
        else:
            print("Windows: no viewer in", args.windows_bin)


if __name__ == "__main__":
    main()
