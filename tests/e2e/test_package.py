"""The Debian package: installed into this machine, started from its desktop
entry under the virtual desktop, started again from the menu, then removed."""

import os
import subprocess
from pathlib import Path

import pytest

from desktop import home_env, new_home, pids_where, sized_window, visible_windows, wait_for
from shell import DAEMON, SPLASH_TITLE

ROOT = Path(__file__).resolve().parents[2]
PACKAGE_DIR = Path(os.environ.get("QUALMOR_PACKAGE_DIR", ROOT / "build-package"))
DESKTOP_ENTRY = Path("/usr/share/applications/com.qualmor.host.desktop")
INSTALLED = Path("/usr/lib/qualmor-host/qualmor-host")

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="installing a package needs root")


def package_file():
    debs = sorted(PACKAGE_DIR.glob("qualmor-host_*.deb"))
    assert debs, f"no package in {PACKAGE_DIR}: run make package"
    return debs[-1]


def dpkg(*args):
    return subprocess.run(["dpkg", *args], capture_output=True, text=True, timeout=120)


@pytest.fixture
def installed():
    result = dpkg("-i", str(package_file()))
    assert result.returncode == 0, result.stderr
    files = [Path(p) for p in dpkg("-L", "qualmor-host").stdout.split()]
    yield files
    dpkg("-r", "qualmor-host")


def launch_entry(env):
    """Starts the program the way a menu does: from its desktop entry."""
    # The program inherits gio's streams: with pipes, waiting would never end.
    return subprocess.run(["gio", "launch", str(DESKTOP_ENTRY)], env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)


def installed_shells():
    """Pids of running shells started from the installed executable."""
    return pids_where(lambda proc: os.readlink(proc / "exe") == str(INSTALLED))


def main_window(desktop):
    """The visible 720x560 window titled like the program, once the splash handed over."""
    found = sized_window(desktop, "Qualmor Host", (720, 560))
    return found and found[0]


def test_install_start_and_remove(installed, desktop, artifacts):
    assert Path("/usr/bin/qualmor-host").resolve() == INSTALLED
    assert not Path("/usr/lib/qualmor-host/Qualmor.Host.Daemon").exists()  # not in the package
    # Starting with the desktop is each user's choice, written by the program.
    assert not [p for p in installed if "autostart" in p.parts], installed
    home = new_home()
    env = {**os.environ, **desktop.env, **home_env(home), "QUALMOR_DAEMON_EXE": str(DAEMON)}
    assert launch_entry(env).returncode == 0
    try:
        wait_for(lambda: visible_windows(desktop, SPLASH_TITLE), timeout=30,
                 what="the installed program's splash")
        desktop.screenshot(artifacts / "installed-splash.png")
        wait_for(lambda: main_window(desktop), what="the main window")
        desktop.screenshot(artifacts / "installed-main.png")
        # A second start from the menu brings the running one forward.
        desktop.x("xdotool", "windowminimize", str(main_window(desktop)))
        wait_for(lambda: not main_window(desktop), what="main to be minimised")
        assert launch_entry(env).returncode == 0
        wait_for(lambda: main_window(desktop), what="main to come forward")
        wait_for(lambda: len(installed_shells()) == 1, what="exactly one shell process")
    finally:
        for pid in installed_shells():
            os.kill(pid, 15)
        subprocess.run(["pkill", "-f", str(DAEMON)])

    assert dpkg("-r", "qualmor-host").returncode == 0
    left = [p for p in installed if p.exists() and not p.is_dir()]
    assert left == []
    assert (Path(env["XDG_DATA_HOME"]) / "qualmor-host").is_dir()  # user data stays
