#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Ostrel.exe under Wine: where its dialogs appear, what a COM button's tip tells, and
slots pointed elsewhere through HKCU\\Software\\Ostrel\\Ports: a port above COM9, and
KISS TNCs over TCP on the loopback interface.

What Wine cannot show: it has no Device Manager devices, so SetupAPI lists no port of the
Ports class: no friendly name such as "USB Serial Port (COM3)", and no name a USB device
reports for itself behind the generic "USB Serial Device". What it has is the system's map
of serial ports, HARDWARE\\DEVICEMAP\\SERIALCOMM, which Wine fills with every COM port it
reserves (COM2 to COM11 here, mapped to a device or not); the tip tells such a port as one
Device Manager does not list, and "no device" only for a port in neither, such as COM40.
Whether another program has a port open Windows cannot tell without opening it, which the
look never does; the tip says so. A press cannot be timed inside the program, so a bound
shows as the window answering Escape in time after the press."""
import concurrent.futures
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from wine import WINE, Wine, map_port, regedit, set_values, windows_file  # noqa: E402
from desktop import DEFAULT_FRAME, TcpTnc  # noqa: E402

MAIN = "KISS Mode Ostrel"
ABOUT = "About Ostrel"
SLOTS_KEY = r"HKEY_CURRENT_USER\Software\Ostrel\Ports"
NEAR = 3  # pixels
BOUND = 2.0  # seconds: the longest a press over TCP may take


def centre(rect):
    left, top, right, bottom = (int(v) for v in rect.split(","))
    return (left + right) / 2, (top + bottom) / 2


class Slots(unittest.TestCase):
    def wine(self, slot=1, settings=None):
        """A prefix with the test's pseudo-terminal on `slot` (9: on none of COM1-COM8)."""
        wine = Wine(slot=slot)
        self.addCleanup(wine.close)
        if settings:
            set_values(wine.prefix, SLOTS_KEY, settings)
        return wine

    def start(self, wine):
        """Ostrel.exe with its standard error in a file; returns the process and the file."""
        err = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(err.close)
        proc = subprocess.Popen([WINE, windows_file("Ostrel.exe")], env=wine.env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=err)
        wine.procs.append(proc)
        self.assertIsNotNone(wine.shown(MAIN), "the main dialog did not show")
        return proc, err

    def press_then_escape(self, wine, proc, timeout=30):
        """Transmit, then Escape: the seconds until the program has ended."""
        start = time.time()
        wine.key("shift+Tab", "shift+Tab", "space", "Escape")
        self.assertEqual(proc.wait(timeout=timeout), 0)
        return time.time() - start

    def test_main_dialog_on_the_work_area_and_the_about_box_on_it(self):
        wine = self.wine()
        self.start(wine)
        main = wine.probe("window", MAIN)
        mx, my = centre(main["rect"])
        wx, wy = centre(main["work"])
        self.assertLessEqual(max(abs(mx - wx), abs(my - wy)), NEAR, (main["rect"], main["work"]))
        wine.key("alt+space")
        self.assertIsNotNone(wine.probe("menu", MAIN))
        wine.key("Up", "Return")
        about = wine.probe("window", ABOUT)
        self.assertIsNotNone(about, "the About box did not open")
        ax, ay = centre(about["rect"])
        self.assertLessEqual(max(abs(ax - mx), abs(ay - my)), NEAR, (about["rect"], main["rect"]))

    def hover(self, wine, name):
        """The text of the tip that the port button `name` shows under the mouse."""
        button = wine.probe("button", MAIN, name)
        wine.desktop.run("xdotool", "mousemove", "--sync", button["x"], button["y"])
        # The tip of the button before may still show a moment: this button's is the one
        # that names its slot.
        end = time.time() + 60
        while (tip := wine.probe("tip", MAIN)) and not tip["text"].startswith(name + ":") and time.time() < end:
            pass
        self.assertIsNotNone(tip, "no tip for " + name)
        wine.desktop.run("xdotool", "mousemove", "--sync", "0", "0")
        return tip["text"]

    def threads(self, wine):
        """The ids of the threads of the process that shows the main dialog."""
        found = wine.probe("threads", MAIN)
        self.assertIsNotNone(found, "no threads listed")
        return set(found["ids"].split(","))

    def test_a_port_buttons_tip_tells_where_its_slot_leads(self):
        tnc = TcpTnc()
        self.addCleanup(tnc.close)
        unused = socket.socket()  # bound, never listening: a connect is refused
        unused.bind(("127.0.0.1", 0))
        self.addCleanup(unused.close)
        refused = "tcp:127.0.0.1:%d" % unused.getsockname()[1]
        listening = "tcp:127.0.0.1:%d" % tnc.port
        wine = self.wine(slot=1, settings={"COM2": listening, "COM3": refused, "COM4": "COM40",
                                           "COM5": "tcp:127.0.0.1:99999"})
        self.start(wine)
        untold = "whether another program has it open cannot be told without opening it"
        cases = [
            # COM1 is a port Wine maps (to the test's pseudo-terminal) and lists in SERIALCOMM,
            # but in no Device Manager class: no friendly name to tell, and no slot name twice.
            ("COM1", "COM1: a serial port Device Manager does not list, %s, by default" % untold),
            ("COM2", "COM2: %s, KISS over TCP, listening, set in the registry" % listening),
            ("COM3", "COM3: %s, KISS over TCP, nothing listening, set in the registry" % refused),
            ("COM4", "COM4: COM40, no device, set in the registry"),  # a port nobody maps
            ("COM5", "COM5: tcp:127.0.0.1:99999, not an address of the form tcp:HOST:PORT, set in the registry"),
        ]
        for name, tip in cases:
            with self.subTest(slot=name):
                self.assertEqual(self.hover(wine, name), tip)
        # The look at a TCP slot connected and closed at once: the TNC took no byte.
        self.assertTrue(tnc.wait(1), "the look at COM2 did not connect")
        self.assertEqual(set(tnc.received), {b""})

    def test_looks_reuse_one_thread_per_slot_and_one_that_never_answers_adds_none(self):
        # The tips of COM1 and COM2 in turn (a tip shows again only after another's).
        wine = self.wine(slot=1)
        proc, _ = self.start(wine)
        com2 = self.hover(wine, "COM2")
        self.assertRegex(com2, r"^COM2: ")
        before = self.threads(wine)
        com1 = self.hover(wine, "COM1")
        self.assertRegex(com1, r"^COM1: a serial port Device Manager does not list, ")
        after = self.threads(wine)
        looker = after - before
        self.assertEqual(len(looker), 1, "COM1's look should stay on one thread of its own")
        for _ in range(3):
            self.assertEqual((self.hover(wine, "COM2"), self.hover(wine, "COM1")), (com2, com1))
        self.assertEqual(self.threads(wine), after)
        # That thread stopped where it waits, as a registry or SetupAPI call that never
        # returns would hold it: each tip of COM1 says so, and no thread is started for it.
        self.assertIsNotNone(wine.probe("suspend", MAIN, *looker))
        for _ in range(5):
            self.assertEqual((self.hover(wine, "COM2"), self.hover(wine, "COM1")),
                             (com2, "COM1: its device does not answer"))
        self.assertEqual(self.threads(wine), after)
        wine.key("Escape")
        self.assertEqual(proc.wait(timeout=30), 0)

    def test_a_slot_set_to_com12_reaches_that_port(self):
        wine = self.wine(slot=9, settings={"COM1": "COM12"})
        map_port(wine.prefix, "COM12", os.ttyname(wine.slave))
        proc, _ = self.start(wine)
        wine.key("shift+Tab", "shift+Tab", "space")
        self.assertEqual(wine.read(34), DEFAULT_FRAME)
        wine.key("Escape")
        self.assertEqual(proc.wait(timeout=30), 0)

    def test_a_value_that_cannot_be_used_sends_nothing_not_even_to_the_slots_own_port(self):
        # COM1's own port is the test's pseudo-terminal: a value that cannot be used must
        # not fall back to it, and must not open what it names.
        wine = self.wine(slot=1)
        key = r"HKCU\Software\Ostrel\Ports\COM1"
        def text(value):  # a string in registry text
            return '"%s"' % value.replace("\\", "\\\\")
        not_a_port = "not the name of a port (COM12) nor tcp:HOST:PORT"
        alias = "a DOS device alias, not a port"
        cases = [
            ("dword:0000000c", key, "the value is not text (REG_SZ)"),
            (text("C" * 1100), key, "the value is too long"),
            (text(r"Z:\tmp\ostrel-not-a-port"), r"Z:\tmp\ostrel-not-a-port", not_a_port),
            (text(r"pipe\ostrel"), r"pipe\ostrel", not_a_port),
            # Present but naming no port: the slot's own port is not what it names.
            (text(""), key, "the value is empty (delete it to open COM1)"),
            (text("\\\\.\\"), "\\\\.\\", not_a_port),
            # DOS devices that are no port of their own number (AUX is COM1 under another
            # name), in any case, behind \\.\, and with what Windows ignores after them.
            (text("AUX"), "AUX", alias),
            (text(r"\\.\aux"), r"\\.\aux", alias),
            (text("nul"), "nul", alias),
            (text("CON:"), "CON:", alias),
            (text("prn.txt"), "prn.txt", alias),
            (text("COM0"), "COM0", alias),
            (text("Lpt1"), "Lpt1", alias),
            (text(r"\\.\LPT9"), r"\\.\LPT9", alias),
        ]
        for value, shown, why in cases:
            with self.subTest(value=value[:20]):
                regedit(wine.prefix, 'REGEDIT4\n\n[%s]\n"COM1"=%s\n' % (SLOTS_KEY, value))
                status, out = wine.run(windows_file("Ostrel.exe"), "--ports")
                self.assertEqual(status, 0)
                row = [cell.strip() for cell in out.splitlines()[0].split("  ") if cell.strip()]
                self.assertEqual(row, ["COM1", "registry", shown, why])
                proc, err = self.start(wine)
                self.assertEqual(self.hover(wine, "COM1"), "COM1: %s, %s, set in the registry" % (shown, why))
                self.press_then_escape(wine, proc)
                self.assertEqual(wine.read(1, timeout=0.5), b"")
                err.seek(0)
                lines = [l for l in err.read().splitlines() if l.startswith("ostrel:")]
                self.assertEqual(lines, ["ostrel: COM1 (%s): %s" % (shown, why)])
        # Written as Windows names a device, or as an expandable string: still that port,
        # with COM1's own port gone.
        map_port(wine.prefix, "COM1", "/nonexistent/ostrel")
        map_port(wine.prefix, "COM12", os.ttyname(wine.slave))
        for value in (text(r"\\.\COM12"), "hex(2):43,4f,4d,31,32,00"):
            with self.subTest(value=value):
                regedit(wine.prefix, 'REGEDIT4\n\n[%s]\n"COM1"=%s\n' % (SLOTS_KEY, value))
                proc, err = self.start(wine)
                self.press_then_escape(wine, proc)
                err.seek(0)
                self.assertEqual(wine.read(34), DEFAULT_FRAME, err.read())

    def test_a_tcp_slot_delivers_the_frame_and_every_failure_ends_within_the_bound(self):
        good, never, floods = TcpTnc(), TcpTnc(accepts=False), TcpTnc(floods=True)
        for tnc in (good, never, floods):
            self.addCleanup(tnc.close)
        unused = socket.socket()  # bound, never listening: a connect is refused
        unused.bind(("127.0.0.1", 0))
        refused = unused.getsockname()[1]
        self.addCleanup(unused.close)
        too_long = "a" * 70 + ".example"  # a label DNS cannot carry: fails before any query
        # Each press, and the program's end after it, within ten times the press's bound: a
        # bound told from a hang on a busy machine. A TNC that sends without pause keeps the
        # press reading to the end of its bound; a press that read for as long as the TNC
        # sends would take FLOOD_FOR.
        cases = [
            ("127.0.0.1:%d" % good.port, ""),
            ("127.0.0.1:%d" % refused, "cannot connect: Connection refused"),
            ("%s:8001" % too_long, "cannot resolve %s: " % too_long),
            ("127.0.0.1:%d" % never.port, "cannot connect: Connection timed out"),
            ("127.0.0.1:%d" % (good.port + 65536), "not an address of the form tcp:HOST:PORT"),
            ("127.0.0.1:%d" % floods.port, ""),
        ]
        for address, line in cases:
            with self.subTest(address=address):
                wine = Wine(slot=9)
                try:
                    set_values(wine.prefix, SLOTS_KEY, {"COM1": "tcp:" + address})
                    proc, err = self.start(wine)
                    took = self.press_then_escape(wine, proc, timeout=TcpTnc.FLOOD_FOR + 15)
                    self.assertLess(took, 10 * BOUND)
                    err.seek(0)
                    lines = [l for l in err.read().splitlines() if l.startswith("ostrel:")]
                    if line:
                        self.assertEqual(len(lines), 1, lines)
                        self.assertTrue(lines[0].startswith("ostrel: COM1 (tcp:%s): %s" % (address, line)), lines)
                    else:
                        self.assertEqual(lines, [])
                finally:
                    wine.close()
        self.assertEqual(good.received, [DEFAULT_FRAME])
        self.assertEqual(floods.received, [DEFAULT_FRAME])  # whole, and the end of the stream after it

    def test_a_press_says_what_it_did_in_the_console_and_at_transmit(self):
        # Ostrel.com, the console companion, presses as the button does and waits; each
        # fault Wine can make, by exit status and line.
        unused = socket.socket()  # bound, never listening: a connect is refused
        unused.bind(("127.0.0.1", 0))
        self.addCleanup(unused.close)
        refused = "tcp:127.0.0.1:%d" % unused.getsockname()[1]
        too_long = "a" * 70 + ".example"
        wine = self.wine(slot=1, settings={"COM3": refused, "COM4": "tcp:%s:8001" % too_long, "COM5": "COM40"})
        companion = windows_file("Ostrel.com")

        def transmit(*args):
            with tempfile.TemporaryFile(mode="w+") as out, tempfile.TemporaryFile(mode="w+") as err:
                status = subprocess.run([WINE, companion, "--transmit", *args], env=wine.env(), stdin=subprocess.DEVNULL,
                                        stdout=out, stderr=err, timeout=60).returncode
                out.seek(0)
                err.seek(0)
                return status, out.read(), [l for l in err.read().splitlines() if l.startswith("ostrel:") or
                                            l.startswith("usage:")]

        status, out, err = transmit("COM1", "--rate", "9600", "--callsign", "N0CALL")
        self.assertEqual((status, err), (0, []))
        self.assertRegex(out, r"^ostrel: COM1 \(COM1\): sent 34 bytes at 9600 bit/s in \d+ ms\n$")
        frame = bytearray(DEFAULT_FRAME)
        frame[9:15] = bytes(ord(c) << 1 for c in "N0CALL")
        self.assertEqual(wine.read(34), bytes(frame))
        cases = [
            # slot, the start of the line after "ostrel: SLOT (TARGET): "
            ("COM5", r"\\.\COM40", "no device: "),  # a port nobody maps
            ("COM2", "COM2", "cannot read the line settings: "),  # a port Wine maps to nothing: settings refused
            ("COM3", refused, "cannot connect: Connection refused"),
            ("COM4", "tcp:%s:8001" % too_long, "cannot resolve %s: " % too_long),
        ]
        for slot, target, line in cases:
            with self.subTest(slot=slot):
                status, out, err = transmit(slot)
                self.assertEqual((status, out, len(err)), (1, "", 1), err)
                self.assertTrue(err[0].startswith("ostrel: %s (%s): %s" % (slot, target, line)), err)
        self.assertEqual(transmit("COM9")[0], 2)
        self.assertEqual(wine.run(companion, "--version"), (0, "ostrel 1.0.0.1\n"))
        status, out = wine.run(companion, "/?")
        self.assertEqual(status, 0)
        self.assertIn("--transmit SLOT", out)
        # The window: the same report in the tip at Transmit, the focus kept there.
        set_values(wine.prefix, SLOTS_KEY, {"COM1": refused})
        proc, err = self.start(wine)
        # The tip shows for seconds: the probe is already looking when the press is made.
        with concurrent.futures.ThreadPoolExecutor(1) as pool:
            report = pool.submit(wine.probe, "tip", MAIN, "Nothing sent")
            time.sleep(1)  # a head start for the probe's Wine process
            wine.key("shift+Tab", "shift+Tab", "space")
            tip = report.result()
        self.assertIsNotNone(tip, "no tip after the press")
        self.assertEqual(tip["text"], "Nothing sent: COM1 (%s): cannot connect: Connection refused" % refused)
        wine.key("Escape")
        self.assertEqual(proc.wait(timeout=30), 0)
        err.seek(0)
        self.assertEqual([l for l in err.read().splitlines() if l.startswith("ostrel:")],
                         ["ostrel: COM1 (%s): cannot connect: Connection refused" % refused])

    def test_a_slots_line_settings_reach_the_press(self):
        # COM1.Rate for a press that names no rate, COM1.WaitMs before the frame: REG_DWORD
        # values, as reg add makes them, or REG_SZ digits.
        import termios
        wine = self.wine(slot=1)
        companion = windows_file("Ostrel.com")

        def settings(lines):
            regedit(wine.prefix, "REGEDIT4\n\n[-%s]\n\n[%s]\n%s" % (SLOTS_KEY, SLOTS_KEY, lines))

        settings('"COM1.Rate"=dword:0000e100\n"COM1.WaitMs"="1500"\n')
        status, out = wine.run(companion, "--ports")
        self.assertEqual(status, 0)
        self.assertEqual(out.splitlines()[0].split("  ")[-1].strip().split("; ")[-1], "wait 1500 ms, rate 57600")
        start = time.time()
        status, out = wine.run(companion, "--transmit", "COM1")
        took = time.time() - start
        self.assertEqual(status, 0, out)
        self.assertRegex(out, r"^ostrel: COM1 \(COM1\): sent 34 bytes at 57600 bit/s in \d+ ms\n$")
        self.assertGreaterEqual(int(out.split(" in ")[1].split()[0]), 1500)
        self.assertGreaterEqual(took, 1.5)
        self.assertEqual(wine.read(34), DEFAULT_FRAME)
        self.assertEqual(termios.tcgetattr(wine.slave)[4], termios.B57600)
        # A rate of the list is the user's choice.
        self.assertEqual(wine.run(companion, "--transmit", "COM1", "--rate", "4800")[0], 0)
        self.assertEqual(wine.read(34), DEFAULT_FRAME)
        self.assertEqual(termios.tcgetattr(wine.slave)[4], termios.B4800)
        # A pseudo-terminal has no modem lines: Wine cannot drop them, and nothing is sent.
        # A setting that cannot be used sends nothing either.
        for lines, said in (('"COM1.Lines"="low"\n', "cannot drop DTR and RTS: "),
                            ('"COM1.WaitMs"=dword:00002711\n', "COM1.WaitMs cannot be used: more than 10000 ms"),
                            ('"COM1.Lines"=dword:00000001\n', "COM1.Lines cannot be used: not a number (low or port)"),
                            ('"COM1.Rate"=hex:01,02\n', "COM1.Rate cannot be used: the value is neither REG_SZ nor REG_DWORD")):
            with self.subTest(setting=lines):
                settings(lines)
                with tempfile.TemporaryFile(mode="w+") as err:
                    status = subprocess.run([WINE, companion, "--transmit", "COM1"], env=wine.env(),
                                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                            timeout=60).returncode
                    err.seek(0)
                    lines_out = [l for l in err.read().splitlines() if l.startswith("ostrel:")]
                self.assertEqual(status, 1)
                self.assertEqual(len(lines_out), 1, lines_out)
                self.assertTrue(lines_out[0].startswith("ostrel: COM1 (COM1): " + said), lines_out)
                self.assertEqual(wine.read(1, timeout=0.5), b"")

    def test_all_ports_lists_those_beyond_the_slots_with_their_settings(self):
        # Wine fills SERIALCOMM with the ports it maps; it has no Device Manager devices
        # (SetupAPI lists no port, so no friendly name and no Bluetooth port can be shown).
        wine = self.wine(slot=1, settings={"COM2": "COM12"})
        map_port(wine.prefix, "COM12", os.ttyname(wine.slave))
        map_port(wine.prefix, "COM33", os.ttyname(wine.slave))
        status, out = wine.run(windows_file("Ostrel.com"), "--ports", "--all")
        self.assertEqual(status, 0)
        listed = out.split("\n\nSerial ports of this system:\n")
        self.assertEqual(len(listed), 2, out)
        self.assertEqual(len(listed[0].splitlines()), 8)  # the slots first, as --ports has them
        rows = listed[1].splitlines()
        ports = {rows[i].split(":")[0]: (rows[i], rows[i + 1]) for i in range(0, len(rows) - 1, 2)}
        self.assertRegex(ports["COM1"][0], r"^COM1: serial port \\Device\\Serial\d+$")
        self.assertEqual(ports["COM1"][1], "  in COM1 (default)")
        self.assertEqual(ports["COM12"][1], "  in COM2 (registry)")
        self.assertEqual(ports["COM33"][1],
                         r"  to put it in a slot: reg add HKCU\Software\Ostrel\Ports /v COMn /t REG_SZ /d COM33 /f")
        numbers = [int(name[3:]) for name in ports]
        self.assertEqual(numbers, sorted(numbers))

    def test_the_options_print_to_the_console_it_was_started_from(self):
        wine = self.wine()
        program = windows_file("Ostrel.exe")
        self.assertEqual(wine.run(program, "--version"), (0, "ostrel 1.0.0.1\n"))
        status, out = wine.run(program, "--help")
        self.assertEqual(status, 0)
        self.assertIn(r"reg add HKCU\Software\Ostrel\Ports", out)
        self.assertEqual(wine.run(program, "/?"), (0, out))  # the Windows way of asking
        status, out = wine.run(program, "--ports")
        self.assertEqual(status, 0)
        self.assertEqual([row.split()[:3] for row in out.splitlines()][:2],
                         [["COM1", "default", "COM1"], ["COM2", "default", "COM2"]])
        self.assertEqual(wine.run(program, "--bogus")[0], 2)
        # The example shipped beside the program, its lines uncommented and imported as a user would.
        example = os.path.join(os.path.dirname(__file__), "..", "..", "packaging", "windows", "ostrel-ports.reg")
        with open(example, newline="") as f:
            regedit(wine.prefix, f.read().replace('\n;"', '\n"'))
        status, out = wine.run(program, "--ports")
        self.assertEqual(status, 0)
        rows = [[cell.strip() for cell in row.split("  ") if cell.strip()] for row in out.splitlines()]
        # Whether a TNC listens at the example's ports is this machine's business: either is told.
        self.assertEqual(rows[0], ["COM1", "registry", "COM12", "no device; wait 2000 ms, rate 57600"])
        for row, slot, target in zip(rows[1:3], ("COM2", "COM3"), ("tcp:127.0.0.1:8001", "tcp:127.0.0.1:8100")):
            self.assertEqual(row[:3], [slot, "registry", target])
            self.assertRegex(row[3], r"^KISS over TCP, (nothing )?listening$")


if __name__ == "__main__":
    unittest.main(verbosity=2)
