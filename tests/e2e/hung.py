# SPDX-License-Identifier: GPL-3.0-or-later
"""A file system that never answers, as a network mount whose server is gone, for the tests
and the benchmarks: a FUSE mount that nobody serves, made in a mount namespace of its own."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest


# Mounts a FUSE file system that never answers (nobody reads /dev/fuse) in a mount namespace
# of its own, prints where, and waits to be killed; its end aborts the mount.
HANG = r"""
import ctypes, os, signal, sys
libc = ctypes.CDLL(None, use_errno=True)
if libc.mount(None, b"/", None, 0x4000 | (1 << 18), None) != 0:  # MS_REC | MS_PRIVATE
    sys.exit("cannot make the mounts private")
fd = os.open("/dev/fuse", os.O_RDWR)
opts = ("fd=%d,rootmode=40000,user_id=0,group_id=0" % fd).encode()
if libc.mount(b"ostrel-hung", sys.argv[1].encode(), b"fuse", 0, opts) != 0:
    sys.exit("cannot mount: " + os.strerror(ctypes.get_errno()))
print("mounted", flush=True)
signal.pause()
"""


class HungMount:
    """A mount that never answers, reached as .path through its process's /proc/PID/root;
    the machine's own mounts are never touched."""

    def __enter__(self):
        if os.geteuid() != 0 or not os.path.exists("/dev/fuse") or not shutil.which("unshare"):
            raise unittest.SkipTest("a FUSE mount needs root, /dev/fuse and unshare")
        self.dir = tempfile.mkdtemp(prefix="ostrel-hung-")
        self.proc = subprocess.Popen(["unshare", "-m", sys.executable, "-c", HANG, self.dir], stdout=subprocess.PIPE,
                                     text=True)
        if self.proc.stdout.readline() != "mounted\n":
            self.__exit__()
            raise unittest.SkipTest("no FUSE mount could be made here")
        self.path = "/proc/%d/root%s" % (self.proc.pid, self.dir)
        return self

    def __exit__(self, *exc):
        self.proc.kill()
        self.proc.wait()
        self.proc.stdout.close()
        os.rmdir(self.dir)
