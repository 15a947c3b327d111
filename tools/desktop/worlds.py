"""The desktops a test or `python3 -m desktop --world NAME` can run a program
on, by name. "openbox" is the X11 world of `Desktop`; the others are real
Wayland desktops, headless, with XWayland."""

from .gnome import Gnome
from .kde import Kde
from .sway import Sway
from .world import Desktop

WORLDS = {
    "openbox": lambda: Desktop(),
    "gnome": lambda: Gnome(appindicator=False),
    "gnome-appindicator": lambda: Gnome(appindicator=True),
    "kde": Kde,
    "sway": Sway,
}
# The Wayland desktops people run, each tested on its own.
DESKTOPS = ["gnome", "gnome-appindicator", "kde", "sway"]


def make_world(name):
    """A world not yet started; start() brings it up, stop() ends it."""
    if name not in WORLDS:
        raise ValueError(f"no world {name!r}: choose one of {', '.join(WORLDS)}")
    return WORLDS[name]()
