/*
 * Fills an area with a single centred title label styled by the current skin.
 */
#include "AlarmCenter/AreaTitle.h"

#include <QLabel>
#include <QVBoxLayout>

#include "AlarmCenter/AlarmSkin.h"

namespace Alertdeck {

void ShowAreaTitle(QWidget* area, const QString& objectName, const QString& title) {
    area->setObjectName(objectName);
    // Without this attribute a plain QWidget subclass does not paint its style sheet's background.
    area->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(area);
    auto* label = new QLabel(title, area);
    label->setObjectName(QStringLiteral("lblAreaTitle"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    // The style sheet is looked up by the object name set above.
    ApplyAlarmStyleSheet(area);
}

}  // namespace Alertdeck
