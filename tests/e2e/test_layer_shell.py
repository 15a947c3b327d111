"""On a compositor with the layer shell (sway, headless): the program chooses
GTK's Wayland backend by itself, and the connected indicator is an overlay
surface against the monitor's right edge, its tab from x = 1888, above a
fullscreen window, and never takes the keyboard focus."""

import json
import os
import shutil
import subprocess
import tempfile
from pathlib import Path

import pytest

from desktop import wait_for

NOBODY = 65534
SWAY_CONFIG = """output HEADLESS-1 resolution 1920x1080
xwayland disable
default_border none
"""
BAND = (378, 508)  # the indicator's rows on a 1920×1080 monitor
MAIN = "Qualmor Host"


@pytest.fixture
def sway():
    # sway runs only as an unprivileged user, so its files live outside
    # pytest's private temporary directory.
    top = Path(tempfile.mkdtemp(prefix="qualmor-sway-"))
    top.chmod(0o755)
    runtime = top / "runtime"
    runtime.mkdir(mode=0o700)
    os.chown(runtime, NOBODY, NOBODY)
    config = top / "config"
    config.write_text(SWAY_CONFIG)
    config.chmod(0o644)
    proc = subprocess.Popen(
        ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "sway", "-c",
         str(config)],
        env={"PATH": os.environ["PATH"], "HOME": str(runtime), "XDG_RUNTIME_DIR": str(runtime),
             "WLR_BACKENDS": "headless", "WLR_LIBINPUT_NO_DEVICES": "1",
             "WLR_RENDERER": "pixman"},
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    socket = wait_for(lambda: next((p for p in runtime.glob("wayland-*")
                                    if not p.name.endswith(".lock")), None),
                      timeout=10, what="sway's socket")
    ipc = wait_for(lambda: next(runtime.glob("sway-ipc.*"), None), what="sway's IPC socket")
    yield {"WAYLAND_DISPLAY": socket.name, "XDG_RUNTIME_DIR": str(runtime), "SWAYSOCK": str(ipc)}
    proc.terminate()
    proc.wait(timeout=10)
    shutil.rmtree(top, ignore_errors=True)


def swaymsg(env, *argv):
    out = subprocess.run(["swaymsg", *argv], env={**os.environ, **env}, capture_output=True,
                         text=True, timeout=30)
    return out.stdout


def views(env):
    """Every toplevel sway shows: (name, shell, focused, floating, rect)."""
    found = []

    def walk(node, floating):
        if node.get("type") in ("con", "floating_con") and node.get("name"):
            found.append((node["name"], node.get("shell"), node.get("focused"), floating,
                          node["rect"]))
        for child in node.get("nodes", []):
            walk(child, floating)
        for child in node.get("floating_nodes", []):
            walk(child, True)

    walk(json.loads(swaymsg(env, "-t", "get_tree")), False)
    return found


def focused(env):
    return [name for name, _, is_focused, _, _ in views(env) if is_focused]


def screenshot_row(env, path, y):
    """The screen's row `y` as (r, g, b) per column, shot into `path`."""
    subprocess.run(["grim", str(path)], env={**os.environ, **env}, check=True, timeout=30)
    raw = subprocess.run(["convert", str(path), "-crop", f"1920x1+0+{y}", "-depth", "8", "rgb:-"],
                         capture_output=True, check=True, timeout=30).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def changed_from(before, after):
    """The first column from which on the row differs to its end."""
    differing = [x for x in range(len(before)) if before[x] != after[x]]
    return differing[0] if differing else None


def test_overlay_indicator_at_the_edge_above_fullscreen_without_focus(shell_factory, sway,
                                                                     artifacts):
    shell = shell_factory(sway).launch()
    shell.wait_session()
    # Main on sway's Wayland, floating at its own size, and then fullscreen.
    wait_for(lambda: any(name == MAIN and shell_kind == "xdg_shell" and floating
                         and rect["width"] == 720 and rect["height"] == 560
                         for name, shell_kind, _, floating, rect in views(sway)),
             what="main as a floating Wayland window of its own size")
    swaymsg(sway, f'[title="^{MAIN}$"]', "fullscreen", "enable")
    wait_for(lambda: any(name == MAIN and rect["width"] == 1920 for name, _, _, _, rect in
                         views(sway)), what="main fullscreen")
    wait_for(lambda: focused(sway) == [MAIN], what="main focused")
    y = (BAND[0] + BAND[1]) // 2
    bare = screenshot_row(sway, artifacts / "fullscreen.png", y)

    assert shell.call("main", "show_connected_indicator_pinned") is None
    parked = wait_for(lambda: changed_from(bare, screenshot_row(sway, artifacts / "parked.png", y))
                      == 1888 and True, what="the tab drawn from x = 1888 over main")
    assert parked
    assert focused(sway) == [MAIN]

    assert shell.call("connected-indicator", "slide_connected_indicator", {"expanded": True}) is None
    wait_for(lambda: changed_from(bare, screenshot_row(sway, artifacts / "open.png", y)) == 1600,
             what="the panel drawn from x = 1600")
    assert focused(sway) == [MAIN]
    assert shell.call("connected-indicator", "slide_connected_indicator",
                      {"expanded": False}) is None
    wait_for(lambda: changed_from(bare, screenshot_row(sway, artifacts / "shut.png", y)) == 1888,
             what="the panel back to its tab")
    # The indicator is not a window sway manages.
    assert "Remote-Support aktiv" not in [name for name, *_ in views(sway)]


def test_main_asked_to_minimise_stays_in_view_and_painting(shell_factory, sway):
    # sway does not minimise: main stays as it is, its page keeps painting,
    # and the program knows it is in view.
    shell = shell_factory(sway).launch()
    shell.wait_session()
    assert shell.call("main", "minimize_window", {"label": "main"}) is None
    assert shell.call("main", "plugin:window|is_minimized", {"label": "main"}) is False
    assert shell.eval("main", "return document.visibilityState")["ok"] == "visible"
    assert MAIN in [name for name, *_ in views(sway)]
