"""pellux-pack view: a presentation from any builder, for Windows or Linux, is
shown by the installed viewer from its payload, and never run itself."""
import os
import stat
import subprocess
import sys
import time
import unittest

from payload_writer import (AUTHOR, GIF, HOMEPAGE, MEDIA, MIDI, WAV, WINDOWS_PROGRAM, archive, gif_with_hidden,
                            package_layout1, package_layout2, presentation, sections_of)
from xsession import XSession

BIN = os.environ["PELLUX_BIN"]
PACK = os.path.join(BIN, "pellux-pack")
MAIN_TITLE = r"Pellux Executable Viewer 1\.1b"


class ViewTest(unittest.TestCase):
    def setUp(self):
        self.x = XSession()
        self.gif = os.path.join(self.x.tmp.name, "pic.gif")
        self.x.run("convert", "-size", "64x48", "gradient:red-blue", self.gif)
        with open(self.gif, "rb") as f:
            self.gif_bytes = f.read()
        self.private = os.path.join(self.x.tmp.name, "private")
        os.mkdir(self.private)
        self.marker = os.path.join(self.x.tmp.name, "ran")

    def tearDown(self):
        self.x.close()

    def write(self, name, data, mode=0o644):
        path = os.path.join(self.x.tmp.name, name)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        return path

    def view(self, *args):
        log = open(os.path.join(self.x.tmp.name, f"view-{time.time_ns()}.log"), "wb")
        proc = subprocess.Popen([PACK, "view", *args], env=dict(self.x.env, TMPDIR=self.private),
                                stdout=log, stderr=subprocess.STDOUT)
        proc.log_path = log.name
        log.close()
        self.x.programs.append(proc)
        return proc

    def private_copy(self):
        copies = [os.path.join(self.private, folder, name) for folder in os.listdir(self.private)
                  for name in os.listdir(os.path.join(self.private, folder)) if name == "preview"]
        self.assertEqual(len(copies), 1, "the viewer copy is not in a private folder")
        with open(copies[0], "rb") as f:
            return f.read()

    def shows_and_closes(self, proc, sections):
        main = self.x.find_window(MAIN_TITLE)
        self.assertIsNotNone(main, "the viewer's window did not appear: " + self.x.log_of(proc)[-2000:])
        # The copy carries SHOW's sections exactly, in SHOW's order.
        self.assertEqual(sections_of(self.private_copy()), sections)
        self.x.focus_and_key(main, "q")
        self.assertEqual(proc.wait(timeout=15), 0, self.x.log_of(proc)[-2000:])
        self.assertEqual(os.listdir(self.private), [], "view left files behind")

    def test_windows_copy_from_another_builder_plays_on_linux(self):
        # Texts first, an unknown kind between, the picture last; Windows-1252 texts.
        sections = [(HOMEPAGE, b"http://example.org/caf\xe9"), (AUTHOR, b"Ren\xe9e \x80 2001"),
                    (9, b"\x01\x02unknown"), (GIF, self.gif_bytes)]
        show = self.write("card.exe", presentation(WINDOWS_PROGRAM, sections))
        self.shows_and_closes(self.view(show), sections)

    def test_linux_copy_is_read_and_never_run(self):
        # Its program part would leave a marker if it ran; executable or not.
        program = b"#!/bin/sh\ntouch '" + self.marker.encode() + b"'\nexit 0\n"
        sections = [(GIF, self.gif_bytes), (AUTHOR, b"E2E")]
        for mode in (0o644, 0o755):
            with self.subTest(mode=oct(mode)):
                show = self.write(f"card-{mode:o}", presentation(program, sections), mode)
                self.shows_and_closes(self.view(show), sections)
                self.assertFalse(os.path.exists(self.marker), "view ran SHOW")
        # The marker test itself works: run as a program, SHOW leaves it.
        subprocess.run([show], check=True, timeout=30)
        self.assertTrue(os.path.exists(self.marker))

    def test_a_gif_is_shown_as_a_presentation_of_that_picture(self):
        self.shows_and_closes(self.view(self.gif), [(GIF, self.gif_bytes)])

    def test_file_without_payload_is_refused_on_the_terminal_and_in_a_dialog(self):
        notes = self.write("notes.exe", WINDOWS_PROGRAM + b"no payload here")
        damaged = self.write("damaged", b"\x7fELF" + bytes(20) + bytes([0x88, 0x32, 0xFF, 0xFF, 0, 0]))
        for path, reason in ((notes, "not a presentation: it carries no pictures or sounds to show"),
                             (damaged, "not a presentation that can be shown: its payload is damaged")):
            r = subprocess.run([PACK, "view", path], env=dict(self.x.env, TMPDIR=self.private),
                               capture_output=True, text=True, timeout=30)
            self.assertEqual(r.returncode, 1)
            self.assertEqual(r.stderr, f"pellux-pack: view: {path}: {reason}\n")
            self.assertEqual(os.listdir(self.private), [])
        # As the desktop entry starts it: the message in a box of its own, on a
        # plain X display with only the X toolkit's message program.
        proc = self.view("--dialog", notes)
        box = self.x.find_window("Pellux presentation viewer")
        self.assertIsNotNone(box, "no dialog appeared: " + self.x.log_of(proc)[-2000:])
        self.assertIsNone(proc.poll(), "pellux-pack did not wait for the dialog")
        self.x.focus_and_key(box, "Return")
        self.assertEqual(proc.wait(timeout=15), 1)
        self.assertIn(notes + ": not a presentation", self.x.log_of(proc))


    def test_extract_and_inspect_read_another_builders_payload(self):
        sections = [(HOMEPAGE, b"http://example.org/caf\xe9"), (AUTHOR, b"Ren\xe9e \x80 2001"),
                    (9, b"\x01\x02unknown"), (GIF, self.gif_bytes)]
        show = self.write("card.exe", presentation(WINDOWS_PROGRAM, sections))
        out = os.path.join(self.x.tmp.name, "out")
        self.x.run(PACK, "extract", show, out)
        expected = {"homepage.txt": sections[0][1], "author.txt": sections[1][1],
                    "section-3-kind-9.bin": sections[2][1], "picture.gif": self.gif_bytes}
        found = {}
        for name in os.listdir(out):
            with open(os.path.join(out, name), "rb") as f:
                found[name] = f.read()
        self.assertEqual(found, expected)
        report = self.x.run(PACK, "inspect", show).stdout
        self.assertIn('homepage: "http://example.org/caf\u00e9"', report)
        self.assertIn('author: "Ren\u00e9e \u20ac 2001"', report)
        self.assertIn("section 2: kind 9, 9 bytes", report)


    def test_media_package_of_another_builder_extracts_and_plays(self):
        track = bytes([0x00, 0x90, 60, 100, 0x83, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00])
        midi = (b"MThd" + (6).to_bytes(4, "big") + bytes([0, 0, 0, 1, 1, 0xE0]) +
                b"MTrk" + len(track).to_bytes(4, "big") + track)
        samples = bytes(range(256)) * 80  # more than one block of the archive
        wav = (b"RIFF" + (36 + len(samples)).to_bytes(4, "little") + b"WAVEfmt " + (16).to_bytes(4, "little") +
               bytes([1, 0, 1, 0]) + (8000).to_bytes(4, "little") + (8000).to_bytes(4, "little") +
               bytes([1, 0, 8, 0]) + b"data" + len(samples).to_bytes(4, "little") + samples)
        package = package_layout2([(WAV, wav, [0, 3]), (MIDI, midi, [])])
        # The media section before the picture, the texts after it.
        sections = [(MEDIA, archive([(b"sounds.pak", package)])), (GIF, self.gif_bytes), (AUTHOR, b"Other")]
        show = self.write("sounds.exe", presentation(WINDOWS_PROGRAM, sections))
        out = os.path.join(self.x.tmp.name, "out")
        self.x.run(PACK, "extract", show, out)
        for name, data in (("media-1-sound-01.wav", wav), ("media-1-sound-02.mid", midi)):
            with open(os.path.join(out, name), "rb") as f:
                self.assertEqual(f.read(), data, name)
        with open(os.path.join(out, "sounds.tsv")) as f:
            manifest = f.read()
        self.assertIn("media-1-sound-01.wav\tWAV\t0,3\t", manifest)
        self.assertIn("media-1-sound-02.mid\tMIDI\t-\t", manifest)
        # The video carries the picture and the sound, which starts at once
        # in a one-frame picture and lasts 2.56 s.
        video = os.path.join(self.x.tmp.name, "sounds.mp4")
        self.x.run(PACK, "export", show, "-o", video)
        probe = self.x.run("ffprobe", "-v", "error", "-show_entries", "stream=codec_type:format=duration",
                           "-of", "csv=p=0", video).stdout.split()
        self.assertEqual(probe[:2], ["video", "audio"])
        self.assertAlmostEqual(float(probe[2]), 2.56, delta=0.05)
        self.shows_and_closes(self.view(show), sections)


    def test_hidden_packages_of_both_layouts_extract_as_the_viewer_unpacks_them(self):
        midi = b"MThd\0\0\0\x06\0\0\0\x01\x01\xe0MTrk\0\0\0\x04\0\xff\x2f\0"
        wav = (b"RIFF" + (40).to_bytes(4, "little") + b"WAVEfmt " + (16).to_bytes(4, "little") +
               bytes([1, 0, 1, 0]) + (8000).to_bytes(4, "little") * 2 + bytes([1, 0, 8, 0]) + b"data" +
               (4).to_bytes(4, "little") + b"\x80\x80\x80\x80")
        cases = [  # package kind, flags, package, the sound files and their manifest lines
            (1, 0, package_layout1(midi, wav, [2]),
             {"hidden-sound-01.mid": midi, "hidden-sound-02.wav": wav},
             ["hidden-sound-01.mid\tMIDI\t1\thidden package (layout 1)",
              "hidden-sound-02.wav\tWAV\t2\thidden package (layout 1)"]),
            (2, 1, package_layout2([(WAV, wav, [0, 4])]), {"hidden-sound-01.wav": wav},
             ["hidden-sound-01.wav\tWAV\t0,4\thidden package (layout 2)"]),
            (2, 0, package_layout2([(WAV, wav, [0])]), {}, []),  # marked absent: the viewer takes nothing
        ]
        for kind, flags, package, sounds, lines in cases:
            with self.subTest(kind=kind, flags=flags):
                data = archive([(b"media.pak", package)])
                picture = gif_with_hidden(data, kind, flags)
                show = self.write(f"hidden-{kind}-{flags}.exe", presentation(WINDOWS_PROGRAM, [(GIF, picture)]))
                out = os.path.join(self.x.tmp.name, f"out-{kind}-{flags}")
                result = self.x.run(PACK, "extract", show, out)
                found = {}
                for name in os.listdir(out):
                    with open(os.path.join(out, name), "rb") as f:
                        found[name] = f.read()
                manifest = found.pop("sounds.tsv", b"").decode()
                expected = dict(sounds, **{"picture.gif": picture})
                if sounds:
                    expected["hidden.arc"] = data
                else:
                    self.assertIn("the viewer does not unpack it; not extracted", result.stderr)
                self.assertEqual(found, expected)
                for line in lines:
                    self.assertIn(line, manifest)
        self.shows_and_closes(self.view(show), [(GIF, picture)])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
