#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The process: its arguments, --ports without a display and without sysfs, a clear line
when no window can open or the window cannot be made, standard streams that are closed or broken, and a file system that
stops answering under a port."""
import fcntl
import os
import re
import select
import shutil
import socket
import stat
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import DEFAULT_FRAME, Desktop, Line, start_ostrel  # noqa: E402
from hung import HungMount  # noqa: E402

BINARY = os.environ.get("OSTREL_BINARY", "ostrel")
# The same program with a main dialog that cannot be made (a control of an unknown class).
UNKNOWN_CLASS_BINARY = os.environ.get("OSTREL_UNKNOWN_CLASS_BINARY")


def without_display(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                                             "XDG_SESSION_TYPE")}
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    env.update(extra)
    return env


def run(*args, env=None):
    return subprocess.run([BINARY, *args], env=env or without_display(), capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL)


def thread_count(pid):
    return len(os.listdir("/proc/%d/task" % pid))


USAGE = "usage: ostrel [--ports [--all] | --help | --version | --transmit SLOT [--rate RATE] [--callsign CALLSIGN]]\n"


class Arguments(unittest.TestCase):
    def test_help_version_and_anything_else(self):
        help_ = run("--help")
        self.assertEqual((help_.returncode, help_.stderr), (0, ""))
        self.assertTrue(help_.stdout.startswith(USAGE))
        self.assertIn("--ports", help_.stdout)
        self.assertEqual(run("/?").stdout, help_.stdout)  # the Windows way of asking, on both
        self.assertEqual((run("--version").returncode, run("--version").stdout), (0, "ostrel 1.0.0.1\n"))
        for args in (["--bogus"], ["COM1"], ["-h", "x"], ["--ports", "--help"], ["--all"], ["--ports", "--all", "x"], [""]):
            r = run(*args)
            self.assertEqual((r.returncode, r.stdout, r.stderr), (2, "", USAGE),
                             args)


def frame_from(callsign):
    """The test frame from a callsign of six characters."""
    frame = bytearray(DEFAULT_FRAME)
    frame[9:15] = bytes(ord(c) << 1 for c in callsign)
    return bytes(frame)


def refused_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def read_line(master, want, wait=10.0):
    got = b""
    until = time.monotonic() + wait
    while len(got) < want and time.monotonic() < until:
        ready, _, _ = select.select([master], [], [], max(0.0, until - time.monotonic()))
        if not ready:
            break
        got += os.read(master, 4096)
    return got


class Transmit(unittest.TestCase):
    """--transmit presses once without a window: the line it prints and its exit status,
    for each fault a press can meet and for a frame that goes out."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="ostrel-ports-")
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)

    def tearDown(self):
        termios.tcflow(self.slave, termios.TCOON)
        os.close(self.master)
        os.close(self.slave)
        shutil.rmtree(self.folder, ignore_errors=True)

    def press(self, target, *args, wrap=()):
        os.symlink(target, os.path.join(self.folder, "COM1"))
        env = without_display(OSTREL_PORTS_DIR=self.folder, LC_ALL="C.UTF-8")  # arguments in UTF-8
        return subprocess.run([*wrap, BINARY, "--transmit", "COM1", *args], env=env, capture_output=True, text=True,
                              timeout=60, stdin=subprocess.DEVNULL)

    def test_a_frame_that_goes_out(self):
        r = self.press(self.path, "--rate", "9600", "--callsign", "N0CALL")
        self.assertEqual((r.returncode, r.stderr), (0, ""))
        self.assertRegex(r.stdout, r"^ostrel: COM1 \(%s\): sent 34 bytes at 9600 bit/s in \d+ ms\n$" % re.escape(self.path))
        self.assertEqual(read_line(self.master, 34), frame_from("N0CALL"))
        self.assertEqual(termios.tcgetattr(self.slave)[5], termios.B9600)

    def test_without_options_the_box_callsign_and_the_ports_rate(self):
        attrs = termios.tcgetattr(self.slave)
        attrs[4] = attrs[5] = termios.B4800
        termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
        r = self.press(self.path)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("sent 34 bytes at 4800 bit/s", r.stdout)
        self.assertEqual(read_line(self.master, 34), DEFAULT_FRAME)

    def test_the_callsign_as_the_box_takes_it(self):
        # In Windows-1252, as text from the box: a character it lacks is "?"; short ones get spaces.
        r = self.press(self.path, "--rate", "1200", "--callsign", "\u00e9\u20ac\u2713AB")
        self.assertEqual(r.returncode, 0, r.stderr)
        frame = bytearray(DEFAULT_FRAME)
        frame[9:15] = bytes((c << 1) & 0xFF for c in b"\xe9\x80?AB ")
        self.assertEqual(read_line(self.master, 34), bytes(frame))

    def test_faults(self):
        long_name = "a" * 70  # a label DNS cannot carry: fails before any query is sent
        consoles = os.path.join(self.folder, "consoles")
        with open(consoles, "w") as f:
            f.write("%s -W- (EC p a) %d:%d\n" % (self.path[5:], os.major(os.stat(self.path).st_rdev),
                                                 os.minor(os.stat(self.path).st_rdev)))
        # The kernel's console, as a mount namespace of the press's own lists the line.
        as_console = ("unshare", "--mount", "sh", "-c", 'mount --bind "$0" /proc/consoles && exec "$@"', consoles)

        def hold():
            fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY)
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return fd

        def hang_up():
            attrs = termios.tcgetattr(self.slave)
            attrs[4] = attrs[5] = termios.B0
            termios.tcsetattr(self.slave, termios.TCSANOW, attrs)

        refused = "tcp:127.0.0.1:%d" % refused_port()
        cases = [
            # what, target, arguments, set up, wrapper, the line after "ostrel: COM1 (TARGET): "
            ("no device", self.folder + "/unplugged", (), None, (), "cannot open: No such file or directory"),
            ("busy", self.path, (), hold, (), "in use by another program: Device or resource busy"),
            ("the kernel's console", self.path, (), None, as_console, "the kernel's console, not opened as a port"),
            ("a stalled line", self.path, ("--rate", "19200"), lambda: termios.tcflow(self.slave, termios.TCOOFF), (),
             "write stalled: the line took 0 of 34 bytes within the write time-out (held by flow control, or nothing"
             " takes its output)"),
            ("settings refused", self.path, (), hang_up, (), "no rate: the line is at 0 bit/s, which hangs it up"),
            ("TCP refused", refused, (), None, (), "cannot connect: Connection refused"),
            ("a name that does not resolve", "tcp:%s.example:8001" % long_name, (), None, (),
             "cannot resolve %s.example: Name or service not known" % long_name),
        ]
        for what, target, args, before, wrap, line in cases:
            with self.subTest(what):
                if wrap and not shutil.which("unshare"):
                    self.skipTest("missing unshare")
                held = before() if before else None
                try:
                    r = self.press(target, *args, wrap=wrap)
                finally:
                    if isinstance(held, int):
                        os.close(held)
                    os.unlink(os.path.join(self.folder, "COM1"))
                    termios.tcflow(self.slave, termios.TCOON)
                    termios.tcflush(self.slave, termios.TCOFLUSH)
                    attrs = termios.tcgetattr(self.slave)
                    attrs[4] = attrs[5] = termios.B1200
                    termios.tcsetattr(self.slave, termios.TCSANOW, attrs)
                self.assertEqual((r.returncode, r.stdout, r.stderr), (1, "", "ostrel: COM1 (%s): %s\n" % (target, line)))

    def test_wrong_command_lines(self):
        for args in (["--transmit"], ["--transmit", "COM9"], ["--transmit", "com1"], ["--transmit", "COM1", "--rate"],
                     ["--transmit", "COM1", "--rate", "300"], ["--transmit", "COM1", "--rate", "9600", "--rate", "9600"],
                     ["--transmit", "COM1", "--bogus", "x"]):
            r = run(*args)
            self.assertEqual((r.returncode, r.stdout, r.stderr), (2, "", USAGE), args)


