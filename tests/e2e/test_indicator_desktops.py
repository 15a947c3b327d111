"""The connected indicator on the desktops people run, each headless: GNOME
(mutter, through XWayland; with and without the AppIndicator extension), sway
and KDE Plasma (native Wayland with the layer shell, the program's own choice
there) and KDE Plasma through XWayland. In each, over the program's own main
window made fullscreen, the indicator's tab is drawn from x = 1888 (and from
x = 1600 with the panel open, after every slide), and neither its arrival nor a
click on its tab takes the keyboard from main. Each world starts once and runs
only its own cases. Screenshots of every step stay with the test artefacts."""

import json
import struct

import dbus
import pytest

from desktop import WORLDS, Picture, wait_for, wait_tab, wait_tab_whole
from desktop.gnome import Gnome
from desktop.kde import SOCKET, Kde
from desktop.pointer import Connection, _string
from desktop.sway import Sway

pytestmark = pytest.mark.desktops

MAIN = "Qualmor Host"
INDICATOR = "connected-indicator"
DISPLAY_CONFIG = "org.gnome.Mutter.DisplayConfig"
ROW = 443  # through the middle of the indicator's 130 rows from y = 378


def pytest_generate_tests(metafunc):
    # Each world runs its own cases: the shell's environment by case name.
    if "env" in metafunc.fixturenames:
        cases = metafunc.cls.cases
        metafunc.parametrize("env", list(cases.values()), ids=list(cases))


def monitor_x(shell, label="main"):
    monitor = shell.call("main", "plugin:window|current_monitor", {"label": label})
    return monitor and monitor["position"]["x"]


def focused(world):
    return [w.title for w in world.windows() if w.focused]


KEY_A = 30  # evdev


def kwin_type(world, key):
    """A key pressed and released through KWin's fake input."""
    conn = Connection(world.runtime, SOCKET)
    try:
        fake = conn.bind("org_kde_kwin_fake_input", 4)
        conn.send(fake, 0, _string("qualmor tests") + _string("keys in a test world"))
        for state in (1, 0):
            conn.send(fake, 10, struct.pack("<II", key, state))  # keyboard_key
            conn.roundtrip()
    finally:
        conn.close()


TYPED_JS = """if (!window.typed) {
  window.typed = [];
  addEventListener("keydown", (e) => window.typed.push(e.code), true);
}
const seen = window.typed.splice(0);
return seen;"""


class World:
    """The tests every world runs, against the world class `world` names,
    started once for all of them; `cases` names the shell's environments."""

    world = None
    cases = {}

    @pytest.fixture(scope="class")
    def desktop(self, request):
        world = request.cls.world().start()
        yield world
        world.stop()

    def test_indicator_at_the_edge_over_fullscreen_without_focus(self, desktop, shell_factory, env,
                                                                 artifacts):
        shell = shell_factory(env).launch()
        shell.wait_session()
        wait_for(lambda: desktop.window(MAIN), what="main on the desktop")
        desktop.fullscreen(MAIN)
        wait_for(lambda: (w := desktop.window(MAIN)) and w.fullscreen and w.focused,
                 what="main fullscreen with the focus")
        fullscreen = artifacts / "fullscreen.png"
        assert desktop.screenshot(fullscreen)
        assert Picture(fullscreen).tab_left(ROW, 1500, 1920) is None

        assert shell.call("main", "show_connected_indicator_pinned") is None
        wait_tab(desktop, artifacts / "parked.png", 1920)
        self.assert_main_has_the_keyboard(desktop, shell)

        desktop.click(1904, ROW)
        wait_tab(desktop, artifacts / "open.png", 1920, 320)
        self.assert_main_has_the_keyboard(desktop, shell)
        desktop.click(1616, ROW)
        wait_tab(desktop, artifacts / "shut.png", 1920)

        # Every slide ends at its place, not only the first.
        for turn in range(3):
            for expanded, shown in ((True, 320), (False, 32)):
                assert shell.call(INDICATOR, "slide_connected_indicator",
                                  {"expanded": expanded}) is None
                wait_tab(desktop, artifacts / f"slide-{turn}-{1920 - shown}.png", 1920, shown)

        # A later arrival, after the tab was clicked: still no focus taken.
        assert shell.call("main", "hide_window", {"label": INDICATOR}) is None
        assert shell.call("main", "show_connected_indicator_pinned") is None
        wait_tab(desktop, artifacts / "again.png", 1920)
        self.assert_main_has_the_keyboard(desktop, shell)

    def assert_main_has_the_keyboard(self, desktop, shell):
        assert focused(desktop) == [MAIN]


