// The "Notify" tab of the scheme editor: alarm sound, e-map twinkle, details
// pop-up with its stream, and recording with its duration, of the shown
// scheme. The tab keeps no scheme: between UpdateData and GetData the values
// live in its widgets.
#pragma once

#include <QStringList>
#include <QWidget>

#include "Groundwork/AlarmRecords.h"

namespace Ui {
class QAlarmNotifyEditor;
}

class QAlarmNotifyEditor : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmNotifyEditor(QWidget* parent = nullptr);
    ~QAlarmNotifyEditor() override;

    // showRecordRows: the details pop-up, save-record and duration rows are
    // shown (the channel category) or hidden. Emits nothing.
    void UpdateData(const AlarmNotify& notify, bool showRecordRows);
    // Every field but sendMail, which passes through unchanged. Returns 0.
    int GetData(AlarmNotify& notify);
    void HideEmap(bool hide);
    // true hides the e-map and mail rows; false shows the e-map row only.
    void HideEmapAndEmail(bool hide);
    // The combo keeps its three streams whatever the device offers.
    void SetStreamTypes(QStringList& streams);

signals:
    void SignalSaveRecord();
    void SgnEditorChange(AlarmNotify_e which, bool on);

public slots:
    void OnOpenDetailsPopup(bool on);
    void OnOpenSaveRecord(bool on);
    void OnBtnAlarmSound(bool on);
    void OnBtnEmapTinkle(bool on);

private:
    Ui::QAlarmNotifyEditor* m_pUi;
};
