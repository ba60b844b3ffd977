// The parts of a field typed in several parts (an address's four numbers,
// a MAC's six bytes): each part is read by the field's name and its place,
// "IP Address, part 2 of 4", as a reader reads the parts of Qt's own date
// edits by the field's name.
#pragma once

#include <QList>

class QLineEdit;
class QWidget;

namespace Groundwork {

// Names each part from the field's own accessible name, else the label
// whose buddy the field is (without its closing colon), else its tool tip.
// Called once the form has named the field (when it is shown).
void NamePartFields(QWidget* field, const QList<QLineEdit*>& parts);

}  // namespace Groundwork
