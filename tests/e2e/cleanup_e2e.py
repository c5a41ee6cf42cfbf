"""Ends of the viewer that are not its normal close: the X server going away
under a presentation with sounds, a run killed outright (its folder goes at
the next start, and only folders of that kind), and a close request on the
main window while the About dialog runs."""
import glob
import os
import re
import shutil
import signal
import subprocess
import time
import unittest

from sound_e2e import midi_file, wav_file
from test_rules import run_tests
from xsession import XSession

BIN = os.environ["PELLUX_BIN"]
VIEWER = os.path.join(BIN, "pellux-viewer")
PACK = os.path.join(BIN, "pellux-pack")
MAIN_TITLE = r"Pellux Executable Viewer 1\.1b"
ABOUT_TITLE = r"GIF Properties"
MARKER = "pellux-running.lock"


class CleanupTest(unittest.TestCase):
    def setUp(self):
        self.x = XSession()
        self.work = self.x.tmp.name

    def tearDown(self):
        self.x.close()

    def path(self, name):
        return os.path.join(self.work, name)

    def sound_show(self):
        """Two frames, a MIDI item (its file lives in the private folder) and a WAV item."""
        with open(self.path("organ.mid"), "wb") as f:
            f.write(midi_file())
        with open(self.path("tone.wav"), "wb") as f:
            f.write(wav_file(1.0))
        subprocess.run(["convert", "-delay", "10", "-loop", "0", "-size", "60x40", "xc:red", "xc:blue",
                        self.path("two.gif")], check=True)
        self.x.run(PACK, "package", "-o", self.path("sounds.arc"), "--midi", self.path("organ.mid") + "@0",
                   "--wav", self.path("tone.wav") + "@0")
        self.x.run(PACK, "build", "-o", self.path("show"), "--viewer", VIEWER, "--gif", self.path("two.gif"),
                   "--media", self.path("sounds.arc"))
        return self.path("show")

    def started(self, show):
        proc = self.x.start(show)
        self.assertIsNotNone(self.x.find_window(MAIN_TITLE), "no main window: " + self.x.log_of(proc)[-2000:])
        private = self.private_folders()
        self.assertEqual(len(private), 1, "no private temporary folder")
        self.assertTrue(os.path.exists(os.path.join(private[0], "bg1.mid")))
        return proc, private[0]

    def private_folders(self):
        """Folders of the viewer of this user (no links, marked)."""
        ours = lambda p: not os.path.islink(p) and os.lstat(p).st_uid == os.geteuid() and \
            os.path.exists(os.path.join(p, MARKER))
        return sorted(p for p in glob.glob(self.path("pellux-*")) if ours(p))

    def test_lost_display_stops_the_run_and_removes_its_folder(self):
        proc, private = self.started(self.sound_show())
        time.sleep(0.5)
        self.x.xvfb.kill()
        self.x.xvfb.wait()
        rc = proc.wait(timeout=10)
        log = self.x.log_of(proc)
        self.assertEqual(rc, 1, log[-2000:])
        self.assertEqual([line for line in log.splitlines() if "display" in line],
                         ["pellux-viewer: the connection to the display was lost"], log[-2000:])
        self.assertFalse(os.path.exists(private), "the private folder stayed after the display went")

    def test_a_killed_run_leaves_a_folder_that_the_next_start_removes(self):
        show = self.sound_show()
        proc, killed = self.started(show)
        proc.kill()
        proc.wait()
        self.assertTrue(os.path.exists(os.path.join(killed, "bg1.mid")), "nothing was left to clean")
        # Folders that are not ours to judge stay: one without a marker, a
        # link to a folder that looks left behind, another user's.
        unmarked = self.path("pellux-unmarked")
        os.mkdir(unmarked)
        target = self.path("target")
        os.mkdir(target)
        open(os.path.join(target, MARKER), "w").close()
        link = self.path("pellux-link")
        os.symlink(target, link)
        survivors = [unmarked, os.path.join(target, MARKER), link]
        if os.geteuid() == 0:
            foreign = self.path("pellux-foreign")
            os.mkdir(foreign)
            open(os.path.join(foreign, MARKER), "w").close()
            for p in (foreign, os.path.join(foreign, MARKER)):
                os.chown(p, 65534, 65534)
            survivors.append(os.path.join(foreign, MARKER))
        second, current = self.started(show)
        self.assertNotEqual(current, killed)
        self.assertFalse(os.path.exists(killed), "the killed run's folder is still there")
        for p in survivors:
            self.assertTrue(os.path.lexists(p), p + " was removed")
        second.send_signal(signal.SIGTERM)
        self.assertEqual(second.wait(timeout=10), 0)
        self.assertEqual(self.private_folders(), [], "a private folder of ours is left")

    def test_close_request_on_the_main_window_ends_the_run_while_about_or_a_menu_is_open(self):
        if not shutil.which("wmctrl"):
            self.skipTest("wmctrl is not installed")
        self.x.start_window_manager()
        show = self.sound_show()
        for case, keys, shown in (("About", "alt+a", ABOUT_TITLE), ("File menu", "alt+f", None)):
            with self.subTest(case):
                proc, private = self.started(show)
                main = self.x.find_window(MAIN_TITLE)
                self.x.run("xdotool", "windowfocus", "--sync", main, check=False)
                self.x.run("xdotool", "key", keys)
                if shown:
                    self.assertIsNotNone(self.x.find_window(shown), f"{shown} did not open")
                else:
                    time.sleep(0.5)  # the menu's loop runs
                self.x.run("wmctrl", "-i", "-c", main)
                try:
                    self.assertEqual(proc.wait(timeout=10), 0, self.x.log_of(proc)[-2000:])
                except subprocess.TimeoutExpired:
                    self.fail("the close request did not end the run")
                self.assertFalse(os.path.exists(private), "the private folder is still there")


if __name__ == "__main__":
    run_tests()