class TestGnome(World):
    world = Gnome
    cases = {"gnome": {}}

    def forced_wayland_shell(self, shell_factory):
        return shell_factory({"GDK_BACKEND": "wayland"}).launch()

    def test_forced_wayland_has_no_indicator_and_titles_of_its_own(self, desktop, shell_factory):
        # mutter offers no layer shell: no indicator at the edge, main stays the
        # view of the session; the splash and main never share a title.
        shell = self.forced_wayland_shell(shell_factory)
        titles = set()
        wait_for(lambda: titles.update(w.title for w in desktop.windows()) or MAIN in titles,
                 what="main on the desktop")
        shell.wait_session()
        assert shell.invoke("main", "show_connected_indicator_pinned") == {
            "error": "the connected indicator cannot be placed on this display"}
        assert "Qualmor Host \u2013 Start" in titles

    def test_forced_wayland_runs_without_gtk_criticals(self, desktop, shell_factory):
        # No StatusNotifierWatcher here: a tray icon made anyway would fall
        # back to an X11 status icon, which has no window on Wayland.
        shell = self.forced_wayland_shell(shell_factory)
        shell.wait_session()
        assert [line for line in shell.log_lines() if "CRITICAL" in line] == []

    def test_a_connected_helpers_tab_follows_the_monitors_scale(self, desktop, shell_factory,
                                                                 artifacts):
        # Through XWayland: mutter's scale reaches GTK as its window scale, and
        # the tab, 32 logical pixels, is 64 screen pixels wide at scale 2.
        config = dbus.Interface(desktop.bus.get_object(DISPLAY_CONFIG, "/" + DISPLAY_CONFIG.replace(
            ".", "/")), DISPLAY_CONFIG)

        def scale(factor):
            serial, monitors, _, _ = config.GetCurrentState()
            connector = str(monitors[0][0][0])
            mode = next(str(m[0]) for m in monitors[0][1] if m[6].get("is-current"))
            config.ApplyMonitorsConfig(serial, 1, [(0, 0, float(factor), 0, True,
                                                    [(connector, mode, {})])], {})

        def placed(factor, shown):
            # The program's own record, in screen pixels, as the window
            # manager last confirmed it: scale, place and size.
            def query(name):
                return shell.call(INDICATOR, f"plugin:window|{name}", {"label": INDICATOR})
            return (query("scale_factor"), query("outer_position"), query("outer_size")) == (
                factor, {"x": 1920 - shown, "y": 378}, {"width": shown, "height": 130 * factor})

        shell = shell_factory().launch()
        shell.wait_session()
        shell.daemon("sim.peerConnect")
        try:
            # Each change a few times over: the page's picture at the new
            # scale was not always complete, and the whole tab is judged, not
            # one row of it.
            for name, factor, shown in [("scale 1", 1, 32), ("scale 2", 2, 64),
                                        ("scale 1 again", 1, 32), ("scale 2 again", 2, 64),
                                        ("scale 1 at last", 1, 32)]:
                if name != "scale 1":
                    scale(factor)
                # The program's part first, then the screen's: a failure says
                # which of them stalled.
                wait_for(lambda: placed(factor, shown), what=f"{name}: the indicator placed")
                wait_tab_whole(desktop, artifacts / f"{name}.png", (1920 - shown, 378, shown,
                                                                     130 * factor))
        finally:
            scale(1)


class TestGnomeAppindicator(World):
    # Ubuntu's GNOME: the same mutter, with a tray host beside the indicator.
    world = WORLDS["gnome-appindicator"]
    cases = {"gnome-appindicator": {}}


class TestKde(World):
    world = Kde
    cases = {"kde": {}, "kde-xwayland": {"GDK_BACKEND": "x11"}}

    def assert_main_has_the_keyboard(self, desktop, shell):
        # Not only KWin's active window: a key typed now reaches main's page.
        shell.eval("main", TYPED_JS)
        kwin_type(desktop, KEY_A)
        wait_for(lambda: shell.eval("main", TYPED_JS)["ok"] == ["KeyA"],
                 what="a key typed reaching main's page")
        super().assert_main_has_the_keyboard(desktop, shell)


