// The device filter's combo box: shows the chosen devices and channels as
// text and reports the choice. After "Cancel" the drop-down reports no
// choice; the box keeps its own copy of the last one.
#pragma once

#include "AlarmCenter/QAlarmEventShowView/DeviceChoice.h"
#include "KBGui/KBCustomComboBox.h"

namespace Alertdeck {

class CInterfaceSetManager;
class CPopTree;

class CTreeComboBox : public KBGUI::KBCustomComboBox {
    Q_OBJECT
public:
    explicit CTreeComboBox(QWidget* parent = nullptr);
    ~CTreeComboBox() override;

    void Init(CInterfaceSetManager* pInterfaceSetManager);
    void GetCheckItemID(DeviceChoice& devChannels) const;
    // The tree's default ticks again, confirmed.
    void ResetCheckItem();
    void UnInit();
    // One item with the text (also the tool tip).
    void SetCurrentText(const QString& text);
    CPopTree* PopTree() const { return m_pPopTree; }
    // The last confirmed choice, which a cancel leaves as it is.
    const DeviceChoice& LastChoice() const { return m_setDevChannel; }
    // The drop-down is as wide as its rows need, at least as wide as the box.
    void showPopup() override;

signals:
    void SignalOkClicked(Alertdeck::DeviceChoice devChannels);
    void SignalCancelClicked();

public slots:
    void OnBtnOkClicked();
    void OnBtnCancelClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void InitView();

    CPopTree* m_pPopTree = nullptr;
    DeviceChoice m_setDevChannel;
};

}  // namespace Alertdeck
