"""A user who forces GTK's Wayland backend: the compositor places windows
itself, so there is no connected indicator at the screen edge. Main must then
come into view and stay up while a helper is connected, say so, and offer to
end the session; the tray shows the connection all the same."""

import os
import subprocess

import pytest

from desktop import wait_for
from test_connection_history import CONNECTED_TITLE
from test_tray import Tray

HELPER_BAR = "return document.querySelector('[data-testid=\"helper-connected\"]')?.innerText ?? null"
PLAIN_TITLE = "Qualmor Host läuft im Hintergrund"
# A helper arriving is seen within what a user would call "at once".
PROMPT = 5


@pytest.fixture
def wayland(tmp_path):
    runtime = tmp_path / "runtime"
    runtime.mkdir(mode=0o700)
    weston = subprocess.Popen(
        ["weston", "--backend=headless-backend.so", "--socket=qualmor-test", "--idle-time=0"],
        env={**os.environ, "XDG_RUNTIME_DIR": str(runtime)},
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: (runtime / "qualmor-test").exists(), timeout=10, what="the compositor")
    yield {"GDK_BACKEND": "wayland", "WAYLAND_DISPLAY": "qualmor-test",
           "XDG_RUNTIME_DIR": str(runtime)}
    weston.terminate()
    weston.wait(timeout=10)


def test_without_an_indicator_main_stays_with_the_session_and_can_end_it(shell_factory, wayland):
    shell = shell_factory(wayland).launch()
    shell.wait_session()
    shell.daemon("sim.peerConnect")
    bar = wait_for(lambda: shell.eval("main", HELPER_BAR).get("ok"), timeout=5,
                   what="main saying a helper is connected")
    assert "Remote support active" in bar
    assert shell.invoke("main", "show_connected_indicator_pinned") == {
        "error": "the connected indicator cannot be placed on this display"}
    assert shell.is_visible("main")
    assert shell.call("main", "plugin:window|is_minimized", {"label": "main"}) is False

    shell.eval("main", "document.querySelector('[data-testid=\"helper-connected\"] button').click()")
    wait_for(lambda: "session.stop" in shell.daemon_calls(), timeout=5, what="the session ended")


def test_a_helper_arriving_while_main_is_closed_is_seen_and_main_stays(shell_factory, wayland, desktop):
    shell = shell_factory(wayland).launch()
    tray = Tray(desktop, shell)
    shell.wait_session()
    assert shell.call("main", "close_window", {"label": "main"}) is None
    wait_for(lambda: shell.is_visible("main") is False, timeout=PROMPT, what="main closed to the tray")
    plain_icon = str(tray.prop("IconName"))

    shell.daemon("sim.peerConnect")
    wait_for(lambda: shell.is_visible("main") and shell.eval("main", HELPER_BAR).get("ok"),
             timeout=PROMPT, what="main in view saying a helper is connected")
    wait_for(lambda: str(tray.prop("Title")) == CONNECTED_TITLE, timeout=PROMPT,
             what="the tray's connected title")
    assert str(tray.prop("IconName")) != plain_icon

    # Closing main now would leave no sign of the helper: it stays and says why.
    assert shell.call("main", "close_window", {"label": "main"}) is None
    kept = wait_for(lambda: shell.eval("main", "return document.querySelector("
                                               "'[data-testid=\"kept-open\"]')?.textContent ?? null")["ok"],
                    timeout=PROMPT, what="main saying why it stays")
    assert "stays open" in kept
    assert shell.is_visible("main")

    shell.eval("main", "document.querySelector('[data-testid=\"helper-connected\"] button').click()")
    wait_for(lambda: (str(tray.prop("IconName")), str(tray.prop("Title"))) == (plain_icon, PLAIN_TITLE),
             timeout=PROMPT, what="the plain tray once the session ended")
    # With the session over, closing main puts it away again.
    assert shell.call("main", "close_window", {"label": "main"}) is None
    wait_for(lambda: shell.is_visible("main") is False, timeout=PROMPT, what="main closed to the tray")
