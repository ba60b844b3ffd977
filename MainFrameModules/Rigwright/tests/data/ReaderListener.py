#!/usr/bin/python3
"""Listens as a screen reader does, for the keyboard tests of the device web page.

    /usr/bin/python3 ReaderListener.py

Registers a keystroke listener on the accessibility bus (which makes Qt's
bridge in every program hold each key for the reader and deliver it again)
and listeners of focus and state changes (which turn on the accessibility of
the programs, the browser engine's too). Passes every key on. Prints
"listening" once registered, then "key NAME" for each key pressed and
"focus ROLE NAME" for each object that takes the focus, one a line. Runs until killed. Needs the system's python3 with pyatspi
(python3-pyatspi).
"""

import sys

import pyatspi


def on_key(event):
    print("key " + event.event_string, flush=True)
    return False


def on_event(event):
    if event.type == "object:state-changed:focused" and event.detail1 == 1:
        try:
            print("focus %s %s" % (event.source.getRoleName(), event.source.name), flush=True)
        except Exception:  # the object has gone meanwhile
            pass


pyatspi.Registry.registerKeystrokeListener(
    on_key, kind=(pyatspi.KEY_PRESSED_EVENT,), mask=pyatspi.allModifiers(), synchronous=True, preemptive=True)
pyatspi.Registry.registerEventListener(
    on_event, "focus:", "object:state-changed:focused", "object:state-changed:showing", "window:activate")
print("listening", flush=True)
pyatspi.Registry.start()
sys.exit(0)
