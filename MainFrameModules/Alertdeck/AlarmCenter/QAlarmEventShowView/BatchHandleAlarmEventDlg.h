// Handles several alarm events at once: one result, one handler and one
// remark for every event of the batch, handed back to the opener, which
// stores them.
#pragma once

#include <QList>
#include <QString>

#include "Groundwork/AlarmRecords.h"
#include "KBGui/KBCustomDialog.h"
#include "ui_BatchHandleAlarmEventDlg.h"

class QLineEdit;

namespace Alertdeck {

class BatchHandleAlarmEventDlg : public KBGUI::KBCustomDialog {
    Q_OBJECT
public:
    explicit BatchHandleAlarmEventDlg(QWidget* parent = nullptr);
    ~BatchHandleAlarmEventDlg() override;

    void InitUpdateRemarks(QString handler, QList<AlarmEventHandleInfo>& events);

    void ResetWinInputText();
    void SetLineEditFocus(QLineEdit* edit);
    bool CheckDataValid() const { return true; }
    // Centres the dialog (449 x 249 between inclusive corners) on the desktop.
    void InitDisplayPos();

signals:
    void SignalHandleFinish(const QList<AlarmEventHandleInfo_t>& infos);

protected slots:
    void OnBtnAddClicked();
    void OnEditChanged(const QString& strInput);
    void OnUserNameChanged(const QString& text);
    void OnDescTextChanged() {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    Ui::BatchHandleAlarmEventDlg ui;
    QList<AlarmEventHandleInfo> m_listBatchInfo;
};

}  // namespace Alertdeck
