"""The viewer writes nothing but its sound files: a presentation with
sounds, the About dialog with its tooltip and keyboard navigation, then the
close, all under strace with an empty home folder. Every write, creation,
rename, removal or mode change must be inside the private temporary folder
or the audio driver's output file."""
import glob
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

from xsession import XSession
from sound_e2e import midi_file, wav_file

BIN = os.environ["PELLUX_BIN"]
VIEWER = os.path.join(BIN, "pellux-viewer")
PACK = os.path.join(BIN, "pellux-pack")
MAIN_TITLE = r"Pellux Executable Viewer 1\.1b"
ABOUT_TITLE = r"GIF Properties"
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


class WritesTest(unittest.TestCase):
    def setUp(self):
        if not shutil.which("strace"):
            self.skipTest("strace is not installed")
        self.x = XSession()
        self.work = self.x.tmp.name

    def tearDown(self):
        self.x.close()

    def path(self, name):
        return os.path.join(self.work, name)

    def test_nothing_is_written_outside_the_private_folder(self):
        with open(self.path("organ.mid"), "wb") as f:
            f.write(midi_file())
        with open(self.path("tone.wav"), "wb") as f:
            f.write(wav_file())
        subprocess.run(["convert", "-delay", "10", "-loop", "0", "-size", "120x80", "xc:red", "xc:blue",
                        self.path("two.gif")], check=True)
        self.x.run(PACK, "package", "-o", self.path("sounds.arc"), "--midi", self.path("organ.mid") + "@0",
                   "--wav", self.path("tone.wav") + "@1")
        self.x.run(PACK, "build", "-o", self.path("show"), "--viewer", VIEWER, "--gif", self.path("two.gif"),
                   "--media", self.path("sounds.arc"), "--homepage", "https://example.org/")
        home = self.path("home")
        os.mkdir(home)
        audio = self.path("out.raw")
        trace = self.path("trace.txt")
        # The leak checker cannot run under a tracer; the other tests run it.
        asan = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
        env = dict(self.x.env, HOME=home, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio, ASAN_OPTIONS=asan)
        proc = subprocess.Popen(["strace", "-f", "-o", trace, "-e", "trace=" + TRACED, self.path("show")], env=env,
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
    unittest.main(argv=[sys.argv[0], "-v"])
