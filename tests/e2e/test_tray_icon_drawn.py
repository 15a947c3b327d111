"""The program's tray icon as the desktops' own tray hosts draw it: in the
panel, in the icon's own colours, and again after it changes to show a
helper's connection. A host that cannot read the icon draws a face of its own
(swaybar's red "not found") or nothing, neither of which has those colours."""

import colorsys

import pytest

from desktop import WATCHER, Picture, wait_for

# The corner of each desktop's panel that holds the tray: (x, y, width, height).
TRAY_CORNER = {
    "gnome-appindicator": (1500, 0, 420, 28),
    "kde": (1500, 1040, 420, 40),
    "sway": (1500, 0, 420, 20),
}
# Hues (degrees) only the icon brings there: the frame's blue, and the
# connected badge's green. Hosts scale the icon and blend it with the panel,
# which keeps the hue.
FRAME_BLUE = (205, 222)
BADGE_GREEN = (130, 155)
# Drawn within what a user would wait for.
DRAWN = 30

pytestmark = pytest.mark.parametrize("world", list(TRAY_CORNER), indirect=True)


def pixels_of_hue(path, box, hues):
    """How many vivid pixels of the screenshot in box have a hue in hues."""
    picture = Picture(path)
    x0, y0, width, height = box
    low, high = hues
    found = 0
    for y in range(y0, y0 + height):
        for x in range(x0, x0 + width):
            hue, saturation, value = colorsys.rgb_to_hsv(*(c / 255 for c in picture.at(x, y)))
            found += low <= hue * 360 <= high and saturation > 0.5 and value > 0.25
    return found


def test_the_tray_host_draws_the_programs_icon_and_its_change(world, world_shell_factory,
                                                             artifacts):
    corner = TRAY_CORNER[world.name]
    shot = artifacts / f"{world.name}-tray.png"

    def drawn(hues):
        return world.screenshot(shot) and pixels_of_hue(shot, corner, hues) > 0

    # Without the program (an item of an earlier one may take a moment to go).
    wait_for(lambda: not drawn(FRAME_BLUE), timeout=DRAWN, what="a panel without the icon's colour")

    shell = world_shell_factory().launch()
    wait_for(lambda: world.recorded(WATCHER, shell.proc.pid), timeout=DRAWN,
             what="the tray item to register")
    wait_for(lambda: drawn(FRAME_BLUE), timeout=DRAWN, what="the program's icon in the panel")
    assert not drawn(BADGE_GREEN)

    shell.wait_session(timeout=20)
    shell.daemon("sim.peerConnect")
    wait_for(lambda: drawn(BADGE_GREEN), timeout=DRAWN, what="the connected icon in the panel")
