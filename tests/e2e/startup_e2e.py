"""The viewer started on a real (virtual) display: with and without payload."""
import os
import subprocess
import sys
import time
import unittest

from test_rules import run_tests
from xsession import XSession

BIN = os.environ["PELLUX_BIN"]
VIEWER = os.path.join(BIN, "pellux-viewer")
PACK = os.path.join(BIN, "pellux-pack")
MAIN_TITLE = r"Pellux Executable Viewer 1\.1b"
DIALOG_TITLE = r"Pellux Executable Viewer"
MENU_BAR = 25


class StartupTest(unittest.TestCase):
    def setUp(self):
        self.x = XSession()

    def tearDown(self):
        self.x.close()

    def start(self, program):
        return self.x.start(program)

    def assert_centred(self, wid, client_w, client_h):
        x, y, w, h = self.x.geometry(wid)
        self.assertEqual((w, h), (client_w, client_h + MENU_BAR))
        # The outer rectangle (client plus the nominal 8 x 32 frame) is centred.
        outer_cx = x + w / 2
        outer_cy = y - (32 - MENU_BAR) / 2 + (client_h + 32) / 2
        self.assertLessEqual(abs(outer_cx - self.x.width / 2), 2)
        self.assertLessEqual(abs(outer_cy - self.x.height / 2), 3)

    def close_with_key(self, proc, wid, key="q"):
        self.x.focus_and_key(wid, key)
        self.assertEqual(proc.wait(timeout=15), 0, self.x.log_of(proc)[-3000:])

    def test_bare_viewer_says_file_access_denied_then_shows_black_window(self):
        proc = self.start(VIEWER)
        dialog = self.x.find_window(DIALOG_TITLE)
        self.assertIsNotNone(dialog, "the 'File access denied' dialog did not appear")
        self.assertIsNone(self.x.find_window(MAIN_TITLE, timeout=0.5), "the main window came before the dialog")
        self.x.focus_and_key(dialog, "Return")
        main = self.x.find_window(MAIN_TITLE)
        self.assertIsNotNone(main, "the main window did not appear")
        self.assert_centred(main, 392, 291)
        time.sleep(0.3)
        rgb = self.x.pixels(main, 0, MENU_BAR, 392, 291)
        self.assertEqual(set(rgb), {0}, "the picture area is not black")
        self.close_with_key(proc, main)

    def test_end_signal_while_a_box_waits_ends_normally(self):
        proc = self.start(VIEWER)
        self.assertIsNotNone(self.x.find_window(DIALOG_TITLE), "the 'File access denied' dialog did not appear")
        proc.terminate()
        self.assertEqual(proc.wait(timeout=15), 0, self.x.log_of(proc)[-3000:])
        self.assertIsNone(self.x.find_window(MAIN_TITLE, timeout=0.5), "the main window opened after the end request")

    def test_picture_that_cannot_be_drawn_shows_its_error_and_the_viewer_goes_on(self):
        # A frame without colours after a failed read: the read error at
        # start-up, then the draw error once at the first paint.
        fixture = bytes([0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 1, 0, 1, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,
                         2, 2, 0x44, 0x01, 0, 0x21, 0x99, 1, 0, 0, 0x3B])
        pictures = {"unknown-extension.gif": fixture}
        corpus = os.path.join(os.environ.get("PELLUX_CORPUS_DIR", ""), "broken", "libnsgif-afl-000371.gif")
        if os.path.exists(corpus):
            with open(corpus, "rb") as f:
                pictures["circular-table.gif"] = f.read()
        else:
            print(f"corpus picture {corpus} not found; the fixture alone is run", file=sys.stderr)
        for name, data in pictures.items():
            with self.subTest(picture=name):
                gif = os.path.join(self.x.tmp.name, name)
                copy = os.path.join(self.x.tmp.name, "show-" + name)
                with open(gif, "wb") as f:
                    f.write(data)
                self.x.run(PACK, "build", "-o", copy, "--viewer", VIEWER, "--section", "1:" + gif)
                proc = self.start(copy)
                read_error = self.x.find_window(DIALOG_TITLE)
                self.assertIsNotNone(read_error, "the read error box did not appear")
                self.x.focus_and_key(read_error, "Return")
                main = self.x.find_window(MAIN_TITLE)
                self.assertIsNotNone(main, "the main window did not appear")
                draw_error = self.x.find_window(DIALOG_TITLE)
                self.assertIsNotNone(draw_error, "the draw error box did not appear")
                self.x.focus_and_key(draw_error, "Return")
                # Shown once: exposing the window again brings no new box.
                self.x.run("xdotool", "windowunmap", "--sync", main, check=False)
                self.x.run("xdotool", "windowmap", "--sync", main, check=False)
                self.assertIsNone(self.x.find_window(DIALOG_TITLE, timeout=1.0), "the box came back")
                self.assertIsNone(proc.poll(), self.x.log_of(proc)[-3000:])
                rgb = self.x.pixels(main, 0, MENU_BAR, 392, 291)
                self.assertEqual(set(rgb), {0}, "the picture area is not the black background")
                self.close_with_key(proc, main)

    def test_packed_copy_opens_without_dialog(self):
        gif = os.path.join(self.x.tmp.name, "one.gif")
        copy = os.path.join(self.x.tmp.name, "show")
        # Large enough to be read for hidden data without running out of pixels.
        self.x.run("convert", "-size", "64x48", "gradient:red-blue", gif)
        self.x.run(PACK, "build", "-o", copy, "--viewer", VIEWER, "--gif", gif, "--author", "E2E")
        proc = self.start(copy)
        main = self.x.find_window(MAIN_TITLE)
        self.assertIsNotNone(main, "the main window did not appear")
        self.assertIsNone(self.x.find_window(DIALOG_TITLE, timeout=0.5))
        self.assert_centred(main, 392, 291)
        self.close_with_key(proc, main, "Escape")

    def test_without_a_display_the_toolkit_says_so_and_the_status_is_1(self):
        # The display opens while the picture is read: a display that is not
        # there still ends the program with the toolkit's own words, once.
        gif = os.path.join(self.x.tmp.name, "one.gif")
        copy = os.path.join(self.x.tmp.name, "show")
        self.x.run("convert", "-size", "64x48", "gradient:red-blue", gif)
        self.x.run(PACK, "build", "-o", copy, "--viewer", VIEWER, "--gif", gif)
        nobody = f":{next(XSession._free_display_numbers())}"
        for program in (VIEWER, copy):
            for display in (nobody, ""):
                with self.subTest(program=os.path.basename(program), display=display):
                    env = dict(self.x.env, DISPLAY=display)
                    # A sanitizer build lists the suppressions it used at exit.
                    env["LSAN_OPTIONS"] = env.get("LSAN_OPTIONS", "") + ":print_suppressions=0"
                    done = subprocess.run([program], env=env, capture_output=True, text=True, timeout=30)
                    self.assertEqual(done.returncode, 1, done.stderr)
                    self.assertEqual(done.stderr, f"Can't open display: {display}\n")
                    self.assertEqual(done.stdout, "")


if __name__ == "__main__":
    run_tests()
