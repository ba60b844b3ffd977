// The period dialog of a day bar: six begin/end rows ("HH:mm:ss") and seven
// day boxes, so the rows can be applied to this day and copied to others.
#pragma once

#include <QList>
#include <QPair>

#include "KBGui/KBCustomDialog.h"

class QCheckBox;
class QTimeEdit;

namespace Ui {
class QAlarmDayDetailEditor;
}

class QAlarmDayDetailEditor : public KBGUI::KBCustomDialog {
    Q_OBJECT
public:
    explicit QAlarmDayDetailEditor(QWidget* parent = nullptr);
    ~QAlarmDayDetailEditor() override;

    // Fills the rows from at most six periods (more change no row).
    void UpdateData(const QList<QPair<int, int>>& periods);
    // The rows merged into periods: 0, or -1 (list empty) when the sweep
    // gave an odd number of boundaries.
    int GetData(QList<QPair<int, int>>& periods) const;
    // false (with a notification naming the row) when a row ends before it begins.
    bool CheckTimeZoneValid();
    void SetDays(int mask);
    int GetDays() const;

public slots:
    void OnBtnOkClicked();
    void OnBtnCancelClicked();
    void OnChkAll();
    void OnUpdateChkAll();

private:
    // The begin (or end) edit of row 1 to 6; null when missing.
    QTimeEdit* RowEdit(int row, bool begin) const;

    Ui::QAlarmDayDetailEditor* m_pUi;
    QList<QCheckBox*> m_days;
};
