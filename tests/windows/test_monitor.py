#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The monitor through the Windows build: Ostrel.com --transmit under Wine, with the
monitor set as the REG_SZ value MONITOR of HKCU\\Software\\Ostrel\\Ports. A table of
KISS TCP monitors of the test's own; then the on-air chain of Dire Wolf A (the TNC on
COM1) and Dire Wolf B (its transmit audio as B's receive audio, B's KISS TCP port the
monitor)."""
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from wine import WINE, Wine, map_port, set_values, windows_file  # noqa: E402
from kiss_monitor import Monitor, SerialMonitor, Slot, kiss, ui_frame  # noqa: E402
from tnc import TEST, Direwolf, Receiver  # noqa: E402
from test_monitor_on_air import Air, free_port  # noqa: E402

SLOTS_KEY = r"HKEY_CURRENT_USER\Software\Ostrel\Ports"
HEARD = r"heard on the air after \d+\.\d s"
NOT_HEARD = "sent, but not heard within 10 s"


def transmit(wine, *args):
    """Ostrel.com --transmit: its exit status and its lines on standard output and error.
    Every end of a press prints a line: a run that printed none did not start (now and then
    a Wine process fails to start on a loaded machine), and runs once more."""
    for attempt in range(2):
        with tempfile.TemporaryFile(mode="w+") as out, tempfile.TemporaryFile(mode="w+") as err:
            status = subprocess.run([WINE, windows_file("Ostrel.com"), "--transmit", *args], env=wine.env(),
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=120).returncode
            out.seek(0)
            err.seek(0)
            printed, said = out.read().splitlines(), err.read()
            lines = [l for l in said.splitlines() if l.startswith("ostrel:")]
            if printed or lines or attempt == 1:
                return status, printed, lines if printed or lines else [said]  # Wine's words, for the failure


class MonitorUnderWine(unittest.TestCase):
    def test_table(self):
        cases = [
            # name, behaviour, what it passes up, exit status, the line's end, on standard output
            ("heard", "passes", kiss(ui_frame("N0NE")), 0, HEARD + "$", True),
            ("digipeated", "passes", kiss(ui_frame("N0NE", via=[("DIGI", True)]), port=2), 0, HEARD + " via DIGI$", True),
            ("another case", "passes", kiss(ui_frame("n0ne")), 3, NOT_HEARD + "$", False),
            ("refuses", "refuses", b"", 0, r"sent; the monitor at tcp:127\.0\.0\.1:{mon} cannot be reached: "
             "cannot connect: Connection refused$", False),
            # Wine's recv may tell a reset as the peer's orderly end.
            ("resets", "resets", b"", 0, r"sent; the monitor at tcp:127\.0\.0\.1:{mon} cannot be reached: "
             "(connection reset: Connection reset by peer|it closed the connection)$", False),
        ]
        with Wine(slot=9) as wine:  # no pseudo-terminal on any slot
            for name, behaviour, then, status, line, on_stdout in cases:
                with self.subTest(name):
                    slot = Slot()
                    monitor = Monitor(behaviour, slot, then=then)
                    try:
                        set_values(wine.prefix, SLOTS_KEY, {"COM1": "tcp:127.0.0.1:%d" % slot.port,
                                                            "MONITOR": "tcp:127.0.0.1:%d" % monitor.port})
                        got, out, err = transmit(wine, "COM1")
                    finally:
                        monitor.close()
                        slot.close()
                    self.assertEqual(got, status, (out, err))
                    self.assertTrue(slot.taken.is_set())
                    prefix = re.escape("ostrel: COM1 (tcp:127.0.0.1:%d): " % slot.port)
                    self.assertRegex(out[0], prefix + r"sent 34 bytes in \d+ ms$")
                    self.assertRegex((out[1:] if on_stdout else err)[0], prefix + line.replace("{mon}", str(monitor.port)))
                    self.assertEqual(len(out), 2 if on_stdout else 1, out)
            # --ports: the monitor's row after the slots', where it leads and whether it answers.
            refused = Monitor("refuses", None)
            set_values(wine.prefix, SLOTS_KEY, {"MONITOR": "tcp:127.0.0.1:%d" % refused.port})
            status, out = wine.run(windows_file("Ostrel.com"), "--ports")
            self.assertEqual(status, 0)
            self.assertRegex(out.splitlines()[-1], r"^Monitor: tcp:127\.0\.0\.1:\d+ \(registry\), does not answer "
                                                   r"\(cannot connect: Connection refused\)$")

    def test_a_monitor_on_a_serial_line(self):
        # A second TNC in KISS mode on COM12, a pseudo-terminal: heard, and not heard.
        with Wine(slot=9) as wine:
            for name, then, status, line in (("heard", kiss(ui_frame("N0NE"), port=1), 0, HEARD),
                                             ("another station's frame only", kiss(ui_frame("W1AW")), 3, NOT_HEARD)):
                with self.subTest(name):
                    slot = Slot()
                    serial = SerialMonitor(slot, then)
                    try:
                        map_port(wine.prefix, "COM12", serial.path)
                        set_values(wine.prefix, SLOTS_KEY, {"COM1": "tcp:127.0.0.1:%d" % slot.port, "MONITOR": "COM12"})
                        got, out, err = transmit(wine, "COM1")
                    finally:
                        serial.close()
                        slot.close()
                    self.assertEqual(got, status, (out, err))
                    self.assertRegex(out[1] if status == 0 else err[0],
                                     r"^ostrel: COM1 \(tcp:127\.0\.0\.1:%d\): %s$" % (slot.port, line))

    def test_the_window_completes_its_tip_and_answers_meanwhile(self):
        # Ostrel.exe: the tip at Transmit first says the press listens, then what the
        # monitor heard; a press whose monitor stalls ends "not heard", and Escape while a
        # press still listens ends the program at once.
        for name, behaviour, then, end in (
                ("heard", "passes", kiss(ui_frame("N0NE")), r"\. Heard on the air after \d+\.\d s$"),
                ("stalls", "stalls", b"", ", but not heard within 10 s$")):
            with self.subTest(name), Wine(slot=9) as wine:
                slot = Slot()
                monitor = Monitor(behaviour, slot, then=then)
                try:
                    set_values(wine.prefix, SLOTS_KEY, {"COM1": "tcp:127.0.0.1:%d" % slot.port,
                                                        "MONITOR": "tcp:127.0.0.1:%d" % monitor.port})
                    proc = wine.start(windows_file("Ostrel.exe"))
                    self.assertIsNotNone(wine.shown("KISS Mode Ostrel"))
                    wine.key("shift+Tab", "shift+Tab", "space")
                    sent = "Sent to COM1 (tcp:127.0.0.1:%d)" % slot.port
                    tips = []
                    end_at = time.time() + 60
                    while time.time() < end_at and not (tips and re.search(end, tips[-1])):
                        tip = wine.probe("tip", "KISS Mode Ostrel")
                        if tip and (not tips or tips[-1] != tip["text"]):
                            tips.append(tip["text"])
                    self.assertTrue(tips and re.fullmatch(re.escape(sent) + end[:-1], tips[-1]), tips)
                    if behaviour == "stalls":
                        self.assertIn(sent + "; listening on the monitor at tcp:127.0.0.1:%d" % monitor.port, tips)
                    # A second press, and Escape while it listens.
                    wine.key("space", "Escape")
                    self.assertEqual(proc.wait(timeout=30), 0)
                finally:
                    monitor.close()
                    slot.close()

    def test_on_the_air(self):
        tnc = Direwolf()
        rx = Receiver(free_port())
        air = Air(tnc, rx)
        try:
            with Wine(tnc.pty) as wine:
                set_values(wine.prefix, SLOTS_KEY, {"MONITOR": "tcp:127.0.0.1:%d" % rx.kissport})
                sent = []
                for name, cut, call, status, line in (("clear", False, "W1AW", 0, HEARD),
                                                      ("audio cut", True, "N0NE", 3, NOT_HEARD)):
                    with self.subTest(name):
                        air.cut = cut
                        got, out, err = transmit(wine, "COM1", "--rate", "1200", "--callsign", call)
                        sent.append(call + TEST)
                        self.assertEqual(got, status, (out, err))
                        self.assertEqual(tnc.wait_sent(len(sent)), sent)
                        self.assertRegex(out[1] if status == 0 else err[0], r"^ostrel: COM1 \(COM1\): " + line + "$")
                        self.assertEqual(call + TEST in rx.heard(), status == 0)
        finally:
            air.close()
            rx.stop()
            tnc.stop()
            rx.remove()
            tnc.remove()


if __name__ == "__main__":
    unittest.main(verbosity=2)
