# What a screen reader is given: listens on the accessibility bus as Orca
# does (focus, state, name and show events; with --keys every key too,
# passed on, which makes Qt's bridge hold each key for the reader and post
# it again later) and prints one line an event,
# with --text the caret moves and text selections of text fields too, which
# Orca takes as the focus arriving in a field when they come before its
# focus event; with what Orca reads of it: the event, its value, the source's role, name
# and states, for a list or a list's item the list's number of list items
# (what Orca counts for "List with N items"), and the source's box on the
# screen ("x,y,width,height", where a magnifier or Orca's review looks). With
# --context, each new focus is followed by a line "context|<role>:<name>|..."
# of the containers Orca names before it (top first): those the focus entered
# since the last focus, that are named and not mere layout. With --search,
# each new focus is followed by a line "search|<role>|<name>" of the object
# Orca takes for the focus when all it has is the window (the window told
# active again after the focus, at the next key): the first object from the
# focus's window down, itself before its children, shown or not, whose
# states (as this process's accessibility library holds them, as Orca's
# does) say focused. "ready" once it listens. Runs until killed; the system
# Python with Debian's python3-pyatspi.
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


# Containers Orca takes for layout only, never named before a focus.
LAYOUT_ROLES = (pyatspi.ROLE_FILLER, pyatspi.ROLE_SCROLL_PANE, pyatspi.ROLE_SECTION, pyatspi.ROLE_AUTOCOMPLETE,
                pyatspi.ROLE_SEPARATOR, pyatspi.ROLE_REDUNDANT_OBJECT, pyatspi.ROLE_UNKNOWN,
                pyatspi.ROLE_TREE_ITEM)
last_focus = [None]


def chain(obj):
    up = []
    while obj is not None and obj.parent != obj and obj.getRole() != pyatspi.ROLE_APPLICATION:
        up.append(obj)
        obj = obj.parent
    return up


def presented(container):
    role = container.getRole()
    if role in LAYOUT_ROLES:
        return False
    # An unnamed layered pane is read by its role.
    return role == pyatspi.ROLE_LAYERED_PANE or bool(container.name)


# As Orca's speech generator's ancestors: from the focus up to the container
# it shares with the last focus, nothing where both have the same parent.
def context(source, prior):
    if source.getRole() == pyatspi.ROLE_PAGE_TAB or (prior is not None and prior.parent == source.parent):
        return []
    shared = chain(prior) if prior is not None else []
    said = []
    for container in chain(source)[1:]:
        if container in shared or container.getRole() == pyatspi.ROLE_MENU_BAR:
            break
        if presented(container):
            said.append("%s:%s" % (container.getRoleName(), container.name or ""))
    return list(reversed(said))


def tell_context(event):
    if event.type != "object:state-changed:focused" or event.detail1 != 1 or event.source == last_focus[0]:
        return
    said = context(event.source, last_focus[0])
    last_focus[0] = event.source
    print("context|" + "|".join(part.replace("|", "/").replace("\n", " ") for part in said), flush=True)


def window_of(obj):
    while obj.parent is not None and obj.parent.getRole() != pyatspi.ROLE_APPLICATION:
        obj = obj.parent
    return obj


# As Orca's focusedObject.
def first_focused(root):
    if root.getState().contains(pyatspi.STATE_FOCUSED):
        return root
    for child in root:
        try:
            found = first_focused(child) if child is not None else None
        except Exception:  # a child gone before it was read
            found = None
        if found is not None:
            return found
    return None


def tell_search(event):
    if event.type != "object:state-changed:focused" or event.detail1 != 1:
        return
    found = first_focused(window_of(event.source))
    fields = [found.getRoleName(), found.name or ""] if found is not None else ["none", ""]
    print("search|" + "|".join(field.replace("|", "/").replace("\n", " ") for field in fields), flush=True)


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
    if "--context" in sys.argv:
        try:
            tell_context(event)
        except Exception as error:
            print("context|gone: %s" % str(error).replace("\n", " "), flush=True)
    if "--search" in sys.argv:
        try:
            tell_search(event)
        except Exception as error:
            print("search|gone|%s" % str(error).replace("\n", " ").replace("|", "/"), flush=True)


if "--keys" in sys.argv:
    pyatspi.Registry.registerKeystrokeListener(on_key, kind=(pyatspi.KEY_PRESSED_EVENT, pyatspi.KEY_RELEASED_EVENT),
                                               mask=pyatspi.allModifiers(), synchronous=True, preemptive=True)
# The description last: the program's probe of the listener changes it.
TEXT_EVENTS = ("object:text-caret-moved", "object:text-selection-changed") if "--text" in sys.argv else ()
pyatspi.Registry.registerEventListener(on_event, *(TEXT_EVENTS + EVENTS))
print("ready", flush=True)
pyatspi.Registry.start()
