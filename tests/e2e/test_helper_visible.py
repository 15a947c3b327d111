"""A helper is never unseen on a desktop where GTK runs on Wayland itself:
with main closed to the tray, a helper's arrival brings the indicator or main
into view, main stays while it is the only sign of the helper, and the tray
shows the connection whatever the indicator does."""

import pytest
import dbus

from desktop import WATCHER, wait_for
from test_connection_history import CONNECTED_TITLE

ITEM = "org.kde.StatusNotifierItem"
MAIN_TITLE = "Qualmor Host"
# A helper arriving is seen within what a user would call "at once".
PROMPT = 10


def main_on_screen(world, shell):
    return any(w.pid == shell.proc.pid and w.title == MAIN_TITLE for w in world.windows())


def tray_title(world, item):
    return str(world.bus.call_blocking(*item, dbus.PROPERTIES_IFACE, "Get", "ss", (ITEM, "Title")))


@pytest.mark.parametrize("world", ["sway"], indirect=True)
def test_a_helper_arriving_with_main_closed_is_seen(world, world_shell_factory, artifacts):
    shell = world_shell_factory({"GDK_BACKEND": "wayland"}).launch()
    shell.wait_session(timeout=20)
    item = wait_for(lambda: world.recorded(WATCHER, shell.proc.pid), timeout=20,
                    what="the tray item")[0]
    assert shell.call("main", "close_window", {"label": "main"}) is None
    wait_for(lambda: not main_on_screen(world, shell), timeout=PROMPT, what="main closed to the tray")

    shell.daemon("sim.peerConnect")
    # The indicator is a layer surface where it can be shown, which the
    # compositor's tree does not list; else main is the sign.
    wait_for(lambda: shell.is_visible("connected-indicator") or main_on_screen(world, shell),
             timeout=PROMPT, what="the indicator or main on screen")
    wait_for(lambda: tray_title(world, item) == CONNECTED_TITLE, timeout=PROMPT,
             what="the tray's connected title")
    world.screenshot(artifacts / f"{world.name}-helper-connected.png")

    if not shell.is_visible("connected-indicator"):
        assert shell.call("main", "close_window", {"label": "main"}) is None
        wait_for(lambda: shell.eval("main", "return !!document.querySelector("
                                            "'[data-testid=\"kept-open\"]')")["ok"],
                 timeout=PROMPT, what="main saying why it stays")
        assert main_on_screen(world, shell)
