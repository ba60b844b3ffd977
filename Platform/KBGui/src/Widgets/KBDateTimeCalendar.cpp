/*
 * Lets the user pick a start and an end time in two editors and keeps the range in m_start and
 * m_end. The stored range is separate from what the editors show: the program sets it through
 * SetSelDate, while a user's edit reaches it through OnEdited, which also emits
 * SignalDateTimeChanged. Changes made by the program emit nothing.
 */
#include "KBGui/KBDateTimeCalendar.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

#include "KBGui/KBWidgets.h"

namespace KBGUI {

namespace {

QDateTimeEdit* MakeEdit(QWidget* parent, const char* name, const QString& spoken) {
    auto* edit = new KBDateTimeEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(spoken);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    edit->setCalendarPopup(true);
    edit->setFixedHeight(22);
    return edit;
}

}  // namespace

KBDateTimeCalendar::KBDateTimeCalendar(QWidget* parent)
    : QWidget(parent),
      m_pStart(MakeEdit(this, "edtStart", tr("Start time"))),
      m_pEnd(MakeEdit(this, "edtEnd", tr("End time"))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_pStart);
    layout->addWidget(m_pEnd);
    const QDate today = QDate::currentDate();
    // Starts with the whole of today, 00:00:00 to 23:59:59.
    SetSelDate(QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59)));
    connect(m_pStart, &QDateTimeEdit::dateTimeChanged, this, &KBDateTimeCalendar::OnEdited);
    connect(m_pEnd, &QDateTimeEdit::dateTimeChanged, this, &KBDateTimeCalendar::OnEdited);
}

KBDateTimeCalendar::~KBDateTimeCalendar() = default;

void KBDateTimeCalendar::SetSelDate(const QDateTime& start, const QDateTime& end) {
    m_start = start;
    m_end = end;
    // Without the blockers, setting the first editor would run OnEdited, which would overwrite
    // m_end with the second editor's old value and emit a half-set range.
    const QSignalBlocker blockStart(m_pStart);
    const QSignalBlocker blockEnd(m_pEnd);
    m_pStart->setDateTime(start);
    m_pEnd->setDateTime(end);
}

void KBDateTimeCalendar::DateTimeRange(QDateTime& start, QDateTime& end) const {
    start = m_start;
    end = m_end;
}

void KBDateTimeCalendar::SetRestrcitDateRange(int mode) {
    m_nMode = mode;
    const QDate today = QDate::currentDate();
    const QSignalBlocker blockStart(m_pStart);
    const QSignalBlocker blockEnd(m_pEnd);
    for (QDateTimeEdit* edit : {m_pStart, m_pEnd}) {
        // Old limits go first, so that switching from mode 1 to 2 does not leave today as the
        // minimum. Mode 1 allows today and later, modes 2 and 3 nothing past the end of today, and
        // other values set no limit.
        edit->clearMinimumDateTime();
        edit->clearMaximumDateTime();
        if (mode == 1) edit->setMinimumDate(today);
        if (mode == 2 || mode == 3) edit->setMaximumDateTime(QDateTime(today, QTime(23, 59, 59, 999)));
    }
    // The editors show the range again within their new limits; the range
    // itself stays as the program set it.
    m_pStart->setDateTime(m_start);
    m_pEnd->setDateTime(m_end);
}

void KBDateTimeCalendar::OnEdited() {
    // Both ends are read whichever editor changed, so the stored range then matches what is shown.
    m_start = m_pStart->dateTime();
    m_end = m_pEnd->dateTime();
    emit SignalDateTimeChanged(m_start, m_end);
}

}  // namespace KBGUI
