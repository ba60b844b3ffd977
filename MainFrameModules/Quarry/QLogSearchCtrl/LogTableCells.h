// Cells of the log tables: display texts under the edit role, and the sort
// keys the sort proxy reads (their number, then the keys, from
// QListSortFilterProxyModel::kKeyCountRole on).
#pragma once

#include <QDateTime>
#include <QStandardItem>
#include <QStringList>

#include "Groundwork/QListSortFilterProxyModel.h"
#include "QLogSearchCtrl/LogTimeText.h"

namespace LogTableCells {

// A text the column cuts is read whole in its tool tip.
inline QStandardItem* Text(const QString& text) {
    auto* item = new QStandardItem;
    item->setData(text, Qt::EditRole);
    if (!text.isEmpty()) item->setData(text, Qt::ToolTipRole);
    return item;
}

inline QStandardItem* Number(int number) {
    auto* item = new QStandardItem;
    item->setData(number, Qt::EditRole);
    return item;
}

// A record's local time, as the tables and the exports show it; many of them
// through one LogTimeText::LocalTimeTexts.
inline QString TimeText(qint64 secs) { return LogTimeText::LocalTimeTexts().Text(secs); }

inline void SetKeys(QStandardItem* item, const QStringList& keys) {
    constexpr int role = QListSortFilterProxyModel::kKeyCountRole;
    item->setData(keys.size(), role);
    for (int i = 0; i < keys.size(); ++i) item->setData(keys.at(i), role + 1 + i);
}

}  // namespace LogTableCells
