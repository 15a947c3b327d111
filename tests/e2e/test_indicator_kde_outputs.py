"""The connected indicator on KDE Plasma with two outputs, where it is a
layer-shell surface: a connected helper's tab follows its output when the
outputs are rearranged, a real click opens the panel on that output, and when
KWin switches the indicator's output off (closing the surface) the program
shows it again at the edge of the output that shows main, open as it was,
and says so."""

import pytest

from desktop import wait_for, wait_tab
from desktop.kde import Kde

pytestmark = pytest.mark.desktops

MAIN = "Qualmor Host"
ROW = 443  # through the tab, 65 rows below its top at 378
REOPENED = "[pondra] the desktop closed the connected indicator \u2014 showing it again"


@pytest.fixture(scope="module")
def desktop():
    world = Kde(outputs=2)
    try:
        yield world.start()
    finally:
        world.stop()


def kscreen(desktop, *settings):
    done = desktop.run("kscreen-doctor", *settings)
    assert done.returncode == 0, done.stderr


def test_a_connected_helpers_tab_follows_its_output_and_outlives_it(desktop, shell_factory,
                                                                     artifacts):
    first, second = desktop.output_names
    shell = shell_factory().launch()
    shell.wait_session()
    wait_for(lambda: desktop.window(MAIN), what="main on the desktop")
    main_x = lambda: shell.call("main", "plugin:window|current_monitor",
                                {"label": "main"})["position"]["x"]
    wait_for(lambda: main_x() == 0, timeout=5, what=f"the program to see main on {first}")
    shell.daemon("sim.peerConnect")
    try:
        wait_tab(desktop, artifacts / "arrived.png", 1920)
        # The outputs swap places: the tab stays with the first.
        kscreen(desktop, f"output.{second}.position.0,0", f"output.{first}.position.1920,0")
        wait_tab(desktop, artifacts / "swapped.png", 3840)
        # A real click opens the panel on the indicator's own output.
        desktop.click(3840 - 16, ROW)
        wait_tab(desktop, artifacts / "opened.png", 3840, 320)
        # Its output switched off: KWin closes the surface; main goes to the
        # other output, and the indicator is shown again at its edge, open as
        # it was.
        kscreen(desktop, f"output.{first}.disable")
        wait_tab(desktop, artifacts / "output off.png", 1920, 320)
        assert REOPENED in shell.log_lines()[shell.log_start:]
        kscreen(desktop, f"output.{first}.enable")
        wait_tab(desktop, artifacts / "output on again.png", 1920, 320)
        assert shell.is_visible("connected-indicator")
    finally:
        kscreen(desktop, f"output.{first}.enable", f"output.{first}.position.0,0",
                f"output.{second}.position.1920,0")
