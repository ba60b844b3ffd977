#pragma once
// The records the alarm pages exchange with the alarm model: one alarm source
// and type (AlarmTypeInfo), one event (AlarmEvent), an event with its handling
// (AlarmEventHandleInfo), the filter of a store query (AlarmQueryCondition),
// and the scheme of one source and type (AlarmInfo with its parts).
//
// Meta types, registered by whoever connects queued signals that carry them:
// "AlarmEvent_t", "AlarmEventHandleInfo_t", "QList<AlarmEventHandleInfo_t>",
// "AlarmDefenceTime_t", "AlarmNotify_e", "SplitInfo_t".

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <list>
#include <string>

#include "Groundwork_export.h"

// The key of one alarm source and type. Ordered by source id, then type;
// deviceId, channel and subType take no part in the ordering.
struct GROUNDWORK_EXPORT AlarmTypeInfo {
    // "device$unit type$0 or 1$unit", e.g. "3$1$0$1001".
    QString sourceId = QStringLiteral("");
    int32_t alarmType = -1;
    int32_t deviceId = -1;
    int32_t channel = -1;
    // Type 2005: 1 protective clothing, 2 coverall, 3 helmet, 4 helmet and coverall.
    int32_t subType = 0;
};

GROUNDWORK_EXPORT bool operator<(const AlarmTypeInfo& a, const AlarmTypeInfo& b);

// The size of AlarmEvent::objectText, terminating NUL included.
constexpr int kAlarmObjectTextSize = 256;

// One alarm event as the event source delivers it. The reserved fields are
// carried by every copy and interpreted by nobody.
struct GROUNDWORK_EXPORT AlarmEvent {
    AlarmTypeInfo typeInfo;
    int32_t reservedInt1 = -1;
    int32_t reservedInt2 = 0;
    // While set, an access-control occurrence is not taken in.
    bool suppressed = false;
    // "device$1$0$channel number" of the event's camera channel.
    QString cameraId;
    // 1 occurred, 2 disappeared.
    int32_t eventState = -1;
    QString reservedText1 = QStringLiteral("");
    QString picturePath;
    int32_t reservedInt3 = -1;
    // The IVS side file of the picture; empty: picturePath with "jpg" -> "xml".
    QString ivsDataPath;
    QDateTime reservedTime;
    // Seconds since 1970 (UTC).
    int64_t eventTime = 0;
    // Type 184: one Quelt::QUELT_ACSCardEventInfo.
    QByteArray rawData;
    // Access-control events are taken in only while set.
    bool objectTextValid = false;
    // NUL-terminated UTF-8; written only through SetAlarmObjectText.
    char objectText[kAlarmObjectTextSize] = {};
    QString reservedText2;
    // The row id in the event store; equal ids are the same event.
    int32_t eventId = 0;
    // "yyyy-MM-dd hh:mm:ss"; set for access-control events.
    QString timeText;
    bool reservedFlag = false;
};
using AlarmEvent_t = AlarmEvent;

// Copies utf8 into buf (size bytes, NUL included) and cuts it at the last
// whole character that fits, so a multi-byte character is never split.
// Returns the number of bytes copied (without the NUL).
GROUNDWORK_EXPORT int CopyUtf8Bounded(char* buf, int size, const QByteArray& utf8);
// The event's objectText becomes text (UTF-8), cut as CopyUtf8Bounded does.
GROUNDWORK_EXPORT void SetAlarmObjectText(AlarmEvent& event, const QString& text);
// objectText read as UTF-8.
GROUNDWORK_EXPORT QString AlarmObjectText(const AlarmEvent& event);

// An event with its handling.
struct GROUNDWORK_EXPORT AlarmEventHandleInfo {
    // The default thumbnail is the skin's default picture, loaded and scaled
    // once per process and skin, and shared by every record.
    AlarmEventHandleInfo();

    AlarmEvent event;
    QString handler;
    QDateTime handleTime;
    QString remark;
    // Bits: 1 pending, 2 handled, 4 suggested, 8 ignored, 16 unhandled.
    int32_t dealState = 16;
    bool reserved = false;
    // Selection mark of a list entry.
    bool checked = false;
    // The file at picturePath was loaded into thumbnail.
    bool hasPicture = false;
    // At most 112 x 82.
    QPixmap thumbnail;
};
using AlarmEventHandleInfo_t = AlarmEventHandleInfo;

