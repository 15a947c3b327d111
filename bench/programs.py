"""Starting the shell or the baseline program for one measured run, telling
when its three pages have loaded, and ending it with everything it started.

Every run gets a fresh home and XDG directories and its own process group, so
that nothing of one run (web data, caches, a daemon the shell left behind)
reaches the next."""

import ctypes
import json
import select
import shutil
import socket
import subprocess
import tempfile
import time
from pathlib import Path

import proctree

PAGES = ("splash", "main", "connected-indicator")
# A view starts out on about:blank, which is "complete" too.
PAGE_LOADED = "return location.protocol === 'qualmor:' && document.readyState === 'complete'"
POLL_SECONDS = 0.005
STOP_SECONDS = 10


class RunError(Exception):
    pass


def become_subreaper():
    """Makes orphans of our runs (web processes outliving their program, a
    daemon the shell started) our children, so that we can reap them: this
    machine's init process does not."""
    libc = ctypes.CDLL(None, use_errno=True)
    pr_set_child_subreaper = 36
    if libc.prctl(pr_set_child_subreaper, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


class Run:
    """One start of a program; stop() ends it and removes its home."""

    def __init__(self, name, argv, env, in_home=None, capture_stdout=False):
        """in_home names variables that point at paths inside the run's home."""
        self.name = name
        self.home = Path(tempfile.mkdtemp(prefix="qualmor-bench-"))
        runtime = self.home / "runtime"
        runtime.mkdir(mode=0o700)
        self.env = {
            **env,
            "HOME": str(self.home),
            "XDG_DATA_HOME": str(self.home / "data"),
            "XDG_CACHE_HOME": str(self.home / "cache"),
            "XDG_CONFIG_HOME": str(self.home / "config"),
            "XDG_STATE_HOME": str(self.home / "state"),
            "XDG_RUNTIME_DIR": str(runtime),
            **{var: str(self.home / rel) for var, rel in (in_home or {}).items()},
        }
        self.log_path = self.home / "stderr.log"
        self.log = open(self.log_path, "wb")
        self.started = time.monotonic()
        self.proc = subprocess.Popen(
            argv, env=self.env, cwd=self.home, start_new_session=True,
            stdin=subprocess.DEVNULL, stderr=self.log,
            stdout=subprocess.PIPE if capture_stdout else subprocess.DEVNULL)

    @property
    def pid(self):
        return self.proc.pid

    def elapsed(self):
        return time.monotonic() - self.started

    def check(self, deadline, waiting_for):
        """Fails when the program has ended or the deadline has passed."""
        if self.proc.poll() is not None:
            raise RunError(f"{self.name} exited with {self.proc.returncode} while waiting for "
                           f"{waiting_for}\n{self.log_tail()}")
        if time.monotonic() > deadline:
            raise RunError(f"{self.name}: timed out waiting for {waiting_for}\n{self.log_tail()}")

    def log_tail(self, lines=20):
        self.log.flush()
        text = self.log_path.read_text(errors="replace").splitlines()[-lines:]
        return "\n".join("  | " + line for line in text)

    def stop(self):
        pgid = self.proc.pid
        self.proc.terminate()
        try:
            self.proc.wait(timeout=STOP_SECONDS)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        proctree.end_group(pgid, STOP_SECONDS)
        if self.proc.stdout:
            self.proc.stdout.close()
        self.log.close()
        shutil.rmtree(self.home, ignore_errors=True)


class Baseline:
    """The bare program; it prints "loaded" when its three pages have loaded."""

    def __init__(self, build, mode):
        self.executable = Path(build) / "qualmor-bench-baseline"
        self.mode = mode
        self.name = f"baseline {mode}"

    def start(self, env):
        return Run(self.name, [str(self.executable), self.mode], env, capture_stdout=True)

    def wait_loaded(self, run, timeout):
        deadline = run.started + timeout
        out = run.proc.stdout
        while True:
            run.check(deadline, "the pages to load")
            ready, _, _ = select.select([out], [], [], 0.1)
            if ready:
                if out.readline().strip() == b"loaded":
                    return run.elapsed()


class Shell:
    """The shell from a build with test hooks: its control socket runs a
    script in a page, which tells whether that page has loaded."""

    name = "shell"

    def __init__(self, build):
        self.executable = Path(build) / "qualmor-host"
        self.daemon = Path(build) / "Qualmor.Host.Daemon"

    def start(self, env):
        if self.daemon.exists():
            env = {**env, "QUALMOR_DAEMON_EXE": str(self.daemon)}
        return Run(self.name, [str(self.executable)], env,
                   in_home={"QUALMOR_TEST_SOCKET": "control.sock"})

    def wait_loaded(self, run, timeout):
        deadline = run.started + timeout
        with self._connect(run, deadline) as sock:
            replies = sock.makefile("rb")
            for page in PAGES:
                while not self._page_loaded(sock, replies, page):
                    run.check(deadline, f"the page of {page}")
                    time.sleep(POLL_SECONDS)
        return run.elapsed()

    def _connect(self, run, deadline):
        path = run.env["QUALMOR_TEST_SOCKET"]
        while True:
            sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                sock.connect(path)
                return sock
            except (FileNotFoundError, ConnectionRefusedError):
                sock.close()
            run.check(deadline, "the test control socket")
            time.sleep(POLL_SECONDS)

    @staticmethod
    def _page_loaded(sock, replies, page):
        sock.sendall((json.dumps({"window": page, "script": PAGE_LOADED}) + "\n").encode())
        return json.loads(replies.readline() or b"{}").get("ok") is True
