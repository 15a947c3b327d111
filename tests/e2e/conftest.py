import shutil

import pytest

from desktop import Desktop, new_home
from shell import BUILD, Shell

ARTIFACTS = BUILD / "test-artifacts"


@pytest.fixture(scope="module")
def desktop():
    d = Desktop().start()
    yield d
    d.stop()


@pytest.fixture
def shell_factory(desktop, request):
    shells = []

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


@pytest.fixture
def shell(shell_factory):
    return shell_factory().launch()


@pytest.fixture
def artifacts(request):
    path = ARTIFACTS / request.node.name
    path.mkdir(parents=True, exist_ok=True)
    return path
