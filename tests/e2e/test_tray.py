"""The tray as a StatusNotifierItem host sees it (item properties and the
dbusmenu over the session bus), the start-up notification, and the tray's
menu actions."""

import struct
from pathlib import Path

import dbus
import pytest

from desktop import NOTIFICATIONS, ROOT, WATCHER, wait_for
from shell import BUILD

REVOKE = "Unbeaufsichtigten Zugriff widerrufen\u2026"
LABELS = ["Öffnen", "Pairing-Verwaltung", REVOKE, "Beenden"]
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"


class Tray:
    """The shell's tray item, reached over the bus like a panel would."""

    def __init__(self, desktop, shell):
        self.bus = desktop.bus
        items = wait_for(lambda: desktop.recorded(WATCHER, shell.proc.pid),
                         what="the tray item to register")
        assert len(items) == 1, items
        self.name, self.path = items[0]

    def prop(self, name):
        return self.bus.call_blocking(self.name, self.path, dbus.PROPERTIES_IFACE, "Get", "ss",
                                      (ITEM, name))

    def entries(self):
        """[(id, properties)] of the menu's entries, separators included, in order."""
        _, (_, _, children) = self.bus.call_blocking(
            self.name, self.prop("Menu"), MENU, "GetLayout", "iias", (0, -1, []))
        return [(int(child[0]), child[1]) for child in children]

    def menu(self):
        """[(id, label)] of the menu's items, in order."""
        return [(ident, str(props.get("label", ""))) for ident, props in self.entries()
                if props.get("type") != "separator"]

    def enabled(self, label):
        props = dict((str(p.get("label", "")), p) for _, p in self.entries())[label]
        return bool(props.get("enabled", True))

    def choose(self, label):
        entry = dict((text, ident) for ident, text in self.menu())[label]
        self.bus.call_blocking(self.name, self.prop("Menu"), MENU, "Event", "isvu",
                               (entry, "clicked", dbus.Int32(0, variant_level=1), 0))


def listen_for_revoke(shell, label):
    shell.eval(label, "window.__revokes = 0; await window.__qualmorHost.listen("
               "'unattended:revoke-requested', () => { window.__revokes += 1; }); return true;")


def test_item_menu_and_notification(shell, desktop):
    tray = Tray(desktop, shell)
    assert str(tray.prop("Id")) == "qualmor-host-tray"
    assert str(tray.prop("Title")) == "Qualmor Host läuft im Hintergrund"
    assert [label for _, label in tray.menu()] == LABELS
    # Quitting stands apart from the rest.
    kinds = [str(props.get("type", "standard")) for _, props in tray.entries()]
    assert kinds == ["standard"] * 3 + ["separator", "standard"]
    # The image the panel is pointed at is the program's own, written out at
    # start: a 32 × 32 PNG with an alpha channel outside source and build tree.
    icon = Path(str(tray.prop("IconThemePath"))) / f"{tray.prop('IconName')}.png"
    assert not icon.is_relative_to(ROOT) and not icon.is_relative_to(BUILD)
    header = icon.read_bytes()[:26]
    assert header[:8] == b"\x89PNG\r\n\x1a\n"
    width, height, _, colour = struct.unpack(">IIBB", header[16:26])
    assert (width, height, colour) == (32, 32, 6)  # 6: RGBA
    notes = wait_for(lambda: desktop.recorded(NOTIFICATIONS, shell.proc.pid),
                     what="the start-up notification")
    assert [(title, body) for _, title, body in notes] == [(
        "Qualmor Host läuft",
        "Qualmor Host läuft im Hintergrund. Über das Tray-Symbol kannst du den Zugriff "
        "verwalten oder den Dienst beenden.")]
    lines = shell.log_lines()
    assert "[pondra] setup() complete \u2014 daemon spawn deferred to splash" in lines
    assert not any("tray install failed" in line for line in lines)


def test_unattended_tooltip_and_revoke_entry_both_ways(shell, desktop):
    tray = Tray(desktop, shell)
    shell.wait_session()
    assert tray.enabled(REVOKE) is False  # nothing to revoke on an unpaired host
    assert shell.call("main", "set_unattended_active", {"active": True}) is None
    wait_for(lambda: str(tray.prop("Title")) == "Qualmor Host \u2014 Unbeaufsichtigter Zugriff aktiv",
             what="the unattended tooltip")
    wait_for(lambda: tray.enabled(REVOKE), what="the revoke entry enabled")
    assert shell.call("main", "set_unattended_active", {"active": False}) is None
    wait_for(lambda: str(tray.prop("Title")) == "Qualmor Host läuft im Hintergrund",
             what="the plain tooltip")
    wait_for(lambda: not tray.enabled(REVOKE), what="the revoke entry disabled")


