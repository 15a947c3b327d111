"""The program on the desktops people run, headless: GNOME Shell without a
tray host (Fedora) and with the AppIndicator extension (Ubuntu), KDE Plasma
and sway. Each desktop is started once for this module; its screenshots are
kept with the test artefacts."""

import time

from desktop import WATCHER, wait_for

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
