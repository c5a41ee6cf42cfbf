"""A private X display for end-to-end tests, and helpers to find, drive and
photograph the viewer's windows on it."""
import os
import re
import subprocess
import tempfile
import time
import unittest


class XSession:
    def __init__(self, width=1280, height=1024, server_args=()):
        self.width, self.height = width, height
        self.tmp = tempfile.TemporaryDirectory(prefix="pellux-e2e-")
        self.xvfb, number = self._start_server(width, height, server_args)
        self.display = ":" + number
        self.programs = []
        self.window_manager = None
        self.env = dict(os.environ, DISPLAY=self.display, SDL_AUDIODRIVER="dummy", TMPDIR=self.tmp.name)

    def start_window_manager(self, timeout=15.0):
        """Runs openbox on the display (its files in a home of its own) and
        waits until it manages the screen."""
        home = os.path.join(self.tmp.name, "wm-home")
        os.makedirs(home, exist_ok=True)
        self.window_manager = subprocess.Popen(
            ["openbox", "--sm-disable"], env=dict(self.env, HOME=home, XDG_CONFIG_HOME=home, XDG_CACHE_HOME=home),
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + timeout
        while time.time() < deadline:
            if "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout:
                return
            time.sleep(0.05)
        raise RuntimeError("the window manager did not start")

    @staticmethod
    def _free_display_numbers():
        """Display numbers no X server of the machine listens on. Servers in
        other root folders (chroots) keep their lock files apart but share the
        abstract sockets, which a client tries first: checking those keeps our
        clients from reaching someone else's server."""
        with open("/proc/net/unix") as f:
            sockets = f.read()
        start = 200 + os.getpid() % 400
        for number in list(range(start, 1000)) + list(range(200, start)):
            name = f"/tmp/.X11-unix/X{number}"
            if "@" + name not in sockets and name not in sockets and not os.path.exists(f"/tmp/.X{number}-lock"):
                yield number

    def _start_server(self, width, height, server_args):
        for attempt, number in enumerate(self._free_display_numbers()):
            if attempt >= 20:
                break
            read_fd, write_fd = os.pipe()
            xvfb = subprocess.Popen(
                ["Xvfb", f":{number}", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
                 "-nolisten", "tcp", "-noreset", *server_args],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_fd)
            with os.fdopen(read_fd) as pipe:
                answered = pipe.readline().strip()
            if answered:
                return xvfb, answered
            xvfb.wait()  # taken meanwhile: try the next number
        raise RuntimeError("Xvfb did not start")

    def end_programs(self):
        """Kills what start() started and is still running."""
        for proc in self.programs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        self.programs = []

    def close(self):
        self.end_programs()
        if self.window_manager:
            self.window_manager.terminate()
            self.window_manager.wait(timeout=10)
        self.xvfb.terminate()
        self.xvfb.wait(timeout=10)
        self.tmp.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, check=check, timeout=60)

    def start(self, program, extra_env=None):
        """Starts a program on the display; its output goes to a log file
        (program.log) so that nothing blocks on a full pipe."""
        env = dict(self.env, **(extra_env or {}))
        log = open(os.path.join(self.tmp.name, f"program-{time.time_ns()}.log"), "wb")
        proc = subprocess.Popen([program], env=env, stdout=log, stderr=subprocess.STDOUT)
        proc.log_path = log.name
        log.close()
        self.programs.append(proc)
        return proc

    @staticmethod
    def log_of(proc):
        with open(proc.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    def find_window(self, title_regex, timeout=15.0):
        """The id of the visible window whose whole title matches, waiting for it."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            found = self.run("xdotool", "search", "--onlyvisible", "--name", title_regex, check=False)
            ids = [line for line in found.stdout.split() if line.strip()]
            for wid in ids:
                name = self.run("xdotool", "getwindowname", wid, check=False).stdout.rstrip("\n")
                if re.fullmatch(title_regex, name):
                    return wid
            time.sleep(0.1)
        return None

    def cardinals(self, wid, prop):
        """A window property of 32-bit numbers, empty when it is not set."""
        out = self.run("xprop", "-id", wid, "-notype", "-f", prop, "32c", prop, check=False).stdout
        if "=" not in out:
            return []
        return [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]

    def geometry(self, wid):
        """(x, y, width, height) of a window on the screen."""
        out = self.run("xwininfo", "-id", wid).stdout
        get = lambda key: int(re.search(key + r":\s+(-?\d+)", out).group(1))
        return get("Absolute upper-left X"), get("Absolute upper-left Y"), get("Width"), get("Height")

    def key(self, wid, *keys):
        self.run("xdotool", "windowfocus", "--sync", wid, check=False)
        self.run("xdotool", "key", "--window", wid, *keys)

    def focus_and_key(self, wid, *keys):
        self.run("xdotool", "windowfocus", "--sync", wid, check=False)
        time.sleep(0.1)
        self.run("xdotool", "key", *keys)

    def screenshot(self, wid, path):
        self.run("import", "-window", wid, path)
        return path

    def pixels(self, wid, x, y, width, height):
        """Raw RGB bytes of a rectangle of a window."""
        path = os.path.join(self.tmp.name, f"shot-{time.time_ns()}.rgb")
        self.run("import", "-window", wid, "-crop", f"{width}x{height}+{x}+{y}", "-depth", "8", f"rgb:{path}")
        with open(path, "rb") as f:
            return f.read()


class DisplayTestCase(unittest.TestCase):
    """Tests that share one private display; what a test started ends with it."""

    @classmethod
    def setUpClass(cls):
        cls.x = XSession()
        cls.work = cls.x.tmp.name

    @classmethod
    def tearDownClass(cls):
        cls.x.close()

    def tearDown(self):
        self.x.end_programs()
