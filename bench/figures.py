"""One row of the `make bench` table: a measured value beside its baseline,
the ratio of the two and the target it should stay under.

Most targets are ratios to the baseline. A figure without a baseline (idle
CPU) or with a fixed budget (bundle sizes) has a target in its own unit
instead; its JSON target is then in that unit and its ratio is informative
(or null without a baseline)."""

import json
import statistics
from dataclasses import dataclass
from pathlib import Path
from typing import Optional


@dataclass
class Figure:
    name: str
    unit: str
    value: float
    baseline: Optional[float]
    target: float
    target_is_ratio: bool = True

    @classmethod
    def of_medians(cls, name, unit, samples, baseline_samples, target):
        """Medians, because the machines here are shared and noisy."""
        return cls(name, unit, statistics.median(samples), statistics.median(baseline_samples),
                   target)

    @classmethod
    def budget(cls, name, unit, value, target, baseline=None):
        """A figure held to a fixed value rather than to a ratio."""
        return cls(name, unit, value, baseline, target, target_is_ratio=False)

    @property
    def ratio(self):
        return None if self.baseline is None else self.value / self.baseline

    @property
    def met(self):
        return (self.ratio if self.target_is_ratio else self.value) <= self.target

    def as_json(self):
        return {"name": self.name, "unit": self.unit, "value": _round(self.value, 3),
                "baseline": _round(self.baseline, 3),
                "ratio": None if self.ratio is None else round(self.ratio, 3),
                "target": self.target, "met": self.met}


def _round(number, digits):
    return None if number is None else round(number, digits)


def _number(number):
    if number is None:
        return "-"
    return f"{number:.0f}" if abs(number) >= 1000 else f"{number:.3g}"


def print_table(figures, heading):
    rows = [("figure", "unit", "value", "baseline", "ratio", "target", "met")]
    for f in figures:
        target = f"<= {f.target:.2f}x" if f.target_is_ratio else f"<= {_number(f.target)} {f.unit}"
        rows.append((f.name, f.unit, _number(f.value), _number(f.baseline),
                     "-" if f.ratio is None else f"{f.ratio:.3f}", target,
                     "yes" if f.met else "NO"))
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    print(heading)
    for n, row in enumerate(rows):
        # Text columns left, numbers right.
        cells = [cell.ljust(w) if i < 2 else cell.rjust(w)
                 for i, (cell, w) in enumerate(zip(row, widths))]
        print("  ".join(cells))
        if n == 0:
            print("  ".join("-" * w for w in widths))


def write_json(figures, path):
    path = Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(json.dumps([f.as_json() for f in figures], indent=2) + "\n")
