#!/usr/bin/env python3
"""The exported sound track against what the viewer itself plays through SDL's
disk driver, on a private Xvfb display: the onsets of a WAV sound started at
four frames over two passes, in both. Not a test: the disk driver paces its
1024-frame buffers with sleeps of whole milliseconds, longer on a busy
machine, so the viewer's side runs on a clock of its own (its rate is fitted
out, with the start) and is quantised to a buffer (23.2 ms). Prints both sets
of onsets, the driver's clock rate and each onset's residual; run it on an
idle machine.

usage: viewer_output_onsets.py BUILD_BIN [REPS]"""
import array
import os
import subprocess
import sys
import time

if len(sys.argv) > 1 and sys.argv[1] in ("-h", "--help"):
    print(__doc__)
    sys.exit(0)

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "../../tests/e2e"))
os.environ.setdefault("PELLUX_BIN", sys.argv[1] if len(sys.argv) > 1 else "build/bin")

from export_e2e import PACK, RATE, VIEWER, onsets, wav_click  # noqa: E402
from xsession import XSession  # noqa: E402

DEVICE_RATE = 44100


def fit(want, heard):
    """heard = start + rate * want, least squares; the residuals."""
    n = len(want)
    mean_want, mean_heard = sum(want) / n, sum(heard) / n
    rate = (sum((w - mean_want) * (h - mean_heard) for w, h in zip(want, heard)) /
            sum((w - mean_want) ** 2 for w in want))
    start = mean_heard - rate * mean_want
    return rate, [h - (start + rate * w) for w, h in zip(want, heard)]


def once(x, path, want):
    raw = path("out.raw")
    if os.path.exists(raw):
        os.remove(raw)
    proc = x.start(path("show"), {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": raw})
    if x.find_window(r"Pellux Executable Viewer 1\.1b") is None:
        raise RuntimeError("the main window did not appear")
    time.sleep(want[-1] + 0.6)
    proc.terminate()
    proc.wait(timeout=20)
    played = array.array("f")
    with open(raw, "rb") as f:
        played.frombytes(f.read())
    heard = onsets(played[0::2], rate=DEVICE_RATE)[:len(want)]
    if len(heard) < len(want):
        return None, heard
    return fit(want, heard), heard


def main():
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    x = XSession()
    try:
        path = lambda name: os.path.join(x.tmp.name, name)
        args = ["convert", "-loop", "0"]
        for colour, delay in zip(["red", "green", "blue", "yellow", "cyan", "white"], [10, 15, 5, 20, 10, 10]):
            args += ["-delay", str(delay), "-size", "40x30", f"xc:{colour}"]
        subprocess.run(args + [path("anim.gif")], check=True)
        with open(path("click.wav"), "wb") as f:
            f.write(wav_click())
        x.run(PACK, "package", "-o", path("sounds.arc"), "--wav", path("click.wav") + "@0,2,3,5")
        x.run(PACK, "build", "-o", path("show"), "--viewer", VIEWER, "--gif", path("anim.gif"), "--media",
              path("sounds.arc"))
        x.run(PACK, "export", path("show"), "-o", path("card.webm"), "--loops", "2")
        pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", path("card.webm"), "-map", "0:a", "-f", "f32le", "-ac",
                              "1", "-ar", str(RATE), "-"], check=True, capture_output=True).stdout
        exported = array.array("f")
        exported.frombytes(pcm)
        want = onsets(exported)
        print("exported onsets (s):  " + " ".join(f"{t:.4f}" for t in want))
        for rep in range(reps):
            result, heard = once(x, path, want)
            shown = " ".join(f"{t - heard[0]:.4f}" for t in heard) if heard else "-"
            if result is None:
                print(f"run {rep + 1}: the viewer played only {len(heard)} onsets: {shown}")
                continue
            rate, residuals = result
            print(f"run {rep + 1}: viewer onsets (s): {shown}; driver clock rate {rate:.4f}; residuals (ms) " +
                  " ".join(f"{r * 1000:.1f}" for r in residuals) +
                  f"; largest {max(abs(r) for r in residuals) * 1000:.1f} ms")
    finally:
        x.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
