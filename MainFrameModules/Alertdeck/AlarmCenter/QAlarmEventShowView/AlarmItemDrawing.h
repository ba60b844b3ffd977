// What the real-time list and the unhandled-event list draw alike in an
// event item: the background and picture, the source line, the type name on
// its band, the time and the detail, each text in one of the item's three
// text items.
#pragma once

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>

#include "AlarmCenter/AlarmSkin.h"
#include "Groundwork/AlarmRecords.h"

class QGraphicsItem;
class QPainter;

namespace Groundwork {
class CustomItemBtnItem;
class CustomItemViewWidget;
}  // namespace Groundwork

namespace Alertdeck {

class QAlarmCommon;

// Where the texts of an item go; x0 is where the content starts. The time
// ends the source line at lineRight; the type name's band and the detail
// reach at most to right (where the handle button begins). Each text is
// shown whole where it fits, else elided with the whole text as tool tip.
struct AlarmItemTextPlaces {
    int x0 = 5;
    int lineRight = 570;
    int right = 520;
    int typeTextTop = 64;  // the type's text item at this less the font height
    int typeBandTop = 62;  // its band at this less the font height
    QString detailLabel;   // "Event Detail:" as the list translates it
    int detailLabelY = 94;
    int detailItemY = 79;
    bool preferTimeText = false;  // the event's time text, when it has one
    // What the item shows of a handled event ("Handled" as the list
    // translates it); empty where it shows nothing.
    QString handledText;
};

// What a screen reader reads for an event's item, as the item reads on the
// screen: its source, time, type, the detail with its label, and whether it
// was handled, each text whole. The same for an item drawn and one of the
// list not on its page.
QString EventReading(const QAlarmCommon& texts, const AlarmEventHandleInfo& record,
                     const AlarmItemTextPlaces& places);

// An event's source and type, as its item reads them ("Camera 1, Motion
// Detection/Occur"); without the state, the type without its state suffix.
QString EventSourceAndType(const QAlarmCommon& texts, const AlarmEventHandleInfo& record,
                           bool withState = true);

// Fills text item index (0 source, 1 type, 2 detail) of the item: placed at
// (x, y), rectangle (0, 0, width, 20), the painter's pen and font, no word
// wrap, the text and the tool tip. Nothing when the item has none.
void FillItemText(Groundwork::CustomItemViewWidget* view, QPainter* painter, QGraphicsItem* item, int x,
                  int y, int index, int width, const QString& text, const QString& tip);
// The select box (button 0) of an item: for an unhandled event whose box the
// list offers, shown at (5, 51) in the picture of its checked state, a click
// on it taken as seen; hidden otherwise. Gives where the item's content
// starts: right of the box while it shows.
int PlaceSelectBox(Groundwork::CustomItemViewWidget* view, QGraphicsItem* item,
                   const QList<Groundwork::CustomItemBtnItem*>& buttons, bool unhandled);
// The item's background, the 120 x 90 picture area at (x0, 15) and the first
// picture centred in it.
void DrawItemPicture(QPainter* painter, const QRect& itemRect, int x0, const QList<QPixmap>& pictures,
                     const AlarmItemColours& colours);
// The source line with the time at its end, the type name on its band and
// the detail.
void DrawItemTexts(QPainter* painter, Groundwork::CustomItemViewWidget* view, QGraphicsItem* item,
                   const QAlarmCommon& texts, const AlarmEventHandleInfo& info,
                   const AlarmItemColours& colours, const AlarmItemTextPlaces& places);

}  // namespace Alertdeck
