# SPDX-License-Identifier: GPL-3.0-or-later
"""Windows programs under Wine, on an X server of their own (Xvfb, no window manager),
with COM1 a pseudo-terminal of the test's own.

One architecture per run, chosen by OSTREL_WINDOWS_ARCH: x64 (the default), the 64-bit
program under a 64-bit prefix, or x86, the 32-bit program under a 32-bit prefix, as on a
32-bit Windows. The programs come from OSTREL_WINDOWS_DIR (build-windows/) and its x64/
and x86/ folders; the installer, a 32-bit program, from x86/.

A Wine prefix takes seconds to set up and several hundred megabytes, so one is set up
per run (`wine.py init FILE`, which writes its folder's path into FILE; `wine.py remove
FILE` removes it again) and each test works in a copy of it. Tests find it through
OSTREL_WINE_TEMPLATE_FILE; run by hand without it, a test module sets one up itself.

Wine writes nothing outside the prefix: Mono and Gecko are not offered, and
winemenubuilder, which would put menu entries and icons into the user's desktop
folders, is off. Every test ends with its wineserver shut down and its Xvfb stopped.
"""
import atexit
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from desktop import Desktop  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ARCH = os.environ.get("OSTREL_WINDOWS_ARCH", "x64")
if ARCH not in ("x64", "x86"):
    raise SystemExit("OSTREL_WINDOWS_ARCH is x64 or x86, not %r" % ARCH)
X64 = ARCH == "x64"
WINE = "/usr/lib/wine/wine64" if X64 else "/usr/lib/wine/wine"  # wine32's loader
WINESERVER = "/usr/lib/wine/wineserver"
ENV = {"WINEARCH": "win64" if X64 else "win32", "WINEDEBUG": "-all",
       "WINEDLLOVERRIDES": "mscoree,mshtml=;winemenubuilder.exe=d"}
MINGW = "x86_64-w64-mingw32-g++" if X64 else "i686-w64-mingw32-g++"
WINDRES = MINGW.replace("g++", "windres")
WINDOWS_DIR = os.environ.get("OSTREL_WINDOWS_DIR", os.path.join(HERE, "..", "..", "build-windows"))

# With no window manager, Wine waits two seconds for one whenever a window closes,
# unless it manages its windows itself (it then also sets the focus and draws the caption).
X11_SETTINGS = r"""REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
"Decorated"="N"
"""


def need(*tools):
    missing = [t for t in tools if not shutil.which(t)]
    if missing:
        raise SystemExit("missing %s: run scripts/deps.sh test" % ", ".join(missing))


def environment(prefix, **more):
    """Wine's environment for a prefix. Its server keeps its socket in a folder under
    TMPDIR, which stays beside the prefix so that it goes when the prefix goes."""
    tmp = os.path.join(os.path.dirname(prefix), "tmp")
    os.makedirs(tmp, exist_ok=True)
    env = dict(os.environ, WINEPREFIX=prefix, TMPDIR=tmp, **ENV, **more)
    env.pop("WINESERVER", None)
    return env


def shut_down(prefix):
    env = environment(prefix)
    subprocess.run([WINESERVER, "-k"], env=env, stderr=subprocess.DEVNULL)
    subprocess.run([WINESERVER, "-w"], env=env)


