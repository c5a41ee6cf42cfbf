"""The Windows viewer under Wine on a private Xvfb display, in Wine's virtual
desktop: the demo presentation built for Windows opens its window, animates
exactly the frames pellux-pack renders, shows the About dialog from its menu,
plays its WAV, opens the homepage through the shell, and closes on a key,
leaving no temporary folder behind; an author's name given on Linux shows as
one given on Windows."""
import glob
import os
import shutil
import stat
import struct
import subprocess
import tempfile
import time
import unittest

from check_resources import icon_pictures, problems
from payload_writer import AUTHOR, GIF, presentation
from xsession import XSession

WINE = os.environ["PELLUX_WINE"]
WIN_BIN = os.environ["PELLUX_WIN_BIN"]
VIEWER = os.path.join(WIN_BIN, "pellux-viewer.exe")
PACK = os.path.join(WIN_BIN, "pellux-pack.exe")
PROBE = os.path.join(WIN_BIN, "wine-probe.exe")
ASSETS = os.path.join(WIN_BIN, "make-demo-assets.exe")
PREFIX = os.path.join(os.path.dirname(WIN_BIN), "wine-prefix")
MAIN_TITLE = "Pellux Executable Viewer 1.1b"
ABOUT_TITLE = "GIF Properties"
MESSAGE_TITLE = "Pellux Executable Viewer"
DESIGN = (392, 291)
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ICON_FILE = os.path.join(SOURCE, "app", "windows", "pellux.ico")
HOMEPAGE = "https://pellux-viewer.example/demo?a=1&b=two%20words"


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def rgb_of_png(path):
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout


def gif_size(path):
    with open(path, "rb") as f:
        return struct.unpack("<HH", f.read(10)[6:10])


def private_folders():
    return set(glob.glob(os.path.join(PREFIX, "drive_c", "users", "*", "[Tt]emp", "pellux-*")))


