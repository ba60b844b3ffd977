// What the process tells a screen reader of windows not yet made, and of
// text selections it cannot ask for.
//
// A dialog is built before it shows: every name, text and tick its
// constructor sets is an accessibility event, and Qt's bridge sends each to
// the reader at once. The reader works through its events one by one, a few
// milliseconds each, before it comes to the dialog's own window and focus:
// a handling dialog built on Enter kept Orca a third of a second behind,
// and had it speak a field's text ("admin", "selected") before the dialog.
// No reader can reach an object of a window that has never been made (an
// application's accessible children are its platform windows; a window
// keeps its platform window once shown, hidden or not), so such an event
// tells a reader nothing it could read.
#pragma once

#include <functional>
#include <initializer_list>

#include "KBGui_export.h"

class QObject;
class QWidget;

namespace KBGUI {

// Whether an accessibility event of the object could reach a reader: any
// object but a widget whose window has no platform window yet.
KBGUI_EXPORT bool ReaderCanReach(const QObject* object);

// From the call on, an accessibility event of an object no reader can reach
// (ReaderCanReach) goes nowhere, nor does a text selection change of an
// object that gives a reader no text to ask it of (a spin box's inner line
// edit: Qt tells three of them before the focus of each Tab into a date or
// time field, and Orca spends as long on the last as on the focus itself),
// nor a caret move of the widget taking the keyboard told before its focus
// is (an empty line edit's first Tab: Orca would take it for the focus and
// speak nothing); every other event goes on as before, to the update handler
// installed before (a test's), else to Qt's bridge. A
// process-wide setting: made once where the process starts (the client's
// launcher); called again while in place, it does nothing. GUI thread.
KBGUI_EXPORT void SkipUnreachableReaderEvents();

// Runs the change with what it tells a reader of widgets as a whole (a
// widget enabled or disabled, ticked, shown, hidden, renamed, described)
// held back until the event loop has finished the event being handled; then
// it goes on, in its order, but for widgets gone meanwhile. Every other
// event (a focus, a view's rows, a text) goes on at once. A reader works
// through its events one by one, a few milliseconds each: a key that fills a
// page with another source's controls and then moves the focus had it tell
// the focus only after the page's hundred changes. Held only while a reader
// listens (QAccessible::isActive); a change run while one is held joins it.
// GUI thread.
KBGUI_EXPORT void TellReaderAfterThisEvent(const std::function<void()>& change);

// Hides for good widgets a page never shows (rows the product does not
// offer), all in one hidden widget of the page, "hiddenForGood", made on the
// first call. Qt's bridge gives a reader every child widget of a shown one,
// hidden or not, and a reader that walks a dialog at each key (Orca looks
// for its loose labels at every focus) asks after each: it then meets one
// object where it met each of them. The widgets keep their names and stay
// the page's descendants (findChild, style sheets); out of their layouts
// (a hidden widget takes no room), they are never shown again. GUI thread.
KBGUI_EXPORT void HideForGood(QWidget* page, std::initializer_list<QWidget*> widgets);

}  // namespace KBGUI
