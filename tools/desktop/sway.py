"""sway 1.7 headless (wlroots' headless backend, software rendering) with
XWayland, swaybar as the tray host and mako as the notification server (sway
has none of its own; mako is what its users run), as an unprivileged user:
sway refuses to run as root. swaybar runs as the programs under test do."""

import json
import os
import pwd
from pathlib import Path

from .pointer import click_wlr
from .session import Session, Toplevel
from .world import NOTIFICATIONS, WATCHER, wait_for

USER = 65534  # nobody
BAR = "top"
SIZE = (1920, 1080)

CONFIG = """output HEADLESS-1 resolution {w}x{h} position 0 0
xwayland enable
workspace 1
bar {{
    id {bar}
    position top
    tray_output *
    swaybar_command true
}}
exec env > {env_file}
exec mako
"""


class Sway(Session):
    """sway as uid 65534 with its home and runtime directory. Programs may run
    as root against it (root may reach the user's sockets); `popen_user` says
    how to run one as the compositor's own user instead."""

    name = "sway"
    desktop_env = {"XDG_CURRENT_DESKTOP": "sway"}

    def __init__(self):
        super().__init__()
        self.compositor_user = {"user": USER, "group": USER, "extra_groups": []}

    def _start_desktop(self):
        for path in [self.scratch, *self.scratch.rglob("*")]:
            os.chown(path, USER, USER)
        config = self.home / "sway.conf"
        env_file = self.home / "session.env"
        config.write_text(CONFIG.format(w=SIZE[0], h=SIZE[1], bar=BAR, env_file=env_file))
        self.env.update({"WLR_BACKENDS": "headless",
                         "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"})
        self.popen_user = self.compositor_user
        self.spawn(["sway", "-c", str(config)], log="compositor", user=True)
        self.popen_user = {}
        told = wait_for(lambda: env_file.exists() and "SWAYSOCK=" in env_file.read_text()
                        and env_file.read_text(), timeout=30, what="sway to start")
        session = dict(line.split("=", 1) for line in told.splitlines() if "=" in line)
        for key in ("WAYLAND_DISPLAY", "SWAYSOCK", "DISPLAY"):
            if key not in session:
                raise RuntimeError(f"sway did not say its {key}:\n{self.log()[-2000:]}")
            self.env[key] = session[key]
        for key in ("WLR_BACKENDS", "WLR_LIBINPUT_NO_DEVICES", "WLR_RENDERER"):
            del self.env[key]  # for the compositor only
        # The tray host reads the files an item names (its icon theme path) as
        # the item's own user, which in a session is the user of every
        # program: so the bar runs as the programs under test do, not as
        # sway's user, and the programs' private files stay private.
        self.spawn(["swaybar", "-b", BAR], log="swaybar")
        # XWayland admits only sway's user; the tests' user may come too.
        me = pwd.getpwuid(os.getuid()).pw_name
        self.popen_user = self.compositor_user
        allowed = self.run("xhost", f"+SI:localuser:{me}", user=True)
        self.popen_user = {}
        if allowed.returncode != 0:
            raise RuntimeError(f"XWayland did not admit {me}: {allowed.stderr}")
        wait_for(lambda: self.bus.name_has_owner(WATCHER[0]), timeout=30,
                 what="swaybar's tray watcher")
        # The name's owner, not a call to it, which would have the bus start
        # whichever server it knows of.
        wait_for(lambda: self._program_of(NOTIFICATIONS[0]) == "mako", timeout=30,
                 what="mako's notification server")

    def _program_of(self, name):
        try:
            return Path(f"/proc/{self._pid_of(name)}/comm").read_text().strip()
        except OSError:
            return None

    def swaymsg(self, *args):
        done = self.run("swaymsg", *args)
        if done.returncode != 0:
            raise RuntimeError(f"swaymsg {' '.join(args)}: {done.stdout}{done.stderr}")
        return done.stdout

    def screenshot(self, path):
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        return self.run("grim", str(path)).returncode == 0

    def windows(self):
        tree = json.loads(self.swaymsg("-t", "get_tree", "-r"))
        found = []

        def walk(node, workspace):
            if node.get("type") == "workspace":
                workspace = node.get("num", 0)
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                rect = node["rect"]
                found.append(Toplevel(
                    title=node.get("name") or "", x=rect["x"], y=rect["y"],
                    width=rect["width"], height=rect["height"], focused=node["focused"],
                    floating=node["type"] == "floating_con",
                    fullscreen=node.get("fullscreen_mode", 0) > 0,
                    workspace=0 if node.get("sticky") else workspace, pid=node["pid"],
                    xwayland=node.get("shell") == "xwayland", above=False))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child, workspace)

        walk(tree, 0)
        return found

    def _criteria(self, title):
        quoted = title.replace("\\", "\\\\").replace('"', '\\"')
        return f'[title="^{quoted}$"]'

    def fullscreen(self, title):
        self.swaymsg(self._criteria(title), "fullscreen", "enable")

    def switch_workspace(self, number):
        self.swaymsg("workspace", "number", str(number))

    def set_color_scheme(self, dark):
        """sway has no switch of its own; GTK's portal reads GNOME's setting."""
        scheme = "prefer-dark" if dark else "default"
        done = self.run("gsettings", "set", "org.gnome.desktop.interface", "color-scheme", scheme)
        if done.returncode != 0:
            raise RuntimeError(done.stderr)

    def click(self, x, y, button=1):
        # An absolute pointer motion spans the whole layout of the active outputs.
        rects = [o["rect"] for o in json.loads(self.swaymsg("-t", "get_outputs", "-r"))
                 if o.get("active")]
        left, top = min(r["x"] for r in rects), min(r["y"] for r in rects)
        right = max(r["x"] + r["width"] for r in rects)
        bottom = max(r["y"] + r["height"] for r in rects)
        click_wlr(self.runtime, self.env["WAYLAND_DISPLAY"], x - left, y - top, button,
                  (right - left, bottom - top))
