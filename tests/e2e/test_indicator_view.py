"""The connected-indicator page in the real shell: a click on its tab slides
the window out to x = 1600 and back, and "End session" stops the daemon's
session and hides the window."""

from desktop import geometry, visible_windows, wait_for

TITLE = "Remote-Support aktiv"
PARKED_X = 1888
OPEN_X = 1600


def indicator_geometry(desktop):
    windows = visible_windows(desktop, TITLE)
    return geometry(desktop, windows[0]) if len(windows) == 1 else None


def wait_x(desktop, x, what):
    """Waits for the indicator's left edge at `x`; returns its geometry."""
    return wait_for(lambda: (g := indicator_geometry(desktop)) and g[0] == x and g, what=what)


def focused_indicator(shell):
    return shell.call("main", "plugin:window|is_focused", {"label": "connected-indicator"})


def click_tab(desktop, g):
    # The tab is the 32 pixels left on screen while parked.
    click(desktop, g[0] + 16, g[1] + g[3] // 2)


def click(desktop, x, y):
    # Like a hand, the pointer rests a moment before it presses: a press that
    # arrives together with the move that brought it is now and then lost
    # when the web process is busy.
    desktop.x("xdotool", "mousemove", "--sync", str(x), str(y), "sleep", "0.3", "click", "1")


def test_tab_slides_and_end_session_stops_and_hides(shell, desktop, artifacts):
    # The main view hides the indicator while it comes up; pin it after that.
    shell.wait_session()
    shell.wait_loaded("connected-indicator")
    wait_for(lambda: shell.eval("connected-indicator",
                                "return !!document.querySelector('[data-testid=\"view-connected-indicator\"]')")
             .get("ok") is True, what="the indicator view")
    # Hidden, the page's clock stands still; shown, it runs.
    visibility = "return document.visibilityState"
    assert shell.eval("connected-indicator", visibility)["ok"] == "hidden"
    assert shell.call("main", "start_daemon")["Role"] == "host"
    assert shell.call("main", "show_connected_indicator_pinned") is None
    parked = wait_x(desktop, PARKED_X, "the indicator parked at the edge")
    wait_for(lambda: shell.eval("connected-indicator", visibility)["ok"] == "visible", what="a visible page")
    desktop.screenshot(artifacts / "parked.png")

    click_tab(desktop, parked)
    opened = wait_x(desktop, OPEN_X, "the indicator slid open")
    desktop.screenshot(artifacts / "open.png")
    # A click is no reason to take the keyboard focus from the user's program.
    assert not focused_indicator(shell)
    click_tab(desktop, opened)
    parked = wait_x(desktop, PARKED_X, "the indicator slid back")

    click_tab(desktop, parked)
    opened = wait_x(desktop, OPEN_X, "the indicator open again")
    assert not focused_indicator(shell)
    # "End session" fills the bottom of the panel, right of the tab.
    click(desktop, opened[0] + 176, opened[1] + opened[3] - 20)
    wait_for(lambda: not visible_windows(desktop, TITLE), what="the indicator hidden")
    assert "session.stop" in shell.daemon_calls()
    desktop.screenshot(artifacts / "ended.png")
