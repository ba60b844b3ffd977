/*
 * Draws a still for an alarm in memory and encodes it as JPEG, with an XML side file for analysed
 * alarms. PaintAlarmPicture has Render paint the image, saves it through a QBuffer into bytes,
 * then takes the XML from SideFile. kBox ties the two together: the frame painted and the Rect
 * written come from the same rectangle.
 */
#include "AlarmPicture.h"

#include <QBuffer>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QPainter>

namespace Quelt {

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;

// The detected object's box in the side file's 8192 x 8192 space.
const QRect kBox(2600, 2000, 3000, 4200);

// QRect's right() is left + width - 1 and bottom() is top + height - 1, so kBox is written with
// right 5599 and bottom 6199.
std::string SideFile(const std::string& objectType) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IvsRule>\n  <Objects count=\"1\">\n    "
               "<Object>\n"
               "      <SubType type=\"%1\"/>\n      <Rect left=\"%2\" top=\"%3\" right=\"%4\" "
               "bottom=\"%5\"/>\n"
               "    </Object>\n  </Objects>\n</IvsRule>\n")
        .arg(QString::fromStdString(objectType).toHtmlEscaped())
        .arg(kBox.left())
        .arg(kBox.top())
        .arg(kBox.right())
        .arg(kBox.bottom())
        .toStdString();
}

QImage Render(const QString& cameraName, const QUELT_ALARM_PICTURE_ASK& ask) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(0x2e, 0x32, 0x36));
    QPainter painter(&image);
    painter.setPen(QColor(0xf0, 0xf8, 0xff));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(28);
    painter.setFont(font);
    const QString time = QDateTime::fromSecsSinceEpoch(ask.timeSec).toString("yyyy-MM-dd hh:mm:ss");
    painter.drawText(QRect(24, 24, kWidth - 48, 40), Qt::AlignLeft, cameraName);
    painter.drawText(QRect(24, 70, kWidth - 48, 40), Qt::AlignLeft, time);
    painter.drawText(QRect(24, kHeight - 64, kWidth - 48, 40), Qt::AlignLeft,
                     QString::fromStdString(ask.typeName));
    if (ask.analysed) {
        painter.setPen(QPen(QColor(0x59, 0x72, 0x91), 3));
        // Scales the box from 8192 units to pixels in whole numbers: left 2600 * 704 / 8192 = 223,
        // width 3000 * 704 / 8192 = 257.
        painter.drawRect(kBox.left() * kWidth / 8192, kBox.top() * kHeight / 8192,
                         kBox.width() * kWidth / 8192, kBox.height() * kHeight / 8192);
    }
    return image;
}

}  // namespace

bool PaintAlarmPicture(const std::string& cameraName, const QUELT_ALARM_PICTURE_ASK& ask,
                       QUELT_ALARM_PICTURE& picture) {
    // Cleared first, so a failed encoding leaves no bytes of an earlier picture.
    picture = QUELT_ALARM_PICTURE();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!Render(QString::fromStdString(cameraName), ask).save(&buffer, "JPG", 85)) return false;
    picture.jpeg.assign(jpeg.constData(), jpeg.constData() + jpeg.size());
    if (ask.analysed) picture.objectXml = SideFile(ask.objectType);
    return true;
}

}  // namespace Quelt
