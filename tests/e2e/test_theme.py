"""The theme in the real shell: every window starts in the desktop's dark
preference and follows it (the settings portal's colour scheme where a portal
answers, else GTK's own preference; WebKitGTK reports either as
`prefers-color-scheme`), and the main window's toggle reaches the other
windows and holds for the run."""

import sys
from pathlib import Path

import pytest

from desktop import wait_for

PORTAL = ("org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop")
WINDOWS = ("splash", "main", "connected-indicator")

DARK_CLASS = "return document.documentElement.classList.contains('dark')"


def prefer_dark_in_gtk(shell):
    """GTK's own dark preference, in the shell's private configuration."""
    settings = Path(shell.env["XDG_CONFIG_HOME"]) / "gtk-3.0"
    settings.mkdir(parents=True)
    (settings / "settings.ini").write_text("[Settings]\ngtk-application-prefer-dark-theme=1\n")


def test_windows_follow_the_desktop_and_the_main_windows_toggle(shell_factory, artifacts, desktop):
    shell = shell_factory()
    prefer_dark_in_gtk(shell)
    shell.launch()
    wait_for(lambda: shell.eval("splash", DARK_CLASS).get("ok") is True, what="a dark splash")
    shell.wait_session()
    assert shell.eval("main", DARK_CLASS)["ok"] is True
    assert shell.eval("connected-indicator", DARK_CLASS)["ok"] is True
    desktop.screenshot(artifacts / "main-dark.png")

    shell.eval("main", "document.querySelector('button[title=\"Toggle dark mode\"]').click()")
    wait_for(lambda: shell.eval("connected-indicator", DARK_CLASS).get("ok") is False, timeout=5,
             what="the indicator to follow the toggle")
    assert shell.eval("main", DARK_CLASS)["ok"] is False
    desktop.screenshot(artifacts / "main-light.png")


@pytest.fixture
def portal(desktop):
    """Starts a settings portal stand-in whose colour scheme starts at the
    given value; returns the function that changes it."""
    procs = []

    def start(scheme):
        procs.append(desktop.spawn([sys.executable, str(Path(__file__).with_name(
            "settings_portal.py")), str(scheme)]))
        wait_for(lambda: desktop.bus.name_has_owner(PORTAL[0]), what="the settings portal")
        return lambda value: desktop.bus.call_blocking(*PORTAL, "com.qualmor.test.Portal",
                                                       "SetColorScheme", "u", (value,))
    yield start
    for proc in procs:
        proc.terminate()
        proc.wait(timeout=10)
    wait_for(lambda: not desktop.bus.name_has_owner(PORTAL[0]), what="the portal to go")


def dark_windows(shell, labels=WINDOWS[1:]):
    return [shell.eval(label, DARK_CLASS).get("ok") for label in labels]


def wait_all(shell, dark, what):
    wait_for(lambda: dark_windows(shell) == [dark, dark], what=what)


def test_windows_start_in_the_portals_dark_scheme_and_follow_it(shell_factory, desktop, portal,
                                                                 artifacts):
    set_scheme = portal(1)
    shell = shell_factory().launch()
    wait_for(lambda: shell.eval("splash", DARK_CLASS).get("ok") is True, what="a dark splash")
    shell.wait_session()
    # A hidden page sees a change when it is shown next: the indicator is kept
    # in view to see it follow at once.
    assert shell.call("main", "show_connected_indicator_pinned") is None
    assert dark_windows(shell) == [True, True]
    desktop.screenshot(artifacts / "portal-dark.png")
    set_scheme(2)
    wait_all(shell, False, "every window light with the desktop")
    set_scheme(1)
    wait_all(shell, True, "every window dark with the desktop")
    # The toggle's choice holds for the run, whatever the desktop does.
    shell.eval("main", "document.querySelector('button[title=\"Toggle dark mode\"]').click()")
    wait_all(shell, False, "the toggle to turn every window light")
    for scheme, desktop_dark in ((2, False), (1, True)):
        set_scheme(scheme)
        wait_for(lambda: shell.eval("main", "return matchMedia('(prefers-color-scheme: dark)')"
                                            ".matches").get("ok") is desktop_dark,
                 what="the pages to see the desktop's change")
    assert dark_windows(shell) == [False, False]


def test_without_a_portal_preference_gtks_own_holds(shell_factory, portal):
    set_scheme = portal(2)
    shell = shell_factory()
    prefer_dark_in_gtk(shell)
    shell.launch()
    shell.wait_session()
    assert shell.call("main", "show_connected_indicator_pinned") is None
    # The portal's light wins over GTK's dark; without a preference GTK's returns.
    wait_all(shell, False, "every window light with the portal")
    set_scheme(0)
    wait_all(shell, True, "GTK's own dark preference")
