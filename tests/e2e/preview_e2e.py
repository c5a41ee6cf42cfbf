"""pellux-pack preview: the presentation is built in a private folder, shown,
waited for, and nothing of it is left behind."""
import os
import signal
import subprocess
import sys
import unittest

from xsession import XSession

BIN = os.environ["PELLUX_BIN"]
PACK = os.path.join(BIN, "pellux-pack")
MAIN_TITLE = r"Pellux Executable Viewer 1\.1b"


class PreviewTest(unittest.TestCase):
    def setUp(self):
        self.x = XSession()
        self.gif = os.path.join(self.x.tmp.name, "pic.gif")
        self.x.run("convert", "-size", "64x48", "gradient:red-blue", self.gif)
        # The folder preview and the viewer make their private folders in.
        self.private = os.path.join(self.x.tmp.name, "private")
        os.mkdir(self.private)

    def tearDown(self):
        self.x.close()

    def preview(self, *args):
        log = open(os.path.join(self.x.tmp.name, "preview.log"), "wb")
        proc = subprocess.Popen([PACK, "preview", "--gif", self.gif, *args], env=dict(self.x.env, TMPDIR=self.private),
                                stdout=log, stderr=subprocess.STDOUT)
        proc.log_path = log.name
        log.close()
        self.x.programs.append(proc)
        return proc

    def made_presentations(self):
        return [name for folder in os.listdir(self.private)
                for name in os.listdir(os.path.join(self.private, folder)) if name == "preview"]

    def test_shows_the_window_and_leaves_nothing_after_it_closes(self):
        proc = self.preview("--author", "E2E")
        main = self.x.find_window(MAIN_TITLE)
        self.assertIsNotNone(main, "the preview's window did not appear: " + self.x.log_of(proc)[-2000:])
        self.assertEqual(self.made_presentations(), ["preview"], "the presentation is not in a private folder")
        self.x.focus_and_key(main, "q")
        self.assertEqual(proc.wait(timeout=15), 0, self.x.log_of(proc)[-2000:])
        self.assertEqual(os.listdir(self.private), [], "preview left files behind")

    def test_stopped_preview_ends_the_viewer_and_still_cleans_up(self):
        # A MIDI sound: the viewer writes it to a temporary file of its own.
        midi = os.path.join(self.x.tmp.name, "tune.mid")
        track = bytes([0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00])
        with open(midi, "wb") as f:
            f.write(b"MThd" + (6).to_bytes(4, "big") + bytes([0, 0, 0, 1, 1, 0xE0]) +
                    b"MTrk" + len(track).to_bytes(4, "big") + track)
        sounds = os.path.join(self.x.tmp.name, "sounds.arc")
        self.x.run(PACK, "package", "-o", sounds, "--midi", midi + "@0")
        proc = self.preview("--media", sounds)
        self.assertIsNotNone(self.x.find_window(MAIN_TITLE), self.x.log_of(proc)[-2000:])
        proc.send_signal(signal.SIGTERM)
        # Passed on, the signal closes the viewer's window as a key would.
        self.assertEqual(proc.wait(timeout=15), 0, self.x.log_of(proc)[-2000:])
        self.assertIsNone(self.x.find_window(MAIN_TITLE, timeout=1.0), "the viewer's window stayed")
        self.assertEqual(os.listdir(self.private), [], "preview left files behind")

    def test_refuses_what_build_refuses_without_starting_anything(self):
        text = os.path.join(self.x.tmp.name, "notes.gif")
        with open(text, "w") as f:
            f.write("not a picture")
        r = subprocess.run([PACK, "preview", "--gif", text], env=dict(self.x.env, TMPDIR=self.private),
                           capture_output=True, text=True, timeout=30)
        self.assertEqual(r.returncode, 1)
        self.assertIn("pellux-pack: preview: " + text + ": the viewer cannot show this picture", r.stderr)
        self.assertEqual(os.listdir(self.private), [])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
