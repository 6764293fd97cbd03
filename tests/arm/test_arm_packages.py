#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""One Debian release's packages as a user gets them: built in that release's build root
(buildroot.py; OSTREL_DEB_RELEASE names the release, bookworm by default) into
OSTREL_ARM_BUILD/<release>/<arch> against its own Qt, the amd64 package natively and the
Raspberry Pi packages cross-built; their control fields, and the program unpacked from
each package run with the root's libraries on Xvfb: its window shows, and a press on a
tcp: slot delivers the frame to a peer on the loopback. The ARM programs run under
qemu-user (no binfmt registered) with the root as their root; the amd64 one under the
root's own dynamic loader, with the root's library folders.

For a release that is not this machine's own, the suites that tell whether the program
works with that release's Qt run there too: the dialog suite, built against the root's Qt
on the amd64 package's own objects and run in the root, and the desktop ring (tests/e2e/test_desktop.py) with the packaged
amd64 program.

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

sys.path.insert(0, os.path.join(HERE, "..", "package"))
from test_package import codename, lintian_errors_and_warnings  # noqa: E402

RELEASE = os.environ.get("OSTREL_DEB_RELEASE", buildroot.DEFAULT)
TAG = buildroot.RELEASES[RELEASE][0]
# Each architecture: its user-mode emulator (none for amd64) and what `file` says of its programs.
ARCHES = {"amd64": (None, "ELF 64-bit LSB pie executable, x86-64"),
          "arm64": ("qemu-aarch64-static", "ELF 64-bit LSB pie executable, ARM aarch64"),
          "armhf": ("qemu-arm-static", "ELF 32-bit LSB pie executable, ARM, EABI5")}
# The libraries each package depends on, by the release's names: Debian 13 renamed Qt's
# core library with the move of 32-bit systems to a 64-bit time_t (on armhf the old name is
# gone, so a Debian 12 armhf package cannot be installed there).
QT = ("libqt6widgets6", "libqt6gui6", "libqt6dbus6", "libc6", "libstdc++6")
LIBRARIES = {"bookworm": (*QT, "libqt6core6"), "trixie": (*QT, "libqt6core6t64")}


def field(deb, name):
    return subprocess.run(["dpkg-deb", "-f", deb, name], check=True, capture_output=True, text=True).stdout.strip()


def wrapper(arch, root):
    """How the program of arch runs with the root's libraries."""
    qemu, _ = ARCHES[arch]
    if qemu:
        return "%s -L %s" % (qemu, root)
    libs = ":".join(os.path.join(root, d, buildroot.TRIPLETS[arch]) for d in ("usr/lib", "lib"))
    return "%s --library-path %s" % (os.path.join(root, "usr/lib64/ld-linux-x86-64.so.2"), libs)


