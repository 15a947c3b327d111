"""The connected indicator on the desktops people run, each headless: GNOME
(mutter, through XWayland), sway and KDE Plasma (native Wayland with the layer
shell, the program's own choice there) and KDE Plasma through XWayland. In
each, over the program's own main window made fullscreen, the indicator's tab
is drawn from x = 1888 (and from x = 1600 with the panel open), and neither
its arrival nor a click on its tab takes the keyboard focus from main.
Screenshots of every step stay with the test artefacts."""

import subprocess

import pytest

from desktop import wait_for
from desktop.gnome import Gnome
from desktop.kde import Kde
from desktop.sway import Sway

MAIN = "Qualmor Host"
ROW = 443  # through the middle of the indicator's 130 rows from y = 378
WORLDS = {"gnome": Gnome, "sway": Sway, "kde": Kde}
CASES = [pytest.param("gnome", {}, marks=pytest.mark.xfail(
             reason="now and then mutter leaves the tab at x = 1887 after a slide back (one "
                    "frame's move and resize applied out of step), the family of KWin's 1852")),
         ("sway", {}),
         pytest.param("kde", {}, marks=pytest.mark.xfail(
             reason="after a click on the layer-shell tab KWin reports an active window "
                    "without a title instead of fullscreen main: not yet known whether the "
                    "keyboard focus moved or only KWin's notion of the active window")),
         pytest.param("kde", {"GDK_BACKEND": "x11"}, marks=pytest.mark.xfail(
             reason="after a slide back KWin leaves the window where a middle frame put it "
                    "(tab from x = 1852, 32 wide); pinning again puts it at 1888"))]


@pytest.fixture(scope="module", params=sorted(WORLDS))
def desktop(request):
    world = WORLDS[request.param]().start()
    yield world
    world.stop()


def screen_row(world, path):
    """Row ROW of a screenshot as (r, g, b) per column."""
    assert world.screenshot(path)
    raw = subprocess.run(["convert", str(path), "-crop", f"1920x1+0+{ROW}", "+repage", "-depth",
                          "8", "rgb:-"], capture_output=True, check=True, timeout=30).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def tab_from(world, path):
    """The leftmost column right of x = 1500 in the indicator tab's blue."""
    row = screen_row(world, path)
    return next((x for x in range(1500, 1920)
                 if row[x][2] > 150 and row[x][0] < 100 and row[x][2] > row[x][1] + 50), None)


def focused(world):
    return [w.title for w in world.windows() if w.focused]


@pytest.mark.parametrize("world_name, env", CASES, ids=["gnome", "sway", "kde", "kde-xwayland"])
def test_indicator_at_the_edge_over_fullscreen_without_focus(desktop, shell_factory, world_name,
                                                             env, artifacts):
    if desktop.name != world_name:
        pytest.skip(f"runs in the {world_name} world")
    shell = shell_factory(env).launch()
    shell.wait_session()
    wait_for(lambda: desktop.window(MAIN), what="main on the desktop")
    desktop.fullscreen(MAIN)
    wait_for(lambda: (w := desktop.window(MAIN)) and w.fullscreen and w.focused,
             what="main fullscreen with the focus")
    assert tab_from(desktop, artifacts / "fullscreen.png") is None

    assert shell.call("main", "show_connected_indicator_pinned") is None
    wait_for(lambda: tab_from(desktop, artifacts / "parked.png") == 1888,
             what="the tab drawn from x = 1888 over fullscreen main")
    assert focused(desktop) == [MAIN]

    desktop.click(1904, ROW)
    wait_for(lambda: tab_from(desktop, artifacts / "open.png") == 1600,
             what="the panel slid open from x = 1600")
    assert focused(desktop) == [MAIN]
    desktop.click(1616, ROW)
    wait_for(lambda: tab_from(desktop, artifacts / "shut.png") == 1888,
             what="the panel back to its tab")

    # A later arrival, after the tab was clicked: still no focus taken.
    assert shell.call("main", "hide_window", {"label": "connected-indicator"}) is None
    assert shell.call("main", "show_connected_indicator_pinned") is None
    wait_for(lambda: tab_from(desktop, artifacts / "again.png") == 1888,
             what="the tab back at the edge")
    assert focused(desktop) == [MAIN]


def test_main_asked_to_minimise_on_sway_stays_in_view_and_painting(desktop, shell_factory):
    # sway does not minimise: main stays as it is, its page keeps painting,
    # and the program knows it is in view.
    if desktop.name != "sway":
        pytest.skip("runs in the sway world")
    shell = shell_factory().launch()
    shell.wait_session()
    wait_for(lambda: desktop.window(MAIN), what="main on the desktop")
    assert shell.call("main", "minimize_window", {"label": "main"}) is None
    assert shell.call("main", "plugin:window|is_minimized", {"label": "main"}) is False
    assert shell.eval("main", "return document.visibilityState")["ok"] == "visible"
    # Floating at its own 720 × 560, sway's border around it.
    main = desktop.window(MAIN)
    assert main.floating and 720 <= main.width < 730 and 560 <= main.height < 570


def forced_wayland_shell(desktop, shell_factory):
    if desktop.name != "gnome":
        pytest.skip("runs in the gnome world")
    return shell_factory({"GDK_BACKEND": "wayland"}).launch()


def test_forced_wayland_on_gnome_has_no_indicator_and_titles_of_its_own(desktop, shell_factory):
    # mutter offers no layer shell: no indicator at the edge, main stays the
    # view of the session; the splash and main never share a title.
    shell = forced_wayland_shell(desktop, shell_factory)
    titles = set()
    wait_for(lambda: titles.update(w.title for w in desktop.windows()) or MAIN in titles,
             what="main on the desktop")
    shell.wait_session()
    assert shell.invoke("main", "show_connected_indicator_pinned") == {
        "error": "the connected indicator cannot be placed on this display"}
    assert "Qualmor Host \u2013 Start" in titles


@pytest.mark.xfail(reason="with no StatusNotifierWatcher, AppIndicator falls back to a "
                          "GtkStatusIcon, which has no widget on Wayland")
def test_forced_wayland_on_gnome_runs_without_gtk_criticals(desktop, shell_factory):
    shell = forced_wayland_shell(desktop, shell_factory)
    shell.wait_session()
    assert [line for line in shell.log_lines() if "CRITICAL" in line] == []
