"""A private home for one program or one desktop: a fresh directory with the
XDG base directories in it, laid out as on a user's machine, so that nothing
of one run (web data, caches, settings, the connection history, the daemon's
endpoint) reaches another run or the user's own."""

import tempfile
from pathlib import Path

# Each XDG base directory and where it lies in the home.
BASE_DIRS = {
    "XDG_CONFIG_HOME": ".config",
    "XDG_DATA_HOME": ".local/share",
    "XDG_CACHE_HOME": ".cache",
    "XDG_STATE_HOME": ".local/state",
}


def new_home(prefix="qualmor-e2e-"):
    """A fresh, empty home directory."""
    return Path(tempfile.mkdtemp(prefix=prefix))


def home_env(home, runtime=None):
    """HOME and the XDG base directories inside it, created. With `runtime`,
    also XDG_RUNTIME_DIR there (mode 0700, as the base directory rules ask);
    without, the caller's runtime directory holds, where the desktop's
    Wayland socket is."""
    home = Path(home)
    env = {"HOME": str(home)}
    for var, relative in BASE_DIRS.items():
        (home / relative).mkdir(parents=True, exist_ok=True)
        env[var] = str(home / relative)
    if runtime is not None:
        Path(runtime).mkdir(mode=0o700, exist_ok=True)
        env["XDG_RUNTIME_DIR"] = str(runtime)
    return env
