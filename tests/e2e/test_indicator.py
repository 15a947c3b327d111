"""The connected indicator on a 1920×1080 screen: parked with its tab at the
right edge, above other windows, and slid open and shut. The window is only
as large as what shows of it: the 32-pixel tab, or the 320-pixel panel."""

from desktop import geometry, visible_windows, wait_for

TITLE = "Remote-Support aktiv"
PARKED = (1888, 378, 32, 130)
OPEN = (1600, 378, 320, 130)


def indicator_geometry(desktop):
    windows = visible_windows(desktop, TITLE)
    return geometry(desktop, windows[0]) if len(windows) == 1 else None


def wait_geometry(desktop, expected, what):
    return wait_for(lambda: indicator_geometry(desktop) == expected, what=what)


def test_pinned_then_slide_out_and_back(shell, desktop, artifacts):
    shell.wait_session()
    assert shell.call("main", "show_connected_indicator_pinned") is None
    wait_geometry(desktop, PARKED, "the indicator parked at the edge")
    window = visible_windows(desktop, TITLE)[0]
    state = desktop.x("xprop", "-id", str(window), "_NET_WM_STATE").stdout
    assert "_NET_WM_STATE_ABOVE" in state
    # On every workspace, and never given the keyboard focus.
    desktops = desktop.x("xprop", "-id", str(window), "_NET_WM_DESKTOP").stdout
    assert "4294967295" in desktops
    hints = desktop.x("xprop", "-id", str(window), "WM_HINTS").stdout
    assert "accepts input or input focus: False" in hints
    assert shell.call("main", "plugin:window|is_focused", {"label": "connected-indicator"}) is False
    desktop.screenshot(artifacts / "pinned.png")

    assert shell.call("connected-indicator", "slide_connected_indicator",
                      {"expanded": True}) is None
    wait_geometry(desktop, OPEN, "the slide to end open")
    desktop.screenshot(artifacts / "expanded.png")
    # Pinned again while open: straight back to the tab, no animation needed.
    assert shell.call("main", "show_connected_indicator_pinned") is None
    wait_geometry(desktop, PARKED, "the indicator back at its tab")
    # Shut from the open spot, whatever the window's position was.
    assert shell.call("connected-indicator", "slide_connected_indicator",
                      {"expanded": False}) is None
    wait_geometry(desktop, PARKED, "the slide to end shut")


def test_pinned_after_hide_lands_at_the_edge_again(shell, desktop):
    # A hidden window is unmapped: the move must survive the window manager's
    # placement when it is mapped again.
    shell.wait_session()
    assert shell.call("main", "show_connected_indicator_pinned") is None
    wait_geometry(desktop, PARKED, "the indicator parked")
    assert shell.call("main", "hide_window", {"label": "connected-indicator"}) is None
    wait_for(lambda: not visible_windows(desktop, TITLE), what="the indicator hidden")
    assert shell.call("main", "show_connected_indicator_pinned") is None
    wait_geometry(desktop, PARKED, "the indicator parked again")


def test_commands_without_the_indicator_window(shell, desktop):
    shell.wait_session()
    assert shell.call("main", "close_window", {"label": "connected-indicator"}) is None
    wait_for(lambda: shell.invoke("main", "show_connected_indicator_pinned") ==
             {"error": "connected-indicator window not registered"}, what="the window destroyed")
    assert shell.invoke("main", "slide_connected_indicator", {"expanded": True}) == {
        "error": "connected-indicator window not registered"}