class Ports(unittest.TestCase):
    def test_ports_lists_every_slot_without_a_display(self):
        folder = tempfile.mkdtemp(prefix="ostrel-ports-")
        ready, busy = os.openpty(), os.openpty()
        try:
            ready_path, busy_path = os.ttyname(ready[1]), os.ttyname(busy[1])
            fcntl.flock(busy[1], fcntl.LOCK_EX | fcntl.LOCK_NB)
            os.symlink(ready_path, os.path.join(folder, "COM1"))
            os.symlink(os.path.join(folder, "unplugged"), os.path.join(folder, "COM2"))
            os.symlink(busy_path, os.path.join(folder, "COM3"))
            os.mkfifo(os.path.join(folder, "COM4"))
            os.symlink("tcp:localhost:8001", os.path.join(folder, "COM5"))
            r = run("--ports", env=without_display(OSTREL_PORTS_DIR=folder))
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            rows = [[cell.strip() for cell in line.split("  ") if cell.strip()] for line in r.stdout.splitlines()]
            self.assertEqual(rows[:5], [
                ["COM1", "port folder", ready_path, "ready"],
                ["COM2", "port folder", os.path.join(folder, "unplugged"), "no device"],
                ["COM3", "port folder", busy_path, "in use"],
                ["COM4", "port folder", os.path.join(folder, "COM4"), "not a serial line"],
                ["COM5", "port folder", "tcp:localhost:8001", "KISS over TCP"],
            ])
            # The rest are the usual devices; what is plugged into this machine is its own affair.
            self.assertEqual([row[:3] for row in rows[5:]], [["COM6", "default", "/dev/ttyUSB1"],
                                                             ["COM7", "default", "/dev/ttyACM0"],
                                                             ["COM8", "default", "/dev/rfcomm0"]])
            self.assertEqual(len(rows), 8)
        finally:
            for fd in (*ready, *busy):
                os.close(fd)
            shutil.rmtree(folder, ignore_errors=True)


