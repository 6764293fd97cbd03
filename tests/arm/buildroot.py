#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The build root for the Raspberry Pi packages: a Debian of this machine's release in
~/.cache/ostrel-armroot with the arm64 and armhf architectures added, their cross
compilers and their Qt beside the amd64 Qt's host tools. Adding a foreign architecture
to a system moves its packages to the archive's versions, so this is done in a root of
its own and never on the host.

The root starts from the package test's cached base system, is made once and updated
only when PACKAGES changes. Builds run in it chrooted, each in a mount namespace of its
own (so their mounts end with them): /proc, the source tree read-only at /src and the
build folder at /out. The device nodes are the base system's own (null, zero, urandom,
tty...); nothing of the host's /dev is bound in.

    buildroot.py root              makes or updates the root; prints its path
    buildroot.py deb ARCH OUT      builds OUT/ostrel_<version>_<ARCH>.deb; prints its path
    buildroot.py press ARCH OUT    builds OUT/kernel_press, the kernel test's press program
    buildroot.py download DIR PACKAGE:ARCH...   fetches packages into DIR (not installed)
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
ROOT = os.path.join(CACHE, "ostrel-armroot")
STAMP = "etc/ostrel-armroot-packages"
ARCHES = {"arm64": "aarch64-linux-gnu", "armhf": "arm-linux-gnueabihf"}
PACKAGES = sorted(["cmake", "make", "python3", "dpkg-dev", "file", "qt6-base-dev-tools"] +
                  ["crossbuild-essential-" + a for a in ARCHES] + ["qt6-base-dev:" + a for a in ARCHES])
PATH = "/usr/sbin:/usr/bin:/sbin:/bin"


def in_root(*command, source=None, out=None):
    """Runs a command chrooted in the root, with /proc and, when given, the source tree
    (read-only) at /src and a build folder at /out; returns its output."""
    mounts = 'mount -t proc proc "$R/proc"'
    if source:
        mounts += ' && mount --bind "$S" "$R/src" && mount -o remount,bind,ro "$R/src"'
    if out:
        mounts += ' && mount --bind "$O" "$R/out"'
    env = {"PATH": PATH, "HOME": "/root", "LC_ALL": "C.UTF-8", "DEBIAN_FRONTEND": "noninteractive",
           "R": ROOT, "S": source or "", "O": out or ""}
    if "SOURCE_DATE_EPOCH" in os.environ:  # a release build's time, for reproducible packages
        env["SOURCE_DATE_EPOCH"] = os.environ["SOURCE_DATE_EPOCH"]
    r = subprocess.run(["unshare", "--mount", "--propagation", "private", "sh", "-c",
                        mounts + ' && exec chroot "$R" "$@"', "sh", *command],
                       env=env, stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("%s failed in the build root:\n%s" % (" ".join(command), (r.stdout + r.stderr)[-4000:]))
    return r.stdout


def wanted():
    return "\n".join(PACKAGES) + "\n"


def current():
    try:
        with open(os.path.join(ROOT, STAMP)) as f:
            return f.read()
    except FileNotFoundError:
        return None


@contextlib.contextmanager
def shared(alone=False):
    """The root, made or brought up to date, held for reading (builds, programs run from
    it) until the block ends; alone, held by nobody else. Making or updating it holds it
    alone."""
    os.makedirs(CACHE, exist_ok=True)
    with open(ROOT + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_SH)
        if current() != wanted():
            fcntl.flock(lock, fcntl.LOCK_EX)
            if current() != wanted():
                make()
        fcntl.flock(lock, fcntl.LOCK_EX if alone else fcntl.LOCK_SH)
        yield ROOT


def make():
    if not os.path.isdir(ROOT):
        with contextlib.closing(machine_lock()):
            base = minbase()
        part = ROOT + ".part"
        shutil.rmtree(part, ignore_errors=True)
        os.makedirs(part)
        run("tar", "-C", part, "-xf", base)
        for folder in ("src", "out"):
            os.makedirs(os.path.join(part, folder), exist_ok=True)
        os.rename(part, ROOT)
    shutil.copy("/etc/resolv.conf", os.path.join(ROOT, "etc/resolv.conf"))
    for arch in ARCHES:
        in_root("dpkg", "--add-architecture", arch)
    in_root("apt-get", "-o", "DPkg::Lock::Timeout=900", "update", "-qq")
    in_root("apt-get", "-o", "DPkg::Lock::Timeout=900", "install", "-y", "-qq", "--no-install-recommends", *PACKAGES)
    # Lean: the downloaded packages and the package lists go; the next update fetches lists again.
    in_root("apt-get", "clean")
    in_root("sh", "-c", "rm -rf /var/lib/apt/lists/*")
    with open(os.path.join(ROOT, STAMP), "w") as f:
        f.write(wanted())


def deb(arch, out, source=SOURCE):
    """Cross-builds the .deb for arch into the folder out; returns its path."""
    os.makedirs(out, exist_ok=True)
    with shared():
        in_root("cmake", "-S", "/src", "-B", "/out", "-DCMAKE_BUILD_TYPE=Release",
                "-DCMAKE_TOOLCHAIN_FILE=/src/cmake/%s.cmake" % ARCHES[arch], source=source, out=out)
        in_root("cmake", "--build", "/out", "-j", str(len(os.sched_getaffinity(0))), "--target", "ostrel", source=source, out=out)
        in_root("sh", "-c", "cd /out && cpack -G DEB", source=source, out=out)
    debs = [f for f in os.listdir(out) if f.startswith("ostrel_") and f.endswith("_%s.deb" % arch)]
    if len(debs) != 1:
        raise RuntimeError("expected one ostrel .deb for %s in %s, found %s" % (arch, out, debs))
    return os.path.join(out, debs[0])


def press(arch, out, source=SOURCE):
    """Cross-builds the kernel test's press program (static) for arch; returns its path."""
    os.makedirs(out, exist_ok=True)
    with shared():
        in_root("cmake", "-S", "/src/tests/kernel", "-B", "/out", "-DCMAKE_BUILD_TYPE=Release",
                "-DCMAKE_TOOLCHAIN_FILE=/src/cmake/%s.cmake" % ARCHES[arch], source=source, out=out)
        in_root("cmake", "--build", "/out", "-j", str(len(os.sched_getaffinity(0))), source=source, out=out)
    return os.path.join(out, "kernel_press")


def download(dest, *packages):
    """Fetches packages (name:arch) from the archive into the folder dest, unpacked by no
    one and installed nowhere."""
    os.makedirs(dest, exist_ok=True)
    with shared(alone=True):  # the package lists are the root's own
        try:
            in_root("apt-get", "update", "-qq")
            in_root("sh", "-c", 'cd /out && apt-get download -qq -o APT::Sandbox::User=root "$@"', "sh", *packages, out=dest)
        finally:
            in_root("sh", "-c", "rm -rf /var/lib/apt/lists/*")


if __name__ == "__main__":
    if sys.argv[1:2] == ["root"]:
        with shared() as root:
            print(root)
    elif sys.argv[1:2] == ["deb"] and len(sys.argv) == 4 and sys.argv[2] in ARCHES:
        print(deb(sys.argv[2], os.path.abspath(sys.argv[3])))
    elif sys.argv[1:2] == ["press"] and len(sys.argv) == 4 and sys.argv[2] in ARCHES:
        print(press(sys.argv[2], os.path.abspath(sys.argv[3])))
    elif sys.argv[1:2] == ["download"] and len(sys.argv) > 3:
        download(os.path.abspath(sys.argv[2]), *sys.argv[3:])
    else:
        raise SystemExit(__doc__)
