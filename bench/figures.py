"""One row of the `make bench` table: a measured value beside its baseline,
the ratio of the two and the ratio it should stay under."""

import json
import statistics
from dataclasses import dataclass
from pathlib import Path


@dataclass
class Figure:
    name: str
    unit: str
    value: float
    baseline: float
    target: float  # the highest acceptable value / baseline

    @classmethod
    def of_medians(cls, name, unit, samples, baseline_samples, target):
        """Medians, because the machines here are shared and noisy."""
        return cls(name, unit, statistics.median(samples), statistics.median(baseline_samples),
                   target)

    @property
    def ratio(self):
        return self.value / self.baseline

    @property
    def met(self):
        return self.ratio <= self.target

    def as_json(self):
        return {"name": self.name, "unit": self.unit, "value": round(self.value, 1),
                "baseline": round(self.baseline, 1), "ratio": round(self.ratio, 3),
                "target": self.target, "met": self.met}


def print_table(figures, heading):
    rows = [("figure", "unit", "value", "baseline", "ratio", "target", "met")]
    for f in figures:
        rows.append((f.name, f.unit, f"{f.value:.1f}", f"{f.baseline:.1f}", f"{f.ratio:.3f}",
                     f"<= {f.target:.2f}", "yes" if f.met else "NO"))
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
