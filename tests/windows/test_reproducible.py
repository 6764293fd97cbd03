#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The Windows files are reproducible and rebuilt when what they are made of changes.

Two clones of the last commit, in folders of different names and depths, each built by
scripts/windows, give the same sha256 for every file. When scripts/test has just built this
tree and it is that commit as committed (OSTREL_WINDOWS_BUILT_FROM names the commit), this
tree is the first of the two and only the second is built. Then, in one of them, a changed icon
and a changed manifest each give a new Ostrel.exe that carries the change: the resource
object depends on the files its script includes."""
import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
FILES = ("x64/Ostrel.exe", "x64/Ostrel-1.0.0.1-x64.zip",
         "x86/Ostrel.exe", "x86/Ostrel-1.0.0.1-x86.zip", "x86/Ostrel-1.0.0.1-setup.exe")


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def build(tree):
    subprocess.run([os.path.join(tree, "scripts", "windows")], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return {name: sha256(os.path.join(tree, "build-windows", name)) for name in FILES}


def built_here(commit):
    """The sha256 of the files scripts/test built in this tree, when it built them from this
    commit and the tree has not a change since; else None."""
    if os.environ.get("OSTREL_WINDOWS_BUILT_FROM") != commit:
        return None
    if subprocess.run(["git", "-C", SOURCE, "status", "--porcelain"], check=True, capture_output=True, text=True).stdout:
        return None
    return {name: sha256(os.path.join(SOURCE, "build-windows", name)) for name in FILES}


class Reproducible(unittest.TestCase):
    def test_two_clones_give_the_same_files_and_included_files_rebuild(self):
        root = tempfile.mkdtemp(prefix="ostrel-reproducible-")
        self.addCleanup(shutil.rmtree, root, True)
        commit = subprocess.run(["git", "-C", SOURCE, "rev-parse", "HEAD"], check=True,
                                capture_output=True, text=True).stdout.strip()
        trees = [os.path.join(root, "a"), os.path.join(root, "another", "folder", "name")]
        first = built_here(commit)
        for tree in trees[1:] if first else trees:
            subprocess.run(["git", "clone", "-q", "--no-checkout", SOURCE, tree], check=True)
            subprocess.run(["git", "-C", tree, "checkout", "-q", commit], check=True)
        first = first or build(trees[0])
        second = build(trees[1])
        self.assertEqual(first, second)

        tree = trees[1]
        exe = os.path.join(tree, "build-windows", "x64", "Ostrel.exe")
        icon = os.path.join(tree, "resources", "Ostrel.ico")
        manifest = os.path.join(tree, "resources", "Ostrel.manifest.in")
        with open(icon, "r+b") as f:  # one pixel of the last image
            f.seek(-8, os.SEEK_END)
            byte = f.read(1)
            f.seek(-8, os.SEEK_END)
            f.write(bytes([byte[0] ^ 0xFF]))
        before = sha256(exe)
        after_icon = build(tree)["x64/Ostrel.exe"]
        self.assertNotEqual(after_icon, before, "a changed icon left Ostrel.exe as it was")

        with open(manifest) as f:
            text = f.read()
        with open(manifest, "w") as f:
            f.write(text.replace("<description>Ostrel</description>", "<description>Ostrel changed</description>"))
        after_manifest = build(tree)["x64/Ostrel.exe"]
        self.assertNotEqual(after_manifest, after_icon, "a changed manifest left Ostrel.exe as it was")
        with open(exe, "rb") as f:
            self.assertIn(b"<description>Ostrel changed</description>", f.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
