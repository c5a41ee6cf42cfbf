"""Peak memory of the viewer on a real display: a few bytes of GIF that ask
for a huge picture cost next to nothing, while large real pictures still
show. VmHWM is read from /proc while the window is open."""
import os
import struct
import subprocess
import sys
import time

from presentation_probe import DIALOG_TITLE, MAIN_TITLE, pack, vm_hwm_kb
from test_rules import run_tests
from xsession import DisplayTestCase

BIN = os.environ["PELLUX_BIN"]
# Sanitizers add their own shadow memory: the budgets hold for the normal build.
SANITIZED = os.environ.get("PELLUX_SANITIZE", "OFF").upper() in ("ON", "1", "TRUE", "YES")
MENU_BAR = 25
SMALL_BUDGET_KB = 150 * 1024
LARGE_BUDGET_KB = 512 * 1024


def gif_bytes(screen_w, screen_h, colours, frame_w, frame_h, data):
    """One frame whose image data is `data` (code size 2, one sub-block, no
    terminator and no trailer: the data simply stops)."""
    table = b"".join(bytes(c) for c in colours)
    flags = 0x80 | (len(colours).bit_length() - 2) if colours else 0
    return (b"GIF89a" + struct.pack("<HHBBB", screen_w, screen_h, flags, 0, 0) + table + b"\x2c" +
            struct.pack("<HHHHB", 0, 0, frame_w, frame_h, 0) + b"\x02" + bytes([len(data)]) + data)


# Codes (3 bits each, low bit first): clear, then index 1 a few times.
FEW_CODES = bytes([0x4C, 0x92, 0x24, 0x49])


def maps_whole(pid, path, offset, length):
    """Whether `pid` maps `length` bytes of the file at `path` from `offset`
    read-only in one piece: a part of the file no program segment holds."""
    path = os.path.realpath(path)
    with open(f"/proc/{pid}/maps") as maps:
        for line in maps:
            fields = line.split()
            if len(fields) < 6 or fields[5] != path or not fields[1].startswith("r-"):
                continue
            start, end = (int(a, 16) for a in fields[0].split("-"))
            mapped_from = int(fields[2], 16)
            if mapped_from <= offset and mapped_from + (end - start) >= offset + length:
                return True
    return False


