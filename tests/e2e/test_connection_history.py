"""The record of helper connections as a user and the desktop see it: the
history file, the Connection history view, the tray icon while a helper is
connected, the notices while the main window is out of view, and a
connection left open by a killed shell."""

import json
import os
import signal
import time

from desktop import NOTIFICATIONS, wait_for
from shell import Shell
from test_tray import Tray

CONNECTED_TITLE = "Qualmor Host \u2014 Helfer verbunden"
# A helper arriving or leaving is noticed within what a user would call "at once".
PROMPT = 5


def state_dir(shell):
    return shell.home / ".local" / "state" / "qualmor-host"


def records(shell):
    path = state_dir(shell) / "connections.jsonl"
    if not path.exists():
        return []
    return [json.loads(line) for line in path.read_text().splitlines() if line]


def notices(desktop, shell):
    """(title, body) of the notices after the start-up one."""
    return [(title, body) for _, title, body in desktop.recorded(NOTIFICATIONS, shell.proc.pid)][1:]


def history_rows(shell):
    """The Connection history view's rows, opened from the main window's header."""
    script = """
      document.querySelector('header button:has(svg.lucide-history)').click();
      for (let i = 0; i < 50; i++) {
        const rows = document.querySelectorAll('[data-testid="connection-history"] tbody tr');
        if (rows.length) return [...rows].map((row) => [...row.cells].map((cell) => cell.textContent));
        await new Promise((resolve) => setTimeout(resolve, 100));
      }
      return null;"""
    return shell.eval("main", script)["ok"]


def test_a_connection_is_recorded_shown_and_signalled(shell, desktop):
    tray = Tray(desktop, shell)
    session = "".join(ch for ch in shell.wait_session() if ch.isdigit())
    plain = (str(tray.prop("IconName")), str(tray.prop("Title")))

    # Main is in front when the helper arrives: the tray changes, no notice.
    shell.daemon("sim.peerConnect")
    wait_for(lambda: str(tray.prop("IconName")) != plain[0], timeout=PROMPT,
             what="the connected tray icon")
    assert str(tray.prop("Title")) == CONNECTED_TITLE
    # The page reporting the paired state meanwhile keeps the connected title.
    assert shell.call("main", "set_unattended_active", {"active": False}) is None
    assert str(tray.prop("Title")) == CONNECTED_TITLE
    open_record = json.loads((state_dir(shell) / "open-connection.json").read_text())
    assert open_record["sessionId"] == session and open_record["unattended"] is False

    # The page has minimised main meanwhile: the helper's leaving is noticed.
    wait_for(lambda: shell.call("main", "plugin:window|is_minimized", {"label": "main"}),
             timeout=PROMPT, what="main to be minimised")
    shell.daemon("sim.peerDisconnect")
    done = wait_for(lambda: records(shell), timeout=PROMPT, what="the finished record")
    assert [(r["sessionId"], r["unattended"], r["endReason"]) for r in done] == [
        (session, False, "helperLeft")]
    # Measured on the monotonic clock; with the wall clock left alone the
    # labels tell nearly the same.
    labels = done[0]["endedAt"] - done[0]["startedAt"]
    assert done[0]["durationMs"] >= 0 and abs(done[0]["durationMs"] - labels) <= 50, done
    wait_for(lambda: (str(tray.prop("IconName")), str(tray.prop("Title"))) == plain,
             timeout=PROMPT, what="the plain tray icon and title")
    left = wait_for(lambda: notices(desktop, shell), timeout=PROMPT, what="the leaving notice")
    assert len(left) == 1, left

    directory, file = state_dir(shell), state_dir(shell) / "connections.jsonl"
    assert (directory.stat().st_mode & 0o777, file.stat().st_mode & 0o777) == (0o700, 0o600)

    rows = history_rows(shell)
    assert len(rows) == 1 and session in rows[0][0], rows

    # With main hidden to the tray, an arriving helper is noticed too.
    shell.call("main", "hide_window", {"label": "main"})
    shell.daemon("sim.peerConnect")
    wait_for(lambda: len(notices(desktop, shell)) == 2, timeout=PROMPT, what="the arrival notice")
    assert notices(desktop, shell)[1] != left[0]

    # The main page reports a lost daemon connection as such.
    assert shell.call("main", "note_helper_disconnected", {"reason": "daemonLost"}) is None
    assert [r["endReason"] for r in records(shell)] == ["helperLeft", "daemonLost"]


def test_a_connection_open_when_the_shell_is_killed_ends_as_program_stopped(shell, desktop):
    shell.wait_session()
    shell.daemon("sim.peerConnect")
    open_file = state_dir(shell) / "open-connection.json"
    wait_for(open_file.exists, timeout=PROMPT, what="the open connection on disk")
    last_known = json.loads(open_file.read_text())["lastSeen"]
    os.kill(shell.proc.pid, signal.SIGKILL)
    shell.proc.wait(timeout=PROMPT)
    assert records(shell) == []

    again = Shell(desktop, shell.home).launch()
    try:
        done = wait_for(lambda: records(shell), timeout=PROMPT, what="the interrupted record")
        assert [(r["endReason"], r["endedAt"]) for r in done] == [("programStopped", last_known)]
        # The open file goes only once the record is safely on disk, a moment later.
        wait_for(lambda: not open_file.exists(), timeout=PROMPT, what="the open connection gone")
        assert records(shell) == done
    finally:
        again.stop()
        again.end_daemons()


LIBFAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1"


def test_the_clock_moved_during_a_connection_changes_no_duration(shell_factory, tmp_path):
    # The shell's wall clock (and its pages') is moved as a user or the time
    # service would move it; the monotonic clock is not.
    clock = tmp_path / "faketime"
    clock.write_text("+0\n")
    shell = shell_factory({"LD_PRELOAD": LIBFAKETIME, "FAKETIME_TIMESTAMP_FILE": str(clock),
                           "FAKETIME_NO_CACHE": "1", "FAKETIME_DONT_FAKE_MONOTONIC": "1"}).launch()
    shell.wait_session(timeout=30)
    # Before the connection begins: what passed since bounds its duration.
    began = time.monotonic()
    shell.daemon("sim.peerConnect")
    wait_for(lambda: shell.is_visible("connected-indicator"), timeout=PROMPT,
             what="the indicator for the helper")
    timer = "return document.querySelector('[data-testid=\"indicator-timer\"]').textContent"

    def seconds_shown():
        minutes, seconds = shell.eval("connected-indicator", timer)["ok"].split(":")
        return int(minutes) * 60 + int(seconds)

    for move in ("-1h", "+1d"):
        time.sleep(2)
        clock.write_text(move + "\n")
        time.sleep(1.5)
        passed = time.monotonic() - began
        assert passed - 3 <= seconds_shown() <= passed, (move, seconds_shown(), passed)
    shell.daemon("sim.peerDisconnect")
    done = wait_for(lambda: records(shell), timeout=PROMPT, what="the finished record")
    passed_ms = (time.monotonic() - began) * 1000
    assert passed_ms - 3000 <= done[0]["durationMs"] <= passed_ms, (done, passed_ms)
    # The labels are what the moved clock said: a day ahead at the end.
    assert done[0]["endedAt"] - done[0]["startedAt"] > 23 * 3600 * 1000
