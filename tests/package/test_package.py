#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Desktop integration: an optimised build installs its desktop entry, icons and
metainfo, both validators report nothing, lintian finds nothing to say of the .deb
beyond the maintainer address it lacks, and the .deb that CPack builds installs and
starts under Xvfb: here (unless Ostrel is installed here already) and in a clean Debian
system made with debootstrap, installed with apt without recommended packages, and there
on Wayland too once the recommended Wayland plugin is in. On such a clean system, too,
the README's install steps build the .deb with only what scripts/deps.sh installs."""
import contextlib
import fcntl
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "e2e"))
from desktop import Desktop, Line, Weston, start_ostrel  # noqa: E402
from test_wayland import Protocol  # noqa: E402

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def read(path):
    with open(path) as f:
        return f.read()


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def installed(package, root="/"):
    r = subprocess.run(["dpkg-query", "--admindir", os.path.join(root, "var/lib/dpkg"), "-W", "-f=${Status}", package],
                       capture_output=True, text=True)
    return r.stdout == "install ok installed"


def lintian_errors_and_warnings(deb, pedantic=False):
    """lintian's E: and W: lines for a package, at its default profile; pedantic, every
    line down to its pedantic and informational ones (P:, I:), where the hardening tags are."""
    r = subprocess.run(["lintian", "--fail-on", "none", *(["--pedantic", "--display-info"] if pedantic else []), deb],
                       capture_output=True, text=True)
    if r.returncode != 0:  # it could not look
        raise AssertionError("lintian failed:\n" + r.stdout + r.stderr)
    return sorted(l for l in r.stdout.splitlines() if l.startswith(("E:", "W:", "I:", "P:") if pedantic else ("E:", "W:")))


CACHE = os.path.join(os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "ostrel-tests")


