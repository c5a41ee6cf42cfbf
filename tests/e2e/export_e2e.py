"""pellux-pack export: MP4 and WebM files whose streams, frame times, frames
and sound onsets are the viewer's (render's frames, the painter's schedule,
the WAV sound starting at its trigger frames)."""
import array
import base64
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest

from devtools_pipe import Chromium, chromium_path
from test_rules import run_tests, skip_without_tool

BIN = os.environ["PELLUX_BIN"]
PACK = os.path.join(BIN, "pellux-pack")
VIEWER = os.path.join(BIN, "pellux-viewer")
RATE = 48000
# An odd logical screen: the video is padded to even sizes.
WIDTH, HEIGHT = 63, 47
COLOURS = ["#d02020", "#20b040", "#2040e0", "#f0e020"]
# Each frame's delay in hundredths (the painter waits 12 ms a unit); the
# last is the checkerboard's.
DELAYS_CS = [5, 10, 20, 8, 10]


def wav_click(seconds=0.05, hz=1000.0):
    """A tone burst that starts at full level on its first sample."""
    n = int(22050 * seconds)
    samples = array.array("h", (int(20000 * math.sin(2 * math.pi * hz * i / 22050)) for i in range(n)))
    data = samples.tobytes()
    fmt = struct.pack("<HHIIHH", 1, 1, 22050, 44100, 2, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt +
            b"data" + struct.pack("<I", len(data)) + data)


