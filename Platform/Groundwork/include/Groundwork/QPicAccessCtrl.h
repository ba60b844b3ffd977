#pragma once
// The host's capture service: saves what a player window shows (found by its
// play port) as a JPEG picture in the picture folder (QSystem entry 12),
// named "<device>_<channel>_<yyyyMMddhhmmss>.jpg", and announces it with a
// picture notification. A folder that cannot be written gives a failure
// notification. GUI thread only.

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <string>

#include "Groundwork_export.h"

// Who a picture is of; the live view fills the last three fields.
struct GROUNDWORK_EXPORT CapPicDevInfo {
    std::string userName;
    std::string time;
    std::string deviceName;
    std::string cameraId;
    std::string channelName;
};

class GROUNDWORK_EXPORT QPicAccessCtrl : public QWidget {
    Q_OBJECT
public:
    explicit QPicAccessCtrl(QWidget* parent = nullptr);

    // The picture of the window playing on playPort; true when it was
    // written. The picture format and the stream type are kept in the name
    // only as far as the folder's tools need them: pictures are JPEG files.
    bool CaptureSingle(const CapPicDevInfo& info, int playPort, int pictureFormat, int streamType, bool bFlag,
                       const QDateTime& time, bool bMulti);
    // The first picture of a recording: written like CaptureSingle, not
    // announced.
    bool CapturePicForRecord(int playPort, const std::string& cameraId, int streamType, int pictureFormat,
                             const QString& text, bool bFlag);

private:
    bool Save(int playPort, const QString& device, const QString& channel, QString& path);
};
