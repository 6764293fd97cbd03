# SPDX-License-Identifier: GPL-3.0-or-later
"""Debian's direwolf as a real KISS TNC on a pseudo-terminal of its own, with its
transmit audio captured to a file through ALSA's file plugin (no sound card needed)."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import termios
import time

HOW_TO_INSTALL = "direwolf, atest or sox is missing: run scripts/deps.sh test (sudo apt-get install direwolf sox)"

# The link direwolf -p makes to its pseudo-terminal, machine-wide.
KISSTNC = "/tmp/kisstnc"

# What follows the source callsign in every decoded test frame.
TEST = ">TEST:This is a test."


def line_rate(path):
    """The output rate a TNC's pseudo-terminal is set to, as a termios speed code."""
    fd = os.open(path, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
    try:
        return termios.tcgetattr(fd)[5]
    finally:
        os.close(fd)


def need_direwolf():
    missing = [t for t in ("direwolf", "atest", "sox") if not shutil.which(t)]
    if missing:
        raise SystemExit("%s (missing: %s)" % (HOW_TO_INSTALL, ", ".join(missing)))


def listening(port):
    """Whether some socket of this machine listens on TCP port `port`."""
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = [line.split() for line in f.readlines()[1:]]
        except OSError:
            continue
        if any(row[1].endswith(":%04X" % port) and row[3] == "0A" for row in rows):
            return True
    return False


def end_group(proc):
    """Ends a Dire Wolf started in a process group of its own: SIGINT, as Ctrl+C would, and
    SIGKILL for one that does not end within 10 s."""
    os.killpg(proc.pid, signal.SIGINT)
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        proc.wait()


class Direwolf:
    """Starts direwolf with its network ports off; .pty is its KISS pseudo-terminal."""

    def __init__(self, capture=True, kissport=0):
        """With kissport, its KISS TCP port is that one and it makes no pseudo-terminal."""
        self.kissport = kissport
        need_direwolf()
        self.dir = tempfile.mkdtemp(prefix="ostrel-tnc-")
        self.raw = os.path.join(self.dir, "tx.raw")
        output = "ostreltx" if capture else "default"
        with open(os.path.join(self.dir, "asound.conf"), "w") as f:
            f.write('pcm.null { type null }\n'
                    'pcm.ostreltx { type file slave.pcm "null" file "%s" format "raw" }\n' % self.raw)
        with open(os.path.join(self.dir, "direwolf.conf"), "w") as f:
            f.write("ADEVICE null %s\nACHANNELS 1\nARATE 44100\nMODEM 1200\nAGWPORT 0\nKISSPORT %d\n" % (output, kissport))
        env = dict(os.environ)
        if capture:
            env["ALSA_CONFIG_PATH"] = os.path.join(self.dir, "asound.conf")
        self.log = open(os.path.join(self.dir, "direwolf.log"), "w+")
        self.proc = subprocess.Popen(["direwolf", "-c", "direwolf.conf", *([] if kissport else ["-p"]), "-t", "0"], cwd=self.dir, env=env,
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True)
        self.pty = None
        end = time.time() + 60  # a hang guard: it starts in well under a second when it can
        while time.time() < end and self.pty is None:
            m = re.search(r"Virtual KISS TNC is available on (\S+)|(Ready to accept KISS TCP client)", self.output())
            if m:
                self.pty = m.group(1) or ""
            elif self.proc.poll() is not None:
                break
            time.sleep(0.05)
        while kissport and self.pty is not None and not listening(kissport) and time.time() < end:
            time.sleep(0.05)  # it says it is ready a moment before it listens
        if self.pty is None:
            self.stop()
            raise RuntimeError("direwolf did not start:\n" + self.output())

    def output(self):
        with open(self.log.name) as f:
            return f.read()

    def sent(self):
        """The frames direwolf has taken for transmission, as it prints them."""
        return re.findall(r"^\[0L\] (.*)$", self.output(), re.M)

    def wait_sent(self, count, timeout=30):
        end = time.time() + timeout
        while time.time() < end and len(self.sent()) < count:
            time.sleep(0.1)
        return self.sent()

    def wait_quiet(self, seconds=1.5, timeout=30):
        """Waits until the transmit audio has stopped growing."""
        end = time.time() + timeout
        last, since = -1, time.time()
        while time.time() < end:
            size = os.path.getsize(self.raw) if os.path.exists(self.raw) else 0
            if size != last:
                last, since = size, time.time()
            elif time.time() - since >= seconds:
                return
            time.sleep(0.1)

    def stop(self):
        if self.proc.poll() is None:
            end_group(self.proc)
        self.log.close()
        # Dire Wolf leaves its link to the pseudo-terminal behind: removed while it still names ours.
        try:
            if self.pty and os.readlink(KISSTNC) == self.pty:
                os.unlink(KISSTNC)
        except OSError:
            pass

    def assert_on_air(self, test, sent, expected):
        """The frames Dire Wolf took for transmission (sent) are the expected ones, and so,
        once it has stopped, are those atest decodes from its transmit audio. On a terminal
        of its own, it leaves no link to that terminal behind."""
        test.assertEqual(sent, expected)
        self.wait_quiet()
        self.stop()
        if self.pty:
            test.assertFalse(os.path.lexists(KISSTNC), "Dire Wolf's link to its terminal is left behind")
        test.assertEqual(self.decode(), expected)

    def decode(self):
        """What atest decodes from the transmit audio: frames with a good checksum only."""
        wav = os.path.join(self.dir, "tx.wav")
        subprocess.run(["sox", "-t", "raw", "-r", "44100", "-e", "signed", "-b", "16", "-c", "1", self.raw, wav],
                       check=True)
        out = subprocess.run(["atest", wav], capture_output=True, text=True, check=True).stdout
        out = re.sub(r"\x1b\[[0-9;]*m", "", out)
        return re.findall(r"^\[0\] (.*?)\s*$", out, re.M)

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class Receiver:
    """A second Dire Wolf, that only receives: its audio is what `feed` gives it on its
    standard input (16-bit mono at 44100 Hz), its KISS TCP port .kissport passes up what
    it decodes. It makes no pseudo-terminal (so no link at /tmp/kisstnc) and never
    transmits (its output is ALSA's null device)."""

    def __init__(self, kissport):
        need_direwolf()
        self.kissport = kissport
        self.dir = tempfile.mkdtemp(prefix="ostrel-rx-")
        with open(os.path.join(self.dir, "asound.conf"), "w") as f:
            f.write("pcm.null { type null }\n")
        with open(os.path.join(self.dir, "direwolf.conf"), "w") as f:
            f.write("ADEVICE null null\nACHANNELS 1\nARATE 44100\nMODEM 1200\nAGWPORT 0\nKISSPORT %d\n" % kissport)
        env = dict(os.environ, ALSA_CONFIG_PATH=os.path.join(self.dir, "asound.conf"))
        self.log = open(os.path.join(self.dir, "direwolf.log"), "w+")
        self.proc = subprocess.Popen(["direwolf", "-c", "direwolf.conf", "-t", "0", "-n", "1", "-r", "44100", "-b", "16", "-"],
                                     cwd=self.dir, env=env, stdin=subprocess.PIPE, stdout=self.log,
                                     stderr=subprocess.STDOUT, start_new_session=True)
        end = time.time() + 60  # a hang guard
        while time.time() < end and not (listening(kissport) and "Ready to accept KISS TCP" in self.output()):
            if self.proc.poll() is not None:
                raise RuntimeError("direwolf did not start:\n" + self.output())
            time.sleep(0.05)

    def output(self):
        with open(self.log.name) as f:
            return f.read()

    def heard(self):
        """The frames it has decoded, as it prints them."""
        return re.findall(r"^\[0\.\d\] (.*?)\s*$", self.output(), re.M)

    def feed(self, samples):
        self.proc.stdin.write(samples)
        self.proc.stdin.flush()

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.close()
            except OSError:
                pass
            end_group(self.proc)
        self.log.close()

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)
