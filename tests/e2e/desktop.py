# SPDX-License-Identifier: GPL-3.0-or-later
"""The built ostrel on a real X server (Xvfb, with or without a window manager), or on
a Wayland compositor (weston) nested in one, driven by xdotool, with COM slots mapped to
pseudo-terminals of the test's own."""
import os
import select
import shlex
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import unittest

# How many times slower than usual the programs under test run: the memcheck ring runs
# them under valgrind and says so here. Every wait for what must happen, and every bound
# that tells a hang from a slow answer, is multiplied by it.
SLOWDOWN = float(os.environ.get("OSTREL_TEST_SLOWDOWN", "1"))


def bound(seconds):
    """A wait of `seconds` on an ordinary machine, as long as it must be here."""
    return seconds * SLOWDOWN


DEFAULT_FRAME = bytes.fromhex("C000A88AA6A8404060 9C609C8A4040 6103F0 546869732069732061207465737 42E C0".replace(" ", ""))


def need(*tools):
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        raise SystemExit("missing %s: run scripts/deps.sh test (apt-get install xvfb xdotool x11-utils)" % ", ".join(missing))


class Desktop:
    """An X server of its own for the length of a with-block; with wm="openbox" (a command
    line), a window manager on it too, which frames and places the windows and owns their
    activation."""

    SCREEN = (1024, 768)

    def __init__(self, wm=None):
        self.wm = wm
        self.wm_proc = None

    def __enter__(self):
        need("Xvfb", "xdotool", "xprop", "xwininfo", *(self.wm.split()[:1] if self.wm else []))
        r, w = os.pipe()
        # -noreset: without it the server resets whenever its last client leaves (every
        # xdotool call), and a connection that comes in during the reset is dropped.
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % self.SCREEN,
                                      "-nolisten", "tcp", "-noreset"], pass_fds=[w], stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            self.display = ":" + f.readline().strip()
        if self.wm:
            self.wm_proc = subprocess.Popen(self.wm.split(), env=dict(os.environ, DISPLAY=self.display),
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if not self.until(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False), 30):
                self.__exit__()
                raise RuntimeError("%s did not start" % self.wm)
        return self

    def __exit__(self, *exc):
        if self.wm_proc:
            self.wm_proc.terminate()
            self.wm_proc.wait()
        self.xvfb.terminate()
        self.xvfb.wait()

    @staticmethod
    def until(check, timeout=10):
        end = time.time() + bound(timeout)
        while time.time() < end:
            if check():
                return True
            time.sleep(0.05)
        return False

    def run(self, *args, check=True):
        env = dict(os.environ, DISPLAY=self.display)
        return subprocess.run(args, env=env, check=check, capture_output=True, text=True, timeout=bound(60)).stdout.strip()

    def key(self, *keys):
        self.run("xdotool", "key", "--delay", "60", *keys)

    def window(self, name):
        """Waits for a window with this exact title, gives it the focus, returns its id."""
        wid = self.run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % name).split()[0]
        if self.wm:  # a window manager gives the focus: ask it, as a click on the window would
            self.run("xdotool", "windowactivate", "--sync", wid)
        else:
            self.run("xdotool", "windowfocus", "--sync", wid)
        return wid

    def prop(self, wid, name):
        return self.run("xprop", "-id", wid, name)

    def active(self):
        """The window the window manager has made active, as xdotool numbers windows."""
        out = self.run("xprop", "-root", "_NET_ACTIVE_WINDOW")
        return str(int(out.split("#")[1].split(",")[0], 16)) if "#" in out else ""

    def frame(self, wid):
        """The outer rectangle (x, y, width, height) of a window as the window manager frames it."""
        info = self.run("xwininfo", "-id", wid)
        value = {l.split(":")[0].strip(): l.split(":")[1].strip() for l in info.splitlines() if ":" in l}
        x, y = int(value["Absolute upper-left X"]), int(value["Absolute upper-left Y"])
        w, h = int(value["Width"]), int(value["Height"])
        extents = self.prop(wid, "_NET_FRAME_EXTENTS")
        left, right, top, bottom = [int(v) for v in extents.split("=")[1].split(",")] if "=" in extents else [0] * 4
        return x - left, y - top, w + left + right, h + top + bottom

    def wait_windows(self, pid, count, timeout=30):
        """Waits until process pid shows `count` windows (a menu is a window of its own)."""
        end = time.time() + bound(timeout)
        while time.time() < end:
            if len(self.run("xdotool", "search", "--onlyvisible", "--pid", str(pid), check=False).split()) >= count:
                return True
            time.sleep(0.05)
        return False

    def gone(self, wid, timeout=10):
        end = time.time() + bound(timeout)
        while time.time() < end:
            if self.run("xdotool", "getwindowname", wid, check=False) == "" or \
                    "IsViewable" not in self.run("xwininfo", "-id", wid, check=False):
                return True
            time.sleep(0.05)
        return False


