#pragma once
// Static helpers shared by the host and the module pages.

#include <QFontMetrics>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Groundwork_export.h"

class QHeaderView;
class QObject;
class QWidget;
struct AlarmEvent;

class GROUNDWORK_EXPORT QCommon {
public:
    // Posts a module message (custom event 1001 with the code and three
    // values) to the receiver. Safe from any thread; nothing happens for a
    // null receiver.
    static void QtSendMessage(QObject* receiver, qint64 code, qint64 arg1 = 0, qint64 arg2 = 0,
                              qint64 arg3 = 0);

    // The text as it fits into width pixels (cut at the right with "..."),
    // into out. true when the text had to be cut.
    static bool GetSuitableText(const QFontMetrics& metrics, int width, const QString& text, QString& out);
    // The text on two lines, broken at the blank nearest its middle; the
    // text as it is without a blank.
    static QString BreakInTwo(const QString& text);
    // The width of the text in that font: that of its widest line.
    static int TextWidth(const QFontMetrics& metrics, const QString& text);
    // Where the header's style puts the title of a section that covers rect:
    // inside it less its sheet's padding and borders and the sort mark where
    // it shows.
    static QRect HeaderLabelRect(const QHeaderView* header, int section, const QRect& rect);
    // The pixels a section of the header keeps beside its title: the
    // section's width less its label's.
    static int HeaderTitleMargins(const QHeaderView* header, int section);

    // true for the device types the client has built-in configuration pages
    // for (2, 10, 13, 16, 23).
    static bool SupportDevCfg(int deviceType);

    // true when the logged-in user holds every menu right of the bits.
    static bool CheckMenuRight(quint64 bits);
    // The computer's IPv4 addresses (loopback included), in interface order.
    static void GetAllIP(std::vector<QString>& ips);
    // The first IPv4 address that is not loopback; "127.0.0.1" when there is none.
    static QString GetLocalIP();
    // Nonzero when a TCP listener cannot be opened on the port (in use, or
    // not a port at all).
    static int GetPortUse(int port);
    // Free space in MB of the volume that holds the path (local 8-bit
    // encoding), or of its nearest existing parent; -1 when there is none.
    static int GetDiskFreeSpaceMB(const std::string& path);
    // The logged-in user's id and role id; false when nobody is logged in.
    static bool GetLoginUserRoleID(int& userId, int& roleId);

    // Makes the widget at least as wide as its text (plus padding) in its font.
    static void FixWndMinwidthByText(QWidget* widget, const QString& text, int padding = 16);

    // Alarm helpers. Camera and source ids have the form
    // "device$unit type$x$channel or unit".
    //
    // The device id of an id (its text before the first "$"; 0 when that is
    // no number) and, into channel, its last part (0 without four parts).
    static int64_t GetDevInfo(const QString& cameraId, int* channel = nullptr);
    // 0 with both filled; -1 when the id has not four parts.
    static int GetDevIdAndChannelId(const QString& cameraId, int64_t& deviceId, int& channel);
    // true when the camera id's device part is the device.
    static bool IsCameraIDBelongsDevice(const std::string& cameraId, int64_t deviceId);
    // The device's offset from UTC in seconds, from its time zone.
    static int GetDeviceUTCTime(int64_t deviceId);
    // The device's name (UTF-8); empty when unknown.
    static std::string GetDeviceName(int64_t deviceId);
    // The name of the device's channel (kind 1: video) in UTF-8.
    static std::string GetChannelName(int64_t deviceId, int channel, int kind = 1, int reserved = -1);
    // Both names of a camera id; -1 (names empty) when the id does not split.
    static int GetDeviceNameAndChannelName(const std::string& cameraId, std::string& deviceName,
                                           std::string& channelName);
    // When the event's source id names a unit the device has: id becomes
    // "device$unit" and the result is true; false otherwise (id unchanged).
    static bool TransferACSiUniqueID(const AlarmEvent& event, QString& id);
    static bool TransferiUniqueID(const AlarmEvent& event, QString& id);
    // true when the device is online and has a unit (channel, door, lock,
    // ...) with that number.
    static bool IsDeviceChannelOnLine(int64_t deviceId, int channel);
    // The display name of an alarm type (AlarmSchemeCommon's).
    static QString GetAlarmNameByType(int type, int reserved = 0);
    // Renames an alarm type: 0 done (the event store announces it with
    // SignalUpdateAlarmName); -2 the type already shows that name (nothing
    // changes); -1 another type shows it, or it is empty; 1 the name file
    // could not be written.
    static int ModifyAlarmName(int type, const QString& name);
    // A number read from the start of the text (white space skipped; reading
    // stops at the first character that is no part of it); 0 when none.
    template <typename T>
    static T StringToNumber(const std::string& text) {
        std::istringstream in(text);
        T value{};
        in >> value;
        return in.fail() ? T{} : value;
    }

    // The device web helper's browser control. Linux registers no controls:
    // "registered" means that the helper program "Pagelet" lies executable
    // beside the control's path (RegistOcx, UnRegistOcx) or in the
    // application folder (IsRegistOcx, whatever the control id).
    static bool RegistOcx(const QString& path);
    static bool IsRegistOcx(const QString& controlId);
    static bool UnRegistOcx(const QString& path);

    QCommon() = delete;
};
