"""The shell at start-up: its windows, single instance, close-to-hide, the
bridge's answers and the serving of the embedded web UI."""

import http.server
import subprocess
import threading
from pathlib import Path

import pytest

from desktop import close_window, geometry, visible_windows, wait_for
from shell import SHELL, SPLASH_TITLE


@pytest.fixture
def splash_only(shell_factory):
    """A shell whose daemon cannot start, so the splash stays and main stays hidden."""
    return shell_factory({"QUALMOR_DAEMON_EXE": "/nonexistent"}).launch()


def test_three_windows_at_start(splash_only, desktop, artifacts):
    shell = splash_only
    splash = wait_for(lambda: visible_windows(desktop, SPLASH_TITLE), what="the splash window")
    assert len(splash) == 1
    x, y, width, height = wait_for(lambda: (g := geometry(desktop, splash[0])) and g[2] == 600 and g,
                                   what="the splash's size")
    assert (width, height) == (600, 480)
    assert (x + width // 2, y + height // 2) == (960, 540)  # centred
    shell.wait_loaded("splash")
    assert shell.call("splash", "plugin:window|is_visible", {"label": "main"}) is False
    assert shell.call("splash", "plugin:window|is_visible",
                        {"label": "connected-indicator"}) is False
    assert shell.call("splash", "plugin:window|title",
                        {"label": "connected-indicator"}) == "Remote-Support aktiv"
    assert shell.call("splash", "plugin:window|inner_size", {"label": "main"}) == {
        "width": 720, "height": 560}
    for label in ("main", "connected-indicator"):
        shell.wait_loaded(label)
        assert shell.eval(label, "return location.search")["ok"] == f"?window={label}"
    desktop.screenshot(artifacts / "start.png")
    lines = shell.log_lines()
    assert lines.index("[pondra] run() entry") < lines.index(
        "[pondra] setup() complete \u2014 daemon spawn deferred to splash")


def test_second_launch_brings_main_forward(splash_only, desktop):
    shell = splash_only
    shell.wait_loaded("main")
    second = shell.run_second()
    assert second.returncode == 0
    assert "setup() complete" not in second.stderr  # it never opened a window
    wait_for(lambda: "[pondra] second-instance attempt \u2014 focusing existing window"
             in shell.log_lines(), what="the second-instance line")
    wait_for(lambda: shell.call("main", "plugin:window|is_visible") is True,
             what="main to be shown")
    assert shell.proc.poll() is None


def test_closing_main_hides_it(shell, desktop):
    shell.wait_session()
    assert len(visible_windows(desktop, "Qualmor Host")) == 1  # the splash handed over
    close_window(desktop, "Qualmor Host")
    wait_for(lambda: not visible_windows(desktop, "Qualmor Host"), what="main to be hidden")
    # Only hidden: it can be shown again, and the program runs on.
    assert shell.call("main", "plugin:window|is_visible") is False
    assert shell.call("main", "close_window", {"label": "main"}) is None
    assert shell.call("main", "show_window", {"label": "main"}) is None
    assert shell.call("main", "plugin:window|is_visible") is True
    assert shell.proc.poll() is None


def test_closing_splash_destroys_it(splash_only, desktop):
    wait_for(lambda: visible_windows(desktop, SPLASH_TITLE), what="the splash window")
    close_window(desktop, SPLASH_TITLE)
    wait_for(lambda: not visible_windows(desktop, SPLASH_TITLE), what="the splash to close")
    assert splash_only.eval("splash", "return 1") == {"error": "window 'splash' not found"}
    assert splash_only.proc.poll() is None


@pytest.mark.parametrize("window,command,args,expected", [
    ("main", "no_such_command", {}, {"error": "Command no_such_command not found"}),
    ("main", "Show_window", {}, {"error": "Command Show_window not found"}),
    ("main", "show_window", {}, {"error": "invalid args `label` for command `show_window`: "
                                          "command show_window missing required key label"}),
    ("main", "set_unattended_active", {"active": "true"},
     {"error": "invalid args `active` for command `set_unattended_active`: "
               "invalid type: string, expected a boolean"}),
    ("splash", "plugin:window|show", {}, {"error": "Command plugin:window|show not allowed by ACL"}),
    ("main", "plugin:updater|check", {},
     {"error": "Command plugin:updater|check not allowed by ACL"}),
    ("connected-indicator", "plugin:app|version", {}, {"ok": "0.5.2"}),
    ("main", "plugin:window|is_visible", {}, {"ok": False}),
    ("splash", "check_mac_permissions", {}, {"ok": {"os": "linux", "screenRecording": True,
                                                   "accessibility": True, "allGranted": True}}),
])
def test_bridge_answers(shell, window, command, args, expected):
    shell.wait_loaded(window)
    assert shell.invoke(window, command, args) == expected


def test_serving_rule(shell):
    shell.wait_loaded("main")
    fetch = "return await (await fetch({})).text()"
    page = shell.eval("main", fetch.format('"/"'))["ok"]
    assert "<title>Qualmor Host</title>" in page
    assert shell.eval("main", fetch.format('"/?window=main"'))["ok"] == page
    assert shell.eval("main", fetch.format('"/assets/index-missing.js"'))["ok"] == page


@pytest.fixture
def foreign_site():
    """A real web server on a free local port (one WebKit does not refuse by
    itself); it lists the paths asked of it."""
    asked = []

    class Page(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            asked.append(self.path)
            body = b"<!doctype html><title>foreign</title><p>foreign page"
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Page)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    yield f"http://127.0.0.1:{server.server_address[1]}", asked
    server.shutdown()
    server.server_close()


def test_foreign_navigation_is_refused(shell, foreign_site):
    url, asked = foreign_site
    shell.wait_loaded("main")
    # The page can reach the server: a refusal below is the shell's, not the port's.
    shell.eval("main", f"await fetch('{url}/reachable', {{mode: 'no-cors'}}).catch(() => {{}}); return null")
    wait_for(lambda: "/reachable" in asked, timeout=5, what="the server to be reachable from the page")
    shell.eval("main", f"location.href = '{url}/page'; return null")
    shell.eval("main", "const f = document.createElement('iframe');"
                       f"f.src = '{url}/frame'; document.body.append(f); return null")
    # A navigation let through asks the server within milliseconds; the page
    # stays on its own and the frame never loads.
    with pytest.raises(AssertionError, match="timed out"):
        wait_for(lambda: set(asked) & {"/page", "/frame"}
                 or shell.eval("main", "return location.href").get("ok") != "qualmor://localhost/?window=main",
                 timeout=3, what="a foreign load")
    assert asked == ["/reachable"]
    assert shell.eval("main", "return location.href")["ok"] == "qualmor://localhost/?window=main"
    # A foreign frame never gets a host bridge of its own.
    assert shell.eval("main", "return [...document.querySelectorAll('iframe')]"
                              ".every(f => !f.contentWindow || !f.contentWindow.__qualmorHost)")["ok"] is True


def test_configuration_failure_exits_101(desktop, tmp_path):
    env = {**desktop.env, "HOME": str(tmp_path), "QUALMOR_TEST_CONFIG_FAILURE": "1",
           "PATH": "/usr/bin:/bin"}
    result = subprocess.run([str(SHELL)], env=env, capture_output=True, text=True, timeout=30)
    assert result.returncode == 101
    assert result.stderr.splitlines()[-1] == \
        "the generated Pondra `Context` panicked during creation"


def test_web_data_persists_across_runs(shell):
    """A language chosen in one run is the language of the next, with its
    texts served by the shell."""
    shell.wait_loaded("main")
    shell.eval("main", "localStorage.setItem('qualmor.locale', '{\"locale\":\"fr\"}'); return null")
    shell.stop()
    shell.launch()
    shell.wait_loaded("splash")
    assert shell.eval("splash", "return localStorage.getItem('qualmor.locale')")["ok"] == '{"locale":"fr"}'
    wait_for(lambda: "Assistance à distance sécurisée" in (shell.eval("splash", "return document.body.innerText")
                                                          .get("ok") or ""), what="the splash in French")
    assert (Path(shell.env["XDG_DATA_HOME"]) / "qualmor-host").is_dir()
