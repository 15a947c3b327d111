"""The program on the desktops people run, headless: GNOME Shell without a
tray host (Fedora) and with the AppIndicator extension (Ubuntu), KDE Plasma
and sway. Each desktop is started once for this module; its screenshots are
kept with the test artefacts."""

import time

from desktop import WATCHER, wait_for
from test_autostart import UNATTENDED_TITLE, entry, entry_path, pair
from test_quit import quit_control
from test_tray import Tray

SCREEN = (1920, 1080)
SESSION_SHOWN = ("return document.querySelector('[data-testid=\"session-id\"] "
                 ".qualmor-selectable')?.textContent || null")
# Whether the desktop has a StatusNotifierItem host out of the box.
TRAY_HOST = {"gnome": False, "gnome-appindicator": True, "kde": True, "sway": True}


NO_HOST = "[pondra] no tray host found \u2014 closing the main window minimises it"
HOST = "[pondra] tray host found \u2014 closing the main window hides it to the tray"


def tray_host_known(log_lines):
    """Whether the program's last word on the tray host was that there is one
    (a first answer of yes is not logged)."""
    said = [line for line in log_lines if line in (NO_HOST, HOST)]
    return not said or said[-1] == HOST


def shell_windows(world, shell):
    return [w for w in world.windows() if w.pid == shell.proc.pid]


def test_main_shows_a_session_on_screen(world, world_shell, artifacts):
    started = time.monotonic()
    session_id = world_shell.wait_session(timeout=20)
    took = time.monotonic() - started
    (artifacts / "start-to-session.txt").write_text(f"{world.name}: {took:.1f} s\n")
    shown = wait_for(lambda: shell_windows(world, world_shell), timeout=20,
                     what="a window of the program on the desktop")
    time.sleep(1)  # a loaded machine paints the session a moment after the page has it
    world.screenshot(artifacts / f"{world.name}-main.png")
    assert session_id
    # What the picture shows is still the session, not an ended one.
    assert world_shell.eval("main", SESSION_SHOWN).get("ok") == session_id, \
        world_shell.eval("main", "return document.body.innerText.slice(0, 400)")
    main = max(shown, key=lambda w: w.width * w.height)
    assert main.width > 0 and main.height > 0
    assert 0 <= main.x and main.x + main.width <= SCREEN[0], main
    assert 0 <= main.y and main.y + main.height <= SCREEN[1], main


def test_tray_item_and_notice_reach_the_desktops_own_services(world, world_shell):
    pid = world_shell.proc.pid
    # The desktop's own notification server: GNOME Shell, plasmashell, mako.
    wait_for(lambda: world.notifications(pid), timeout=20,
             what="the start-up notice accepted by the desktop's server")
    if TRAY_HOST[world.name]:
        items = wait_for(lambda: world.recorded(WATCHER, pid), timeout=20,
                         what="the tray item registered with the desktop's host")
        assert len(items) == 1, items
        # The program knows the panel shows it: closing main hides it there.
        wait_for(lambda: tray_host_known(world_shell.log_lines()), timeout=20,
                 what="the program seeing the desktop's tray host")
    else:
        assert not world.bus.name_has_owner(WATCHER[0])


def test_started_with_the_desktop_after_pairing_quietly(world, world_shell):
    """Pairing writes the autostart entry; the desktop's start of it at login
    shows no window and takes no focus, and a helper still reaches the host."""
    shell = world_shell
    pair(shell)
    wait_for(entry_path(shell).exists, timeout=20, what="the autostart entry")
    assert entry(shell)["Exec"].endswith(" --background")
    quit_control(shell, world)
    assert shell.proc.wait(timeout=20) == 0
    # The compositor's list may name the ended program's windows a moment longer.
    wait_for(lambda: shell_windows(world, shell) == [], timeout=20, what="its windows gone")
    focused = lambda: [w.title for w in world.windows() if w.focused]
    before = focused()

    shell.launch_entry(entry_path(shell))
    shell.wait_loaded("main")
    if TRAY_HOST[world.name]:
        tray = Tray(world, shell)
        wait_for(lambda: str(tray.prop("Title")) == UNATTENDED_TITLE, timeout=20,
                 what="the unattended tooltip")
        assert shell_windows(world, shell) == []
    else:
        # Within reach without a tray: minimised, as closing main leaves it.
        wait_for(lambda: shell.call("main", "plugin:window|is_minimized", {"label": "main"}),
                 timeout=20, what="main minimised")
    # The main page has started the daemon and read what it holds.
    wait_for(lambda: "session.start" in shell.daemon_calls(), timeout=20,
             what="the daemon started by the main page")
    assert '"enrolled":true' in shell.daemon("unattended.status").replace(" ", "")
    assert shell.eval("splash", "return 1").get("error") == "window 'splash' not found"
    assert focused() == before
    assert len(world.notifications(shell.proc.pid)) <= 1
    shell.daemon("sim.peerConnect")
    wait_for(lambda: shell.is_visible("connected-indicator"), timeout=20,
             what="the connected indicator")
