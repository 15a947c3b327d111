"""The connected indicator beside a neighbouring monitor: two 1920×1080
monitors side by side, the left one primary. The indicator is pinned to the
left one's right edge and every slide stays there; nothing of it ever lies
on the right monitor, shows there or takes the pointer there."""

import re

import pytest

from desktop import Desktop, geometry, visible_windows, wait_for, wait_tab
from test_indicator import TITLE, wait_geometry
from test_indicator_view import click

MAIN = "Qualmor Host"
PARKED = (1888, 378, 32, 130)
OPEN = (1600, 378, 320, 130)


@pytest.fixture(scope="module")
def desktop():
    d = Desktop(monitors=2).start()
    yield d
    d.stop()


def bounding_width(desktop, window):
    """Width of the window's drawn (bounding) shape; the window's own without one."""
    out = desktop.x("xwininfo", "-shape", "-id", str(window)).stdout
    shaped = re.search(r"Window shape extents:\s+(\d+)x", out)
    return int(shaped.group(1)) if shaped else int(re.search(r"Width: (\d+)", out).group(1))


def window_under(desktop, x, y):
    desktop.x("xdotool", "mousemove", str(x), str(y))
    out = desktop.x("xdotool", "getmouselocation", "--shell").stdout
    return int(dict(line.split("=", 1) for line in out.split())["WINDOW"])


def test_slides_stay_on_the_pinned_monitor_and_spare_the_neighbour(shell, desktop, artifacts):
    shell.wait_session()
    assert shell.call("main", "show_connected_indicator_pinned") is None
    wait_geometry(desktop, PARKED, "the indicator parked at the left monitor's edge")
    window = visible_windows(desktop, TITLE)[0]
    wait_for(lambda: bounding_width(desktop, window) == 32, what="only the tab drawn")
    # Whatever X window holds the indicator (the window manager frames it).
    indicator = window_under(desktop, 1900, 440)
    assert window_under(desktop, 2000, 440) != indicator
    desktop.screenshot(artifacts / "parked.png")

    for expanded, spot, width in [(True, OPEN, 320), (False, PARKED, 32), (True, OPEN, 320)]:
        assert shell.call("connected-indicator", "slide_connected_indicator",
                          {"expanded": expanded}) is None
        wait_geometry(desktop, spot, f"the slide to end at {spot[0]}")
        wait_for(lambda: bounding_width(desktop, window) == width,
                 what=f"{width} pixels of the indicator drawn")
    desktop.screenshot(artifacts / "open.png")
    assert window_under(desktop, 1700, 440) == indicator
    assert geometry(desktop, window) == OPEN


def xrandr(desktop, *args):
    done = desktop.x("xrandr", *args)
    assert done.returncode == 0, done.stderr


# One helper through a day of docking and undocking, in one running shell.
# Each change, then where the indicator is expected: the right edge of its
# own output (found by the output's name, wherever the output went), or of
# main's once its own is gone; open or collapsed as it was.
CHANGES = [
    ("DUMMY0 at 1280×720", ["--output", "DUMMY0", "--mode", "1280x720"], 1280, 720),
    ("DUMMY0 at 1920×1080", ["--output", "DUMMY0", "--mode", "1920x1080"], 1920, 1080),
    # The outputs swap places: DUMMY1 takes DUMMY0's old rectangle.
    ("outputs swapped", ["--output", "DUMMY0", "--pos", "1920x0", "--output", "DUMMY1", "--pos",
                         "0x0"], 3840, 1080),
]


def test_a_connected_helpers_indicator_follows_every_change_of_the_monitors(
        shell_factory, desktop, artifacts):
    shell = shell_factory().launch()
    shell.wait_session()
    shell.daemon("sim.peerConnect")
    wait_geometry(desktop, PARKED, "the tab at DUMMY0's edge")
    try:
        for name, change, right, height in CHANGES:
            xrandr(desktop, *change)
            wait_tab(desktop, artifacts / f"{name}.png", right, height=height)
        # A click on the tab opens the panel on the indicator's monitor.
        window = visible_windows(desktop, TITLE)[0]
        click(desktop, 3840 - 16, 440)
        wait_tab(desktop, artifacts / "opened.png", 3840, 320)
        assert geometry(desktop, window) == (3520, 378, 320, 130)
        # Its output switched off: open still, at the edge of main's monitor.
        assert shell.call("main", "plugin:window|current_monitor", {"label": "main"})[
            "position"]["x"] == 0
        xrandr(desktop, "--output", "DUMMY0", "--off", "--fb", "1920x1080")
        wait_tab(desktop, artifacts / "unplugged.png", 1920, 320)
        # The helper leaves with the panel open; the next one finds the tab.
        shell.daemon("sim.peerDisconnect")
        wait_for(lambda: not visible_windows(desktop, TITLE), what="the indicator gone")
        shell.daemon("sim.peerConnect")
        wait_tab(desktop, artifacts / "next-helper.png", 1920, 32)
    finally:
        xrandr(desktop, "--fb", "3840x1080", "--output", "DUMMY0", "--mode", "1920x1080", "--pos",
               "0x0", "--primary", "--output", "DUMMY1", "--mode", "1920x1080", "--pos", "1920x0")


def test_main_left_on_a_monitor_that_went_comes_onto_one_that_is_there(shell, desktop):
    shell.wait_session()
    main = wait_for(lambda: visible_windows(desktop, MAIN), what="main on the desktop")[0]
    desktop.x("xdotool", "windowmove", "--sync", str(main), "2300", "300")
    wait_for(lambda: geometry(desktop, main)[0] >= 1920, what="main on DUMMY1")
    assert shell.call("main", "minimize_window", {"label": "main"}) is None
    try:
        xrandr(desktop, "--output", "DUMMY1", "--off", "--fb", "1920x1080")
        assert shell.call("main", "show_window", {"label": "main"}) is None
        shown = wait_for(lambda: visible_windows(desktop, MAIN), what="main shown")[0]
        wait_for(lambda: (g := geometry(desktop, shown)) and g[0] >= 0 and g[0] + g[2] <= 1920,
                 what="main wholly on DUMMY0")
    finally:
        xrandr(desktop, "--fb", "3840x1080", "--output", "DUMMY1", "--mode", "1920x1080", "--pos",
               "1920x0")