class ArmPackages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise unittest.SkipTest("the build root needs root (chroot)")
        for tool, _ in ARCHES.values():
            if tool and not shutil.which(tool):
                raise SystemExit("missing %s: run scripts/deps.sh test" % tool)
        out = os.environ.get("OSTREL_ARM_BUILD") or cls.enterClassContext(tempfile.TemporaryDirectory())
        cls.out = os.path.join(out, RELEASE)
        cls.debs = {arch: buildroot.deb(arch, os.path.join(cls.out, arch), release=RELEASE) for arch in ARCHES}
        cls.root = cls.enterClassContext(buildroot.shared(release=RELEASE))
        cls.unpacked = {}
        for arch, deb in cls.debs.items():
            cls.unpacked[arch] = cls.enterClassContext(tempfile.TemporaryDirectory(prefix="ostrel-%s-" % arch))
            subprocess.run(["dpkg-deb", "-x", deb, cls.unpacked[arch]], check=True)

    def test_architecture_version_and_depends_are_the_packages_own(self):
        for arch, deb in self.debs.items():
            with self.subTest(arch=arch):
                self.assertEqual(os.path.basename(deb), "ostrel_1.0.0.1+%s_%s.deb" % (TAG, arch))
                self.assertEqual(field(deb, "Version"), "1.0.0.1+" + TAG)
                self.assertEqual(field(deb, "Architecture"), arch)
                program = os.path.join(self.unpacked[arch], "usr/bin/ostrel")
                self.assertIn(ARCHES[arch][1], subprocess.run(["file", "-b", program], capture_output=True,
                                                              text=True, check=True).stdout)
                depends = {d.split()[0] for d in field(deb, "Depends").split(", ")}
                self.assertLessEqual({"fonts-liberation", *LIBRARIES[RELEASE]}, depends)
                # dpkg-shlibdeps named them from this architecture's packages: each is
                # installed in the build root for it.
                for package in depends - {"fonts-liberation"}:
                    status = subprocess.run(["dpkg-query", "--admindir", os.path.join(self.root, "var/lib/dpkg"),
                                             "-W", "-f=${Status}", "%s:%s" % (package, arch)],
                                            capture_output=True, text=True).stdout
                    self.assertEqual(status, "install ok installed", package)

    def test_a_distributors_maintainer_reaches_every_package(self):
        maintainer = "Ada Packager <ada@example.org>"
        for arch in ARCHES:
            with self.subTest(arch=arch):
                # The build folder again, configured with the maintainer: only the package is made anew.
                again = os.path.join(self.out, arch + "-maintainer")
                shutil.rmtree(again, ignore_errors=True)
                shutil.copytree(os.path.join(self.out, arch), again, symlinks=True)
                with unittest.mock.patch.dict(os.environ, {"OSTREL_MAINTAINER": maintainer}):
                    deb = buildroot.deb(arch, again, release=RELEASE)
                self.assertEqual(field(deb, "Maintainer"), maintainer)
                self.assertEqual(field(self.debs[arch], "Maintainer"), "The Ostrel developers")
                # And the next build of that folder without it has the default again.
                self.assertEqual(field(buildroot.deb(arch, again, release=RELEASE), "Maintainer"), "The Ostrel developers")

    def test_programs_are_hardened_as_debian_hardens_its_own(self):
        # lintian at its most pedantic: relocations bound at start, fortified functions.
        for arch, deb in self.debs.items():
            with self.subTest(arch=arch):
                self.assertEqual([l for l in lintian_errors_and_warnings(deb, pedantic=True) if "hardening" in l], [])

    def test_packaged_program_starts_and_a_press_on_a_tcp_slot_sends_the_frame(self):
        for arch in ARCHES:
            with self.subTest(arch=arch), contextlib.ExitStack() as stack:
                peer = TcpTnc()
                stack.callback(peer.close)
                ports = stack.enter_context(tempfile.TemporaryDirectory(prefix="ostrel-ports-"))
                os.symlink("tcp:127.0.0.1:%d" % peer.port, os.path.join(ports, "COM1"))
                triplet = buildroot.TRIPLETS[arch]
                with unittest.mock.patch.dict(os.environ, {
                        "OSTREL_WRAPPER": wrapper(arch, self.root),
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


    @unittest.skipIf(RELEASE == codename(), "this machine's own release: the suites run here as they are")
    def test_dialog_suite_passes_with_the_releases_qt(self):
        out = buildroot.dialog_suite(os.path.join(self.out, "dialogs"), os.path.join(self.out, "amd64"), release=RELEASE)
        self.assertRegex(out, r"Totals: \d+ passed, 0 failed")

    @unittest.skipIf(RELEASE == codename(), "this machine's own release: the suites run here as they are")
    def test_desktop_ring_passes_with_the_packaged_program(self):
        r = subprocess.run([sys.executable, os.path.join(HERE, "..", "e2e", "test_desktop.py")], capture_output=True,
                           text=True, stdin=subprocess.DEVNULL,
                           env=dict(os.environ, OSTREL_BINARY=os.path.join(self.unpacked["amd64"], "usr/bin/ostrel"),
                                    OSTREL_WRAPPER=wrapper("amd64", self.root),
                                    QT_PLUGIN_PATH=os.path.join(self.root, "usr/lib/x86_64-linux-gnu/qt6/plugins")))
        self.assertEqual(r.returncode, 0, r.stderr[-4000:])
        self.assertRegex(r.stderr, r"Ran [1-9]\d* tests")


if __name__ == "__main__":
    unittest.main(verbosity=2)
