// A combo box whose popup is a list of check boxes, one per entry of a map
// of ids to names, with one optional entry (m_nAllRoleId) that stands for all
// the others. While the popup is closed the box shows one summary text:
// "None", the all-entry's name (or "All"), or the first selected name with
// " ..." when more are selected. The rows of the popup list are the combo
// box's items. GUI thread only.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStyledItemDelegate>

#include "Groundwork/QSkinCombox.h"

class QListWidget;

namespace KBGUI {
class KBCheckBox;
}

namespace DCM {

class QCheckableComboBox : public QSkinCombox {
    Q_OBJECT

public:
    explicit QCheckableComboBox(QWidget* parent = nullptr);
    ~QCheckableComboBox() override;

    // Replaces the entries; the selection is emptied and "None" shown.
    void AddAllRoles(const QMap<int, QString>& roles);
    // The checked ids in the order they were checked; the all id is among
    // them when every entry is checked.
    void GetSelectedCheckBox(QList<int>& selected);

    // Both do nothing with fewer than two entries.
    void showPopup() override;
    void hidePopup() override;

    int m_nAllRoleId;

public slots:
    void OnChecked(bool bChecked);
    void OnBeginOper();
    void OnFinishOper();

private:
    void BuildEntryRows();
    QString SummaryText() const;
    void CheckRows();

    QMap<int, QString> m_mapRoles;
    KBGUI::KBCheckBox* m_pAllCheckBox;
    QList<int> m_listSelected;
    QListWidget* m_pListWidget;
};

// The popup list's delegate: the styled look without the focus frame.
class QNoFocusItemDelegateEx : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit QNoFocusItemDelegateEx(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace DCM
