"""From launch to a helper coming and going, in the real shell with the
stand-in daemon: the splash hands over, the main window shows a session, a
helper pins the indicator and minimises the main window, and the helper's
departure brings the main window back with the session-lost banner."""

import re
import time

from desktop import geometry, visible_windows, wait_for
from shell import SPLASH_TITLE

SCREEN_WIDTH = 1920
INDICATOR_TAB = 32

SESSION_ID = "return document.querySelector('[data-testid=\"session-id\"] .qualmor-selectable')?.textContent ?? null"
SESSION_LOST = ("const banner = document.querySelector('[data-testid=\"session-lost\"]');"
                "return banner && { text: banner.textContent, buttons: banner.querySelectorAll('button').length }")


def page_value(shell, window, script):
    answer = shell.eval(window, script)
    assert "ok" in answer, answer
    return answer["ok"]


def test_helper_session_from_launch(shell, desktop, artifacts):
    splash = wait_for(lambda: visible_windows(desktop, SPLASH_TITLE), what="the splash window")
    shown_at = time.monotonic()
    # The splash stays at least 1.2 s after its page started, so it is still
    # there once it has drawn itself.
    wait_for(lambda: "Qualmor" in (shell.eval("splash", "return document.body.innerText").get("ok") or ""),
             what="the splash page")
    desktop.screenshot(artifacts / "1-splash.png")

    # The splash goes once the daemon runs, and never before it was up 1.2 s.
    wait_for(lambda: splash[0] not in visible_windows(desktop, SPLASH_TITLE),
             what="the splash to close")
    assert time.monotonic() - shown_at >= 1.2
    shell.wait_loaded("main")
    wait_for(lambda: shell.is_visible("main"), what="the main window")
    # The helper must reach the daemon the main view settled on.
    shell.wait_session()
    session_id = wait_for(lambda: (text := page_value(shell, "main", SESSION_ID)) and
                          re.fullmatch(r"\d{3} \d{3} \d{3}", text) and text,
                          what="a session ID in the main window")
    assert len(session_id.replace(" ", "")) == 9
    desktop.screenshot(artifacts / "2-main.png")

    shell.daemon("sim.peerConnect")
    indicator = wait_for(lambda: visible_windows(desktop, "Remote-Support aktiv"), what="the indicator")
    _, _, width, _ = wait_for(lambda: (g := geometry(desktop, indicator[0])) and g[0] + INDICATOR_TAB == SCREEN_WIDTH and g,
                              what="the indicator at the right edge")
    assert width == INDICATOR_TAB  # only the tab: nothing of it lies past the edge
    wait_for(lambda: page_value(shell, "main", "return await window.__qualmorHost.invoke('plugin:window|is_minimized', {label: 'main'})"),
             what="the main window to be minimised")
    desktop.screenshot(artifacts / "3-helper-connected.png")

    shell.daemon("sim.peerDisconnect")
    wait_for(lambda: not shell.is_visible("connected-indicator"), what="the indicator to be hidden")
    wait_for(lambda: shell.is_visible("main"), what="the main window back")
    # Back in view, not only mapped: main was minimised while the helper was here.
    wait_for(lambda: page_value(shell, "main", "return await window.__qualmorHost.invoke('plugin:window|is_minimized', {label: 'main'})") is False,
             what="the main window no longer minimised")
    banner = wait_for(lambda: page_value(shell, "main", SESSION_LOST), what="the session-lost banner")
    assert banner["buttons"] == 1  # the start button of an attended session
    desktop.screenshot(artifacts / "4-session-lost.png")


def test_update_check_is_refused_so_nothing_is_offered(shell):
    shell.wait_session()
    refused = page_value(shell, "main", "try { await window.__qualmorHost.invoke('plugin:updater|check'); "
                                        "return 'answered'; } catch (e) { return String(e); }")
    assert refused == "Command plugin:updater|check not allowed by ACL"
    # The main view's own first check runs 5 s after it mounted.
    wait_for(lambda: page_value(shell, "main", "return performance.now() > 8000"), what="the first update check")
    assert page_value(shell, "main", "return document.querySelectorAll('[role=\"dialog\"]').length") == 0
