"""Reading screenshots: where no compositor tells what it shows (layer-shell
surfaces are in no window list of sway or KWin), the picture does."""

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402  (the version must be chosen first)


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


def is_tab_blue(rgb):
    """Whether a pixel is of the indicator tab's blue."""
    r, g, b = rgb
    return b > 150 and r < 100 and b > g + 50


# The tab's blue left of its centred label: wider than any stray blue pixel
# of a notice or a window edge.
TAB_RUN = 8


def tab_left(world, path, row, start, end):
    """The leftmost column in [start, end) of screenshot row `row` where a
    run of the tab's blue begins, or None; the screenshot is kept at `path`."""
    if not world.screenshot(path):
        return None
    picture = Picture(path)
    end = min(end, picture.size[0] - TAB_RUN)
    return next((x for x in range(max(start, 0), end)
                 if all(is_tab_blue(picture.at(x + i, row)) for i in range(TAB_RUN))), None)