def machine_lock():
    """Held (until closed) by one package test of this machine at a time, whichever checkout
    it runs from: they install into this system and share a cache."""
    os.makedirs(CACHE, exist_ok=True)
    lock = open(os.path.join(CACHE, "lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    return lock


def codename():
    return re.search(r"^VERSION_CODENAME=(\S+)", read("/etc/os-release"), re.M)[1]


def debian_mirror():
    """The archive this machine's apt takes its own release from."""
    suite = codename()
    for path in glob.glob("/etc/apt/sources.list.d/*.sources"):
        for stanza in read(path).split("\n\n"):
            fields = dict(l.split(":", 1) for l in stanza.splitlines() if ":" in l and not l.startswith("#"))
            if suite in fields.get("Suites", "").split() and "deb" in fields.get("Types", "").split():
                return fields["URIs"].split()[0]
    for path in ["/etc/apt/sources.list"] + glob.glob("/etc/apt/sources.list.d/*.list"):
        for line in read(path).splitlines() if os.path.exists(path) else []:
            words = [w for w in line.split() if not w.startswith("[")]
            if len(words) >= 3 and words[0] == "deb" and words[2] == suite:
                return words[1]
    raise unittest.SkipTest("no Debian archive for %s in apt's sources" % suite)


def minbase(suite=None):
    """The cached base system, a tar of debootstrap's minimal Debian of this machine's
    release (or of another release, from the same archive), made on first use. Called
    with machine_lock() held."""
    suite = suite or codename()
    base = os.path.join(CACHE, "%s-minbase.tar" % suite)
    if not shutil.which("debootstrap"):
        raise SystemExit("missing debootstrap: run scripts/deps.sh test")
    if not os.path.exists(base):
        tree = tempfile.mkdtemp(prefix="ostrel-debootstrap-")
        try:
            run("debootstrap", "--variant=minbase", suite, tree, debian_mirror())
            run("tar", "-C", tree, "-cf", base + ".part", ".")
            os.rename(base + ".part", base)
        finally:
            shutil.rmtree(tree, ignore_errors=True)
    return base


def last_commit():
    """The tree's last commit, or "" for a tree without git."""
    r = subprocess.run(["git", "-C", SOURCE, "rev-parse", "HEAD"], capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else ""


def share(deb, build):
    """With OSTREL_RELEASE_DEB (a folder), the optimised .deb as first built from this tree,
    the name of its build folder, the umask it was built under and the last commit are left there for the reproducibility test, which
    then builds only its second copy. What an earlier run left there goes first."""
    shared = os.environ.get("OSTREL_RELEASE_DEB")
    if not shared:
        return
    shutil.rmtree(shared, ignore_errors=True)
    os.makedirs(shared)
    with open(os.path.join(shared, "build-folder"), "w") as f:
        f.write(build)
    umask = os.umask(0o022)
    os.umask(umask)
    with open(os.path.join(shared, "umask"), "w") as f:  # the one it was built under
        f.write("%o" % umask)
    with open(os.path.join(shared, "commit"), "w") as f:  # the last commit then, whose time it holds
        f.write(last_commit())
    shutil.copy2(deb, shared)


class CleanSystem:
    """A minimal Debian of this machine's release in a folder of its own. The base system
    and the packages apt fetches into it are kept in a cache between runs, which one clean
    system at a time uses."""

    def __init__(self):
        self.archives = os.path.join(CACHE, "apt-archives")
        self.root = None
        self.mounts = []

    def __enter__(self):
        self.lock = machine_lock()
        os.makedirs(os.path.join(self.archives, "partial"), exist_ok=True)
        base = minbase()
        self.root = tempfile.mkdtemp(prefix="ostrel-clean-")
        run("tar", "-C", self.root, "-xf", base)
        shutil.copy("/etc/resolv.conf", os.path.join(self.root, "etc/resolv.conf"))
        self.mount("-t", "proc", "proc", "proc")
        self.mount("--bind", self.archives, "var/cache/apt/archives")
        return self

    def mount(self, *args):
        run("mount", *args[:-1], os.path.join(self.root, args[-1]))
        self.mounts.append(os.path.join(self.root, args[-1]))

    def __exit__(self, *exc):
        for path in reversed(self.mounts):
            subprocess.run(["umount", path], check=False)
        if all(not os.path.ismount(p) for p in self.mounts):
            shutil.rmtree(self.root, ignore_errors=True)
        self.lock.close()

    @contextlib.contextmanager
    def start(self, program, env, stderr=subprocess.PIPE):
        """The program started in the clean system with only this environment; killed if it outlives the block."""
        with subprocess.Popen([shutil.which("chroot"), self.root, program], env=env, stdin=subprocess.DEVNULL,
                              stderr=stderr, text=True) as proc:
            try:
                yield proc
            finally:
                if proc.poll() is None:
                    proc.kill()

    def run(self, *args):
        r = subprocess.run([shutil.which("chroot"), self.root, *args], capture_output=True, text=True,
                           env={"PATH": "/usr/sbin:/usr/bin:/sbin:/bin", "DEBIAN_FRONTEND": "noninteractive"})
        if r.returncode != 0:
            raise AssertionError("%s failed in the clean system:\n%s" % (" ".join(args), (r.stdout + r.stderr)[-3000:]))
        return r


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        for tool in ("cpack", "desktop-file-validate", "appstreamcli", "dpkg-shlibdeps", "lintian"):
            if not shutil.which(tool):
                raise SystemExit("missing %s: run scripts/deps.sh test" % tool)
        cls.build = tempfile.mkdtemp(prefix="ostrel-pkg-")
        run("cmake", "-S", SOURCE, "-B", cls.build, "-DCMAKE_BUILD_TYPE=Release")
        run("cmake", "--build", cls.build, "-j", str(os.cpu_count() or 2), "--target", "ostrel", "package_docs")
        cls.stage = os.path.join(cls.build, "stage")
        run("cmake", "--install", cls.build, "--prefix", cls.stage)
        run("cpack", "-G", "DEB", cwd=cls.build)
        cls.deb = next(os.path.join(cls.build, f) for f in os.listdir(cls.build) if f.endswith(".deb"))
        share(cls.deb, cls.build)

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

    def test_lintian_reports_no_error_and_no_warning(self):
        # As built by default, with no maintainer address (the project has none), lintian
        # names that, in the Maintainer field and in the changelog's signature, and nothing else.
        self.assertEqual(lintian_errors_and_warnings(self.deb),
                         ["E: ostrel: bogus-mail-host-in-debian-changelog The Ostrel developers <> (for version 1.0.0.1)"
                          " [usr/share/doc/ostrel/changelog.gz:1]",
                          "E: ostrel: malformed-contact Maintainer The"])
        # As a distributor builds it, with a maintainer of its own: not one error or warning.
        maintainer = "Ada Packager <ada@example.org>"
        run("cmake", "-S", SOURCE, "-B", self.build, "-DOSTREL_MAINTAINER=" + maintainer)
        try:
            run("cmake", "--build", self.build, "--target", "package_docs")
            run("cpack", "-G", "DEB", "-B", os.path.join(self.build, "distributor"), cwd=self.build)
        finally:
            run("cmake", "-S", SOURCE, "-B", self.build, "-UOSTREL_MAINTAINER")
        deb = os.path.join(self.build, "distributor", os.path.basename(self.deb))
        self.assertEqual(run("dpkg-deb", "-f", deb, "Maintainer").stdout.strip(), maintainer)
        self.assertEqual(lintian_errors_and_warnings(deb), [])
        # Nor a hardening tag at its most pedantic: the program hardened as Debian hardens
        # its own (not hardening-no-bindnow, hardening-no-fortify-functions and the like).
        self.assertEqual([l for l in lintian_errors_and_warnings(deb, pedantic=True) if "hardening" in l], [])

    def test_deb_holds_the_manual_page_the_changelog_and_the_licence(self):
        unpacked = os.path.join(self.build, "unpacked")
        run("dpkg-deb", "-x", self.deb, unpacked)
        doc = os.path.join(unpacked, "usr/share/doc/ostrel")
        copyright = read(os.path.join(doc, "copyright"))
        self.assertTrue(copyright.startswith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("License: GPL-3.0-or-later", copyright)
        self.assertRegex(run("zcat", os.path.join(doc, "changelog.gz")).stdout, r"^ostrel \(1\.0\.0\.1\) ")
        page = os.path.join(unpacked, "usr/share/man/man1/ostrel.1.gz")
        self.assertEqual(run("zcat", page).stdout, read(os.path.join(SOURCE, "packaging/deb/ostrel.1")))
        for line in run("dpkg-deb", "-c", self.deb).stdout.splitlines():
            mode, owner = line.split()[:2]
            self.assertEqual(owner, "root/root", line)
            self.assertIn(mode, ("drwxr-xr-x", "-rwxr-xr-x" if "/bin/" in line else "-rw-r--r--"), line)

    def test_deb_declares_its_runtime_dependencies(self):
        depends = run("dpkg-deb", "-f", self.deb, "Depends").stdout
        for package in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6", "fonts-liberation"):
            self.assertIn(package, depends)
        self.assertEqual(run("dpkg-deb", "-f", self.deb, "Version").stdout.strip(), "1.0.0.1")

    def test_deb_recommends_the_wayland_plugin(self):
        self.assertEqual(run("dpkg-deb", "-f", self.deb, "Recommends").stdout.strip(), "qt6-wayland")

    @unittest.skipUnless(os.geteuid() == 0, "installing a package needs root")
    def test_deb_installs_and_the_installed_program_starts(self):
        with machine_lock():
            if installed("ostrel"):
                self.skipTest("ostrel is installed on this machine; it stays as it is")
            run("dpkg", "-i", self.deb)
            try:
                self.assertEqual(run("dpkg-query", "-W", "-f=${Status}", "ostrel").stdout, "install ok installed")
                with Desktop() as desktop:
                    line = Line()
                    proc = start_ostrel(desktop, "/usr/bin/ostrel", line.dir)
                    try:
                        desktop.window("KISS Mode Ostrel")
                        desktop.key("Escape")
                        self.assertEqual(proc.wait(timeout=30), 0)
                    finally:
                        if proc.poll() is None:
                            proc.kill()
                        line.close()
            finally:
                run("dpkg", "-r", "ostrel")

    @unittest.skipUnless(os.geteuid() == 0, "a clean system in a folder needs root (debootstrap, chroot)")
    def test_install_steps_of_the_readme_build_the_deb_on_a_clean_system(self):
        with CleanSystem() as clean:
            shutil.copytree(SOURCE, os.path.join(clean.root, "src"),
                            ignore=lambda d, names: [n for n in names if d == SOURCE and n.startswith(("build", ".git"))])
            clean.run("/src/scripts/deps.sh", "build")
            clean.run("cmake", "-S", "/src", "-B", "/src/build", "-DCMAKE_BUILD_TYPE=Release")
            clean.run("cmake", "--build", "/src/build", "-j", str(min(6, os.cpu_count() or 2)))
            clean.run("sh", "-c", "cd /src/build && cpack")
            deb = os.path.join(clean.root, "src/build/ostrel_1.0.0.1_amd64.deb")
            depends = run("dpkg-deb", "-f", deb, "Depends").stdout
            for package in ("libqt6widgets6", "libqt6gui6", "libqt6core6", "libc6"):
                self.assertIn(package, depends)

    @unittest.skipUnless(os.geteuid() == 0, "a clean system in a folder needs root (debootstrap, chroot)")
    def test_deb_starts_on_a_clean_system_without_recommends_on_x11_and_with_them_on_wayland(self):
        with CleanSystem() as clean:
            shutil.copy(self.deb, os.path.join(clean.root, "tmp/ostrel.deb"))
            clean.run("apt-get", "update", "-qq")
            clean.run("apt-get", "install", "-y", "-qq", "--no-install-recommends", "/tmp/ostrel.deb")
            # Only what the package depends on: the X11 plugin comes with libqt6gui6.
            for package in ("qt6-wayland", "qt6-qpa-plugins"):
                self.assertFalse(installed(package, clean.root), package)
            with Desktop() as desktop:  # the X server's abstract socket reaches into the chroot
                env = {"PATH": "/usr/bin:/bin", "HOME": "/root", "DISPLAY": desktop.display, "OSTREL_PORTS_DIR": "/tmp"}
                with clean.start("/usr/bin/ostrel", env) as proc:
                    desktop.window("KISS Mode Ostrel")
                    desktop.key("Escape")
                    self.assertEqual(proc.wait(timeout=30), 0, proc.stderr.read())
            # With the recommended Wayland plugin, a Wayland session with no X display at all.
            clean.run("apt-get", "install", "-y", "-qq", "--no-install-recommends", "qt6-wayland")
            with Weston(inside=os.path.join(clean.root, "run")) as weston:
                session = "/" + os.path.relpath(weston.runtime, clean.root)
                env = {"PATH": "/usr/bin:/bin", "HOME": "/root", "OSTREL_PORTS_DIR": "/tmp", "XDG_SESSION_TYPE": "wayland",
                       "WAYLAND_DISPLAY": weston.SOCKET, "XDG_RUNTIME_DIR": session, "WAYLAND_DEBUG": "client"}
                with tempfile.NamedTemporaryFile() as log, clean.start("/usr/bin/ostrel", env, stderr=log) as proc:
                    self.assertTrue(Desktop.until(lambda: Protocol(log.name).keyboard_focus() is not None))
                    self.assertIn('set_title("KISS Mode Ostrel")', Protocol(log.name).text())
                    weston.key("Escape")
                    self.assertEqual(proc.wait(timeout=30), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
