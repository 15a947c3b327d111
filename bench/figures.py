"""One row of the `make bench` table: a measured value beside its baseline,
the ratio of the two and the target it should stay under, each with the
spread of the runs it comes from.

Most targets are ratios to the baseline. A figure without a baseline (idle
CPU) or with a fixed budget (bundle sizes) has a target in its own unit
instead; its JSON target is then in that unit and its ratio is informative
(or null without a baseline). A figure without a target (private memory) is
there to be read beside the others; its "met" is null."""

import json
import statistics
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional


@dataclass
class Figure:
    name: str
    unit: str
    value: float
    baseline: Optional[float]
    target: Optional[float]
    target_is_ratio: bool = True
    # The runs behind value and baseline; a single reading has none.
    samples: list = field(default_factory=list)
    baseline_samples: list = field(default_factory=list)

    @classmethod
    def of_medians(cls, name, unit, samples, baseline_samples, target):
        """Medians, because the machines here are shared and noisy."""
        return cls(name, unit, statistics.median(samples), statistics.median(baseline_samples),
                   target, samples=list(samples), baseline_samples=list(baseline_samples))

    @classmethod
    def budget(cls, name, unit, samples, target, baseline=None):
        """A figure held to a fixed value rather than to a ratio: the median
        of its samples."""
        return cls(name, unit, statistics.median(samples), baseline, target,
                   target_is_ratio=False, samples=list(samples))

    @property
    def ratio(self):
        return None if self.baseline is None else self.value / self.baseline

    @property
    def met(self):
        if self.target is None:
            return None
        return (self.ratio if self.target_is_ratio else self.value) <= self.target

    def as_json(self):
        return {"name": self.name, "unit": self.unit, "value": _round(self.value, 3),
                "baseline": _round(self.baseline, 3),
                "ratio": None if self.ratio is None else round(self.ratio, 3),
                "target": self.target, "met": self.met,
                "runs": _spread(self.samples), "baseline_runs": _spread(self.baseline_samples)}


def _spread(samples):
    """Min, median and max of the runs, so that a bimodal figure cannot hide
    behind its median; null for a single reading."""
    if not samples:
        return None
    return {"count": len(samples), "min": _round(min(samples), 3),
            "median": _round(statistics.median(samples), 3), "max": _round(max(samples), 3)}


def _round(number, digits):
    return None if number is None else round(number, digits)


def _number(number):
    if number is None:
        return "-"
    return f"{number:.0f}" if abs(number) >= 1000 else f"{number:.3g}"


def _range(samples):
    return f"{_number(min(samples))}-{_number(max(samples))}" if len(samples) > 1 else "-"


def _target(f):
    if f.target is None:
        return "-"
    return f"<= {f.target:.2f}x" if f.target_is_ratio else f"<= {_number(f.target)} {f.unit}"


def print_table(figures, heading):
    rows = [("figure", "unit", "value", "min-max", "baseline", "min-max", "ratio", "target",
             "met")]
    for f in figures:
        rows.append((f.name, f.unit, _number(f.value), _range(f.samples), _number(f.baseline),
                     _range(f.baseline_samples), "-" if f.ratio is None else f"{f.ratio:.3f}",
                     _target(f), {True: "yes", False: "NO", None: "-"}[f.met]))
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
