"""The viewer window on a real (virtual) display: size and placement of the
picture, the animation as users see it, the About dialog and the keys."""
import glob
import os
import subprocess
import sys
import time

from test_rules import run_tests
from xsession import DisplayTestCase, XSession

BIN = os.environ["PELLUX_BIN"]
VIEWER = os.path.join(BIN, "pellux-viewer")
PACK = os.path.join(BIN, "pellux-pack")
CAPTURE = os.path.join(BIN, "window_capture")
MAIN_TITLE = r"Pellux Executable Viewer 1\.1b"
ABOUT_TITLE = r"GIF Properties"
MENU_BAR = 25


def rgb_of_png(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout


class WindowTest(DisplayTestCase):
    def make_gif(self, name, width, height, colors, delay=15):
        """An animated GIF of flat frames with a diagonal band, one per colour."""
        path = os.path.join(self.work, name)
        args = ["convert", "-delay", str(delay), "-loop", "0"]
        for c in colors:
            args += ["-size", f"{width}x{height}", f"xc:{c}", "-fill", "white", "-draw",
                     f"polygon 0,0 {width // 3},0 {width},{height} {width * 2 // 3},{height}"]
        args.append(path)
        subprocess.run(args, check=True)
        return path

    def packed(self, gif, name, author="E2E Author", homepage="https://example.org/e2e"):
        copy = os.path.join(self.work, name)
        self.x.run(PACK, "build", "-o", copy, "--viewer", VIEWER, "--gif", gif, "--author", author,
                   "--homepage", homepage)
        return copy

    def start(self, program):
        p = self.x.start(program)
        main = self.x.find_window(MAIN_TITLE)
        self.assertIsNotNone(main, f"the main window did not appear (exit status {p.poll()}): " +
                             self.x.log_of(p)[-2000:])
        time.sleep(0.5)
        return p, main

    def picture(self, wid, w, h):
        return self.x.pixels(wid, 0, MENU_BAR, w, h)

    @staticmethod
    def eventually(check, timeout=15.0):
        """Polls until check() holds; large frames take a while on a loaded machine."""
        deadline = time.time() + timeout
        while True:
            if check():
                return True
            if time.time() > deadline:
                return False
            time.sleep(0.1)

    def test_animation_shows_the_rendered_frames_and_a_key_closes(self):
        gif = self.make_gif("anim.gif", 640, 480, ["red", "green", "blue", "yellow"], delay=40)
        frames_dir = os.path.join(self.work, "frames")
        self.x.run(PACK, "render", gif, frames_dir)
        rendered = [rgb_of_png(p) for p in sorted(glob.glob(os.path.join(frames_dir, "frame-*.png")))]
        self.assertEqual(len(rendered), 4)
        proc, main = self.start(self.packed(gif, "anim"))
        x, y, w, h = self.x.geometry(main)
        self.assertEqual((w, h), (640, 480 + MENU_BAR))
        self.assertLessEqual(abs(x + w / 2 - 640), 2)
        self.assertTrue(self.eventually(lambda: self.picture(main, 640, 480) in rendered),
                        "the first frame did not appear")
        # The menu bar carries its texts.
        def bar_has_texts():
            bar = self.x.pixels(main, 0, 0, 640, MENU_BAR)
            return len({bar[i:i + 3] for i in range(0, len(bar), 3)}) > 1
        self.assertTrue(self.eventually(bar_has_texts), "the menu bar shows no texts")
        seen = set()
        for _ in range(6):
            shot = self.picture(main, 640, 480)
            self.assertIn(shot, rendered, "a screenshot matches no rendered frame")
            seen.add(rendered.index(shot))
            time.sleep(0.25)
        self.assertGreaterEqual(len(seen), 2, "the picture did not change")
        self.x.focus_and_key(main, "a")
        self.assertEqual(proc.wait(timeout=15), 0, self.x.log_of(proc)[-2000:])

    def test_no_capture_sees_a_frame_half_drawn(self):
        self.check_no_capture_sees_a_frame_half_drawn(self.x, self.work)

    def test_no_capture_sees_a_frame_half_drawn_without_shared_memory(self):
        # The canvas then goes through the connection.
        with XSession(server_args=("-extension", "MIT-SHM")) as plain:
            self.check_no_capture_sees_a_frame_half_drawn(plain, plain.tmp.name)

    def test_no_capture_sees_a_small_frame_half_drawn(self):
        # Small areas go through the connection, with and without shared memory.
        self.check_no_capture_sees_a_frame_half_drawn(self.x, self.work, small=True)
        with XSession(server_args=("-extension", "MIT-SHM")) as plain:
            self.check_no_capture_sees_a_frame_half_drawn(plain, plain.tmp.name, small=True)

    def check_no_capture_sees_a_frame_half_drawn(self, x, work, small=False):
        # Sixteen frames, each one flat colour (or, small, a flat picture and
        # then 100 x 100 squares over its middle): a capture taken while a
        # frame is only partly shown holds two colours and equals no frame.
        colors = [f"#{(i * 53) % 256:02x}{(255 - i * 16) % 256:02x}{(i * 97 + 40) % 256:02x}" for i in range(16)]
        width, height = (392, 291) if small else (480, 360)
        name = "squares16" if small else "flat16"
        path = os.path.join(work, name + ".gif")
        args = ["convert", "-delay", "3", "-loop", "0"]
        for i, c in enumerate(colors):
            if small and i > 0:
                args += ["-page", f"{width}x{height}+146+95", "-size", "100x100", f"xc:{c}"]
            else:
                args += ["-page", f"{width}x{height}+0+0", "-size", f"{width}x{height}", f"xc:{c}"]
        subprocess.run(args + [path], check=True)
        frames_dir = os.path.join(work, name + "-frames")
        x.run(PACK, "render", path, frames_dir)
        rendered = [rgb_of_png(p) for p in sorted(glob.glob(os.path.join(frames_dir, "frame-*.png")))]
        self.assertEqual(len(set(rendered)), 16)
        copy = os.path.join(work, name)
        x.run(PACK, "build", "-o", copy, "--viewer", VIEWER, "--gif", path)
        proc = x.start(copy)
        main = x.find_window(MAIN_TITLE)
        self.assertIsNotNone(main, "the main window did not appear")
        time.sleep(0.5)
        size, count = width * height * 3, 1500
        # Consecutive equal captures come once.
        done = subprocess.run([CAPTURE, main, "0", str(MENU_BAR), str(width), str(height), str(count), "300"],
                              env=x.env, capture_output=True, check=True, timeout=120)
        self.assertIn(f"captures {count}", done.stderr.decode())
        out = done.stdout
        self.assertEqual(len(out) % size, 0)
        captures = [out[i:i + size] for i in range(0, len(out), size)]
        known = {frame: i for i, frame in enumerate(rendered)}
        first = next((n for n, shot in enumerate(captures) if shot in known), None)
        self.assertIsNotNone(first, "no capture shows a frame")
        half_drawn = [n for n in range(first, len(captures)) if captures[n] not in known]
        shown = {known[shot] for shot in captures[first:] if shot in known}
        self.assertEqual(half_drawn, [], f"{len(half_drawn)} of {len(captures) - first} changes match no frame")
        self.assertGreaterEqual(len(shown), 8, "too few frames were shown to tell")
        proc.kill()
        proc.wait()

    def test_picture_a_few_rows_taller_than_the_area_is_shown_whole(self):
        # Taller than the 291-row picture area, lower than the outer height.
        gif = self.make_gif("tall.gif", 300, 298, ["navy", "maroon"])
        frames_dir = os.path.join(self.work, "tall-frames")
        self.x.run(PACK, "render", gif, frames_dir)
        rendered = [rgb_of_png(p) for p in sorted(glob.glob(os.path.join(frames_dir, "frame-*.png")))]
        proc, main = self.start(self.packed(gif, "tall"))
        _, _, w, h = self.x.geometry(main)
        self.assertEqual((w, h), (392, 298 + MENU_BAR))
        left = (392 - 300) // 2
        whole = lambda: self.x.pixels(main, left, MENU_BAR, 300, 298) in rendered
        self.assertTrue(self.eventually(whole), "the picture is not shown whole")
        proc.kill()

    def test_picture_larger_than_the_screen_is_capped_and_stretched(self):
        gif = self.make_gif("big.gif", 1500, 1100, ["navy", "maroon"])
        proc, main = self.start(self.packed(gif, "big"))
        _, _, w, h = self.x.geometry(main)
        self.assertEqual((w, h), (1280 - 8, 1024 - 32 + MENU_BAR))
        # Stretched: the band's corners land at the picture area's corners.
        self.assertTrue(self.eventually(lambda: self.x.pixels(main, 0, MENU_BAR, 1, 1) == b"\xff\xff\xff"),
                        "top-left is not the band: not stretched")
        proc.kill()

    def test_wide_picture_is_centred_and_cut_off(self):
        gif = self.make_gif("wide.gif", 1500, 600, ["navy", "maroon"])
        frames_dir = os.path.join(self.work, "wide-frames")
        self.x.run(PACK, "render", gif, frames_dir)
        frames = [rgb_of_png(p) for p in sorted(glob.glob(os.path.join(frames_dir, "frame-*.png")))]
        proc, main = self.start(self.packed(gif, "wide"))
        _, _, w, h = self.x.geometry(main)
        self.assertEqual((w, h), (1272, 600 + MENU_BAR))
        offset = (1500 - 1272) // 2
        row = 300
        expected = [f[(row * 1500 + offset) * 3:(row * 1500 + offset + 1272) * 3] for f in frames]
        self.assertTrue(self.eventually(lambda: self.x.pixels(main, 0, MENU_BAR + row, 1272, 1) in expected),
                        "the wide picture is not centred unstretched")
        proc.kill()

    def test_about_dialog_shows_the_texts_and_escape_closes_it(self):
        gif = self.make_gif("about.gif", 320, 200, ["red", "blue"], delay=20)
        proc, main = self.start(self.packed(gif, "about", author=" Ann & @Bob\n", homepage="https://example.org/ann"))
        self.x.run("xdotool", "windowfocus", "--sync", main, check=False)
        self.x.run("xdotool", "key", "alt+a")
        about = self.x.find_window(ABOUT_TITLE)
        self.assertIsNotNone(about, "the About dialog did not open")
        _, _, w, h = self.x.geometry(about)
        self.assertEqual((w, h), (351, 81))
        # The dialog covers the middle of the window: look at the picture's top.
        top = lambda: self.x.pixels(main, 36, MENU_BAR + 45, 320, 30)
        shots = set()
        for _ in range(8):
            shots.add(top())
            time.sleep(0.13)
        self.assertGreaterEqual(len(shots), 2, "the animation stopped while the dialog was open")
        self.x.focus_and_key(about, "Escape")
        deadline = time.time() + 5
        while time.time() < deadline and self.x.find_window(ABOUT_TITLE, timeout=0.2):
            time.sleep(0.1)
        self.assertIsNone(self.x.find_window(ABOUT_TITLE, timeout=0.2), "Escape did not close the dialog")
        self.assertIsNone(proc.poll(), "the viewer ended with the dialog")
        self.x.focus_and_key(main, "Escape")
        self.assertEqual(proc.wait(timeout=15), 0)

    def test_arrow_and_function_keys_do_not_close(self):
        gif = self.make_gif("keys.gif", 200, 100, ["red", "blue"])
        proc, main = self.start(self.packed(gif, "keys"))
        self.x.focus_and_key(main, "Left")
        self.x.focus_and_key(main, "F5")
        self.x.focus_and_key(main, "shift")
        time.sleep(0.5)
        self.assertIsNone(proc.poll(), "a non-character key closed the window")
        self.x.focus_and_key(main, "Return")
        self.assertEqual(proc.wait(timeout=15), 0)


if __name__ == "__main__":
    run_tests()
