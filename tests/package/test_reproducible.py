#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Two builds of the .deb from two copies of this tree, in folders of different names,
with files of different times and modes and under different umasks, give the same bytes. Every time in the package is the last
commit's (the changelog's date in a tree without git), and neither folder's name is in the
program.

With OSTREL_RELEASE_DEB, the first build is the package test's (test_package.py, which
leaves its .deb there): this tree itself, built in a folder of that test's own; the second
is a copy of the tree as below."""
import datetime
import email.utils
import hashlib
import os
import re
import shutil
import subprocess
import tarfile
import tempfile
import unittest

SOURCE = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def run(*args, **kw):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kw)


def copy_tree(dest):
    """The working tree as it is, without build folders; .git is linked, so the copy has
    the same last commit."""
    shutil.copytree(SOURCE, dest, symlinks=True,
                    ignore=lambda d, names: [n for n in names if d == SOURCE and n.startswith(("build", "dist", ".git"))])
    os.symlink(os.path.join(SOURCE, ".git"), os.path.join(dest, ".git"))


def read_or_none(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return None


def last_commit():
    r = subprocess.run(["git", "-C", SOURCE, "rev-parse", "HEAD"], capture_output=True, text=True)
    return r.stdout.strip() if r.returncode == 0 else ""


def build_deb(tree, umask):
    build = os.path.join(tree, "build")
    env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    kw = dict(env=env, preexec_fn=lambda: os.umask(umask))
    run("cmake", "-S", tree, "-B", build, "-DCMAKE_BUILD_TYPE=Release", **kw)
    log = run("cmake", "--build", build, "-j", str(len(os.sched_getaffinity(0))), **kw)
    run("cpack", "-G", "DEB", cwd=build, **kw)
    return next(os.path.join(build, f) for f in os.listdir(build) if f.endswith(".deb")), log.stdout + log.stderr


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def member_times(deb):
    """The times in the ar headers and of every file in the data and control archives."""
    times = ar_times(deb)
    for part in ("--fsys-tarfile", "--ctrl-tarfile"):
        data = subprocess.run(["dpkg-deb", part, deb], check=True, capture_output=True).stdout
        with tempfile.TemporaryFile() as f:
            f.write(data)
            f.seek(0)
            with tarfile.open(fileobj=f) as tar:
                times |= {m.mtime for m in tar.getmembers()}
    return times


class Reproducible(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="ostrel-repro-")
        cls.trees = [os.path.join(cls.scratch, "a"), os.path.join(cls.scratch, "a-second-tree-elsewhere")]
        shared = os.environ.get("OSTREL_RELEASE_DEB")
        # A time given to the build is not the last commit's, and a commit made since changes
        # the package's times: both builds are this test's then.
        if shared and ("SOURCE_DATE_EPOCH" in os.environ or read_or_none(os.path.join(shared, "commit")) != last_commit()):
            shared = None
        for tree in cls.trees[1:] if shared else cls.trees:
            copy_tree(tree)
        # The second copy as an earlier checkout by a builder whose umask lets the group write:
        # its files a day older and group-writable, and built under that umask. (Older, not
        # younger: a build's objects are then newer than its files, so that packing it again
        # compiles nothing.)
        earlier = datetime.datetime.now().timestamp() - 86400
        for dirpath, _, files in os.walk(cls.trees[1]):
            for name in files:
                path = os.path.join(dirpath, name)
                if not os.path.islink(path):
                    os.utime(path, (earlier, earlier))
                    os.chmod(path, os.stat(path).st_mode | 0o020)
        # The folders whose names must not be in the program: the trees, and the first build's.
        cls.folders = [cls.scratch, SOURCE]
        if shared:
            with open(os.path.join(shared, "build-folder")) as f:
                cls.folders.append(f.read())
            first = next(os.path.join(shared, f) for f in os.listdir(shared) if f.endswith(".deb"))
            with open(os.path.join(shared, "umask")) as f:
                umask = int(f.read(), 8)
            os.makedirs(cls.trees[0])  # where the first package is unpacked
            second, cls.build_log = build_deb(cls.trees[1], 0o002 if umask != 0o002 else 0o022)
            cls.built = cls.trees[1]
        else:
            (first, cls.build_log), (second, _) = build_deb(cls.trees[0], 0o022), build_deb(cls.trees[1], 0o002)
            cls.built = cls.trees[0]
        cls.debs = [first, second]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def test_two_builds_give_the_same_bytes(self):
        sums = [sha256(deb) for deb in self.debs]
        if sums[0] != sums[1]:
            listings = [run("dpkg-deb", "-c", deb).stdout for deb in self.debs]
            self.assertEqual(listings[0], listings[1])
        self.assertEqual(sums[0], sums[1])

    def test_the_release_build_prints_no_compiler_warning(self):
        self.assertIn("Built target ostrel", self.build_log)
        self.assertEqual([l for l in self.build_log.splitlines() if "warning:" in l], [])

    def test_every_time_in_the_package_is_the_last_commit(self):
        commit = int(run("git", "-C", SOURCE, "log", "-1", "--format=%ct").stdout)
        self.assertEqual(member_times(self.debs[0]), {commit})

    def test_no_build_folder_is_in_the_program(self):
        for tree, deb in zip(self.trees, self.debs):
            unpacked = os.path.join(tree, "unpacked")
            run("dpkg-deb", "-x", deb, unpacked)
            with open(os.path.join(unpacked, "usr/bin/ostrel"), "rb") as f:
                program = f.read()
            for folder in self.folders:
                self.assertNotIn(folder.encode(), program)

    def test_a_tree_without_git_takes_the_changelog_date(self):
        # The package again from a build of this test's own, with no repository to be found.
        elsewhere = os.path.join(self.scratch, "no-git")
        env = {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
        env["GIT_DIR"] = os.path.join(self.scratch, "no-repository")
        run("cpack", "-G", "DEB", "-B", elsewhere, cwd=os.path.join(self.built, "build"), env=env)
        deb = next(os.path.join(elsewhere, f) for f in os.listdir(elsewhere) if f.endswith(".deb"))
        with open(os.path.join(SOURCE, "packaging", "deb", "changelog.in")) as f:
            date = re.search(r"^ -- .*?  (.+)$", f.read(), re.M)[1]
        changelog = int(email.utils.parsedate_to_datetime(date).timestamp())
        self.assertEqual(member_times(deb), {changelog})


def ar_times(deb):
    """The times in the ar headers of the .deb: name, time, owner, group, mode, size."""
    with open(deb, "rb") as f:
        data = f.read()
    assert data.startswith(b"!<arch>\n")
    times, pos = set(), 8
    while pos < len(data):
        header = data[pos:pos + 60]
        times.add(int(header[16:28]))
        size = int(header[48:58])
        pos += 60 + size + (size & 1)
    return times


if __name__ == "__main__":
    unittest.main(verbosity=2)
