"""GNOME Shell headless (mutter's virtual monitor) with XWayland, 43 or 48,
with no tray host (as Fedora ships it) or with the AppIndicator extension (as
Ubuntu ships it). The shell's state is read through org.gnome.Shell.Eval,
which a small user extension of the world opens (unsafe mode)."""

import json
import re
import subprocess
import time
from pathlib import Path

import dbus

from .session import Session, Toplevel
from .world import WATCHER, wait_for

SIZE = (1920, 1080)
SHELL = ("org.gnome.Shell", "/org/gnome/Shell")
UNSAFE = "qualmor-test-eval@qualmor.com"
APPINDICATOR = "ubuntu-appindicators@ubuntu.com"

# Opens org.gnome.Shell.Eval and the screenshot interface to the tests. GNOME
# Shell 45 and later load extensions as ES modules exporting their class.
EXTENSION_JS = """// Opens org.gnome.Shell.Eval and the screenshot interface to the tests.
function init() {
    return {
        enable() { global.context.unsafe_mode = true; },
        disable() { global.context.unsafe_mode = false; },
    };
}
"""
EXTENSION_MODULE_JS = """// Opens org.gnome.Shell.Eval and the screenshot interface to the tests.
import {Extension} from 'resource:///org/gnome/shell/extensions/extension.js';

export default class extends Extension {
    enable() { global.context.unsafe_mode = true; }
    disable() { global.context.unsafe_mode = false; }
}
"""

# The normal windows with what a test judges; `workspace` is 1-based, 0 on all.
WINDOWS_JS = """
JSON.stringify(global.get_window_actors().map(a => a.meta_window)
    .filter(w => w.get_window_type() === imports.gi.Meta.WindowType.NORMAL
        || w.get_window_type() === imports.gi.Meta.WindowType.DIALOG
        || w.get_window_type() === imports.gi.Meta.WindowType.UTILITY)
    .map(w => { const r = w.get_frame_rect(); return {
        title: w.get_title() || '', x: r.x, y: r.y, width: r.width, height: r.height,
        focused: w.has_focus(), floating: true, fullscreen: w.is_fullscreen(),
        workspace: w.is_on_all_workspaces() ? 0 : w.get_workspace().index() + 1,
        pid: w.get_pid(), xwayland: w.get_client_type() === imports.gi.Meta.WindowClientType.X11,
        above: w.is_above(),
    }; }))
"""

POINTER_JS = """
const Clutter = imports.gi.Clutter;
if (!global._qualmorPointer)
    global._qualmorPointer = Clutter.get_default_backend().get_default_seat()
        .create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
"""
MOVE_JS = "global._qualmorPointer.notify_absolute_motion(imports.gi.GLib.get_monotonic_time(), {x}, {y}); true"
BUTTON_JS = ("global._qualmorPointer.notify_button(imports.gi.GLib.get_monotonic_time(), {button}, "
             "imports.gi.Clutter.ButtonState.{state}); true")


def shell_version():
    """The major version of the installed GNOME Shell ("GNOME Shell 48.7")."""
    said = subprocess.run(["gnome-shell", "--version"], capture_output=True, text=True,
                          timeout=30).stdout
    found = re.search(r"(\d+)\.", said)
    if not found:
        raise RuntimeError(f"gnome-shell did not say its version: {said!r}")
    return int(found.group(1))


def _apps_of(pid):
    """Script for the running applications GNOME Shell counts process `pid` in."""
    return ("imports.gi.Shell.AppSystem.get_default().get_running()"
            f".filter(a => a.get_pids().includes({int(pid)}))")


