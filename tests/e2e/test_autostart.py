"""Unattended access that lasts: pairing makes the desktop start the program
at login, quietly (no splash, no window in view, the focus where it was, the
tray icon as the sign), and a helper reaches it there as before; revoking and
the settings switch take the entry away again."""

import configparser
import os
import shutil
import signal
import subprocess
import time
from pathlib import Path

import pytest

from daemon_child import running, start_daemon
from desktop import NOTIFICATIONS, Desktop, make_world, new_home, pids_where, wait_for
from shell import SHELL, Shell
from test_connection_history import records, state_dir
from test_tray import Tray

UNATTENDED_TITLE = "Qualmor Host \u2014 Unbeaufsichtigter Zugriff aktiv"
BACKGROUND_LINE = ("[pondra] setup() complete \u2014 started in the background, daemon spawn "
                   "deferred to main")
# Each step is a moment for a user; a whole desktop may share the two cores.
PROMPT = 20


def entry_path(shell):
    return Path(shell.env["XDG_CONFIG_HOME"]) / "autostart" / "com.qualmor.host.desktop"


def entry(shell):
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read_string(entry_path(shell).read_text())
    return dict(parser["Desktop Entry"])


def pair(shell):
    """Pairs the host as a person does: the header's pairing button opens the
    pairing dialog, and the account confirms it (the stand-in's part)."""
    shell.wait_session(timeout=PROMPT)
    shell.eval("main", "document.querySelector('header button:has(svg.lucide-link)').click(); "
                       "return true")
    wait_for(lambda: "pairing.start" in shell.daemon_calls(), timeout=PROMPT,
             what="a pairing asked of the daemon")
    shell.daemon("sim.completePairing")


def active_window(desktop):
    return desktop.x("xdotool", "getactivewindow", "getwindowname").stdout.strip()


def visible_windows(desktop, pid):
    found = desktop.x("xdotool", "search", "--onlyvisible", "--pid", str(pid))
    return found.stdout.split()


def toasts(shell):
    return shell.eval("main", "return document.querySelectorAll('[data-toast-type=\"info\"]')"
                              ".length")["ok"]


def autostart_switch(shell, shows, click=False):
    """Opens the settings from main's header, waits for the autostart switch
    (the flyout's last) to show `shows` ("true" or "false"), clicks it with
    `click`, and closes them again; whether it showed that."""
    script = """
      document.querySelector('header button:has(svg.lucide-settings)').click();
      const last = () => [...document.querySelectorAll('[role="dialog"] [role="switch"]')].at(-1);
      const ready = () => last() && !last().disabled && last().getAttribute('aria-checked') === SHOWS;
      for (let i = 0; i < 100 && !ready(); i++) await new Promise((r) => setTimeout(r, 50));
      const shown = ready();
      if (shown && CLICK) last().click();
      document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
      return shown;"""
    script = script.replace("SHOWS", f"'{shows}'").replace("CLICK", "true" if click else "false")
    return shell.eval("main", script)["ok"] is True


def revoke_from_afar(shell):
    shell.daemon("sim.emit", {"method": "host.unattended_revoked"})


