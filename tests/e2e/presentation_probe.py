"""Runs presentations the way a user meets them and watches the viewer: it
must show its window (after any error boxes, which are answered), keep
responding, report nothing through the sanitizers, and end with status 0
when a key closes it. Its peak resident memory (VmHWM) is read while the
window is open.

Used by the end-to-end tests; run by hand for any set of GIFs:
    python3 tests/e2e/presentation_probe.py BUILD/bin GIF...
prints one line a file and the largest VmHWM (PROBE_WORKERS displays side
by side, each picture playing PROBE_SETTLE seconds)."""
import os
import queue
import sys
import threading
import time
from dataclasses import dataclass, field

from xsession import XSession

MAIN_TITLE = r"Pellux Executable Viewer 1\.1b"
DIALOG_TITLE = r"Pellux Executable Viewer"
NO_DISPLAY = "Can't open display"
SANITIZER_MARKS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "terminate called",
                   "SUMMARY: UndefinedBehaviorSanitizer")


@dataclass
class Outcome:
    gif: str
    status: object = None  # exit status, or None while it ran on
    dialogs: int = 0       # error boxes answered
    hwm_kb: int = 0
    problems: list = field(default_factory=list)
    log: str = ""


def vm_hwm_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return 0


def pack(x, bin_dir, gif, name):
    """A copy of the viewer carrying `gif` as its picture section, whatever its bytes."""
    copy = os.path.join(x.tmp.name, name)
    x.run(os.path.join(bin_dir, "pellux-pack"), "build", "-o", copy, "--viewer",
          os.path.join(bin_dir, "pellux-viewer"), "--section", "1:" + gif)
    return copy


def watch(x, program, gif, settle=0.4, window_timeout=30.0, max_dialogs=5, on_open=None):
    """Starts `program`, answers its error boxes, lets the picture play for
    `settle` seconds, reads VmHWM, then closes the window with a key."""
    out = Outcome(gif)
    proc = x.start(program)
    deadline = time.time() + window_timeout
    main = None
    while time.time() < deadline and proc.poll() is None:
        dialog = x.find_window(DIALOG_TITLE, timeout=0.05)
        if dialog:
            out.dialogs += 1
            if out.dialogs > max_dialogs:
                out.problems.append("error boxes keep coming")
                break
            x.focus_and_key(dialog, "Return")
            time.sleep(0.1)
            continue
        main = x.find_window(MAIN_TITLE, timeout=0.05)
        if main:
            # An error of the first paint comes as a box after the window.
            time.sleep(settle)
            if x.find_window(DIALOG_TITLE, timeout=0.05):
                main = None
                continue
            break
    if main is None and not out.problems:
        out.problems.append("the process ended before its window showed" if proc.poll() is not None
                            else "no window within %.0f s" % window_timeout)
    if main is not None:
        out.hwm_kb = vm_hwm_kb(proc.pid)
        if on_open:
            on_open(proc, main, out)
        x.focus_and_key(main, "q")
    try:
        out.status = proc.wait(timeout=20)
    except Exception:
        out.problems.append("did not end after the key")
        x.end_programs()
        out.status = proc.wait()
    if out.status != 0 and main is not None:
        out.problems.append("exit status %s" % out.status)
    out.log = XSession.log_of(proc)
    for mark in SANITIZER_MARKS:
        if mark in out.log:
            out.problems.append("report: " + mark)
    x.end_programs()
    return out


def probe_files(bin_dir, gifs, workers=6, **watch_args):
    """Every GIF packed and watched; `workers` displays side by side."""
    todo = queue.Queue()
    for i, gif in enumerate(gifs):
        todo.put((i, gif))
    results = [None] * len(gifs)

    def work():
        with XSession() as x:
            while True:
                try:
                    i, gif = todo.get_nowait()
                except queue.Empty:
                    return
                try:
                    copy = pack(x, bin_dir, gif, "copy-%d" % i)
                    results[i] = watch(x, copy, gif, **watch_args)
                    if NO_DISPLAY in results[i].log:
                        # The display refused a connection on a loaded machine:
                        # not the viewer's doing, so once more.
                        results[i] = watch(x, copy, gif, **watch_args)
                except Exception as e:  # a failing tool is a finding, not a stop
                    results[i] = Outcome(gif, problems=["probe failed: %r" % e])

    threads = [threading.Thread(target=work) for _ in range(max(1, min(workers, len(gifs))))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def main(argv):
    bin_dir, gifs = argv[1], argv[2:]
    workers = int(os.environ.get("PROBE_WORKERS", "6"))
    settle = float(os.environ.get("PROBE_SETTLE", "0.4"))  # seconds each picture plays
    started = time.time()
    results = probe_files(bin_dir, gifs, workers=workers, settle=settle)
    for r in results:
        print("%-90s status %-5s boxes %d VmHWM %7d kB %s" % (r.gif, r.status, r.dialogs, r.hwm_kb,
                                                               "; ".join(r.problems) or "ok"))
    worst = max(results, key=lambda r: r.hwm_kb)
    failed = [r for r in results if r.problems]
    print("%d files in %.0f s, %d with problems; largest VmHWM %d kB (%s)" %
          (len(results), time.time() - started, len(failed), worst.hwm_kb, worst.gif))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
