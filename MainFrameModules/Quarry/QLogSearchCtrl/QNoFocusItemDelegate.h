// The item delegate of the log tables: cells draw no focus frame of the
// style's; the cell the keyboard is on shows its ring while the table has
// the keyboard's focus (Groundwork's delegate, under the plug-in's own name).
#pragma once

#include "Groundwork/QNoFocusItemDelegate.h"

class QNoFocusItemDelegate : public Groundwork::QNoFocusItemDelegate {
    Q_OBJECT
public:
    explicit QNoFocusItemDelegate(QObject* parent = nullptr) : Groundwork::QNoFocusItemDelegate(parent) {}
};
