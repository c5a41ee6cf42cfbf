"""Presentations with sounds on a real display with SDL's disk audio driver:
the sounds start at their frames; closing the window, or an end signal,
leaves no temporary files; and nothing is written outside the private
temporary folder and the audio driver's file."""
import array
import glob
import math
import os
import re
import shutil
import signal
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
ABOUT_TITLE = r"GIF Properties"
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


# Every call that can write, create, rename, remove or change the mode of a file.
TRACED = "openat,open,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,rmdir,chmod,fchmodat,truncate"
CALL = re.compile(r'^\d+\s+(\w+)\((.*)')
CHANGING_OPEN = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND")


def changes(trace_lines):
    """(call, path) for every call that may change the file system."""
    found = []
    for line in trace_lines:
        m = CALL.match(line)
        if not m:
            continue  # "resumed" halves, signals, exits
        call, args = m.groups()
        paths = re.findall(r'"((?:[^"\\]|\\.)*)"', args)
        if not paths:
            continue
        if call in ("openat", "open"):
            if CHANGING_OPEN.search(args):
                found.append((call, paths[0]))
        else:
            found.extend((call, p) for p in (paths[:2] if call.startswith("rename") else paths[:1]))
    return found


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

    def sound_presentation(self):
        """Two frames, a MIDI item (its file goes to the private folder) and a
        WAV item, both starting at frame 0."""
        with open(self.path("organ.mid"), "wb") as f:
            f.write(midi_file())
        with open(self.path("tone.wav"), "wb") as f:
            f.write(wav_file(2.0))
        subprocess.run(["convert", "-delay", "10", "-loop", "0", "-size", "60x40", "xc:red", "xc:blue",
                        self.path("two.gif")], check=True)
        self.x.run(PACK, "package", "-o", self.path("sounds.arc"), "--midi", self.path("organ.mid") + "@0",
                   "--wav", self.path("tone.wav") + "@0")
        self.x.run(PACK, "build", "-o", self.path("show"), "--viewer", VIEWER, "--gif", self.path("two.gif"),
                   "--media", self.path("sounds.arc"), "--homepage", "https://example.org/")
        return self.path("show")

    def test_end_signals_close_the_viewer_normally_and_its_files_go(self):
        show = self.sound_presentation()
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                proc = self.x.start(show)
                self.assertIsNotNone(self.x.find_window(MAIN_TITLE), "the main window did not appear")
                private = glob.glob(os.path.join(self.work, "pellux-*"))
                self.assertEqual(len(private), 1, "no private temporary folder")
                self.assertTrue(os.path.exists(os.path.join(private[0], "bg1.mid")))
                time.sleep(0.5)
                proc.send_signal(sig)
                self.assertEqual(proc.wait(timeout=10), 0,
                                 f"the viewer did not end normally on {sig.name}: " + self.x.log_of(proc)[-2000:])
                self.assertFalse(os.path.exists(private[0]), f"the private folder is still there after {sig.name}")

    def test_nothing_is_written_outside_the_private_folder(self):
        # Sounds, the About dialog, its tooltip and keyboard navigation, then
        # the close, traced with an empty home folder.
        if not shutil.which("strace"):
            skip_without_tool(self, "strace is not installed")
        show = self.sound_presentation()
        home = self.path("home")
        os.mkdir(home)
        audio = self.path("out.raw")
        trace = self.path("trace.txt")
        # The leak checker cannot run under a tracer; the other tests run it.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
        env = dict(self.x.env, HOME=home, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio, ASAN_OPTIONS=asan)
        proc = subprocess.Popen(["strace", "-f", "-o", trace, "-e", "trace=" + TRACED, show], env=env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.x.programs.append(proc)
        main = self.x.find_window(MAIN_TITLE, timeout=30)
        self.assertIsNotNone(main, "the main window did not appear")
        private = glob.glob(self.path("pellux-*"))
        self.assertEqual(len(private), 1, "no private temporary folder")
        time.sleep(0.5)
        # The About dialog: keyboard navigation and the button's tooltip are
        # where the toolkit would look its options up.
        self.x.run("xdotool", "windowfocus", "--sync", main, check=False)
        self.x.run("xdotool", "key", "alt+a")
        about = self.x.find_window(ABOUT_TITLE)
        self.assertIsNotNone(about, "the About dialog did not open")
        ax, ay, _, _ = self.x.geometry(about)
        self.x.run("xdotool", "mousemove", str(ax + 20), str(ay + 20), check=False)
        time.sleep(1.5)
        self.x.focus_and_key(about, "Tab", "Escape")
        time.sleep(0.3)
        self.x.focus_and_key(main, "q")
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertFalse(os.path.exists(private[0]), "the private folder is still there")

        with open(trace) as f:
            lines = f.read().splitlines()
        self.assertTrue(any(private[0] in line for line in lines), "the trace does not show the sound files")
        # Writing to the null device changes nothing.
        allowed = lambda p: p in (audio, private[0], "/dev/null") or p.startswith(private[0] + "/")
        outside = sorted({f"{call} {p}" for call, p in changes(lines) if not allowed(p)})
        self.assertEqual(outside, [], "written outside the private folder")
        self.assertEqual(os.listdir(home), [], "the home folder is no longer empty")


if __name__ == "__main__":
    run_tests()