@unittest.skipUnless(os.path.exists(VIEWER), f"no {VIEWER}: the Windows viewer was not built")
class ViewerUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.x = XSession()
        cls.work = cls.x.tmp.name
        cls.home = os.path.join(cls.work, "home")
        os.makedirs(cls.home)
        cls.audio_out = os.path.join(cls.home, "OUT")
        with open(os.path.join(cls.home, ".asoundrc"), "w") as f:
            f.write('pcm.!default { type file slave.pcm "null" file "%s" format "raw" }\n' % cls.audio_out)
        # The shell hands web addresses to the desktop's opener: a fake one
        # that writes down what it was given.
        cls.bin = os.path.join(cls.work, "bin")
        os.makedirs(cls.bin)
        cls.opened = os.path.join(cls.work, "opened.txt")
        for name in ("xdg-open", "fake-browser"):
            script = os.path.join(cls.bin, name)
            with open(script, "w") as f:
                f.write('#!/bin/sh\nprintf "%%s\\n" "$1" >> "%s"\n' % cls.opened)
            os.chmod(script, stat.S_IRWXU)
        cls.env = dict(cls.x.env, HOME=cls.home, BROWSER=os.path.join(cls.bin, "fake-browser"),
                       PATH=cls.bin + ":" + os.environ["PATH"])
        # A Wine server left from an earlier run holds a desktop on another
        # display (or none): let it end, so that ours is made on this one.
        subprocess.run(["wineserver", "-w"], env=dict(os.environ, WINEPREFIX=PREFIX), timeout=120)
        cls.wine(ASSETS, windows_path(cls.work))
        cls.gif = os.path.join(cls.work, "demo.gif")
        cls.wine(PACK, "package", "-o", windows_path(cls.path("sounds.arc")), "--midi",
                 windows_path(cls.path("melody.mid")) + "@0", "--wav", windows_path(cls.path("chime.wav")) + "@6")
        cls.show = cls.path("show.exe")
        cls.wine(PACK, "build", "-o", windows_path(cls.show), "--viewer", windows_path(VIEWER), "--gif",
                 windows_path(cls.gif), "--media", windows_path(cls.path("sounds.arc")), "--author", "Pellux demo",
                 "--homepage", HOMEPAGE)
        frames = cls.path("frames")
        os.makedirs(frames)
        cls.wine(PACK, "render", windows_path(cls.gif), windows_path(frames))
        cls.frames = [rgb_of_png(p) for p in sorted(glob.glob(os.path.join(frames, "frame-*.png")))]

    @classmethod
    def tearDownClass(cls):
        # Ends the Wine server, and with it the desktop on our display.
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=PREFIX), timeout=60)
        cls.x.close()

    @classmethod
    def path(cls, name):
        return os.path.join(cls.work, name)

    @classmethod
    def wine(cls, *args, check=True):
        # Output through files, not pipes: the first program that needs the
        # desktop starts Wine's desktop process, which inherits its standard
        # handles and keeps a pipe open until the Wine server ends.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run([WINE, *args], env=cls.env, stdout=out, stderr=err, timeout=120)
            out.seek(0)
            err.seek(0)
            result = subprocess.CompletedProcess(done.args, done.returncode, out.read().decode(errors="replace"),
                                                 err.read().decode(errors="replace"))
        if check:
            result.check_returncode()
        return result

    def probe(self, *args):
        return self.wine(PROBE, *args, check=False)

    def start(self, program):
        with open(self.path(f"viewer-{time.time_ns()}.log"), "wb") as log:
            proc = subprocess.Popen([WINE, program], env=self.env, stdout=log, stderr=subprocess.STDOUT)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        # A Wine program started while another one is still coming up can
        # hang in Wine's start-up (seen with the first viewer of a session):
        # let the viewer come up first.
        time.sleep(2)
        return proc

    def client(self, title, timeout_ms=20000):
        found = self.probe("wait", title, str(timeout_ms))
        if found.returncode != 0:
            return None
        return tuple(int(v) for v in found.stdout.split())

    def capture(self, title, count, pause_ms):
        prefix = self.path(f"cap-{time.time_ns()}")
        done = self.probe("capture", title, str(count), str(pause_ms), windows_path(prefix))
        self.assertEqual(done.returncode, 0, done.stderr)
        width, height = (int(v) for v in done.stdout.split())
        shots = []
        for i in range(count):
            with open(f"{prefix}-{i}.bgra", "rb") as f:
                shots.append(f.read())
        return width, height, shots

    def picture_of(self, shot, width, gw, gh):
        """The picture's rectangle of a BGRA client capture, as RGB bytes:
        the picture is centred in Image1, which fills the client area."""
        height = len(shot) // (4 * width)
        left, top = (width - gw) // 2, (height - gh) // 2
        out = bytearray()
        for row in range(top, top + gh):
            line = shot[(row * width + left) * 4:(row * width + left + gw) * 4]
            rgb = bytearray(gw * 3)
            rgb[0::3], rgb[1::3], rgb[2::3] = line[2::4], line[1::4], line[0::4]
            out += rgb
        return bytes(out)

    def test_demo_window_animates_the_rendered_frames_and_a_key_closes_it(self):
        before = private_folders()
        proc = self.start(self.show)
        geometry = self.client(MAIN_TITLE)
        self.assertIsNotNone(geometry, "the main window did not appear")
        gw, gh = gif_size(self.gif)
        self.assertEqual(geometry[2:], (max(DESIGN[0], gw), max(DESIGN[1], gh)))
        self.assertEqual(len(private_folders() - before), 1, "no private temporary folder while running")
        # Wait for the first frame, then every capture must be a whole frame.
        deadline = time.time() + 20
        while time.time() < deadline:
            width, _, shots = self.capture(MAIN_TITLE, 1, 0)
            if self.picture_of(shots[0], width, gw, gh) in self.frames:
                break
        width, _, shots = self.capture(MAIN_TITLE, 60, 37)
        seen = set()
        for i, shot in enumerate(shots):
            picture = self.picture_of(shot, width, gw, gh)
            self.assertIn(picture, self.frames, f"capture {i} is not one of the rendered frames")
            seen.add(self.frames.index(picture))
        self.assertGreaterEqual(len(seen), 5, "the animation did not run")
        # The chime plays at frame 6: its samples reach the ALSA file device.
        self.assertTrue(os.path.exists(self.audio_out), "no sound reached the audio output")
        with open(self.audio_out, "rb") as f:
            self.assertTrue(any(f.read()), "only silence reached the audio output")
        self.assertEqual(self.probe("key", MAIN_TITLE, "q").returncode, 0)
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertEqual(private_folders() - before, set(), "the private temporary folder outlived the window")

    def test_frames_that_change_a_small_part_show_exactly(self):
        # Each frame after the first covers only the square it moves, over a
        # gradient: a part sent to the wrong place, or the wrong rows of the
        # canvas, shows as a picture that is none of the rendered frames.
        gif, show, frames = self.path("small-parts.gif"), self.path("small-parts.exe"), self.path("small-frames")
        squares = []
        for i in range(8):
            x, y = 6 + i * 10, 4 + (i % 3) * 14
            squares += ["(", "-size", "96x64", "gradient:#3050e0-#e0a020", "-fill", f"rgb({i * 30},200,{255 - i * 30})",
                        "-draw", f"rectangle {x},{y} {x + 9},{y + 11}", ")"]
        subprocess.run(["convert", "-delay", "10", "-loop", "0", *squares, "-layers", "OptimizeFrame", gif], check=True)
        sizes = subprocess.run(["identify", "-format", "%w %h\n", gif], capture_output=True, text=True,
                               check=True).stdout.split("\n")[1:-1]
        self.assertTrue(sizes and all(int(w) * int(h) <= 30 * 30 for w, h in map(str.split, sizes)),
                        f"the frames do not cover small parts only: {sizes}")
        self.wine(PACK, "build", "-o", windows_path(show), "--viewer", windows_path(VIEWER), "--gif", windows_path(gif))
        os.makedirs(frames)
        self.wine(PACK, "render", windows_path(gif), windows_path(frames))
        rendered = [rgb_of_png(p) for p in sorted(glob.glob(os.path.join(frames, "frame-*.png")))]
        self.assertEqual(len(rendered), 8)
        proc = self.start(show)
        self.assertIsNotNone(self.client(MAIN_TITLE), "the main window did not appear")
        deadline = time.time() + 20
        while time.time() < deadline:
            width, _, shots = self.capture(MAIN_TITLE, 1, 0)
            if self.picture_of(shots[0], width, 96, 64) in rendered:
                break
        width, _, shots = self.capture(MAIN_TITLE, 40, 29)
        seen = set()
        for i, shot in enumerate(shots):
            picture = self.picture_of(shot, width, 96, 64)
            self.assertIn(picture, rendered, f"capture {i} is not one of the rendered frames")
            seen.add(rendered.index(picture))
        self.assertGreaterEqual(len(seen), 4, "the animation did not run")
        self.probe("key", MAIN_TITLE, "q")
        self.assertEqual(proc.wait(timeout=30), 0)

    def test_about_dialog_from_the_menu_and_escape(self):
        proc = self.start(self.show)
        self.assertIsNotNone(self.client(MAIN_TITLE))
        self.assertEqual(self.probe("key", MAIN_TITLE, "{alt-a}").returncode, 0)
        about = self.client(ABOUT_TITLE, 10000)
        self.assertIsNotNone(about, "About did not open from the menu")
        self.assertEqual(about[2:], (351, 81))
        # The labels are painted: every row shows text on the panel, the
        # built-in homepage (Label3) in blue.
        width, height, (shot,) = self.capture(ABOUT_TITLE, 1, 0)
        pixel = lambda x, y: tuple(shot[(y * width + x) * 4:(y * width + x) * 4 + 3])  # B, G, R
        background = pixel(8, 8)
        for top in (20, 34, 48):
            for left, right in ((16, 80), (94, 270)):
                inked = sum(pixel(x, y) != background for x in range(left, right) for y in range(top, top + 12))
                self.assertGreater(inked, 15, f"no text at {left}..{right}, {top}")
        blue = sum(b > 128 and g < 100 and r < 100 for b, g, r in
                   (pixel(x, y) for x in range(94, 270) for y in range(48, 60)))
        self.assertGreater(blue, 15, "Label3 is not blue")
        # The speed button: the ordinary one, raised, sunken while pushed
        # with its glyph a pixel down and right.
        left, top, right, bottom = 284, 12, 284 + 61 - 1, 12 + 55 - 1
        face = pixel(left + 10, top + 3)
        light = lambda p: sum(p) > sum(face)
        dark = lambda p: sum(p) < sum(face)
        self.assertTrue(light(pixel(left, top + 20)) and light(pixel(left + 20, top)), "not raised at the top left")
        self.assertTrue(dark(pixel(right, top + 20)) and dark(pixel(left + 20, bottom)), "not raised at the bottom right")
        raised = shot
        # A click hands the homepage to the shell, intact.
        self.assertEqual(self.probe("click", ABOUT_TITLE, "314", "39").returncode, 0)
        deadline = time.time() + 20
        while time.time() < deadline and not os.path.exists(self.opened):
            time.sleep(0.2)
        with open(self.opened) as f:
            self.assertEqual(f.read().split("\n")[0], HOMEPAGE)
        # Pushed (the button's own pushed state, as a press shows it).
        pushed = self.path("pushed.bgra")
        done = self.probe("pushed", ABOUT_TITLE, "314", "39", windows_path(pushed))
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(pushed, "rb") as f:
            shot = f.read()
        self.assertTrue(dark(pixel(left, top + 20)) and dark(pixel(left + 20, top)), "not sunken at the top left")
        self.assertFalse(dark(pixel(right, top + 20)) or dark(pixel(left + 20, bottom)), "not sunken at the bottom right")
        glyph = lambda picture, dx, dy: [picture[((y + dy) * width + x + dx) * 4:((y + dy) * width + x + dx) * 4 + 3]
                                         for y in range(top + 8, bottom - 8) for x in range(left + 8, right - 8)]
        self.assertEqual(glyph(shot, 1, 1), glyph(raised, 0, 0), "the pushed glyph is not a pixel down and right")
        self.assertEqual(self.probe("key", ABOUT_TITLE, "{esc}").returncode, 0)
        self.assertIsNone(self.client(ABOUT_TITLE, 3000), "Escape did not close the dialog")
        self.assertIsNone(proc.poll())
        self.probe("key", MAIN_TITLE, "x")
        self.assertEqual(proc.wait(timeout=30), 0)

    def about_capture(self, show):
        """The About dialog's client area of a presentation, as BGRA bytes."""
        proc = self.start(show)
        self.assertIsNotNone(self.client(MAIN_TITLE))
        self.assertEqual(self.probe("key", MAIN_TITLE, "{alt-a}").returncode, 0)
        self.assertIsNotNone(self.client(ABOUT_TITLE, 10000), "About did not open from the menu")
        width, _, (shot,) = self.capture(ABOUT_TITLE, 1, 0)
        self.probe("key", ABOUT_TITLE, "{esc}")
        self.assertIsNone(self.client(ABOUT_TITLE, 3000))
        self.probe("key", MAIN_TITLE, "x")
        self.assertEqual(proc.wait(timeout=30), 0)
        return width, shot

    def test_an_author_given_on_linux_shows_as_one_given_on_windows(self):
        host_pack = os.path.join(os.environ.get("PELLUX_HOST_BIN", ""), "pellux-pack")
        if not os.path.exists(host_pack):
            self.skipTest(f"no Linux pellux-pack at {host_pack} (build the Linux tree first)")
        author = "Jürgen Größ"
        on_linux, on_windows = self.path("author-linux.exe"), self.path("author-windows.exe")
        subprocess.run([host_pack, "build", "-o", on_linux, "--viewer", VIEWER, "--gif", self.gif, "--author", author],
                       env=dict(os.environ, LC_ALL="C.UTF-8"), check=True, capture_output=True)
        self.wine(PACK, "build", "-o", windows_path(on_windows), "--viewer", windows_path(VIEWER), "--gif",
                  windows_path(self.gif), "--author", author)
        width, linux_shot = self.about_capture(on_linux)
        _, windows_shot = self.about_capture(on_windows)
        # The author's row on the panel: inked, and the same pixels.
        row = lambda shot: b"".join(shot[(y * width + 94) * 4:(y * width + 270) * 4] for y in range(20, 32))
        pixels = lambda data: [data[i:i + 3] for i in range(0, len(data), 4)]
        background = linux_shot[(8 * width + 8) * 4:(8 * width + 8) * 4 + 3]
        self.assertGreater(sum(p != background for p in pixels(row(linux_shot))), 15, "no author text")
        self.assertEqual(row(linux_shot), row(windows_shot))

    def test_presentation_carries_the_icon_and_its_window_shows_it(self):
        # A presentation is a copy of the viewer: its resources come along,
        # and the payload after them still opens.
        with open(os.path.join(SOURCE, "LICENSE")) as f:
            copyright = next(line.strip() for line in f if line.startswith("Copyright "))
        self.assertEqual(problems(ICON_FILE, copyright, self.show), [])
        proc = self.start(self.show)
        self.assertIsNotNone(self.client(MAIN_TITLE), "the main window did not appear")
        # The caption shows the small icon: the globe's opaque pixels, exactly,
        # somewhere in the title bar.
        shot = self.path("window-frame.bgra")
        done = self.probe("frame", MAIN_TITLE, windows_path(shot))
        self.assertEqual(done.returncode, 0, done.stderr)
        width, height = (int(v) for v in done.stdout.split())
        with open(shot, "rb") as f:
            pixels = f.read()
        (_, image), = [p for p in icon_pictures(ICON_FILE) if p[0][:2] == (16, 16)]
        # The .ico picture: a 40-byte header, then BGRA rows bottom first.
        rows = [image[40 + r * 64:40 + (r + 1) * 64] for r in range(16)][::-1]
        opaque = [(y, x, rows[y][x * 4:x * 4 + 3]) for y in range(16) for x in range(16) if rows[y][x * 4 + 3] == 0xFF]
        at = lambda y, x: pixels[(y * width + x) * 4:(y * width + x) * 4 + 3]
        found = any(all(at(top + y, left + x) == bgr for y, x, bgr in opaque)
                    for top in range(min(height, 40) - 16) for left in range(min(width, 60) - 16))
        self.assertTrue(found, "the title bar does not show the globe")
        self.probe("key", MAIN_TITLE, "q")
        self.assertEqual(proc.wait(timeout=30), 0)

    def test_copy_without_payload_says_file_access_denied_first(self):
        bare = self.path("bare.exe")
        shutil.copy(VIEWER, bare)
        proc = self.start(bare)
        self.assertIsNotNone(self.client(MESSAGE_TITLE), "no message box")
        self.assertIn("File access denied", self.probe("texts", MESSAGE_TITLE).stdout)
        self.assertIsNone(self.client(MAIN_TITLE, 500), "the main window came before the message")
        self.probe("key", MESSAGE_TITLE, "{enter}")
        self.assertIsNotNone(self.client(MAIN_TITLE), "the main window did not open after the message")
        self.probe("key", MAIN_TITLE, "q")
        self.assertEqual(proc.wait(timeout=30), 0)

    def test_close_request_ends_the_run_while_a_menu_or_about_runs(self):
        # What "End task" sends: the modal loops end, then the program.
        for case, keys, shown in (("About", "{alt-a}", ABOUT_TITLE), ("File menu", "{alt-f}", None)):
            with self.subTest(case):
                before = private_folders()
                proc = self.start(self.show)
                self.assertIsNotNone(self.client(MAIN_TITLE), "the main window did not appear")
                self.assertEqual(self.probe("key", MAIN_TITLE, keys).returncode, 0)
                if shown:
                    self.assertIsNotNone(self.client(shown, 10000), f"{shown} did not open")
                else:
                    time.sleep(1)  # the menu's loop runs
                self.assertEqual(self.probe("close", MAIN_TITLE).returncode, 0)
                self.assertEqual(proc.wait(timeout=30), 0)
                self.assertEqual(private_folders() - before, set(), "the private temporary folder stayed")

    def test_a_killed_run_leaves_a_folder_that_the_next_start_removes(self):
        before = private_folders()
        proc = self.start(self.show)
        self.assertIsNotNone(self.client(MAIN_TITLE), "the main window did not appear")
        left = private_folders() - before
        self.assertEqual(len(left), 1, "no private temporary folder while running")
        proc.kill()
        proc.wait()
        (folder,) = left
        self.assertTrue(os.path.exists(os.path.join(folder, "bg1.mid")), "nothing was left to clean")
        # A folder of that name without a marker is not ours to judge.
        unmarked = os.path.join(os.path.dirname(folder), "pellux-unmarked")
        os.makedirs(unmarked, exist_ok=True)
        self.addCleanup(lambda: os.path.isdir(unmarked) and os.rmdir(unmarked))
        second = self.start(self.show)
        self.assertIsNotNone(self.client(MAIN_TITLE), "the main window did not appear again")
        self.assertFalse(os.path.exists(folder), "the killed run's folder is still there")
        self.assertTrue(os.path.isdir(unmarked), "a folder without a marker was removed")
        self.probe("key", MAIN_TITLE, "q")
        self.assertEqual(second.wait(timeout=30), 0)


    def test_view_plays_a_linux_copy_without_running_it(self):
        # A Linux copy whose program part would leave a marker if it ran.
        marker = self.path("ran")
        program = b"#!/bin/sh\ntouch '" + marker.encode() + b"'\n"
        with open(self.gif, "rb") as f:
            sections = [(GIF, f.read()), (AUTHOR, b"Linux copy")]
        show = self.path("linux-card")
        with open(show, "wb") as f:
            f.write(presentation(program, sections))
        before = private_folders()
        with open(self.path("view.log"), "wb") as log:
            proc = subprocess.Popen([WINE, PACK, "view", windows_path(show)], env=self.env, stdout=log,
                                    stderr=subprocess.STDOUT)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        self.assertIsNotNone(self.client(MAIN_TITLE), "the viewer's window did not appear")
        self.assertEqual(self.probe("key", MAIN_TITLE, "q").returncode, 0)
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertFalse(os.path.exists(marker), "view ran SHOW")
        self.assertEqual(private_folders() - before, set(), "view left its private folder")

    def test_view_tells_in_a_message_box_what_is_no_presentation(self):
        notes = self.path("notes.exe")
        with open(notes, "wb") as f:
            f.write(b"MZ" + bytes(100))
        with open(self.path("view-dialog.log"), "wb") as log:
            proc = subprocess.Popen([WINE, PACK, "view", "--dialog", windows_path(notes)], env=self.env, stdout=log,
                                    stderr=subprocess.STDOUT)
        self.addCleanup(lambda: proc.poll() is None and (proc.kill(), proc.wait()))
        self.assertIsNotNone(self.client("Pellux presentation viewer"), "no message box appeared")
        self.assertEqual(self.probe("key", "Pellux presentation viewer", "{esc}").returncode, 0)
        self.assertEqual(proc.wait(timeout=30), 1)
        with open(self.path("view-dialog.log"), "rb") as f:
            self.assertIn(b"not a presentation", f.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
