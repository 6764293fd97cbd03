#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Ostrel's transmit path under real kernel serial drivers: a Linux guest under QEMU
presses Transmit (tests/kernel/press.cpp) on 16550s (ttyS1 and ttyS2, the kernel's 8250
driver) and on an FTDI adapter (ttyUSB0 on xHCI, usbserial and ftdi_sio). The host reads
what reaches each wire, and the line settings each driver programmed into its hardware
from QEMU's trace events.

With OSTREL_KERNEL_ARCH=arm64 the guest is an arm64 machine (QEMU's virt board, Debian's
arm64 kernel, the press cross-built for it) whose UART is a PL011 (ttyAMA0, the kernel's
amba-pl011 driver), the UART a Raspberry Pi's TNC board sits on, with the FTDI adapter
beside it; its shell runs on a virtio console. QEMU's PL011 has no modem lines and ignores
flow control, so the stalled-line tests are the 16550's alone.

The host ends of the wires:
- ttyS1: a pseudo-terminal that QEMU opens as a tty. It has no modem lines, so the guest
  sees CTS low: with RTS/CTS on, the driver holds everything written to it.
- ttyS2: a pipe, with CTS high. Once the host fills the pipe and stops reading, the
  emulated UART cannot send and its FIFO holds bytes, as a UART whose transmitter is
  gated by CTS does; the driver no longer counts them.
- ttyUSB0: a socket, with CTS high. It is always read: QEMU's FTDI model blocks the
  whole guest when its host end does, so a stalled FTDI cannot be shown.

A slot's "low" modem lines are shown here alone: a pseudo-terminal has no DTR or RTS (the
press refuses to send there, tests/test_transmit_lines.cpp), and only a UART's modem control
register tells whether the driver dropped them."""
import fcntl
import os
import re
import select
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

PRESS = os.environ.get("OSTREL_KERNEL_PRESS", "press")
ARCH = os.environ.get("OSTREL_KERNEL_ARCH", "amd64")
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "resources"))
from rates import RATES  # noqa: E402  the rate table, in the order of the list
F_SETPIPE_SZ = 1031
CONSOLE_RATE = 115200  # never a rate under test: the 16550 trace does not say which UART
MARGIN = 0.5           # what the comm layer allows past a frame's wire time

# Line formats a port may carry before a press: stty settings, and parity, data and stop bits.
PRESETS = {
    "7E2": "cs7 parenb -parodd cstopb",
    "8O1": "cs8 parenb parodd -cstopb",
}
PRESET_FORMATS = {"7E2": ("E", 7, 2), "8O1": ("O", 8, 1)}


def shifted(text):
    return bytes((ord(c) << 1) & 0xFF for c in text)


def kiss_frame(callsign):
    """The KISS frame a press must put on the wire, built here from the frame's layout."""
    source = (callsign + " " * 6)[:6]
    ax25 = shifted("TEST  ") + b"\x60" + shifted(source) + b"\x61" + b"\x03\xf0" + b"This is a test."
    inner = b"\x00" + ax25
    inner = inner.replace(b"\xdb", b"\xdb\xdd").replace(b"\xc0", b"\xdb\xdc")
    return b"\xc0" + inner + b"\xc0"


def wire_time(nbytes, rate):
    return nbytes * 10 / rate


