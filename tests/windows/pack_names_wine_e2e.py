"""pellux-pack.exe under Wine with file names in German, Greek and Japanese,
with spaces: every command that opens or writes a file takes them, and
extract prints Windows paths with backslashes."""
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

from pack_wine_e2e import PACK_EXE, VIEWER_EXE, WINE, lzw_bytes, tone_wav, windows_path

NAMES = ["Grüße Straße", "Ελληνικά αρχεία", "日本語 の 絵"]


def gif_checkerboard(width=64, height=48, frames=2):
    """A GIF of two-colour frames written with 3-bit LZW codes: a clear code
    before every two pixels keeps the code size from growing."""
    def frame(shift):
        pixels = [((x // 4 + y // 4 + shift) & 1) for y in range(height) for x in range(width)]
        codes = []
        for i in range(0, len(pixels), 2):
            codes += [4] + pixels[i:i + 2]
        codes.append(5)
        out = lzw_bytes(codes, 3)
        blocks = b"".join(bytes([len(out[i:i + 255])]) + out[i:i + 255] for i in range(0, len(out), 255))
        gce = b"\x21\xF9\x04\x00\x08\x00\x00\x00"
        return gce + b"\x2C" + struct.pack("<HHHH", 0, 0, width, height) + b"\x00\x02" + blocks + b"\x00"
    header = b"GIF89a" + struct.pack("<HH", width, height) + b"\x80\x00\x00"
    return header + b"\xFF\xFF\x00\x00\x00\x80" + b"".join(frame(f) for f in range(frames)) + b"\x3B"


class NamesUnderWine(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="pellux-wine-names-")
        # A home whose ALSA default device is a file, for play.
        with open(os.path.join(self.tmp, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n'
                    % os.path.join(self.tmp, "audio.raw"))

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def pack(self, *args):
        # Wine reads the Unix command line in the locale's character set.
        env = dict(os.environ, LC_ALL="C.UTF-8", HOME=self.tmp)
        # Files, not pipes: a Wine server this run starts keeps its copy of
        # them open for seconds after the program ends.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run([WINE, PACK_EXE, *args], env=env, stdout=out, stderr=err, timeout=120)
            out.seek(0)
            err.seek(0)
            done.stdout, done.stderr = out.read().decode("utf-8"), err.read().decode("utf-8")
        self.assertEqual(done.returncode, 0, f"{args}: {done.stderr}")
        return done

    def test_every_command_opens_and_writes_files_of_any_name(self):
        if not os.path.exists(VIEWER_EXE):
            self.skipTest(f"no {VIEWER_EXE}: the Windows viewer was not built")
        for name in NAMES:
            with self.subTest(name=name):
                folder = os.path.join(self.tmp, name)
                os.makedirs(folder)
                at = lambda leaf: windows_path(os.path.join(folder, leaf))
                with open(os.path.join(folder, name + ".gif"), "wb") as f:
                    f.write(gif_checkerboard())
                with open(os.path.join(folder, name + ".wav"), "wb") as f:
                    f.write(tone_wav(seconds=0.2))
                self.assertIn("2 frames", self.pack("inspect", at(name + ".gif")).stdout)
                self.pack("render", at(name + ".gif"), at(name + " frames"))
                self.assertIn("frame-0001.png", os.listdir(os.path.join(folder, name + " frames")))
                self.pack("package", "-o", at(name + ".arc"), "--wav", at(name + ".wav") + "@0")
                self.pack("hide", at(name + ".gif"), at(name + ".arc"), "-o", at(name + " hidden.gif"))
                self.pack("build", "-o", at(name + ".exe"), "--viewer", windows_path(VIEWER_EXE),
                          "--gif", at(name + " hidden.gif"), "--author", "Jürgen Größ")
                shown = self.pack("inspect", at(name + ".exe")).stdout
                self.assertIn('author: "Jürgen Größ"', shown)
                extracted = self.pack("extract", at(name + ".exe"), at(name + " sources") + "\\").stdout
                self.assertIn(at(name + " sources") + "\\picture.gif: ", extracted)
                self.assertNotIn("/", extracted)
                self.assertNotIn("\\\\", extracted)
                with open(os.path.join(folder, name + " sources", "picture.gif"), "rb") as back, \
                        open(os.path.join(folder, name + " hidden.gif"), "rb") as hidden:
                    self.assertEqual(back.read(), hidden.read())
                with open(os.path.join(folder, name + " sources", "author.txt"), "rb") as author:
                    self.assertEqual(author.read(), "Jürgen Größ".encode("cp1252"))
                self.assertIn(name + ".wav: WAV", self.pack("play", at(name + ".wav")).stdout)


if __name__ == "__main__":
    unittest.main()
