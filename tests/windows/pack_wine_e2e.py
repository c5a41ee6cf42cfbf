"""pellux-pack.exe under Wine does what pellux-pack does on Linux (build,
inspect, render, play through the system's players), and the Linux
pellux-pack makes presentations for Windows from pellux-viewer.exe."""
import array
import math
import os
import random
import shutil
import signal
import struct
import subprocess
import tempfile
import unittest

WINE = os.environ["PELLUX_WINE"]
WIN_BIN = os.environ["PELLUX_WIN_BIN"]
HOST_BIN = os.environ.get("PELLUX_HOST_BIN", "")
PACK_EXE = os.path.join(WIN_BIN, "pellux-pack.exe")
VIEWER_EXE = os.path.join(WIN_BIN, "pellux-viewer.exe")
HOST_PACK = os.path.join(HOST_BIN, "pellux-pack")


def lzw_bytes(codes, width):
    """LZW codes of a fixed width packed low bit first, as a GIF stores them."""
    bits, nbits, out = 0, 0, bytearray()
    for code in codes:
        bits |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits)
    return out


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def tone_wav(seconds=0.5, rate=22050, hz=1000.0):
    samples = array.array("h", (int(12000 * math.sin(2 * math.pi * hz * i / rate)) for i in range(int(rate * seconds))))
    data = samples.tobytes()
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * 2, 2, 16)
    return (b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVEfmt " + struct.pack("<I", 16) + fmt +
            b"data" + struct.pack("<I", len(data)) + data)


def gif_two_frames():
    """A 4 x 2 GIF of two frames (red, then blue) with an 80 ms delay, written
    with uncompressed LZW codes (clear, index, ..., end at 3 bits)."""
    def frame(index):
        codes = [4] + [index] * 8 + [5]
        out = lzw_bytes(codes, 3)
        gce = b"\x21\xF9\x04\x00\x08\x00\x00\x00"
        return gce + b"\x2C" + struct.pack("<HHHH", 0, 0, 4, 2) + b"\x00\x02" + bytes([len(out)]) + out + b"\x00"
    header = b"GIF89a" + struct.pack("<HH", 4, 2) + b"\x81\x00\x00"
    palette = b"\xFF\x00\x00" + b"\x00\x00\xFF" + b"\x00" * 6
    return header + palette + frame(0) + frame(1) + b"\x3B"


def gif_noisy_frames(frames=12, width=160, height=120):
    """Frames of random pixels (slow to write as PNG), uncompressed LZW codes."""
    rng = random.Random(7)
    out = bytearray(b"GIF89a" + struct.pack("<HH", width, height) + b"\x81\x00\x00")
    out += b"\x00\x00\x00\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF"
    for _ in range(frames):
        bits, nbits, data = 0, 0, bytearray()
        for i in range(width * height):
            # a clear code before every second index keeps the code size at 3 bits
            for code in ([4] if i % 2 == 0 else []) + [rng.randrange(4)]:
                bits |= code << nbits
                nbits += 3
                while nbits >= 8:
                    data.append(bits & 0xFF)
                    bits >>= 8
                    nbits -= 8
        bits |= 5 << nbits
        nbits += 3
        while nbits > 0:
            data.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
        out += b"\x21\xF9\x04\x00\x0A\x00\x00\x00\x2C" + struct.pack("<HHHH", 0, 0, width, height) + b"\x00\x02"
        for at in range(0, len(data), 255):
            out += bytes([len(data[at:at + 255])]) + data[at:at + 255]
        out += b"\x00"
    return bytes(out + b"\x3B")


