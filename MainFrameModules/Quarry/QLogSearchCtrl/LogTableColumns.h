// The columns of a log table share the table's width: each is as wide as its
// title and the texts of the page shown need, and when that is wider than the
// table the flexible columns give way down to their titles' width, group by
// group (the widest first within a group), cutting texts whose cells' tool
// tips hold them whole. The last column stretches over what is left. No
// column runs past the table's edge while a flexible one has room to give.
#pragma once

#include <QList>

class QTableView;

namespace LogTableColumns {

void Fit(QTableView* table, const QList<QList<int>>& flexible);

}  // namespace LogTableColumns