class Weston:
    """A Wayland compositor (weston, drawing with pixman) nested in an X server of its own,
    so that xdotool's keys reach the Wayland window that weston gives the focus to."""

    SOCKET = "wayland-ostrel"

    def __init__(self, inside=None):
        self.inside = inside  # the folder to make the session's runtime folder in

    def __enter__(self):
        need("weston")
        # Now and then weston's X11 backend fails at once ("failed to create compositor
        # backend") on a fresh X server; a new server and a new weston are tried then.
        for attempt in range(3):
            self.x = Desktop().__enter__()
            self.runtime = tempfile.mkdtemp(prefix="ostrel-wl-", dir=self.inside)  # private, as a session's is
            config = os.path.join(self.runtime, "weston.ini")
            with open(config, "w") as f:
                f.write("[core]\nidle-time=0\n[shell]\npanel-position=none\nbackground-color=0xff204060\n")
            log = open(os.path.join(self.runtime, "weston.log"), "w+")
            self.proc = subprocess.Popen(["weston", "--backend=x11-backend.so", "--use-pixman",
                                          "--width=%d" % Desktop.SCREEN[0], "--height=%d" % Desktop.SCREEN[1],
                                          "--socket=" + self.SOCKET, "--config=" + config],
                                         env=dict(os.environ, DISPLAY=self.x.display, XDG_RUNTIME_DIR=self.runtime),
                                         stdout=log, stderr=log)
            def output():  # the X window weston draws its screen in
                return self.x.run("xdotool", "search", "--class", "^Weston Compositor$", check=False)
            shown = Desktop.until(lambda: output() or self.proc.poll() is not None, timeout=30) and output()
            log.seek(0)
            said = log.read()[-2000:]
            log.close()
            if shown:
                self.x.run("xdotool", "windowfocus", "--sync", shown.split()[0])
                return self
            exited = self.proc.poll() is not None
            self.__exit__()
            if not exited:
                break
        raise RuntimeError("weston did not start:\n" + said)

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()
        self.x.__exit__()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def key(self, *keys):
        self.x.key(*keys)

    def session(self):
        """The environment of a Wayland session on this compositor: no X display at all."""
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
        return dict(env, WAYLAND_DISPLAY=self.SOCKET, XDG_RUNTIME_DIR=self.runtime, XDG_SESSION_TYPE="wayland")


class Line:
    """A pseudo-terminal mapped to a COM slot through a port folder of its own."""

    def __init__(self, slot=1):
        self.master, self.slave = os.openpty()
        self.path = os.ttyname(self.slave)
        self.dir = tempfile.mkdtemp(prefix="ostrel-e2e-")
        os.symlink(self.path, os.path.join(self.dir, "COM%d" % slot))

    def read(self, want, timeout=10.0):
        got = b""
        end = time.time() + bound(timeout)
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


class TcpTnc:
    """A KISS TNC's TCP port on 127.0.0.1: reads each connection to its end and keeps what
    it sent; or, with accepts=False, a full queue of connections that a connect waits on
    without end; or, with floods=True, reads each connection while it sends to it without
    pause, as a TNC on a busy channel at its worst, until the connection fails (for at
    most FLOOD_FOR seconds, so that a client that reads without end still ends)."""

    FLOOD_FOR = 30

    def __init__(self, accepts=True, floods=False):
        self.floods = floods
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.received = []
        self.held = []
        if accepts:
            self.sock.listen(16)
            threading.Thread(target=self.serve, daemon=True).start()
        else:
            self.sock.listen(0)
            for _ in range(2):
                c = socket.socket()
                c.setblocking(False)
                c.connect_ex(("127.0.0.1", self.port))
                self.held.append(c)
            time.sleep(0.1)

    def serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            if self.floods:
                self.flood(conn)
                continue
            conn.settimeout(10)
            got = b""
            try:
                while data := conn.recv(4096):
                    got += data
            except OSError:
                pass
            conn.close()
            self.received.append(got)

    def flood(self, conn):
        """What the client sent counts once it has ended its side; the sending goes on."""
        conn.setblocking(False)
        burst = b"\xc0" * 65536
        got, ended = b"", False
        poller = select.poll()
        poller.register(conn, select.POLLIN | select.POLLOUT)
        stop = time.monotonic() + self.FLOOD_FOR
        try:
            while time.monotonic() < stop:
                for _, events in poller.poll(20):
                    if events & (select.POLLIN | select.POLLHUP | select.POLLERR) and not ended:
                        data = conn.recv(4096)
                        got += data
                        if not data:
                            ended = True
                            self.received.append(got)
                            poller.modify(conn, select.POLLOUT)
                    if events & select.POLLOUT:
                        try:
                            conn.send(burst)
                        except BlockingIOError:
                            pass
        except OSError:  # the client reset the connection
            pass
        conn.close()

    def wait(self, count, timeout=30):
        return Desktop.until(lambda: len(self.received) >= count, timeout)

    def close(self):
        for c in self.held:
            c.close()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)  # ends the accept that serve waits in
        except OSError:
            pass
        self.sock.close()


def start_ostrel(desktop, binary, ports_dir, **popen):
    env = dict(os.environ, DISPLAY=desktop.display, OSTREL_PORTS_DIR=ports_dir)
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    env.pop("QT_QPA_PLATFORM", None)
    # No session bus unless the test brings its own: without one, libdbus would start one
    # for the display (dbus-launch --autolaunch), which outlives the test.
    env.setdefault("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/ostrel-no-session-bus")
    wrapper = shlex.split(os.environ.get("OSTREL_WRAPPER", ""))  # valgrind, in the memcheck run
    # Its output is not the test runner's: a program left running cannot hold the run open.
    popen.setdefault("stdout", subprocess.DEVNULL)
    return subprocess.Popen(wrapper + [binary], env=env, stdin=subprocess.DEVNULL, **popen)


class OstrelOnDesktop(unittest.TestCase):
    """Each test: the built ostrel (OSTREL_BINARY) on a desktop of its own, under the
    window manager WM (none by default), with COM1 a pseudo-terminal (self.line); its
    window is self.wid."""
    WM = None

    def setUp(self):
        self.desktop = Desktop(wm=self.WM).__enter__()
        self.line = Line()
        self.proc = start_ostrel(self.desktop, os.environ.get("OSTREL_BINARY", "ostrel"), self.line.dir)
        self.addCleanup(self.close)  # also when the window never shows
        self.wid = self.desktop.window("KISS Mode Ostrel")

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.line.close()
        self.desktop.__exit__()