class MemoryTest(DisplayTestCase):
    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def open_window(self, gif, name, expect_box):
        proc = self.x.start(pack(self.x, BIN, gif, name))
        if expect_box:
            box = self.x.find_window(DIALOG_TITLE, timeout=20)
            self.assertIsNotNone(box, "no error box for " + name)
            self.x.focus_and_key(box, "Return")
        main = self.x.find_window(MAIN_TITLE, timeout=20)
        self.assertIsNotNone(main, "the main window did not appear for " + name)
        self.assertIsNone(self.x.find_window(DIALOG_TITLE, timeout=0.3), "an unexpected box for " + name)
        return proc, main

    def centre(self, wid):
        _, _, w, h = self.x.geometry(wid)
        return self.x.pixels(wid, w // 2, MENU_BAR + (h - MENU_BAR) // 2, 1, 1)

    def eventually(self, check, timeout=15.0):
        deadline = time.time() + timeout
        while not check():
            if time.time() > deadline:
                return False
            time.sleep(0.1)
        return True

    def close(self, proc, main):
        self.x.focus_and_key(main, "q")
        self.assertEqual(proc.wait(timeout=20), 0, self.x.log_of(proc)[-2000:])

    def assert_peak_below(self, proc, budget_kb, what):
        peak = vm_hwm_kb(proc.pid)
        print("%s: VmHWM %d kB" % (what, peak), file=sys.stderr)
        if not SANITIZED:
            self.assertLess(peak, budget_kb, what)

    def test_a_few_bytes_asking_for_a_huge_picture_cost_little(self):
        white, black = (255, 255, 255), (0, 0, 0)
        cases = [
            # A 6727 x 65351 screen with a frame of no size, which takes the
            # screen's size: the read fails at start-up, the window keeps its
            # designed size.
            ("huge-screen", gif_bytes(6727, 65351, [], 0, 0, FEW_CODES), True),
            # One 8000 x 8000 frame whose data stops after a few pixels: shown,
            # the rest of it index 0 (white).
            ("huge-frame", gif_bytes(8000, 8000, [white, black], 8000, 8000, FEW_CODES), False),
        ]
        for name, data, fails in cases:
            with self.subTest(name):
                self.assertLess(len(data), 200)
                proc, main = self.open_window(self.write(name + ".gif", data), name, expect_box=fails)
                _, _, w, h = self.x.geometry(main)
                if fails:
                    self.assertEqual((w, h), (392, 291 + MENU_BAR))
                else:
                    self.assertGreater(w, 392)
                    self.assertTrue(self.eventually(lambda: self.centre(main) == b"\xff\xff\xff"),
                                    "the huge frame was not drawn")
                self.assert_peak_below(proc, SMALL_BUDGET_KB, name)
                self.close(proc, main)

    def test_a_large_screen_with_small_frames_shows_in_little_memory(self):
        def large_screen(frame_w, frame_h):
            """A 10000 x 10000 screen, two colours, one frame of index 1: a
            clear code before each pixel keeps every code 3 bits wide."""
            codes = [4, 1] * (frame_w * frame_h) + [5]
            bits = sum(code << (3 * i) for i, code in enumerate(codes))
            data = bits.to_bytes((3 * len(codes) + 7) // 8, "little")
            blocks = b"".join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
            return (b"GIF89a" + struct.pack("<HHBBB", 10000, 10000, 0x80, 0, 0) + bytes([255, 255, 0, 0, 0, 128]) +
                    b"\x2c" + struct.pack("<HHHHB", 0, 0, frame_w, frame_h, 0) + b"\x02" + blocks + b"\x00\x3b")

        one_pixel = large_screen(1, 1)
        self.assertEqual(len(one_pixel), 35)
        cases = [
            # One pixel is too few for the hidden-data check: its box ends
            # start-up before the window grows.
            ("one pixel", one_pixel, True),
            ("five by five", large_screen(5, 5), False),
        ]
        for name, data, fails in cases:
            with self.subTest(name):
                proc, main = self.open_window(self.write(name.replace(" ", "-") + ".gif", data), name,
                                              expect_box=fails)
                _, _, w, h = self.x.geometry(main)
                if fails:
                    self.assertEqual((w, h), (392, 291 + MENU_BAR))
                else:
                    # As far as the work area lets it, and no further.
                    self.assertGreater(w, 392)
                    self.assertLessEqual(w, self.x.width)
                    self.assertLessEqual(h, self.x.height)
                self.assert_peak_below(proc, 64 * 1024, name)
                self.close(proc, main)

    def test_large_real_pictures_still_show(self):
        still = os.path.join(self.work, "still.gif")
        subprocess.run(["convert", "-size", "2000x2000", "xc:navy", "-fill", "yellow", "-draw",
                        "rectangle 0,0 999,999", still], check=True)
        proc, main = self.open_window(still, "still", expect_box=False)
        self.assertTrue(self.eventually(lambda: self.x.pixels(main, 5, MENU_BAR + 5, 1, 1) == b"\xff\xff\x00"),
                        "the 2000 x 2000 picture is not shown")
        self.assert_peak_below(proc, LARGE_BUDGET_KB, "2000 x 2000")
        self.close(proc, main)

        animation = os.path.join(self.work, "sixty.gif")
        args = ["convert", "-delay", "4", "-loop", "0", "-size", "1080x1080"]
        for i in range(60):
            args.append("xc:rgb(%d,%d,%d)" % (4 * i, 255 - 4 * i, 128))
        subprocess.run(args + [animation], check=True)
        proc, main = self.open_window(animation, "sixty", expect_box=False)
        seen = set()
        self.assertTrue(self.eventually(lambda: seen.add(self.centre(main)) or len(seen) >= 4, timeout=20),
                        "the 60 frames of 1080 x 1080 do not play: %r" % seen)
        # The frames play from the presentation's own file, mapped, not from a copy.
        presentation = os.path.join(self.x.tmp.name, "sixty")
        with open(animation, "rb") as f:
            gif = f.read()
        with open(presentation, "rb") as f:
            section = f.read().rfind(gif)
        self.assertGreater(section, 0)
        self.assertTrue(maps_whole(proc.pid, presentation, section, len(gif)),
                        "the picture's bytes are not mapped from the presentation")
        self.assert_peak_below(proc, LARGE_BUDGET_KB, "60 x 1080 x 1080")
        self.close(proc, main)


if __name__ == "__main__":
    run_tests()