def regedit(prefix, text):
    """Imports registry text, then waits until Wine has written it to the prefix. On a
    loaded machine a Wine process now and then fails to start, before regedit has read
    anything (the probe below meets the same): the import is then made again, on a
    server started afresh, and what Wine said is kept for a failure that stays."""
    path = os.path.join(os.path.dirname(prefix), "import.reg")
    with open(path, "w") as f:
        f.write(text)
    said = []
    for attempt in range(3):
        done = subprocess.run([WINE, "regedit", "/S", path], env=dict(environment(prefix), WINEDEBUG="err+all,fixme-all"),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        shut_down(prefix)
        if done.returncode == 0:
            os.remove(path)
            return
        said.append("exit status %d: %s" % (done.returncode, done.stderr[-2000:]))
    raise RuntimeError("regedit /S %s failed three times:\n%s" % (path, "\n".join(said)))


def set_values(prefix, key, values):
    """REG_SZ values under a registry key of the prefix, e.g. HKEY_CURRENT_USER\\Software\\Ostrel\\Ports."""
    lines = "".join('"%s"="%s"\n' % (name, value.replace("\\", "\\\\")) for name, value in values.items())
    regedit(prefix, "REGEDIT4\n\n[%s]\n%s" % (key, lines))


def map_port(prefix, name, device):
    """Wine's DOS device `name` (COM12) onto a Linux device."""
    set_values(prefix, r"HKEY_LOCAL_MACHINE\Software\Wine\Ports", {name: device})


def init(root):
    """Sets up a prefix and builds the probe in root."""
    need(MINGW, WINE, "Xvfb", "xdotool")
    prefix = os.path.join(root, "prefix")
    said = []
    for attempt in range(3):  # as with regedit: a Wine process may fail to start on a loaded machine
        done = subprocess.run([WINE, "wineboot", "--init"], env=environment(prefix),
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        shut_down(prefix)
        if done.returncode == 0:
            break
        said.append("exit status %d: %s" % (done.returncode, done.stderr[-2000:]))
        shutil.rmtree(prefix, ignore_errors=True)
    else:
        raise RuntimeError("wineboot --init failed three times:\n" + "\n".join(said))
    flags = ["-O2", "-Wall", "-Wextra", "-Wpedantic", "-Wshadow", "-Wconversion", "-static", "-s"]
    probe = os.path.join(root, "probe")
    os.mkdir(probe)
    subprocess.run([MINGW, *flags, "-o", os.path.join(probe, "probe.exe"), os.path.join(HERE, "probe.cpp")], check=True)
    # --kill-at: a 32-bit stdcall export is named ReadMenuHook@12 unless told otherwise.
    subprocess.run([MINGW, *flags, "-shared", "-Wl,--kill-at", "-o", os.path.join(probe, "probe_hook.dll"),
                    os.path.join(HERE, "probe_hook.cpp"), "-lgdi32"], check=True)


def template():
    """The folder of this run's prefix: the fixture's, or one of this process's own."""
    global _template
    if _template is None:
        path_file = os.environ.get("OSTREL_WINE_TEMPLATE_FILE")
        if path_file:
            with open(path_file) as f:
                _template = f.read().strip()
        else:
            _template = tempfile.mkdtemp(prefix="ostrel-wine-")
            atexit.register(shutil.rmtree, _template, True)
            init(_template)
    return _template


_template = None


def windows_file(name, arch=ARCH):
    """A file of the Windows build of this architecture (or the one given)."""
    path = os.path.join(WINDOWS_DIR, arch, name)
    if not os.path.exists(path):
        raise SystemExit("%s is missing: run scripts/windows" % path)
    return os.path.abspath(path)


class Wine:
    """A copy of the run's prefix, a display, and a pseudo-terminal of its own (or the
    device given) as COM1 (or the slot given), for the length of a with-block. Wine maps
    COM ports through its registry; the other slots are left empty so that none
    reaches a real UART."""

    def __init__(self, device=None, slot=1):
        self.root = tempfile.mkdtemp(prefix="ostrel-wine-")
        self.prefix = os.path.join(self.root, "prefix")
        self.master = self.slave = None
        self.procs = []
        self.desktop = None
        try:
            subprocess.run(["cp", "-a", os.path.join(template(), "prefix"), self.prefix], check=True)
            if device is None:
                self.master, self.slave = os.openpty()  # the slave stays open: no EIO between presses
                device = os.ttyname(self.slave)
            ports = "".join('"COM%d"="%s"\n' % (n, device if n == slot else "") for n in range(1, 9))
            regedit(self.prefix, X11_SETTINGS + "\n[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n" + ports)
            self.desktop = Desktop().__enter__()
        except BaseException:
            self.close()
            raise

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def env(self):
        return environment(self.prefix, DISPLAY=self.desktop.display)

    def start(self, program, *args, log=None, debug="-all"):
        """Starts a Windows program; its exit status is the program's. Given a file, what
        Wine says of it goes there, on the channels `debug` names (as WINEDEBUG)."""
        proc = subprocess.Popen([WINE, program, *args], env=dict(self.env(), WINEDEBUG=debug), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=log or subprocess.DEVNULL)
        self.procs.append(proc)
        return proc

    def run(self, *args, timeout=120):
        """Runs a Windows program to its end; returns its exit status and what it printed.
        Its output goes through a file: Wine's own processes, started by the first
        program of a prefix, inherit a pipe and would hold it open."""
        with tempfile.TemporaryFile(mode="w+") as out:
            status = subprocess.run([WINE, *args], env=self.env(), stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.DEVNULL, timeout=timeout).returncode
            out.seek(0)
            return status, out.read()

    @staticmethod
    def probe_path():
        return os.path.join(template(), "probe", "probe.exe")

    def probe(self, what, title, *args):
        """What tests/windows/probe.cpp reads, as a dict; None when it waited in vain."""
        probe = self.probe_path()
        started = time.time()
        status, out = self.run(probe, what, title, *args)
        # A probe waits seconds before it gives up; one that ended at once did not run (now
        # and then a Wine process fails to start on a loaded machine): it runs once more.
        if status != 0 and time.time() - started < 2:
            status, out = self.run(probe, what, title, *args)
        if status != 0:
            return None
        return dict(line.split("=", 1) for line in out.splitlines() if "=" in line) | {"lines": out}

    def shown(self, title):
        """What the probe reads of a window, once it is shown and has the keyboard: Wine
        hands an X window the focus a moment after Windows calls it shown, and a key sent
        in between goes nowhere. None when either is waited for in vain."""
        window = self.probe("window", title)
        if window is None:
            return None
        def ids():
            return self.desktop.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % title, check=False).split()
        def focused():
            return self.desktop.run("xdotool", "getwindowfocus", check=False) in ids()
        if self.desktop.until(focused, 10):
            return window
        # A window another program started (an installer's Finish) may be left without the
        # focus, as Windows leaves one that did not ask for it: given it, as a click would.
        for wid in ids()[:1]:
            self.desktop.run("xdotool", "windowfocus", wid, check=False)
        return window if self.desktop.until(focused, 30) else None

    def key(self, *keys):
        self.desktop.key(*keys)

    def type(self, text):
        self.desktop.run("xdotool", "type", "--delay", "60", text)

    def click(self, x, y):
        self.desktop.run("xdotool", "mousemove", "--sync", str(x), str(y), "click", "1")

    def read(self, want, timeout=5.0):
        """Up to `want` bytes from the pseudo-terminal; then anything more within a short while."""
        got = b""
        end = time.time() + timeout
        while time.time() < end:
            wait = end - time.time() if len(got) < want else 0.3
            r, _, _ = select.select([self.master], [], [], max(0.0, wait))
            if not r:
                if len(got) >= want:
                    break
                continue
            got += os.read(self.master, 4096)
        return got

    def drive_c(self, *path):
        return os.path.join(self.prefix, "drive_c", *path)

    def close(self):
        for proc in self.procs:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        if os.path.isdir(self.prefix):
            shut_down(self.prefix)
        if self.desktop:
            self.desktop.__exit__()
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)
        shutil.rmtree(self.root, ignore_errors=True)


if __name__ == "__main__":
    what, path_file = sys.argv[1], sys.argv[2]
    if what == "init":
        root = tempfile.mkdtemp(prefix="ostrel-wine-")
        try:
            init(root)
        except BaseException:
            shut_down(os.path.join(root, "prefix"))
            shutil.rmtree(root, ignore_errors=True)
            raise
        with open(path_file, "w") as f:
            f.write(root + "\n")
    elif what == "remove" and os.path.exists(path_file):
        with open(path_file) as f:
            shutil.rmtree(f.read().strip(), ignore_errors=True)
        os.remove(path_file)