def unheld_major():
    """A character device major no driver holds now, from those devices.txt keeps for local use."""
    with open("/proc/devices") as f:
        chars = f.read().split("Character devices:\n")[1].split("\n\n")[0]
    held = {int(line.split()[0]) for line in chars.splitlines() if line.strip()}
    return next(n for n in range(240, 255) if n not in held)


class NoSysfs(unittest.TestCase):
    def test_ports_tells_the_kind_from_the_device_number(self):
        # As in a chroot or a container with no /sys: an empty tmpfs over /sys, in a mount
        # namespace of the program's own (the machine's mounts are never touched).
        if os.geteuid() != 0 or not shutil.which("unshare"):
            raise unittest.SkipTest("a mount namespace and mknod need root and unshare")
        folder = tempfile.mkdtemp(prefix="ostrel-ports-")
        ends = os.openpty()
        try:
            pty = os.ttyname(ends[1])
            unheld = os.path.join(folder, "unheld")
            os.mknod(unheld, 0o600 | stat.S_IFCHR, os.makedev(unheld_major(), 0))
            for n, target in enumerate((pty, "/dev/null", "/dev/kmsg", unheld), start=1):
                os.symlink(target, os.path.join(folder, "COM%d" % n))
            r = subprocess.run(["unshare", "-m", "sh", "-c", 'mount -t tmpfs ostrel-no-sysfs /sys && exec "$0" --ports',
                                BINARY], env=without_display(OSTREL_PORTS_DIR=folder), capture_output=True, text=True,
                               timeout=30, stdin=subprocess.DEVNULL)
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            rows = [[cell.strip() for cell in line.split("  ") if cell.strip()] for line in r.stdout.splitlines()]
            self.assertEqual(rows[:4], [
                ["COM1", "port folder", pty, "ready"],
                ["COM2", "port folder", "/dev/null", "not a serial line"],
                ["COM3", "port folder", "/dev/kmsg", "not a serial line"],
                ["COM4", "port folder", unheld, "cannot tell without sysfs if it is a serial line"],
            ])
            self.assertEqual(len(rows), 8)
        finally:
            os.close(ends[0])
            os.close(ends[1])
            shutil.rmtree(folder, ignore_errors=True)


