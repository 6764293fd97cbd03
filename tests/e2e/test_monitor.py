#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The monitor as --transmit meets it: a table of KISS TCP monitors that behave well or
badly, each row with the press's exit status and its lines. A monitor's fault is never the
press's: the frame goes out to the slot in every row, and no row outlasts the bound by much."""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from kiss_monitor import Monitor, SerialMonitor, Slot, kiss, ui_frame  # noqa: E402

BINARY = os.environ.get("OSTREL_BINARY", "ostrel")

OURS = ui_frame("N0NE")
rng = random.Random(31)
GARBAGE = bytes(rng.randrange(256) for _ in range(3000))
OTHERS = b"".join(kiss(ui_frame(call), port) for call in ("W1AW", "N0NF", "N0N", "K1ABC") for port in (0, 3))

HEARD = r"heard on the air after \d+\.\d s"
NOT_HEARD = "sent, but not heard within 10 s"

# behaviour, what it passes up (after the frame went out), what floods before and after,
# exit status, the line's end, on standard output (else standard error)
CASES = [
    ("heard", "passes", kiss(OURS), b"", 0, HEARD + "$", True),
    ("heard on another TNC port", "passes", kiss(OURS, port=5), b"", 0, HEARD + "$", True),
    ("digipeated only", "passes", kiss(ui_frame("N0NE", via=[("DIGI", True)])), b"", 0, HEARD + " via DIGI$", True),
    ("direct, then digipeated", "passes", kiss(OURS) + kiss(ui_frame("N0NE", via=[("WIDE1", False), ("DIGI", True)])),
     b"", 0, HEARD + "$", True),
    ("refuses", "refuses", b"", b"", 0, "sent; the monitor at tcp:127.0.0.1:{mon} cannot be reached: "
     "cannot connect: Connection refused$", False),
    ("resets", "resets", b"", b"", 0, "sent; the monitor at tcp:127.0.0.1:{mon} cannot be reached: "
     "connection reset: Connection reset by peer$", False),
    ("closes", "closes", b"", b"", 0, "sent; the monitor at tcp:127.0.0.1:{mon} cannot be reached: "
     "it closed the connection$", False),
    ("stalls", "stalls", b"", b"", 3, NOT_HEARD + "$", False),
    ("floods with others' frames and garbage, then ours", "passes", kiss(OURS), OTHERS + GARBAGE, 0, HEARD + "$", True),
    ("garbage between FENDs, broken escapes, then ours",
     "passes", GARBAGE + b"\xc0\x00\xdb\x41\xc0" + b"\xc0" * 5 + b"\x00" * 2000 + kiss(OURS), b"", 0, HEARD + "$", True),
    ("another station's frame only", "passes", OTHERS, b"", 3, NOT_HEARD + "$", False),
    ("ours with the callsign in another case", "passes", kiss(ui_frame("n0ne")), b"", 3, NOT_HEARD + "$", False),
    ("ours to another destination, another text", "passes",
     kiss(ui_frame("N0NE", dest="CQ")) + kiss(ui_frame("N0NE", text=b"This is a test!")), b"", 3, NOT_HEARD + "$", False),
]


