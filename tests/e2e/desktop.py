"""The built ostrel on a real X server (Xvfb, no window manager), driven by xdotool,
with COM slots mapped to pseudo-terminals of the test's own."""
import os
import select
import shlex
import shutil
import subprocess
import tempfile
import time

DEFAULT_FRAME = bytes.fromhex("C000A88AA6A8404060 9C609C8A4040 6103F0 546869732069732061207465737 42E C0".replace(" ", ""))


def need(*tools):
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        raise SystemExit("missing %s: run scripts/deps.sh test (apt-get install xvfb xdotool x11-utils)" % ", ".join(missing))


class Desktop:
    """An X server of its own for the length of a with-block."""

    def __enter__(self):
        need("Xvfb", "xdotool", "xprop")
        r, w = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                     pass_fds=[w], stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        return self

    def __exit__(self, *exc):
        self.xvfb.terminate()
        self.xvfb.wait()

    def run(self, *args, check=True):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(args, env=env, check=check, capture_output=True, text=True, timeout=30).stdout.strip()

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "60", *keys)

    def window(self, name):
        """Waits for a window with this exact title, gives it the focus, returns its id."""
        wid = self.run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % name).split()[0]
        self.run("xdotool", "windowfocus", "--sync", wid)
        return wid

    def wait_windows(self, pid, count, timeout=30):
        """Waits until process pid shows `count` windows (a menu is a window of its own)."""
        end = time.time() + timeout
        while time.time() < end:
            if len(self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False).split()) >= count:
                return True
            time.sleep(0.05)
        return False

    def gone(self, wid, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if self.run("xdotool", "getwindowname", wid, check=False) == "" or \
                    "IsViewable" not in self.run("xwininfo", "-id", wid, check=False):
                return True
            time.sleep(0.05)
        return False


class Line:
    """A pseudo-terminal mapped to a COM slot through a port folder of its own."""

    def __init__(self, slot=1):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.dir = tempfile.mkdtemp(prefix="ostrel-e2e-")
        os.symlink(self.path, os.path.join(self.dir, "COM%d" % slot))

    def read(self, want, timeout=5.0):
        got = b""
        end = time.time() + timeout
        while len(got) < want and time.time() < end:
            r, _, _ = select.select([self.master], [], [], max(0.0, end - time.time()))
            if not r:
                break
            got += os.read(self.master, 4096)
        return got

    def close(self):
        os.close(self.master)
        os.close(self.slave)
        shutil.rmtree(self.dir, ignore_errors=True)


def start_ostrel(desktop, binary, ports_dir, **popen):
    env = dict(os.environ, DISPLAY=desktop.display, OSTREL_PORTS_DIR=ports_dir)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    env.pop("QT_QPA_PLATFORM", None)
    wrapper = shlex.split(os.environ.get("OSTREL_WRAPPER", ""))  # valgrind, in the memcheck run
    return subprocess.Popen(wrapper + [binary], env=env, stdin=subprocess.DEVNULL, **popen)
