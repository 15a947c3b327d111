"""One daemon that lives and dies with the shell, and a main window that shows
the truth about it: a daemon that dies is noticed and replaced, a shell that
ends takes its daemon along, a daemon that never announces itself is not left
running, and a paired host shows as paired on every launch."""

import json
import os
import signal
import subprocess
import time
from pathlib import Path

import pytest

from daemon_child import running, start_daemon, tree_left, wrapper_script
from desktop import wait_for
from shell import CTL, DAEMON
from test_tray import Tray

SHOWN = """
const text = (selector) => document.querySelector(selector)?.textContent ?? null;
return {
  id: text('[data-testid="session-id"] .qualmor-selectable'),
  pin: text('[data-testid="pin"] .qualmor-selectable'),
  lost: document.querySelector('[data-testid="session-lost"]') !== null,
  relay: text('footer'),
  paired: document.body.innerText.includes('Paired'),
  monitors: [...document.querySelectorAll('select option')].map((o) => o.textContent),
};"""


def shown(shell):
    answer = shell.eval("main", SHOWN)
    assert "ok" in answer, answer
    return answer["ok"]


def digits(text):
    return (text or "").replace(" ", "")


def daemon_session(shell):
    """The session the running daemon holds, asked of the daemon itself."""
    done = subprocess.run([str(CTL), "session.status"], env=shell.env, capture_output=True,
                          text=True, timeout=10)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def descendants(root):
    """Names of the processes below `root`, by pid, zombies included."""
    table = {}
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            text = stat.read_text()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        table[int(stat.parent.name)] = (name, int(text.rsplit(")", 1)[1].split()[1]))
    found, todo = {}, [root]
    while todo:
        parent = todo.pop()
        for pid, (name, ppid) in table.items():
            if ppid == parent:
                found[pid] = name
                todo.append(pid)
    return found


def daemons_of(shell):
    """Daemon processes below the shell, zombies included."""
    return [pid for pid, name in descendants(shell.proc.pid).items()
            if name.startswith("Qualmor.Host.D")]


def any_daemon_in(home):
    return bool(tree_left(home, DAEMON))


@pytest.mark.parametrize("death", [signal.SIGKILL, signal.SIGTERM])
def test_a_daemon_that_dies_is_replaced_on_screen(shell, artifacts, desktop, death):
    shell.wait_session()
    before = shown(shell)
    old = start_daemon(shell)
    os.kill(old, death)
    died = time.monotonic()

    wait_for(lambda: digits(shown(shell)["id"]) != digits(before["id"]), timeout=5,
             what="the dead session ID off the screen")
    assert time.monotonic() - died < 5
    now = wait_for(lambda: (s := shown(shell)) and len(digits(s["id"])) == 9 and
                   digits(s["id"]) != digits(before["id"]) and
                   "Connected to relay server" in s["relay"] and s, timeout=10,
                   what="a new session in the main window")
    assert time.monotonic() - died < 10
    desktop.screenshot(artifacts / "after-crash.png")
    assert not now["lost"]
    session = daemon_session(shell)
    assert (digits(now["id"]), digits(now["pin"])) == (session["SessionId"], session["Pin"])
    assert not running(old)
    assert len(daemons_of(shell)) == 1


def test_a_daemon_lost_during_a_helper_session_hides_the_indicator(shell):
    shell.wait_session()
    shell.daemon("sim.peerConnect")
    wait_for(lambda: shell.is_visible("connected-indicator"), what="the indicator")
    os.kill(start_daemon(shell), signal.SIGKILL)
    wait_for(lambda: not shell.is_visible("connected-indicator"), timeout=5,
             what="the indicator to go with the daemon")
    wait_for(lambda: shell.is_visible("main"), timeout=5, what="the main window back")


def quit_from_the_tray(shell, desktop):
    Tray(desktop, shell).choose("Beenden")


def signal_with(number):
    return lambda shell, desktop: shell.proc.send_signal(number)


# Every way the shell ends, "Beenden" and a shell killed outright included,
# with a daemon that is not the shell's own child: a wrapper script runs it.
@pytest.mark.parametrize("end", [quit_from_the_tray, signal_with(signal.SIGTERM),
                                 signal_with(signal.SIGINT), signal_with(signal.SIGHUP),
                                 signal_with(signal.SIGKILL)],
                         ids=["Beenden", "SIGTERM", "SIGINT", "SIGHUP", "SIGKILL"])
def test_every_end_of_the_shell_ends_the_daemons_whole_tree(shell_factory, desktop, tmp_path,
                                                             end):
    wrapper = wrapper_script(tmp_path, DAEMON)
    shell = shell_factory({"QUALMOR_DAEMON_EXE": str(wrapper)}).launch()
    daemon = start_daemon(shell)
    assert running(daemon) and len(tree_left(shell.home, DAEMON, wrapper)) == 2
    end(shell, desktop)
    shell.proc.wait(timeout=30)
    wait_for(lambda: not tree_left(shell.home, DAEMON, wrapper), timeout=5,
             what="nothing of the daemon's tree left")


