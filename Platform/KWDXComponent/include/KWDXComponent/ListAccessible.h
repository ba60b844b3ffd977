#pragma once
// A tree view that shows a flat list (rows of columns, none with children:
// the main window's list of a site's devices) read by a screen reader as
// Qt reads a tree view: role Tree, a table whose children are the column
// headers and then each row's cells, in Qt's order (a reader told of the
// focus by the view's own events finds the same child), each cell named by
// its text and telling whether it is chosen, current and on screen. Qt's
// own interface keeps every cell a reader asked for until the model resets
// (a reader's first walk of a site of a hundred thousand devices kept tens
// of megabytes for good); this one keeps those on screen, the current
// row's and KeptInterfaces' bound of those asked for last. A cell read
// after its model went answers as gone. GUI thread only.

#include "KWDXComponent_export.h"

class QTreeView;

namespace KWDXComponent {

// As the view is made, before a reader may hold it.
KWDXCOMPONENT_EXPORT void ReadAsBoundedList(QTreeView* view);

}  // namespace KWDXComponent
