"""The ways out of the program, and main within reach without a tray.

The tray's "Beenden", the main window's quit control and the desktop's own
Quit (the application's exported `quit` action, which GNOME's top bar and
dash activate over org.gtk.Actions) each end the daemon child and exit 0.
While no panel hosts the tray icon (no StatusNotifierWatcher, or one without
a host), closing main minimises it instead of hiding it out of reach, the
start-up notice says so, and one line says that no tray host was found; the
watcher is followed live."""

import dbus
import pytest

from daemon_child import endpoint_file, running, start_daemon
from desktop import NOTIFICATIONS, close_window, wait_for
from test_tray import Tray

APP = ("com.qualmor.host", "/com/qualmor/host")
NO_HOST_LINE = "[pondra] no tray host found \u2014 closing the main window minimises it"
HOST_LINE = "[pondra] tray host found \u2014 closing the main window hides it to the tray"
TITLE = "Qualmor Host läuft"
BODY_WITHOUT_TRAY = (
    "Qualmor Host läuft. Diese Arbeitsumgebung zeigt kein Tray-Symbol: Beim Schliessen wird das "
    "Fenster nur minimiert und bleibt in der Fensterliste. Über «Beenden» im Fenster kannst du "
    "den Dienst beenden.")


def desktop_quit(shell, desktop):
    """What GNOME Shell does for its Quit: activate the application's `quit` action."""
    desktop.bus.call_blocking(*APP, "org.gtk.Actions", "Activate", "sava{sv}",
                              ("quit", dbus.Array([], signature="v"),
                               dbus.Dictionary({}, signature="sv")))


def quit_control(shell, desktop):
    try:
        shell.eval("main", "[...document.querySelectorAll('header button')]"
                           ".find((b) => b.textContent.trim() === 'Quit').click(); return true")
    except ValueError:
        pass  # the program ended before it could answer


def tray_quit(shell, desktop):
    Tray(desktop, shell).choose("Beenden")


def with_daemon(shell):
    daemon = start_daemon(shell)
    assert running(daemon) and endpoint_file(shell).exists()
    return daemon


def before_any_daemon(shell):
    shell.wait_loaded("main")


def during_a_slide(shell):
    shell.wait_loaded("connected-indicator")
    assert shell.call("main", "show_connected_indicator_pinned") is None
    shell.eval("connected-indicator", "window.__qualmorHost.invoke('slide_connected_indicator', "
               "{expanded: true}); await new Promise(r => setTimeout(r, 40)); return true;")


@pytest.mark.parametrize("leave,when", [
    (tray_quit, with_daemon),
    (tray_quit, before_any_daemon),
    (tray_quit, during_a_slide),
    (quit_control, with_daemon),
    (quit_control, before_any_daemon),
    (desktop_quit, with_daemon),
    (desktop_quit, before_any_daemon),
], ids=lambda case: case.__name__)
def test_every_way_out_ends_daemon_and_program(shell_factory, desktop, leave, when):
    # Before any daemon, none can start: the splash stays in front.
    extra = {"QUALMOR_DAEMON_EXE": "/nonexistent"} if when is before_any_daemon else None
    shell = shell_factory(extra).launch()
    daemon = when(shell)
    leave(shell, desktop)
    assert shell.proc.wait(timeout=30) == 0
    if daemon:
        assert not running(daemon)
        assert endpoint_file(shell).exists()  # left for the next start, as the tray's quit does


@pytest.fixture
def tray_host(desktop):
    """Sets whether the watcher is on the bus and whether a panel hosts items
    there; the desktop's tray is back as it was afterwards."""
    def set_host(present=True, registered=True):
        desktop.control_watcher("SetPresent", "b", present)
        desktop.control_watcher("SetHostRegistered", "b", registered)
    yield set_host
    set_host()


def close_main(desktop):
    close_window(desktop, "Qualmor Host")


def minimised(shell):
    return shell.call("main", "plugin:window|is_minimized", {"label": "main"})


def in_taskbar_minimised(shell):
    return shell.is_visible("main") is True and minimised(shell) is True


def restore_main(shell, tray):
    tray.choose("Öffnen")
    wait_for(lambda: minimised(shell) is False, what="main restored")


@pytest.mark.parametrize("present", [False, True], ids=["no-watcher", "watcher-without-host"])
def test_without_a_tray_host_main_stays_within_reach(shell_factory, desktop, tray_host, present):
    tray_host(present=present, registered=False)
    shell = shell_factory().launch()
    daemon = with_daemon(shell)
    notes = wait_for(lambda: desktop.recorded(NOTIFICATIONS, shell.proc.pid),
                     what="the start-up notification")
    assert [(title, body) for _, title, body in notes] == [(TITLE, BODY_WITHOUT_TRAY)]
    close_main(desktop)
    wait_for(lambda: in_taskbar_minimised(shell), what="main minimised, not hidden")
    desktop_quit(shell, desktop)
    assert shell.proc.wait(timeout=30) == 0
    assert not running(daemon)
    assert shell.log_lines()[shell.log_start:].count(NO_HOST_LINE) == 1


def test_the_tray_host_is_followed_live(shell, desktop, tray_host):
    tray = Tray(desktop, shell)  # its menu stays reachable while the watcher is gone
    shell.wait_session()
    close_main(desktop)
    wait_for(lambda: shell.is_visible("main") is False, what="main hidden to the tray")
    # The panel quits: main, hidden to a tray that is gone, comes back minimised.
    tray_host(present=False)
    wait_for(lambda: in_taskbar_minimised(shell), what="main back in reach, minimised")
    restore_main(shell, tray)
    close_main(desktop)
    wait_for(lambda: minimised(shell) is True, what="closing to minimise")
    assert shell.is_visible("main") is True
    # The panel is back: closing hides to the tray again.
    tray_host(present=True)
    wait_for(lambda: HOST_LINE in shell.log_lines(), what="the tray host line")
    restore_main(shell, tray)
    close_main(desktop)
    wait_for(lambda: shell.is_visible("main") is False, what="main hidden to the tray again")
    # The watcher stays but its panel leaves.
    tray_host(registered=False)
    wait_for(lambda: in_taskbar_minimised(shell), what="main back in reach once more")
    lines = shell.log_lines()[shell.log_start:]
    assert lines.count(NO_HOST_LINE) == 2 and lines.count(HOST_LINE) == 1
    notes = desktop.recorded(NOTIFICATIONS, shell.proc.pid)
    assert len(notes) == 1 and notes[0][2].startswith("Qualmor Host läuft im Hintergrund.")
