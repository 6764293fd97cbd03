#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""End to end under a real window manager (openbox; OSTREL_WM names another): the frame,
the placement, the modal About box and its focus, the program's menu keys and the title
bar's close button."""
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import DEFAULT_FRAME, Desktop, OstrelOnDesktop  # noqa: E402

NEAR = 3  # pixels: a centre off by more is a frame left out of the sum
WM = os.environ.get("OSTREL_WM", "openbox")


def centre(rect):
    x, y, w, h = rect
    return x + w / 2, y + h / 2


class WindowManager(OstrelOnDesktop):
    WM = WM

    def transmits(self):
        self.desktop.key("shift+Tab", "shift+Tab", "space")
        self.assertEqual(self.line.read(34), DEFAULT_FRAME)

    def assertNear(self, a, b):
        self.assertLessEqual(max(abs(a[0] - b[0]), abs(a[1] - b[1])), NEAR, "%s is not %s" % (a, b))

    def test_main_dialog_is_a_fixed_titled_centred_window(self):
        d = self.desktop
        self.assertIn('"KISS Mode Ostrel"', d.prop(self.wid, "_NET_WM_NAME"))
        self.assertIn('"ostrel"', d.prop(self.wid, "WM_CLASS"))  # as the desktop entry is named
        icon = d.prop(self.wid, "_NET_WM_ICON")
        for size in (16, 32, 48):
            self.assertIn("Icon (%d x %d)" % (size, size), icon)
        hints = d.prop(self.wid, "WM_NORMAL_HINTS")
        minimum = re.search(r"minimum size: (\d+) by (\d+)", hints).groups()
        maximum = re.search(r"maximum size: (\d+) by (\d+)", hints).groups()
        self.assertEqual(minimum, maximum)
        x, y, w, h = d.frame(self.wid)
        self.assertGreater(h, int(minimum[1]))  # framed, with a title bar
        self.assertNear(centre((x, y, w, h)), (Desktop.SCREEN[0] / 2, Desktop.SCREEN[1] / 2))
        self.transmits()

    def test_menu_keys_and_right_click_open_a_modal_about_box_centred_on_the_dialog(self):
        d = self.desktop
        x, y, w, h = d.frame(self.wid)
        openers = [lambda: d.key("shift+F10"), lambda: d.key("Menu"),
                   # on the dialog's own face, left of the callsign label, outside every control
                   lambda: d.run("xdotool", "mousemove", "--window", self.wid, "8", "8", "click", "3")]
        for number, open_menu in enumerate(openers):
            with self.subTest(opener=number):
                open_menu()
                self.assertTrue(d.wait_windows(self.proc.pid, 2))  # the menu is up
                d.key("a")
                about = d.run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^About Ostrel$").split()[0]
                self.assertTrue(d.until(lambda: d.active() == about))
                self.assertNear(centre(d.frame(about)), centre(d.frame(self.wid)))
                self.assertIn("_NET_WM_STATE_MODAL", d.prop(about, "_NET_WM_STATE"))
                self.assertEqual(int(d.prop(about, "WM_TRANSIENT_FOR").split("#")[1], 16), int(self.wid))
                # A click on the main dialog, below the box: the box keeps the focus and takes Enter.
                d.run("xdotool", "mousemove", "--sync", str(x + 40), str(y + h - 20), "click", "1")
                time.sleep(0.5)  # the window manager has taken the click and activated what it activates
                self.assertTrue(d.until(lambda: d.active() == about))
                d.key("Return")
                self.assertTrue(d.gone(about))
                self.assertTrue(d.until(lambda: d.active() == self.wid))
                self.assertIsNone(self.proc.poll())
        self.transmits()

    def test_close_button_of_the_title_bar_ends_with_status_0(self):
        x, y, w, h = self.desktop.frame(self.wid)
        top = int(self.desktop.prop(self.wid, "_NET_FRAME_EXTENTS").split("=")[1].split(",")[2])
        self.transmits()
        # Openbox draws the close button at the right end of the title bar.
        self.desktop.run("xdotool", "mousemove", "--sync", str(x + w - 12), str(y + top // 2), "click", "1")
        self.assertEqual(self.proc.wait(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
