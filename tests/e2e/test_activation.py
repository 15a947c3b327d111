"""Main is brought forward with the time of the user's action: after the
splash, after the tray's "Öffnen" and after a second launch. Window managers
with focus-stealing prevention (mutter, KWin) judge a request by that time; a
request without one (0) mutter logs as a buggy client's. A second launch hands
its startup id on, and main comes forward with the time that id carries."""

import subprocess

import pytest

from active_window_requests import ActiveWindowRequests
from desktop import wait_for
from shell import SHELL
from test_tray import Tray


@pytest.fixture
def requests(desktop):
    recorder = ActiveWindowRequests(desktop.env["DISPLAY"])
    yield recorder
    recorder.close()


def hide_main(shell):
    shell.call("main", "hide_window", {"label": "main"})
    assert shell.is_visible("main") is False


def focused(shell):
    return shell.call("main", "plugin:window|is_focused", {"label": "main"}) is True


def launch_second(shell, startup_id):
    env = {**shell.env, "QUALMOR_TEST_SOCKET": str(shell.home / "second.sock"),
           "DESKTOP_STARTUP_ID": startup_id}
    return subprocess.run([str(SHELL)], env=env, capture_output=True, text=True, timeout=30,
                          cwd=shell.home)


def test_main_comes_forward_with_the_time_of_the_users_action(shell, desktop, requests):
    tray = Tray(desktop, shell)
    shell.wait_session()
    wait_for(lambda: focused(shell), what="main focused after the splash")
    hide_main(shell)
    tray.choose("Öffnen")
    wait_for(lambda: shell.is_visible("main") and focused(shell), what="main forward after Öffnen")
    times = requests.times()
    assert len(times) >= 2 and 0 not in times, times
    # A launcher's startup id carries the time of the click that launched.
    launched_at = times[-1] + 1
    hide_main(shell)
    assert launch_second(shell, f"qualmor-test-launch_TIME{launched_at}").returncode == 0
    wait_for(lambda: shell.is_visible("main") and focused(shell),
             what="main forward after a second launch")
    assert requests.times()[-1] == launched_at
