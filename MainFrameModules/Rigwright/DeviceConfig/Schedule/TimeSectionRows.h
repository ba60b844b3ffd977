// What the two day time-section dialogs share: the day boxes with their
// "All" box, the begin and end edits of a section row, and the placing of
// the dialog on the desktop. GUI thread only.
#pragma once

#include <QTime>

#include "Keystone/TimeSect.h"

class QCheckBox;
class QTimeEdit;
class QWidget;

namespace DCM {
namespace TimeSectionRows {

// The day being edited is shown checked and cannot be unticked; every other
// day box is unticked and enabled, and so is the "All" box.
void ShowDay(QCheckBox* all, QCheckBox* const* days, int count, int current);
// Every day box but the current one takes the state of the "All" box.
void CopyAllToDays(const QCheckBox* all, QCheckBox* const* days, int count, int current);
// The "All" box is checked exactly when every other day box is.
void SyncAllBox(QCheckBox* all, QCheckBox* const* days, int count, int current);

void ShowTimes(QTimeEdit* begin, QTimeEdit* end, const Quelt::Cfg_Time_Section& section);

// Centres the widget on the desktop, keeping its size.
void CenterOnDesktop(QWidget* widget);

}  // namespace TimeSectionRows
}  // namespace DCM
