#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The build roots for the release packages: one Debian per release (RELEASES: Debian 12
bookworm in ~/.cache/ostrel-armroot, Debian 13 trixie in ~/.cache/ostrel-armroot-trixie)
with the arm64 and armhf architectures added, their cross compilers and their Qt beside the
amd64 Qt, its compiler and its host tools, so that each release's packages are built
against that release's own Qt. Adding a foreign architecture to a system moves its packages
to the archive's versions, so this is done in a root of its own and never on the host.

A root starts from the package test's cached base system of its release, is made once and
updated only when its PACKAGES change. Builds run in it chrooted, each in a mount
namespace of its own (so their mounts end with them): /proc, the source tree read-only at
/src and the build folder at /out. The device nodes are the base system's own (null,
zero, urandom, tty...); nothing of the host's /dev is bound in.

    buildroot.py root [RELEASE]              makes or updates the root; prints its path
    buildroot.py deb ARCH OUT [RELEASE]      builds OUT/ostrel_<version>+<debNN>_<ARCH>.deb
                                             (ARCH amd64, arm64 or armhf); prints its path
    buildroot.py press ARCH OUT              builds OUT/kernel_press, the kernel test's press program
    buildroot.py download DIR PACKAGE:ARCH...   fetches packages into DIR (not installed)

RELEASE is bookworm (the default) or trixie. A distributor's OSTREL_MAINTAINER, when set,
names the packages' maintainer as it does for the amd64 build.
"""
import contextlib
import fcntl
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.abspath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(HERE, "..", "package"))
from test_package import machine_lock, minbase, run  # noqa: E402

CACHE = os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache"))
# Each release: the tag its packages' versions and file names carry, and its root's folder.
RELEASES = {"bookworm": ("deb12", "ostrel-armroot"), "trixie": ("deb13", "ostrel-armroot-trixie")}
DEFAULT = "bookworm"
STAMP = "etc/ostrel-armroot-packages"
ARCHES = {"arm64": "aarch64-linux-gnu", "armhf": "arm-linux-gnueabihf"}
TRIPLETS = dict(ARCHES, amd64="x86_64-linux-gnu")
# The amd64 Qt and compiler build the amd64 package and the dialog suite (with GoogleTest,
# which the suites' CMake file looks for, and the fonts the package depends on).
PACKAGES = sorted(["cmake", "make", "python3", "dpkg-dev", "file", "qt6-base-dev-tools", "g++", "qt6-base-dev",
                   "libgtest-dev", "fonts-liberation"] +
                  ["crossbuild-essential-" + a for a in ARCHES] + ["qt6-base-dev:" + a for a in ARCHES])
PATH = "/usr/sbin:/usr/bin:/sbin:/bin"


def root_of(release=DEFAULT):
    return os.path.join(CACHE, RELEASES[release][1])


def in_root(*command, source=None, out=None, release=DEFAULT, env=None, pts=False):
    """Runs a command chrooted in the root, with /proc and, when given, the source tree
    (read-only) at /src and a build folder at /out; with pts, pseudo-terminals of its own
    (an instance of devpts of its own, not the host's); returns its output."""
    mounts = 'mount -t proc proc "$R/proc"'
    if pts:
        mounts += (' && mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$R/dev/pts"'
                   ' && mount --bind "$R/dev/pts/ptmx" "$R/dev/ptmx"')
    if source:
        mounts += ' && mount --bind "$S" "$R/src" && mount -o remount,bind,ro "$R/src"'
    if out:
        mounts += ' && mount --bind "$O" "$R/out"'
    env = dict(env or {}, PATH=PATH, HOME="/root", LC_ALL="C.UTF-8", DEBIAN_FRONTEND="noninteractive",
               R=root_of(release), S=source or "", O=out or "")
    if "SOURCE_DATE_EPOCH" in os.environ:  # a release build's time, for reproducible packages
        env["SOURCE_DATE_EPOCH"] = os.environ["SOURCE_DATE_EPOCH"]
    r = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                        mounts + ' && exec chroot "$R" "$@"', "sh", *command],
                       env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("%s failed in the %s build root:\n%s" % (" ".join(command), release,
                                                                   (r.stdout + r.stderr)[-4000:]))
    return r.stdout


