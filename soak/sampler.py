"""Samples of the program's processes: the shell's open descriptors, threads
and children, zombies anywhere below it, and the memory of the shell, its web
and network processes and the daemon."""

import os
import threading
import time
from dataclasses import asdict, dataclass, field

import proctree

# comm is cut to 15 characters.
REAP_GRACE_S = 0.5
ROLES = {"WebKitWebProces": "web", "WebKitNetworkPr": "network", "Qualmor.Host.Da": "daemon"}


@dataclass
class Sample:
    at: float
    label: str
    fds: int
    threads: int
    children: int
    zombies: list
    reaping: list
    pss_kib: dict = field(default_factory=dict)
    anon_kib: dict = field(default_factory=dict)
    fd_kinds: dict = field(default_factory=dict)


def _threads(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("Threads:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def _fd_kinds(pid):
    """Open descriptors by kind ("socket", "pipe", "anon_inode:[eventfd]", a
    file's path), so that a growing count says what grows."""
    kinds = {}
    try:
        names = os.listdir(f"/proc/{pid}/fd")
    except OSError:
        return kinds
    for name in names:
        try:
            target = os.readlink(f"/proc/{pid}/fd/{name}")
        except OSError:
            continue  # closed meanwhile
        kind = target.split(":[", 1)[0] if target.startswith(("socket:", "pipe:")) else target
        kinds[kind] = kinds.get(kind, 0) + 1
    return kinds


def take(shell_pid, label=""):
    table = proctree.processes()
    tree = proctree.descendants(shell_pid, table)
    pss, anon = {}, {}
    roles = [(shell_pid, "shell")] + [(p.pid, ROLES[p.comm]) for p in tree
                                      if p.comm in ROLES and p.state != "Z"]
    for pid, role in roles:
        proportional, _unique, anonymous = proctree.memory_kib(pid)
        pss[role] = pss.get(role, 0) + proportional
        anon[role] = anon.get(role, 0) + anonymous
    kinds = _fd_kinds(shell_pid)
    dead = [p for p in tree if p.state == "Z"]
    still = set()
    if dead:
        # A process is a zombie for the moment between its end and the
        # parent's wait even when the parent waits for it; one that is still
        # there a little later is one nobody reaps.
        time.sleep(REAP_GRACE_S)
        still = {p.pid for p in proctree.processes() if p.state == "Z"}
    zombies = [f"{p.comm}[{p.pid}]" for p in dead if p.pid in still]
    reaping = [f"{p.comm}[{p.pid}]" for p in dead if p.pid not in still]
    return Sample(time.time(), label, sum(kinds.values()), _threads(shell_pid),
                  sum(1 for p in table if p.ppid == shell_pid), zombies, reaping, pss, anon,
                  kinds)


class Background:
    """Samples every `interval` seconds until stopped, so that a zombie that
    lives between two phases is seen too."""

    def __init__(self, shell_pid, interval=2.0):
        self.shell_pid = shell_pid
        self.interval = interval
        self.samples = []
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._run, daemon=True)

    def __enter__(self):
        self._thread.start()
        return self

    def __exit__(self, *exc):
        self._stop.set()
        self._thread.join()

    def _run(self):
        while not self._stop.wait(self.interval):
            self.samples.append(take(self.shell_pid, "background"))


def as_json(samples):
    return [asdict(s) for s in samples]
