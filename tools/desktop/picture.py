"""Reading screenshots: where no compositor tells what it shows (layer-shell
surfaces are in no window list of sway or KWin), the picture does."""

from pathlib import Path

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402  (the version must be chosen first)

from .world import wait_for  # noqa: E402


class Picture:
    """A PNG screenshot's pixels."""

    def __init__(self, path):
        pixbuf = GdkPixbuf.Pixbuf.new_from_file(str(path))
        self.size = (pixbuf.get_width(), pixbuf.get_height())
        self._stride = pixbuf.get_rowstride()
        self._channels = pixbuf.get_n_channels()
        self._data = pixbuf.get_pixels()

    def at(self, x, y):
        """(r, g, b) at a point in screen pixels."""
        offset = y * self._stride + x * self._channels
        return tuple(self._data[offset:offset + 3])

    def differs(self, other, box):
        """Whether any pixel in box = (x, y, width, height) differs from `other`'s."""
        x0, y0, width, height = box
        return any(self.at(x, y) != other.at(x, y)
                   for y in range(y0, y0 + height) for x in range(x0, x0 + width))

    def tab_left(self, row, start, end):
        """The leftmost column in [start, end) of row `row` where a run of the
        indicator tab's blue begins, or None."""
        end = min(end, self.size[0] - TAB_RUN)
        return next((x for x in range(max(start, 0), end)
                     if all(is_tab_blue(self.at(x + i, row)) for i in range(TAB_RUN))), None)


def is_tab_blue(rgb):
    """Whether a pixel is of the indicator tab's blue."""
    r, g, b = rgb
    return b > 150 and r < 100 and b > g + 50


# The tab's blue left of its centred label: wider than any stray blue pixel
# of a notice or a window edge.
TAB_RUN = 8


def tab_row(height=1080):
    """The screen row through the indicator on a monitor `height` pixels high
    with its top at 0: the indicator stands 35 % of the height down, and the
    row is 65 of its 130 rows into it."""
    return round(height * 0.35) + 65


def wait_tab(world, path, right, shown=32, height=1080):
    """Waits until the screen shows `shown` pixels of the indicator (32 of the
    tab, 320 with the panel open) against the right edge `right` of a monitor
    `height` pixels high; the 400 columns left of that edge are searched. The
    last screenshot is kept at `path`, whose name says the step."""
    row = tab_row(height)
    last = None

    def drawn_from():
        nonlocal last
        last = (Picture(path).tab_left(row, right - 400, right) if world.screenshot(path)
                else "no screenshot")
        return last

    try:
        wait_for(lambda: drawn_from() == right - shown,
                 what=f"{Path(path).stem}: the tab drawn from x = {right - shown}")
    except AssertionError as timeout:
        # What the screen showed last, beside the picture kept at `path`.
        raise AssertionError(f"{timeout}; last seen from x = {last}") from None