class HungFileSystem(unittest.TestCase):
    BOUND = 2.0  # what --ports gives each slot

    def test_ports_ends_when_a_slot_does_not_answer(self):
        for where in ("port folder", "device"):
            with self.subTest(where=where), HungMount() as hung:
                folder = hung.path + "/ports" if where == "port folder" else tempfile.mkdtemp(prefix="ostrel-ports-")
                try:
                    if where == "device":
                        os.symlink(hung.path + "/ttyS0", os.path.join(folder, "COM1"))
                    start = time.monotonic()
                    r = run("--ports", env=without_display(OSTREL_PORTS_DIR=folder))
                    took = time.monotonic() - start
                    self.assertEqual((r.returncode, r.stderr), (0, ""))
                    self.assertLess(took, self.BOUND + 2.0)
                    rows = [[cell.strip() for cell in line.split("  ") if cell.strip()] for line in r.stdout.splitlines()]
                    self.assertEqual(len(rows), 8)
                    self.assertEqual(rows[0], ["COM1", "port folder", (folder + "/COM1") if where == "port folder"
                                               else hung.path + "/ttyS0", "does not answer"])
                    for row in rows[1:]:
                        self.assertEqual(row[-1] == "does not answer", where == "port folder", row)
                finally:
                    if where == "device":
                        shutil.rmtree(folder, ignore_errors=True)

    def test_press_and_focus_on_a_hung_slot_leave_the_window_answering(self):
        with HungMount() as hung, Desktop() as desktop:
            line = Line(2)
            os.symlink(hung.path + "/ttyS0", os.path.join(line.dir, "COM1"))
            err = tempfile.TemporaryFile(mode="w+")
            proc = start_ostrel(desktop, BINARY, line.dir, stderr=err)
            try:
                desktop.window("KISS Mode Ostrel")
                threads = thread_count(proc.pid)
                # Focus to COM1, then back and forth between COM1 and COM2: each time COM1
                # takes the focus its tooltip text is looked up anew.
                desktop.key("Tab", "Tab", *["Down", "Up"] * 60)
                after = thread_count(proc.pid)
                print("threads: %d after the window showed, %d after 60 focus changes to the hung slot"
                      % (threads, after), file=sys.stderr)
                self.assertLessEqual(after, threads + 2)
                desktop.key("Tab", "space")  # Transmit on COM1
                desktop.key("shift+Tab", "Down", "Tab", "space")  # and on COM2: the window answers
                self.assertEqual(line.read(34), DEFAULT_FRAME)
                desktop.key("Escape")
                self.assertEqual(proc.wait(timeout=30), 0)
                err.seek(0)
                ours = [l for l in err.read().splitlines() if l.startswith("ostrel:")]
                self.assertEqual(ours, ["ostrel: COM1 (%s/ttyS0): does not answer: its file system did not answer in time"
                                        % hung.path])
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.wait()
                err.close()
                line.close()


