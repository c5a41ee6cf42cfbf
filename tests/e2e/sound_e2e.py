"""A presentation with sounds hidden in its picture, on a real display with
SDL's disk audio driver: the sounds start at their frames, and closing the
window leaves no temporary files."""
import array
import glob
import math
import os
import struct
import subprocess
import sys
import time
import unittest

from test_rules import run_tests, skip_without_tool
from xsession import XSession

BIN = os.environ["PELLUX_BIN"]
VIEWER = os.path.join(BIN, "pellux-viewer")
PACK = os.path.join(BIN, "pellux-pack")
MAIN_TITLE = r"Pellux Executable Viewer 1\.1b"
RATE = 44100
TONE = 6000.0
SOUND_FONTS = ["/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
               "/usr/share/sounds/sf3/default-GM.sf3", "/usr/share/sounds/sf2/default-GM.sf2"]


def midi_file():
    """A long low organ chord: format 0, 480 ticks per quarter note."""
    events = bytes([0x00, 0xC0, 19, 0x00, 0x90, 48, 110, 0x92, 0x60, 0x80, 48, 0, 0x00, 0xFF, 0x2F, 0x00])
    track = b"MTrk" + struct.pack(">I", len(events)) + events
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + track


def wav_file(seconds=0.4):
    n = int(22050 * seconds)
    samples = array.array("h", (int(16000 * math.sin(2 * math.pi * TONE * i / 22050)) for i in range(n)))
    data = samples.tobytes()
    fmt = struct.pack("<HHIIHH", 1, 1, 22050, 44100, 2, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt +
            b"data" + struct.pack("<I", len(data)) + data)


def power_at(left, start, length, hz):
    """Goertzel power of one frequency over a window of the left channel."""
    k = 2 * math.cos(2 * math.pi * hz / RATE)
    s1 = s2 = 0.0
    for i in range(start, start + length):
        s0 = left[i] + k * s1 - s2
        s2, s1 = s1, s0
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / (length * length)


class SoundTest(unittest.TestCase):
    def setUp(self):
        self.x = XSession()
        self.work = self.x.tmp.name

    def tearDown(self):
        self.x.close()

    def path(self, name):
        return os.path.join(self.work, name)

    def test_hidden_package_sounds_follow_the_frames_and_files_go_at_close(self):
        if not any(os.path.exists(f) for f in SOUND_FONTS):
            skip_without_tool(self, "no General MIDI sound font installed")
        with open(self.path("organ.mid"), "wb") as f:
            f.write(midi_file())
        with open(self.path("tone.wav"), "wb") as f:
            f.write(wav_file())
        colours = ["red", "green", "blue", "yellow", "cyan", "magenta", "white", "gray", "orange", "purple"]
        args = ["convert", "-delay", "10", "-loop", "0"]
        for c in colours:
            args += ["-size", "120x100", f"xc:{c}"]
        subprocess.run(args + [self.path("anim.gif")], check=True)
        self.x.run(PACK, "package", "-o", self.path("sounds.arc"), "--midi", self.path("organ.mid") + "@0",
                   "--wav", self.path("tone.wav") + "@3")
        self.x.run(PACK, "hide", self.path("anim.gif"), self.path("sounds.arc"), "-o", self.path("hidden.gif"),
                   "--bits", "4")
        self.x.run(PACK, "render", self.path("hidden.gif"), self.path("frames"))
        with open(self.path("frames/frames.tsv")) as f:
            rows = [line.split("\t") for line in f.read().splitlines() if line and line[0].isdigit()]
        waits = {int(r[1]): int(r[2]) for r in rows[:10]}
        expected = (waits[1] + waits[2] + waits[3]) / 1000.0
        self.x.run(PACK, "build", "-o", self.path("show"), "--viewer", VIEWER, "--gif", self.path("hidden.gif"))

        raw = self.path("out.raw")
        proc = self.x.start(self.path("show"), {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": raw})
        main = self.x.find_window(MAIN_TITLE)
        self.assertIsNotNone(main, "the main window did not appear")
        private = glob.glob(os.path.join(self.work, "pellux-*"))
        self.assertEqual(len(private), 1, "no private temporary folder")
        self.assertTrue(os.path.exists(os.path.join(private[0], "bg1.mid")))
        self.assertEqual(os.stat(private[0]).st_mode & 0o777, 0o700)
        time.sleep(2.0)
        self.x.focus_and_key(main, "q")
        self.assertEqual(proc.wait(timeout=20), 0, self.x.log_of(proc)[-2000:])
        self.assertFalse(os.path.exists(private[0]), "the private folder is still there")

        samples = array.array("f")
        with open(raw, "rb") as f:
            samples.frombytes(f.read())
        left = samples[0::2]
        onset = next((i for i, v in enumerate(left) if abs(v) > 1e-3), None)
        self.assertIsNotNone(onset, "no sound was written")
        window = 441
        tone_at = None
        for at in range(onset, len(left) - window, window // 4):
            if power_at(left, at, window, TONE) > 0.005:
                tone_at = at
                break
        self.assertIsNotNone(tone_at, "the WAV tone was never written")
        seconds = (tone_at - onset) / RATE
        print(f"WAV onset {seconds:.3f} s after the MIDI's; waits before frames 1-3: {expected:.3f} s",
              file=sys.stderr)
        self.assertAlmostEqual(seconds, expected, delta=0.15,
                               msg=f"WAV onset {seconds:.3f} s after the MIDI's, expected {expected:.3f} s")

    def test_viewer_playing_sound_ends_when_terminated(self):
        with open(self.path("tone.wav"), "wb") as f:
            f.write(wav_file(2.0))
        subprocess.run(["convert", "-delay", "10", "-loop", "0", "-size", "60x40", "xc:red", "xc:blue",
                        self.path("two.gif")], check=True)
        self.x.run(PACK, "package", "-o", self.path("tone.arc"), "--wav", self.path("tone.wav") + "@0")
        self.x.run(PACK, "build", "-o", self.path("show"), "--viewer", VIEWER, "--gif", self.path("two.gif"),
                   "--media", self.path("tone.arc"))
        proc = self.x.start(self.path("show"))
        self.assertIsNotNone(self.x.find_window(MAIN_TITLE), "the main window did not appear")
        time.sleep(0.5)
        proc.terminate()
        self.assertEqual(proc.wait(timeout=10), -15, "the viewer did not end on SIGTERM")


if __name__ == "__main__":
    run_tests()