def wanted():
    return "\n".join(PACKAGES) + "\n"


def current(release):
    try:
        with open(os.path.join(root_of(release), STAMP)) as f:
            return f.read()
    except FileNotFoundError:
        return None


@contextlib.contextmanager
def shared(alone=False, release=DEFAULT):
    """The release's root, made or brought up to date, held for reading (builds, programs
    run from it) until the block ends; alone, held by nobody else. Making or updating it
    holds it alone."""
    os.makedirs(CACHE, exist_ok=True)
    with open(root_of(release) + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_SH)
        if current(release) != wanted():
            fcntl.flock(lock, fcntl.LOCK_EX)
            if current(release) != wanted():
                make(release)
        fcntl.flock(lock, fcntl.LOCK_EX if alone else fcntl.LOCK_SH)
        yield root_of(release)


def make(release):
    root = root_of(release)
    if not os.path.isdir(root):
        with contextlib.closing(machine_lock()):
            base = minbase(release)
        part = root + ".part"
        shutil.rmtree(part, ignore_errors=True)
        os.makedirs(part)
        run("tar", "-C", part, "-xf", base)
        for folder in ("src", "out"):
            os.makedirs(os.path.join(part, folder), exist_ok=True)
        os.rename(part, root)
    os.chmod(root, 0o755)  # its / as a system's, open to every user (the base's tar holds a private folder)
    shutil.copy("/etc/resolv.conf", os.path.join(root, "etc/resolv.conf"))
    for arch in ARCHES:
        in_root("dpkg", "--add-architecture", arch, release=release)
    # Generous waits for the archive: a loaded machine's first creation fetches some 600 MB.
    apt = ["apt-get", "-o", "DPkg::Lock::Timeout=900", "-o", "Acquire::Retries=5", "-o", "Acquire::http::Timeout=300"]
    in_root(*apt, "update", "-qq", release=release)
    in_root(*apt, "install", "-y", "-qq", "--no-install-recommends", *PACKAGES, release=release)
    # Lean: the downloaded packages and the package lists go; the next update fetches lists again.
    in_root("apt-get", "clean", release=release)
    in_root("sh", "-c", "rm -rf /var/lib/apt/lists/*", release=release)
    with open(os.path.join(root, STAMP), "w") as f:
        f.write(wanted())


def configure(arch, release, *options):
    """cmake's options for a build of arch in the release's root: the cross toolchain
    for the ARM architectures, the release's tag for the package, the maintainer a
    distributor gives."""
    options = ["-DOSTREL_DEB_RELEASE=" + RELEASES[release][0], *options]
    if arch in ARCHES:
        options.append("-DCMAKE_TOOLCHAIN_FILE=/src/cmake/%s.cmake" % ARCHES[arch])
    # Given or not, never the one an earlier configure of the same folder kept.
    maintainer = os.environ.get("OSTREL_MAINTAINER")
    options.append("-DOSTREL_MAINTAINER=" + maintainer if maintainer else "-UOSTREL_MAINTAINER")
    return options


def jobs():
    return str(min(8, len(os.sched_getaffinity(0))))