class TestSway(World):
    world = Sway
    cases = {"sway": {}}

    def test_main_asked_to_minimise_stays_in_view_and_painting(self, desktop, shell_factory):
        # sway does not minimise: main stays as it is, its page keeps painting,
        # and the program knows it is in view.
        shell = shell_factory().launch()
        shell.wait_session()
        wait_for(lambda: desktop.window(MAIN), what="main on the desktop")
        assert shell.call("main", "minimize_window", {"label": "main"}) is None
        assert shell.call("main", "plugin:window|is_minimized", {"label": "main"}) is False
        assert shell.eval("main", "return document.visibilityState")["ok"] == "visible"
        # Floating at its own 720 × 560, sway's border around it.
        main = desktop.window(MAIN)
        assert main.floating and 720 <= main.width < 730 and 560 <= main.height < 570

    def test_indicator_on_the_output_that_shows_main(self, desktop, shell_factory, artifacts):
        # A second output right of the first; main moves there, and the
        # indicator follows it to that output's right edge.
        desktop.swaymsg("create_output")
        second = next(o["name"] for o in json.loads(desktop.swaymsg("-t", "get_outputs", "-r"))
                      if o["name"] != "HEADLESS-1")
        try:
            desktop.swaymsg("output", second, "resolution", "1920x1080", "position", "1920", "0")
            shell = shell_factory().launch()
            shell.wait_session()
            wait_for(lambda: desktop.window(MAIN), what="main on the desktop")
            desktop.swaymsg(f'[title="^{MAIN}$"]', "move", "container", "to", "output", second)
            wait_for(lambda: desktop.window(MAIN).x >= 1920, what="main on the second output")
            # The program learns of the move a moment later, when the output
            # tells main's surface that it shows it.
            wait_for(lambda: monitor_x(shell) == 1920, timeout=5,
                     what="the program to see main on the second output")
            assert shell.call("main", "show_connected_indicator_pinned") is None
            wait_tab(desktop, artifacts / "second.png", 3840)
        finally:
            desktop.swaymsg("output", second, "disable")

    # One helper through changes of the outputs, in one running shell: each
    # change, then the right edge and height (logical) of the output the tab
    # is to be drawn against. The indicator stays on HEADLESS-1, found by its
    # name wherever it goes.
    OUTPUT_CHANGES = [
        ("resolution 1280×720", ["HEADLESS-1", "resolution", "1280x720"], 1280, 720),
        ("resolution 1920×1080", ["HEADLESS-1", "resolution", "1920x1080"], 1920, 1080),
        ("moved right of the other", ["HEADLESS-1", "position", "1920", "0"], 3840, 1080),
    ]

    def test_a_connected_helpers_tab_follows_its_output(self, desktop, shell_factory, artifacts):
        outputs = lambda: [o["name"] for o in json.loads(desktop.swaymsg("-t", "get_outputs", "-r"))]
        if len(outputs()) == 1:
            desktop.swaymsg("create_output")
        second = next(name for name in outputs() if name != "HEADLESS-1")
        # Enabled too: an earlier case's "disable", which sway's headless
        # outputs refuse, stays in its configuration and spoils later changes.
        place = lambda x: desktop.swaymsg("output", second, "enable", "resolution", "1920x1080",
                                          "position", str(x), "0")
        place(1920)

        shell = shell_factory().launch()
        shell.wait_session()
        wait_for(lambda: desktop.window(MAIN), what="main on the desktop")
        desktop.swaymsg(f'[title="^{MAIN}$"]', "move", "container", "to", "output", "HEADLESS-1")
        wait_for(lambda: monitor_x(shell) == 0, timeout=5, what="main on HEADLESS-1")
        shell.daemon("sim.peerConnect")
        try:
            wait_tab(desktop, artifacts / "arrived.png", 1920)
            # Main out of the way, so that only the tab can be drawn near its edge.
            desktop.swaymsg(f'[title="^{MAIN}$"]', "move", "container", "to", "output", second)
            wait_for(lambda: monitor_x(shell) == 1920, timeout=5, what="main on the other")
            # The other output starts where the tab's output ends, and the
            # indicator's folded part reaches into it: still the program has
            # the indicator on its own output.
            assert monitor_x(shell, "connected-indicator") == 0
            for name, change, right, height in self.OUTPUT_CHANGES:
                if name.startswith("moved"):
                    place(0)
                desktop.swaymsg("output", *change)
                wait_tab(desktop, artifacts / f"{name}.png", right, height=height)
            # A click on the tab opens the panel on that output, and a click
            # on it again slides it shut without leaving the panel's picture
            # behind, though the output is away from the layout's origin.
            desktop.click(3840 - 16, 443)
            wait_tab(desktop, artifacts / "opened.png", 3840, 320)
            desktop.click(3840 - 320 + 16, 443)
            wait_tab(desktop, artifacts / "shut.png", 3840)
        finally:
            desktop.swaymsg("output", "HEADLESS-1", "resolution", "1920x1080", "position", "0", "0")
            place(1920)
