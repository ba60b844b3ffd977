# What a screen reader is given: listens on the accessibility bus as Orca
# does (focus, state, name and show events; with --keys every key too,
# passed on, which makes Qt's bridge hold each key for the reader and post
# it again later) and prints one line an event,
# with --text the caret moves and text selections of text fields too, which
# Orca takes as the focus arriving in a field when they come before its
# focus event; with what Orca reads of it: the event, its value, the source's role, name
# and states, for a list or a list's item the list's number of list items
# (what Orca counts for "List with N items"), and the source's box on the
# screen ("x,y,width,height", where a magnifier or Orca's review looks). "ready" once it listens. Runs until killed; the
# system Python with Debian's python3-pyatspi.
import sys

import pyatspi

EVENTS = ("focus:", "object:state-changed:focused", "object:state-changed:checked",
          "object:state-changed:indeterminate", "object:state-changed:showing",
          "object:property-change:accessible-name", "object:property-change:accessible-description")


def on_key(event):
    return False


def states(source):
    return ",".join(sorted(pyatspi.stateToString(s) for s in source.getState().getStates()))


def items(source):
    lists = (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX)
    if source.getRole() not in lists:
        source = source.parent if source.getRole() == pyatspi.ROLE_LIST_ITEM else None
        if source is None or source.getRole() not in lists:
            return ""
    return str(sum(1 for child in source if child is not None and child.getRole() == pyatspi.ROLE_LIST_ITEM))


def box(source):
    try:
        extents = source.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    except NotImplementedError:
        return ""
    return "%d,%d,%d,%d" % (extents.x, extents.y, extents.width, extents.height)


def on_event(event):
    try:
        source = event.source
        # Orca speaks the showing of these roles only.
        if event.type.startswith("object:state-changed:showing") and source.getRole() not in (
                pyatspi.ROLE_NOTIFICATION, pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG):
            return
        fields = [event.type, str(event.detail1), source.getRoleName(), source.name or "", states(source),
                  items(source), box(source)]
    except Exception as error:  # a source gone before it was read
        fields = [event.type, str(event.detail1), "gone", str(error).replace("\n", " "), "", "", ""]
    print("|".join(field.replace("|", "/").replace("\n", " ") for field in fields), flush=True)


if "--keys" in sys.argv:
    pyatspi.Registry.registerKeystrokeListener(on_key, kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
                                               mask=pyatspi.allModifiers(), synchronous=True, preemptive=True)
# The description last: the program's probe of the listener changes it.
TEXT_EVENTS = ("object:text-caret-moved", "object:text-selection-changed") if "--text" in sys.argv else ()
pyatspi.Registry.registerEventListener(on_event, *(TEXT_EVENTS + EVENTS))
print("ready", flush=True)
pyatspi.Registry.start()
