"""KDE Plasma headless, 5.27 or 6: KWin (virtual backend, XWayland) and
plasmashell (panel, tray host, notifications). KWin's state is read with KWin
scripts loaded over D-Bus, which hand their answer to the bus observer; its
screenshots come from KWin's own screenshot interface.

KWin's screenshot interface needs OpenGL compositing. KWin 5.27 composites
with OpenGL in software anywhere; KWin 6 only on a DRM render node, and paints
with QPainter without one. There KWin 6 runs in windows of a private X server
(Xvfb), one an output, instead of on its virtual backend, and that server's
pixels are the screenshot. The generation is the installed KWin's: the KWin
library its compositor links."""

import json
import os
import re
import shutil
import subprocess
import threading
import time
import uuid
from pathlib import Path

import dbus

from .pointer import click_kwin
from .session import Session, Toplevel
from .world import NOTIFICATIONS, WATCHER, start_x_server, wait_for, xvfb

SIZE = (1920, 1080)
KWIN = "org.kde.KWin"
SOCKET = "wayland-qualmor"
SCREENSHOT = (KWIN, "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2")
# QImage formats KWin hands raw screenshots in, as ImageMagick names their bytes.
PIXELS = {4: "bgra", 5: "bgra", 6: "bgra", 16: "rgba", 17: "rgba", 18: "rgba"}


def plasma_generation(kwin="/usr/bin/kwin_wayland"):
    """Plasma's major version as installed: 6 for a compositor that links libkwin.so.6."""
    found = re.search(rb"libkwin\.so\.(\d+)", Path(kwin).read_bytes())
    if not found:
        raise RuntimeError(f"{kwin} names no KWin library")
    return int(found.group(1))


def composites_with_opengl(generation):
    return generation < 6 or any(Path("/dev/dri").glob("renderD*"))


class Scripting:
    """What KWin's scripting calls the windows and the virtual desktops: Plasma
    6 renamed `clientList()` to `windowList()`, made desktops objects
    (`window.desktops`, `workspace.desktops`, `workspace.currentDesktop`)
    where Plasma 5 has numbers (`window.desktop`, `currentDesktop`), and
    dropped `windowId`."""

    def __init__(self, generation):
        six = generation >= 6
        self.windows = "workspace.windowList()" if six else "workspace.clientList()"
        # 1-based, 0 on all desktops
        self.desktop_of = ("(c.onAllDesktops ? 0 : workspace.desktops.indexOf(c.desktops[0]) + 1)"
                           if six else "(c.onAllDesktops ? 0 : c.desktop)")
        self.show_desktop = ("workspace.currentDesktop = workspace.desktops[{number} - 1]"
                             if six else "workspace.currentDesktop = {number}")
        # KWin 6 tells an X11 window only by its class.
        self.xwayland = ('String(c).startsWith("KWin::X11Window(")' if six
                         else "c.windowId > 0")

    def windows_js(self):
        """The normal windows with what a test judges."""
        return f"""
{self.windows}.filter(c => c.normalWindow || c.dialog || c.utility).map(c => ({{
    title: c.caption, x: c.frameGeometry.x, y: c.frameGeometry.y,
    width: c.frameGeometry.width, height: c.frameGeometry.height,
    focused: c.active, floating: true, fullscreen: c.fullScreen,
    workspace: {self.desktop_of}, pid: c.pid, xwayland: {self.xwayland},
    above: c.keepAbove,
}}))
"""


