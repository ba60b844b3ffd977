// The containers the statistics strip hands its pages.
#pragma once

#include <QDate>
#include <QMap>
#include <QPair>
#include <QVector>

namespace Alertdeck {

// Alarm type to (unhandled, handled) of today.
using AlarmCountMap = QMap<int, QPair<int, int>>;
// Alarm type to its seven (day, count) pairs, oldest first.
using SevenDayMap = QMap<int, QVector<QPair<QDate, int>>>;
// (alarm type, unhandled + handled) in display order.
using SortedTypes = QVector<QPair<int, int>>;

}  // namespace Alertdeck
