// A centred title over an area of the alarm centre that this build does not
// fill yet.
#pragma once

#include <QString>

class QWidget;

namespace Alertdeck {

void ShowAreaTitle(QWidget* area, const QString& objectName, const QString& title);

}  // namespace Alertdeck
