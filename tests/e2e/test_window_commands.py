"""Window and system commands seen from the desktop: the splash recreated
after its phase, minimize on a label without a window, and relaunch_app."""

import os
import signal
import socket

import pytest

from daemon_child import running, start_daemon, tree_left, wrapper_script
from desktop import pids_where, sized_window, visible_windows, wait_for
from shell import DAEMON, SHELL, SPLASH_TITLE


def shell_pids(home):
    """Ids of running shell processes whose HOME is `home`."""
    home_var = f"HOME={home}".encode()
    return pids_where(lambda proc: os.readlink(proc / "exe") == str(SHELL.resolve())
                      and home_var in (proc / "environ").read_bytes().split(b"\0"))


def recreate_splash(shell, script):
    shell.wait_loaded("main")
    assert shell.call("main", "complete_splash") is None
    wait_for(lambda: shell.invoke("main", "plugin:window|is_visible", {"label": "splash"}) ==
             {"error": "window 'splash' not found"}, what="the splash to close")
    return shell.eval("main", script)


def test_splash_recreated_centred_after_its_phase(shell, desktop):
    recreate_splash(shell, "window.__qualmorHost.invoke('show_window', {label: 'splash'})"
                    ".catch(() => {}); return true;")
    wait_for(lambda: "[show_window] 'splash' \u2014 not found, recreating from config"
             in shell.log_lines(), what="the recreation line")

    _, (x, y, width, height) = wait_for(lambda: sized_window(desktop, SPLASH_TITLE, (600, 480)),
                                        what="the new splash window")
    assert (x + width // 2, y + height // 2) == (960, 540)


def test_recreating_a_window_keeps_the_pages_alive(shell):
    answer = recreate_splash(shell, "return await window.__qualmorHost.invoke('show_window', "
                             "{label: 'splash'});")
    assert answer == {"ok": None}
    assert not any("web process" in line for line in shell.log_lines())


def test_minimize_without_window_fails(shell):
    shell.wait_loaded("main")
    assert shell.invoke("main", "minimize_window", {"label": "pairing"}) == {
        "error": "window 'pairing' not found"}


@pytest.fixture
def relaunched():
    """Homes whose relaunched shells are ended by their ids afterwards."""
    homes = []
    yield homes
    for home in homes:
        for pid in shell_pids(home):
            os.kill(pid, signal.SIGTERM)
        # Gone before the next test's shell asks for the single-instance name.
        wait_for(lambda: not shell_pids(home), what="the relaunched shell to end")


def relaunch(shell):
    # No answer comes back, and the process may be gone before the script's
    # own answer: send the command a moment after the script has returned.
    shell.eval("main", "setTimeout(() => window.__qualmorHost.invoke('relaunch_app', {}), 200);"
               " return true;")


def answers(shell):
    try:
        return shell.eval("main", "return true").get("ok") is True
    except OSError:  # the old socket file until the new shell replaces it
        return False


def test_relaunch_leaves_exactly_one_shell(shell, relaunched):
    shell.wait_loaded("main")
    relaunched.append(shell.home)
    relaunch(shell)
    assert shell.proc.wait(timeout=30) == 0
    pids = wait_for(lambda: shell_pids(shell.home), what="the new shell")
    assert shell.proc.pid not in pids
    wait_for(lambda: answers(shell), what="the new shell on the control socket")
    assert shell_pids(shell.home) == pids and len(pids) == 1
    assert shell.log_lines().count("[pondra] run() entry") == 2


# Also a daemon that is not the shell's own child (a wrapper script runs it):
# all of its tree goes.
@pytest.mark.parametrize("wrapped", [False, True], ids=["direct", "wrapped"])
def test_relaunch_ends_the_daemon_child_first(shell_factory, relaunched, tmp_path, wrapped):
    wrapper = wrapper_script(tmp_path, DAEMON) if wrapped else None
    shell = shell_factory({"QUALMOR_DAEMON_EXE": str(wrapper)} if wrapped else {}).launch()
    daemon = start_daemon(shell)
    tree = tree_left(shell.home, DAEMON, wrapper)
    assert daemon in tree and len(tree) == (2 if wrapped else 1)
    relaunched.append(shell.home)
    relaunch(shell)
    assert shell.proc.wait(timeout=30) == 0
    assert not any(running(pid) for pid in tree)
    wait_for(lambda: answers(shell), what="the new shell on the control socket")
    assert len(shell_pids(shell.home)) == 1


def test_relaunch_starts_the_appimage(shell_factory, tmp_path):
    started = tmp_path / "started"
    appimage = tmp_path / "Qualmor.AppImage"
    appimage.write_text(f"#!/bin/sh\necho \"$0\" > {started}\n")
    appimage.chmod(0o755)
    shell = shell_factory({"APPIMAGE": str(appimage)}).launch()
    shell.wait_loaded("main")
    relaunch(shell)
    assert shell.proc.wait(timeout=30) == 0
    assert wait_for(lambda: started.exists() and started.read_text().strip(),
                    what="the AppImage to start") == str(appimage)
    assert shell_pids(shell.home) == []


def test_a_wayland_session_runs_through_x11(shell_factory, desktop, tmp_path):
    # A compositor socket that accepts and never answers: a shell that chose
    # the Wayland backend would wait on it and open no X window.
    compositor = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    compositor.bind(str(tmp_path / "wayland-9"))
    compositor.listen()
    shell_factory({"XDG_RUNTIME_DIR": str(tmp_path), "WAYLAND_DISPLAY": "wayland-9",
                   "XDG_SESSION_TYPE": "wayland"}).launch()
    try:
        wait_for(lambda: visible_windows(desktop, SPLASH_TITLE), timeout=30,
                 what="the splash as an X window")
    finally:
        compositor.close()