class Kde(Session):
    """KWin and plasmashell as root; KWin runs from a plain copy of its
    binary, which drops the file capability this sandbox refuses to exec."""

    name = "kde"
    desktop_env = {"XDG_CURRENT_DESKTOP": "KDE", "XDG_SESSION_DESKTOP": "KDE",
                   "KDE_FULL_SESSION": "true"}

    def __init__(self, outputs=1):
        super().__init__()
        self.outputs = outputs  # outputs side by side, each 1920 × 1080
        self.generation = plasma_generation()
        self.scripting = Scripting(self.generation)
        self.desktop_env = {**self.desktop_env, "KDE_SESSION_VERSION": str(self.generation)}
        self.frame = None  # the X display KWin runs in, without OpenGL

    def _start_frame(self):
        """An X server for KWin's windows, one an output side by side; its display."""
        # Not in the world's environment: its lock is not XWayland's.
        server, display = start_x_server(xvfb(SIZE[0] * self.outputs, SIZE[1]),
                                         self.scratch / "xvfb.log", start_new_session=True)
        self.procs.append(server)
        self.pgroups.append(server.pid)
        return display

    def _start_desktop(self):
        kwin = self.scratch / "kwin_wayland"  # KWin's platform plugin wants this name
        shutil.copy("/usr/bin/kwin_wayland", kwin)
        # Two virtual desktops to switch between.
        (self.home / ".config/kwinrc").write_text("[Desktops]\nNumber=2\nRows=1\n")
        if composites_with_opengl(self.generation):
            backend = ["--virtual", "--output-count", str(self.outputs)]
        else:
            self.frame = self._start_frame()
            backend = ["--x11-display", self.frame, "--output-count", str(self.outputs)]
        self.spawn([str(kwin), *backend, "--xwayland", "--width", str(SIZE[0]),
                    "--height", str(SIZE[1]), "--socket", SOCKET, "--no-lockscreen"],
                   log="compositor",
                   env={"LIBGL_ALWAYS_SOFTWARE": "1",
                        # the screenshot interface and the fake pointer, for the tests
                        "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                        "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"})
        wait_for(lambda: (self.runtime / SOCKET).exists() and self.bus.name_has_owner(KWIN),
                 timeout=60, what="KWin")
        if self.frame:
            self._spread_frame_windows()
        self.env["WAYLAND_DISPLAY"] = SOCKET
        # KWin 5 starts XWayland at once; KWin 6 holds the X socket itself and
        # starts XWayland for the first X client. Either holds the display's lock.
        self.env["DISPLAY"] = wait_for(self.x_display, timeout=30, what="XWayland's display")
        # kactivitymanagerd, which plasmashell needs, is started by the bus.
        self.bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "UpdateActivationEnvironment", "a{ss}",
                               (self.env,))
        # A session's start-up has kded load the tray watcher: kded 6 owns the
        # watcher's name without serving it until then.
        kded = f"org.kde.kded{self.generation}"
        self.bus.call_blocking(kded, "/kded", kded, "loadModule", "s", ("statusnotifierwatcher",),
                               timeout=60)
        self.spawn(["plasmashell", "--no-respawn"], env={"QT_QPA_PLATFORM": "wayland"})
        wait_for(lambda: all(self.bus.name_has_owner(n) for n in
                             ("org.kde.plasmashell", WATCHER[0], NOTIFICATIONS[0])),
                 timeout=90, what="plasmashell with its tray and notifications")
        # The desktop is up for its user once the panel hosts tray items; kded,
        # which holds the watcher, is busy for seconds before that.
        wait_for(lambda: self._watcher_property("IsStatusNotifierHostRegistered"), timeout=90,
                 what="the panel hosting tray items")

    @property
    def output_names(self):
        """KWin's names of its outputs, left to right as it starts."""
        return [f"{'X11' if self.frame else 'Virtual'}-{n}" for n in range(self.outputs)]

    def _frame_windows(self):
        """KWin's windows in its X server, one an output, in the order of
        their outputs: KWin makes them in that order, and the server numbers
        a client's windows upwards."""
        tree = self.run("xwininfo", "-root", "-children", env={"DISPLAY": self.frame}).stdout
        return sorted(int(w, 16) for w in re.findall(r"^\s+(0x[0-9a-f]+) ", tree, re.M))

    def _spread_frame_windows(self):
        """KWin maps every output's window at the X server's origin, one over
        the other: output n's goes to x = n × the screen's width instead, so
        that each shows whole."""
        windows = wait_for(lambda: len(w := self._frame_windows()) == self.outputs and w,
                           timeout=30, what="a window of KWin's for each output")
        for n, window in enumerate(windows):
            done = self.run("xdotool", "windowmove", "--sync", str(window), str(n * SIZE[0]), "0",
                            env={"DISPLAY": self.frame})
            if done.returncode != 0:
                raise RuntimeError(f"KWin's window for output {n} did not move: {done.stderr}")

    def _frame_screenshot(self, path):
        """The X server KWin runs in, its outputs' windows laid out as KWin
        lays out the outputs (the windows stay where they are, whatever the
        layout); what no output shows is black."""
        raw = self.scratch / "frame.png"
        if self.run("import", "-window", "root", str(raw),
                    env={"DISPLAY": self.frame}).returncode != 0:
            return False
        shown = self.script("workspace.screens.map(s => [s.name, s.geometry.x, s.geometry.y])")
        width = max(x for _, x, _ in shown) + SIZE[0]
        height = max(y for _, _, y in shown) + SIZE[1]
        argv = ["convert", "-size", f"{width}x{height}", "xc:black"]
        for name, x, y in shown:
            left = self.output_names.index(name) * SIZE[0]
            argv += ["(", str(raw), "-crop", f"{SIZE[0]}x{SIZE[1]}+{left}+0", "+repage", ")",
                     "-geometry", f"+{x}+{y}", "-composite"]
        return self.run(*argv, str(path)).returncode == 0 and path.exists()

    def script(self, body):
        """Runs `body` inside KWin; returns the JSON value of its last expression."""
        token = uuid.uuid4().hex
        path = self.scratch / f"script-{token}.js"
        # A script that throws would never answer: its error is the answer then.
        path.write_text(
            f"let answer; try {{ answer = {{token: '{token}', value: (() => {{ return "
            f"{body.strip()}; }})()}}; }} catch (e) {{ answer = {{token: '{token}', "
            f"error: String(e)}}; }}\n"
            f"callDBus('com.qualmor.test.Observer', '/', 'com.qualmor.test.Observer', "
            f"'Report', JSON.stringify(answer));\n")
        scripting = (KWIN, "/Scripting", "org.kde.kwin.Scripting")
        self.bus.call_blocking(*scripting, "loadScript", "ss", (str(path), token))
        try:
            self.bus.call_blocking(*scripting, "start", "", ())  # runs the scripts loaded
            answer = wait_for(lambda: next((r for r in map(json.loads, self.reports())
                                            if r.get("token") == token), None),
                              timeout=10, what="a KWin script's answer")
        finally:
            self.bus.call_blocking(*scripting, "unloadScript", "s", (token,))
        if "error" in answer:
            raise RuntimeError(f"KWin script failed: {answer['error']}")
        return answer.get("value")

    def _on_window(self, title, action):
        found = self.script(f"(() => {{ const c = {self.scripting.windows}.find(c => c.caption "
                            f"=== {json.dumps(title)}); if (!c) return false; {action}; "
                            f"return true; }})()")
        if not found:
            raise RuntimeError(f"no window titled {title!r}")

    def windows(self):
        return [Toplevel(**w) for w in self.script(self.scripting.windows_js())]

    def fullscreen(self, title):
        self._on_window(title, "c.fullScreen = true")

    def switch_workspace(self, number):
        show = self.scripting.show_desktop.format(number=int(number))
        self.script(f"(() => {{ {show}; return true; }})()")

    def screenshot(self, path):
        """The whole workspace through KWin's screenshot interface, which
        writes the raw pixels to a pipe and answers with their layout; or the
        X server KWin runs in."""
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        if self.frame:
            return self._frame_screenshot(path)
        read_end, write_end = os.pipe()
        pixels = bytearray()

        def drain():
            with open(read_end, "rb") as pipe:
                for chunk in iter(lambda: pipe.read(1 << 20), b""):
                    pixels.extend(chunk)

        reader = threading.Thread(target=drain, daemon=True)
        reader.start()
        try:
            layout = self.bus.call_blocking(*SCREENSHOT, "CaptureWorkspace", "a{sv}h",
                                            ({}, dbus.types.UnixFd(write_end)), timeout=30)
        except dbus.DBusException:
            return False
        finally:
            os.close(write_end)  # KWin has its own copy; the pipe ends with its writing
            reader.join(timeout=30)
        if reader.is_alive() or int(layout.get("format", -1)) not in PIXELS:
            return False
        width, height, stride = (int(layout[k]) for k in ("width", "height", "stride"))
        if len(pixels) < stride * (height - 1) + width * 4:
            return False
        rows = b"".join(bytes(pixels[r * stride:r * stride + width * 4]) for r in range(height))
        done = subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8",
                               f"{PIXELS[int(layout['format'])]}:-", f"png:{path}"],
                              input=rows, capture_output=True, timeout=30)
        return done.returncode == 0 and path.exists()

    def set_color_scheme(self, dark):
        """What Plasma's colours page does."""
        done = self.run("plasma-apply-colorscheme", "BreezeDark" if dark else "BreezeLight")
        if done.returncode != 0:
            raise RuntimeError(done.stdout + done.stderr)

    def click(self, x, y, button=1):
        click_kwin(self.runtime, SOCKET, x, y, button)
        time.sleep(0.1)
