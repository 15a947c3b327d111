"""The virtual desktop the whole-program tests run in: Xvfb, openbox, a
compositing manager, a private session bus with no service directories, and on
it a recording notification service and a StatusNotifierWatcher."""

import os
import signal
import subprocess
import tempfile
import time
from pathlib import Path

import dbus

ROOT = Path(__file__).resolve().parents[2]
DBUS_CONFIG = ROOT / "scripts" / "dbus-session.conf"
SERVICES = Path(__file__).with_name("desktop_services.py")
NOTIFICATIONS = ("org.freedesktop.Notifications", "/org/freedesktop/Notifications")
WATCHER = ("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher")


def wait_for(predicate, timeout=20.0, interval=0.1, what="condition"):
    """Polls until predicate() is truthy; returns its value or fails."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout}s waiting for {what}")
        time.sleep(interval)


class Desktop:
    def __init__(self):
        self.procs = []
        self.env = {}

    def start(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24",
             "-noreset", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(xvfb)
        with os.fdopen(read_fd) as pipe:
            display = ":" + pipe.readline().strip()
        bus = subprocess.run(
            ["dbus-daemon", f"--config-file={DBUS_CONFIG}", "--fork",
             "--print-address=1", "--print-pid=1"],
            check=True, capture_output=True, text=True).stdout.split()
        self.bus_pid = int(bus[1])
        self.env = {"DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": bus[0], "NO_AT_BRIDGE": "1"}
        self.bus = dbus.bus.BusConnection(bus[0])
        self.spawn(["openbox"])
        self.spawn(["xcompmgr"])
        self.spawn(["/usr/bin/python3", str(SERVICES)])
        wait_for(lambda: all(self.bus.name_has_owner(name) for name, _ in (NOTIFICATIONS, WATCHER)),
                 what="the notification service and the tray watcher")
        wait_for(lambda: self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").returncode == 0
                 and "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK").stdout,
                 what="the window manager")
        return self

    def spawn(self, argv, **kwargs):
        proc = subprocess.Popen(argv, env={**os.environ, **self.env},
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, **kwargs)
        self.procs.append(proc)
        return proc

    def x(self, *argv):
        """Runs an X client (xdotool, xprop, wmctrl…) on this display."""
        return subprocess.run(argv, env={**os.environ, **self.env},
                              capture_output=True, text=True, timeout=30)

    def recorded(self, service, pid):
        """What a recording service (NOTIFICATIONS or WATCHER) got from process `pid`."""
        received = self.bus.call_blocking(*service, "com.qualmor.test.Recorder", "Received",
                                          "", ())
        return [tuple(str(v) for v in record[1:]) for record in received if record[0] == pid]

    def screenshot(self, path):
        Path(path).parent.mkdir(parents=True, exist_ok=True)
        self.x("import", "-window", "root", str(path))

    def stop(self):
        self.bus.close()
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        try:
            os.kill(self.bus_pid, signal.SIGTERM)
        except (AttributeError, ProcessLookupError):
            pass


def visible_windows(desktop, name):
    """Ids of mapped windows whose title is exactly `name`."""
    out = desktop.x("xdotool", "search", "--onlyvisible", "--name", f"^{name}$").stdout
    return [int(w) for w in out.split()]


def geometry(desktop, window_id):
    """(x, y, width, height) of a window, from xdotool; None once the window is gone."""
    out = desktop.x("xdotool", "getwindowgeometry", "--shell", str(window_id)).stdout
    values = dict(line.split("=", 1) for line in out.split())
    if not {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
        return None
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def sized_window(desktop, name, size):
    """(id, geometry) of the visible window titled `name` with `size`, or None."""
    for window in visible_windows(desktop, name):
        g = geometry(desktop, window)
        if g and g[2:] == size:
            return window, g
    return None


def new_home():
    return Path(tempfile.mkdtemp(prefix="qualmor-e2e-"))
