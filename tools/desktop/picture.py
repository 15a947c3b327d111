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

    def tab_box(self, box):
        """The bounds (x, y, width, height) of the indicator tab's blue inside
        box = (x, y, width, height), or None where it has none."""
        x0, y0, width, height = box
        x0, y0 = max(x0, 0), max(y0, 0)
        x1, y1 = min(x0 + width, self.size[0]), min(y0 + height, self.size[1])
        blue = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if is_tab_blue(self.at(x, y))]
        if not blue:
            return None
        xs, ys = [x for x, _ in blue], [y for _, y in blue]
        return (min(xs), min(ys), max(xs) - min(xs) + 1, max(ys) - min(ys) + 1)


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
    _wait_picture(world, path, lambda picture: picture.tab_left(row, right - 400, right),
                  right - shown, f"the tab drawn from x = {right - shown}", "seen from x =")


def wait_tab_whole(world, path, box):
    """Waits until the indicator tab's blue fills exactly box = (x, y, width,
    height) in screen pixels, searched in a margin of 64 pixels around it, and
    its rows at a quarter, half and three quarters of its height start at x: a
    tab drawn only in part, or cropped, fails one of them. The last screenshot
    is kept at `path`."""
    x, y, width, height = box
    around = (x - MARGIN, y - MARGIN, width + 2 * MARGIN, height + 2 * MARGIN)
    rows = [y + height * quarter // 4 for quarter in (1, 2, 3)]

    def judge(picture):
        return (picture.tab_box(around),
                [picture.tab_left(row, x - MARGIN, x + width) for row in rows])

    _wait_picture(world, path, judge, (tuple(box), [x] * len(rows)),
                  f"the tab whole at {tuple(box)}", "seen (bounds, rows from x)")


# Wider than the tab at scale 2: a tab cropped, or drawn off its place, is seen.
MARGIN = 64


def _wait_picture(world, path, judge, wanted, what, last_said):
    last = None

    def seen():
        nonlocal last
        last = judge(Picture(path)) if world.screenshot(path) else "no screenshot"
        return last

    try:
        wait_for(lambda: seen() == wanted, what=f"{Path(path).stem}: {what}")
    except AssertionError as timeout:
        # What the screen showed last, beside the picture kept at `path`.
        raise AssertionError(f"{timeout}; last {last_said} {last}") from None
