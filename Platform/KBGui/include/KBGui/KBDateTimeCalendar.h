#pragma once
// A time range picker: a start and an end date-time, one above the other,
// each with a calendar popup ("yyyy-MM-dd hh:mm:ss"). The range is what was
// last set or edited; a value set by the program is kept to the millisecond.
//
// Restriction modes (SetRestrcitDateRange): 0 none; 1 today or later; 2 and 3
// today or earlier (the calendar does not tell 2 and 3 apart). A restriction
// limits what the user can pick, not what the program sets.

#include <QDateTime>
#include <QWidget>

#include "KBGui_export.h"

class QDateTimeEdit;

namespace KBGUI {

class KBGUI_EXPORT KBDateTimeCalendar : public QWidget {
    Q_OBJECT
public:
    explicit KBDateTimeCalendar(QWidget* parent = nullptr);
    ~KBDateTimeCalendar() override;

    void SetSelDate(const QDateTime& start, const QDateTime& end);
    void DateTimeRange(QDateTime& start, QDateTime& end) const;
    void SetRestrcitDateRange(int mode);

signals:
    void SignalDateTimeChanged(const QDateTime& start, const QDateTime& end);

private:
    void OnEdited();

    QDateTimeEdit* m_pStart;
    QDateTimeEdit* m_pEnd;
    QDateTime m_start;
    QDateTime m_end;
    int m_nMode = 0;
};

}  // namespace KBGUI
