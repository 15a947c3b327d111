"""What a screen reader finds in the real shell's windows, read through
AT-SPI as Orca reads them: the session ID and PIN under their labels, the
relay status in the footer, the version beside the heading, and, while a
helper is connected, the indicator's texts and buttons."""

import json
import os
import re
import subprocess
from pathlib import Path

import pytest

from desktop import visible_windows, wait_for

TREE = Path(__file__).with_name("atspi_tree.py")
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
EN = json.loads((Path(__file__).resolve().parents[2] / "web" / "i18n" / "en.json").read_text())
MAIN_TITLE = "Qualmor Host"
INDICATOR_TITLE = "Remote-Support aktiv"
BUTTON = "ROLE_PUSH_BUTTON"
# A screen reader has its answers within a second or two; this test waits
# a few seconds at most for what it reads.
READ_TIMEOUT = 10


def world_env(desktop):
    return {**os.environ, **desktop.env}


@pytest.fixture
def accessibility_bus(desktop):
    """The desktop's accessibility bus and registry. The test world's session
    bus starts nothing on demand, so they are started here."""
    launcher = subprocess.Popen([LAUNCHER, "--launch-immediately"], env=world_env(desktop),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_for(lambda: desktop.bus.name_has_owner("org.a11y.Bus"), timeout=5,
                 what="the accessibility bus")
        yield
    finally:
        launcher.terminate()
        launcher.wait(timeout=5)


@pytest.fixture
def reader_shell(shell_factory, accessibility_bus):
    """The shell in English with its accessibility bridge on, as on a desktop
    with a screen reader."""
    shell = shell_factory({"LANG": "C.UTF-8", "LANGUAGE": "", "LC_ALL": ""})
    shell.env.pop("NO_AT_BRIDGE", None)
    shell.launch()
    shell.wait_session()
    return shell


class Reader:
    """Reads the shell's accessibles as a screen reader finds them, in a
    process of its own (the AT-SPI library binds to one bus for its life),
    and keeps the last tree it read."""

    def __init__(self, desktop):
        self.desktop = desktop
        self.last = None

    def read(self):
        done = subprocess.run(["/usr/bin/python3", str(TREE), "qualmor-host"],
                              env=world_env(self.desktop), capture_output=True, text=True,
                              timeout=READ_TIMEOUT)
        assert done.returncode == 0, done.stderr
        self.last = json.loads(done.stdout)
        return self.last

    def until(self, check, what):
        """Reads until `check(tree)` gives a value, and returns it."""
        return wait_for(lambda: check(self.read()), timeout=READ_TIMEOUT, interval=0.5, what=what)

    def keep(self, path):
        path.write_text(json.dumps(self.last, indent=1))


@pytest.fixture
def reader(desktop, accessibility_bus):
    return Reader(desktop)


def nodes(tree):
    for node in tree:
        yield node
        yield from nodes(node["children"])


def says(node):
    """What a reader announces for a node: its name, else its own text
    (without the marks that stand for child objects)."""
    return node["name"] or (node["text"] or "").replace("\ufffc", "").strip()


def window(tree, title):
    return next((n for n in nodes(tree) if n["role"] == "ROLE_FRAME" and n["name"] == title), None)


def read_in_group(frame, label, value):
    """Whether `value` is read inside the group that `label` names."""
    return any(value in (inner["text"] or "")
               for group in nodes([frame]) if group["name"] == label
               for inner in nodes([group]))


def page_text(shell, window_label, selector):
    script = f"return document.querySelector({json.dumps(selector)})?.textContent ?? null"
    return shell.eval(window_label, script)["ok"]


def test_screen_reader_reads_the_main_window(reader_shell, reader, artifacts):
    shell = reader_shell
    version = shell.call("main", "plugin:app|version")
    session_id = page_text(shell, "main", '[data-testid="session-id"] .qualmor-selectable')
    pin = page_text(shell, "main", '[data-testid="pin"] .qualmor-selectable')
    card = EN["main"]["sessionCard"]
    relay = EN["main"]["footer"]["relayConnected"]

    def main_window(tree):
        frame = window(tree, MAIN_TITLE)
        if not frame:
            return None
        found = {
            "session ID": read_in_group(frame, card["sessionIdLabel"], session_id),
            "PIN": read_in_group(frame, card["pinLabel"], pin),
            "relay status": any(n["role"] == "ROLE_STATUS_BAR" and says(n) == relay for n in nodes([frame])),
            "version": any(says(n) == f"v{version}" for n in nodes([frame])),
        }
        return found if all(found.values()) else None

    try:
        reader.until(main_window, "the main window's names")
    finally:
        reader.keep(artifacts / "main-window.json")


def test_screen_reader_reads_the_indicator(reader_shell, reader, desktop, artifacts):
    shell = reader_shell
    texts = EN["indicator"]
    shell.daemon("sim.peerConnect")
    wait_for(lambda: visible_windows(desktop, INDICATOR_TITLE), timeout=READ_TIMEOUT, what="the indicator")

    def indicator(tree):
        return window(tree, INDICATOR_TITLE)

    # Collapsed, the tab alone says that remote support is active and for how long.
    tab_name = re.escape(texts["activeForAria"]).replace(re.escape("{{duration}}"), ".+")

    def is_tab(node):
        return node["role"] == BUTTON and re.fullmatch(tab_name, says(node))

    def collapsed(tree):
        frame = indicator(tree)
        if not frame or not any(is_tab(n) for n in nodes([frame])):
            return None
        return frame

    def expanded(tree):
        frame = indicator(tree)
        said = [says(n) for n in nodes([frame])] if frame else []
        clock = [s for s in said if re.fullmatch(re.escape(texts["connectedSince"]) + r" \d\d:\d\d", s)]
        wanted = texts["activeLabel"] in said and texts["endSession"] in said
        return frame if clock and wanted else None

    try:
        frame = reader.until(collapsed, "the collapsed indicator")
        # Collapsed, the panel is out of reach: none of its buttons shows or takes focus.
        reachable = [says(n) for n in nodes([frame]) if n["role"] == BUTTON and not is_tab(n)
                     and {"showing", "focusable"} & set(n["states"])]
        assert reachable == []

        shell.eval("connected-indicator", "document.querySelector('button').click()")
        frame = reader.until(expanded, "the expanded indicator's names")
        buttons = [says(n) for n in nodes([frame]) if n["role"] == BUTTON]
        assert len(buttons) == len(set(buttons)), buttons
    finally:
        reader.keep(artifacts / "indicator.json")
