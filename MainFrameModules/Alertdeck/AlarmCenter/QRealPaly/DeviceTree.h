// The channel tree popup of the alarm centre's live view: the device tree in
// a panel that slides in over the page. The popup itself is never shown; it
// drives the panel, and its exec waits until the panel is closed. Enter or
// Space on a node does what a double click on it does (SignalSearchVideo).
#pragma once

#include <QList>
#include <QModelIndex>
#include <QPair>

#include <cstdint>

#include "KBGui/KBCustomDialog.h"

class QStandardItem;

namespace Bellkit {
class CFloatDialog;
}
namespace KWDXComponent {
class GroupTreeCtrl;
}
namespace KWDXLogic {
class IDeviceManager;
}
namespace KWDXModel {
class GroupTreeModel;
}
namespace Ui {
class DeviceTree;
}

namespace Alertdeck {

class DeviceTree : public KBGUI::KBCustomDialog {
    Q_OBJECT
public:
    // The panel is made with the same parent, and the popup watches the
    // parent: hiding or activating it closes the panel.
    explicit DeviceTree(QWidget* parent = nullptr);
    ~DeviceTree() override;

    // Slides the panel in and waits until it closes (the page stays usable):
    // 1 accepted, 0 rejected; -1 without a panel.
    int exec() override;
    // Slides the panel out (ends a running exec).
    void HideWgt();
    // The tree fills the panel down to 52 pixels above the parent's bottom.
    void ResizeSize();
    QStandardItem* GetItem(const QModelIndex& index) const;
    void InitSpeedSearchTree() {}

    KWDXComponent::GroupTreeCtrl* m_pGroupTree = nullptr;
    KWDXModel::GroupTreeModel* m_pGroupTreeModel = nullptr;

signals:
    void SignalGetDevChanl(const QList<QPair<int64_t, int>>& channels);
    void SignalBtnCancel();
    void SignalSearchVideo(const QModelIndex& index);
    void signalEnableControl(bool enable);
    void sgnEnableParentWgt(bool enable);

public slots:
    void OnGroupTreeItemClicked(const QModelIndex& index, int button);
    void OnAnimationFinished();
    void OnBtnCancelClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void InitTree();
    // The keyboard's row in the tree: the current one, else the first.
    QModelIndex KeyboardRow() const;
    // Tells a reader the keyboard's row as the focus, once the tree has the
    // keyboard (after the tree's own focus).
    void TellKeyboardRow();

    QPersistentModelIndex m_lastClicked;
    Ui::DeviceTree* ui = nullptr;
    KWDXLogic::IDeviceManager* m_pDeviceManager = nullptr;
    Bellkit::CFloatDialog* m_pFloatDlg = nullptr;
    int m_nResult = -1;
    QWidget* m_pParent = nullptr;
};

}  // namespace Alertdeck
