#!/usr/bin/python3
"""Fails on a `#include "…"` that runs against the native layers, or on a
cycle between folders.

Quoted includes are written from native/ (`"core/log.hpp"`); a bare name
(`"rpc.hpp"`) is the including folder's own header. A new folder gets one line
in LAYERS, naming the folders it builds on.
"""
import re
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]

# Each folder and the folders its sources may include besides its own. The
# display-free core sits at the bottom, the display systems on it and the
# window shell on both; the commands and the assembly of the program at the
# top, where nothing below reaches.
LAYERS = {
    "core": set(),
    "display": {"core"},
    "shell": {"core", "display"},
    "endpoint": {"core"},
    "daemon": {"core", "endpoint"},
    "tray": {"core", "display"},
    "notices": {"core"},
    "indicator": {"core"},
    "presence": {"core", "indicator", "tray"},
    "history": {"core"},
    "autostart": {"core"},
    "app": {"core", "display", "shell", "endpoint", "daemon", "tray", "notices", "indicator",
            "presence", "history", "autostart"},
    # The stand-in daemon shares the command core and the endpoint contract.
    "standin": {"core", "endpoint"},
}
# Test suites sit above everything they test.
CONSUMERS = {"tests"}

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
SOURCE_SUFFIXES = {".cpp", ".hpp", ".h", ".cc", ".in"}


def folder_of(path: Path) -> str:
    """native/app/run.cpp → app; standin/tests/x.cpp → standin."""
    parts = path.relative_to(REPO).parts
    return parts[1] if parts[0] == "native" else parts[0]


def read_includes():
    """(file, line, folder it is in, folder it includes) for every quoted include."""
    native_folders = {p.name for p in (REPO / "native").iterdir() if p.is_dir()}
    for root in (REPO / "native", REPO / "standin"):
        for path in sorted(root.rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8")
            here = folder_of(path)
            for match in INCLUDE.finditer(text):
                target = match.group(1)
                first = target.split("/")[0]
                there = first if "/" in target and first in native_folders else here
                line = text.count("\n", 0, match.start()) + 1
                yield f"{path.relative_to(REPO)}:{line}", here, there, target


def judge(includes, layers=LAYERS, consumers=CONSUMERS):
    """The problems with these includes: one text each, empty when all is well."""
    problems = []
    graph = {}
    for where, here, there, target in includes:
        if here == there:
            continue
        graph.setdefault(here, set()).add(there)
        if here in consumers:
            continue
        if here not in layers:
            problems.append(f"{where}: folder {here} is not in the layer table; name what it builds on")
        elif there not in layers[here]:
            allowed = ", ".join(sorted(layers[here])) or "nothing outside itself"
            problems.append(f"{where}: {here} includes {target}, but {here} builds only on {allowed}")
    cycle = find_cycle(graph)
    if cycle:
        problems.append("folders include each other in a circle: " + " -> ".join(cycle))
    return problems


def find_cycle(graph):
    done = set()

    def walk(node, chain):
        if node in chain:
            return chain[chain.index(node):] + [node]
        if node in done:
            return None
        for target in sorted(graph.get(node, ())):
            cycle = walk(target, chain + [node])
            if cycle:
                return cycle
        done.add(node)
        return None

    for node in sorted(graph):
        cycle = walk(node, [])
        if cycle:
            return cycle
    return None


# The judge itself, on small trees: a check that lets everything pass is no check.
CASES = [
    ("a clean tree", [("a", "app", "core", "core/x.hpp"), ("b", "tests", "app", "app/y.hpp")], 0),
    ("core reaching up", [("a", "core", "app", "app/y.hpp")], 1),
    ("the display systems reaching into the shell", [("a", "display", "shell", "shell/w.hpp")], 1),
    ("a folder not in the table", [("a", "gadgets", "core", "core/x.hpp")], 1),
    ("two folders in a circle", [("a", "tray", "core", "p"), ("b", "core", "tray", "t")], 2),
]


def verdict(what, judge, cases, items, blind, tally):
    """A check's exit status: 1 when `judge` misjudges one of its `cases`
    (name, input, number of problems expected), when `blind` says what the
    reader failed to find (None when it found it), or when `items` have
    problems; each reason on stderr. `tally(number of problems)` is the summary."""
    for name, given, expected in cases:
        found = judge(given)
        if len(found) != expected:
            print(f"the {what} check misjudges {name}: {found}", file=sys.stderr)
            return 1
    if blind:
        print(blind, file=sys.stderr)
        return 1
    problems = judge(items)
    for problem in problems:
        print(problem, file=sys.stderr)
    print(tally(len(problems)))
    return 1 if problems else 0


def main():
    includes = list(read_includes())
    # So that a reader gone blind cannot pass.
    found = any(here == "app" and there == "core" for _, here, there, _ in includes)
    return verdict("include", judge, CASES, includes,
                   None if found else f"no include of core/ found in native/app under {REPO}",
                   lambda problems: f"{len(includes)} includes read, {problems} against the layers")


if __name__ == "__main__":
    sys.exit(main())
