"""The virtual desktop shared by `make run`, the unit and whole-program tests,
`make bench` and `make soak`. `python3 -m desktop CMD…` (what
scripts/with-desktop runs) starts a plain one for one command."""

from .windows import close_window, geometry, sized_window, visible_windows
from .home import home_env, new_home
from .world import NOTIFICATIONS, ROOT, WATCHER, Desktop, wait_for
from .picture import Picture, wait_tab, wait_tab_whole
from .processes import pids_where
from .session import Toplevel
from .worlds import DESKTOPS, WORLDS, make_world

__all__ = ["DESKTOPS", "NOTIFICATIONS", "ROOT", "WATCHER", "WORLDS", "Desktop", "Picture",
           "Toplevel", "close_window", "geometry", "home_env", "make_world", "new_home",
           "pids_where", "sized_window", "visible_windows", "wait_for", "wait_tab",
           "wait_tab_whole"]
