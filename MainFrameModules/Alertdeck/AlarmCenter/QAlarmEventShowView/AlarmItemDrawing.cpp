/*
 * Lays out and paints one event row of the alarm lists: select box, picture, source with time,
 * type name on a coloured band, and detail. Texts of varying length go into the row's text items,
 * fitted to the room left and with the full text as tool tip, while the time and the detail label
 * are painted directly. The caller supplies colours and positions, and the left edge x0 shifts
 * picture and texts together. The last two functions join the same texts, unshortened, into one
 * line.
 */
#include "AlarmCenter/QAlarmEventShowView/AlarmItemDrawing.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QPainter>

#include "AlarmCenter/QAlarmEventDateMange/QAlarmCommon.h"
#include "Groundwork/CustomItemViewWidget.h"
#include "Groundwork/QCommon.h"
#include "KBGui/KBSimpleTextItem.h"

namespace Alertdeck {

namespace {

// Between the source line and the time.
constexpr int kTextGap = 16;

// The item's time: the event's own text where the list prefers it.
QString ItemTime(const AlarmEventHandleInfo& info, const AlarmItemTextPlaces& places) {
    // Without a usable timeText the event time is read as seconds since the epoch and shown in the
    // computer's local time.
    return places.preferTimeText && !info.event.timeText.isEmpty()
               ? info.event.timeText
               : QDateTime::fromSecsSinceEpoch(info.event.eventTime)
                     .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// The item's source: the device, with its channel in brackets.
QString ItemSource(const QAlarmCommon& texts, const AlarmEventHandleInfo& info) {
    // QStringList::value gives an empty string for a missing index, so a short list is harmless.
    // The names "Gate" and "Door 1" at 1 and 2 give "Gate(Door 1)"; without a channel the brackets
    // are left out.
    const QStringList names =
        texts.ParseStrId(texts.GetAlarmDevTranID(info.event), info.event.typeInfo.alarmType);
    QString source = names.value(1);
    if (!names.value(2).isEmpty()) source += QLatin1Char('(') + names.value(2) + QLatin1Char(')');
    return source;
}

}  // namespace

// Pen and font are taken from the painter, so the caller must set them before this call. The index
// selects one of the row's text items: 0 source, 1 type name, 2 detail.
void FillItemText(Groundwork::CustomItemViewWidget* view, QPainter* painter, QGraphicsItem* item, int x,
                  int y, int index, int width, const QString& text, const QString& tip) {
    KBGUI::KBSimpleTextItem* textItem = view->GetTextItem(item, index);
    if (textItem == nullptr) return;
    textItem->setPos(x, y);
    textItem->setRect(QRectF(0, 0, width, 20));
    textItem->setPen(painter->pen());
    textItem->setFont(painter->font());
    textItem->setWordWrap(false);
    textItem->setText(text);
    if (textItem->toolTip() != tip) textItem->setToolTip(tip);
}

// Returns the left edge for the rest of the row: 34 when the box is shown, 5 when it is not, so
// the content moves into the free space. Only the button with id 0 is handled here.
int PlaceSelectBox(Groundwork::CustomItemViewWidget* view, QGraphicsItem* item,
                   const QList<Groundwork::CustomItemBtnItem*>& buttons, bool unhandled) {
    int x0 = 5;
    for (Groundwork::CustomItemBtnItem* button : buttons) {
        if (button->Info().id != 0) continue;
        // Hidden explicitly, because the box may still be visible from the time before the event
        // was handled.
        if (!button->Info().shown || !unhandled) {
            button->setVisible(false);
            continue;
        }
        button->setPos(5, 51);
        button->SetPicture(button->Info().pictureIndex);
        button->setVisible(true);
        if (button->Info().changed) view->SetBtnIsChecked(item, 0, false);
        x0 = 34;
    }
    return x0;
}

// Centres the first picture in a 120 x 90 frame: with x0 at 34, one of 100 x 60 lands at 44, 30.
// Nothing is scaled, so pictures must not exceed the frame. The background is filled first, as it
// would cover the rest.
void DrawItemPicture(QPainter* painter, const QRect& itemRect, int x0, const QList<QPixmap>& pictures,
                     const AlarmItemColours& colours) {
    painter->fillRect(itemRect, colours.itemBg);
    painter->fillRect(QRect(x0, 15, 120, 90), colours.picBg);
    if (pictures.isEmpty()) return;
    const QPixmap& picture = pictures.first();
    painter->drawPixmap(x0 + (120 - picture.width()) / 2, 15 + (90 - picture.height()) / 2, picture);
}

void DrawItemTexts(QPainter* painter, Groundwork::CustomItemViewWidget* view, QGraphicsItem* item,
                   const QAlarmCommon& texts, const AlarmEventHandleInfo& record,
                   const AlarmItemColours& colours, const AlarmItemTextPlaces& places) {
    // The texts below come from this converted copy. EventReading is given the untouched record
    // instead, because it converts for itself and a second conversion would take display text for
    // device data.
    const AlarmEventHandleInfo info = texts.ShownRecord(record);
    const QFontMetrics metrics(painter->font());
    const int fontHeight = metrics.height();
    const int x0 = places.x0;
    const int textX = x0 + 127;
    QString shown;

    // The time ends the source line, so the type name below has the line's
    // width to itself.
    painter->setPen(colours.text);
    const QString time = ItemTime(info, places);
    const int timeWidth = metrics.horizontalAdvance(time);
    painter->drawText(QRect(places.lineRight - timeWidth, 20, timeWidth, 20),
                      Qt::AlignRight | Qt::AlignVCenter, time);

    // The source gets what the time leaves over: with textX 161, lineRight 600 and a time 120
    // wide, 600 - 120 - 16 - 161 = 303 pixels.
    const QString source = ItemSource(texts, info);
    QCommon::GetSuitableText(metrics, places.lineRight - timeWidth - kTextGap - textX, source, shown);
    FillItemText(view, painter, item, textX, 20, 0, metrics.horizontalAdvance(shown) + 10, shown, source);

    painter->setPen(colours.typeText);
    const QString typeName = texts.GetAlarmType(info);
    // The band keeps 10 px before the name and 5 after it.
    QCommon::GetSuitableText(metrics, places.right - textX - 15, typeName, shown);
    const int typeWidth = metrics.horizontalAdvance(shown);
    FillItemText(view, painter, item, textX + 10, places.typeTextTop - fontHeight, 1, typeWidth + 10, shown,
                 typeName);
    // The band's width follows the fitted name, not the full one. Its bottom edge stays at
    // typeBandTop + 8 for any font, and a taller font grows it upwards: with typeBandTop 70, a
    // height of 16 gives 54 to 78, one of 20 gives 50 to 78.
    painter->fillRect(QRect(textX, places.typeBandTop - fontHeight, typeWidth + 15, fontHeight + 8),
                      colours.typeBg);

    painter->setPen(colours.detailText);
    const QString& label = places.detailLabel;
    // Here y is the text's baseline, whereas detailItemY is the top of a text item, hence two
    // separate values for one line.
    painter->drawText(textX, places.detailLabelY, label);
    const QString detail = texts.GetAcessEventReamrk(info);
    // The 132 is the label's own offset of 127 plus a gap of 5. With x0 34 and a label 40 wide the
    // detail starts at 206.
    const int detailX = x0 + metrics.horizontalAdvance(label) + 132;
    QCommon::GetSuitableText(metrics, places.right - detailX, detail, shown);
    FillItemText(view, painter, item, detailX, places.detailItemY, 2, metrics.horizontalAdvance(shown) + 10,
                 shown, detail);

    // A reader speaks the row as it reads on the screen, the time and the
    // detail's label (painted directly, not as text items) included.
    view->SetItemReading(item, EventReading(texts, record, places));
}

// Blank parts are dropped so that no stray commas are read out. The label is included only with a
// detail, and the handled text only when the deal state is not 16.
QString EventReading(const QAlarmCommon& texts, const AlarmEventHandleInfo& record,
                     const AlarmItemTextPlaces& places) {
    const AlarmEventHandleInfo info = texts.ShownRecord(record);
    const QString detail = texts.GetAcessEventReamrk(info);
    const QString handled = info.dealState != 16 ? places.handledText : QString();
    QStringList reading;
    for (const QString& part :
         {ItemSource(texts, info), ItemTime(info, places), texts.GetAlarmType(info),
          detail.isEmpty() ? QString() : places.detailLabel + QLatin1Char(' ') + detail, handled}) {
        if (!part.trimmed().isEmpty()) reading << part.trimmed();
    }
    return reading.join(QStringLiteral(", "));
}

// A shorter line without time, detail or handled text; withState decides whether the type name
// carries its state suffix. The result is empty when both parts are blank.
QString EventSourceAndType(const QAlarmCommon& texts, const AlarmEventHandleInfo& record, bool withState) {
    const AlarmEventHandleInfo info = texts.ShownRecord(record);
    QStringList reading;
    for (const QString& part :
         {ItemSource(texts, info), withState ? texts.GetAlarmType(info) : texts.GetAlarmTypeName(info)})
        if (!part.trimmed().isEmpty()) reading << part.trimmed();
    return reading.join(QStringLiteral(", "));
}

}  // namespace Alertdeck
