// The hot-key table's delegate: a key-capture editor for the shortcut
// column, handed the shortcuts of the other rows so that two functions never
// share one; the function column is not editable.
#pragma once

#include "Groundwork/QNoFocusItemDelegate.h"

class QSystemHotkeyDelegate : public Groundwork::QNoFocusItemDelegate {
    Q_OBJECT
public:
    static constexpr int kKeyColumn = 1;

    explicit QSystemHotkeyDelegate(QObject* parent = nullptr);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
};
