#pragma once
// The skinned table view: a tree view used as a flat table (no root
// decoration, no expanding, rows of one height), so its mouse, model and
// column-width handling are the tree view's.
//
// Header flag: a header section whose model header data holds true under
// role 367 (KBTableView::HeaderPaintRole) is painted by the view's own
// header: the section's text with its alignment role, and, when the section
// has a check state (Qt::CheckStateRole), a check box beside the text (alone
// and centred when there is no text). Other sections are painted by Qt.

#include <QTreeView>

#include "KBGui_export.h"

namespace KBGUI {

class KBGUI_EXPORT KBTableView : public QTreeView {
    Q_OBJECT
public:
    static constexpr int HeaderPaintRole = 367;

    explicit KBTableView(QWidget* parent = nullptr);
    ~KBTableView() override;

protected:
    // Qt's view tells a reader that its new current row took the focus, also
    // while it is hidden or the keyboard is elsewhere (a page filling it as
    // another control has the keyboard), and the reader leaves the control
    // the user is on: only the view holding the keyboard tells of its
    // current row, as the focus is one object.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // A tick of the current row's box (Space on it) is told to a reader on
    // that cell, as a check box tells its own; Qt's view tells a change of
    // its model only, which a reader does not speak.
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QVector<int>& roles = QVector<int>()) override;
    // While the view shows the keyboard's focus, its rows are ringed: an
    // empty table has no current row to show it.
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace KBGUI
