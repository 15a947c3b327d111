"""The process table as /proc shows it: a program's process tree, its memory
and CPU time, and ending a process group we started."""

import os
import signal
import time
from dataclasses import dataclass


@dataclass
class Proc:
    pid: int
    ppid: int
    pgrp: int
    state: str
    comm: str


def processes():
    """Every process now running (or not yet reaped)."""
    table = []
    for entry in os.scandir("/proc"):
        if not entry.name.isdigit():
            continue
        try:
            with open(f"/proc/{entry.name}/stat") as f:
                stat = f.read()
        except OSError:
            continue  # gone meanwhile
        # The name may hold spaces and parentheses: it ends at the last ')'.
        comm = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat[stat.rindex(")") + 2:].split()
        table.append(Proc(int(entry.name), int(fields[1]), int(fields[2]), fields[0], comm))
    return table


def descendants(root_pid, table):
    """root_pid and every process below it."""
    children = {}
    for p in table:
        children.setdefault(p.ppid, []).append(p)
    by_pid = {p.pid: p for p in table}
    found, todo = [], [root_pid]
    while todo:
        pid = todo.pop()
        if pid in by_pid:
            found.append(by_pid[pid])
        todo.extend(child.pid for child in children.get(pid, []))
    return found


def program_processes(root_pid):
    """A program and its helper processes (WebKit's web and network processes,
    the shell's daemon keeper); a daemon the shell started is a product of its
    own and not counted."""
    return [p for p in descendants(root_pid, processes())
            if p.pid == root_pid or p.comm.startswith("WebKit") or p.comm == "qualmor-keeper"]


def memory_kib(pid):
    """Proportional set size, unique set size (the pages no other process
    maps) and anonymous memory of one process, all 0 when it is gone. PSS
    splits each shared page among every process on the machine that maps it,
    so it falls when unrelated programs load the same libraries; USS falls
    too, as library code that another program maps as well is no longer
    private; anonymous memory does not depend on them."""
    found = {"Pss": 0, "Private_Clean": 0, "Private_Dirty": 0, "Anonymous": 0}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in found:
                    found[key] = int(rest.split()[0])
    except OSError:
        pass
    return found["Pss"], found["Private_Clean"] + found["Private_Dirty"], found["Anonymous"]


def others_running(own_pids):
    """WebKit processes on the machine that are not among own_pids: they share
    library pages with ours and lower our PSS."""
    return [p for p in processes() if p.comm.startswith("WebKit") and p.pid not in own_pids]


def cpu_seconds(pid):
    """User plus system CPU time a process has used so far, exited threads
    included (0 when it is gone)."""
    return _stat_cpu_seconds(f"/proc/{pid}/stat")


def _thread_ids(pid):
    """The ids of a process's live threads; none when it is gone."""
    try:
        return os.listdir(f"/proc/{pid}/task")
    except OSError:
        return []


def thread_cpu_seconds(pid):
    """CPU time so far of each live thread of a process, by (thread id,
    thread name)."""
    times = {}
    for tid in _thread_ids(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/comm") as f:
                name = f.read().strip()
        except OSError:
            continue  # gone meanwhile
        times[(int(tid), name)] = _stat_cpu_seconds(f"/proc/{pid}/task/{tid}/stat")
    return times


def precise_thread_cpu_seconds(pid):
    """CPU time so far of each live thread of a process, by thread id, to the
    nanosecond (the scheduler's own account), where stat counts 10 ms clock
    ticks: fine enough to tell a cost of a hundredth of a per cent of a core."""
    times = {}
    for tid in _thread_ids(pid):
        try:
            with open(f"/proc/{pid}/task/{tid}/schedstat") as f:
                times[int(tid)] = int(f.read().split()[0]) / 1e9
        except (OSError, ValueError, IndexError):
            continue  # gone meanwhile
    return times


def _stat_cpu_seconds(path):
    try:
        with open(path) as f:
            stat = f.read()
    except OSError:
        return 0.0
    fields = stat[stat.rindex(")") + 2:].split()
    # utime and stime, fields 14 and 15 of stat(5); fields[0] is field 3.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def end_group(pgid, timeout):
    """Ends what is left of process group pgid (which we started) and reaps
    the members that were handed to us as orphans."""
    deadline = time.monotonic() + timeout
    sent = None
    while True:
        members = [p for p in processes() if p.pgrp == pgid]
        for p in members:
            if p.state == "Z" and p.ppid == os.getpid():
                os.waitpid(p.pid, os.WNOHANG)
        if all(p.state == "Z" and p.ppid != os.getpid() for p in members):
            return
        now = time.monotonic()
        if now > deadline + timeout:
            raise RuntimeError(f"process group {pgid} does not end: {members}")
        wanted = signal.SIGTERM if now < deadline else signal.SIGKILL
        if wanted != sent:
            try:
                os.killpg(pgid, wanted)
            except ProcessLookupError:
                return
            sent = wanted
        time.sleep(0.05)
