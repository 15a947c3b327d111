"""The virtual desktop the whole-program tests run in: Xvfb, openbox, a
compositing manager, a private session bus with no service directories, and on
it a recording notification service and a StatusNotifierWatcher."""

import os
import shutil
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


# Two 1920×1080 monitors side by side need a server with RandR outputs: GDK
# counts only monitors tied to an output, which Xvfb does not have.
DUMMY_XORG_CONF = """
Section "Device"
    Identifier "dummy"
    Driver "dummy"
    VideoRam 256000
EndSection
Section "Monitor"
    Identifier "monitor"
    HorizSync 5.0 - 1000.0
    VertRefresh 5.0 - 200.0
EndSection
Section "Screen"
    Identifier "screen"
    Device "dummy"
    Monitor "monitor"
    DefaultDepth 24
    SubSection "Display"
        Depth 24
        Virtual 3840 1080
    EndSubSection
EndSection
"""


class Desktop:
    def __init__(self, monitors=1):
        self.procs = []
        self.env = {}
        self.monitors = monitors
        self.scratch = Path(tempfile.mkdtemp(prefix="qualmor-desktop-"))

    def _server(self, write_fd):
        if self.monitors == 1:
            return ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24",
                    "-noreset", "-nolisten", "tcp"]
        config = self.scratch / "xorg.conf"
        config.write_text(DUMMY_XORG_CONF)
        return ["Xorg", "-displayfd", str(write_fd), "-config", str(config), "-noreset",
                "-nolisten", "tcp", "-logfile", str(self.scratch / "xorg.log"), "-novtswitch",
                "-sharevts"]

    def _two_monitors(self):
        self.x("xrandr", "--addmode", "DUMMY1", "1920x1080")
        self.x("xrandr", "--output", "DUMMY0", "--mode", "1920x1080", "--pos", "0x0", "--primary",
               "--output", "DUMMY1", "--mode", "1920x1080", "--pos", "1920x0")
        wait_for(lambda: "Monitors: 2" in self.x("xrandr", "--listmonitors").stdout,
                 what="two monitors")

    def start(self):
        read_fd, write_fd = os.pipe()
        server = subprocess.Popen(self._server(write_fd), pass_fds=(write_fd,),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.procs.append(server)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            log = self.scratch / "xorg.log"
            raise RuntimeError("the X server did not start" +
                               (f":\n{log.read_text()[-2000:]}" if log.exists() else ""))
        display = ":" + number
        bus = subprocess.run(
            ["dbus-daemon", f"--config-file={DBUS_CONFIG}", "--fork",
             "--print-address=1", "--print-pid=1"],
            check=True, capture_output=True, text=True).stdout.split()
        self.bus_pid = int(bus[1])
        self.env = {"DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": bus[0], "NO_AT_BRIDGE": "1"}
        self.bus = dbus.bus.BusConnection(bus[0])
        if self.monitors == 2:
            self._two_monitors()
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
        shutil.rmtree(self.scratch, ignore_errors=True)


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
