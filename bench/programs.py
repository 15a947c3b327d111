"""Starting the shell or the baseline program for one measured run, telling
when its three pages have loaded, and ending it with everything it started.

Every run gets a fresh home and XDG directories and its own process group, so
that nothing of one run (web data, caches, a daemon the shell left behind)
reaches the next."""

import ctypes
import json
import os
import select
import signal
import shutil
import socket
import subprocess
import time
from pathlib import Path

import proctree
from desktop import home_env, new_home

PAGES = ("splash", "main", "connected-indicator")
PAGE_LOADED_AT_FILE = Path(__file__).resolve().parent / "page_loaded_at.js"
PAGE_LOADED_AT = PAGE_LOADED_AT_FILE.read_text()


def _session_script(visible):
    """Waits until the main page's session field holds an ID instead of the
    dashes it shows while loading (and, with `visible`, the window is in
    view); answers the wall clock in milliseconds at that moment."""
    in_view = "document.visibilityState === 'visible' && " if visible else ""
    return f"""
const shown = () => {in_view}/[0-9A-Za-z]/.test(
  document.querySelector('[data-testid="session-id"] .qualmor-selectable')?.textContent ?? '');
if (!shown()) {{
  await new Promise((resolve) => {{
    const check = () => {{
      if (!shown()) return;
      observer.disconnect();
      document.removeEventListener('visibilitychange', check);
      resolve();
    }};
    const observer = new MutationObserver(check);
    observer.observe(document, {{ subtree: true, childList: true, characterData: true }});
    document.addEventListener('visibilitychange', check);
  }});
}}
return Date.now();
"""


# The main window shows a session once it is visible and holds one.
SESSION_SHOWN = _session_script(visible=True)
# The main page holds a session whether or not it is in view: the daemon runs
# and answers, which is all unattended access needs.
SESSION_HELD = _session_script(visible=False)
# The daemon the main view is connected to, by its process id (nothing else of
# the endpoint leaves the page).
DAEMON_PID = "return (await window.__qualmorHost.invoke('start_daemon', {})).ProcessId;"
# Waits until the main window shows a session other than OLD_ID with the relay
# connected; answers the wall clock in milliseconds at that moment.
NEW_SESSION_SHOWN = """
const text = () => document.querySelector('[data-testid="session-id"] .qualmor-selectable')?.textContent ?? '';
const shown = () => /^[0-9 ]{9,}$/.test(text()) && text() !== OLD_ID &&
  document.querySelector('[data-testid="relay-dot"]')?.classList.contains('bg-success');
if (!shown()) {
  await new Promise((resolve) => {
    const observer = new MutationObserver(() => shown() && (observer.disconnect(), resolve()));
    observer.observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  });
}
return Date.now();
"""
SESSION_ID = "return document.querySelector('[data-testid=\"session-id\"] .qualmor-selectable')?.textContent ?? '';"
POLL_SECONDS = 0.005
# A page still on about:blank is asked again after this long; the answer
# carries the page's own time, so asking seldom costs no precision.
PAGE_POLL_SECONDS = 0.05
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


def web_tree(build):
    """The web UI source tree whose built bundle the build embeds."""
    for line in (Path(build) / "CMakeCache.txt").read_text(errors="replace").splitlines():
        if line.startswith("QUALMOR_WEB_DIST:"):
            return Path(line.split("=", 1)[1]).parent
    return Path(__file__).resolve().parents[1] / "web"


class Run:
    """One start of a program; stop(), or the end of a `with` block, ends it
    and removes its home."""

    def __init__(self, name, argv, env, in_home=None, capture_stdout=False):
        """in_home names variables that point at paths inside the run's home."""
        self.name = name
        self.home = new_home(prefix="qualmor-bench-")
        self.env = {
            **env,
            **home_env(self.home, self.home / "runtime"),
            **{var: str(self.home / rel) for var, rel in (in_home or {}).items()},
        }
        self.log_path = self.home / "stderr.log"
        self.log = open(self.log_path, "wb")
        self.started = time.monotonic()
        self.started_wall = time.time()
        self.proc = subprocess.Popen(
            argv, env=self.env, cwd=self.home, start_new_session=True,
            stdin=subprocess.DEVNULL, stderr=self.log,
            stdout=subprocess.PIPE if capture_stdout else subprocess.DEVNULL)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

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
    """The bare program; it prints "loaded MS" when its three pages have
    loaded, MS being the pages' own record of the moment, asked of each page
    with the very script the shell's pages are asked with."""

    def __init__(self, build, mode):
        self.executable = Path(build) / "qualmor-bench-baseline"
        self.mode = mode
        self.name = f"baseline {mode}"

    def start(self, env):
        return Run(self.name, [str(self.executable), self.mode, str(PAGE_LOADED_AT_FILE)], env,
                   capture_stdout=True)

    def wait_loaded(self, run, timeout):
        deadline = run.started + timeout
        out = run.proc.stdout
        while True:
            run.check(deadline, "the pages to load")
            ready, _, _ = select.select([out], [], [], 0.1)
            if ready:
                word, _, loaded_ms = out.readline().decode().partition(" ")
                if word == "loaded":
                    return float(loaded_ms) / 1000 - run.started_wall