class NoDisplay(unittest.TestCase):
    def test_no_window_is_one_line_and_status_one(self):
        runtime = tempfile.mkdtemp(prefix="ostrel-runtime-")
        unused = next(n for n in range(7300, 7400) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
        cases = [
            (without_display(), "no display: neither DISPLAY nor WAYLAND_DISPLAY is set"),
            (without_display(DISPLAY=":%d" % unused),
             "cannot connect to the X display :%d (No such file or directory)" % unused),
            (without_display(XDG_SESSION_TYPE="wayland", WAYLAND_DISPLAY="wayland-7", XDG_RUNTIME_DIR=runtime),
             "cannot connect to the Wayland display wayland-7 (No such file or directory); DISPLAY is not set"),
        ]
        # An X socket whose listen queue is full and that never accepts: a blocking connect would wait for good.
        full = next(n for n in range(7400, 7500) if not os.path.exists("/tmp/.X11-unix/X%d" % n))
        server = socket.socket(socket.AF_UNIX)
        server.bind("/tmp/.X11-unix/X%d" % full)
        server.listen(0)
        clients = []
        while True:
            clients.append(socket.socket(socket.AF_UNIX))
            clients[-1].setblocking(False)
            try:
                clients[-1].connect("/tmp/.X11-unix/X%d" % full)
            except BlockingIOError:
                break
        cases.append((without_display(DISPLAY=":%d" % full), "cannot connect to the X display :%d "
                      "(it does not answer: its queue of connections is full)" % full))
        try:
            for env, why in cases:
                start = time.monotonic()
                r = run(env=env)
                self.assertEqual((r.returncode, r.stderr), (1, "ostrel: cannot open a window: %s\n" % why))
                self.assertLess(time.monotonic() - start, 2.0 + 3.0)  # the connect's bound, and a start under sanitizers
        finally:
            shutil.rmtree(runtime, ignore_errors=True)
            for s in clients + [server]:
                s.close()
            os.unlink("/tmp/.X11-unix/X%d" % full)


class NoWindow(unittest.TestCase):
    def test_a_dialog_that_cannot_be_made_is_one_line_and_status_one(self):
        if not UNKNOWN_CLASS_BINARY:
            self.skipTest("OSTREL_UNKNOWN_CLASS_BINARY is not set")
        with tempfile.TemporaryDirectory(prefix="ostrel-runtime-") as runtime:
            os.chmod(runtime, 0o700)
            r = subprocess.run([UNKNOWN_CLASS_BINARY], env=without_display(QT_QPA_PLATFORM="offscreen",
                                                                           XDG_RUNTIME_DIR=runtime),
                               capture_output=True, text=True, timeout=60, stdin=subprocess.DEVNULL)
        self.assertEqual((r.returncode, r.stderr), (1, "ostrel: cannot open the window: its dialog cannot be made "
                                                "(Cannot find window class.)\n"))
        self.assertEqual(r.stdout, "")


class StandardStreams(unittest.TestCase):
    def test_closed_or_broken_stderr_costs_a_line_never_the_program(self):
        def closed():
            os.close(2)

        broken_r, broken_w = os.pipe()
        os.close(broken_r)  # nobody will ever read it
        for name, kwargs in (("closed", dict(preexec_fn=closed)), ("broken pipe", dict(stderr=broken_w))):
            with self.subTest(stderr=name), Desktop() as desktop:
                line = Line()
                com1 = os.path.join(line.dir, "COM1")
                os.unlink(com1)
                os.symlink(os.path.join(line.dir, "unplugged"), com1)
                proc = start_ostrel(desktop, BINARY, line.dir, **kwargs)
                try:
                    desktop.window("KISS Mode Ostrel")
                    desktop.key("shift+Tab", "shift+Tab", "space")  # Transmit: the port is missing, one line lost
                    desktop.key("space")
                    os.unlink(com1)
                    os.symlink(line.path, com1)
                    desktop.window("KISS Mode Ostrel")
                    desktop.key("space")  # and the window still answers
                    self.assertEqual(line.read(34), DEFAULT_FRAME)
                    desktop.key("Escape")
                    self.assertEqual(proc.wait(timeout=30), 0)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                    line.close()
        os.close(broken_w)


if __name__ == "__main__":
    unittest.main(verbosity=2)
