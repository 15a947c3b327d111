"""Pipes and devices planted where the shell reads its files: the start, the
pages, the tray and the signals still answer, and a helper who connects
meanwhile is still shown."""

import json
import os
import signal
from pathlib import Path

import pytest

from daemon_child import endpoint_file
from desktop import wait_for
from test_connection_history import PROMPT, state_dir
from test_tray import Tray


def plant_fifo(path):
    path.parent.mkdir(parents=True, exist_ok=True)
    os.mkfifo(path)


def plant_zero(path):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.symlink_to("/dev/zero")


@pytest.mark.parametrize("plant", [plant_fifo, plant_zero], ids=["fifo", "dev-zero"])
def test_a_special_file_at_the_endpoint_path_does_not_stop_the_start(shell_factory, plant):
    shell = shell_factory()
    plant(endpoint_file(shell))
    shell.launch()
    # Refused as the leftover of an earlier run, removed, and the new daemon's
    # own file read: the start goes on as if nothing had been there.
    assert shell.wait_session(timeout=30)
    assert endpoint_file(shell).is_file()


def readable_records(path):
    found = []
    for line in path.read_text(errors="replace").splitlines():
        try:
            found.append(json.loads(line)["sessionId"])
        except (ValueError, KeyError, TypeError):
            pass
    return found


# A corrupt line larger than the history may keep, amid a hundred records:
# after the next connection all of them are still there. The web view's
# folders are as private as the program's own.
def test_a_huge_corrupt_history_line_costs_no_record(shell_factory):
    shell = shell_factory()
    history = state_dir(shell) / "connections.jsonl"
    history.parent.mkdir(parents=True)
    lines = [json.dumps({"startedAt": 1_000_000 + i, "endedAt": 1_001_000 + i, "durationMs": 1000,
                         "sessionId": str(i), "unattended": False, "endReason": "helperLeft"})
             for i in range(100)]
    lines.insert(50, "{" * (10 * 1024 * 1024))
    history.write_text("\n".join(lines) + "\n")
    shell.launch()
    session = "".join(ch for ch in shell.wait_session(timeout=30) if ch.isdigit())
    shell.daemon("sim.peerConnect")
    wait_for(lambda: shell.is_visible("connected-indicator"), timeout=PROMPT,
             what="the indicator for the helper")
    shell.daemon("sim.peerDisconnect")
    kept = wait_for(lambda: (lambda ids: ids if len(ids) == 101 else None)(readable_records(history)),
                    timeout=PROMPT, what="all records and the new one")
    assert kept == [str(i) for i in range(100)] + [session]
    assert history.stat().st_size < 256 * 1024

    for folder in (Path(shell.env[base]) / "qualmor-host" for base in ("XDG_DATA_HOME", "XDG_CACHE_HOME")):
        assert folder.stat().st_mode & 0o777 == 0o700, folder


@pytest.mark.parametrize("end", ["Beenden", "SIGTERM"])
def test_pipes_among_the_history_files_freeze_nothing(shell_factory, desktop, end):
    shell = shell_factory()
    history, still_open = state_dir(shell) / "connections.jsonl", state_dir(shell) / "open-connection.json"
    plant_fifo(history)
    plant_fifo(still_open)
    shell.launch()
    tray = Tray(desktop, shell)
    shell.wait_session(timeout=30)

    listed = shell.invoke("main", "list_connection_history")
    assert "error" in listed and f"refused {history}: not a regular file" in listed["error"], listed

    plain = str(tray.prop("IconName"))
    shell.daemon("sim.peerConnect")
    wait_for(lambda: shell.is_visible("connected-indicator"), timeout=PROMPT,
             what="the indicator for the helper")
    assert str(tray.prop("IconName")) != plain
    shell.daemon("sim.peerDisconnect")
    wait_for(lambda: str(tray.prop("IconName")) == plain, timeout=PROMPT,
             what="the plain tray icon")
    assert history.is_fifo(), "never replaced or written through"

    if end == "Beenden":
        tray.choose("Beenden")
    else:
        shell.proc.send_signal(signal.SIGTERM)
    assert shell.proc.wait(timeout=30) == 0
