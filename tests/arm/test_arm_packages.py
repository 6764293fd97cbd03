#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Raspberry Pi packages as a user gets them: cross-built in the build root
(buildroot.py) into OSTREL_ARM_BUILD/<arch>, their control fields, and the program
unpacked from each package run under qemu-user (no binfmt registered), with the build
root's arm64 or armhf libraries as its root, on Xvfb: its window shows, and a press on a
tcp: slot delivers the frame to a peer on the loopback.

qemu-user maps the program's file names into the root for most calls but not for
faccessat, which Qt uses to find its plugin folder, so QT_PLUGIN_PATH names the root's
plugin folder as the host sees it."""
import contextlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import unittest.mock

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import buildroot  # noqa: E402
from desktop import DEFAULT_FRAME, Desktop, TcpTnc, start_ostrel  # noqa: E402

# Each architecture: its user-mode emulator and what `file` says of its programs.
ARCHES = {"arm64": ("qemu-aarch64-static", "ELF 64-bit LSB pie executable, ARM aarch64"),
          "armhf": ("qemu-arm-static", "ELF 32-bit LSB pie executable, ARM, EABI5")}
LIBRARIES = ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libqt6dbus6", "libc6", "libstdc++6")


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], check=True, capture_output=True, text=True).stdout.strip()


class ArmPackages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("the build root needs root (chroot)")
        for tool, _ in ARCHES.values():
            if not shutil.which(tool):
                raise SystemExit("missing %s: run scripts/deps.sh test" % tool)
        out = os.environ.get("OSTREL_ARM_BUILD") or cls.enterClassContext(tempfile.TemporaryDirectory())
        cls.debs = {arch: buildroot.deb(arch, os.path.join(out, arch)) for arch in ARCHES}
        cls.root = cls.enterClassContext(buildroot.shared())
        cls.unpacked = {}
        for arch, deb in cls.debs.items():
            cls.unpacked[arch] = cls.enterClassContext(tempfile.TemporaryDirectory(prefix="ostrel-%s-" % arch))
            subprocess.run(["dpkg-deb", "-x", deb, cls.unpacked[arch]], check=True)

    def test_architecture_and_depends_are_the_packages_own(self):
        for arch, deb in self.debs.items():
            with self.subTest(arch=arch):
                self.assertEqual(field(deb, "Architecture"), arch)
                program = os.path.join(self.unpacked[arch], "usr/bin/ostrel")
                self.assertIn(ARCHES[arch][1], subprocess.run(["file", "-b", program], capture_output=True,
                                                              text=True, check=True).stdout)
                depends = {d.split()[0] for d in field(deb, "Depends").split(", ")}
                self.assertLessEqual({"fonts-liberation", *LIBRARIES}, depends)
                # dpkg-shlibdeps named them from this architecture's packages: each is
                # installed in the build root for it.
                for package in depends - {"fonts-liberation"}:
                    status = subprocess.run(["dpkg-query", "--admindir", os.path.join(self.root, "var/lib/dpkg"),
                                             "-W", "-f=${Status}", "%s:%s" % (package, arch)],
                                            capture_output=True, text=True).stdout
                    self.assertEqual(status, "install ok installed", package)

    def test_packaged_program_starts_and_a_press_on_a_tcp_slot_sends_the_frame(self):
        for arch, (qemu, _) in ARCHES.items():
            with self.subTest(arch=arch), contextlib.ExitStack() as stack:
                peer = TcpTnc()
                stack.callback(peer.close)
                ports = stack.enter_context(tempfile.TemporaryDirectory(prefix="ostrel-ports-"))
                os.symlink("tcp:127.0.0.1:%d" % peer.port, os.path.join(ports, "COM1"))
                triplet = buildroot.ARCHES[arch]
                with unittest.mock.patch.dict(os.environ, {
                        "OSTREL_WRAPPER": "%s -L %s" % (qemu, self.root),
                        "QT_PLUGIN_PATH": os.path.join(self.root, "usr/lib", triplet, "qt6/plugins")}):
                    desktop = stack.enter_context(Desktop())
                    proc = start_ostrel(desktop, os.path.join(self.unpacked[arch], "usr/bin/ostrel"), ports,
                                        stderr=subprocess.PIPE, text=True)
                stack.callback(proc.__exit__, None, None, None)  # closes its pipe, waits for it
                stack.callback(lambda: proc.poll() is None and proc.kill())
                desktop.window("KISS Mode Ostrel")
                desktop.key("Tab", "Tab", "Tab", "space")  # the callsign box, the checked port, Transmit
                self.assertTrue(peer.wait(1), "no connection from the press")
                self.assertEqual(peer.received, [DEFAULT_FRAME])
                desktop.key("Escape")
                self.assertEqual(proc.wait(timeout=120), 0, proc.stderr.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
