"""The daemon child of a shell under test, as far as tests of its ending need
it. The descriptor's token never leaves this module."""

from pathlib import Path

import pytest


def start_daemon(shell):
    """The shell's daemon child, once the main view shows its session;
    returns its process id."""
    shell.wait_session()
    answer = shell.invoke("main", "start_daemon")
    if answer == {"error": "Command start_daemon not found"}:
        pytest.skip("this build has no daemon supervision")
    assert "ok" in answer, answer.get("error")
    return int(answer["ok"]["ProcessId"])


def endpoint_file(shell):
    return Path(shell.env["XDG_DATA_HOME"]) / "Qualmor" / "daemon-host.endpoint"


def running(pid):
    """Whether the process exists and has not ended (a zombie has ended)."""
    try:
        stat = Path(f"/proc/{pid}/stat").read_text()
    except OSError:
        return False
    return stat.rsplit(")", 1)[1].split()[0] != "Z"