class PackUnderWine(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="pellux-wine-")
        # A home whose ALSA default device is a file: Wine's audio output goes there.
        self.home = os.path.join(self.tmp, "home")
        os.makedirs(self.home)
        self.audio_out = os.path.join(self.home, "OUT")
        with open(os.path.join(self.home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n' % self.audio_out)
        self.gif = self.write("pic.gif", gif_two_frames())

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def write(self, name, data):
        path = os.path.join(self.tmp, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def wine_pack(self, *args):
        env = dict(os.environ, HOME=self.home)
        # A play that never ended was the fault once: the wait is bounded.
        return subprocess.run([WINE, PACK_EXE, *args], env=env, capture_output=True, text=True, timeout=60)

    def host_pack(self, *args):
        if not os.path.exists(HOST_PACK):
            self.skipTest(f"no Linux pellux-pack at {HOST_PACK} (build the Linux tree first)")
        return subprocess.run([HOST_PACK, *args], capture_output=True, text=True, timeout=120)

    def test_build_and_inspect_read_the_same_payload_as_on_linux(self):
        if not os.path.exists(VIEWER_EXE):
            self.skipTest(f"no {VIEWER_EXE}: the Windows viewer was not built")
        show = os.path.join(self.tmp, "show.exe")
        refused = self.wine_pack("build", "-o", windows_path(show), "--viewer", windows_path(PACK_EXE))
        self.assertEqual(refused.returncode, 1)
        self.assertIn("not a Pellux viewer (Windows PE32 i386 console program", refused.stderr)
        built = self.wine_pack("build", "-o", windows_path(show), "--viewer", windows_path(VIEWER_EXE),
                               # Too few pixels for the viewer: a raw section, unchecked.
                               "--section", "1:" + windows_path(self.gif), "--author", "Ann",
                               "--homepage", "https://a.example/")
        self.assertEqual(built.returncode, 0, built.stderr)
        shown = self.wine_pack("inspect", windows_path(show))
        self.assertEqual(shown.returncode, 0, shown.stderr)
        self.assertIn("viewer: Windows PE32 i386 GUI program\n", shown.stdout)
        self.assertIn('author: "Ann"', shown.stdout)
        self.assertIn("GIF89a, logical screen 4 x 2", shown.stdout)
        on_linux = self.host_pack("inspect", show)
        # The same report, but for the file name on its first line.
        self.assertEqual(shown.stdout.split("\n")[1:], on_linux.stdout.split("\n")[1:])

    def test_render_writes_the_frames_linux_writes(self):
        frames_win, frames_linux = os.path.join(self.tmp, "win"), os.path.join(self.tmp, "linux")
        os.makedirs(frames_win)
        os.makedirs(frames_linux)
        rendered = self.wine_pack("render", windows_path(self.gif), windows_path(frames_win))
        self.assertEqual(rendered.returncode, 0, rendered.stderr)
        self.assertEqual(self.host_pack("render", self.gif, frames_linux).returncode, 0)
        names = sorted(os.listdir(frames_linux))
        self.assertGreaterEqual(len(names), 2)
        self.assertEqual(sorted(os.listdir(frames_win)), names)
        self.assertTrue(any(n.endswith(".png") for n in names))
        for name in names:
            if name.endswith(".png"):  # the pixels; the encoders may differ
                read = lambda d: subprocess.run(["convert", os.path.join(d, name), "-depth", "8", "rgb:-"],
                                                capture_output=True, check=True).stdout
            else:
                read = lambda d: open(os.path.join(d, name), "rb").read()
            self.assertEqual(read(frames_win), read(frames_linux), name)

    def test_linux_pellux_pack_builds_a_presentation_for_windows(self):
        if not os.path.exists(VIEWER_EXE):
            self.skipTest(f"no {VIEWER_EXE}: the Windows viewer was not built")
        show = os.path.join(self.tmp, "show.exe")
        built = self.host_pack("build", "-o", show, "--viewer", VIEWER_EXE, "--section", "1:" + self.gif)
        self.assertEqual(built.returncode, 0, built.stderr)
        shown = self.host_pack("inspect", show)
        self.assertIn("viewer: Windows PE32 i386 GUI program\n", shown.stdout)
        with open(VIEWER_EXE, "rb") as viewer, open(show, "rb") as copy:
            image = viewer.read()
            self.assertEqual(copy.read(len(image)), image)

    def test_play_reaches_the_systems_players(self):
        wav = self.write("bell.wav", tone_wav())
        played = self.wine_pack("play", windows_path(wav))
        self.assertEqual(played.returncode, 0, played.stderr)
        with open(self.audio_out, "rb") as f:
            out = f.read()
        self.assertGreater(len(out), 4096, "the WAV's samples did not reach the audio output")
        self.assertTrue(any(out), "only silence reached the audio output")
        # MIDI is not heard here (Wine's MIDI needs a sequencer device this
        # machine lacks), but the device opens and plays.
        midi = self.write("tune.mid", b"MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0MTrk\x00\x00\x00\x0D"
                                      b"\x00\x90\x3C\x64\x87\x40\x80\x3C\x00\x00\xFF\x2F\x00")
        played = self.wine_pack("play", windows_path(midi), "--seconds", "1")
        self.assertEqual(played.returncode, 0, played.stderr)
        missing = self.wine_pack("play", windows_path(os.path.join(self.tmp, "missing.mid")))
        self.assertNotEqual(missing.returncode, 0)
        self.assertIn("missing.mid", missing.stderr)

    def test_ctrl_c_removes_what_the_command_wrote(self):
        """Wine hands SIGINT to the console program as Ctrl+C."""
        gif = self.write("noisy.gif", gif_noisy_frames())
        older = os.path.join(self.tmp, "older")
        os.makedirs(older)
        self.write("older/frame-0000.png", b"older frame")
        for out, extra in ((os.path.join(self.tmp, "frames"), []), (older, ["--force"])):
            before = sorted(os.listdir(out)) if os.path.isdir(out) else None
            env = dict(os.environ, HOME=self.home)
            run = subprocess.Popen([WINE, PACK_EXE, "render", windows_path(gif), windows_path(out), "--passes", "200",
                                    *extra], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                # Interrupted once it has written its first frames.
                for _ in range(1200):
                    if os.path.isdir(out) and len(os.listdir(out)) > (len(before) if before else 0) + 1:
                        break
                    self.assertIsNone(run.poll(), "render ended before it was interrupted")
                    subprocess.run(["sleep", "0.05"])
                run.send_signal(signal.SIGINT)
                run.communicate(timeout=60)
            finally:
                if run.poll() is None:
                    run.kill()
            self.assertEqual(run.returncode, 130, out)
            if before is None:
                self.assertFalse(os.path.exists(out), "the folder it made goes again")
            else:
                self.assertEqual(sorted(os.listdir(out)), before)
                with open(os.path.join(out, "frame-0000.png"), "rb") as f:
                    self.assertEqual(f.read(), b"older frame")

    def test_play_ends_by_the_sounds_length_and_tells_the_lengths_linux_tells(self):
        # A 0.6 s WAV and a MIDI of one second: Wine's MIDI device here has no
        # synthesizer behind it and reports playing for ever.
        wav = self.write("six.wav", tone_wav(seconds=0.6))
        midi = self.write("tune.mid", b"MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0MTrk\x00\x00\x00\x0D"
                                      b"\x00\x90\x3C\x64\x87\x40\x80\x3C\x00\x00\xFF\x2F\x00")
        played = self.wine_pack("play", windows_path(wav), windows_path(midi))
        self.assertIn(windows_path(wav) + ": WAV, 0:00.6\n", played.stdout)
        self.assertIn(windows_path(midi) + ": MIDI, 0:01.0\n", played.stdout)
        self.assertEqual(played.returncode, 0, played.stderr)
        on_linux = self.host_pack("play", wav, midi)
        self.assertIn(wav + ": WAV, 0:00.6\n", on_linux.stdout)
        self.assertIn(midi + ": MIDI, 0:01.0\n", on_linux.stdout)


if __name__ == "__main__":
    unittest.main()
