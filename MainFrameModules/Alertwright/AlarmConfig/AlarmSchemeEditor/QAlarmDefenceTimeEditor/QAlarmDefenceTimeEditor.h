// The "Defence Time" tab: seven day bars, Sunday to Saturday, under an hour
// scale, with a lock button per day and one for all. A drag on a locked day
// shows on every other locked day and, at release, applies to all locked
// days or, when any of them would exceed six periods, to none.
#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QWidget>

#include "Groundwork/AlarmRecords.h"

class QAlarmDayEditor;
class QAlarmDayItem;
class QPushButton;

namespace Ui {
class QAlarmDefenceTimeEditor;
}

class QAlarmDefenceTimeEditor : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmDefenceTimeEditor(QWidget* parent = nullptr);
    ~QAlarmDefenceTimeEditor() override;

    // days: seven day plans, Sunday first; null does nothing.
    void UpdateData(const QList<QPair<int, int>>* days);
    // Fills the seven plans from the bars; -1 for null, else 0.
    int GetData(QList<QPair<int, int>>* days);
    void RePosTimeItem();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public slots:
    void OnCopySettingToOthers(int iDays, AlarmDefenceTime_t periods);
    void OnEditStart(QAlarmDayEditor* editor);
    void OnEditing(QAlarmDayEditor* editor);
    void OnEditReady(QAlarmDayEditor* editor);
    void OnBtnClicked();

private:
    QAlarmDayEditor* Day(int day) const;
    bool IsLocked(QAlarmDayEditor* editor) const;

    Ui::QAlarmDefenceTimeEditor* m_pUi;
    QAlarmDayItem* m_pTimeItem;
    QMap<QAlarmDayEditor*, QPushButton*> m_mapLocks;
};
