/*
 * Holds a fixed table of alarm types, each with a code, a source-text name and a bit mask of
 * groups, and answers lookups by code or by group. Both lookups go through AlarmCatalogue(), which
 * hands out either the built-in table or the replacement that Testing::SetCatalogue installed, so
 * a replacement changes their answers at once. The replacement is shared state guarded by one
 * mutex; it is held while a list is copied or exchanged, not while callers walk their copy. Names
 * are plain char pointers, so those of a replacement last only until the next SetCatalogue call.
 */
#include "AlarmCatalogue.h"

#include "Groundwork/Testing.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

#include <iterator>

namespace Groundwork {

namespace {

// Bits 0, 1 and 2 together, so the mask is 7. A row with this mask turns up in three group lists;
// a row that leaves out one of them, such as code 5 with kChannelAlarm | kChannelAlarmIPC (mask
// 5), stays out of the kChannelAlarmNVR list.
constexpr uint32_t kVideo = kChannelAlarm | kChannelAlarmNVR | kChannelAlarmIPC;
// Bits 5, 6 and 7, so 32 + 64 + 128 = 224. Faults that do not belong in the kDeviceErrorIPC list
// spell out their two groups instead, as code 29 does with 32 + 64 = 96.
constexpr uint32_t kDevErr = kDeviceError | kDeviceErrorNVR | kDeviceErrorIPC;

// Codes and groups of the client's alarm types. The simulated site raises 1,
// 2, 15, 42, 184, 198, 302, 1080 and 1800.
const AlarmTypeEntry kBuiltIn[] = {
    // Video channels.
    {1, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Motion Detection"), kVideo},
    {3, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Video Loss"), kVideo},
    {4, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Video Tampering"), kVideo},
    {5, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Scene Change"), kChannelAlarm | kChannelAlarmIPC},
    {6, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Local Alarm Input"), kVideo},
    {22, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Audio Anomaly"), kChannelAlarm | kChannelAlarmIPC},
    {23, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Defocus Detection"), kChannelAlarm | kChannelAlarmIPC},
    {11, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Video Blind"), kVideo},
    {30, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Video Abnormal"), kChannelAlarm | kChannelAlarmNVR},
    {31, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Video Signal Recovered"), kChannelAlarm | kChannelAlarmNVR},
    {35, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Thermal Alarm"), kChannelAlarm | kChannelAlarmIPC},
    {37, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Fire Detection"), kChannelAlarm | kChannelAlarmIPC},
    {38, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Smoke Detection"), kChannelAlarm | kChannelAlarmIPC},
    {39, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Temperature Difference"), kChannelAlarm | kChannelAlarmIPC},
    // Intelligent video analysis.
    {302, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Tripwire"), kIVSAlarm},
    {303, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Intrusion"), kIVSAlarm},
    {305, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Abandoned Object"), kIVSAlarm},
    {307, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Missing Object"), kIVSAlarm},
    {309, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Loitering"), kIVSAlarm},
    {311, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Fast Moving"), kIVSAlarm},
    {313, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Parking Detection"), kIVSAlarm},
    {316, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "People Counting"), kIVSAlarm},
    {326, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Crowd Gathering"), kIVSAlarm},
    {577, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Face Detection"), kIVSAlarm},
    {578, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Face Recognition"), kIVSAlarm},
    {579, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Face Recognition Unlock"), kIVSAlarm},
    {665, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Region Entering"), kIVSAlarm},
    {826, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Regional People Counting"), kIVSAlarm},
    {856, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Crowd Density"), kIVSAlarm},
    {893, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Queue Length"), kIVSAlarm},
    {902, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Vehicle Density"), kIVSAlarm},
    {903, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Stay Detection"), kIVSAlarm},
    {916, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Climbing Detection"), kIVSAlarm},
    {969, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Mask And Helmet Detection"), kIVSAlarm},
    {1160, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Stranger Alarm"), kIVSAlarm},
    {1161, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Repeated Appearance"), kIVSAlarm},
    {2001, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Smoking Detection"), kIVSAlarm},
    {2002, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Phone Call Detection"), kIVSAlarm},
    {2005, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Work Clothes Detection"), kIVSAlarm},
    // Traffic cameras.
    {562, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Over Speed"), kAlarmTPCEvent},
    {563, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Wrong Direction"), kAlarmTPCEvent},
    // Alarm inputs.
    {2, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "External Alarm"), kExternalAlarm},
    // Device faults.
    {7, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Disk Full"), kDevErr},
    {8, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Disk Error"), kDevErr},
    {9, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Network Disconnected"), kDevErr},
    {13, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "IP Conflict"), kDevErr},
    {29, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "No Disk"), kDeviceError | kDeviceErrorNVR},
    {32, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Recording Fault"), kDeviceError | kDeviceErrorNVR},
    {33, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Fan Fault"), kDeviceError | kDeviceErrorNVR},
    {104, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Alarm Record Upload"), kDeviceError},
    // Alarm hosts.
    {42, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Power Fault"), kAlarmHostEvent},
    {47, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Emergency Alarm"), kAlarmHostEvent},
    {49, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Arming State"), kAlarmHostEvent | kDefenceEvent},
    {50, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Zone State"), kAlarmHostEvent | kDefenceEvent},
    {52, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Keypad Arming"), kAlarmHostEvent | kDefenceEvent},
    {53, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Remote Arming"), kAlarmHostEvent | kDefenceEvent},
    {54, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Sub-system State"), kAlarmHostEvent | kDefenceEvent},
    {55, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Sensor Fault"), kAlarmHostEvent},
    {1080, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Zone Alarm"), kAlarmHostEvent},
    // Access control: alarms.
    {25, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Chassis Intrusion"), kACSAlarmEvent},
    {26, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Controller Tamper"), kACSAlarmEvent},
    {101, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Door Forced Open"), kACSAlarmEvent},
    {103, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Door Held Open"), kACSAlarmEvent},
    {119, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Duress Unlock"), kACSAlarmEvent},
    {168, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Anti-passback"), kACSAlarmEvent},
    {169, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Illegal Card Swipe Limit"), kACSAlarmEvent},
    {170, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Blacklisted Card"), kACSAlarmEvent},
    {171, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Reader Tamper"), kACSAlarmEvent},
    {172, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Door Lock Tamper"), kACSAlarmEvent},
    {173, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Fire Linkage"), kACSAlarmEvent},
    {174, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Emergency Door Open"), kACSAlarmEvent},
    {175, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Door Bell"), kACSAlarmEvent},
    {176, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Lock Opened Too Long"), kACSAlarmEvent},
    {177, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Interlock Alarm"), kACSAlarmEvent},
    {178, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Controller Offline"), kACSDeveceError},
    {179, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Controller Power Off"), kACSDeveceError},
    {180, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Controller Battery Low"), kACSDeveceError},
    {181, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Reader Offline"), kACSDeveceError},
    {189, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Controller Restarted"), kACSDeveceError},
    {192, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Sub-controller Tamper"), kACSAlarmEvent},
    {203, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Door Open Timeout"), kACSAlarmEvent},
    {204, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Tailgating"), kACSAlarmEvent},
    {205, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Break-in"), kACSAlarmEvent},
    {206, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Lock Jammed"), kACSAlarmEvent},
    {207, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Door Sensor Fault"), kACSAlarmEvent},
    {208, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Exit Button Stuck"), kACSAlarmEvent},
    {209, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Power Failure Unlock"), kACSAlarmEvent},
    {210, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Network Unlock"), kACSAlarmEvent},
    {211, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Remote Lock"), kACSAlarmEvent},
    // Access control: abnormal events.
    {120, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Invalid Card"), kACSAbnormalEvent},
    {123, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Card Expired"), kACSAbnormalEvent},
    {124, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Card Not In Period"), kACSAbnormalEvent},
    {125, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Wrong Password"), kACSAbnormalEvent},
    {128, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Fingerprint Mismatch"), kACSAbnormalEvent},
    {131, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Face Mismatch"), kACSAbnormalEvent},
    {132, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "No Door Right"), kACSAbnormalEvent},
    {133, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Multi-card Unfinished"), kACSAbnormalEvent},
    {161, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "First Card Missing"), kACSAbnormalEvent},
    {162, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Card Lost"), kACSAbnormalEvent},
    {163, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Holiday Refused"), kACSAbnormalEvent},
    {164, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Card Frozen"), kACSAbnormalEvent},
    {166, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Door Locked Down"), kACSAbnormalEvent},
    {167, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Visitor Expired"), kACSAbnormalEvent},
    {183, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Abnormal Temperature"), kACSAbnormalEvent},
    {185, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "No Mask"), kACSAbnormalEvent},
    {186, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "QR Code Invalid"), kACSAbnormalEvent},
    {187, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Health Code Abnormal"), kACSAbnormalEvent},
    // Access control: normal events.
    {15, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Card Swipe"), kACSNormalEvent | kACSNormalEventEx},
    {105, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Valid Card"), kACSNormalEvent | kACSNormalEventEx},
    {107, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Card Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {108, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Password Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {109, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Remote Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {110, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Button Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {111, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Fingerprint Unlock"), kACSNormalEvent},
    {112, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Card And Password Unlock"), kACSNormalEvent},
    {113, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Card And Fingerprint Unlock"),
     kACSNormalEvent | kACSNormalEventEx},
    {114, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Multi-person Unlock"), kACSNormalEvent},
    {115, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Key Unlock"), kACSNormalEvent},
    {116, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Face Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {117, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Face And Card Unlock"), kACSNormalEvent},
    {118, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Call Unlock"), kACSAlarmEvent | kACSNormalEvent},
    {141, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Door Normally Open"), kACSNormalEvent | kACSNormalEventEx},
    {142, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Door Normally Closed"),
     kACSNormalEvent | kACSNormalEventEx},
    {147, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Iris Unlock"), kACSNormalEvent},
    {148, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "QR Code Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {149, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Palm Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {150, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "ID Card Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {151, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Bluetooth Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {152, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Face And Password Unlock"),
     kACSNormalEvent | kACSNormalEventEx},
    {153, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Fingerprint And Password Unlock"),
     kACSNormalEvent | kACSNormalEventEx},
    {154, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Face And Fingerprint Unlock"),
     kACSNormalEvent | kACSNormalEventEx},
    {155, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Visitor Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {156, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Temporary Password Unlock"),
     kACSNormalEvent | kACSNormalEventEx},
    {157, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "App Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {158, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Voice Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {159, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Vein Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {160, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Health Code Unlock"), kACSNormalEvent | kACSNormalEventEx},
    {182, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Exit Button Pressed"), kACSNormalEvent | kACSNormalEventEx},
    {184, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Card Swipe With Temperature"),
     kACSNormalEvent | kACSNormalEventEx},
    {198, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Door Opened"), kACSOpenDoorEvent | kACSNormalEventEx},
    {5001, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Card And Face Unlock"),
     kACSNormalEvent | kACSNormalEventEx},
    {5002, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Card And Iris Unlock"),
     kACSNormalEvent | kACSNormalEventEx},
    {5003, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Face And Iris Unlock"),
     kACSNormalEvent | kACSNormalEventEx},
    {5004, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Password And Iris Unlock"),
     kACSNormalEvent | kACSNormalEventEx},
    {5005, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Card And QR Code Unlock"),
     kACSNormalEvent | kACSNormalEventEx},
    {5006, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Face And QR Code Unlock"),
     kACSNormalEvent | kACSNormalEventEx},
    {5007, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Card And Palm Unlock"),
     kACSNormalEvent | kACSNormalEventEx},
    {5008, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Face And Palm Unlock"),
     kACSNormalEvent | kACSNormalEventEx},
    // Smart locks.
    {639, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Smart Lock Tamper"), kSmartLockAlarmEvent},
    {640, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Smart Lock Offline"), kSmartLockDeveceError},
    {641, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Smart Lock Wrong Password"), kSmartLockAbnormalEvent},
    {642, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Smart Lock Opened"), kSmartLockNormalEvent},
    // Door stations and indoor monitors.
    {1800, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Door Station Tamper"), kGatepostAlarmEvent},
    {1104, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Door Station Emergency"), kGatepostAlarmEvent},
    {1142, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Indoor Monitor Emergency"), kRoomsetAlarmEvent},
    {1143, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Indoor Monitor Zone Alarm"), kRoomsetAlarmEvent},
    {1801, QT_TRANSLATE_NOOP("AlarmSchemeCommon", "Villa Station Tamper"), kVILLAAlarmEvent},
};

// A catalogue a test put in place of the built-in one, with the storage of
// its names.
struct TestCatalogue {
    // Decides which catalogue AlarmCatalogue() returns. SetCatalogue keeps it true exactly when
    // entries holds something, so an active catalogue is not empty.
    bool active = false;
    // The name pointers in these entries point into the byte arrays of names, so the two lists
    // have to be replaced together. Copying this list copies the pointers and not the text behind
    // them.
    QList<AlarmTypeEntry> entries;
    // Owns the UTF-8 text the entries point to, one array per entry at the same index. Changing or
    // removing an array here would leave the matching entry, and any copy of it already handed
    // out, with a pointer to freed memory.
    QList<QByteArray> names;
};

// Guards g_test. It is not recursive, so code that holds it must not call AlarmCatalogue(), nor
// FindAlarmType or AlarmGroupTypes, which call it in turn: the thread would wait for itself.
QMutex g_testMutex;
// Starts inactive, so the built-in table is in force until SetCatalogue is called with at least
// one entry.
TestCatalogue g_test;

// Maps the group names a test writes to their bits; only GroupBits reads it. There is one row for
// each AlarmGroup value, in the order of the enum. A group added to the enum needs a row here too,
// or tests cannot put a type into it. The names must be matched letter for letter, including
// spellings such as "ACSDeveceError".
const struct {
    const char* name;
    uint32_t group;
} kGroupNames[] = {
    {"ChannelAlarm", kChannelAlarm},
    {"ChannelAlarmNVR", kChannelAlarmNVR},
    {"ChannelAlarmIPC", kChannelAlarmIPC},
    {"IVSAlarm", kIVSAlarm},
    {"AlarmTPCEvent", kAlarmTPCEvent},
    {"DeviceError", kDeviceError},
    {"DeviceErrorNVR", kDeviceErrorNVR},
    {"DeviceErrorIPC", kDeviceErrorIPC},
    {"AlarmHostEvent", kAlarmHostEvent},
    {"DefenceEvent", kDefenceEvent},
    {"ACSAlarmEvent", kACSAlarmEvent},
    {"ACSDeveceError", kACSDeveceError},
    {"ACSAbnormalEvent", kACSAbnormalEvent},
    {"ACSNormalEvent", kACSNormalEvent},
    {"ACSNormalEventEx", kACSNormalEventEx},
    {"ACSOpenDoorEvent", kACSOpenDoorEvent},
    {"SmartLockAlarmEvent", kSmartLockAlarmEvent},
    {"SmartLockDeveceError", kSmartLockDeveceError},
    {"SmartLockAbnormalEvent", kSmartLockAbnormalEvent},
    {"SmartLockNormalEvent", kSmartLockNormalEvent},
    {"GatepostAlarmEvent", kGatepostAlarmEvent},
    {"RoomsetAlarmEvent", kRoomsetAlarmEvent},
    {"VILLAAlarmEvent", kVILLAAlarmEvent},
    {"ExternalAlarm", kExternalAlarm},
};

// Turns group names into one mask by comparing every name with every row of kGroupNames. The
// comparison is case-sensitive, and a name without a row adds no bit and raises no error, so a
// misspelt group in a test shows up only as a type absent from that group's list.
uint32_t GroupBits(const QStringList& names) {
    // Stays 0 for an empty list or one with only unknown names. Such a type can still be found by
    // its code, but it appears in no group list.
    uint32_t bits = 0;
    // Bits are joined with OR, so neither the order of the names nor a repeated name matters. For
    // example, "ChannelAlarm" and "ExternalAlarm" give bit 0 and bit 23: 1 + 8388608 = 8388609.
    for (const QString& name : names)
        for (const auto& g : kGroupNames)
            if (name == QLatin1String(g.name)) bits |= g.group;
    return bits;
}

}  // namespace

// Returns the list by value, so a caller can loop over it after the lock is released while
// SetCatalogue exchanges g_test. That protects the list itself but not the text of a replacement's
// names, which is freed with the old g_test; this is why the catalogue must not be exchanged while
// another thread is reading it.
QList<AlarmTypeEntry> AlarmCatalogue() {
    // Held until the return value has been built, so active and entries are read as a matching
    // pair and never halfway through SetCatalogue.
    QMutexLocker lock(&g_testMutex);
    // Cheap, because QList shares its data: the copy only counts one more user until one side is
    // changed.
    if (g_test.active) return g_test.entries;
    // Builds a new list from the whole table on each call, so code that needs many lookups in a
    // row does better to fetch the list once. The names here are string literals and stay valid
    // for the life of the program.
    return QList<AlarmTypeEntry>(std::begin(kBuiltIn), std::end(kBuiltIn));
}

// Searches from the front of the catalogue, so the time grows with its length, and nothing is kept
// between calls. Any int may be asked for; a code without an entry is an ordinary false.
bool FindAlarmType(int code, AlarmTypeEntry& entry) {
    for (const AlarmTypeEntry& e : AlarmCatalogue()) {
        if (e.code != code) continue;
        // The first entry with the code wins. If a test catalogue lists a code twice, the later
        // one cannot be reached here, although AlarmGroupTypes still goes by both.
        entry = e;
        return true;
    }
    // entry has not been touched at this point, so the caller still has whatever it held before
    // and must check the result before using it.
    return false;
}

// Takes a mask rather than a single group: a type is listed when it shares at least one bit with
// it, and once per entry however many bits match. The built-in table gives 562 and 563 for
// kAlarmTPCEvent, and 2, 42, 47 and so on for kAlarmModuleGroups. A mask of 0 gives an empty list.
QList<int> AlarmGroupTypes(uint32_t group) {
    // Filled in catalogue order, which is not numeric order: in the built-in list for
    // kChannelAlarm, 11 comes after 23. Moving a row of the table therefore moves the type in the
    // lists of its groups.
    QList<int> types;
    for (const AlarmTypeEntry& e : AlarmCatalogue())
        if ((e.groups & group) != 0) types.append(e.code);
    return types;
}

namespace Testing {

// Replaces the whole catalogue in one step under the lock; nothing is merged with the built-in
// table or with an earlier replacement.
void SetCatalogue(const QList<CatalogueEntry>& entries) {
    QMutexLocker lock(&g_testMutex);
    // Drops the previous entries and the text of their names together. Name pointers obtained from
    // an earlier replacement are invalid from here on, including those in lists or entries a
    // caller has copied.
    g_test = TestCatalogue();
    // An empty list leaves this false, and both loops below then do nothing, which puts the
    // built-in table back in force.
    g_test.active = !entries.isEmpty();
    // The names are converted and stored first because toUtf8() returns a temporary: a pointer
    // taken straight from it would dangle as soon as the statement ended.
    for (const CatalogueEntry& e : entries) g_test.names.append(e.name.toUtf8());
    // Goes by index because entry i needs names[i], which the loop above filled in the same order.
    // at() gives read access without detaching, so the stored byte arrays stay where they are and
    // the pointers taken from them remain good. Codes are taken over as they come, with no check
    // for duplicates.
    for (int i = 0; i < entries.size(); ++i)
        g_test.entries.append(
            {entries.at(i).code, g_test.names.at(i).constData(), GroupBits(entries.at(i).groups)});
}

}  // namespace Testing

}  // namespace Groundwork
