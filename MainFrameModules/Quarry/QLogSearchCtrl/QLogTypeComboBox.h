// A multi-select box of the client log types (bits 1 system, 2 operation, 4
// alarm) that gives a linked description box the log type and full mask of
// the choice. The log-search page keeps a plain combo for the log type; this
// box is offered to pages that want the multi-select.
#pragma once

#include "Groundwork/QSkinCombox.h"

class QDecrInfoComboBox;
class QListWidget;

class QLogTypeComboBox : public QSkinCombox {
    Q_OBJECT
public:
    QLogTypeComboBox(QDecrInfoComboBox* decrInfoComboBox, QWidget* parent = nullptr);
    ~QLogTypeComboBox() override;

    void InitView(int mask);
    void AddView();

    void showPopup() override;
    void hidePopup() override;

    int LogTypeMask() const { return m_nLogTypeMask; }

public slots:
    void OnChecked(bool bChecked);
    void OnBeginOper();
    void OnFinishOper();

private:
    QDecrInfoComboBox* m_pDecrInfoComboBox;
    int m_nLogTypeMask = 7;
    QListWidget* m_pListWidget = nullptr;
};
