/*
 * Stores an alarm's JPEG and optional object XML on disk, and finds a stored picture again after
 * the application folder has moved. Storing runs in a fixed order: make the folder, clear stale
 * temporaries, ask for space, write each file whole, and only then put its path into the event.
 */
#include "AlarmPicture.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>

#include "AlarmSpace.h"
#include "Common/SaveWhole.h"
#include "Settings/SettingsSnapshot.h"
#include "kbl/DPrintLog.h"

namespace Groundwork {

namespace {

void LogLine(const QString& text) {
    kbl::DPrintLog::instance()->Log("Groundwork/AlarmPicture", 0, "StoreAlarmPicture", "", 6, "%s",
                                    text.toUtf8().constData());
}

// All or nothing, under a name no file has: the picture is complete under
// its name, or nothing is there. true once it is there.
bool WriteWhole(const QString& folder, const QString& path, const char* data, size_t size) {
    StoredFile::Writer writer(FileName(path));
    if (writer.Write(data, size) && writer.CommitAsNew()) return true;
    // Taken before logging, which may change errno; the test for a full disk or quota below
    // depends on it.
    const int error = errno;
    LogLine(QStringLiteral("cannot write %1 (%2)").arg(path, QString::fromLocal8Bit(writer.Why().c_str())));
    // The file can be in place although the commit reported a failure; it then counts as written.
    if (writer.InPlace()) return true;
    if (error == ENOSPC || error == EDQUOT) AlarmPictureRefused(folder);
    return false;
}

}  // namespace

QString FindAlarmPicture(const QString& stored) {
    if (stored.isEmpty() || QDir::isRelativePath(stored) || QFileInfo::exists(stored)) return stored;
    const int data = stored.lastIndexOf(QStringLiteral("/UserData/"));
    if (data < 0) return stored;
    // Dropping the leading slash makes the path relative: "/old/UserData/Capture/Alarm/a.jpg"
    // becomes "UserData/Capture/Alarm/a.jpg".
    const QString here = stored.mid(data + 1);
    return QFileInfo::exists(here) ? here : stored;
}

bool StoreAlarmPicture(AlarmEvent& event, const Quelt::QUELT_ALARM_PICTURE& picture) {
    static std::atomic<unsigned> serial{0};
    const QString folder = PictureFolderSnapshot() + QStringLiteral("/Alarm");
    std::string why;
    if (!StoredFile::MakeFolders(FileName(folder), &why)) {
        LogLine(QStringLiteral("cannot create %1 (%2)").arg(folder, QString::fromLocal8Bit(why.c_str())));
        return false;
    }
    RemoveStalePictureTemporaries(folder);
    // Both sizes are asked for at once, so the admission covers the side file too.
    if (!AdmitAlarmPicture(folder, static_cast<qint64>(picture.jpeg.size() + picture.objectXml.size())))
        return false;
    // The counter tells apart pictures of one channel from the same second; being atomic, it does
    // so between threads too.
    const QString base = QStringLiteral("%1/%2_%3_%4_%5")
                             .arg(folder)
                             .arg(event.typeInfo.deviceId)
                             .arg(event.typeInfo.channel)
                             .arg(QDateTime::fromSecsSinceEpoch(event.eventTime).toString("yyyyMMddhhmmss"))
                             .arg(++serial);
    // The event, and with it the path, leaves only after the files are
    // complete, so nobody reads them half written.
    if (!WriteWhole(folder, base + QStringLiteral(".jpg"), picture.jpeg.data(), picture.jpeg.size()))
        return false;
    event.picturePath = base + QStringLiteral(".jpg");
    if (picture.objectXml.empty()) return true;
    // A failed side file does not fail the call: the picture stays and ivsDataPath is left as it
    // was.
    if (WriteWhole(folder, base + QStringLiteral(".xml"), picture.objectXml.data(), picture.objectXml.size()))
        event.ivsDataPath = base + QStringLiteral(".xml");
    return true;
}

}  // namespace Groundwork
