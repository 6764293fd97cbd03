#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Ostrel.exe under Wine, on Xvfb, by keyboard: Wine's own dialog manager, menus and
comm layer, with COM1 a pseudo-terminal of the test's own.

Wine's dialog manager gives the checked auto radio button the tab stop, as Windows
does, so from the start Tab visits Exit, the callsign box, COM1, Transmit and the rate
list. Wine takes no exclusive lock on a comm port (a second open succeeds), so
exclusive use cannot be shown here; the Linux tests cover it."""
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from wine import WINE, Wine, windows_file  # noqa: E402
from desktop import DEFAULT_FRAME  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources"))
from rates import RATES  # noqa: E402

MAIN = "KISS Mode Ostrel"
ABOUT = "About Ostrel"
NEAR = 3  # pixels
BACKTICK_FRAME = DEFAULT_FRAME[:9] + b"\xdb\xdc" + b"\x40" * 5 + DEFAULT_FRAME[15:]  # ` shifts to FEND


def line(fd):
    """Rate, data bits, parity and stop bits of the pseudo-terminal."""
    attrs = termios.tcgetattr(fd)
    cflag = attrs[2]
    return attrs[5], cflag & termios.CSIZE, bool(cflag & termios.PARENB), bool(cflag & termios.CSTOPB)


def set_line(fd, rate, size, parity, two_stop):
    attrs = termios.tcgetattr(fd)
    attrs[2] = (attrs[2] & ~(termios.CSIZE | termios.PARENB | termios.CSTOPB)) | size | \
        (termios.PARENB if parity else 0) | (termios.CSTOPB if two_stop else 0)
    attrs[4] = attrs[5] = rate
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


def eight_n_one(rate):
    return rate, termios.CS8, False, False


def icon_image(path, size, bits):
    """One image of an .ico file as _NET_WM_ICON holds it: rows top down, ARGB, 0 where
    the mask leaves it transparent. Only images without an alpha channel (up to 24 bits)."""
    with open(path, "rb") as f:
        ico = f.read()
    for i in range(struct.unpack_from("<H", ico, 4)[0]):
        width, _, _, _, _, depth, length, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
        if (width, depth) == (size, bits) and bits == 24:
            data = ico[offset + 40:offset + length]
            stride, mask_stride = (size * 3 + 3) & ~3, ((size + 31) // 32) * 4
            mask = data[stride * size:]
            pixels = []
            for y in range(size - 1, -1, -1):  # stored bottom up
                for x in range(size):
                    b, g, r = data[y * stride + 3 * x:y * stride + 3 * x + 3]
                    clear = (mask[y * mask_stride + x // 8] >> (7 - x % 8)) & 1
                    pixels.append(0 if clear else 0xFF000000 | r << 16 | g << 8 | b)
            return pixels
    raise LookupError("no %dx%d image of %d bits in %s" % (size, size, bits, path))


class NoWindow(unittest.TestCase):
    def test_a_dialog_that_cannot_be_made_is_one_line_and_status_one(self):
        # The program whose Exit button is of a class nobody registered, so that its main
        # dialog cannot be made. Standard error goes through a file, as Wine.run's output
        # does: Wine's own processes would hold a pipe open.
        program = windows_file("Ostrel_unknown_class.exe")
        with Wine() as wine, tempfile.TemporaryFile(mode="w+") as err:
            status = subprocess.run([WINE, program], env=wine.env(), stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=err, timeout=60).returncode
            err.seek(0)
            text = err.read()
        self.assertEqual(status, 1)
        # The system's words for the error follow where it kept one; Wine's dialog manager does not.
        self.assertRegex(text, r"\Aostrel: cannot open the window: its dialog cannot be made( \(.+\))?\n\Z")


class Dialog(unittest.TestCase):
    """A fresh prefix and display per test, with Ostrel.exe started and shown."""

    slot = 1  # the COM slot of the test's pseudo-terminal

    def setUp(self):
        self.program = windows_file("Ostrel.exe")
        self.wine = Wine(slot=self.slot)
        self.addCleanup(self.wine.close)
        self.proc = self.start()

    def start(self):
        proc = self.wine.start(self.program)
        self.assertIsNotNone(self.wine.shown(MAIN), "the main dialog did not show")
        return proc

    def focus(self):
        return int(self.wine.probe("focus", MAIN)["id"])

    def ends_with_status_0(self, proc):
        self.assertEqual(proc.wait(timeout=30), 0)
        self.assertIsNotNone(self.wine.probe("gone", MAIN))


class Keyboard(Dialog):
    def test_shift_tab_twice_and_space_send_the_default_frame_at_1200_8n1_and_so_does_enter(self):
        set_line(self.wine.slave, termios.B9600, termios.CS7, True, True)
        self.wine.key("shift+Tab", "shift+Tab", "space")
        self.assertEqual(self.wine.read(34), DEFAULT_FRAME)
        self.assertEqual(line(self.wine.slave), eight_n_one(getattr(termios, "B%d" % RATES[0])))
        self.wine.key("Return")  # Transmit has the focus: Enter presses it
        self.assertEqual(self.wine.read(34), DEFAULT_FRAME)
        self.assertIsNone(self.proc.poll())
        self.wine.key("Escape")
        self.ends_with_status_0(self.proc)

    def test_tab_visits_the_tab_stops_and_the_checked_radio_button(self):
        self.assertEqual(self.focus(), 1)  # Exit: the first tab stop
        for want in (1000, 1001, 1009, 1011, 1):  # callsign, COM1, Transmit, rate list, Exit again
            self.wine.key("Tab")
            self.assertEqual(self.focus(), want)
        self.wine.key("Tab", "Tab", "Tab", "space")
        self.assertEqual(self.wine.read(34), DEFAULT_FRAME)

    def test_each_list_entry_gives_its_rate_at_8n1(self):
        self.wine.key("shift+Tab", "shift+Tab")  # Transmit
        # Each entry differs from the one before, so every rate is set by its own press.
        for index in [*range(1, len(RATES)), 0]:
            rate = getattr(termios, "B%d" % RATES[index])
            with self.subTest(index=index):
                set_line(self.wine.slave, termios.B300, termios.CS7, True, True)
                # F4 drops the list; Up to its top (Home would move the caret in the combo box's
                # text); Enter takes the highlighted entry and only closes the list.
                self.wine.key("Tab", "F4", *["Up"] * (len(RATES) - 1), *["Down"] * index, "Return", "shift+Tab", "space")
                self.assertEqual(self.wine.read(34), DEFAULT_FRAME)
                self.assertEqual(line(self.wine.slave), eight_n_one(rate))
        self.assertIsNone(self.proc.poll())

    def test_typed_rate_text_keeps_the_ports_rate(self):
        set_line(self.wine.slave, termios.B4800, termios.CS7, True, True)
        self.wine.key("shift+Tab")  # the rate list, its text selected
        self.wine.type("19200")
        self.wine.key("shift+Tab", "space")
        self.assertEqual(self.wine.read(34), DEFAULT_FRAME)
        self.assertEqual(line(self.wine.slave), eight_n_one(termios.B4800))

    def test_backtick_callsign_goes_out_transposed_as_one_frame(self):
        self.wine.key("Tab", "grave", "Tab", "Tab", "space")  # callsign box, COM1, Transmit
        self.assertEqual(self.wine.read(35), BACKTICK_FRAME)

    def test_line_held_by_xoff_does_not_hold_the_window(self):
        attrs = termios.tcgetattr(self.wine.slave)
        attrs[0] |= termios.IXON
        termios.tcsetattr(self.wine.slave, termios.TCSANOW, attrs)
        os.write(self.wine.master, b"\x13")  # XOFF: the line stops taking output
        self.wine.key("shift+Tab", "shift+Tab", "space")
        self.wine.key("Escape")  # answered once the bounded write has given up
        self.ends_with_status_0(self.proc)
        os.write(self.wine.master, b"\x11")  # XON: what was left of the frame was discarded
        self.assertEqual(self.wine.read(1, timeout=1.0), b"")

    def test_enter_escape_and_close_end_with_status_0(self):
        # On Exit, in the callsign box, in the closed rate list; Close on the system menu.
        routes = (("Return",), ("Escape",), ("Tab", "Return"), ("shift+Tab", "Return"), ("shift+Tab", "Escape"),
                  ("alt+space", "c"))
        for number, keys in enumerate(routes):
            with self.subTest(keys=keys):
                proc = self.proc if number == 0 else self.start()
                self.wine.key(*keys)
                self.ends_with_status_0(proc)
        self.assertEqual(self.wine.read(1, timeout=0.5), b"")


class PortByArrows(Dialog):
    slot = 3

    def test_arrow_keys_check_the_port_they_reach(self):
        self.wine.key("Tab", "Tab", "Down", "Down")  # COM1, then down to COM3
        self.assertEqual(self.focus(), 1003)
        self.wine.key("Tab", "space")  # Transmit
        self.assertEqual(self.wine.read(34), DEFAULT_FRAME)


class PortTipsByKeyboard(Dialog):
    """The tip of a port button follows the keyboard focus: a tracking tip just below the
    focused button, with the text its hover tip has, gone when the focus leaves the port
    buttons; and the same text is set as the button's accessible description. Wine 8 has
    the annotation service but answers SetHwndPropStr with E_NOTIMPL and builds no
    accessible object for a button (oleacc: "unhandled window class"), so what a screen
    reader would read cannot be read back here; Wine's own trace of the call (its fixme
    channel of oleacc) shows what was set, on which control, as which property."""

    DESCRIPTION = "{4d48dfe4-bd3f-491f-a648-492d6f20c588}"  # PROPID_ACC_DESCRIPTION

    def start(self):
        self.log = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(self.log.close)
        proc = self.wine.start(self.program, log=self.log, debug="fixme+oleacc")
        self.assertIsNotNone(self.wine.shown(MAIN), "the main dialog did not show")
        self.wine.desktop.run("xdotool", "mousemove", "--sync", "0", "0")  # no tip of the mouse's
        return proc

    def described(self, control):
        """The focus and the shown tips, once `control` has the focus."""
        end = time.time() + 60
        while (got := self.wine.probe("described", MAIN)) and int(got["id"]) != control and time.time() < end:
            pass
        self.assertIsNotNone(got, "the dialog's thread did not answer")
        self.assertEqual(int(got["id"]), control)
        got["tips"] = [line[4:].split(" ", 4) for line in got["lines"].splitlines() if line.startswith("tip=")]
        return got

    def descriptions(self, count):
        """The descriptions set so far, as (control, text), once there are `count` of them."""
        pattern = re.compile(r'AccPropServices_SetHwndPropStr \((\w+) (\d+) (\d+) (\{[-0-9a-f]+\}) L"(.*)"\)$')
        end = time.time() + 60
        while True:
            self.log.seek(0)
            found = [m.groups() for m in map(pattern.search, self.log.read().splitlines()) if m]
            if len(found) >= count or time.time() > end:
                break
            time.sleep(0.1)
        # On the control's client object itself (OBJID_CLIENT is -4), as its description.
        self.assertEqual({(int(i) & 0xFFFFFFFF, int(c), g) for _, i, c, g, _ in found}, {(0xFFFFFFFC, 0, self.DESCRIPTION)})
        return [(int(h, 16), text) for h, _, _, _, text in found]

    def test_the_focused_port_buttons_tip_shows_at_it_and_is_its_description(self):
        self.wine.key("Tab", "Tab")  # COM1
        seen = []
        for control, keys in ((1001, ()), (1002, ("Down",)), (1003, ("Down",)), (1002, ("Up",))):
            with self.subTest(control=control):
                if keys:
                    self.wine.key(*keys)
                got = self.described(control)
                self.assertEqual(len(got["tips"]), 1, got["lines"])
                frame, inner, widest, needs, text = got["tips"][0]
                slot = "COM%d" % (control - 1000)
                self.assertRegex(text, "^%s: a serial port Device Manager does not list, " % slot)
                left, top, _, _ = (int(v) for v in frame.split(","))
                button = [int(v) for v in got["rect"].split(",")]
                # Just below the button (Wine puts a tracking tip a pixel off where it is told).
                self.assertLessEqual(max(abs(left - button[0]), abs(top - (button[3] + 2))), NEAR, (frame, button))
                # Broken into lines at 200 of the dialog's units, and every line whole.
                self.assertLessEqual(abs(int(widest) - 2 * int(got["units"])), 1)
                need_w, need_h = (int(v) for v in needs.split(","))
                have_w, have_h = (int(v) for v in inner.split(","))
                self.assertLessEqual(need_w, have_w)
                self.assertLessEqual(need_h, have_h)
                seen.append((int(got["hwnd"]), text))
        self.assertEqual(self.descriptions(len(seen))[-len(seen):], seen)
        # Leaving the port buttons hides the tip; Transmit's own tip is not the focus's.
        self.wine.key("Tab")
        self.assertEqual(self.described(1009)["tips"], [])

    def test_a_dpi_change_left_to_the_program_widens_the_tips_with_the_dialogs_font(self):
        self.wine.key("Tab", "Tab")  # COM1
        widest = int(self.described(1001)["tips"][0][2])
        self.wine.key("Tab")  # Transmit: the tip goes
        self.assertEqual(self.described(1009)["tips"], [])
        frame = tuple(int(v) for v in self.wine.probe("window", MAIN)["rect"].split(","))
        suggested = (40, 30, 40 + 2 * (frame[2] - frame[0]), 30 + 2 * (frame[3] - frame[1]))
        self.assertIsNotNone(self.wine.probe("dpi", MAIN, "192", "%d,%d,%d,%d" % suggested, "1"))
        self.wine.key("shift+Tab")  # COM1 again
        got = self.described(1001)
        self.assertEqual(len(got["tips"]), 1, got["lines"])
        # Twice as wide as at 96 DPI, within what rounding the font's height leaves.
        self.assertLessEqual(abs(int(got["tips"][0][2]) - 2 * widest), widest // 10, (widest, got["tips"][0]))
        need_w, need_h = (int(v) for v in got["tips"][0][3].split(","))
        have_w, have_h = (int(v) for v in got["tips"][0][1].split(","))
        self.assertLessEqual(need_w, have_w)
        self.assertLessEqual(need_h, have_h)


class Window(Dialog):
    def test_window_icon_is_the_programs(self):
        # Wine hands the window's big icon to the X server; without one of the program's
        # own it would be Wine's default icon. LoadIcon takes the 32x32 image deepest
        # within the display's 24 bits.
        wid = self.wine.desktop.run("xdotool", "search", "--onlyvisible", "--name", "^%s$" % MAIN).split()[0]
        out = self.wine.desktop.run("xprop", "-id", wid, "-notype", "-f", "_NET_WM_ICON", "32c", " $0+",
                                    "_NET_WM_ICON")
        values = [int(v) for v in out.split(" ", 1)[1].split(",")]
        self.assertEqual(values[:2], [32, 32])
        ico = os.path.join(os.path.dirname(__file__), "..", "..", "resources", "Ostrel.ico")
        self.assertEqual(values[2:2 + 32 * 32], icon_image(ico, 32, 24))


    def test_a_dpi_change_left_to_the_program_takes_the_suggested_frame_and_scales_the_controls(self):
        # Windows 8.1 and Windows 10 before 1703 (per-monitor v1) move a window to a monitor
        # of another DPI by WM_DPICHANGED alone, with the frame they suggest. Wine sends no
        # WM_DPICHANGED: the probe sends it from the dialog's own thread, as Windows does.
        def mul_div(a, b, c):  # Windows' MulDiv: rounded half away from zero
            return int(math.copysign(math.floor(abs(a) * b / c + 0.5), a))

        def layout(text):
            frame = tuple(int(v) for v in text.split("frame=")[1].split()[0].split(","))
            children = [(int(i), tuple(int(v) for v in place.split(",")), int(font))
                        for i, place, font in (line[6:].split() for line in text.splitlines() if line.startswith("child="))]
            return frame, children

        frame = tuple(int(v) for v in self.wine.probe("window", MAIN)["rect"].split(","))
        fonts, current = None, 96
        for dpi in (144, 192, 96):
            with self.subTest(dpi=dpi):
                suggested = (40, 30, 40 + mul_div(frame[2] - frame[0], dpi, 96), 30 + mul_div(frame[3] - frame[1], dpi, 96))
                shown = self.wine.probe("dpi", MAIN, str(dpi), "%d,%d,%d,%d" % suggested, "1")
                self.assertIsNotNone(shown)
                self.assertEqual(shown["set"], "1")  # the dialog's thread is per-monitor v1 meanwhile
                before, after = shown["lines"].split("after\n")
                (_, was), (now_frame, now) = layout(before), layout(after)
                fonts = fonts or [font for _, _, font in was]  # at 96 DPI
                self.assertEqual(now_frame, suggested)
                self.assertEqual([c[0] for c in now], [c[0] for c in was])
                for (_, place, _), (_, new, _) in zip(was, now):
                    # Left, top and width scaled (a combo box's closed height follows its font).
                    self.assertEqual(new[:2], (mul_div(place[0], dpi, current), mul_div(place[1], dpi, current)))
                    self.assertLessEqual(abs((new[2] - new[0]) - mul_div(place[2] - place[0], dpi, current)), 1)
                # Each font scaled from its height at 96 DPI: no drift from change to change.
                self.assertEqual([font for _, _, font in now], [mul_div(font, dpi, 96) for font in fonts])
                self.assertLess(fonts[0], 0)
                current = dpi
        # Back at 96 DPI it works as before.
        self.wine.key("shift+Tab", "shift+Tab", "space")
        self.assertEqual(self.wine.read(34), DEFAULT_FRAME)


class SystemMenu(Dialog):
    def open_about(self):
        self.wine.key("alt+space")
        menu = self.wine.probe("menu", MAIN)
        self.assertIsNotNone(menu, "no menu opened")
        # From the first item up to the last. (The A key would not do: Wine's system menu
        # has an "&About Wine" of its own, so A only highlights the first of the two.)
        self.wine.key("Up", "Return")
        self.assertIsNotNone(self.wine.probe("window", ABOUT), "the About box did not open")
        return menu

    def test_system_menu_ends_with_about_after_a_separator(self):
        menu = self.open_about()
        self.assertEqual(menu["system"], "1")  # the menu shown is the window's system menu
        items = menu["lines"].splitlines()[1:]
        self.assertEqual(items[-2:], ["separator", "item=16 &About Ostrel..."])
        self.assertIn("item=61536 &Close\tAlt+F4", items)

    def test_about_is_modal_and_closes_with_escape_enter_and_ok(self):
        for close in ("Escape", "Return", "OK"):
            with self.subTest(close=close):
                self.open_about()
                about = self.wine.probe("window", ABOUT)
                self.assertEqual(about["owner"], MAIN)
                self.assertEqual(self.wine.probe("window", MAIN)["enabled"], "0")
                if close == "OK":
                    ok = self.wine.probe("button", ABOUT, "OK")
                    self.wine.click(ok["x"], ok["y"])
                else:
                    self.wine.key(close)
                self.assertIsNotNone(self.wine.probe("gone", ABOUT))
                self.assertEqual(self.wine.probe("window", MAIN)["enabled"], "1")
        self.assertIsNone(self.proc.poll())
        self.wine.key("shift+Tab", "shift+Tab", "space")
        self.assertEqual(self.wine.read(34), DEFAULT_FRAME)


if __name__ == "__main__":
    unittest.main(verbosity=2)
