// The skinned table view: a flat tree view whose header paints the sections
// that carry its flag, with their check state.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>

#include "KBGui/KBStandardItemModel.h"
#include "KBGui/KBTableView.h"

namespace {

// Checks the header's painting by comparing pictures: HeaderPicture builds a fresh view and model
// for each flag and check state and returns the first section as an image, so any two results
// differ only through those two inputs.
QImage HeaderPicture(bool flagged, Qt::CheckState check) {
    KBGUI::KBTableView view;
    KBGUI::KBStandardItemModel model(1, 2);
    view.setModel(&model);
    view.resize(200, 120);
    model.setHeaderData(0, Qt::Horizontal, QString(), Qt::EditRole);
    model.setHeaderData(0, Qt::Horizontal, flagged, KBGUI::KBTableView::HeaderPaintRole);
    model.setHeaderData(0, Qt::Horizontal, check, Qt::CheckStateRole);
    view.setColumnWidth(0, 40);
    view.show();
    QApplication::processEvents();
    // The cut is 40 wide, the width given to column 0 above, which keeps the second section out of
    // the picture.
    return view.header()->grab().toImage().copy(0, 0, 40, view.header()->height());
}

TEST(KBTableView, AFlaggedHeaderSectionShowsItsCheckState) {
    const QImage plain = HeaderPicture(false, Qt::Unchecked);
    const QImage unchecked = HeaderPicture(true, Qt::Unchecked);
    const QImage checked = HeaderPicture(true, Qt::Checked);
    EXPECT_NE(plain, unchecked) << "the flag paints a check box";
    EXPECT_NE(unchecked, checked);

    KBGUI::KBTableView view;
    EXPECT_FALSE(view.rootIsDecorated());
    EXPECT_FALSE(view.itemsExpandable());
}

}  // namespace
