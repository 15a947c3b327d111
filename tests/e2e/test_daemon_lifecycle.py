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

from daemon_child import running, start_daemon
from desktop import wait_for
from shell import CTL, DAEMON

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


def daemons_of(shell):
    """Daemon processes whose parent is the shell, zombies included."""
    found = []
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            text = stat.read_text()
        except OSError:
            continue
        name = text[text.index("(") + 1:text.rindex(")")]
        parent = int(text.rsplit(")", 1)[1].split()[1])
        if parent == shell.proc.pid and name.startswith("Qualmor.Host.D"):
            found.append(int(stat.parent.name))
    return found


def any_daemon_in(home):
    for proc in Path("/proc").iterdir():
        try:
            if Path(os.readlink(proc / "cwd")).is_relative_to(home) and \
                    os.readlink(proc / "exe").startswith(str(DAEMON)):
                return True
        except (OSError, ValueError):
            continue
    return False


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


@pytest.mark.parametrize("stop", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP])
def test_ending_the_shell_ends_its_daemon(shell, stop):
    daemon = start_daemon(shell)
    shell.proc.send_signal(stop)
    assert shell.proc.wait(timeout=10) == 0
    assert not running(daemon)


def test_a_killed_shell_takes_its_daemon_along(shell):
    daemon = start_daemon(shell)
    shell.proc.kill()
    shell.proc.wait(timeout=10)
    wait_for(lambda: not running(daemon), timeout=1, what="the daemon to end with the shell")


def test_a_daemon_that_never_announces_itself_is_never_one_of_many(shell_factory):
    shell = shell_factory({"QUALMOR_STANDIN_NO_ENDPOINT": "1"}).launch()
    seen = 0
    # Through the first 8 s wait and into the splash's second attempt.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        seen = max(seen, len(daemons_of(shell)))
        time.sleep(0.1)
    assert "[pondra] spawning daemon: " + str(DAEMON) in shell.log_lines()
    assert seen == 1
    shell.proc.terminate()
    assert shell.proc.wait(timeout=10) == 0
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
        assert state["monitors"][0].startswith("Monitor 1")
        shell.proc.terminate()
        assert shell.proc.wait(timeout=10) == 0


def test_quitting_while_a_start_waits_for_its_daemon_exits_cleanly(shell_factory):
    shell = shell_factory({"QUALMOR_STANDIN_ENDPOINT_DELAY_MS": "3000"}).launch()
    wait_for(lambda: any(line.startswith("[pondra] spawning daemon: ") for line in shell.log_lines()),
             timeout=10, what="a start under way")
    shell.proc.terminate()  # the path of "Beenden"
    assert shell.proc.wait(timeout=10) == 0
    wait_for(lambda: not any_daemon_in(shell.home), timeout=1, what="no daemon left")
