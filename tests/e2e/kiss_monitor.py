# SPDX-License-Identifier: GPL-3.0-or-later
"""What a receiving TNC passes up in KISS, built by hand: AX.25 UI frames of any station,
through digipeaters, on any TNC port; and a KISS TCP peer that passes up a script of them,
or misbehaves."""
import socket
import struct
import threading

FEND, FESC, TFEND, TFESC = 0xC0, 0xDB, 0xDC, 0xDD


def address(call, ssid=0, last=False, repeated=False):
    call = call.ljust(6)[:6]
    return bytes(ord(c) << 1 & 0xFF for c in call) + bytes([0x60 | ssid << 1 | (0x80 if repeated else 0) | (1 if last else 0)])


def ui_frame(source, dest="TEST", text=b"This is a test.", via=(), pid=0xF0):
    """An AX.25 UI frame; via: (callsign, repeated) pairs."""
    head = address(dest) + address(source, last=not via)
    for i, (digi, repeated) in enumerate(via):
        head += address(digi, last=i == len(via) - 1, repeated=repeated)
    return head + bytes([0x03, pid]) + text


def kiss(frame, port=0):
    body = bytes([port << 4]) + frame
    out = bytearray([FEND])
    for b in body:
        out += bytes([FESC, TFEND]) if b == FEND else bytes([FESC, TFESC]) if b == FESC else bytes([b])
    return bytes(out + bytes([FEND]))


def _stop_listening(sock):
    """Ends a listening socket, waking the thread that waits in accept on it."""
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
    sock.close()


class Slot:
    """The pressed slot: a KISS TCP TNC that reads what comes; .frames counts the frames taken."""

    def __init__(self):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(16)
        self.port = self.sock.getsockname()[1]
        self.taken = threading.Event()
        self.connections = 0
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            self.connections += 1
            data = b""
            while True:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                data += chunk
                if data.count(bytes([FEND])) >= 2:
                    self.taken.set()
            conn.close()

    def close(self):
        _stop_listening(self.sock)


class Monitor:
    """A monitor's KISS TCP port. behaviour: "refuses", "resets", "closes", "stalls", or
    "passes": after the slot has taken a frame, it sends `then` (bytes); before, `flood`
    (bytes sent over and over until the connection ends, when given)."""

    def __init__(self, behaviour, slot, then=b"", flood=b""):
        self.behaviour, self.slot, self.then, self.flood = behaviour, slot, then, flood
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.port = self.sock.getsockname()[1]
        self.done = threading.Event()
        if behaviour == "refuses":
            self.sock.close()  # nothing listens there now
            return
        self.sock.listen(16)
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while not self.done.is_set():
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            threading.Thread(target=self._one, args=(conn,), daemon=True).start()

    def _one(self, conn):
        try:
            if self.behaviour == "resets":
                conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                return
            if self.behaviour == "closes":
                return
            if self.behaviour == "stalls":
                self.done.wait(60)
                return
            conn.settimeout(30)
            while self.flood and not self.slot.taken.is_set() and not self.done.is_set():
                conn.sendall(self.flood)
            self.slot.taken.wait(30)
            if self.then:
                conn.sendall(self.then)
            while self.flood and not self.done.is_set():
                conn.sendall(self.flood)
            self.done.wait(60)
        except OSError:
            pass
        finally:
            conn.close()

    def close(self):
        self.done.set()
        _stop_listening(self.sock)


class SerialMonitor:
    """A second TNC on a serial line: a pseudo-terminal whose far end passes up `then`
    once the slot has taken a frame. .path is the line's device."""

    def __init__(self, slot, then=b""):
        import os
        import tty
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.slot, self.then = slot, then
        self.done = threading.Event()
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        import os
        if self.slot.taken.wait(30) and self.then and not self.done.is_set():
            os.write(self.master, self.then)

    def close(self):
        import os
        self.done.set()
        os.close(self.master)
        os.close(self.slave)
