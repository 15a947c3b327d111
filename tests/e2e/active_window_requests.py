"""Records the _NET_ACTIVE_WINDOW requests that clients send to the window
manager on an X display, with the time each carries: the time of the user's
action that a window is raised and focused for. A zero time is what mutter
logs as coming from a buggy client and what focus-stealing prevention cannot
judge. Reads the display through libX11 with ctypes (no Python binding for
Xlib is installed here)."""

import ctypes
import ctypes.util

SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
CLIENT_MESSAGE = 33


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("client", ClientMessage), ("pad", ctypes.c_long * 24)]


class ActiveWindowRequests:
    """Opened before the requests are made; `times()` answers every request
    seen since, as the times they carry, oldest first."""

    def __init__(self, display):
        self.x = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XDefaultRootWindow.restype = ctypes.c_ulong
        self.x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        self.x.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        self.x.XInternAtom.restype = ctypes.c_ulong
        self.x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        self.x.XPending.argtypes = [ctypes.c_void_p]
        self.x.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(Event)]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.display = self.x.XOpenDisplay(display.encode())
        assert self.display, f"cannot open display {display}"
        self.atom = self.x.XInternAtom(self.display, b"_NET_ACTIVE_WINDOW", 0)
        self.x.XSelectInput(self.display, self.x.XDefaultRootWindow(self.display),
                            SUBSTRUCTURE_NOTIFY_MASK)
        self.x.XSync(self.display, 0)
        self.seen = []

    def times(self):
        self.x.XSync(self.display, 0)
        event = Event()
        while self.x.XPending(self.display):
            self.x.XNextEvent(self.display, ctypes.byref(event))
            if event.type == CLIENT_MESSAGE and event.client.message_type == self.atom:
                self.seen.append(event.client.data[1] & 0xFFFFFFFF)
        return list(self.seen)

    def close(self):
        self.x.XCloseDisplay(self.display)
