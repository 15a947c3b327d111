"""Links that would open a new window go to the desktop's URL opener, for web,
mail and phone links only, and only when the user clicked them: a page script
can neither open a link itself nor make up a click that does."""

from pathlib import Path

import pytest

from desktop import visible_windows, geometry, wait_for

# What a page script gets when it calls the opener itself.
REFUSED = "links open only from the user's click"


def install_recording_handler(shell, schemes):
    """Registers a desktop entry as the default handler of `schemes` that writes
    every URL it is given to a file."""
    record = shell.home / "opened.txt"
    apps = Path(shell.env["XDG_DATA_HOME"]) / "applications"
    apps.mkdir(parents=True, exist_ok=True)
    (apps / "recorder.desktop").write_text(
        "[Desktop Entry]\nType=Application\nName=Recorder\n"
        f"Exec=/bin/sh -c 'echo \"$1\" >> {record}' sh %u\n"
        "MimeType=" + "".join(f"x-scheme-handler/{s};" for s in schemes) + "\n")
    config = Path(shell.env["XDG_CONFIG_HOME"])
    (config / "mimeapps.list").write_text(
        "[Default Applications]\n" + "".join(f"x-scheme-handler/{s}=recorder.desktop\n"
                                             for s in schemes))
    return record


def opened(record):
    return sorted(record.read_text().split()) if record.exists() else []


def place_link(shell, href, target="_blank"):
    """A large link at a fixed place in main's page; its centre in the page."""
    return shell.eval("main", f"""
        document.getElementById('test-link')?.remove();
        const a = document.createElement('a');
        a.id = 'test-link'; a.href = {href!r}; a.target = {target!r}; a.textContent = 'link';
        a.style.cssText = 'position:fixed;left:100px;top:100px;width:200px;height:100px;'
          + 'display:block;z-index:100000;background:#fc0';
        // The page's own count of clicks the link got.
        a.addEventListener('click', () => {{ window.linkClicks = (window.linkClicks || 0) + 1; }});
        document.body.append(a);
        const r = a.getBoundingClientRect();
        return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)]""")["ok"]


@pytest.fixture
def main_with_recorder(shell_factory, desktop):
    shell = shell_factory()
    record = install_recording_handler(shell, ["https", "mailto", "ftp"])
    shell.launch()
    shell.wait_session()
    return shell, record


def user_clicks(shell, desktop):
    """Clicks a link in main as a user does, through the X server."""
    window = wait_for(lambda: visible_windows(desktop, "Qualmor Host"), what="main on screen")[0]

    def click(href, target="_blank", keys=()):
        clicks = shell.eval("main", "return window.linkClicks || 0")["ok"]
        x, y = place_link(shell, href, target)
        left, top, _, _ = geometry(desktop, window)
        argv = ["xdotool", "mousemove", "--sync", str(left + x), str(top + y)]
        for key in keys:
            argv += ["keydown", key]
        argv += ["click", "1"]
        for key in keys:
            argv += ["keyup", key]
        desktop.x(*argv)
        # The X server hands the click on later: the next link waits for it.
        wait_for(lambda: shell.eval("main", "return window.linkClicks || 0")["ok"] > clicks,
                 what="the page to get the click")
    return click


def test_a_users_click_on_a_link_goes_to_the_opener(main_with_recorder, desktop):
    shell, record = main_with_recorder
    click = user_clicks(shell, desktop)
    click("ftp://example.com/file")  # not a scheme the opener takes
    click("https://example.com/help")
    click("mailto:support@example.com", target="", keys=["ctrl"])
    wait_for(lambda: len(opened(record)) >= 2, what="the opener to be called")
    assert opened(record) == ["https://example.com/help", "mailto:support@example.com"]
    assert shell.eval("main", "return location.href")["ok"] == "qualmor://localhost/?window=main"


def test_a_page_script_opens_no_link(main_with_recorder, desktop):
    shell, record = main_with_recorder
    # Calling the opener itself is refused, from every window.
    for window in ("main", "connected-indicator"):
        assert shell.invoke(window, "plugin:opener|open_url",
                            {"url": "https://example.com/direct"}) == {"error": REFUSED}
    # A click made up by script is not the user's. The page runs it on its
    # own, later: WebKit counts script that the test itself runs in the page
    # as the user's doing, and hands that on to timers of up to a second.
    for script in ("a.click()",
                   "a.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, button: 0}))",
                   "a.dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, button: 0,"
                   " ctrlKey: true}))"):
        place_link(shell, "https://example.com/made-up")
        shell.eval("main", f"""
            const a = document.getElementById('test-link');
            await new Promise((done) => setTimeout(() => {{ {script}; done(); }}, 1500));
            return null""")
    # The user's own click afterwards is the only link handed on.
    user_clicks(shell, desktop)("https://example.com/clicked")
    wait_for(lambda: opened(record), what="the opener to be called")
    assert opened(record) == ["https://example.com/clicked"]
    assert shell.eval("main", "return location.href")["ok"] == "qualmor://localhost/?window=main"