class Control:
    """A connection to the shell's test control socket: runs a script as the
    body of an async function in a window's page and returns its answer,
    {"ok": VALUE} or {"error": TEXT}. Connecting and every answer must come
    before the deadline (a monotonic time)."""

    def __init__(self, run, deadline):
        self.run = run
        self.deadline = deadline
        path = run.env["QUALMOR_TEST_SOCKET"]
        while True:
            self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                self.sock.connect(path)
                break
            except (FileNotFoundError, ConnectionRefusedError):
                self.sock.close()
            run.check(deadline, "the test control socket")
            time.sleep(POLL_SECONDS)
        self.replies = self.sock.makefile("rb")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.replies.close()
        self.sock.close()

    def eval(self, window, script):
        self.sock.settimeout(max(0.1, self.deadline - time.monotonic()))
        try:
            self.sock.sendall((json.dumps({"window": window, "script": script}) + "\n").encode())
            line = self.replies.readline()
        except TimeoutError:
            raise RunError(f"{self.run.name}: timed out waiting for a script in {window}\n"
                           f"{self.run.log_tail()}") from None
        if not line:
            raise RunError(f"{self.run.name}: the control socket closed\n{self.run.log_tail()}")
        return json.loads(line)

    def value(self, window, script):
        """The script's value; a script that failed is a failed run."""
        answer = self.eval(window, script)
        if "error" in answer:
            raise RunError(f"{self.run.name}: script in {window} failed: {answer['error']}")
        return answer["ok"]


class Shell:
    """The shell from a build with test hooks: its control socket runs a
    script in a page, which tells whether that page has loaded."""

    def __init__(self, build, args=()):
        self.executable = Path(build) / "qualmor-host"
        self.daemon = Path(build) / "Qualmor.Host.Daemon"
        self.args = list(args)
        self.name = " ".join(["shell", *self.args])

    def start(self, env):
        if not self.daemon.exists():
            raise RunError(f"{self.daemon} is missing; build first (make build)")
        env = {**env, "QUALMOR_DAEMON_EXE": str(self.daemon)}
        return Run(self.name, [str(self.executable), *self.args], env,
                   in_home={"QUALMOR_TEST_SOCKET": "control.sock"})

    def start_session(self, env, timeout):
        """A run whose main window shows a session: the pages' own start-up
        calls are over by then."""
        run = self.start(env)
        try:
            self.wait_loaded(run, timeout)
            self.wait_session(run, timeout)
        except BaseException:
            run.stop()
            raise
        return run

    @staticmethod
    def control(run, timeout):
        """A control connection whose answers may take up to timeout seconds."""
        return Control(run, time.monotonic() + timeout)

    def wait_loaded(self, run, timeout):
        """Seconds from launch until all three pages had loaded, by the pages'
        own record: asking them often would slow down the very loading that
        is measured."""
        deadline = run.started + timeout
        loaded_ms = []
        with Control(run, deadline) as control:
            for page in PAGES:
                while (at := control.value(page, PAGE_LOADED_AT)) is None:
                    run.check(deadline, f"the page of {page}")
                    time.sleep(PAGE_POLL_SECONDS)
                loaded_ms.append(at)
        return max(loaded_ms) / 1000 - run.started_wall

    def wait_session(self, run, timeout):
        """Seconds from launch until the visible main window shows a session
        ID; call it once the pages have loaded. One script waits in the page
        for it, so nothing polls the page meanwhile; the page tells the moment
        by the wall clock."""
        with self.control(run, timeout) as control:
            shown_ms = control.value("main", SESSION_SHOWN)
        return shown_ms / 1000 - run.started_wall

    def wait_session_held(self, run, timeout):
        """Seconds from launch until the main page holds a session, in view or
        not (a background start shows none of its windows)."""
        deadline = run.started + timeout
        with Control(run, deadline) as control:
            while control.value("main", PAGE_LOADED_AT) is None:
                run.check(deadline, "the page of main")
                time.sleep(PAGE_POLL_SECONDS)
            held_ms = control.value("main", SESSION_HELD)
        return held_ms / 1000 - run.started_wall

    def recover_from_daemon_kill(self, run, timeout):
        """Kills the daemon the main view is connected to; seconds until the
        main window shows a new session with the relay connected."""
        with self.control(run, timeout) as control:
            old_id = control.value("main", SESSION_ID)
            pid = int(control.value("main", DAEMON_PID))
            killed = time.time()
            os.kill(pid, signal.SIGKILL)
            shown_ms = control.value("main", NEW_SESSION_SHOWN.replace("OLD_ID", json.dumps(old_id)))
        return shown_ms / 1000 - killed
