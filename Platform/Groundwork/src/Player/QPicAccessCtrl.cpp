/*
 * Saves what a play window shows as a JPEG file in the configured folder. Both capture methods go
 * through Save, which finds the window by its play port, names the file and reports a failed
 * write. CaptureSingle also announces the saved picture, while CapturePicForRecord succeeds
 * silently.
 */
#include "Groundwork/QPicAccessCtrl.h"

#include <QDir>
#include <QPixmap>

#include "Groundwork/QRealPlayCtrl.h"
#include "Groundwork/QSystem.h"
#include "KBGui/KBMessageNotify.h"

namespace {

KBGUI::KBMessageNotify* Notifier() { return KBGUI::KBSingleton<KBGUI::KBMessageNotify>::Instance(); }

// A name part safe as a file name: separators become "_".
QString FilePart(QString text) {
    text.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    // An empty part becomes "_", so the file name keeps its three parts.
    return text.isEmpty() ? QStringLiteral("_") : text;
}

}  // namespace

QPicAccessCtrl::QPicAccessCtrl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("QPicAccessCtrl"));
    // Hidden explicitly, so that showing the parent does not show this widget.
    hide();
}

bool QPicAccessCtrl::Save(int playPort, const QString& device, const QString& channel, QString& path) {
    QWidget* window = QRealPlayCtrl::WindowOfPlayPort(playPort);
    // An unknown play port fails without a notification.
    if (!window) return false;
    const QString folder = QSystem::GetInstance()->m_strSetting[12];
    // Device "Gate/1" and channel "Cam" give "Gate_1_Cam_" and the local time down to
    // milliseconds, which keeps quick captures apart.
    path = QDir(folder).absoluteFilePath(
        QStringLiteral("%1_%2_%3.jpg")
            .arg(FilePart(device), FilePart(channel),
                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"))));
    // The empty folder is ruled out first, as its path would resolve to the current directory.
    // mkpath also succeeds when the folder already exists.
    if (folder.isEmpty() || !QDir().mkpath(folder) || !window->grab().save(path, "JPG")) {
        Notifier()->AddTextNotification(tr("Capture failed."));
        return false;
    }
    return true;
}

bool QPicAccessCtrl::CaptureSingle(const CapPicDevInfo& info, int playPort, int /*pictureFormat*/,
                                   int /*streamType*/, bool /*bFlag*/, const QDateTime& /*time*/,
                                   bool /*bMulti*/) {
    QString path;
    if (!Save(playPort, QString::fromStdString(info.deviceName), QString::fromStdString(info.channelName),
              path))
        return false;
    Notifier()->AddPictureNotification(tr("Capture"), path);
    return true;
}

bool QPicAccessCtrl::CapturePicForRecord(int playPort, const std::string& cameraId, int /*streamType*/,
                                         int /*pictureFormat*/, const QString& /*text*/, bool /*bFlag*/) {
    QString path;
    // The camera id stands in the device's place and "record" in the channel's; the resulting path
    // is not passed on.
    return Save(playPort, QString::fromStdString(cameraId), QStringLiteral("record"), path);
}