def deb(arch, out, source=SOURCE, release=DEFAULT):
    """Builds the release's .deb for arch (cross-built for arm64 and armhf) into the
    folder out; returns its path."""
    os.makedirs(out, exist_ok=True)
    with shared(release=release):
        in_root("cmake", "-S", "/src", "-B", "/out", *configure(arch, release, "-DCMAKE_BUILD_TYPE=Release"),
                source=source, out=out, release=release)
        in_root("cmake", "--build", "/out", "-j", jobs(), "--target", "ostrel", source=source, out=out, release=release)
        in_root("sh", "-c", "cd /out && cpack -G DEB", source=source, out=out, release=release)
    debs = [f for f in os.listdir(out) if f.startswith("ostrel_") and f.endswith("+%s_%s.deb" % (RELEASES[release][0], arch))]
    if len(debs) != 1:
        raise RuntimeError("expected one ostrel .deb for %s in %s, found %s" % (arch, out, debs))
    return os.path.join(out, debs[0])


def dialog_suite(out, package, source=SOURCE, release=DEFAULT):
    """Builds the dialog suite (tests/test_dialogs.cpp) against the release's amd64 Qt in
    the folder out, on the objects of the amd64 package's build folder package (copied
    there, so only the suite's own files are compiled: the suite tests the objects the
    package holds), and runs it in the root on Qt's offscreen platform, its lines on
    pseudo-terminals of the root's own; returns its output."""
    shutil.rmtree(out, ignore_errors=True)
    shutil.copytree(package, out, symlinks=True)  # with their times, so make finds the objects current
    with shared(release=release):
        in_root("cmake", "-S", "/src", "-B", "/out", "-DOSTREL_TESTS=ON", source=source, out=out, release=release)
        in_root("cmake", "--build", "/out", "-j", jobs(), "--target", "test_dialogs", source=source, out=out, release=release)
        return in_root("/out/tests/test_dialogs", source=source, out=out, release=release,
                       env={"QT_QPA_PLATFORM": "offscreen", "XDG_RUNTIME_DIR": "/tmp"}, pts=True)


def press(arch, out, source=SOURCE):
    """Cross-builds the kernel test's press program (static) for arch; returns its path."""
    os.makedirs(out, exist_ok=True)
    with shared():
        in_root("cmake", "-S", "/src/tests/kernel", "-B", "/out", "-DCMAKE_BUILD_TYPE=Release",
                "-DCMAKE_TOOLCHAIN_FILE=/src/cmake/%s.cmake" % ARCHES[arch], source=source, out=out)
        in_root("cmake", "--build", "/out", "-j", jobs(), source=source, out=out)
    return os.path.join(out, "kernel_press")


def download(dest, *packages):
    """Fetches packages (name:arch) from the archive into the folder dest, unpacked by no
    one and installed nowhere."""
    os.makedirs(dest, exist_ok=True)
    with shared(alone=True):  # the package lists are the root's own (the default release's)
        try:
            in_root("apt-get", "update", "-qq")
            in_root("sh", "-c", 'cd /out && apt-get download -qq -o APT::Sandbox::User=root "$@"', "sh", *packages, out=dest)
        finally:
            in_root("sh", "-c", "rm -rf /var/lib/apt/lists/*")


if __name__ == "__main__":
    if sys.argv[1:2] == ["root"] and len(sys.argv) <= 3 and (sys.argv[2:] or [DEFAULT])[0] in RELEASES:
        with shared(release=(sys.argv[2:] or [DEFAULT])[0]) as root:
            print(root)
    elif sys.argv[1:2] == ["deb"] and len(sys.argv) in (4, 5) and sys.argv[2] in TRIPLETS and \
            (sys.argv[4:] or [DEFAULT])[0] in RELEASES:
        print(deb(sys.argv[2], os.path.abspath(sys.argv[3]), release=(sys.argv[4:] or [DEFAULT])[0]))
    elif sys.argv[1:2] == ["press"] and len(sys.argv) == 4 and sys.argv[2] in ARCHES:
        print(press(sys.argv[2], os.path.abspath(sys.argv[3])))
    elif sys.argv[1:2] == ["download"] and len(sys.argv) > 3:
        download(os.path.abspath(sys.argv[2]), *sys.argv[3:])
    else:
        raise SystemExit(__doc__)