class Guest:
    """One boot of the guest; commands go to its shell on the console."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="ostrel-kernel-")
        self.fds, self.qemu, self.ftdi = [], None, None
        try:
            self.boot()
        except BaseException:
            self.close()
            raise

    def boot(self):
        subprocess.run([os.path.join(HERE, "make-image.sh"), PRESS, self.dir], check=True)
        self.uart, uart_tty = os.openpty()
        self.fds += [self.uart, uart_tty]
        os.set_blocking(self.uart, False)
        gated = os.path.join(self.dir, "gated")
        for end in (".in", ".out"):
            os.mkfifo(gated + end)
        self.gated = os.open(gated + ".out", os.O_RDONLY | os.O_NONBLOCK)
        self.gated_filler = os.open(gated + ".out", os.O_WRONLY | os.O_NONBLOCK)
        self.fds += [self.gated, self.gated_filler]
        fcntl.fcntl(self.gated_filler, F_SETPIPE_SZ, 4096)
        sock = os.path.join(self.dir, "ftdi.sock")
        self.trace_path = os.path.join(self.dir, "trace.log")
        uart = ["-chardev", f"serial,id=uart,path={os.ttyname(uart_tty)}", "-serial", "chardev:uart"]
        if ARCH == "arm64":
            # The board's one PL011 is the port under test; the shell is on a virtio console.
            machine = ["qemu-system-aarch64", "-machine", "virt", "-cpu", "cortex-a53"]
            append = "console=hvc0 ostrel.console=hvc0 ostrel.ports=COM2:ttyAMA0,COM5:ttyUSB0"
            devices = ["-chardev", "stdio,id=console,signal=off", "-device", "virtio-serial-device",
                       "-device", "virtconsole,chardev=console", *uart]
            trace = ["-trace", "pl011_baudrate_change", "-trace", "pl011_write"]
        else:
            machine = ["qemu-system-x86_64"]
            append = f"console=ttyS0,{CONSOLE_RATE} ostrel.ports=COM2:ttyS1,COM3:ttyS2,COM5:ttyUSB0"
            devices = ["-serial", "mon:stdio", *uart,
                       "-chardev", f"pipe,id=gated,path={gated}", "-serial", "chardev:gated"]
            # serial_write: every register the 8250 driver writes, the modem control register too.
            trace = ["-trace", "serial_update_parameters", "-trace", "serial_write"]
        self.qemu = subprocess.Popen(
            [*machine, "-accel", "tcg", "-m", "256", "-nodefaults", "-display", "none",
             "-no-reboot", "-kernel", os.path.join(self.dir, "vmlinuz"),
             "-initrd", os.path.join(self.dir, "initrd.gz"),
             # no_timer_check: the kernel's check of the timer at boot fails when the guest
             # runs slowly, as it does on a loaded host, and it then panics.
             "-append", append + " quiet panic=-1 no_timer_check", *devices,
             "-chardev", f"socket,id=ftdi,path={sock},server=on,wait=off",
             "-device", "qemu-xhci", "-device", "usb-serial,chardev=ftdi,always-plugged=on",
             "-D", self.trace_path, *trace, "-trace", "usb_serial_set_*"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.fds.remove(uart_tty)
        os.close(uart_tty)  # QEMU holds it now
        self.out = b""
        self.ftdi = socket.socket(socket.AF_UNIX)
        deadline = time.monotonic() + 30
        while True:
            try:
                self.ftdi.connect(sock)
                break
            except OSError:
                if time.monotonic() > deadline or self.qemu.poll() is not None:
                    raise
                time.sleep(0.05)
        self.ftdi.setblocking(False)
        self.trace_seen = 0
        self.steps = 0
        self.wait_console(b"guest: ready", 600)  # a hang guard: a loaded host boots it slowly

    def wait_console(self, marker, timeout):
        deadline = time.monotonic() + timeout
        while not re.search(marker, self.out):
            if self.qemu.poll() is not None or time.monotonic() > deadline:
                raise AssertionError("guest console: " + self.out[-3000:].decode(errors="replace"))
            if select.select([self.qemu.stdout], [], [], 0.5)[0]:
                self.out += os.read(self.qemu.stdout.fileno(), 65536)
        match = re.search(marker, self.out)
        text = self.out[:match.end()]
        self.out = self.out[match.end():]
        return text.decode(errors="replace")

    def sh(self, command, timeout=300):
        """Runs a shell command in the guest; returns its output and exit status."""
        self.steps += 1
        self.qemu.stdin.write(f"{command}; echo \"@@ $? {self.steps}\"\n".encode())
        self.qemu.stdin.flush()
        text = self.wait_console(rb"@@ (\d+) %d\r?\n" % self.steps, timeout)
        status = int(re.search(r"@@ (\d+) \d+\r?\n$", text).group(1))
        return text[:text.rindex("@@")], status

    def trace(self):
        """The trace events since the last call, as (event, text) pairs."""
        with open(self.trace_path, "rb") as f:
            f.seek(self.trace_seen)
            data = f.read()
        data = data[:data.rfind(b"\n") + 1]
        self.trace_seen += len(data)
        return [tuple(line.split(" ", 1)) for line in data.decode().splitlines() if " " in line]

    def read(self, port, want, timeout=30.0, quiet=0.3):
        """What reaches a wire: up to want bytes, then whatever follows within quiet seconds."""
        got = b""
        deadline = time.monotonic() + timeout
        while True:
            limit = deadline if len(got) < want else min(deadline, time.monotonic() + quiet)
            left = limit - time.monotonic()
            if left <= 0 or not select.select([port], [], [], left)[0]:
                return got
            got += port.recv(4096) if port is self.ftdi else os.read(port, want - len(got) if len(got) < want else 4096)

    def fill_gated(self):
        """Fills ttyS2's host end; returns the bytes written."""
        filled = 0
        try:
            while True:
                filled += os.write(self.gated_filler, b"\x55" * 4096)
        except BlockingIOError:
            return filled

    def close(self):
        if self.qemu:
            try:
                self.qemu.stdin.write(b"poweroff -f\n")
                self.qemu.stdin.flush()
                self.qemu.wait(timeout=10)
            except (OSError, subprocess.TimeoutExpired):
                self.qemu.kill()
                self.qemu.wait()
        if self.ftdi:
            self.ftdi.close()
        for fd in self.fds:
            os.close(fd)
        shutil.rmtree(self.dir, ignore_errors=True)


