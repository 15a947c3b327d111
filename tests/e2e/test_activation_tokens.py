"""On a Wayland desktop main comes forward with the activation token the user's
action brought: the one Plasma's panel hands the tray item just before it
activates it, and the one a second launch started by a launcher carries
(XDG_ACTIVATION_TOKEN). KWin raises and focuses a window only for a token it
issued itself; these tokens are made up, so what is judged is the request the
program makes of the compositor (its Wayland requests, as the client library
logs them with WAYLAND_DEBUG): `xdg_activation_v1.activate` with that token
for main's surface."""

import re
import subprocess

import pytest

from desktop import WATCHER, wait_for
from shell import SHELL

pytestmark = pytest.mark.parametrize("world", ["kde"], indirect=True)


def hide_main(shell):
    assert shell.call("main", "hide_window", {"label": "main"}) is None
    assert shell.is_visible("main") is False


def activated_with(shell, token):
    request = re.compile(r"xdg_activation_v1@\d+\.activate\(\"" + re.escape(token) +
                         r"\", wl_surface@\d+\)")
    return any(request.search(line) for line in shell.log_lines())


@pytest.fixture
def logging_shell(world_shell_factory):
    """The program on the world with its Wayland requests in its log."""
    shell = world_shell_factory({"WAYLAND_DEBUG": "client"}).launch()
    shell.wait_session(timeout=20)
    return shell


def test_a_tray_click_on_plasma_brings_main_forward_with_the_panels_token(world,
                                                                           logging_shell):
    shell = logging_shell
    item = wait_for(lambda: world.recorded(WATCHER, shell.proc.pid), timeout=20,
                    what="the tray item")[0]
    hide_main(shell)
    world.tray_activate(item, token="qualmor-test-panel-token")
    wait_for(lambda: shell.is_visible("main"), what="main forward after the tray click")
    wait_for(lambda: activated_with(shell, "qualmor-test-panel-token"),
             what="main activated with the panel's token")


def test_a_second_launch_hands_its_token_to_the_running_program(logging_shell):
    shell = logging_shell
    hide_main(shell)
    env = {**shell.env, "QUALMOR_TEST_SOCKET": str(shell.home / "second.sock"),
           "XDG_ACTIVATION_TOKEN": "qualmor-test-launcher-token"}
    second = subprocess.run([str(SHELL)], env=env, capture_output=True, text=True, timeout=30,
                            cwd=shell.home)
    assert second.returncode == 0, second.stderr
    wait_for(lambda: shell.is_visible("main"), what="main forward after a second launch")
    wait_for(lambda: activated_with(shell, "qualmor-test-launcher-token"),
             what="main activated with the launcher's token")
