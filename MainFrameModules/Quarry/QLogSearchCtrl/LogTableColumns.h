// The columns of a log table share the table's width: each is as wide as its
// title and the texts of the page shown need, and when that is wider than the
// table the flexible columns give way, group by group (the widest first
// within a group): first down to the widest word of their titles and texts,
// then down to their titles' width. A text its column narrows goes on more
// lines (between words as long as its words fit), and its row grows to show
// it whole; no row is lower than the table's usual row. The last column
// stretches over what is left. No column runs past the table's edge while a
// flexible one has room to give.
#pragma once

#include <QList>

class QTableView;

namespace LogTableColumns {

void Fit(QTableView* table, const QList<QList<int>>& flexible);

}  // namespace LogTableColumns