class MonitorFaults(unittest.TestCase):
    def setUp(self):
        self.ports = tempfile.mkdtemp(prefix="ostrel-ports-")
        self.addCleanup(shutil.rmtree, self.ports, True)

    def press(self, slot, monitor):
        for name, target in (("COM1", slot.port), ("MONITOR", monitor.port)):
            link = os.path.join(self.ports, name)
            if os.path.lexists(link):
                os.unlink(link)
            os.symlink("tcp:127.0.0.1:%d" % target, link)
        env = dict(os.environ, OSTREL_PORTS_DIR=self.ports)
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        env.pop("DISPLAY", None)
        start = time.monotonic()
        proc = subprocess.run([BINARY, "--transmit", "COM1"], env=env, capture_output=True, text=True, timeout=120)
        return proc, time.monotonic() - start

    def test_table(self):
        for name, behaviour, then, flood, status, line, on_stdout in CASES:
            with self.subTest(name):
                slot = Slot()
                monitor = Monitor(behaviour, slot, then=then, flood=flood)
                try:
                    proc, took = self.press(slot, monitor)
                finally:
                    monitor.close()
                    slot.close()
                self.assertEqual(proc.returncode, status, proc.stderr)
                self.assertTrue(slot.taken.is_set(), "the frame did not go out")
                prefix = re.escape("ostrel: COM1 (tcp:127.0.0.1:%d): " % slot.port)
                out = proc.stdout.splitlines()
                self.assertRegex(out[0], prefix + r"sent 34 bytes in \d+ ms$")
                expected = prefix + line.replace("{mon}", str(monitor.port))
                if on_stdout:
                    self.assertEqual(len(out), 2, proc.stdout)
                    self.assertRegex(out[1], expected)
                    self.assertEqual(proc.stderr, "")
                else:
                    self.assertEqual(len(out), 1, proc.stdout)
                    self.assertRegex(proc.stderr.strip(), expected)
                # A hang guard, not a measure: the bound is 10 s from the press.
                self.assertLess(took, 60)

    def test_a_monitor_on_a_serial_line(self):
        # A second TNC in KISS mode: heard, not heard, and a line that is not there.
        for name, then, status, line, on_stdout in (
                ("heard", kiss(OURS), 0, HEARD + "$", True),
                ("another station's frame only", OTHERS, 3, NOT_HEARD + "$", False),
                ("no device", None, 0, "sent; the monitor at {mon} cannot be reached: cannot open: No such file or directory$",
                 False)):
            with self.subTest(name):
                slot = Slot()
                serial = SerialMonitor(slot, then or b"")
                target = serial.path if then is not None else os.path.join(self.ports, "unplugged")
                try:
                    os.symlink("tcp:127.0.0.1:%d" % slot.port, os.path.join(self.ports, "COM1"))
                    os.symlink(target, os.path.join(self.ports, "MONITOR"))
                    env = dict(os.environ, OSTREL_PORTS_DIR=self.ports)
                    env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
                    proc = subprocess.run([BINARY, "--transmit", "COM1"], env=env, capture_output=True, text=True, timeout=120)
                finally:
                    serial.close()
                    slot.close()
                    for entry in ("COM1", "MONITOR"):
                        os.unlink(os.path.join(self.ports, entry))
                self.assertEqual(proc.returncode, status, proc.stdout + proc.stderr)
                prefix = re.escape("ostrel: COM1 (tcp:127.0.0.1:%d): " % slot.port)
                got = proc.stdout.splitlines()[1] if on_stdout else proc.stderr.strip()
                self.assertRegex(got, prefix + line.replace("{mon}", re.escape(target)))

    def test_a_monitor_that_leads_to_the_pressed_port_is_not_opened(self):
        # The pressed slot's own TNC as the monitor: the press goes out, the monitor is not
        # opened (the slot's TNC gets one connection, the press's), and the report says why.
        slot = Slot()
        try:
            for name in ("COM1", "MONITOR"):
                os.symlink("tcp:127.0.0.1:%d" % slot.port, os.path.join(self.ports, name))
            env = dict(os.environ, OSTREL_PORTS_DIR=self.ports)
            env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
            proc = subprocess.run([BINARY, "--transmit", "COM1"], env=env, capture_output=True, text=True, timeout=120)
        finally:
            slot.close()
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertTrue(slot.taken.is_set())
        self.assertEqual(slot.connections, 1)
        target = "tcp:127.0.0.1:%d" % slot.port
        self.assertEqual(proc.stderr.strip(), "ostrel: COM1 (%s): sent; the monitor at %s cannot be reached: it leads where "
                                              "COM1 does, and the pressed port is never opened twice" % (target, target))

    def test_ports_says_where_the_monitor_leads_and_whether_it_answers(self):
        slot = Slot()
        for behaviour, state in (("passes", "answers"), ("refuses", "does not answer (cannot connect: Connection refused)")):
            monitor = Monitor(behaviour, slot)
            try:
                os.symlink("tcp:127.0.0.1:%d" % monitor.port, os.path.join(self.ports, "MONITOR"))
                env = dict(os.environ, OSTREL_PORTS_DIR=self.ports, ASAN_OPTIONS="detect_leaks=0")
                out = subprocess.run([BINARY, "--ports"], env=env, capture_output=True, text=True, timeout=60).stdout
                self.assertEqual(out.splitlines()[-1], "Monitor: tcp:127.0.0.1:%d (port folder), %s" % (monitor.port, state))
            finally:
                monitor.close()
                os.unlink(os.path.join(self.ports, "MONITOR"))
        slot.close()
        # With none set, no row.
        env = dict(os.environ, OSTREL_PORTS_DIR=self.ports, ASAN_OPTIONS="detect_leaks=0")
        out = subprocess.run([BINARY, "--ports"], env=env, capture_output=True, text=True, timeout=60).stdout
        self.assertNotIn("Monitor", out)
        self.assertEqual(len(out.splitlines()), 8)


if __name__ == "__main__":
    unittest.main(verbosity=2)
