"""KDE Plasma 5.27 headless: KWin (virtual backend, XWayland) and plasmashell
(panel, tray host, notifications). KWin's state is read with KWin scripts
loaded over D-Bus, which hand their answer to the bus observer."""

import json
import shutil
import time
import uuid
from pathlib import Path

from .pointer import click_kwin
from .session import Session, Toplevel
from .world import NOTIFICATIONS, WATCHER, wait_for

SIZE = (1920, 1080)
KWIN = "org.kde.KWin"
SOCKET = "wayland-qualmor"

# The normal windows with what a test judges; `workspace` is 1-based, 0 on all.
WINDOWS_JS = """
workspace.clientList().filter(c => c.normalWindow || c.dialog || c.utility).map(c => ({
    title: c.caption, x: c.frameGeometry.x, y: c.frameGeometry.y,
    width: c.frameGeometry.width, height: c.frameGeometry.height,
    focused: c.active, floating: true, fullscreen: c.fullScreen,
    workspace: c.onAllDesktops ? 0 : c.desktop, pid: c.pid, xwayland: c.windowId > 0,
    above: c.keepAbove,
}))
"""


class Kde(Session):
    """KWin and plasmashell as root; KWin runs from a plain copy of its
    binary, which drops the file capability this sandbox refuses to exec."""

    name = "kde"
    desktop_env = {"XDG_CURRENT_DESKTOP": "KDE", "XDG_SESSION_DESKTOP": "KDE",
                   "KDE_FULL_SESSION": "true", "KDE_SESSION_VERSION": "5"}

    def _start_desktop(self):
        kwin = self.scratch / "kwin_wayland"
        shutil.copy("/usr/bin/kwin_wayland", kwin)
        # Two virtual desktops to switch between.
        for group, key, value in [("Desktops", "Number", "2"), ("Desktops", "Rows", "1")]:
            self.run("kwriteconfig5", "--file", "kwinrc", "--group", group, "--key", key, value)
        self.spawn([str(kwin), "--virtual", "--xwayland", "--width", str(SIZE[0]),
                    "--height", str(SIZE[1]), "--socket", SOCKET, "--no-lockscreen"],
                   log="compositor",
                   env={"LIBGL_ALWAYS_SOFTWARE": "1",
                        # the screenshot effect and the fake pointer, for the tests
                        "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
                        "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1"})
        wait_for(lambda: (self.runtime / SOCKET).exists() and self.bus.name_has_owner(KWIN),
                 timeout=60, what="KWin")
        self.env["WAYLAND_DISPLAY"] = SOCKET
        self.env["DISPLAY"] = wait_for(self._xwayland_display, timeout=30, what="XWayland")
        # kactivitymanagerd, which plasmashell needs, is started by the bus.
        self.bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                               "org.freedesktop.DBus", "UpdateActivationEnvironment", "a{ss}",
                               (self.env,))
        self.spawn(["plasmashell", "--no-respawn"], env={"QT_QPA_PLATFORM": "wayland"})
        wait_for(lambda: all(self.bus.name_has_owner(n) for n in
                             ("org.kde.plasmashell", WATCHER[0], NOTIFICATIONS[0])),
                 timeout=90, what="plasmashell with its tray and notifications")
        # The desktop is up for its user once the panel hosts tray items; kded,
        # which holds the watcher, is busy for seconds before that.
        wait_for(lambda: self._watcher_property("IsStatusNotifierHostRegistered"), timeout=90,
                 what="the panel hosting tray items")

    def _xwayland_display(self):
        for argv in self.children_argv():
            if argv[0].endswith("Xwayland"):
                return next((a for a in argv if a.startswith(":") and a[1:].isdigit()), None)
        return None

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
        found = self.script(f"(() => {{ const c = workspace.clientList().find(c => c.caption === "
                            f"{json.dumps(title)}); if (!c) return false; {action}; return true; }})()")
        if not found:
            raise RuntimeError(f"no window titled {title!r}")

    def windows(self):
        return [Toplevel(**w) for w in self.script(WINDOWS_JS)]

    def fullscreen(self, title):
        self._on_window(title, "c.fullScreen = true")

    def switch_workspace(self, number):
        self.script(f"(() => {{ workspace.currentDesktop = {int(number)}; return true; }})()")

    def screenshot(self, path):
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        done = self.run("spectacle", "-b", "-n", "-f", "-o", str(path), timeout=60)
        return done.returncode == 0 and path.exists()

    def set_color_scheme(self, dark):
        """What Plasma's colours page does."""
        done = self.run("plasma-apply-colorscheme", "BreezeDark" if dark else "BreezeLight")
        if done.returncode != 0:
            raise RuntimeError(done.stdout + done.stderr)

    def click(self, x, y, button=1):
        click_kwin(self.runtime, SOCKET, x, y, button)
        time.sleep(0.1)
