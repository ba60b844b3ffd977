// The "Link Video" tab. Until the linked-video editor is built it shows a
// notice and gives back, unchanged, the linked video it was loaded with.
#pragma once

#include <QWidget>

#include "Groundwork/AlarmRecords.h"

namespace Ui {
class QAlarmVideoEditor;
}

class QAlarmVideoEditor : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmVideoEditor(QWidget* parent = nullptr);
    ~QAlarmVideoEditor() override;

    void UpdateData(const AlarmVideoLinkInfo& info) { m_info = info; }
    void GetData(AlarmVideoLinkInfo& info) const { info = m_info; }

signals:
    // The record switch of that window (from 0) was switched on.
    void SignalSaveRecord(int iWndId);

private:
    Ui::QAlarmVideoEditor* m_pUi;
    AlarmVideoLinkInfo m_info;
};
