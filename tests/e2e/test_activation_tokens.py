"""On a Wayland desktop main comes forward with the activation token the user's
action brought: the one Plasma's panel hands the tray item just before it
activates it, and the one a second launch started by a launcher carries
(XDG_ACTIVATION_TOKEN). KWin raises and focuses a window only for a token it
issued itself; these tokens are made up, so what is judged is the request the
program makes of the compositor (its Wayland requests, as the client library
logs them with WAYLAND_DEBUG): `xdg_activation_v1.activate` with that token
for main's surface. libwayland up to 1.22 logs objects as `interface@id`,
1.23 (Debian 13) as `interface#id`."""

import re
import subprocess

import pytest

from desktop import WATCHER, wait_for
from shell import SHELL

ACTIVATE = re.compile(r'xdg_activation_v1[@#]\d+\.activate\("([^"]*)", wl_surface[@#]\d+\)')


def hide_main(shell):
    assert shell.call("main", "hide_window", {"label": "main"}) is None
    assert shell.is_visible("main") is False


def activation_tokens(lines):
    """The tokens of the activation requests in a WAYLAND_DEBUG log, in order."""
    return [found.group(1) for line in lines if (found := ACTIVATE.search(line))]


def assert_activated_with(shell, token, what):
    """Waits for the request; a failure says which tokens the program did use."""
    try:
        wait_for(lambda: token in activation_tokens(shell.log_lines()), what=what)
    except AssertionError as error:
        raise AssertionError(f"{error}; the program activated with "
                             f"{activation_tokens(shell.log_lines())}") from None


@pytest.mark.parametrize("line", [
    '[1234.5]  -> xdg_activation_v1@18.activate("kwin-7", wl_surface@50)',  # libwayland 1.21
    '[1234.5] {Default Queue}  -> xdg_activation_v1#18.activate("kwin-7", wl_surface#50)',  # 1.23
])
def test_activation_requests_are_read_from_each_log_format(line):
    assert activation_tokens(["[1234.4]  -> wl_surface#50.commit()", line]) == ["kwin-7"]


@pytest.fixture
def logging_shell(world_shell_factory):
    """The program on the world with its Wayland requests in its log."""
    shell = world_shell_factory({"WAYLAND_DEBUG": "client"}).launch()
    shell.wait_session(timeout=20)
    return shell


ON_PLASMA = pytest.mark.parametrize("world", ["kde"], indirect=True)


@ON_PLASMA
def test_a_tray_click_on_plasma_brings_main_forward_with_the_panels_token(world,
                                                                           logging_shell):
    shell = logging_shell
    item = wait_for(lambda: world.recorded(WATCHER, shell.proc.pid), timeout=20,
                    what="the tray item")[0]
    hide_main(shell)
    world.tray_activate(item, token="qualmor-test-panel-token")
    wait_for(lambda: shell.is_visible("main"), what="main forward after the tray click")
    assert_activated_with(shell, "qualmor-test-panel-token",
                          "main activated with the panel's token")


@ON_PLASMA
def test_a_second_launch_hands_its_token_to_the_running_program(logging_shell):
    shell = logging_shell
    hide_main(shell)
    env = {**shell.env, "QUALMOR_TEST_SOCKET": str(shell.home / "second.sock"),
           "XDG_ACTIVATION_TOKEN": "qualmor-test-launcher-token"}
    second = subprocess.run([str(SHELL)], env=env, capture_output=True, text=True, timeout=30,
                            cwd=shell.home)
    assert second.returncode == 0, second.stderr
    wait_for(lambda: shell.is_visible("main"), what="main forward after a second launch")
    assert_activated_with(shell, "qualmor-test-launcher-token",
                          "main activated with the launcher's token")
