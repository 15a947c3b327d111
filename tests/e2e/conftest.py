import shutil

import pytest

from desktop import DESKTOPS, Desktop, make_world, new_home
from shell import BUILD, Shell

ARTIFACTS = BUILD / "test-artifacts"
LOG_TAIL = 25


@pytest.fixture(scope="module")
def desktop():
    d = Desktop().start()
    yield d
    d.stop()


@pytest.fixture
def shell_factory(desktop, request):
    yield from _shells(desktop, request)


def _shells(desktop, request):
    """Makes shells on `desktop`; ends them and keeps their logs afterwards."""
    shells = []
    request.node.shells = shells

    def make(extra_env=None):
        s = Shell(desktop, new_home(), extra_env)
        shells.append(s)
        return s

    yield make
    for s in shells:
        s.stop()
        s.end_daemons()
        keep = ARTIFACTS / request.node.name
        keep.mkdir(parents=True, exist_ok=True)
        if s.log_path.exists():
            shutil.copy(s.log_path, keep / "shell.log")
        shutil.rmtree(s.home, ignore_errors=True)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """A failed test's report ends with what its shells logged last: on CI
    that is all there is to read."""
    report = (yield).get_result()
    if report.when != "call" or not report.failed:
        return
    for number, s in enumerate(getattr(item, "shells", []), start=1):
        if s.log_path.exists():
            tail = s.log_path.read_text(encoding="utf-8", errors="replace").splitlines()[-LOG_TAIL:]
            report.sections.append((f"shell {number}: its log's last lines", "\n".join(tail)))


@pytest.fixture
def shell(shell_factory):
    return shell_factory().launch()


@pytest.fixture
def artifacts(request):
    path = ARTIFACTS / request.node.name
    path.mkdir(parents=True, exist_ok=True)
    return path


def pytest_collection_modifyitems(items):
    # `-m desktops` selects the tests on the real desktops, `-m "not desktops"` the rest.
    for item in items:
        if "world" in getattr(item, "fixturenames", ()):
            item.add_marker(pytest.mark.desktops)


@pytest.fixture(scope="module", params=DESKTOPS)
def world(request):
    """One of the desktops people run (GNOME with and without a tray host, KDE
    Plasma, sway), headless, started once per test module. A desktop that does
    not start fails the tests loudly: CI installs all of them."""
    w = make_world(request.param)
    w.start()
    yield w
    keep = ARTIFACTS / f"world-{request.module.__name__}-{w.name}"
    keep.mkdir(parents=True, exist_ok=True)
    for log in w.scratch.glob("*.log"):
        shutil.copy(log, keep / log.name)
    w.stop()


@pytest.fixture
def world_shell_factory(world, request):
    """Like shell_factory, for shells on the `world` desktop."""
    yield from _shells(world, request)


@pytest.fixture
def world_shell(world_shell_factory):
    return world_shell_factory().launch()
