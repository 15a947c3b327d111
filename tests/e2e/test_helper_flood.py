"""A daemon whose helpers flap: thousands of arrivals and departures within
seconds reach the desktop as a few notices, and shell and pages are idle and
answer again within seconds of the flood's end."""

import json
import os
import time
from pathlib import Path

from desktop import NOTIFICATIONS, wait_for
from test_connection_history import PROMPT, records, state_dir

PAIRS = 2000
# At most this many notices in any minute (the shell's pacing).
NOTICES_PER_MINUTE = 4
CATALOGS = Path(__file__).resolve().parents[2] / "web" / "i18n"


def left_titles():
    return {json.loads(path.read_text())["history"]["notice"]["leftTitle"]
            for path in CATALOGS.glob("*.json")}


def program_pids(shell):
    """The shell and the processes it started (its web processes among them)."""
    pids = [shell.proc.pid]
    for stat in Path("/proc").glob("[0-9]*/stat"):
        try:
            fields = stat.read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == shell.proc.pid:
            pids.append(int(stat.parent.name))
    return pids


def cpu_ticks(pids):
    total = 0
    for pid in pids:
        try:
            fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        except OSError:
            continue
        total += int(fields[11]) + int(fields[12])  # utime + stime
    return total


def busy_share(shell, seconds=2.0):
    """The share of one core the program used over the next `seconds`."""
    pids = program_pids(shell)
    before = cpu_ticks(pids)
    time.sleep(seconds)
    return (cpu_ticks(pids) - before) / os.sysconf("SC_CLK_TCK") / seconds


def test_a_flapping_helper_brings_a_few_notices_and_no_lasting_work(shell, desktop):
    shell.wait_session()
    # Out of view, every arrival and departure would be noticed.
    shell.call("main", "hide_window", {"label": "main"})
    start_notices = len(desktop.recorded(NOTIFICATIONS, shell.proc.pid))

    shell.daemon("sim.peerFlap", {"count": PAIRS})

    # Idle again within seconds: well under a tenth of a core.
    wait_for(lambda: busy_share(shell) < 0.1, timeout=30, what="the program to be idle after the flood")
    # The page answers at once.
    assert shell.eval("main", "return 1", timeout=5) == {"ok": 1}
    # The flood is summed up once quiet, by how things stand: the helper left.
    def notices():
        return desktop.recorded(NOTIFICATIONS, shell.proc.pid)[start_notices:]
    wait_for(lambda: notices() and notices()[-1][1] in left_titles(), timeout=20,
             what="the notice that sums the flood up")
    assert 1 <= len(notices()) <= NOTICES_PER_MINUTE, notices()

    # Nothing is left open, and the history holds the connections it saw.
    open_file = state_dir(shell) / "open-connection.json"
    wait_for(lambda: not open_file.exists(), timeout=PROMPT, what="no connection left open")
    assert records(shell) and all(r["endReason"] == "helperLeft" for r in records(shell))
    assert shell.is_visible("connected-indicator") is False
