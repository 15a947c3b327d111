"""The daemon child of a shell under test, as far as tests of its ending need
it. The descriptor's token never leaves this module."""

import os
from pathlib import Path

from desktop import pids_where


def start_daemon(shell):
    """The shell's daemon child, once the main view shows its session;
    returns its process id."""
    shell.wait_session()
    answer = shell.invoke("main", "start_daemon")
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


def wrapper_script(folder, daemon):
    """A script that runs `daemon` and stays its parent, as a distribution's
    wrapper would; the shell is pointed at it through QUALMOR_DAEMON_EXE."""
    script = Path(folder) / "qualmor-daemon-wrapper"
    script.write_text(f'#!/bin/sh\n"{daemon}"\n')
    script.chmod(0o755)
    return script


def tree_left(home, daemon, wrapper=None):
    """Processes of a daemon's tree still there, wherever they were reparented
    to: the daemon itself (by its executable, started in `home`) and the
    wrapper script (the script its interpreter runs). Zombies count as gone."""
    def left(proc):
        if not running(proc.name) or not Path(os.readlink(proc / "cwd")).is_relative_to(home):
            return False
        argv = (proc / "cmdline").read_bytes().split(b"\0")
        return (os.readlink(proc / "exe").startswith(str(daemon))
                or bool(wrapper and argv[1:2] == [str(wrapper).encode()]))

    return pids_where(left)
