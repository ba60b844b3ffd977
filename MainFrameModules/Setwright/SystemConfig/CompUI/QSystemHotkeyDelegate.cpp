/*
 * Connects the hot-key table with its capture editor. The view asks for an editor, setEditorData()
 * gives it the sequences of the other rows, and setModelData() writes the captured one back. Cells
 * that are not in the key column go to the base class or get no editor.
 */
#include "SystemConfig/CompUI/QSystemHotkeyDelegate.h"

#include "SystemConfig/CompUI/QKeySequenceEditor.h"

QSystemHotkeyDelegate::QSystemHotkeyDelegate(QObject* parent) : Groundwork::QNoFocusItemDelegate(parent) {}

QWidget* QSystemHotkeyDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& /*option*/,
                                             const QModelIndex& index) const {
    if (index.column() != kKeyColumn) return nullptr;
    return new QKeySequenceEditor(parent);
}

void QSystemHotkeyDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* keys = qobject_cast<QKeySequenceEditor*>(editor);
    if (index.column() != kKeyColumn || !keys) {
        Groundwork::QNoFocusItemDelegate::setEditorData(editor, index);
        return;
    }
    // Editing starts empty; the other rows' shortcuts are taken.
    QList<QKeySequence> taken;
    const QAbstractItemModel* model = index.model();
    for (int row = 0; row < model->rowCount(index.parent()); ++row) {
        // The edited row is left out, so pressing its present shortcut again is not a conflict.
        if (row == index.row()) continue;
        const QString text = model->index(row, index.column(), index.parent()).data(Qt::EditRole).toString();
        taken.append(QKeySequence::fromString(text, QKeySequence::NativeText));
    }
    keys->m_existKeys = taken;
}

void QSystemHotkeyDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                         const QModelIndex& index) const {
    auto* keys = qobject_cast<QKeySequenceEditor*>(editor);
    if (index.column() != kKeyColumn || !keys) {
        Groundwork::QNoFocusItemDelegate::setModelData(editor, model, index);
        return;
    }
    // An empty capture leaves the model alone: ending the edit without an accepted key keeps the
    // old shortcut.
    if (keys->m_keySequence.isEmpty()) return;
    model->setData(index, QVariant::fromValue(keys->m_keySequence), Qt::EditRole);
}
