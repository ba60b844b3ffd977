// A real desktop for a widget test program that looks at what a person
// sees and a reader hears: an X server of its own (Xvfb, the number it
// picks itself, so that programs run side by side never meet), the xcb
// platform on it, and an accessibility bus of its own, as a screen reader's
// session has one.
#pragma once

#include <QPoint>

#include <memory>
#include <string>

class QWidget;

namespace kbtest {
class Child;
}

namespace kbqttest {

// Each starts its servers and points the program's environment at them,
// before the application exists (a MainHooks::beforeApplication); they live
// as long as the program, and every process they start ends with it however
// it ends (a failed case, a crash, a kill on a time-out): a reaper of its own
// session ends what carries the program's mark and removes the runtime
// folder once the program has gone. False, with a line on standard error,
// when they did not start.
//
// The server, DISPLAY and QT_QPA_PLATFORM=xcb.
bool StartVirtualDisplay();
// After the display: a session bus and the accessibility bus launcher on it
// (in an XDG_RUNTIME_DIR of the program's own, $TMPDIR/runtime.*, which holds
// the accessibility bus's socket too), the bus named on the display's root
// window, with Qt's bridge told to speak on it without a screen reader
// asking (QT_LINUX_ACCESSIBILITY_ALWAYS_ON).
// QAccessible::isActive() turns true once the application has found it.
bool StartReaderBus();

// A window manager (openbox) on the display, as on a person's desktop, once
// it has taken the display; it ends with the object. Null, with why, where it
// is missing or did not take the display.
std::unique_ptr<kbtest::Child> StartWindowManager(std::string* why);

// Where the X server shows the top-level window (its upper left corner on
// the screen, as xwininfo tells it), whatever Qt believes; (-1, -1) when it
// cannot be told.
QPoint WindowOnScreen(const QWidget* window);

}  // namespace kbqttest