class Gnome(Session):
    """GNOME Shell; `appindicator` enables the Debian/Ubuntu tray extension."""

    desktop_env = {"XDG_CURRENT_DESKTOP": "GNOME", "XDG_SESSION_DESKTOP": "gnome"}

    def __init__(self, appindicator=False):
        self.name = "gnome-appindicator" if appindicator else "gnome"
        self.appindicator = appindicator
        super().__init__()

    def _gsettings(self, schema, key, value):
        done = self.run("gsettings", "set", schema, key, value)
        if done.returncode != 0:
            raise RuntimeError(f"gsettings set {schema} {key}: {done.stderr}")

    def _prepare(self):
        version = shell_version()
        extension = self.home / ".local/share/gnome-shell/extensions" / UNSAFE
        extension.mkdir(parents=True)
        (extension / "extension.js").write_text(EXTENSION_MODULE_JS if version >= 45
                                                else EXTENSION_JS)
        (extension / "metadata.json").write_text(json.dumps({
            "uuid": UNSAFE, "name": "Qualmor test eval", "shell-version": [str(version)],
            "description": "Lets the tests read the shell's state."}))
        enabled = [UNSAFE] + ([APPINDICATOR] if self.appindicator else [])
        for schema, key, value in [
                ("org.gnome.shell", "disable-user-extensions", "false"),
                ("org.gnome.shell", "enabled-extensions", repr(enabled)),
                ("org.gnome.shell", "welcome-dialog-last-shown-version", "'99'"),
                ("org.gnome.desktop.session", "idle-delay", "uint32 0"),
                ("org.gnome.desktop.screensaver", "lock-enabled", "false"),
                # Two fixed workspaces to switch between.
                ("org.gnome.mutter", "dynamic-workspaces", "false"),
                ("org.gnome.desktop.wm.preferences", "num-workspaces", "2")]:
            self._gsettings(schema, key, value)

    def _start_desktop(self):
        self.env["WAYLAND_DISPLAY"] = "wayland-qualmor"
        self._prepare()
        self.spawn(["gnome-shell", "--headless", "--wayland", "--virtual-monitor",
                    f"{SIZE[0]}x{SIZE[1]}", "--wayland-display=wayland-qualmor"],
                   log="compositor")
        wait_for(lambda: self._eval("Main.layoutManager._startingUp") == "false", timeout=60,
                 what="GNOME Shell to start up and answer Eval")
        # GNOME starts in the overview and greets with banners (the root
        # user, the unsafe mode); a user's working session shows neither.
        wait_for(lambda: self.eval(
            "Main.overview.hide(); Main.messageTray.getSources().forEach(s => s.destroy()); "
            "!Main.overview.visible && !Main.overview.animationInProgress") == "true",
            timeout=20, what="the overview to close")
        # The pointer for clicks, made now: on mutter 48 a click from a pointer
        # made in the same step did not reach an X11 window without the focus.
        self.eval(POINTER_JS + "true")
        xwayland = wait_for(self._xwayland, timeout=30, what="XWayland")
        self.env.update(xwayland)
        self.spawn(["/usr/libexec/gsd-xsettings"])
        if self.appindicator:
            wait_for(lambda: self.bus.name_has_owner(WATCHER[0]), timeout=30,
                     what="the AppIndicator extension's tray watcher")

    def _xwayland(self):
        """DISPLAY and XAUTHORITY of the XWayland that mutter started."""
        for argv in self.children_argv():
            if argv[0].endswith("Xwayland"):
                display = next((a for a in argv if re.fullmatch(r":\d+", a)), None)
                auth = sorted(self.runtime.glob(".mutter-Xwaylandauth.*"))
                if display and auth:
                    return {"DISPLAY": display, "XAUTHORITY": str(auth[0])}
        return None

    def _eval(self, script):
        """The value of `script` in the shell, or None while it does not answer."""
        try:
            ok, value = self.bus.call_blocking(*SHELL, "org.gnome.Shell", "Eval", "s",
                                               (script,), timeout=20)
        except dbus.DBusException:
            return None
        return str(value) if ok else None

    def eval(self, script):
        value = self._eval(script)
        if value is None:
            raise RuntimeError(f"GNOME Shell did not evaluate: {script}")
        return value

    def screenshot(self, path):
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        try:
            ok, _ = self.bus.call_blocking(
                SHELL[0], "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
                "Screenshot", "bbs", (False, False, str(path)), timeout=20)
        except dbus.DBusException:
            return False
        return bool(ok)

    def windows(self):
        return [Toplevel(**w) for w in json.loads(json.loads(self.eval(WINDOWS_JS)))]

    def _on_window(self, title, action):
        found = self.eval(
            f"(() => {{ const w = global.get_window_actors().map(a => a.meta_window)"
            f".find(w => w.get_title() === {json.dumps(title)}); if (!w) return false; "
            f"{action}; return true; }})()")
        if found != "true":
            raise RuntimeError(f"no window titled {title!r}")

    def fullscreen(self, title):
        self._on_window(title, "w.make_fullscreen()")

    def switch_workspace(self, number):
        self.eval(f"global.workspace_manager.get_workspace_by_index({number - 1})"
                  ".activate(global.get_current_time())")

    def quit_app(self, pid):
        """GNOME's own "Quit" for the application of process `pid` (top bar,
        dash): it activates the GApplication's `quit` action where the program
        exports one, and closes the program's windows otherwise. The shell
        learns an application's actions only when something asks for them, as
        the menu holding "Quit" does before a user can choose it; until then it
        takes the application for one without the action. So this asks, as
        that menu would, and quits the application that offers `quit` in the
        same step, as a user's choice in that menu does."""
        script = (f"(() => {{ const app = {_apps_of(pid)}"
                  ".find(a => a.action_group && a.action_group.has_action('app.quit')); "
                  "return !!app && app.request_quit(); })()")
        wait_for(lambda: self.eval(script) == "true", timeout=10,
                 what=f"GNOME Shell offering Quit for process {pid}")

    def apps_of(self, pid):
        """How GNOME Shell sees the applications of process `pid`: id, state,
        whether it offers `quit`, and their windows; for a failure's report."""
        return json.loads(self.eval(
            f"JSON.stringify({_apps_of(pid)}.map(a => [a.get_id(), a.state, "
            "!!a.action_group && a.action_group.has_action('app.quit'), "
            "a.get_windows().map(w => [w.get_title(), w.minimized])]))"))

    def set_color_scheme(self, dark):
        """What GNOME Settings' dark style switch does."""
        self._gsettings("org.gnome.desktop.interface", "color-scheme",
                        "'prefer-dark'" if dark else "'default'")

    def click(self, x, y, button=1):
        """A click through a virtual pointer inside mutter; reaches Wayland and
        X11 clients alike. The pauses let the client see the pointer enter
        before the press, as with a hand on a mouse."""
        self.eval(MOVE_JS.format(x=x, y=y))
        for state in ("PRESSED", "RELEASED"):
            time.sleep(0.1)
            self.eval(BUTTON_JS.format(button=button, state=state))
