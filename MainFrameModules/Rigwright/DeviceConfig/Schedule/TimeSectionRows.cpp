/*
 * Sets the day boxes, the "All" box and the time edits directly through the pointers given, and
 * keeps no state between calls. ShowDay starts a day; after that CopyAllToDays carries the "All"
 * box to the days and SyncAllBox carries the days back to it.
 */
#include "DeviceConfig/Schedule/TimeSectionRows.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopWidget>
#include <QTimeEdit>

namespace DCM {
namespace TimeSectionRows {

// A current outside 0 to count - 1 matches no box, so every day ends up unticked and enabled.
void ShowDay(QCheckBox* all, QCheckBox* const* days, int count, int current) {
    all->setChecked(false);
    for (int day = 0; day < count; ++day) {
        days[day]->setChecked(day == current);
        days[day]->setEnabled(day != current);
    }
}

void CopyAllToDays(const QCheckBox* all, QCheckBox* const* days, int count, int current) {
    for (int day = 0; day < count; ++day) {
        if (day != current) days[day]->setChecked(all->isChecked());
    }
}

void SyncAllBox(QCheckBox* all, QCheckBox* const* days, int count, int current) {
    // The current day is skipped, so with no other day the "All" box ends up checked.
    bool every = true;
    for (int day = 0; day < count; ++day) {
        if (day != current && !days[day]->isChecked()) every = false;
    }
    all->setChecked(every);
}

// The fields must form a valid time, hours 0 to 23: QTimeEdit ignores an invalid QTime and keeps
// the one it showed.
void ShowTimes(QTimeEdit* begin, QTimeEdit* end, const Quelt::Cfg_Time_Section& section) {
    begin->setTime(QTime(section.beginHour, section.beginMinute, section.beginSecond));
    end->setTime(QTime(section.endHour, section.endMinute, section.endSecond));
}

void CenterOnDesktop(QWidget* widget) {
    if (widget == nullptr) return;
    widget->setUpdatesEnabled(true);
    widget->setAttribute(Qt::WA_Mapped);
    const QDesktopWidget* desktop = QApplication::desktop();
    if (desktop == nullptr) return;
    // Uses the size the widget has now, so size it first: 400x300 on a 1920x1080 desktop goes to
    // (760, 390).
    widget->move((desktop->width() - widget->width()) / 2, (desktop->height() - widget->height()) / 2);
}

}  // namespace TimeSectionRows
}  // namespace DCM
