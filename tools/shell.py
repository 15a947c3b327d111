"""Starts the real shell on the virtual desktop and reaches its pages through
the test control socket."""

import json
import os
import signal
import socket
import subprocess
import time
from pathlib import Path

from desktop import home_env, pids_where, wait_for

BUILD = Path(os.environ.get("QUALMOR_BUILD_DIR", Path(__file__).resolve().parents[1] / "build"))
SHELL = BUILD / "qualmor-host"
DAEMON = BUILD / "Qualmor.Host.Daemon"
# The splash has a title of its own, so that no window manager numbers main's.
SPLASH_TITLE = "Qualmor Host \u2013 Start"
CTL = BUILD / "qualmor-standin-ctl"


class _Child:
    """A child process started by GIO rather than subprocess, waited for alike."""

    def __init__(self, pid):
        self.pid = pid
        self.returncode = None

    def poll(self):
        if self.returncode is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.returncode = os.waitstatus_to_exitcode(status)
        return self.returncode

    def wait(self, timeout=None):
        deadline = None if timeout is None else time.monotonic() + timeout
        while self.poll() is None:
            if deadline is not None and time.monotonic() > deadline:
                raise subprocess.TimeoutExpired(str(self.pid), timeout)
            time.sleep(0.05)
        return self.returncode

    def terminate(self):
        if self.poll() is None:
            os.kill(self.pid, signal.SIGTERM)

    def kill(self):
        if self.poll() is None:
            os.kill(self.pid, signal.SIGKILL)


