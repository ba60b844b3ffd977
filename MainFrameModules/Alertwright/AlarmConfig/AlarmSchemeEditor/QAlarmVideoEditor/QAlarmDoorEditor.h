// The "Link Door" tab. Until the door editor is built it shows a notice and
// gives back, unchanged, the doors it was loaded with.
#pragma once

#include <QWidget>

#include <list>

#include "Groundwork/AlarmRecords.h"

namespace Ui {
class QAlarmDoorEditor;
}

class QAlarmDoorEditor : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmDoorEditor(QWidget* parent = nullptr);
    ~QAlarmDoorEditor() override;

    void UpdateDoorData(const std::list<AlarmDoorInfo>& doors) { m_doors = doors; }
    void GetDoorData(std::list<AlarmDoorInfo>& doors) const { doors = m_doors; }

signals:
    // Declared with the linkage tabs' shape; the door tab never emits it.
    void SignalSaveRecord(int iWndId);

private:
    Ui::QAlarmDoorEditor* m_pUi;
    std::list<AlarmDoorInfo> m_doors;
};