def uart_line(events):
    """The 16550's line format after these events, as (rate, parity, data, stop), or None.
    Events at the console's rate are the console's own."""
    line = None
    for name, text in events:
        if name == "serial_update_parameters":
            m = re.search(r"baudrate=(\d+) parity='(\w)' data=(\d+) stop=(\d+)", text)
            if int(m.group(1)) != CONSOLE_RATE:
                line = (int(m.group(1)), m.group(2), int(m.group(3)), int(m.group(4)))
    return line


PL011_DR, PL011_LCR_H = 0x00, 0x2c  # data; line control (word length, parity, stop bits)
PL011_CLOCK = 24_000_000  # the virt board's UART clock, as its device tree gives it to the kernel


UART_MCR = 4                     # the 16550's modem control register
MCR_DTR, MCR_RTS = 0x01, 0x02


def mcr_writes(events):
    """The values written to a 16550's modem control register, in order. Only the port under
    test opens or closes during a press, so only its driver writes one."""
    return [int(m.group(1), 16) for name, text in events if name == "serial_write"
            and (m := re.search(r"addr 0x0*%x val 0x([0-9a-f]+)" % UART_MCR, text))]


def pl011_line(events):
    """The PL011's line format as the frame met it (else after these events), as (rate,
    parity, data, stop), or None. The driver writes the rate's divisors, traced with the
    integer and fractional parts (QEMU's own rate in that event counts no clock on this
    board), then the line control register, which latches them; the first write to the
    data register is the frame's first byte."""
    line, divisor = None, None
    for name, text in events:
        if name == "pl011_baudrate_change":
            m = re.search(r"ibrd: (\d+), fbrd: (\d+)", text)
            divisor = int(m.group(1)) * 64 + int(m.group(2))
        elif name == "pl011_write":
            m = re.search(r"addr 0x([0-9a-f]+) value 0x([0-9a-f]+)", text)
            register, value = int(m.group(1), 16), int(m.group(2), 16)
            if register == PL011_DR and line:
                return line
            if register == PL011_LCR_H:
                rate = PL011_CLOCK * 4 / divisor if divisor else None
                parity = "N" if not value & 0x02 else "E" if value & 0x04 else "O"
                line = (rate, parity, 5 + (value >> 5 & 3), 2 if value & 0x08 else 1)
    return line


def ftdi_line(events):
    """The FTDI's line while the frame was written, as (rate, parity, data, stop, flow), or
    None. Each change of settings makes ftdi_sio send the rate and then the flow control
    (the data format first when it changes, and always on open); on close it turns the
    chip's flow control off. So the last rate sent and the flow control right after it
    are what the frame met."""
    bauds = [i for i, (name, _) in enumerate(events) if name == "usb_serial_set_baud"]
    formats = [text for name, text in events if name == "usb_serial_set_data"]
    if not bauds or not formats:
        return None
    rate = int(re.search(r"baud rate (\d+)", events[bauds[-1]][1]).group(1))
    m = re.search(r"parity (\w), data bits (\d+), stop bits (\d+)", formats[-1])
    flow = next((int(re.search(r"flow control (\d+)", text).group(1))
                 for name, text in events[bauds[-1] + 1:] if name == "usb_serial_set_flow_control"), None)
    return (rate, m.group(1), int(m.group(2)), int(m.group(3)), flow)


class Port:
    def __init__(self, name, index, line_of):
        self.name, self.device, self.index, self.line_of = name, "/dev/" + name, index, line_of


UART = Port("ttyAMA0", 1, pl011_line) if ARCH == "arm64" else Port("ttyS1", 1, uart_line)  # COM2
GATED = Port("ttyS2", 2, uart_line)  # COM3
FTDI = Port("ttyUSB0", 4, ftdi_line)  # COM5
FTDI_RTS_CTS = 1
sixteen550_only = unittest.skipIf(ARCH == "arm64", "QEMU's PL011 has no CTS and ignores flow control")


