#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Heard on the air, with no radio and no sound card: Dire Wolf A is the TNC on COM1's
pseudo-terminal, its transmit audio captured; that audio, with noise added or cut off, is
Dire Wolf B's receive audio; B's KISS TCP port is the monitor. A press is heard when B
can decode it, and not heard within the bound when it cannot."""
import array
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from test_on_air import free_port  # noqa: E402
from tnc import TEST, Direwolf, Receiver  # noqa: E402

BINARY = os.environ.get("OSTREL_BINARY", "ostrel")

RATE = 44100
TICK = 0.02  # seconds of audio for each step of the feed


class Air:
    """Carries A's captured transmit audio to B at a gain, with Gaussian noise of the given
    level (standard deviation, of 32767) added; cut, B hears the noise alone. Between
    transmissions B hears the noise too, at the audio's own pace."""

    def __init__(self, source, receiver):
        self.source, self.receiver = source, receiver
        self.noise, self.gain, self.cut = 0, 1.0, False
        self.stop = threading.Event()
        self.offset = 0
        rng = random.Random(26)
        self.hiss = [rng.gauss(0, 1) for _ in range(RATE)]
        self.at = 0
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _mix(self, samples):
        out = array.array("h", bytes(2 * len(samples)) if self.cut else samples)
        if self.noise or self.gain != 1.0:
            hiss, n, at, gain = self.hiss, len(self.hiss), self.at, self.gain
            for i in range(len(out)):
                out[i] = max(-32768, min(32767, int(gain * out[i] + self.noise * hiss[(at + i) % n])))
            self.at = (at + len(out)) % n
        return out.tobytes()

    def _run(self):
        while not self.stop.wait(TICK):
            data = b""
            if os.path.exists(self.source.raw):
                with open(self.source.raw, "rb") as f:
                    f.seek(self.offset)
                    data = f.read()
                data = data[: len(data) // 2 * 2]
                self.offset += len(data)
            samples = array.array("h", data) if data else array.array("h", bytes(2 * int(RATE * TICK)))
            try:
                self.receiver.feed(self._mix(samples))
            except (BrokenPipeError, ValueError, OSError):
                return

    def close(self):
        self.stop.set()
        self.thread.join(timeout=30)


class MonitorOnAir(unittest.TestCase):
    def test_a_press_is_heard_when_the_receiver_decodes_it(self):
        tnc = Direwolf()
        rx = Receiver(free_port())
        air = Air(tnc, rx)
        ports = tempfile.mkdtemp(prefix="ostrel-ports-")
        try:
            os.symlink(tnc.pty, os.path.join(ports, "COM1"))
            os.symlink("tcp:127.0.0.1:%d" % rx.kissport, os.path.join(ports, "MONITOR"))
            env = dict(os.environ, OSTREL_PORTS_DIR=ports)
            env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
            env.pop("DISPLAY", None)
            line = re.escape("ostrel: COM1 (%s): " % tnc.pty)
            # (what the air does: noise, gain, cut; callsign, exit status, the line after the slot)
            cases = [
                ("clear", 0, 1.0, False, "W1AW", 0, r"heard on the air after \d+\.\d s$"),
                ("some noise", 1500, 1.0, False, "K1ABC", 0, r"heard on the air after \d+\.\d s$"),
                ("audio cut", 0, 1.0, True, "N0NE", 3, "sent, but not heard within 10 s$"),
                ("drowned in noise", 8000, 0.01, False, "N0NF", 3, "sent, but not heard within 10 s$"),
                ("clear again", 0, 1.0, False, "N0NG", 0, r"heard on the air after \d+\.\d s$"),
            ]
            sent = []
            for name, noise, gain, cut, call, status, what in cases:
                with self.subTest(name):
                    air.noise, air.gain, air.cut = noise, gain, cut
                    proc = subprocess.run([BINARY, "--transmit", "COM1", "--rate", "1200", "--callsign", call], env=env,
                                          capture_output=True, text=True, timeout=120)
                    sent.append(call + TEST)
                    self.assertEqual(proc.returncode, status, proc.stdout + proc.stderr)
                    self.assertEqual(tnc.wait_sent(len(sent)), sent)
                    out = proc.stdout.splitlines()
                    self.assertRegex(out[0], line + r"sent 34 bytes at 1200 bit/s in \d+ ms$")
                    self.assertRegex(out[1] if status == 0 else proc.stderr.strip(), line + what)
                    # What B decoded agrees: the frame, or none of it.
                    self.assertEqual(call + TEST in rx.heard(), status == 0, rx.output()[-2000:])
        finally:
            air.close()
            rx.stop()
            tnc.stop()
            rx.remove()
            tnc.remove()
            shutil.rmtree(ports, ignore_errors=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
