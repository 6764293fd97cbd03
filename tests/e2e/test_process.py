#!/usr/bin/env python3
"""The process: its arguments, --ports without a display, a clear line when no window can
open, and standard streams that are closed or broken."""
import fcntl
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import DEFAULT_FRAME, Desktop, Line, start_ostrel  # noqa: E402

BINARY = os.environ.get("OSTREL_BINARY", "ostrel")


def without_display(**extra):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                                             "XDG_SESSION_TYPE")}
    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
    env.update(extra)
    return env


def run(*args, env=None):
    return subprocess.run([BINARY, *args], env=env or without_display(), capture_output=True, text=True, timeout=30,
                          stdin=subprocess.DEVNULL)


class Arguments(unittest.TestCase):
    def test_help_version_and_anything_else(self):
        help_ = run("--help")
        self.assertEqual((help_.returncode, help_.stderr), (0, ""))
        self.assertTrue(help_.stdout.startswith("usage: ostrel [--ports | --help | --version]\n"))
        self.assertIn("--ports", help_.stdout)
        self.assertEqual((run("--version").returncode, run("--version").stdout), (0, "ostrel 1.0.0.1\n"))
        for args in (["--bogus"], ["COM1"], ["-h", "x"], ["--ports", "--help"], [""]):
            r = run(*args)
            self.assertEqual((r.returncode, r.stdout, r.stderr), (2, "", "usage: ostrel [--ports | --help | --version]\n"),
                             args)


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
        try:
            for env, why in cases:
                r = run(env=env)
                self.assertEqual((r.returncode, r.stderr), (1, "ostrel: cannot open a window: %s\n" % why))
        finally:
            shutil.rmtree(runtime, ignore_errors=True)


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
                    self.assertEqual(proc.wait(timeout=10), 0)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()
                    line.close()
        os.close(broken_w)


if __name__ == "__main__":
    unittest.main(verbosity=2)