class Shell:
    def __init__(self, desktop, home, extra_env=None):
        self.desktop = desktop
        self.home = Path(home)
        self.socket_path = self.home / "control.sock"
        self.log_path = self.home / "shell.log"
        self.env = {
            **os.environ,
            **desktop.env,
            **home_env(self.home),
            "QUALMOR_TEST_SOCKET": str(self.socket_path),
            "QUALMOR_DAEMON_EXE": str(DAEMON),
            **(extra_env or {}),
        }
        self.proc = None
        self.log_start = 0

    def _new_launch(self):
        """A fresh control socket and the log opened for the next launch; a
        shell object may be launched again after it ended."""
        self.socket_path.unlink(missing_ok=True)
        if self.proc:
            self.log.close()
        # What this launch logs starts here.
        self.log_start = len(self.log_lines()) if self.log_path.exists() else 0
        self.log = open(self.log_path, "ab")

    def launch(self):
        """Starts the shell."""
        self._new_launch()
        self.proc = subprocess.Popen([str(SHELL)], env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=self.log, cwd=self.home)
        return self

    def launch_entry(self, entry):
        """Starts the shell as the desktop starts an autostart entry at login:
        through GIO's desktop app info, which skips an entry whose TryExec is
        missing and runs its Exec line as written. Returns self."""
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib
        info = Gio.DesktopAppInfo.new_from_filename(str(entry))
        assert info is not None, f"the desktop would not start {entry}"
        context = Gio.AppLaunchContext()
        for name, value in self.env.items():
            context.setenv(name, value)
        self._new_launch()
        pids = []
        # The entry names no working directory: the program gets the launcher's.
        here = os.getcwd()
        os.chdir(self.home)
        try:
            with open(os.devnull, "wb") as null:
                info.launch_uris_as_manager_with_fds(
                    [], context, GLib.SpawnFlags.DO_NOT_REAP_CHILD, None, None,
                    lambda _info, pid, _data: pids.append(pid), None,
                    -1, null.fileno(), self.log.fileno())
        finally:
            os.chdir(here)
        assert len(pids) == 1, pids
        self.proc = _Child(pids[0])
        return self

    def run_second(self, *args, timeout=30):
        """Starts a second shell process with the same environment; returns it finished."""
        env = {**self.env, "QUALMOR_TEST_SOCKET": str(self.home / "second.sock")}
        return subprocess.run([str(SHELL), *args], env=env, capture_output=True, text=True,
                              timeout=timeout, cwd=self.home)

    def log_lines(self):
        return self.log_path.read_text(errors="replace").splitlines()

    def eval(self, window, script, timeout=20):
        """Runs `script` as the body of an async function in a window's page."""
        with wait_for(self._connect, what="the test control socket") as sock:
            sock.settimeout(timeout)
            sock.sendall((json.dumps({"window": window, "script": script}) + "\n").encode())
            data = b""
            while not data.endswith(b"\n"):
                chunk = sock.recv(65536)
                if not chunk:
                    break
                data += chunk
        return json.loads(data)

    def _connect(self):
        """A connection to the control socket, or None while it is not accepting yet."""
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            sock.connect(str(self.socket_path))
            return sock
        except OSError:
            sock.close()
            return None

    def invoke(self, window, command, args=None):
        """Invokes a host command from a page; returns {"ok": …} or {"error": …} as the page saw it."""
        script = (
            f"try {{ return {{ ok: await window.__qualmorHost.invoke({json.dumps(command)}, "
            f"{json.dumps(args or {})}) }}; }} catch (e) {{ return {{ error: e instanceof Error ? `${{e.name}}: ${{e.message}}` : e }}; }}")
        answer = self.eval(window, script)
        assert "ok" in answer, answer
        return answer["ok"]

    def call(self, window, command, args=None):
        """Invokes a host command that must succeed; returns its result."""
        answer = self.invoke(window, command, args)
        assert "ok" in answer, answer
        return answer["ok"]

    def is_visible(self, label):
        """Whether a window is shown, asked from main: main stays while
        hidden, where the splash goes whenever it has handed over."""
        return self.call("main", "plugin:window|is_visible", {"label": label})

    def wait_loaded(self, window):
        # The view starts on about:blank, which is "complete" too.
        script = "return location.protocol === 'qualmor:' && document.readyState === 'complete'"
        wait_for(lambda: self.eval(window, script).get("ok") is True, what=f"page of {window}")

    def wait_session(self, timeout=20):
        """Waits until the main window shows a session: the splash has handed
        over and the main view has a session ID from the daemon."""
        # The main view hides the indicator, then asks for a session: once the
        # daemon has been asked, the view's own window requests are behind it.
        wait_for(lambda: "session.start" in self.daemon_calls(), timeout=timeout,
                 what="a session asked of the daemon")
        # The splash closes itself when it hands over to main.
        wait_for(lambda: self.eval("splash", "return 1").get("error") == "window 'splash' not found",
                 timeout=timeout, what="the splash to hand over")
        script = ("return document.querySelector('[data-testid=\"session-id\"] "
                  ".qualmor-selectable')?.textContent || null")
        return wait_for(lambda: self.eval("main", script).get("ok"), timeout=timeout,
                        what="a session in the main window")

    def spawns(self):
        """How many daemons this launch has started, by the shell's log."""
        return sum(line.startswith("[pondra] spawning daemon: ")
                   for line in self.log_lines()[self.log_start:])

    def _daemon_control(self, method, params=None):
        # The stand-in's control tool finds the daemon through the endpoint file.
        argv = [str(CTL), method] + ([json.dumps(params)] if params is not None else [])
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=30)

    def daemon(self, method, params=None):
        """A control call to the daemon the shell started; returns its output."""
        done = self._daemon_control(method, params)
        assert done.returncode == 0, done.stderr
        return done.stdout

    def daemon_calls(self):
        """The methods the running daemon has received so far (empty if none answers)."""
        done = self._daemon_control("sim.calls")
        if done.returncode != 0:
            return []
        try:
            answer = json.loads(done.stdout)
        except ValueError:
            return []
        calls = answer.get("calls", answer) if isinstance(answer, dict) else answer
        return [c.get("method") for c in calls if isinstance(c, dict)]

    def end_daemons(self):
        """Ends the daemons this shell's runs left behind: a shell ended any
        other way than through the tray leaves its daemon running, and the
        tests must not leave it to the machine."""
        for pid in pids_where(lambda proc: Path(os.readlink(proc / "cwd")).is_relative_to(self.home)
                              and os.readlink(proc / "exe").startswith(str(DAEMON))):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass  # gone meanwhile

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc:
            self.log.close()
