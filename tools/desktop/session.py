"""What every headless desktop world shares (GNOME Shell, KDE Plasma, sway):
a scratch directory with a fresh home and XDG directories, a private session
bus that activates the desktop's own services (dconf, portals, kded), a
stand-in system bus, the compositor's log, an observer of the notifications
sent to the desktop's own server, and reading the desktop's real tray watcher.

A world's public surface (what tests and `python3 -m desktop` use):
  start() / stop()          bring the desktop up (fails loudly) / end all of it
  env                       what a program needs to run on it
  popen_user                {} or the user/group a program must run as
  bus                       a connection to its session bus
  screenshot(path)          PNG of the whole screen; whether that worked
  windows()                 [Toplevel] of the normal windows, focus included
  window(title)             the Toplevel titled exactly `title`, or None
  fullscreen(title)         makes that window fullscreen
  switch_workspace(number)  shows workspace / virtual desktop `number` (1-based)
  log()                     what the compositor has logged so far
  set_color_scheme(dark)    the desktop's own dark/light switch
  click(x, y, button=1)     a pointer click at a point of the screen
  x(*argv)                  runs an X client (xdotool, xprop…) on its XWayland
  tray_items()              [(bus name, object path)] the tray watcher holds
  tray_activate(item) / tray_context_menu(item)   what a panel click calls
  notifications(pid)        [(app_name, summary, body)] process `pid` sent
  recorded(service, pid)    the same records as Desktop.recorded, for shared tests
"""

import json
import os
import shutil
import signal
import subprocess
import tempfile
from dataclasses import dataclass
from pathlib import Path

import dbus

from .home import home_env
from .processes import pids_where
from .world import NOTIFICATIONS, WATCHER, end, wait_for

OBSERVER = Path(__file__).with_name("observer.py")
ITEM = "org.kde.StatusNotifierItem"

# Any user may connect (sway runs as another user than the tests); the
# standard service directories let dconf, the portals and kded activate.
SESSION_BUS = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>{kind}</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  {services}
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


@dataclass(frozen=True)
class Toplevel:
    """A normal window as the compositor sees it. x, y, width, height are its
    visible bounds in screen pixels (decorations the compositor draws
    included); workspace is 1-based, 0 when it shows on all of them; above:
    kept above other windows (sway has no such state: False there)."""
    title: str
    x: int
    y: int
    width: int
    height: int
    focused: bool
    floating: bool
    fullscreen: bool
    workspace: int
    pid: int
    xwayland: bool
    above: bool


