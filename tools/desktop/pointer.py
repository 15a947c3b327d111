"""Pointer clicks on a headless Wayland compositor that has no input devices,
through the compositor's own virtual-input protocol: wlroots'
zwlr_virtual_pointer_v1 (sway) or KWin's org_kde_kwin_fake_input. Speaks the
Wayland wire format directly: the few requests needed carry no file
descriptors, and no Python binding is packaged for Debian 12."""

import socket
import struct
import time
from pathlib import Path

BUTTONS = {1: 0x110, 2: 0x112, 3: 0x111}  # BTN_LEFT, BTN_MIDDLE, BTN_RIGHT
DISPLAY_ID = 1


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


class Connection:
    """A Wayland client connection with just enough protocol to bind globals."""

    def __init__(self, runtime_dir, display):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(str(Path(runtime_dir) / display))
        self.sock.settimeout(10)
        self.next_id = 2
        self.buffer = b""
        self.globals = {}  # interface -> (name, version)
        self.registry = self.new_id()
        self.send(DISPLAY_ID, 1, struct.pack("<I", self.registry))  # wl_display.get_registry
        self.roundtrip(self._global)

    def new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def send(self, obj, opcode, body=b""):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(body)) << 16 | opcode) + body)

    def _global(self, obj, opcode, body):
        if obj == self.registry and opcode == 0:  # wl_registry.global
            name, length = struct.unpack_from("<II", body)
            interface = body[8:8 + length - 1].decode()
            version = struct.unpack_from("<I", body, 8 + length + (-length % 4))[0]
            self.globals[interface] = (name, version)

    def roundtrip(self, on_event=lambda obj, op, body: None):
        """Waits until the compositor has handled every request sent so far."""
        callback = self.new_id()
        self.send(DISPLAY_ID, 0, struct.pack("<I", callback))  # wl_display.sync
        while True:
            while len(self.buffer) < 8:
                self._read()
            obj, size_op = struct.unpack_from("<II", self.buffer)
            size = size_op >> 16
            while len(self.buffer) < size:
                self._read()
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            if obj == DISPLAY_ID and size_op & 0xFFFF == 0:
                raise RuntimeError(f"the compositor refused a request: {body[12:-1]!r}")
            if obj == callback:
                return
            on_event(obj, size_op & 0xFFFF, body)

    def _read(self):
        data = self.sock.recv(65536)
        if not data:
            raise RuntimeError("the compositor closed the connection")
        self.buffer += data

    def bind(self, interface, version):
        if interface not in self.globals:
            raise RuntimeError(f"the compositor does not offer {interface}")
        name, offered = self.globals[interface]
        ident = self.new_id()
        self.send(self.registry, 0, struct.pack("<I", name) + _string(interface) +
                  struct.pack("<II", min(version, offered), ident))  # wl_registry.bind
        return ident

    def close(self):
        self.sock.close()


def _millis():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


def click_wlr(runtime_dir, display, x, y, button, size):
    """A click through zwlr_virtual_pointer_v1; `size` is the screen's (w, h)."""
    conn = Connection(runtime_dir, display)
    try:
        manager = conn.bind("zwlr_virtual_pointer_manager_v1", 1)
        pointer = conn.new_id()
        conn.send(manager, 0, struct.pack("<II", 0, pointer))  # create_virtual_pointer(seat: default)
        conn.send(pointer, 1, struct.pack("<IIIII", _millis(), x, y, *size))  # motion_absolute
        conn.send(pointer, 4)  # frame
        conn.roundtrip()
        time.sleep(0.1)  # the surface under the pointer learns of it before the press
        for state in (1, 0):
            conn.send(pointer, 2, struct.pack("<III", _millis(), BUTTONS[button], state))
            conn.send(pointer, 4)
            conn.roundtrip()
        conn.send(pointer, 8)  # destroy
        conn.roundtrip()
    finally:
        conn.close()


def click_kwin(runtime_dir, display, x, y, button):
    """A click through KWin's fake input (KWin must trust the client:
    KWIN_WAYLAND_NO_PERMISSION_CHECKS=1 in its environment)."""
    conn = Connection(runtime_dir, display)
    try:
        fake = conn.bind("org_kde_kwin_fake_input", 4)
        conn.send(fake, 0, _string("qualmor tests") + _string("clicks in a test world"))
        conn.send(fake, 9, struct.pack("<ii", x * 256, y * 256))  # pointer_motion_absolute
        conn.roundtrip()
        time.sleep(0.1)
        for state in (1, 0):
            conn.send(fake, 2, struct.pack("<II", BUTTONS[button], state))
            conn.roundtrip()
    finally:
        conn.close()
