"""A daemon that is alive but no longer answers, found out by the shell's
heartbeat: frozen with SIGSTOP while its session ID is shown, frozen during a
helper's connection, and a daemon of its own that takes connections and never
says a word."""

import os
import signal
import sys
import time

import pytest

from daemon_child import start_daemon
from desktop import wait_for
from test_connection_history import PROMPT, records, state_dir

NOT_RESPONDING = "[pondra] daemon pid {} not responding (no answer within 3000 ms)"
# The heartbeat asks 3 s after each answer and waits 3 s: a frozen daemon is
# found out within 6 s, and the pages hear it at once.
FOUND_OUT = 10


def main_text(shell):
    return shell.eval("main", "return document.body.innerText").get("ok") or ""


def indicator_text(shell):
    script = "return document.querySelector('[data-testid=\"indicator-panel\"]')?.textContent || ''"
    return shell.eval("connected-indicator", script).get("ok") or ""


def test_a_frozen_daemon_loses_its_credentials_and_is_replaced(shell):
    shown = shell.wait_session()
    pid = start_daemon(shell)
    os.kill(pid, signal.SIGSTOP)
    frozen = time.monotonic()
    wait_for(lambda: shown not in main_text(shell), timeout=FOUND_OUT,
             what="the frozen daemon's session ID off the screen")
    assert time.monotonic() - frozen < FOUND_OUT
    assert "The background service is not responding." in main_text(shell) or \
        "Der Hintergrunddienst reagiert nicht." in main_text(shell)
    assert NOT_RESPONDING.format(pid) in shell.log_lines()
    # Ended through its keeper, and a new daemon with a new session in its place.
    wait_for(lambda: f"[pondra] ending daemon pid {pid}, which does not respond" in
             shell.log_lines(), timeout=PROMPT, what="the frozen daemon ended")
    replaced = time.monotonic()
    assert shell.wait_session(timeout=FOUND_OUT) != shown
    assert time.monotonic() - replaced < FOUND_OUT
    assert not os.path.exists(f"/proc/{pid}") or \
        open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()[0] == "Z"


def test_a_daemon_frozen_during_a_helpers_connection_is_ended_by_end_session(shell):
    shell.wait_session()
    pid = start_daemon(shell)
    shell.daemon("sim.peerConnect")
    wait_for(lambda: shell.is_visible("connected-indicator"), timeout=PROMPT,
             what="the indicator for the helper")
    os.kill(pid, signal.SIGSTOP)
    try:
        wait_for(lambda: "--:--" in indicator_text(shell), timeout=FOUND_OUT,
                 what="the indicator's unknown state")
        # A helper may still be connected: nothing is ended without the person.
        time.sleep(1)
        assert f"[pondra] ending daemon pid {pid}, which does not respond" not in shell.log_lines()
        assert shell.is_visible("connected-indicator")
        click_end_session(shell)
        wait_for(lambda: not shell.is_visible("connected-indicator"), timeout=PROMPT,
                 what="the indicator gone")
        wait_for(lambda: not os.path.exists(f"/proc/{pid}"), timeout=PROMPT,
                 what="the frozen daemon ended")
        done = wait_for(lambda: records(shell), timeout=PROMPT, what="the connection's record")
        assert [r["endReason"] for r in done] == ["daemonLost"]
    finally:
        if os.path.exists(f"/proc/{pid}"):
            os.kill(pid, signal.SIGKILL)


SILENT_DAEMON = r'''
import json, os, socket, sys, time
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(16)
folder = os.path.join(os.environ["XDG_DATA_HOME"], "Qualmor")
os.makedirs(folder, exist_ok=True)
with open(os.path.join(folder, "daemon-host.endpoint"), "w") as out:
    json.dump({"Role": "host", "Url": "ws://127.0.0.1:%d/rpc" % listener.getsockname()[1],
               "Token": "t", "ProcessId": os.getpid(), "SchemaVersion": "1"}, out)
taken = []
while True:
    taken.append(listener.accept())  # and never a word
'''


def test_a_daemon_that_accepts_but_never_answers_is_reported_within_the_deadline(
        shell_factory, tmp_path):
    silent = tmp_path / "silent-daemon"
    silent.write_text(f"#!{sys.executable}\n{SILENT_DAEMON}")
    silent.chmod(0o755)
    shell = shell_factory({"QUALMOR_DAEMON_EXE": str(silent)}).launch()
    wait_for(lambda: any(line.startswith("[pondra] daemon pid ") and "not responding" in line
                         for line in shell.log_lines()), timeout=FOUND_OUT + 5,
             what="the silent daemon found out")
    wait_for(lambda: "The background service is not responding." in main_text(shell) or
             "Der Hintergrunddienst reagiert nicht." in main_text(shell), timeout=PROMPT,
             what="the person told")


TOO_LARGE = ("[pondra] closing a connection to the daemon: it sent a message larger than "
             "1048576 bytes")


def test_an_oversized_message_closes_the_connection_and_the_pages_recover(shell):
    shown = shell.wait_session()
    wait_for(lambda: "ping" in shell.daemon_calls(), timeout=PROMPT, what="the shell's heartbeat")
    # Sent on every connection, the control tool's own among them, which
    # refuses it too: only the log and the pages tell.
    shell._daemon_control("sim.emitLarge", {"bytes": 5 * 1024 * 1024})
    wait_for(lambda: TOO_LARGE in shell.log_lines(), timeout=PROMPT, what="the logged reason")
    # The main page dropped its connection as well and reads the daemon anew.
    wait_for(lambda: shell.daemon_calls().count("session.status") >= 2, timeout=PROMPT,
             what="the main page reading the daemon again")
    wait_for(lambda: shown in main_text(shell), timeout=PROMPT, what="the session shown again")


def click_end_session(shell):
    shell.eval("connected-indicator", """
      const button = [...document.querySelectorAll('button')].find(
        (b) => b.textContent === 'End session' || b.textContent === 'Sitzung beenden');
      button.click();
      return true;""")


# "End session" is recorded as such only once the daemon confirmed the stop;
# a daemon that refuses it leaves the connection open, and the indicator up.
@pytest.mark.parametrize("refused", [False, True], ids=["confirmed", "refused"])
def test_end_session_is_recorded_only_when_the_daemon_confirms_it(shell_factory, refused):
    shell = shell_factory({"QUALMOR_STANDIN_ERROR_METHOD": "session.stop"} if refused else {})
    shell.launch()
    shell.wait_session(timeout=30)
    shell.daemon("sim.peerConnect")
    wait_for(lambda: shell.is_visible("connected-indicator"), timeout=PROMPT,
             what="the indicator for the helper")
    click_end_session(shell)
    # The indicator goes at once, while the daemon is still asked; a refused
    # stop brings it back a moment later, which the poll may not catch.
    if not refused:
        wait_for(lambda: not shell.is_visible("connected-indicator"), timeout=PROMPT,
                 what="the indicator gone")
    wait_for(lambda: "session.stop" in shell.daemon_calls(), timeout=PROMPT, what="the stop asked")
    open_file = state_dir(shell) / "open-connection.json"
    if refused:
        time.sleep(1)
        assert records(shell) == [] and open_file.exists()
        # The helper is still connected, and its indicator shows it.
        assert shell.is_visible("connected-indicator")
    else:
        done = wait_for(lambda: records(shell), timeout=PROMPT, what="the connection's record")
        assert [r["endReason"] for r in done] == ["endSession"]
