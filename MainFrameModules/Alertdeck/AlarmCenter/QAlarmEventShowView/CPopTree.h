// The device filter's drop-down: holds the check tree and remembers the last
// confirmed choice.
#pragma once

#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

#include <cstdint>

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
    void GetCheckItemID(QSet<QPair<int64_t, int>>& devChannels) const;
    void SetCancelCheckItem();
    // "device name:channel name" for each pair of the choice.
    void GetCheckItemName(QVector<QString>& names) const;
    void ResetCheckItem();
    void UnInit();
    QAlarmEventSearchTree* SearchTree() const { return m_pSearchTree; }
    // The width that shows every row of the tree whole.
    int WidthHint() const;

signals:
    void SignalOkClicked();
    void SignalCancelClicked();

protected slots:
    void OnGetDevChannl(QSet<QPair<int64_t, int>> devChnList);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QAlarmEventSearchTree* m_pSearchTree = nullptr;
    QSet<QPair<int64_t, int>> m_setDevChannel;
    CInterfaceSetManager* m_pInterfaceSetManager = nullptr;
};

}  // namespace Alertdeck
