"""The viewer's animation steps run in its main thread: with the viewer
started under the debugger, every call of the window's frame handler (which
starts and stops the sounds) and every drawing on the picture control's
canvas (each ends in the backend's change call) is counted by the thread it
came in, while the picture plays; all of them must be the main thread's."""
import json
import os
import shutil
import subprocess
import sys
import time

from test_rules import run_tests, skip_without_tool
from xsession import DisplayTestCase

BIN = os.environ["PELLUX_BIN"]
VIEWER = os.path.join(BIN, "pellux-viewer")
PACK = os.path.join(BIN, "pellux-pack")
MAIN_TITLE = r"Pellux Executable Viewer 1\.1b"
WATCHED = {
    "frame handler": "pellux::TPelluxViewer::OnAnimate",
    "canvas drawing": "'pellux::(anonymous namespace)::TFltkBackend::ImageChanged'",
}

# Runs inside the debugger: counts the hits of each breakpoint by thread
# without stopping there, and writes the counts when the viewer ends.
PROBE = r'''
import gdb, json, os
counts = {}
class Counted(gdb.Breakpoint):
    def __init__(self, kind, location):
        super().__init__(location)
        self.kind = kind
    def stop(self):
        main = gdb.selected_thread().ptid[1] == gdb.selected_inferior().pid
        entry = counts.setdefault(self.kind, {"main": 0, "other": 0})
        entry["main" if main else "other"] += 1
        return False
for kind, location in json.loads(os.environ["PROBE_WATCHED"]).items():
    Counted(kind, location)
def ended(event):
    with open(os.environ["PROBE_OUT"], "w") as f:
        json.dump(counts, f)
gdb.events.exited.connect(ended)
'''


class GuiThreadTest(DisplayTestCase):
    def test_frame_handler_and_canvas_drawing_run_in_the_main_thread(self):
        if not shutil.which("gdb"):
            skip_without_tool(self, "gdb is not installed")
        gif = os.path.join(self.work, "frames.gif")
        args = ["convert", "-delay", "3", "-loop", "0"]
        for colour in ["red", "lime", "blue", "yellow", "magenta", "cyan"]:
            args += ["-size", "120x90", f"xc:{colour}", "-fill", "white", "-draw", "rectangle 10,10 60,40"]
        subprocess.run(args + [gif], check=True)
        copy = os.path.join(self.work, "viewer-copy")
        self.x.run(PACK, "build", "-o", copy, "--viewer", VIEWER, "--gif", gif)
        # The normal build keeps its symbols beside the viewer.
        symbols = VIEWER + ".debug" if os.path.exists(VIEWER + ".debug") else VIEWER
        probe = os.path.join(self.work, "probe.py")
        with open(probe, "w") as f:
            f.write(PROBE)
        out = os.path.join(self.work, "counts.json")
        log = open(os.path.join(self.work, "gdb.log"), "wb")
        gdb = subprocess.Popen(
            ["gdb", "-nx", "-batch", "-ex", "set pagination off", "-ex", "set startup-with-shell off",
             "-ex", "file " + copy, "-ex", "symbol-file " + symbols, "-x", probe, "-ex", "run"],
            # The leak checker of a sanitized build cannot run under a debugger.
            env=dict(self.x.env, PROBE_WATCHED=json.dumps(WATCHED), PROBE_OUT=out,
                     ASAN_OPTIONS=(os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")),
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT)
        self.x.programs.append(gdb)
        main = self.x.find_window(MAIN_TITLE, timeout=60)
        self.assertIsNotNone(main, "no window")
        time.sleep(3)  # some 20 frames a second under the debugger
        self.x.focus_and_key(main, "q")
        gdb.wait(timeout=60)
        log.close()
        with open(log.name, errors="replace") as f:
            transcript = f.read()
        self.assertTrue(os.path.exists(out), transcript[-3000:])
        with open(out) as f:
            counts = json.load(f)
        self.assertIn("exited normally", transcript, transcript[-3000:])
        print(counts, file=sys.stderr)
        for kind in WATCHED:
            seen = counts.get(kind, {"main": 0, "other": 0})
            self.assertGreaterEqual(seen["main"] + seen["other"], 10, "%s: %s" % (kind, counts))
            self.assertEqual(seen["other"], 0, "%s called outside the main thread: %s" % (kind, counts))


if __name__ == "__main__":
    run_tests()
