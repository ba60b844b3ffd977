#include "AlarmPicture.h"

#include <QDateTime>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QFile>

#include <atomic>

#include "Settings/SettingsSnapshot.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

constexpr int kWidth = 704;
constexpr int kHeight = 576;

void LogLine(const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/AlarmPicture", 0, "WriteAlarmPicture", "", 6, "%s",
                                    text.toUtf8().constData());
}

// The detected object's box in the side file's 8192 x 8192 space.
const QRect kBox(2600, 2000, 3000, 4200);

QByteArray SideFile(const QString& objectType) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<IvsRule>\n  <Objects count=\"1\">\n    "
               "<Object>\n"
               "      <SubType type=\"%1\"/>\n      <Rect left=\"%2\" top=\"%3\" right=\"%4\" "
               "bottom=\"%5\"/>\n"
               "    </Object>\n  </Objects>\n</IvsRule>\n")
        .arg(objectType.toHtmlEscaped())
        .arg(kBox.left())
        .arg(kBox.top())
        .arg(kBox.right())
        .arg(kBox.bottom())
        .toUtf8();
}

QImage Render(const AlarmEvent& event, const QString& cameraName, const QString& typeName, bool ivs) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(0x2e, 0x32, 0x36));
    QPainter painter(&image);
    painter.setPen(QColor(0xf0, 0xf8, 0xff));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(28);
    painter.setFont(font);
    const QString time = QDateTime::fromSecsSinceEpoch(event.eventTime).toString("yyyy-MM-dd hh:mm:ss");
    painter.drawText(QRect(24, 24, kWidth - 48, 40), Qt::AlignLeft, cameraName);
    painter.drawText(QRect(24, 70, kWidth - 48, 40), Qt::AlignLeft, time);
    painter.drawText(QRect(24, kHeight - 64, kWidth - 48, 40), Qt::AlignLeft, typeName);
    if (ivs) {
        painter.setPen(QPen(QColor(0x59, 0x72, 0x91), 3));
        painter.drawRect(kBox.left() * kWidth / 8192, kBox.top() * kHeight / 8192,
                         kBox.width() * kWidth / 8192, kBox.height() * kHeight / 8192);
    }
    return image;
}

}  // namespace

bool WriteAlarmPicture(AlarmEvent& event, const QString& cameraName, const QString& typeName, bool ivs) {
    static std::atomic<unsigned> serial{0};
    const QString folder = PictureFolderSnapshot() + QStringLiteral("/Alarm");
    if (!QDir().mkpath(folder)) {
        LogLine(QStringLiteral("cannot create %1").arg(folder));
        return false;
    }
    const QString base = QStringLiteral("%1/%2_%3_%4_%5")
                             .arg(folder)
                             .arg(event.typeInfo.deviceId)
                             .arg(event.typeInfo.channel)
                             .arg(QDateTime::fromSecsSinceEpoch(event.eventTime).toString("yyyyMMddhhmmss"))
                             .arg(++serial);
    // The event, and with it the path, leaves only after the files are
    // complete, so nobody reads them half written.
    QFile picture(base + QStringLiteral(".jpg"));
    if (!picture.open(QIODevice::WriteOnly) ||
        !Render(event, cameraName, typeName, ivs).save(&picture, "JPG", 85)) {
        LogLine(QStringLiteral("cannot write %1.jpg").arg(base));
        return false;
    }
    event.picturePath = base + QStringLiteral(".jpg");
    if (!ivs) return true;
    QFile side(base + QStringLiteral(".xml"));
    if (!side.open(QIODevice::WriteOnly) || side.write(SideFile(AlarmObjectText(event))) < 0) {
        LogLine(QStringLiteral("cannot write %1.xml").arg(base));
        return true;
    }
    event.ivsDataPath = base + QStringLiteral(".xml");
    return true;
}

}  // namespace Groundwork
