#!/usr/bin/python3
"""Fails where a host command is registered outside its home.

The rule: a module adds its host commands to the dispatcher in a file named
`…_commands.cpp` in its own folder, through a `register_…_commands` function,
and `app/run.cpp` alone calls those functions (its `register_host_commands`),
so one place lists every command the pages can call.
"""
import re
import sys
from pathlib import Path

from include_layers import verdict

REPO = Path(__file__).resolve().parents[2]
ASSEMBLY = "native/app/run.cpp"
# The dispatcher's own definition of what adding a command is.
EXEMPT = {"native/core/dispatcher.hpp", "native/core/dispatcher.cpp"}

ADDS = re.compile(r"\.add_(?:main|task|deferred)\(")
DEFINES = re.compile(r"^void (register_\w+_commands)\(", re.MULTILINE)
CALLS = re.compile(r"\b(register_\w+_commands)\(")


def read_sources():
    """(path from the repository, text) for the shell's own sources, tests aside."""
    for path in sorted((REPO / "native").rglob("*")):
        if path.suffix not in {".cpp", ".hpp"} or not path.is_file():
            continue
        where = path.relative_to(REPO).as_posix()
        if where.startswith("native/tests/") or where in EXEMPT:
            continue
        yield where, path.read_text(encoding="utf-8")


def judge(sources):
    """The problems with these sources: one text each, empty when all is well."""
    problems = []
    defined_in = {}
    for where, text in sources:
        for name in DEFINES.findall(text):
            defined_in[name] = where
    for where, text in sources:
        if ADDS.search(text) and not where.endswith("_commands.cpp"):
            problems.append(f"{where} adds host commands; they belong in a …_commands.cpp")
        for match in CALLS.finditer(text):
            name = match.group(1)
            line_start = text.rfind("\n", 0, match.start()) + 1
            if text[line_start:match.start()].strip() == "void":
                continue  # its declaration or definition
            home = defined_in.get(name)
            if home and home != where and where != ASSEMBLY:
                problems.append(f"{where} calls {name}; only {ASSEMBLY} registers commands")
    return problems


# The judge itself, on small trees: a check that lets everything pass is no check.
CASES = [
    ("a clean tree", [("native/tray/tray_commands.cpp",
                       "void register_tray_commands(D& d) {\n  d.add_main(\"x\");\n}\n"),
                      (ASSEMBLY, "  register_tray_commands(dispatcher);\n")], 0),
    ("a command added elsewhere", [("native/tray/tray_icon.cpp", "  d.add_task(\"x\");\n")], 1),
    ("registration called elsewhere",
     [("native/tray/tray_commands.cpp", "void register_tray_commands(D& d) {}\n"),
      ("native/app/window_commands.cpp", "  register_tray_commands(dispatcher);\n")], 1),
]


def main():
    sources = list(read_sources())
    # So that a reader gone blind cannot pass.
    found = any(where == ASSEMBLY and CALLS.search(text) for where, text in sources)
    return verdict("command", judge, CASES, sources,
                   None if found else f"no registration found in {ASSEMBLY} under {REPO}",
                   lambda problems: f"{len(sources)} sources read, {problems} commands out of place")


if __name__ == "__main__":
    sys.exit(main())
