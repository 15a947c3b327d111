"""Prints, as JSON, what a screen reader finds in one application's windows
through AT-SPI: every accessible with its role, name, text and the states
that matter to a reader. A role is given by its constant's name
(ROLE_PUSH_BUTTON): the names AT-SPI shows for roles change between its
releases ("push button" in at-spi2-core 2.46, "button" in 2.56), the
constants do not. Run as its own process: the AT-SPI library binds to one
session bus for the life of the process."""

import json
import sys

import pyatspi

MAX_DEPTH = 60
ROLES = {int(value): name for name, value in vars(pyatspi).items()
         if name.startswith("ROLE_") and isinstance(value, pyatspi.Role)}
STATES = {"showing": pyatspi.STATE_SHOWING, "focusable": pyatspi.STATE_FOCUSABLE}


def text_of(node):
    try:
        text = node.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, -1)


def describe(node, depth=0):
    states = node.getState()
    entry = {
        "role": ROLES.get(int(node.getRole()), f"ROLE_{int(node.getRole())}"),
        "name": node.name or "",
        "text": text_of(node),
        "states": [name for name, state in STATES.items() if states.contains(state)],
        "children": [],
    }
    if depth < MAX_DEPTH:
        for child in node:
            if child is not None:
                entry["children"].append(describe(child, depth + 1))
    return entry


def main(application_name):
    # Calls to a busy web process may be slow, but never this slow.
    pyatspi.setTimeout(2000, 10000)
    desktop = pyatspi.Registry.getDesktop(0)
    apps = [app for app in desktop if app is not None and app.name == application_name]
    json.dump([describe(app) for app in apps], sys.stdout)


if __name__ == "__main__":
    main(sys.argv[1])
