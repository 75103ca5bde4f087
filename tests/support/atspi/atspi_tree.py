#!/usr/bin/python3
# A screen reader's view of one program through AT-SPI (pyatspi), on the
# session bus of DBUS_SESSION_BUS_ADDRESS.
#
#   atspi_tree.py tree PID
#       prints every showing object of the program's windows, one a line:
#       depth, role, name, description, states (comma-separated), actions
#       (comma-separated), the names of its labels (the "labelled by"
#       relation, comma-separated), separated by tabs (tabs and line breaks in the
#       texts become blanks); exits 1 when the program is not on the bus.
#   atspi_tree.py watch PID TEXT SECONDS
#       prints "ready" once it listens, then waits for a change of an
#       object's name to a text containing TEXT in that program (a label, a
#       status bar panel); prints "heard <role> <name>" and exits 0, or
#       exits 1 after SECONDS.
#   atspi_tree.py press PID ROLE NAME
#       does the first action of the showing object of that role and name
#       (as a screen reader's "activate"); exits 1 when there is none.
import sys

import pyatspi
from gi.repository import GLib


def clean(text):
    """The text on one line: tabs and line breaks become blanks."""
    return (text or "").replace("\t", " ").replace("\r", " ").replace("\n", " ")


def application(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def walk(node, depth, out):
    try:
        states = node.getState()
    except Exception:
        return
    if depth > 0 and not states.contains(pyatspi.STATE_SHOWING):
        return
    out.append((depth, node))
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)


def describe(depth, node):
    states = node.getState()
    names = [pyatspi.stateToString(s) for s in states.getStates()]
    try:
        action = node.queryAction()
        actions = [action.getName(i) for i in range(action.nActions)]
    except NotImplementedError:
        actions = []
    labels = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            labels += [clean(relation.getTarget(i).name) for i in range(relation.getNTargets())]
    return "\t".join([str(depth), node.getRoleName(), clean(node.name), clean(node.description),
                      ",".join(names), ",".join(actions), ",".join(labels)])


def tree(pid):
    app = application(pid)
    if app is None:
        return 1
    out = []
    walk(app, 0, out)
    for depth, node in out:
        print(describe(depth, node))
    return 0


def watch(pid, text, seconds):
    loop = GLib.MainLoop()
    result = {"code": 1}

    def heard(event):
        try:
            if event.source.get_process_id() != pid:
                return
            name = clean(event.source.name)
        except Exception:
            return
        if text in name:
            print("heard", event.source.getRoleName(), name, flush=True)
            result["code"] = 0
            pyatspi.Registry.stop()

    pyatspi.Registry.registerEventListener(heard, "object:property-change:accessible-name")
    GLib.timeout_add(int(seconds * 1000), lambda: pyatspi.Registry.stop())
    GLib.idle_add(lambda: print("ready", flush=True) and False)
    pyatspi.Registry.start()
    return result["code"]


def press(pid, role, name):
    app = application(pid)
    if app is None:
        return 1
    out = []
    walk(app, 0, out)
    for _, node in out:
        if node.getRoleName() == role and clean(node.name) == name:
            node.queryAction().doAction(0)
            return 0
    return 1


def main(argv):
    if len(argv) >= 3 and argv[1] == "tree":
        return tree(int(argv[2]))
    if len(argv) >= 5 and argv[1] == "watch":
        return watch(int(argv[2]), argv[3], float(argv[4]))
    if len(argv) >= 5 and argv[1] == "press":
        return press(int(argv[2]), argv[3], argv[4])
    print(__doc__ or "usage: atspi_tree.py tree|watch|press ...", file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
