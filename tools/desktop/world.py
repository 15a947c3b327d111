"""The virtual desktop the program runs in without a display of its own: an X
server, openbox, a compositing manager and a private session bus with no
service directories. The whole-program tests' world also has, on that bus, a
recording notification service and a StatusNotifierWatcher."""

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
SERVICES = Path(__file__).with_name("services.py")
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


def end(proc):
    """Ends a process the desktop started: politely, then for good."""
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout=5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def xvfb(width=1920, height=1080):
    """An Xvfb of one screen of that size, as the worlds run it."""
    return ["Xvfb", "-screen", "0", f"{width}x{height}x24", "-noreset", "-nolisten", "tcp"]


def start_x_server(argv, log, **popen):
    """Starts the X server `argv`, which picks a free display itself and tells
    its number on -displayfd, with its output appended to the file `log`.
    Returns (the process, its display ":N"); a server that does not come up
    is ended, and the error carries its log's tail."""
    read_fd, write_fd = os.pipe()
    with open(log, "ab") as out:
        server = subprocess.Popen([argv[0], "-displayfd", str(write_fd), *argv[1:]],
                                  pass_fds=(write_fd,), stdout=out, stderr=out, **popen)
    os.close(write_fd)
    with os.fdopen(read_fd) as pipe:
        number = pipe.readline().strip()
    if not number:
        end(server)
        tail = Path(log).read_text(errors="replace")[-2000:]
        raise RuntimeError(f"{argv[0]} did not start:\n{tail}")
    return server, f":{number}"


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
    """One desktop of 1920×1080 monitors (one on Xvfb, two side by side on
    Xorg's dummy driver). `env` holds what a program needs to run on it.

    A `plain` desktop is what `make run` and the unit tests get: only the
    display, the window manager, the compositor and the session bus. Without
    it the desktop is the whole-program tests' world: the recording services
    run on the bus, and programs start with the accessibility bridge off
    (NO_AT_BRIDGE=1), since no accessibility bus runs unless a test starts one."""

    def __init__(self, monitors=1, plain=False):
        self.procs = []
        self.env = {}
        self.monitors = monitors
        self.plain = plain
        self.bus = None
        self.bus_pid = None
        self.scratch = Path(tempfile.mkdtemp(prefix="qualmor-desktop-"))

    def _server(self):
        if self.monitors == 1:
            return xvfb()
        config = self.scratch / "xorg.conf"
        config.write_text(DUMMY_XORG_CONF)
        return ["Xorg", "-config", str(config), "-noreset", "-nolisten", "tcp", "-logfile",
                str(self.scratch / "xorg.log"), "-novtswitch", "-sharevts"]

    def _two_monitors(self):
        self.x("xrandr", "--addmode", "DUMMY1", "1920x1080")
        self.x("xrandr", "--output", "DUMMY0", "--mode", "1920x1080", "--pos", "0x0", "--primary",
               "--output", "DUMMY1", "--mode", "1920x1080", "--pos", "1920x0")
        wait_for(lambda: "Monitors: 2" in self.x("xrandr", "--listmonitors").stdout,
                 what="two monitors")

    def start(self):
        server, display = start_x_server(self._server(), self.scratch / "xserver.log")
        self.procs.append(server)
        bus = subprocess.run(
            ["dbus-daemon", f"--config-file={DBUS_CONFIG}", "--fork",
             "--print-address=1", "--print-pid=1"],
            check=True, capture_output=True, text=True).stdout.split()
        self.bus_pid = int(bus[1])
        self.env = {"DISPLAY": display, "DBUS_SESSION_BUS_ADDRESS": bus[0]}
        if not self.plain:
            self.env["NO_AT_BRIDGE"] = "1"
        self.bus = dbus.bus.BusConnection(bus[0])
        if self.monitors == 2:
            self._two_monitors()
        self.spawn(["openbox"])
        self.spawn(["xcompmgr"])
        if not self.plain:
            self.spawn(["/usr/bin/python3", str(SERVICES)])
            wait_for(lambda: all(self.bus.name_has_owner(name)
                                 for name, _ in (NOTIFICATIONS, WATCHER)),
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

    def control_watcher(self, method, signature, *args):
        """Calls one of the recording watcher's controls (SetPresent,
        SetHostRegistered, RefuseItems). Through the notification service's
        name: the watcher's own may be gone."""
        self.bus.call_blocking(NOTIFICATIONS[0], WATCHER[1], "com.qualmor.test.Recorder", method,
                               signature, args)

    def screenshot(self, path):
        """Writes a PNG of the whole desktop to `path`; whether that worked."""
        Path(path).parent.mkdir(parents=True, exist_ok=True)
        return self.x("import", "-window", "root", str(path)).returncode == 0

    def stop(self):
        """Ends everything the desktop started, also after a start that failed."""
        if self.bus:
            self.bus.close()
        for proc in reversed(self.procs):
            end(proc)
        if self.bus_pid:
            try:
                os.kill(self.bus_pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.scratch, ignore_errors=True)
