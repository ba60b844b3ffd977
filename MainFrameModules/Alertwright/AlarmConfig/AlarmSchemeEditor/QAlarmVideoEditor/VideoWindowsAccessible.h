// The split windows of the "Link Video" tab as a reader meets them: a list
// named by the tab, one item per shown window ("Window 3", its binding as
// its description), the selected window the list's selected and, while the
// windows have the keyboard, focused item. The shared split window widget
// reads as a plain container elsewhere; here it takes the keyboard.
#pragma once

class QVideoWindow;

namespace Alertwright {

// Reads the windows of a split window as a list; the window's widget is
// known by its object name, wndSplitWindow. Made once, before the first
// such widget is read.
void InstallVideoWindowsAccessible();

// Tells a reader that the window (from 0) is the one the keyboard is on.
void AnnounceVideoWindow(QVideoWindow* windows, int window);

}  // namespace Alertwright