def test_pairing_starts_the_program_with_the_desktop_quietly(shell_factory, desktop):
    shell = shell_factory().launch()
    tray = Tray(desktop, shell)
    pair(shell)
    wait_for(entry_path(shell).exists, timeout=PROMPT, what="the autostart entry")
    # The person is told where they look (a toast lasts a few seconds).
    wait_for(lambda: toasts(shell) == 1, timeout=PROMPT, what="the notice in main")
    program = str(SHELL.resolve())
    fields = entry(shell)
    assert (fields["Exec"], fields["TryExec"]) == (f"{program} --background", program)
    assert fields["X-Qualmor-Unattended"] == "true"
    checked = subprocess.run(["desktop-file-validate", str(entry_path(shell))],
                             capture_output=True, text=True)
    assert (checked.returncode, checked.stdout) == (0, ""), checked.stdout
    tray.choose("Beenden")
    assert shell.proc.wait(timeout=PROMPT) == 0

    # Someone else's window has the focus when the desktop starts the entry.
    desktop.spawn(["xmessage", "-title", "Bystander", "-center", "at work"])
    wait_for(lambda: desktop.x("xdotool", "search", "--name", "Bystander").stdout, timeout=PROMPT,
             what="the bystander window")
    desktop.x("xdotool", "search", "--name", "Bystander", "windowactivate", "--sync")
    assert active_window(desktop) == "Bystander"

    shell.launch_entry(entry_path(shell))
    tray = Tray(desktop, shell)
    # Unattended access is ready: the page has read it from the daemon.
    wait_for(lambda: str(tray.prop("Title")) == UNATTENDED_TITLE, timeout=PROMPT,
             what="the unattended tooltip")
    assert '"enrolled":true' in shell.daemon("unattended.status").replace(" ", "")
    assert shell.eval("splash", "return 1").get("error") == "window 'splash' not found"
    assert shell.is_visible("main") is False
    assert visible_windows(desktop, shell.proc.pid) == []
    assert active_window(desktop) == "Bystander"
    assert BACKGROUND_LINE in shell.log_lines()[shell.log_start:]
    # The one start-up notice, and no other.
    wait_for(lambda: len(desktop.recorded(NOTIFICATIONS, shell.proc.pid)) == 1, timeout=PROMPT,
             what="the start-up notice")

    # A helper reaches it: the indicator, a notice (main is out of view), the history.
    shell.daemon("sim.peerConnect")
    wait_for(lambda: shell.is_visible("connected-indicator"), timeout=PROMPT,
             what="the connected indicator")
    wait_for(lambda: len(desktop.recorded(NOTIFICATIONS, shell.proc.pid)) == 2, timeout=PROMPT,
             what="the arrival notice")
    shell.daemon("sim.peerDisconnect")
    done = wait_for(lambda: records(shell), timeout=PROMPT, what="the finished record")
    assert [(r["unattended"], r["endReason"]) for r in done] == [(True, "helperLeft")]
    assert shell.is_visible("main") is False

    # Started with the desktop again (an entry and a compositor's exec line
    # both), it leaves the running program as it is...
    second = shell.run_second("--background")
    assert second.returncode == 0
    assert "[pondra] already running \u2014 a background start leaves it as it is" in second.stderr
    assert shell.is_visible("main") is False
    # ...and a later launch from the menu brings main forward as ever.
    assert shell.run_second().returncode == 0
    wait_for(lambda: shell.is_visible("main"), timeout=PROMPT, what="main forward")

    # Revoking takes away what enabling added...
    revoke_from_afar(shell)
    wait_for(lambda: not entry_path(shell).exists(), timeout=PROMPT, what="the entry removed")
    # ...and nothing the person switched on themselves.
    assert shell.call("main", "set_autostart", {"enabled": True}) is True
    assert "X-Qualmor-Unattended" not in entry(shell)
    revoke_from_afar(shell)
    # The page answers notices in order: once the helper's arrival shows, the
    # revocation before it has been acted on.
    shell.daemon("sim.peerConnect")
    wait_for(lambda: shell.is_visible("connected-indicator"), timeout=PROMPT,
             what="the connected indicator")
    assert shell.call("main", "autostart_status") is True
    # The settings' switch, as the person flips it in main, brought forward.
    shell.daemon("sim.peerDisconnect")
    assert shell.run_second().returncode == 0
    wait_for(lambda: shell.call("main", "plugin:window|is_minimized", {"label": "main"}) is False,
             timeout=PROMPT, what="main forward")
    assert autostart_switch(shell, "true", click=True)
    wait_for(lambda: not entry_path(shell).exists(), timeout=PROMPT, what="the entry removed")
    assert autostart_switch(shell, "false", click=True)
    wait_for(entry_path(shell).exists, timeout=PROMPT, what="the entry written")
    # Switched off in the desktop's own settings: the next opening shows it
    # off, and switching it on writes it afresh.
    with open(entry_path(shell), "a") as written:
        written.write("Hidden=true\n")
    assert autostart_switch(shell, "false", click=True)
    wait_for(lambda: "Hidden" not in entry(shell), timeout=PROMPT, what="the entry rewritten")
    # Deleted by hand: the next opening shows it off.
    entry_path(shell).unlink()
    assert autostart_switch(shell, "false")


def left_in(home):
    """Ids of the processes still running from the shell's home: the shell,
    its keeper, the daemon."""
    return pids_where(lambda proc: Path(os.readlink(proc / "cwd")).is_relative_to(home)
                      and running(proc.name))


def ends_with_a_helper_connected(world, end, home_world, env=None, line=None):
    """Ends the program on `world` with `end(shell)` while a helper is
    connected: the program and its daemon end, and the next start (on
    `home_world`) finds the connection ended by the program stopping, then."""
    shell = Shell(world, new_home(), env).launch()
    try:
        start_daemon(shell)
        shell.daemon("sim.peerConnect")
        wait_for((state_dir(shell) / "open-connection.json").exists, timeout=PROMPT,
                 what="the open connection on disk")
        time.sleep(1)  # so that the end differs from the last time it was noted open
        gone_at = int(time.time() * 1000)  # the history keeps whole milliseconds
        end(shell)
        assert shell.proc.wait(timeout=PROMPT) == 0
        wait_for(lambda: left_in(shell.home) == [], timeout=PROMPT, what="nothing left running")
        assert line is None or line in shell.log_lines()
    finally:
        shell.stop()
        shell.end_daemons()
    again = Shell(home_world, shell.home).launch()
    try:
        done = wait_for(lambda: records(shell), timeout=PROMPT, what="the record")
        assert [r["endReason"] for r in done] == ["programStopped"]
        assert done[0]["endedAt"] >= gone_at
    finally:
        again.stop()
        again.end_daemons()
        shutil.rmtree(shell.home, ignore_errors=True)


DISPLAY_GONE = "[pondra] the display went away \u2014 ending with the session"


@pytest.mark.parametrize("number", [signal.SIGTERM, signal.SIGHUP], ids=["SIGTERM", "SIGHUP"])
def test_the_session_signalling_its_end_records_the_connection(desktop, number):
    ends_with_a_helper_connected(desktop, lambda shell: shell.proc.send_signal(number), desktop)


def test_the_x_server_ending_ends_everything_and_records_the_connection(desktop):
    own = Desktop().start()
    try:
        ends_with_a_helper_connected(own, lambda _: own.procs[0].terminate(), desktop,
                                     line=DISPLAY_GONE)
    finally:
        own.stop()


def test_the_compositor_ending_ends_everything_and_records_the_connection(desktop):
    """sway, with the program on GTK's Wayland backend (as it chooses where the
    compositor offers the layer shell)."""
    own = make_world("sway").start()
    try:
        compositor = next(p for p in own.procs if Path(str(p.args[0])).name == "sway")
        ends_with_a_helper_connected(own, lambda _: compositor.terminate(), desktop,
                                     {"GDK_BACKEND": "wayland"}, line=DISPLAY_GONE)
    finally:
        own.stop()
