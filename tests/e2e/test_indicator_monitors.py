"""The connected indicator beside a neighbouring monitor: two 1920×1080
monitors side by side, the left one primary. The indicator is pinned to the
left one's right edge and every slide stays there; nothing of it ever lies
on the right monitor, shows there or takes the pointer there."""

import re

import pytest

from desktop import Desktop, geometry, visible_windows, wait_for
from test_indicator import TITLE, wait_geometry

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
