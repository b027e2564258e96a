#!/usr/bin/python3
"""Prints what a screen reader finds in one application: every accessible object below its
windows, as JSON lines {"path", "role", "name", "description", "value", "states", "children"}.

    atspi_tree.py APPLICATION-NAME [SECONDS]

Waits up to SECONDS (default 20) for the application to show a window that holds a slider,
which the clip editor's timeline is, then walks the tree once. Exits 3 when pyatspi is missing,
4 when the application never appears.
"""

import json
import sys
import time

try:
    import pyatspi
except ImportError:
    sys.exit(3)

STATES = {
    "focused": pyatspi.STATE_FOCUSED,
    "selected": pyatspi.STATE_SELECTED,
    "checked": pyatspi.STATE_CHECKED,
    "showing": pyatspi.STATE_SHOWING,
    "focusable": pyatspi.STATE_FOCUSABLE,
}


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == name:
            return app
    return None


def has_slider(node, depth=0):
    if node is None or depth > 30:
        return False
    try:
        if node.getRole() == pyatspi.ROLE_SLIDER:
            return True
        return any(has_slider(node.getChildAtIndex(i), depth + 1) for i in range(node.childCount))
    except Exception:
        return False


def describe(node, path, out, depth=0):
    if node is None or depth > 40:
        return
    entry = {"path": path, "role": node.getRoleName(), "name": node.name,
             "description": node.description, "children": node.childCount}
    try:
        entry["value"] = node.queryValue().currentValue
    except NotImplementedError:
        pass
    state = node.getState()
    entry["states"] = [key for key, value in STATES.items() if state.contains(value)]
    out.append(entry)
    for i in range(node.childCount):
        describe(node.getChildAtIndex(i), path + [i], out, depth + 1)


def main():
    name = sys.argv[1]
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    deadline = time.monotonic() + limit
    app = None
    while time.monotonic() < deadline:
        app = find_application(name)
        if app is not None and has_slider(app):
            break
        app = None
        time.sleep(0.2)
    if app is None:
        sys.exit(4)
    out = []
    describe(app, [], out)
    for entry in out:
        print(json.dumps(entry, ensure_ascii=False))


if __name__ == "__main__":
    main()
