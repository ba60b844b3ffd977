// The alarm centre's skin: style sheets and pictures under
// "./Skin/<skin>/Alertdeck/", and the light colour set of skins whose name
// contains "White".
#pragma once

#include <QColor>
#include <QString>
#include <QVector>

#include "Groundwork/CustomItemViewWidget.h"

class QWidget;

namespace Alertdeck {

// Loads "<object name>.qss" from the module's folder of the current skin and
// applies it to the widget; the widget keeps its style when that fails.
bool ApplyAlarmStyleSheet(QWidget* widget);
// "./Skin/<skin>/Alertdeck/<file>".
QString AlarmSkinFile(const QString& file);
// true when the current skin's name contains "White" (the light colour set).
bool IsLightSkin(Qt::CaseSensitivity sensitivity = Qt::CaseSensitive);

// The colours of an event item, by skin.
struct AlarmItemColours {
    QColor itemBg;      // the whole item
    QColor hoverFrame;  // frame of the item under the mouse
    QColor picBg;       // the picture area
    QColor text;        // source line and time
    QColor detailText;  // "Event Detail:", the detail and "Handled"
    QColor typeText;    // the type name
    QColor typeBg;      // behind the type name
};
AlarmItemColours ItemColoursForSkin();
// The item view's background style sheet for the current skin.
QString ItemViewStyleSheet();
// Gives an event list's item view its background for the current skin.
void SetUpItemView(Groundwork::CustomItemViewWidget* view);
// The select box (button 0: shown as asked, ticked as checked) and the
// handle button (button 1) of an event item, pictures of the current skin
// scaled to 24 x 24.
QVector<CustomItemBtn> EventItemButtons(bool selectShown, bool checked);

}  // namespace Alertdeck
