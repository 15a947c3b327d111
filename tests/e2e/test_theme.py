"""The theme in the real shell: every window starts in the desktop's dark
preference (GTK's, which WebKitGTK reports as `prefers-color-scheme`), and
the main window's toggle reaches the other windows."""

from desktop import wait_for

DARK_CLASS = "return document.documentElement.classList.contains('dark')"


def test_windows_follow_the_desktop_and_the_main_windows_toggle(shell_factory, artifacts, desktop):
    shell = shell_factory()
    settings = shell.home / "config" / "gtk-3.0"
    settings.mkdir(parents=True)
    (settings / "settings.ini").write_text("[Settings]\ngtk-application-prefer-dark-theme=1\n")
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
