// The copy-to popup: the device tree with check boxes, filtered to the
// sources of one copy-to kind, placed above its anchor. OK hands the ticked
// sources to the editor as source ids.
#pragma once

#include <QList>
#include <QModelIndex>
#include <QString>

#include <cstdint>
#include <vector>

#include "KBGui/KBCustomDialog.h"

namespace KWDXComponent {
class GroupTreeCtrl;
}
namespace KWDXModel {
class ACSGroupTreeModel;
}
namespace Ui {
class QAlarmCopyToPopup;
}

class QAlarmCopyToPopup : public KBGUI::KBCustomDialog {
    Q_OBJECT
public:
    QAlarmCopyToPopup(int copyType, QWidget& anchor);
    ~QAlarmCopyToPopup() override;

    int GetCopyType() const { return m_nCopyType; }
    KWDXComponent::GroupTreeCtrl* GetTree() const { return m_pGroupTree; }

signals:
    void SignalCopyTo(QList<QString> targets);

public slots:
    void OnOk();
    void OnCancel();
    void OnGroupTreeChkChanged(const QModelIndex& index, bool checked);

private:
    void Init(QWidget& anchor);
    void CreateDevTree();
    void ApplyFilter();
    void ForgetRows(const QModelIndex& parent, int first, int last);
    // The source id a node (its id and node type) stands for under this
    // popup's kind; empty when none.
    QString TargetOf(int64_t id, int nodeType) const;

    int m_nCopyType;
    Ui::QAlarmCopyToPopup* m_pUi;
    KWDXComponent::GroupTreeCtrl* m_pGroupTree = nullptr;
    KWDXModel::ACSGroupTreeModel* m_pGroupTreeModel = nullptr;
    // The tree's nodes that are checked now, one flag per node of the site:
    // a tick on the whole group of a big site marks them without making an
    // item each.
    std::vector<uint8_t> m_setCheckedItem;
};
