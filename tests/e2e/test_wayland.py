"""A user who forces GTK's Wayland backend: the compositor places windows
itself, so there is no connected indicator at the screen edge. Main must then
stay up while a helper is connected, say so, and offer to end the session."""

import os
import subprocess

import pytest

from desktop import wait_for

HELPER_BAR = "return document.querySelector('[data-testid=\"helper-connected\"]')?.innerText ?? null"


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