class Session:
    """Base of the compositor worlds; subclasses start the compositor itself."""

    name = "session"
    desktop_env = {}  # XDG_CURRENT_DESKTOP and the like, for the buses' services too

    def __init__(self):
        self.procs = []
        self.pgroups = []
        self.scratch = Path(tempfile.mkdtemp(prefix=f"qualmor-{self.name}-"))
        self.scratch.chmod(0o755)
        self.home = self.scratch / "home"
        self.runtime = self.scratch / "runtime"
        self.env = {}
        self.popen_user = {}
        self.bus = None
        self.bus_pids = []
        self.observed = self.scratch / "observed.jsonl"

    # --- start and stop -------------------------------------------------

    @staticmethod
    def _x11_socket_dir():
        """XWayland servers started as another user than root (sway's) would
        create /tmp/.X11-unix as theirs, which mutter and Xvfb then refuse:
        create it as the system does, shared and sticky."""
        sockets = Path("/tmp/.X11-unix")
        sockets.mkdir(mode=0o1777, exist_ok=True)
        if os.getuid() == 0 and sockets.stat().st_uid != 0:
            os.chown(sockets, 0, 0)
        if os.getuid() == 0:
            sockets.chmod(0o1777)

    def _base_env(self):
        self._x11_socket_dir()
        self.env = {
            **home_env(self.home, self.runtime),
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_CONFIG_DIRS": "/etc/xdg",
            "XDG_SESSION_TYPE": "wayland",
            **self.desktop_env,
        }

    def _start_bus(self, kind):
        config = self.scratch / f"{kind}-bus.conf"
        services = "<standard_session_servicedirs/>" if kind == "session" else ""
        config.write_text(SESSION_BUS.format(kind=kind, services=services))
        out = subprocess.run(["dbus-daemon", f"--config-file={config}", "--fork",
                              "--print-address=1", "--print-pid=1"],
                             env=self._env(), check=True, capture_output=True,
                             text=True).stdout.split()
        self.bus_pids.append(int(out[1]))
        return out[0]

    def _start_buses(self):
        """A stand-in system bus (gnome-shell and KWin crash or stall without
        one where the machine has seats) and the session bus."""
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self._start_bus("system")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._start_bus("session")
        self.bus = dbus.bus.BusConnection(self.env["DBUS_SESSION_BUS_ADDRESS"])
        self.spawn(["/usr/bin/python3", str(OBSERVER), str(self.observed)], log="observer")
        wait_for(lambda: self.bus.name_has_owner("com.qualmor.test.Observer"), timeout=20,
                 what="the bus observer")

    def start(self):
        """Brings the whole desktop up; raises if any part of it does not come."""
        try:
            self._base_env()
            self._start_buses()
            self._start_desktop()
            # Services the bus starts from now on (portals) see the displays.
            self.bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                   "org.freedesktop.DBus", "UpdateActivationEnvironment",
                                   "a{ss}", (self.env,))
        except Exception as error:
            tail = self.log()[-3000:]
            self.stop()
            raise RuntimeError(f"the {self.name} world did not start: {error}\n"
                               f"--- the compositor's log ends:\n{tail}") from error
        except BaseException:
            self.stop()
            raise
        return self

    def _start_desktop(self):
        raise NotImplementedError

    def stop(self):
        """Ends everything the world started, also after a start that failed."""
        if self.bus:
            self.bus.close()
            self.bus = None
        for proc in reversed(self.procs):
            end(proc)
        # What the processes started themselves (XWayland, swaybar, services
        # the bus activated) is in their process groups.
        for group in self.pgroups + self.bus_pids:
            try:
                os.killpg(group, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        for pid in self._own_pids():
            try:
                os.kill(pid, signal.SIGKILL)
            except (ProcessLookupError, PermissionError):
                pass
        self.procs, self.pgroups, self.bus_pids = [], [], []
        self._unmount()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def _unmount(self):
        """The document portal mounts a FUSE file system in the runtime
        directory; its mount outlives the portal and would keep the directory."""
        with open("/proc/mounts", encoding="utf-8") as mounts:
            points = [line.split()[1] for line in mounts]
        for point in points:
            if point.startswith(f"{self.scratch}/"):
                subprocess.run(["umount", "-l", point], capture_output=True)

    # --- running programs -----------------------------------------------

    def _env(self, extra=None):
        return {**os.environ, **self.env, **(extra or {})}

    def spawn(self, argv, log=None, env=None, user=False):
        """Starts a program of the desktop in a process group of its own,
        logging to scratch/LOG.log; `user` runs it as the world's user."""
        out = open(self.scratch / f"{log or Path(argv[0]).name}.log", "ab")
        proc = subprocess.Popen(argv, env=self._env(env), stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, start_new_session=True,
                                cwd=self.home, **(self.popen_user if user else {}))
        out.close()
        self.procs.append(proc)
        self.pgroups.append(proc.pid)
        return proc

    def run(self, *argv, env=None, timeout=30, user=False):
        """Runs a short command with the desktop's environment."""
        return subprocess.run(argv, env=self._env(env), capture_output=True, text=True,
                              timeout=timeout, cwd=self.home,
                              **(self.popen_user if user else {}))

    def x(self, *argv):
        """Runs an X client on the desktop's XWayland display."""
        return self.run(*argv)

    def log(self, name="compositor"):
        """What a program of the desktop (by default the compositor) logged so far."""
        try:
            return (self.scratch / f"{name}.log").read_text(errors="replace")
        except FileNotFoundError:
            return ""

    def _own_pids(self):
        """Ids of the processes of this world, found by its runtime directory
        (some, like KDE's kioslaves, leave every process group they came from)."""
        mark = f"XDG_RUNTIME_DIR={self.runtime}".encode()
        return pids_where(lambda proc: mark in (proc / "environ").read_bytes().split(b"\0"))

    def children_argv(self):
        """Command lines of the processes of this world."""
        found = []
        for pid in self._own_pids():
            try:
                argv = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")
            except OSError:
                continue
            found.append([a.decode(errors="replace") for a in argv])
        return [argv for argv in found if argv and argv[0]]

    def x_display(self):
        """The X display a process of this world holds, as its lock file
        (/tmp/.XN-lock) names the holder: XWayland, or a compositor that holds
        the X socket itself and starts XWayland for the first X client (KWin 6,
        mutter 48). None while there is none."""
        own = set(self._own_pids())
        for lock in Path("/tmp").glob(".X*-lock"):
            try:
                holder = int(lock.read_text().strip())
            except (OSError, ValueError):
                continue
            number = lock.name[2:-len("-lock")]
            if holder in own and number.isdigit():
                return f":{number}"
        return None

    def window(self, title):
        return next((w for w in self.windows() if w.title == title), None)

    # --- tray and notifications -----------------------------------------

    def _watcher_property(self, name):
        """A property of the desktop's tray watcher; None without one (GNOME
        without an extension) or while it does not answer."""
        try:
            return self.bus.call_blocking(*WATCHER, dbus.PROPERTIES_IFACE, "Get", "ss",
                                          (WATCHER[0], name))
        except dbus.DBusException:
            return None

    def _watcher_items(self):
        return [str(item) for item in self._watcher_property("RegisteredStatusNotifierItems") or []]

    def tray_items(self):
        """(bus name, object path) of every item the desktop's tray watcher holds.
        Watchers keep "NAME/PATH" (KDE's, swaybar's), "NAME@PATH" (GNOME's
        AppIndicator extension) or a bare bus name."""
        parsed = []
        for item in self._watcher_items():
            if "@/" in item:
                name, path = item.split("@", 1)
            else:
                name, slash, path = item.partition("/")
                path = "/" + path if slash else "/StatusNotifierItem"
            parsed.append((name, path))
        return parsed

    def tray_activate(self, item, x=0, y=0, token=None):
        """What a panel does on a left click of the item. Plasma on Wayland
        first hands the item the activation token the compositor gave it."""
        if token is not None:
            self.bus.call_blocking(*item, ITEM, "ProvideXdgActivationToken", "s", (token,))
        self.bus.call_blocking(*item, ITEM, "Activate", "ii", (x, y))

    def tray_context_menu(self, item, x=0, y=0):
        """What a panel that cannot show menus (swaybar) does on a right click."""
        self.bus.call_blocking(*item, ITEM, "ContextMenu", "ii", (x, y))

    def _pid_of(self, name):
        try:
            return int(self.bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                              "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                              "s", (name,)))
        except dbus.DBusException:
            return 0

    def _observed(self):
        try:
            lines = self.observed.read_text(encoding="utf-8").splitlines()
        except FileNotFoundError:
            return []
        return [json.loads(line) for line in lines if line.strip()]

    def notifications(self, pid):
        """(app_name, summary, body) of each notification process `pid` sent
        that the desktop's server accepted (answered with an id), in order."""
        records = self._observed()
        answered = {(r["sender"], r["serial"]) for r in records if "answer" in r}
        return [tuple(r["notify"][1:]) for r in records
                if "notify" in r and r["notify"][0] == pid
                and (r["sender"], r["serial"]) in answered]

    def reports(self):
        """What scripts inside the compositor delivered to the observer."""
        return [r["report"] for r in self._observed() if "report" in r]

    def recorded(self, service, pid):
        """Desktop.recorded's records from the real services of this desktop."""
        if service == NOTIFICATIONS:
            return self.notifications(pid)
        if service == WATCHER:
            return [item for item in self.tray_items() if self._pid_of(item[0]) == pid]
        raise ValueError(f"no such service: {service}")
