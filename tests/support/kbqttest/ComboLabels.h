// The combo boxes of a page that a screen reader on Linux reads by their
// value alone. There Qt names a combo box by its current text, whatever its
// accessible name says; its label reaches the reader only as the
// labelled-by relation of a QLabel beside it whose buddy it is.
#pragma once

#include <QAccessible>
#include <QComboBox>
#include <QStringList>
#include <QWidget>

namespace kbqttest {

// The object names of the shown combo boxes under root with no labelled-by
// relation.
inline QStringList UnlabelledComboBoxes(const QWidget* root) {
    QStringList unlabelled;
    for (QComboBox* combo : root->findChildren<QComboBox*>()) {
        if (!combo->isVisibleTo(root->window())) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(combo);
        if (accessible == nullptr || accessible->relations(QAccessible::Label).isEmpty())
            unlabelled << combo->objectName();
    }
    return unlabelled;
}

}  // namespace kbqttest
