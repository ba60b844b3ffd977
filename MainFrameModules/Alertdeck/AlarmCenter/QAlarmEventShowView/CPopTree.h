// The device filter's drop-down: holds the check tree and remembers the last
// confirmed choice.
#pragma once

#include "AlarmCenter/QAlarmEventShowView/DeviceChoice.h"
#include "KBGui/KBCustomComboBox.h"

namespace Alertdeck {

class CInterfaceSetManager;
class QAlarmEventSearchTree;

class CPopTree : public KBGUI::KBComboBoxPopupContainer {
    Q_OBJECT
public:
    explicit CPopTree(QWidget* parent = nullptr);
    ~CPopTree() override;

    // Builds the tree and confirms its default ticks.
    void Init(CInterfaceSetManager* pInterfaceSetManager);
    void GetCheckItemID(DeviceChoice& devChannels) const;
    // Forgets the confirmed choice.
    void SetCancelCheckItem();
    void ResetCheckItem();
    void UnInit();
    QAlarmEventSearchTree* SearchTree() const { return m_pSearchTree; }
    // The width that shows every row of the tree whole.
    int WidthHint() const;

signals:
    void SignalOkClicked();
    void SignalCancelClicked();

protected slots:
    void OnGetDevChannl(Alertdeck::DeviceChoice devChnList);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QAlarmEventSearchTree* m_pSearchTree = nullptr;
    DeviceChoice m_setDevChannel;
    CInterfaceSetManager* m_pInterfaceSetManager = nullptr;
};

}  // namespace Alertdeck
