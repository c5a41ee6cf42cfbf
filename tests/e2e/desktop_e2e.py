"""The viewer as a desktop sees it, on bare Xvfb and under a real window
manager (openbox): what its windows say about themselves, where a centred
window lands with the window manager's frame, keys without a click, and how
quickly the process is gone once its window has closed."""
import glob
import os
import re
import subprocess
import sys
import time
import unittest

from sound_e2e import midi_file, wav_file
from xsession import XSession

BIN = os.environ["PELLUX_BIN"]
VIEWER = os.path.join(BIN, "pellux-viewer")
PACK = os.path.join(BIN, "pellux-pack")
WATCH = os.path.join(BIN, "window-watch")
MAIN_TITLE = r"Pellux Executable Viewer 1\.1b"
ABOUT_TITLE = r"GIF Properties"
MENU_BAR = 25
SCREEN = (1280, 1024)
# The goal is 200 ms from unmap to exit; the figure is printed for that. The
# assertion only catches a process that lingers (the fault seen was 1-2 s),
# with room for a loaded machine, since this is no benchmark.
EXIT_GOAL_MS = 200
LINGERING_MS = 1000


class DesktopChecks:
    """The checks, run once per kind of session (see the classes below)."""
    window_manager = False

    @classmethod
    def setUpClass(cls):
        cls.x = XSession(*SCREEN)
        cls.work = cls.x.tmp.name
        if cls.window_manager:
            cls.x.start_window_manager()

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def tearDown(self):
        self.x.end_programs()

    def path(self, name):
        return os.path.join(self.work, name)

    def presentation(self, name, width, height, sounds=False):
        gif = self.path(name + ".gif")
        subprocess.run(["convert", "-delay", "20", "-loop", "0", "-size", f"{width}x{height}", "xc:red", "xc:blue",
                        gif], check=True)
        args = [PACK, "build", "-o", self.path(name), "--viewer", VIEWER, "--gif", gif]
        if sounds:
            with open(self.path("organ.mid"), "wb") as f:
                f.write(midi_file())
            with open(self.path("tone.wav"), "wb") as f:
                f.write(wav_file(1.0))
            self.x.run(PACK, "package", "-o", self.path("sounds.arc"), "--midi", self.path("organ.mid") + "@0",
                       "--wav", self.path("tone.wav") + "@1")
            args += ["--media", self.path("sounds.arc")]
        self.x.run(*args)
        return self.path(name)

    def start(self, program, extra_env=None):
        proc = self.x.start(program, extra_env)
        wid = self.x.find_window(MAIN_TITLE)
        self.assertIsNotNone(wid, "the main window did not appear: " + self.x.log_of(proc)[-2000:])
        return proc, wid

    def settled_geometry(self, wid):
        """The window's place once it has stopped moving (the window manager
        reports its frame after mapping, and the viewer moves then)."""
        last, stable_since = None, time.time()
        deadline = time.time() + 10
        while time.time() < deadline:
            now = self.x.geometry(wid)
            if now != last:
                last, stable_since = now, time.time()
            elif time.time() - stable_since > 0.4:
                break
            time.sleep(0.05)
        return last

    def frame_of(self, wid):
        """(left, right, top, bottom) of the frame around the window."""
        if not self.window_manager:
            return (0, 0, 0, 0)
        extents = []
        deadline = time.time() + 10
        while len(extents) != 4 and time.time() < deadline:
            extents = self.x.cardinals(wid, "_NET_FRAME_EXTENTS")
            time.sleep(0.05)
        self.assertEqual(len(extents), 4, "the window manager reported no frame")
        return tuple(extents)

    def test_windows_name_their_program_process_and_icon(self):
        proc, main = self.start(self.presentation("identity", 200, 100))
        out = self.x.run("xprop", "-id", main, "WM_CLASS").stdout
        self.assertEqual(re.findall(r'"([^"]*)"', out), ["pellux-viewer", "PelluxViewer"])
        self.assertEqual(self.x.cardinals(main, "_NET_WM_PID"), [proc.pid])
        self.assertIn("WM_CLIENT_MACHINE", self.x.run("xprop", "-id", main, "WM_CLIENT_MACHINE").stdout)
        data = self.x.cardinals(main, "_NET_WM_ICON")
        icons, i = {}, 0
        while i + 2 <= len(data):
            w, h = data[i], data[i + 1]
            icons[(w, h)] = data[i + 2:i + 2 + w * h]
            i += 2 + w * h
        self.assertEqual(i, len(data), "the icon property does not add up")
        self.assertEqual(sorted(icons), [(16, 16), (32, 32), (48, 48)])
        for (w, h), pixels in icons.items():
            self.assertEqual(pixels[0] >> 24, 0, f"{w}x{h}: the corner around the globe is not transparent")
            centre = pixels[(h // 2) * w + w // 2]
            self.assertEqual(centre >> 24, 0xFF, f"{w}x{h}: the globe is not opaque")
        # Dialogs of the program carry the same identity and border.
        self.x.focus_and_key(main, "alt+a")
        about = self.x.find_window(ABOUT_TITLE)
        self.assertIsNotNone(about, "the About dialog did not open")
        self.assertEqual(re.findall(r'"([^"]*)"', self.x.run("xprop", "-id", about, "WM_CLASS").stdout),
                         ["pellux-viewer", "PelluxViewer"])
        for name, wid in (("main window", main), ("About dialog", about)):
            self.assert_close_box_only(name, wid)
        proc.kill()

    def assert_close_box_only(self, name, wid):
        # Motif hints: functions and decorations given; move and close; border, title and window menu.
        self.assertEqual(self.x.cardinals(wid, "_MOTIF_WM_HINTS")[:3], [0x3, 0x4 | 0x20, 0x2 | 0x8 | 0x10], name)
        if not self.window_manager:
            return
        # What the window manager offers. (Openbox keeps its minimise button
        # whatever a window's hints say; window managers that read the hints
        # drop it.)
        actions = []
        deadline = time.time() + 10
        while not actions and time.time() < deadline:
            out = self.x.run("xprop", "-id", wid, "_NET_WM_ALLOWED_ACTIONS", check=False).stdout
            actions = re.findall(r"_NET_WM_ACTION_\w+", out)
            time.sleep(0.05)
        self.assertIn("_NET_WM_ACTION_CLOSE", actions, name)
        self.assertIn("_NET_WM_ACTION_MOVE", actions, name)
        for refused in ("_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"):
            self.assertNotIn(refused, actions, name)

    def work_area(self):
        """(left, top, right, bottom) of the work area: the window manager's, else the screen."""
        out = self.x.run("xprop", "-root", "-notype", "_NET_WORKAREA", check=False).stdout
        area = [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()[:4]] if "=" in out else []
        if self.window_manager and len(area) == 4:
            return area[0], area[1], area[0] + area[2], area[1] + area[3]
        return 0, 0, SCREEN[0], SCREEN[1]

    def test_centred_window_lies_inside_the_work_area_with_its_frame(self):
        cases = [
            # name, picture, largest picture area the growth rule gives, room around the frame
            ("ordinary", (640, 480), (640, 480), True),
            ("near the screen's height", (1080, 1080), (1080, SCREEN[1] - 32), False),
            ("larger than the screen", (2000, 1400), (SCREEN[0] - 8, SCREEN[1] - 32), False),
        ]
        work_left, work_top, work_right, work_bottom = self.work_area()
        for name, (pw, ph), (aw, ah), room in cases:
            with self.subTest(name):
                self.x.end_programs()  # a failed case leaves its window
                proc, main = self.start(self.presentation(name.split()[0], pw, ph))
                x, y, w, h = self.settled_geometry(main)
                left, right, top, bottom = self.frame_of(main)
                outer_w, outer_h = w + left + right, h + top + bottom
                self.assertGreaterEqual(x - left, work_left)
                self.assertGreaterEqual(y - top, work_top, "the title bar is above the work area")
                self.assertLessEqual(x + w + right, work_right, "the frame runs off the right")
                self.assertLessEqual(y + h + bottom, work_bottom, "the frame runs off the bottom")
                self.assertLessEqual(abs((x - left) + outer_w / 2 - (work_left + work_right) / 2), 1,
                                     "not centred across")
                if room:
                    self.assertEqual((w, h), (aw, ah + MENU_BAR), "the picture area is not the growth rule's")
                    self.assertLessEqual(abs((y - top) + outer_h / 2 - (work_top + work_bottom) / 2), 4,
                                         "not centred down")
                else:
                    # As large as the growth rule and the work area allow.
                    fitting = (min(aw, work_right - work_left - left - right),
                               min(ah, work_bottom - work_top - top - bottom - MENU_BAR))
                    self.assertEqual((w, h - MENU_BAR), fitting, "the picture area is not as large as fits")
                proc.kill()

    def test_keys_reach_the_windows_without_a_click(self):
        # The pointer away from every window: no focus comes from it.
        self.x.run("xdotool", "mousemove", "0", "0")
        proc, main = self.start(self.presentation("keys", 300, 200))
        time.sleep(0.5)
        self.x.run("xdotool", "key", "alt+a")
        about = self.x.find_window(ABOUT_TITLE, timeout=5)
        self.assertIsNotNone(about, "Alt+A without a click did not open the About dialog")
        time.sleep(0.3)
        self.x.run("xdotool", "key", "Escape")
        deadline = time.time() + 5
        while time.time() < deadline and self.x.find_window(ABOUT_TITLE, timeout=0.1):
            time.sleep(0.1)
        self.assertIsNone(self.x.find_window(ABOUT_TITLE, timeout=0.1), "Escape did not close the dialog")
        time.sleep(0.3)
        self.x.run("xdotool", "key", "q")
        self.assertEqual(proc.wait(timeout=10), 0, "the main window did not get the keyboard back")

    def test_about_button_is_the_ordinary_speed_button(self):
        proc, main = self.start(self.presentation("button", 200, 100))
        self.x.focus_and_key(main, "alt+a")
        about = self.x.find_window(ABOUT_TITLE)
        self.assertIsNotNone(about, "the About dialog did not open")
        time.sleep(0.5)
        left, top, width, height = 284, 12, 61, 55
        right, bottom = left + width - 1, top + height - 1

        def shot():
            rgb = self.x.pixels(about, left, top, width, height)
            return lambda x, y: rgb[((y - top) * width + x - left) * 3:((y - top) * width + x - left) * 3 + 3]

        def bevel(pixel):
            face = sum(pixel(left + 5, top + 5))
            shade = lambda p: (sum(p) > face) - (sum(p) < face)  # 1 lighter than the face, -1 darker
            return shade(pixel(left, top + 20)), shade(pixel(left + 20, top)), \
                shade(pixel(right, top + 20)), shade(pixel(left + 20, bottom))

        def face_ring_is_plain(pixel):
            # Inside the bevel the face is plain: no focus rectangle.
            ring = [pixel(x, y) for x in range(left + 2, right - 1) for y in (top + 2, top + 3, bottom - 3, bottom - 2)]
            ring += [pixel(x, y) for y in range(top + 2, bottom - 1) for x in (left + 2, left + 3, right - 3, right - 2)]
            return len(set(ring)) == 1

        def glyph(pixel, shift):
            return [pixel(x + shift, y + shift) for y in range(top + 8, bottom - 8) for x in range(left + 8, right - 8)]

        raised = shot()
        self.assertEqual(bevel(raised), (1, 1, -1, -1), "not raised")
        self.assertTrue(face_ring_is_plain(raised), "a rectangle inside the button")
        self.x.run("xdotool", "mousemove", "--window", about, str(left + 30), str(top + 27), "mousedown", "1")
        time.sleep(0.3)
        pushed = shot()
        # Released off the button: no click.
        self.x.run("xdotool", "mousemove", "--window", about, "5", "5", "mouseup", "1")
        self.assertEqual(bevel(pushed), (-1, -1, 1, 1), "not sunken while pushed")
        self.assertEqual(glyph(pushed, 1), glyph(raised, 0), "the pushed glyph is not a pixel down and right")
        proc.kill()

    def close_with_button(self, wid):
        """The window manager's close button; without one, its request."""
        if self.window_manager:
            self.x.run("wmctrl", "-i", "-c", wid)
        else:
            self.x.run(WATCH, "--close", wid)

    def test_every_way_of_closing_ends_the_process_at_once_and_removes_its_files(self):
        show = self.presentation("closing", 120, 80, sounds=True)
        ways = {
            "close button": self.close_with_button,
            "File > Exit": lambda wid: self.x.focus_and_key(wid, "alt+f", "x"),
            "character key": lambda wid: self.x.focus_and_key(wid, "q"),
        }
        # Timed from the unmap: a sanitizer build's leak scan at exit (other
        # tests run it on these closes) is no part of the viewer's own time.
        untimed_scan = {"ASAN_OPTIONS": os.environ["ASAN_OPTIONS"] + ":detect_leaks=0"} \
            if "ASAN_OPTIONS" in os.environ else None
        for way, close in ways.items():
            with self.subTest(way):
                self.x.end_programs()
                proc, main = self.start(show, untimed_scan)
                private = glob.glob(self.path("pellux-*"))
                self.assertEqual(len(private), 1, "no private temporary folder")
                time.sleep(0.5)
                with subprocess.Popen([WATCH, main], env=self.x.env, stdout=subprocess.PIPE, text=True) as watch:
                    self.assertEqual(watch.stdout.readline().strip(), "ready")
                    close(main)
                    rc = proc.wait(timeout=10)
                    exited = time.monotonic_ns()
                    unmapped = int(watch.stdout.readline())
                self.assertEqual(rc, 0, self.x.log_of(proc)[-2000:])
                self.assertFalse(os.path.exists(private[0]), "the private folder is still there")
                lingered_ms = (exited - unmapped) / 1e6
                print(f"{type(self).__name__} {way}: exit {lingered_ms:.1f} ms after the unmap "
                      f"(goal {EXIT_GOAL_MS} ms)", file=sys.stderr)
                self.assertLess(lingered_ms, LINGERING_MS, "the process lingered after its window closed")


class BareDisplayTest(DesktopChecks, unittest.TestCase):
    window_manager = False


class WindowManagerTest(DesktopChecks, unittest.TestCase):
    window_manager = True


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
