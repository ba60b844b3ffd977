// One day's arming plan as a bar from 00:00:00 to 23:59:59. The operator
// drags across the bar to add a period or, starting inside a period, to cut
// one away; drags snap outward to quarter hours and a day holds at most six
// periods. A button beside the bar opens the period dialog. The editor
// reports drags; its owner applies them (Save, SaveData).
#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPoint>
#include <QWidget>

#include "Groundwork/AlarmRecords.h"

namespace Ui {
class QAlarmDayEditor;
}

class QAlarmDayEditor : public QWidget {
    Q_OBJECT
public:
    explicit QAlarmDayEditor(QWidget* parent = nullptr);
    ~QAlarmDayEditor() override;

    void UpdateData(const QList<QPair<int, int>>& periods);
    // The day the bar is of: its Edit Periods button is read with it, apart
    // from the other days'.
    void SetDayName(const QString& day);
    void GetData(QList<QPair<int, int>>& periods) const;
    // Applies the finished drag of the drag source (the mirror source, else
    // this editor) to this editor's plan; with checkOnly the plan stays and
    // only the answer tells whether it would succeed. false when the plan
    // would hold more than six periods (the limit tip is shown).
    bool SaveData(bool checkOnly);
    bool CheckValue() { return SaveData(true); }
    void Save();
    // Shows and applies another editor's drag (null: none).
    void UpdateToEditing(QAlarmDayEditor* source);

    // Seconds of the day at x in a display area width pixels wide, and back.
    static int PosToTime(int x, int width);
    static int TimeToPos(int seconds, int width);
    // Down (direction 0) or up (1) to a quarter hour, at most 86399.
    static int FixTime(int seconds, int direction);
    // Boundary seconds of the periods that weights (second -> +1 at a begin,
    // -1 at an end) describe: touching and overlapping periods merge.
    static QList<int> SweepBoundaries(const QMap<int, int>& weights);

    void DrawData();

signals:
    void SignalEditStart(QAlarmDayEditor* editor);
    void SignalEditing(QAlarmDayEditor* editor);
    void SignalEditReady(QAlarmDayEditor* editor);
    void SignalCopySettingToOthers(int iDays, AlarmDefenceTime_t periods);
    void SignalInternalShowTip(QPoint globalPos, QString text);

public slots:
    void OnDetail();
    void OnShowTip(QPoint globalPos, QString text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The snapped span of this editor's drag.
    QPair<int, int> Span() const;
    int DisplayWidth() const;
    // The day bit of this editor, from the last character of its name.
    int OwnDayMask() const;
    void HandleMouse(QEvent* event);
    void SetCursorImage(const char* file);

    Ui::QAlarmDayEditor* m_pUi;
    QWidget* m_pDisplay;
    QList<QPair<int, int>> m_periods;
    int m_nPressTime = 0;
    int m_nCurTime = 0;
    bool m_bPressed = false;
    bool m_bEraseMode = false;
    QColor m_periodColor;
    QColor m_scaleColor;
    QAlarmDayEditor* m_pMirror = nullptr;
};
