#!/usr/bin/env python3
"""Desktop integration: an optimised build installs its desktop entry, icons and
metainfo, both validators report nothing, and the .deb that CPack builds installs
here and starts under Xvfb."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from desktop import Desktop, Line, start_ostrel  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def read(path):
    with open(path) as f:
        return f.read()


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("cpack", "desktop-file-validate", "appstreamcli", "dpkg-shlibdeps"):
            if not shutil.which(tool):
                raise SystemExit("missing %s: run scripts/deps.sh test" % tool)
        cls.build = tempfile.mkdtemp(prefix="ostrel-pkg-")
        run("cmake", "-S", SOURCE, "-B", cls.build, "-DCMAKE_BUILD_TYPE=Release")
        run("cmake", "--build", cls.build, "-j", str(os.cpu_count() or 2), "--target", "ostrel")
        cls.stage = os.path.join(cls.build, "stage")
        run("cmake", "--install", cls.build, "--prefix", cls.stage)
        run("cpack", "-G", "DEB", cwd=cls.build)
        cls.deb = next(os.path.join(cls.build, f) for f in os.listdir(cls.build) if f.endswith(".deb"))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.build, ignore_errors=True)

    def test_install_lays_out_a_desktop_program(self):
        for path in ("bin/ostrel", "share/applications/ostrel.desktop",
                     "share/metainfo/org.ostrel.ostrel.metainfo.xml",
                     "share/icons/hicolor/16x16/apps/ostrel.png", "share/icons/hicolor/32x32/apps/ostrel.png",
                     "share/icons/hicolor/48x48/apps/ostrel.png"):
            self.assertTrue(os.path.exists(os.path.join(self.stage, path)), path)
        desktop = os.path.join(self.stage, "share/applications/ostrel.desktop")
        self.assertIn("HamRadio;", read(desktop))
        self.assertIn('version="1.0.0.1"', read(os.path.join(self.stage, "share/metainfo/org.ostrel.ostrel.metainfo.xml")))

    def test_validators_report_nothing(self):
        r = subprocess.run(["desktop-file-validate", os.path.join(self.stage, "share/applications/ostrel.desktop")],
                           capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))
        r = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic",
                            os.path.join(self.stage, "share/metainfo/org.ostrel.ostrel.metainfo.xml")],
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0)
        self.assertEqual([l for l in (r.stdout + r.stderr).splitlines() if l.strip() and "Validation was successful." not in l], [])

    def test_deb_declares_its_runtime_dependencies(self):
        depends = run("dpkg-deb", "-f", self.deb, "Depends").stdout
        for package in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6", "fonts-liberation"):
            self.assertIn(package, depends)
        self.assertEqual(run("dpkg-deb", "-f", self.deb, "Version").stdout.strip(), "1.0.0.1")

    @unittest.skipUnless(os.geteuid() == 0, "installing a package needs root")
    def test_deb_installs_and_the_installed_program_starts(self):
        run("dpkg", "-i", self.deb)
        try:
            self.assertEqual(run("dpkg-query", "-W", "-f=${Status}", "ostrel").stdout, "install ok installed")
            with Desktop() as desktop:
                line = Line()
                proc = start_ostrel(desktop, "/usr/bin/ostrel", line.dir)
                try:
                    desktop.window("KISS Mode Ostrel")
                    desktop.key("Escape")
                    self.assertEqual(proc.wait(timeout=10), 0)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                    line.close()
        finally:
            run("dpkg", "-r", "ostrel")


if __name__ == "__main__":
    unittest.main(verbosity=2)