def luma(r, g, b):
    """BT.709, limited range."""
    return 16 + 219 * (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255


def psnr(a, b):
    mse = sum((x - y) ** 2 for x, y in zip(a, b)) / len(a)
    return 99.0 if mse == 0 else 10 * math.log10(255 * 255 / mse)


def onsets(samples, threshold=0.05, gap=0.03, rate=RATE):
    """Times where sound starts after at least `gap` seconds of quiet."""
    found, quiet_since = [], -1.0
    for i, v in enumerate(samples):
        t = i / rate
        if abs(v) >= threshold:
            if quiet_since is not None and (quiet_since < 0 or t - quiet_since >= gap):
                found.append(t)
            quiet_since = None
        elif quiet_since is None:
            quiet_since = t
    return found


class ExportTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("ffmpeg", "ffprobe", "convert"):
            if not shutil.which(tool):
                if os.environ.get("PELLUX_REQUIRE_TOOLS") == "1":
                    raise RuntimeError(f"{tool} is not installed (required here: scripts/install-deps installs it)")
                raise unittest.SkipTest(f"{tool} is not installed")
        cls.tmp = tempfile.TemporaryDirectory()
        work = cls.tmp.name
        cls.path = staticmethod(lambda name: os.path.join(work, name))
        args = ["convert", "-loop", "0"]
        for colour, delay in zip(COLOURS, DELAYS_CS):
            args += ["-delay", str(delay), "-size", f"{WIDTH}x{HEIGHT}", f"xc:{colour}"]
        # A pattern in the last frame, so that the PSNR sees edges.
        args += ["-delay", str(DELAYS_CS[-1]), "-size", f"{WIDTH}x{HEIGHT}", "pattern:checkerboard"]
        subprocess.run(args + [cls.path("anim.gif")], check=True)
        with open(cls.path("click.wav"), "wb") as f:
            f.write(wav_click())
        run = lambda *a: subprocess.run([PACK, *a], check=True, capture_output=True, text=True)
        run("package", "-o", cls.path("sounds.arc"), "--wav", cls.path("click.wav") + "@1,3")
        run("build", "-o", cls.path("show"), "--viewer", VIEWER, "--gif", cls.path("anim.gif"),
            "--media", cls.path("sounds.arc"))
        run("render", cls.path("anim.gif"), cls.path("frames"))
        with open(cls.path("frames/frames.tsv")) as f:
            rows = [line.split("\t") for line in f.read().splitlines() if line]
        cls.waits = [int(r[2]) for r in rows]
        cls.schedule = [sum(cls.waits[:i + 1]) / 1000 for i in range(len(cls.waits))]
        # One pass: the last frame stays for its own delay.
        cls.length = cls.schedule[-1] + DELAYS_CS[-1] * 12 / 1000
        # name: (file, options, codecs, pixel format, lowest luma PSNR)
        cls.kinds = {"mp4": ("card.mp4", [], ["h264", "aac"], "yuv420p", 40.0),
                     "webm": ("card.webm", [], ["vp9", "opus"], "yuv420p", 40.0),
                     "lossless": ("lossless.webm", ["--lossless"], ["vp9", "opus"], "yuv444p", 50.0)}
        cls.outputs = {}
        for kind, (name, options, _, _, _) in cls.kinds.items():
            out = cls.path(name)
            subprocess.run([PACK, "export", cls.path("show"), "-o", out, *options], check=True, capture_output=True)
            cls.outputs[kind] = out

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def probe(self, path, *entries):
        out = subprocess.run(["ffprobe", "-v", "error", *entries, "-of", "csv=p=0", path], check=True,
                             capture_output=True, text=True).stdout
        return [line.split(",") for line in out.splitlines() if line.strip()]

    def test_streams_duration_and_frame_times(self):
        for ext, path in self.outputs.items():
            with self.subTest(ext=ext):
                streams = self.probe(path, "-show_entries",
                                     "stream=codec_name,width,height,pix_fmt,color_range,color_space,color_primaries")
                self.assertEqual([s[0] for s in streams], self.kinds[ext][2])
                self.assertEqual(streams[0][1:], [str(WIDTH + 1), str(HEIGHT + 1), self.kinds[ext][3], "tv", "bt709",
                                                  "bt709"])
                duration = float(self.probe(path, "-show_entries", "format=duration")[0][0])
                self.assertAlmostEqual(duration, self.length, delta=0.025)
                times = [float(t[0]) for t in self.probe(path, "-select_streams", "v", "-show_entries",
                                                         "frame=pts_time")]
                self.assertEqual(len(times), len(self.schedule))
                for got, want in zip(times, self.schedule):
                    self.assertAlmostEqual(got, want, delta=0.0011)

    def test_frames_decoded_back_meet_the_psnr_floor(self):
        cw, ch = WIDTH + 1, HEIGHT + 1
        lowest = {}
        self.addCleanup(lambda: print("lowest luma PSNR: " + ", ".join(f"{k} {v:.1f} dB" for k, v in lowest.items()),
                                      file=sys.stderr))
        rendered = []
        for i in range(len(self.schedule)):
            rgb = subprocess.run(["convert", self.path(f"frames/frame-{i:04d}.png"), "-depth", "8", "rgb:-"],
                                 check=True, capture_output=True).stdout
            rendered.append([luma(rgb[j], rgb[j + 1], rgb[j + 2]) for j in range(0, len(rgb), 3)])
        for ext, path in self.outputs.items():
            with self.subTest(ext=ext):
                pix_fmt, floor = self.kinds[ext][3], self.kinds[ext][4]
                raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", pix_fmt,
                                      "-fps_mode", "passthrough", "-"], check=True, capture_output=True).stdout
                size = cw * ch * 3 if pix_fmt == "yuv444p" else cw * ch * 3 // 2
                self.assertEqual(len(raw) // size, len(rendered))
                for i, want in enumerate(rendered):
                    y = raw[i * size:i * size + cw * ch]
                    got = [y[r * cw + c] for r in range(HEIGHT) for c in range(WIDTH)]
                    value = psnr(got, want)
                    lowest[ext] = min(lowest.get(ext, 99.0), value)
                    self.assertGreaterEqual(value, floor, f"{ext} frame {i}: {value:.1f} dB")

    def test_sound_onsets_are_at_the_trigger_frames(self):
        # The WAV starts at frames 1 and 3 (index 1 and 3 of the schedule).
        want = [self.schedule[1], self.schedule[3]]
        for ext, path in self.outputs.items():
            with self.subTest(ext=ext):
                start = float(self.probe(path, "-select_streams", "a", "-show_entries", "stream=start_time")[0][0])
                pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-map", "0:a", "-f", "f32le", "-ac", "1",
                                      "-ar", str(RATE), "-"], check=True, capture_output=True).stdout
                samples = array.array("f")
                samples.frombytes(pcm)
                got = [t + max(start, 0.0) for t in onsets(samples)]
                self.assertEqual(len(got), len(want), f"onsets {got}, triggers {want}")
                for g, w in zip(got, want):
                    self.assertAlmostEqual(g, w, delta=0.010, msg=f"{ext}: onset {g:.4f} s, trigger {w:.4f} s")

    def test_length_follows_loops_seconds_and_the_sounds(self):
        one_pass = len(self.schedule)
        pass_length = self.length
        still = self.path("still.gif")
        subprocess.run(["convert", "-size", "20x10", "xc:white", still], check=True)
        subprocess.run([PACK, "package", "-o", self.path("still.arc"), "--wav", self.path("click.wav") + "@0"],
                       check=True, capture_output=True)
        subprocess.run([PACK, "build", "-o", self.path("still-show"), "--viewer", VIEWER, "--gif", still, "--media",
                        self.path("still.arc")], check=True, capture_output=True)
        cases = [
            # (show, options, frames, length): two passes; a cut inside the
            # second pass; a still picture lasting as long as its sound.
            ("show", ["--loops", "2"], 2 * one_pass, 2 * pass_length),
            ("show", ["--seconds", "0.9"], one_pass + sum(1 for t in self.schedule if t + pass_length < 0.9), 0.9),
            # A bare GIF, still and silent: one second.
            ("still.gif", [], 1, 1.0),
            ("still-show", [], 1, 0.05),  # last: its sound is looked at below
        ]
        for show, options, frames, length in cases:
            with self.subTest(show=show, options=options):
                out = self.path("length.webm")
                subprocess.run([PACK, "export", self.path(show), "-o", out, *options], check=True,
                               capture_output=True)
                times = self.probe(out, "-select_streams", "v", "-show_entries", "frame=pts_time")
                self.assertEqual(len(times), frames)
                duration = float(self.probe(out, "-show_entries", "format=duration")[0][0])
                self.assertAlmostEqual(duration, length, delta=0.015)
        pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", self.path("length.webm"), "-map", "0:a", "-f", "f32le",
                              "-ac", "1", "-ar", str(RATE), "-"], check=True, capture_output=True).stdout
        samples = array.array("f")
        samples.frombytes(pcm)
        self.assertAlmostEqual(onsets(samples)[0], 0.0, delta=0.002, msg="a still picture's sound starts at once")

    def test_long_webm_keeps_every_frame_time_across_its_groups_of_pictures(self):
        # Over 128 frames: VP9 groups of pictures are encoded side by side,
        # each from its keyframe; the file has them in order, at their times.
        loops = 128 // len(self.schedule) + 2
        out = self.path("long.webm")
        subprocess.run([PACK, "export", self.path("show"), "-o", out, "--loops", str(loops)], check=True,
                       capture_output=True)
        frames = self.probe(out, "-select_streams", "v", "-show_entries", "frame=pts_time,key_frame")
        want = [k * self.length + t for k in range(loops) for t in self.schedule]
        self.assertEqual(len(frames), len(want))
        for i, ((key, got), expected) in enumerate(zip(frames, want)):
            self.assertAlmostEqual(float(got), expected, delta=0.0011, msg=f"frame {i}")
        self.assertEqual([i for i, (key, _) in enumerate(frames) if key == "1"], [0, 128])
        duration = float(self.probe(out, "-show_entries", "format=duration")[0][0])
        self.assertAlmostEqual(duration, loops * self.length, delta=0.025)

    def test_midi_plays_with_the_carried_sound_font_at_its_frame(self):
        # The sine font plays A4 as a 440 Hz sine.
        subprocess.run([os.path.join(BIN, "make-test-soundfont"), self.path("sine.sf2")], check=True)
        events = bytes([0x00, 0x90, 69, 100, 0x83, 0x60, 0x80, 69, 0, 0x00, 0xFF, 0x2F, 0x00])
        with open(self.path("note.mid"), "wb") as f:
            f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(events)) + events)
        subprocess.run([PACK, "package", "-o", self.path("midi.arc"), "--midi", self.path("note.mid") + "@2"],
                       check=True, capture_output=True)
        subprocess.run([PACK, "build", "-o", self.path("midi-show"), "--viewer", VIEWER, "--gif", self.path("anim.gif"),
                        "--media", self.path("midi.arc"), "--soundfont", self.path("sine.sf2")], check=True,
                       capture_output=True)
        out = self.path("midi.mp4")
        subprocess.run([PACK, "export", self.path("midi-show"), "-o", out], check=True, capture_output=True)
        pcm = subprocess.run(["ffmpeg", "-v", "error", "-i", out, "-map", "0:a", "-f", "f32le", "-ac", "1", "-ar",
                              str(RATE), "-"], check=True, capture_output=True).stdout
        samples = array.array("f")
        samples.frombytes(pcm)
        heard = onsets(samples, threshold=0.02)
        self.assertTrue(heard, "the MIDI note was not heard")
        self.assertAlmostEqual(heard[0], self.schedule[2], delta=0.010)
        at = int((heard[0] + 0.05) * RATE)
        window = samples[at:at + RATE // 10]
        crossings = sum(1 for a, b in zip(window, window[1:]) if a < 0 <= b)
        self.assertAlmostEqual(crossings / 0.1, 440, delta=20, msg="not the carried font's sine")

    def test_chromium_plays_both_to_the_end_and_shows_the_frames(self):
        if not chromium_path():
            skip_without_tool(self, "chromium is not installed")
        page = self.path("play.html")
        with open(page, "w") as f:
            f.write('<!doctype html><body style="margin:0;background:#000">'
                    '<video id="v" muted style="display:block"></video></body>')
        browser = Chromium("file://" + page, ["--autoplay-policy=no-user-gesture-required"])
        self.addCleanup(browser.close)
        self.assertTrue(browser.wait_for_page(), "the page did not load")
        for ext in ("mp4", "webm"):
            with self.subTest(ext=ext):
                ended = browser.evaluate(
                    "new Promise(done => { const v = document.getElementById('v');"
                    " v.onended = () => done('ended ' + v.duration); v.onerror = () => done('error ' + v.error.code);"
                    f" v.src = 'card.{ext}'; v.playbackRate = 2; v.play().catch(e => done('play ' + e.name)); }})")
                self.assertTrue(ended.startswith("ended "), ended)
                self.assertAlmostEqual(float(ended.split()[1]), self.length, delta=0.025)
                # Inside frame 2 (the blue one), paused: its colour on screen.
                shown = (self.schedule[2] + self.schedule[3]) / 2
                browser.evaluate("new Promise(done => { const v = document.getElementById('v');"
                                 f" v.onseeked = () => requestAnimationFrame(() => requestAnimationFrame(done));"
                                 f" v.currentTime = {shown}; }})")
                shot = browser.call("Page.captureScreenshot", {"format": "png", "clip": {
                    "x": WIDTH // 2, "y": HEIGHT // 2, "width": 1, "height": 1, "scale": 1}}, browser.session)
                png = self.path(f"shot-{ext}.png")
                with open(png, "wb") as f:
                    f.write(base64.b64decode(shot["data"]))
                rgb = subprocess.run(["convert", png, "-depth", "8", "rgb:-"], check=True,
                                     capture_output=True).stdout[:3]
                want = bytes.fromhex(COLOURS[2][1:])
                self.assertTrue(all(abs(a - b) <= 12 for a, b in zip(rgb, want)),
                                f"{ext}: the browser shows #{rgb.hex()} inside frame 2, render #{want.hex()}")

    def test_errors_exit_with_status_one_and_write_nothing(self):
        out = self.path("none.mp4")
        bad = subprocess.run([PACK, "export", self.path("click.wav"), "-o", out], capture_output=True, text=True)
        self.assertEqual(bad.returncode, 1, bad.stderr)
        self.assertIn("no payload", bad.stderr)
        self.assertFalse(os.path.exists(out))
        wrong = subprocess.run([PACK, "export", self.path("show"), "-o", self.path("card.avi")], capture_output=True,
                               text=True)
        self.assertEqual(wrong.returncode, 2, wrong.stderr)

    def test_without_ffmpegs_libraries_export_says_so(self):
        # libavformat hidden in a mount namespace of this process alone.
        library = os.path.realpath(f"/usr/lib/{os.uname().machine}-linux-gnu/libavformat.so.59")
        if not shutil.which("unshare") or not os.path.exists(library):
            skip_without_tool(self, "unshare or FFmpeg's libavformat.so.59 is not installed")
        # A chroot whose root is no mount point has no mount namespace to give.
        if subprocess.run(["unshare", "-m", "true"], capture_output=True).returncode != 0:
            self.skipTest("no private mount namespace here")
        out = self.path("nolib.mp4")
        r = subprocess.run(["unshare", "-m", "sh", "-c", 'mount --bind /dev/null "$1" || exit 77; shift; exec "$@"',
                            "sh", library, PACK, "export", self.path("show"), "-o", out], capture_output=True, text=True)
        if r.returncode == 77:
            self.skipTest("no private mount namespace here")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("FFmpeg's libraries are not installed (missing: libavformat.so.59)", r.stderr)
        self.assertFalse(os.path.exists(out))


if __name__ == "__main__":
    run_tests()
