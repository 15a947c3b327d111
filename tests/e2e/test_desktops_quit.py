"""Ways out, the way back and the desktop's own settings on the desktops
people run: GNOME Shell without a tray host (Fedora), with the AppIndicator
extension (Ubuntu), and sway, whose bar hosts items but cannot open their
menus. Without a tray, closing main keeps it minimised and the desktop's own
Quit ends shell and daemon; with one the tray works as on openbox; the quit
control works everywhere; GNOME's dark style reaches every window; and mutter
gives main the focus without logging a buggy client."""

import subprocess

import pytest

from daemon_child import running, start_daemon
from desktop import close_window, wait_for
from test_quit import BODY_WITHOUT_TRAY, NO_HOST_LINE, TITLE, quit_control
from test_theme import DARK_CLASS
from test_tray import Tray

MAIN = "Qualmor Host"
# As long as a user would still wait: each step takes a few seconds at most,
# with a whole desktop sharing the machine's two cores with the program.
PATIENCE = 20


def settled(shell):
    shell.wait_session(timeout=PATIENCE)
    return start_daemon(shell)


def close_main(world):
    """What the window's close button does: the window manager asks the program."""
    if world.name == "sway":  # sway does not take EWMH close requests from other clients
        world.swaymsg(world._criteria(MAIN), "kill")
    else:
        close_window(world, MAIN)


def minimised(shell):
    return shell.call("main", "plugin:window|is_minimized", {"label": "main"})


def left_behind(shell):
    """Processes still running in the shell's home: the shell, its daemon."""
    return [pid for pid in (shell.proc.pid,) if running(pid)]


@pytest.mark.parametrize("world", ["gnome"], indirect=True)
def test_without_a_tray_host_close_then_the_desktops_quit_ends_everything(world, world_shell):
    shell = world_shell
    daemon = settled(shell)
    notes = wait_for(lambda: world.notifications(shell.proc.pid), timeout=PATIENCE,
                     what="the start-up notice")
    assert [(title, body) for _, title, body in notes] == [(TITLE, BODY_WITHOUT_TRAY)]
    assert shell.log_lines()[shell.log_start:].count(NO_HOST_LINE) == 1
    close_main(world)
    wait_for(lambda: minimised(shell) is True, timeout=PATIENCE, what="main minimised on close")
    assert shell.is_visible("main") is True and world.window(MAIN) is not None
    # GNOME Shell's own Quit, which finds the exported action through main's window.
    world.quit_app(shell.proc.pid)
    try:
        assert shell.proc.wait(timeout=PATIENCE) == 0
    except subprocess.TimeoutExpired:
        pytest.fail(f"still running after GNOME's Quit; GNOME Shell sees {world.apps_of(shell.proc.pid)}")
    assert not running(daemon) and left_behind(shell) == []


@pytest.mark.parametrize("world", ["gnome", "gnome-appindicator", "sway"], indirect=True)
def test_the_quit_control_ends_everything(world, world_shell):
    daemon = settled(world_shell)
    quit_control(world_shell, world)
    assert world_shell.proc.wait(timeout=30) == 0
    assert not running(daemon)


@pytest.mark.parametrize("world", ["gnome-appindicator", "sway"], indirect=True)
def test_the_tray_still_brings_main_back(world, world_shell):
    shell = world_shell
    tray = Tray(world, shell)
    shell.wait_session(timeout=PATIENCE)
    clicks = [world.tray_activate] + ([world.tray_context_menu] if world.name == "sway" else [])
    for click in clicks:
        close_main(world)
        wait_for(lambda: shell.is_visible("main") is False, timeout=PATIENCE,
                 what="main hidden to the tray")
        click((tray.name, tray.path))
        wait_for(lambda: shell.is_visible("main") is True, timeout=PATIENCE,
                 what=f"main back after {click.__name__}")
    assert NO_HOST_LINE not in shell.log_lines()


@pytest.mark.parametrize("world", ["gnome"], indirect=True)
def test_gnomes_dark_style_reaches_every_window_at_start_and_live(world, world_shell_factory):
    world.set_color_scheme(True)
    try:
        shell = world_shell_factory().launch()
        wait_for(lambda: shell.eval("splash", DARK_CLASS).get("ok") is True, timeout=PATIENCE,
                 what="a dark splash")
        shell.wait_session(timeout=PATIENCE)
        assert shell.call("main", "show_connected_indicator_pinned") is None
        windows = lambda: [shell.eval(label, DARK_CLASS).get("ok")
                           for label in ("main", "connected-indicator")]
        assert windows() == [True, True]
        for dark in (False, True):
            world.set_color_scheme(dark)
            wait_for(lambda: windows() == [dark, dark], timeout=PATIENCE,
                     what=f"every window {'dark' if dark else 'light'} with GNOME")
    finally:
        world.set_color_scheme(False)


@pytest.mark.parametrize("world", ["gnome-appindicator"], indirect=True)
def test_mutter_gives_main_the_focus_after_open_and_a_second_launch(world, world_shell):
    shell = world_shell
    tray = Tray(world, shell)
    shell.wait_session(timeout=PATIENCE)
    focused = lambda: (w := world.window(MAIN)) is not None and w.focused
    for bring_back in (lambda: tray.choose("Öffnen"), lambda: shell.run_second()):
        shell.call("main", "hide_window", {"label": "main"})
        wait_for(lambda: world.window(MAIN) is None, timeout=PATIENCE, what="main hidden")
        bring_back()
        wait_for(focused, timeout=PATIENCE, what="main forward with the keyboard focus")
    assert "Buggy client" not in world.log()
