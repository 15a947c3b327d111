"""What xdotool tells about the windows on a desktop, and asking a window to close."""

from .world import wait_for


def visible_windows(desktop, name):
    """Ids of mapped windows whose title is exactly `name`."""
    out = desktop.x("xdotool", "search", "--onlyvisible", "--name", f"^{name}$").stdout
    return [int(w) for w in out.split()]


def geometry(desktop, window_id):
    """(x, y, width, height) of a window, from xdotool; None once the window is gone."""
    out = desktop.x("xdotool", "getwindowgeometry", "--shell", str(window_id)).stdout
    values = dict(line.split("=", 1) for line in out.split())
    if not {"X", "Y", "WIDTH", "HEIGHT"} <= values.keys():
        return None
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def sized_window(desktop, name, size):
    """(id, geometry) of the visible window titled `name` with `size`, or None."""
    for window in visible_windows(desktop, name):
        g = geometry(desktop, window)
        if g and g[2:] == size:
            return window, g
    return None


def close_window(desktop, name):
    """What a window's close button does: the window manager asks the program
    to close the window titled `name`. wmctrl fails when a window it lists is
    gone before it reads the title, as the splash can be just after it hands
    over, so it is asked again then."""
    wait_for(lambda: desktop.x("wmctrl", "-c", name).returncode == 0, timeout=5,
             what=f"the window manager asked to close {name!r}")
