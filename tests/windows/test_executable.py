#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Ostrel.exe of one architecture read back as a PE file (Debian's python3-pefile): its
machine, what it imports, its manifest, version record, icon and dialog templates, as
Windows itself reads them; and the installer, a 32-bit program."""
import os
import struct
import sys
import unittest
import xml.etree.ElementTree as ET

import pefile

sys.path.insert(0, os.path.dirname(__file__))
from wine import X64, windows_file  # noqa: E402
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources"))
from rates import RATES  # noqa: E402

WS_POPUP, WS_CHILD, WS_VISIBLE, WS_CAPTION = 0x80000000, 0x40000000, 0x10000000, 0x00C00000
WS_BORDER, WS_SYSMENU, WS_VSCROLL, WS_GROUP, WS_TABSTOP = 0x00800000, 0x00080000, 0x00200000, 0x00020000, 0x00010000
DS_MODALFRAME, DS_SETFONT, DS_FIXEDSYS, WS_EX_APPWINDOW = 0x80, 0x40, 0x08, 0x00040000
BS_PUSHBUTTON, BS_DEFPUSHBUTTON, BS_GROUPBOX, BS_AUTORADIOBUTTON = 0, 1, 7, 9
ES_AUTOHSCROLL, SS_LEFT, SS_ICON, SS_NOPREFIX, CBS_DROPDOWN, CBS_SORT = 0x80, 0, 3, 0x80, 2, 0x100
CHILD = WS_CHILD | WS_VISIBLE
RT_ICON, RT_DIALOG, RT_STRING, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST, RT_DLGINIT = 3, 5, 6, 14, 16, 24, 240
CLASSES = {0x80: "Button", 0x81: "Edit", 0x82: "Static", 0x85: "ComboBox"}

MACHINE = pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64" if X64 else "IMAGE_FILE_MACHINE_I386"]
# Vista, 7, 8, 8.1, and 10 and 11
SUPPORTED_OS = {"{e2011457-1546-43c5-a5fe-008deee3d3f0}", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}
NS = {"asm1": "urn:schemas-microsoft-com:asm.v1", "asm3": "urn:schemas-microsoft-com:asm.v3",
      "ws2005": "http://schemas.microsoft.com/SMI/2005/WindowsSettings",
      "ws2016": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
      "compat": "urn:schemas-microsoft-com:compatibility.v1"}

# What a Windows installation has; the executable must bring everything else inside it.
SYSTEM_DLLS = {"KERNEL32.DLL", "USER32.DLL", "GDI32.DLL", "COMCTL32.DLL", "ADVAPI32.DLL", "MSVCRT.DLL", "SETUPAPI.DLL",
               "WS2_32.DLL"}

MAIN = {
    "style": WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    "exstyle": WS_EX_APPWINDOW, "rect": (0, 0, 196, 157), "caption": "KISS Mode Ostrel",
    "font": (11, 400, 0, 0, "Microsoft Sans Serif"),  # points, weight, italic, ANSI_CHARSET, face
    "items": [
        ("Button", 1, "Exit", (139, 134, 50, 16), BS_DEFPUSHBUTTON | WS_TABSTOP),
        ("Edit", 1000, "", (54, 24, 39, 12), ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP),
        ("Static", -1, "Callsign:", (22, 25, 26, 8), SS_LEFT | WS_GROUP),
        ("Button", 1001, "COM1", (30, 52, 36, 10), BS_AUTORADIOBUTTON | WS_GROUP),
        ("Button", 1002, "COM2", (30, 68, 36, 10), BS_AUTORADIOBUTTON),
        ("Button", 1003, "COM3", (30, 83, 36, 10), BS_AUTORADIOBUTTON),
        ("Button", 1004, "COM4", (30, 98, 36, 10), BS_AUTORADIOBUTTON),
        ("Button", 1005, "COM5", (74, 52, 36, 10), BS_AUTORADIOBUTTON),
        ("Button", 1006, "COM6", (74, 68, 36, 10), BS_AUTORADIOBUTTON),
        ("Button", 1007, "COM7", (74, 83, 36, 10), BS_AUTORADIOBUTTON),
        ("Button", 1008, "COM8", (74, 98, 36, 10), BS_AUTORADIOBUTTON),
        ("Button", -1, "Port", (20, 42, 92, 75), BS_GROUPBOX),
        ("Button", 1009, "Transmit", (40, 129, 50, 14), BS_PUSHBUTTON | WS_TABSTOP),
        ("ComboBox", 1011, "", (129, 53, 48, 64), CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP),
        ("Static", -1, "Baud Rate", (131, 42, 32, 8), SS_LEFT | WS_GROUP),
    ],
}
ABOUT = {
    "style": WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS,
    "exstyle": 0, "rect": (0, 0, 235, 55), "caption": "About Ostrel",
    "font": (8, 400, 0, 1, "MS Shell Dlg"),  # DEFAULT_CHARSET
    "items": [
        ("Static", -1, 128, (11, 17, 20, 20), SS_ICON),  # the icon IDI_APP, by number
        ("Static", -1, "Ostrel Version 1.0", (40, 10, 119, 8), SS_LEFT | SS_NOPREFIX | WS_GROUP),
        ("Static", -1, None, (40, 25, 119, 8), SS_LEFT | WS_GROUP),  # the notice: its wording is ours
        ("Button", 1, "OK", (178, 7, 50, 16), BS_DEFPUSHBUTTON | WS_GROUP | WS_TABSTOP),
    ],
}


class Reader:
    """Reads a resource's fields in order, as the dialog manager does."""

    def __init__(self, data):
        self.data, self.at = data, 0

    def take(self, fmt):
        values = struct.unpack_from("<" + fmt, self.data, self.at)
        self.at += struct.calcsize("<" + fmt)
        return values if len(values) > 1 else values[0]

    def text(self):
        end = self.at
        while self.data[end:end + 2] != b"\0\0":
            end += 2
        value = self.data[self.at:end].decode("utf-16-le")
        self.at = end + 2
        return value

    def name_or_number(self):
        first = self.take("H")
        if first == 0xFFFF:
            return self.take("H")
        if first == 0:
            return ""
        self.at -= 2
        return self.text()

    def skip(self, count):
        self.at += count

    def align(self):
        self.at = (self.at + 3) & ~3