# Through the first failed start and into the next, with the daemon run
# directly and through a wrapper script: one daemon at a time, and nothing
# left once the shell has gone.
@pytest.mark.parametrize("wrapped", [False, True], ids=["direct", "wrapped"])
def test_a_daemon_that_never_announces_itself_is_never_one_of_many(shell_factory, tmp_path,
                                                                    wrapped):
    env = {"QUALMOR_STANDIN_NO_ENDPOINT": "1"}
    if wrapped:
        env["QUALMOR_DAEMON_EXE"] = str(wrapper_script(tmp_path, DAEMON))
    shell = shell_factory(env).launch()

    def starts():
        return sum(line.startswith("[pondra] spawning daemon: ")
                   for line in shell.log_lines()[shell.log_start:])

    seen = 0
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and starts() < 2:
        seen = max(seen, len(tree_left(shell.home, DAEMON)))
        time.sleep(0.1)
    settled = time.monotonic() + 1
    while time.monotonic() < settled:
        seen = max(seen, len(tree_left(shell.home, DAEMON)))
        time.sleep(0.1)
    assert starts() >= 2
    assert seen == 1
    shell.proc.terminate()
    assert shell.proc.wait(timeout=10) == 0
    wait_for(lambda: not any_daemon_in(shell.home), timeout=5, what="no daemon left")


def splash_text(shell):
    return shell.eval("splash", "return document.body.innerText").get("ok") or ""


def test_a_daemon_that_exits_at_once_fails_each_start_at_once(shell_factory, tmp_path):
    exits = tmp_path / "exits-at-once"
    exits.write_text("#!/bin/sh\nexit 1\n")
    exits.chmod(0o755)
    shell = shell_factory({"QUALMOR_DAEMON_EXE": str(exits)}).launch()
    # Three attempts, 600 ms apart, none waiting for an endpoint file that
    # cannot come: the person reads why within seconds.
    wait_for(lambda: "daemon exited before writing endpoint file: exit status 1" in
             splash_text(shell), timeout=10,
             what="the failure with the daemon's status on the splash")


# Without HOME or XDG_DATA_HOME the daemon's endpoint file belongs under the
# working directory; where that cannot be written, the splash says where.
def test_a_place_no_daemon_can_write_its_endpoint_file_is_named(shell_factory):
    shell = shell_factory()
    for name in ("HOME", "XDG_DATA_HOME"):
        shell.env.pop(name)
    (shell.home / "Qualmor").write_text("")  # a file where the folder belongs
    shell.launch()
    wait_for(lambda: ("daemon exited before writing endpoint file: exit status 1 (cannot use "
                      f"{shell.home}/Qualmor for the endpoint file: Not a directory (neither "
                      "XDG_DATA_HOME nor HOME is set))") in splash_text(shell), timeout=10,
             what="the failure naming the folder on the splash")


# The person asked for one daemon: the bundled one (beside the shell in this
# build) does not start in its place, and the splash and the log say why.
def test_a_daemon_path_that_is_not_utf8_is_refused_and_said(shell_factory):
    shell = shell_factory({"QUALMOR_DAEMON_EXE": "/opt/d\udce9mon"}).launch()
    wait_for(lambda: "QUALMOR_DAEMON_EXE is not valid UTF-8: /opt/d\ufffdmon" in
             splash_text(shell), timeout=10, what="the refusal on the splash")
    assert ("[pondra] QUALMOR_DAEMON_EXE is not valid UTF-8: /opt/d\ufffdmon \u2014 not starting "
            "any other daemon in its place") in shell.log_lines()
    assert not any_daemon_in(shell.home)


def test_a_paired_host_shows_paired_with_its_monitors_on_every_launch(shell_factory):
    shell = shell_factory()
    settings = Path(shell.env["XDG_DATA_HOME"]) / "Qualmor" / "standin-host-settings.json"
    settings.parent.mkdir(parents=True, mode=0o700)
    settings.write_text(json.dumps({"enrolled": True}))
    for launch in range(3):
        shell.launch()
        shell.wait_session()
        state = wait_for(lambda: (s := shown(shell))["paired"] and s["monitors"] and
                         "primär" not in s["monitors"][0] and s, timeout=5,
                         what=f"the paired badge and the monitors on launch {launch + 1}")
        # The daemon's words stand in direction isolates.
        assert state["monitors"][0].lstrip("\u2068").startswith("Monitor 1")
        shell.proc.terminate()
        assert shell.proc.wait(timeout=10) == 0


def test_quitting_while_a_start_waits_for_its_daemon_exits_cleanly(shell_factory):
    shell = shell_factory({"QUALMOR_STANDIN_ENDPOINT_DELAY_MS": "3000"}).launch()
    wait_for(lambda: any(line.startswith("[pondra] spawning daemon: ") for line in shell.log_lines()),
             timeout=10, what="a start under way")
    shell.proc.terminate()  # the path of "Beenden"
    assert shell.proc.wait(timeout=10) == 0
    wait_for(lambda: not any_daemon_in(shell.home), timeout=1, what="no daemon left")