def hide_minimised_main(shell):
    """Settles start-up (the splash has handed over and shown main), then
    minimises main and hides it, the furthest out of view it can be."""
    shell.wait_session()
    shell.call("main", "minimize_window", {"label": "main"})
    wait_for(lambda: shell.call("main", "plugin:window|is_minimized", {"label": "main"}),
             what="main to be minimised")
    shell.call("main", "hide_window", {"label": "main"})
    assert shell.is_visible("main") is False


def choose(label):
    return lambda desktop, tray: tray.choose(label)


def item_call(method):
    # What a panel sends on a left click (Activate) and, where it cannot show
    # the menu itself (swaybar), on a right click (ContextMenu).
    return lambda desktop, tray: desktop.bus.call_blocking(tray.name, tray.path, ITEM, method,
                                                           "ii", (10, 10))


def prepare_revoke(shell, tray):
    for label in ("main", "connected-indicator"):
        listen_for_revoke(shell, label)
    shell.call("main", "set_unattended_active", {"active": True})
    wait_for(lambda: tray.enabled(REVOKE), what="the revoke entry enabled")


def revoke_told_every_window_once(shell):
    events = lambda: [shell.eval(label, "return window.__revokes")["ok"]
                      for label in ("main", "connected-indicator")]
    wait_for(lambda: events() == [1, 1], what="the revoke event in every window")


def pairing_dialog_open(shell):
    # An unpaired host is offered the way to pair.
    title = "return document.querySelector('[role=\"dialog\"] h2')?.textContent ?? null"
    wait_for(lambda: shell.eval("main", title)["ok"] == "Pair host", what="the pairing dialog")


@pytest.mark.parametrize("act,prepare,then", [
    (choose("Öffnen"), None, None),
    (item_call("Activate"), None, None),
    (item_call("ContextMenu"), None, None),
    (choose("Pairing-Verwaltung"), None, pairing_dialog_open),
    (choose(REVOKE), prepare_revoke, revoke_told_every_window_once),
], ids=["open", "left-click", "context-menu", "pairing", "revoke"])
def test_tray_brings_main_forward_restored(shell, desktop, act, prepare, then):
    tray = Tray(desktop, shell)
    hide_minimised_main(shell)
    if prepare:
        prepare(shell, tray)
    act(desktop, tray)
    wait_for(lambda: shell.is_visible("main") is True
             and shell.call("main", "plugin:window|is_minimized", {"label": "main"}) is False,
             what="main to come forward restored")
    if then:
        then(shell)


@pytest.fixture
def refuse_items(desktop):
    """Has the desktop's watcher fail the next `count` item registrations."""
    def refuse(count):
        desktop.control_watcher("RefuseItems", "u", count)
    yield refuse
    refuse(0)


def test_item_reaches_a_watcher_that_failed_its_first_registrations(shell_factory, desktop,
                                                                    refuse_items):
    # kded, which holds Plasma's watcher, can be too busy to answer while a
    # session starts; the panel must show the icon once it answers again.
    refuse_items(2)
    shell = shell_factory().launch()
    wait_for(lambda: desktop.recorded(WATCHER, shell.proc.pid), timeout=15,
             what="the tray item registered after the watcher failed it twice")
    tray = Tray(desktop, shell)
    assert [label for _, label in tray.menu()] == LABELS


def test_without_appindicator_the_program_runs_on(shell_factory, desktop, tmp_path):
    # Unloadable stand-ins for both libraries, found first on the library path.
    for name in ("libayatana-appindicator3.so.1", "libappindicator3.so.1"):
        (tmp_path / name).write_text("not a library\n")
    shell = shell_factory({"LD_LIBRARY_PATH": str(tmp_path)}).launch()
    shell.wait_loaded("main")
    failure = wait_for(lambda: [line for line in shell.log_lines()
                                if line.startswith("[pondra] tray install failed: ")],
                       what="the tray failure line")
    assert len(failure) == 1 and "libappindicator3.so.1" in failure[0]
    lines = shell.log_lines()
    assert lines.index("[pondra] setup() complete \u2014 daemon spawn deferred to splash") < \
        lines.index(failure[0])
    assert shell.call("main", "set_unattended_active", {"active": True}) is None
    assert desktop.recorded(WATCHER, shell.proc.pid) == []
    wait_for(lambda: desktop.recorded(NOTIFICATIONS, shell.proc.pid),
             what="the start-up notification all the same")