def dialog(data):
    """An extended dialog template (DLGTEMPLATEEX and its DLGITEMTEMPLATEEX items)."""
    r = Reader(data)
    version, signature, _help, exstyle, style, count = r.take("HHIIIH")
    assert (version, signature) == (1, 0xFFFF), "not an extended dialog template"
    out = {"style": style, "exstyle": exstyle, "rect": r.take("hhhh")}
    menu, window_class = r.name_or_number(), r.name_or_number()
    assert (menu, window_class) == ("", ""), "a menu or a window class of its own"
    out["caption"] = r.text()
    points, weight, italic, charset = r.take("HHBB")
    out["font"] = (points, weight, italic, charset, r.text())
    out["items"] = []
    for _ in range(count):
        r.align()
        _help, item_exstyle, item_style = r.take("III")
        rect, ident = r.take("hhhh"), r.take("i")
        cls, text = r.name_or_number(), r.name_or_number()
        r.skip(r.take("H"))  # creation data
        assert item_exstyle == 0
        # A class by number or by name, in any case: windres writes names in capitals.
        out["items"].append((CLASSES.get(cls, cls).upper(), ident, text, rect, item_style))
    return out


class Executable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(windows_file("Ostrel.exe"))

    def resource(self, kind, ident, pe=None):
        pe = pe or self.pe
        for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if t.id == kind:
                for entry in t.directory.entries:
                    if entry.id == ident:
                        data = entry.directory.entries[0].data.struct
                        return pe.get_data(data.OffsetToData, data.Size)
        self.fail("no resource %d of type %d" % (ident, kind))

    def resource_ids(self, kind, pe=None):
        return [e.id for t in (pe or self.pe).DIRECTORY_ENTRY_RESOURCE.entries if t.id == kind
                for e in t.directory.entries]

    def test_a_windows_program_of_its_architecture_that_imports_only_system_dlls(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, MACHINE)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])
        imports = {entry.dll.decode().upper() for entry in self.pe.DIRECTORY_ENTRY_IMPORT}
        self.assertLessEqual(imports, SYSTEM_DLLS)
        self.assertIn("USER32.DLL", imports)
        # SETUPAPI, which brings in shell32 and the shell's libraries, is loaded only when a
        # tip first needs a port's friendly name.
        self.assertNotIn("SETUPAPI.DLL", imports)

    def test_the_console_companion_is_a_console_program_of_its_architecture(self):
        pe = pefile.PE(windows_file("Ostrel.com"))
        self.assertEqual(pe.FILE_HEADER.Machine, MACHINE)
        self.assertEqual(pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"])
        self.assertLessEqual({entry.dll.decode().upper() for entry in pe.DIRECTORY_ENTRY_IMPORT}, SYSTEM_DLLS)

    def test_manifest_names_the_architecture_per_monitor_dpi_and_every_windows_from_vista(self):
        (ident,) = self.resource_ids(RT_MANIFEST)
        self.assertEqual(ident, 1)  # CREATEPROCESS_MANIFEST_RESOURCE_ID
        root = ET.fromstring(self.resource(RT_MANIFEST, 1))
        identity = root.find("asm1:assemblyIdentity", NS)
        self.assertEqual(identity.get("processorArchitecture"), "amd64" if X64 else "x86")
        self.assertEqual(identity.get("version"), "1.0.0.1")
        settings = root.find("asm3:application/asm3:windowsSettings", NS)
        self.assertEqual(settings.find("ws2016:dpiAwareness", NS).text.split(",")[0].strip(), "PerMonitorV2")
        self.assertEqual(settings.find("ws2005:dpiAware", NS).text, "true/pm")  # what Vista to 8.1 read
        self.assertEqual({e.get("Id") for e in root.iterfind("compat:compatibility/compat:application/compat:supportedOS", NS)},
                         SUPPORTED_OS)

    def test_version_record(self):
        self.check_version(self.pe, {"InternalName": "Ostrel.exe", "OriginalFilename": "Ostrel.exe"})
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual(fixed.FileType, 0x1)  # VFT_APP
        self.assertEqual(fixed.FileOS, 0x4)  # VOS__WINDOWS32

    def test_installer_shows_the_programs_icon_and_version(self):
        setup = pefile.PE(windows_file("Ostrel-1.0.0.1-setup.exe", "x86"))
        self.assertEqual(setup.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"])  # starts on every Windows
        self.check_version(setup, {"ProductName": "Ostrel"})
        (group,) = self.resource_ids(RT_GROUP_ICON, setup)
        self.assertEqual(self.icon_images(setup, group), self.icon_images(self.pe, 128))

    def icon_images(self, pe, group):
        """The images of an icon group, in a fixed order."""
        r = Reader(self.resource(RT_GROUP_ICON, group, pe))
        r.take("HH")
        return sorted(self.resource(RT_ICON, r.take("BBBBHHIH")[-1], pe) for _ in range(r.take("H")))

    def check_version(self, pe, more):
        fixed = pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00010000, 0x00000001))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00010000, 0x00000001))
        strings = {k.decode(): v.decode() for info in pe.FileInfo[0] if info.Key == b"StringFileInfo"
                   for table in info.StringTable for k, v in table.entries.items()}
        for key, value in {"FileVersion": "1.0.0.1", "ProductVersion": "1.0.0.1", **more}.items():
            self.assertEqual(strings.get(key), value, key)

    def test_the_programs_icon_has_nine_images(self):
        self.assertEqual(self.resource_ids(RT_GROUP_ICON), [128])  # the only group: the executable's icon
        r = Reader(self.resource(RT_GROUP_ICON, 128))
        self.assertEqual(r.take("HH"), (0, 1))
        images = set()
        for _ in range(r.take("H")):
            width, height, _colours, _reserved, _planes, bits, size, ident = r.take("BBBBHHIH")
            image = self.resource(RT_ICON, ident)
            self.assertEqual(len(image), size)
            if image.startswith(b"\x89PNG"):
                self.fail("icon image %d is PNG" % ident)
            header_width, header_height, _, header_bits = struct.unpack_from("<iiHH", image, 4)
            self.assertEqual((header_width, header_height // 2, header_bits), (width, height, bits))
            images.add((width, bits))
        self.assertEqual(images, {(size, bits) for size in (48, 32, 16) for bits in (4, 8, 24)})

    def test_dialog_templates(self):
        for ident, want in ((102, MAIN), (100, ABOUT)):
            with self.subTest(dialog=ident):
                got = dialog(self.resource(RT_DIALOG, ident))
                items = want["items"]
                self.assertEqual({k: v for k, v in got.items() if k != "items"},
                                 {k: v for k, v in want.items() if k != "items"})
                self.assertEqual(len(got["items"]), len(items))
                for g, w in zip(got["items"], items):
                    w = (w[0].upper(),) + w[1:4] + (CHILD | w[4],)
                    if w[2] is None:
                        g, w = g[:2] + g[3:], w[:2] + w[3:]
                    self.assertEqual(g, w)

    def test_rate_list_entries_and_about_text_are_resources(self):
        r = Reader(self.resource(RT_DLGINIT, 102))
        entries = []
        while r.at < len(r.data) and (control := r.take("H")) != 0:
            message, length = r.take("HI")
            entries.append((control, message, r.data[r.at:r.at + length]))
            r.at += length
        width = len(str(max(RATES)))
        self.assertEqual(entries, [(1011, 0x0143, str(rate).rjust(width).encode() + b"\0") for rate in RATES])
        r = Reader(self.resource(RT_STRING, 101 // 16 + 1))  # strings come in blocks of sixteen
        for _ in range(101 % 16):
            r.skip(2 * r.take("H"))
        length = r.take("H")
        self.assertEqual(r.data[r.at:r.at + 2 * length].decode("utf-16-le"), "&About Ostrel...")


if __name__ == "__main__":
    unittest.main(verbosity=2)
