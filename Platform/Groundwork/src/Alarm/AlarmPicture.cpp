#include "AlarmPicture.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <atomic>

#include "Settings/SettingsSnapshot.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

void LogLine(const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/AlarmPicture", 0, "StoreAlarmPicture", "", 6, "%s",
                                    text.toUtf8().constData());
}

bool WriteWhole(const QString& path, const char* data, size_t size) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(data, static_cast<qint64>(size)) == static_cast<qint64>(size);
}

}  // namespace

bool StoreAlarmPicture(AlarmEvent& event, const Quelt::QUELT_ALARM_PICTURE& picture) {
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
    if (!WriteWhole(base + QStringLiteral(".jpg"), picture.jpeg.data(), picture.jpeg.size())) {
        LogLine(QStringLiteral("cannot write %1.jpg").arg(base));
        return false;
    }
    event.picturePath = base + QStringLiteral(".jpg");
    if (picture.objectXml.empty()) return true;
    if (!WriteWhole(base + QStringLiteral(".xml"), picture.objectXml.data(), picture.objectXml.size())) {
        LogLine(QStringLiteral("cannot write %1.xml").arg(base));
        return true;
    }
    event.ivsDataPath = base + QStringLiteral(".xml");
    return true;
}

}  // namespace Groundwork