// "./Skin/<skin>/Alertdeck/default_ivsPic.png" scaled into 112 x 82, for the
// current skin; a null pixmap when the file is missing. Loaded once per skin.
GROUNDWORK_EXPORT QPixmap AlarmDefaultThumbnail();
// The picture at path scaled into 112 x 82 (aspect kept, smooth); null when
// it cannot be read.
GROUNDWORK_EXPORT QPixmap AlarmThumbnail(const QString& path);

// The filter of a query on the event store.
struct GROUNDWORK_EXPORT AlarmQueryCondition {
    // "(3,7,12)"; empty: every device.
    std::string deviceIds;
    int64_t startTime = 0;
    int64_t endTime = 0;
    // "(1,302)"; empty: every type.
    std::string alarmTypes;
    // Matched against object text, remark and handler.
    std::string filterText;
    // From 1; 0 for a count.
    int32_t pageIndex = 0;
    int32_t pageSize = 0;
    // -1 any, 1 occurred, 2 disappeared.
    int32_t eventState = -1;
    // -1 any, else a handling-state bit mask (2 handled, 16 unhandled).
    int32_t dealState = -1;
    // 0: no bound; else only events stored up to this row id, so that a
    // result read again later holds no event that arrived since.
    int64_t lastEventId = 0;
};

// Notification part of a scheme.
struct GROUNDWORK_EXPORT AlarmNotify {
    bool alarmSound = false;
    bool emapTwinkle = false;
    bool sendMail = false;
    bool detailsPopup = false;
    bool saveRecord = false;
    int32_t streamType = 2;
    int32_t duration = 20;
};

// The notify switches, as the notify tab's change signal numbers them.
enum AlarmNotify_e { AlarmSound = 0, EmapTwinkle = 1, SendMail = 2, DetailsPopup = 3, SaveRecord = 4 };

// One window record of a split layout; copied whole, never interpreted here.
struct GROUNDWORK_EXPORT tagSplitWndInfo {
    bool bValid = true;
    int32_t nValue[5] = {0, 0, 0, 1, 1};
};

// The split layout of linked video windows: three settings (the third is the
// split count; 0 or less: none stored) and 64 window records.
struct GROUNDWORK_EXPORT tagSplitInfo {
    int32_t nSplit[3] = {0, 0, 0};
    tagSplitWndInfo wnd[64];
};
using SplitInfo_t = tagSplitInfo;

struct GROUNDWORK_EXPORT AlarmLinkVideoChannelInfo {
    QString channelId = QStringLiteral("");
    int32_t preset = -1;
    int32_t streamType = -1;
    bool autoOpenVideo = true;
    bool record = false;
    int32_t duration = 20;
};

struct GROUNDWORK_EXPORT AlarmVideoLinkInfo {
    tagSplitInfo splitInfo;
    bool linkTvWall = false;
    int32_t tvWallLinkTime = 30;
    // Window index to the channel bound to it.
    QMap<int, AlarmLinkVideoChannelInfo> channels;
};

struct GROUNDWORK_EXPORT AlarmOutInfo {
    QString outputId = QStringLiteral("");
    bool autoOpen = true;
    int32_t duration = 20;
};

struct GROUNDWORK_EXPORT AlarmDoorInfo {
    QString doorId = QStringLiteral("");
    // true "Always Open", false "Always Close".
    bool alwaysOpen = false;
};

// One day's arming periods: (first second, last second), 0 to 86399.
using AlarmDefenceTime_t = QList<QPair<int, int>>;

// One scheme: whether the alarm of a source and type is armed, when, and
// what it sets off.
struct GROUNDWORK_EXPORT AlarmInfo {
    AlarmInfo();

    bool enable = false;
    bool attachPicture = true;
    AlarmNotify notify;
    AlarmVideoLinkInfo videoLink;
    QList<AlarmOutInfo> alarmOuts;
    std::list<AlarmDoorInfo> doors;
    // Index 0 Sunday to 6 Saturday; each day (0, 86399) by default.
    AlarmDefenceTime_t defenceTime[7];
};

Q_DECLARE_METATYPE(AlarmEvent)
Q_DECLARE_METATYPE(AlarmEventHandleInfo)
Q_DECLARE_METATYPE(AlarmNotify_e)
Q_DECLARE_METATYPE(tagSplitInfo)