class KernelSerial(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global PRESS
        if ARCH != "amd64" and "OSTREL_KERNEL_PRESS" not in os.environ:
            # The press for the guest's architecture, cross-built in the ARM build root.
            if os.geteuid() != 0:
                raise unittest.SkipTest("the ARM build root needs root (chroot)")
            sys.path.insert(0, os.path.join(HERE, "..", "arm"))
            import buildroot
            out = os.environ.get("OSTREL_ARM_BUILD") or cls.enterClassContext(tempfile.TemporaryDirectory())
            PRESS = buildroot.press(ARCH, os.path.join(out, "press-" + ARCH))
        cls.guest = Guest()
        cls.guest.trace()

    @classmethod
    def tearDownClass(cls):
        cls.guest.close()

    def end_of(self, port):
        return {UART: self.guest.uart, GATED: self.guest.gated, FTDI: self.guest.ftdi}[port]

    def preset(self, port, settings):
        out, status = self.guest.sh(f"stty -F {port.device} {settings}")
        self.assertEqual(status, 0, out)
        return self.guest.trace()

    def press(self, port, callsign, baud_index, rtmin_blocked=False):
        """One press in the guest; returns its duration in seconds and the trace events."""
        blocked = "--rtmin-blocked " if rtmin_blocked else ""
        out, status = self.guest.sh(f"press {blocked}{port.index} '{callsign}' {baud_index}")
        self.assertEqual(status, 0, out)
        took = int(re.search(r"press took (\d+) ms", out).group(1)) / 1000
        return took, self.guest.trace()

    def test_frames_and_line_format_at_each_rate_from_7E2_and_8O1(self):
        for port in (UART, FTDI):
            for baud_index, rate in enumerate(RATES):
                for preset, callsign in (("7E2", "N0NE"), ("8O1", "`")):
                    with self.subTest(port=port.name, rate=rate, preset=preset, callsign=callsign):
                        events = self.preset(port, f"2400 {PRESETS[preset]} -crtscts -ixon -ixoff")
                        self.assertEqual(port.line_of(events)[:4], (2400, *PRESET_FORMATS[preset]),
                                         "the preset reached the hardware")
                        _, events = self.press(port, callsign, baud_index)
                        want = kiss_frame(callsign)
                        self.assertEqual(self.guest.read(self.end_of(port), len(want)), want)
                        line = port.line_of(events)
                        self.assertEqual(line[:4], (rate, "N", 8, 1))
                        if port is FTDI:
                            self.assertEqual(line[4], 0)

    def test_keeping_the_rate_still_gives_8N1(self):
        for port in (UART, FTDI):
            for preset in PRESETS:
                with self.subTest(port=port.name, preset=preset):
                    self.preset(port, f"38400 {PRESETS[preset]} -crtscts -ixon -ixoff")
                    _, events = self.press(port, "N0NE", -1)
                    self.assertEqual(self.guest.read(self.end_of(port), 34), kiss_frame("N0NE"))
                    self.assertEqual(port.line_of(events)[:4], (38400, "N", 8, 1))

    def test_rts_cts_preset_stays_on_through_the_press(self):
        events = self.preset(FTDI, f"2400 {PRESETS['8O1']} crtscts -ixon -ixoff")
        self.assertEqual(ftdi_line(events), (2400, "O", 8, 1, FTDI_RTS_CTS), "the preset took")
        _, events = self.press(FTDI, "N0NE", 2)
        self.assertEqual(self.guest.read(self.guest.ftdi, 34), kiss_frame("N0NE"))
        self.assertEqual(ftdi_line(events), (9600, "N", 8, 1, FTDI_RTS_CTS))
        self.preset(FTDI, "-crtscts")

    def cts(self, port):
        lines, _ = self.guest.sh(f"grep '^{port.name[-1]}:' /proc/tty/driver/serial")
        return "CTS" in lines

    def stalled_press(self, port, rtmin_blocked=False):
        """A press on a line that takes nothing, with RTS/CTS on; then one on the FTDI.
        Without a bound the close would wait the driver's 30 s for the line to drain."""
        took, events = self.press(port, "N0NE", 0, rtmin_blocked)
        print(f"press on stalled {port.name}{' (SIGRTMIN blocked)' if rtmin_blocked else ''}: {took * 1000:.0f} ms",
              file=sys.stderr)
        # The bound that keeps the window answering, told from the driver's 30 s with slack
        # for a guest that a loaded host gives little time.
        self.assertLess(took, wire_time(34, 1200) + MARGIN + 10.0)
        self.assertEqual(uart_line(events), (1200, "N", 8, 1))
        # The next press, on another port, goes out whole.
        _, events = self.press(FTDI, "N0NE", 1)
        self.assertEqual(self.guest.read(self.guest.ftdi, 34), kiss_frame("N0NE"))
        self.assertEqual(ftdi_line(events)[:4], (4800, "N", 8, 1))

    @sixteen550_only
    def test_stall_in_the_driver_cts_low(self):
        self.preset(UART, f"2400 {PRESETS['8O1']} crtscts -ixon -ixoff")
        self.assertFalse(self.cts(UART))
        self.stalled_press(UART)
        # Flow control released, as when CTS returns: nothing of the stalled frame reached
        # the wire during the press (RTS/CTS stayed in force), nor does now.
        self.preset(UART, "-crtscts")
        self.assertEqual(self.guest.read(self.guest.uart, 1, timeout=1.0), b"")
        self.press(UART, "N0NE", 0)
        self.assertEqual(self.guest.read(self.guest.uart, 34), kiss_frame("N0NE"))

    @sixteen550_only
    def test_low_lines_drop_dtr_and_rts_before_the_frame(self):
        """With COM2.Lines "low" the driver drops DTR and RTS right after the open and they
        stay low through the wait before the frame; "port" leaves them as the open raised
        them. Seen twice during the wait: in the UART's register (QEMU's trace of the
        driver's writes) and in the driver's own account (/proc/tty/driver/serial)."""
        self.preset(UART, "1200 -crtscts -ixon -ixoff clocal")
        try:
            for lines, raised in (("port", True), ("low", False)):
                with self.subTest(lines=lines):
                    out, status = self.guest.sh(f"echo {lines} > /ports/COM2.Lines && echo 8000 > /ports/COM2.WaitMs")
                    self.assertEqual(status, 0, out)
                    self.guest.trace()
                    # The press waits 8 s with the port open; 1 s into it, the line is looked at.
                    out, status = self.guest.sh(f"press {UART.index} N0NE 0 >/press.out 2>&1 & "
                                                f"sleep 1; grep '^1:' /proc/tty/driver/serial")
                    self.assertEqual(status, 0, out)
                    events = self.guest.trace()
                    mcr = mcr_writes(events)
                    self.assertTrue(mcr, "the open wrote the modem control register")
                    line = out.strip().splitlines()[-1]
                    print(f"lines {lines}, 1 s into the wait: MCR 0x{mcr[-1]:02x}, {line}", file=sys.stderr)
                    self.assertEqual(bool(mcr[-1] & MCR_DTR), raised, mcr)
                    self.assertEqual(bool(mcr[-1] & MCR_RTS), raised, mcr)
                    self.assertEqual("DTR" in out, raised, out)
                    self.assertEqual("RTS" in out, raised, out)
                    self.assertEqual(self.guest.read(self.guest.uart, 1, timeout=0.2), b"", "no frame before the wait ends")
                    out, _ = self.guest.sh("wait; cat /press.out; rm /press.out")
                    took = int(re.search(r"press took (\d+) ms", out).group(1)) / 1000
                    self.assertGreaterEqual(took, 8.0)
                    self.assertEqual(self.guest.read(self.guest.uart, 34), kiss_frame("N0NE"))
        finally:
            self.guest.sh("rm -f /ports/COM2.Lines /ports/COM2.WaitMs")

    @sixteen550_only
    def test_stall_in_the_uart_fifo(self):
        # The close's bound is a signal; a program started with that signal blocked keeps it.
        for rtmin_blocked in (False, True):
            with self.subTest(rtmin_blocked=rtmin_blocked):
                self.preset(GATED, f"2400 {PRESETS['8O1']} crtscts -ixon -ixoff")
                self.assertTrue(self.cts(GATED))
                filled = self.guest.fill_gated()
                self.stalled_press(GATED, rtmin_blocked)
                # The host reads again. The driver cleared the FIFO as the port shut down; only the
                # byte that sat in the transmitter, the frame's opening FEND, follows the filler.
                self.assertEqual(self.guest.read(self.guest.gated, filled, quiet=0), b"\x55" * filled)
                self.assertEqual(self.guest.read(self.guest.gated, 1), b"\xc0")
                # The next press, RTS/CTS still on, goes out whole: a TNC gets FEND FEND, an empty
                # frame that KISS ignores, and then one test frame.
                self.press(GATED, "N0NE", 0)
                self.assertEqual(self.guest.read(self.guest.gated, 34), kiss_frame("N0NE"))
                self.preset(GATED, "-crtscts")


if __name__ == "__main__":
    unittest.main(verbosity=2)
