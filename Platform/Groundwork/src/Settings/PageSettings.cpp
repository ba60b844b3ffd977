/*
 * Moves the attendance, base, alarm, backup and intercom settings between a QSystemData and a
 * QSettings, and lists their current values for comparison. One template per group pairs each key
 * with its member, and the visitor passed in decides whether the member is written, read or
 * collected. The store's const-ness is deduced, so writers and collectors see const members and
 * readers see mutable ones. QSystem loads the groups, keeps the value lists, and later rewrites a
 * group only when its fresh list differs from the kept one.
 */
#include "PageSettings.h"

#include <QStringList>

#include <type_traits>

#include "Groundwork/FolderPath.h"
#include "Groundwork/QSystem.h"

namespace Groundwork {

namespace {

// Writes every visited member under its key.
struct Writer {
    QSettings& ini;
    template <typename T>
    void operator()(const char* key, const T& value) const {
        // The key is relative to the group open at this moment, so the visitor must run inside
        // InGroup: "VideoScale" is stored as Base/VideoScale only while "Base" is open.
        ini.setValue(QLatin1String(key), value);
    }
};

// Reads every visited member; a missing key keeps the member's value.
struct Reader {
    QSettings& ini;
    template <typename T>
    void operator()(const char* key, T& value) const {
        const QVariant stored = ini.value(QLatin1String(key));
        if (!stored.isValid()) return;
        // An INI file gives a one-entry list back as a plain string; toStringList() turns that
        // into a list of one.
        if constexpr (std::is_same_v<T, QStringList>) {
            value = stored.toStringList();
        } else {
            // Only a missing key keeps the default. Text that is present but does not convert
            // gives an empty T, so a word where an int belongs reads as 0.
            value = stored.value<T>();
        }
    }
};

// A pair added here is at once written, read and compared. Renaming a key orphans the value in
// existing files, and the member then loads with its default.
template <typename Store, typename Visit>
void Attendance(Store& s, Visit&& v) {
    v("TimeExtract", s.m_bTimeExtract);
    v("TimeExtractACS", s.m_bTimeExtractACS);
    v("ExtractPicture", s.m_bExtractPicture);
    v("ExtractPeriod", s.m_nExtractPeriod);
    v("ExtractWeekDay", s.m_nExtractWeekDay);
    v("ExtractTime", s.m_lstExtractTime);
    v("AutoExtraction", s.m_bAutoExtraction);
    v("DataSaveDays", s.m_nDataSaveDays);
    v("ResetTemperCount", s.m_nResetTemperCount);
    v("SavePicVideoMode", s.m_nSavePicVideoMode);
    v("TripartiteSync", s.m_bAttTripartiteSync);
    v("ReportTimeFormat", s.m_nAttReportTimeFormat);
    v("SummarySend", s.m_bAttSummarySend);
    v("SummaryMonth", s.m_nAttSummaryMonth);
    // Two report schedules follow, with the same seven keys each, told apart by the suffix 1 or 2.
    v("ReportTypes1", s.m_strAttReportTypes1);
    v("Period1", s.m_nAttPeriod1);
    v("MonthDate1", s.m_strAttMonthDate1);
    v("MonthTime1", s.m_strAttMonthTime1);
    v("WeekDay1", s.m_nAttWeekDay1);
    v("WeekTime1", s.m_strAttWeekTime1);
    v("DayTime1", s.m_strAttDayTime1);
    v("ReportTypes2", s.m_strAttReportTypes2);
    v("Period2", s.m_nAttPeriod2);
    v("MonthDate2", s.m_strAttMonthDate2);
    v("MonthTime2", s.m_strAttMonthTime2);
    v("WeekDay2", s.m_nAttWeekDay2);
    v("WeekTime2", s.m_strAttWeekTime2);
    v("DayTime2", s.m_strAttDayTime2);
}

template <typename Store, typename Visit>
void Base(Store& s, Visit&& v) {
    v("VideoScale", s.m_nVideoScale);
    v("AudioEnhanceLevel", s.m_nAudioEnhanceLevel);
    v("FaceAttrAge", s.m_bFaceAttrAge);
    v("FaceAttrGender", s.m_bFaceAttrGender);
    v("FaceAttrExpression", s.m_bFaceAttrExpression);
    v("FaceAttrGlasses", s.m_bFaceAttrGlasses);
    v("FaceAttrMask", s.m_bFaceAttrMask);
    v("FaceAttrBeard", s.m_bFaceAttrBeard);
}

template <typename Store, typename Visit>
void Alarm(Store& s, Visit&& v) {
    v("StopRefresh", s.m_bAlarmStopRefresh);
    v("DisableLinkVideo", s.m_bAlarmDisableLinkVideo);
    v("AlarmCenterSplit", s.m_nAlarmCenterSplit);
    v("SoundLoop", s.m_bAlarmSoundLoop);
    v("GlobalSound", s.m_bGlobalAlarmSound);
    v("GlobalSoundFile", s.m_strGlobalAlarmSound);
    // The index is part of the key, "Sound0" for the first, so reordering the array would reassign
    // stored sounds. The key's buffer is a temporary that lives only until the call returns; a
    // visitor must not keep the pointer.
    for (int i = 0; i < QSystemData::kAlarmSoundCount; ++i)
        v(QStringLiteral("Sound%1").arg(i).toLatin1().constData(), s.m_strAlarmSound[i]);
}

template <typename Store, typename Visit>
void Backup(Store& s, Visit&& v) {
    v("AutoBackup", s.m_bAutoBackup);
    v("BackupPath", s.m_strBackupPath);
    v("BackupPeriod", s.m_nBackupPeriod);
    v("BackupWeekDay", s.m_nBackupWeekDay);
    v("BackupMonthDay", s.m_strBackupMonthDay);
    v("BackupTime", s.m_strBackupTime);
    v("BackupFileNum", s.m_nBackupFileNum);
    v("AutoBackupPlatConfig", s.m_bAutoBackupPlatConfig);
    v("PlatConfigBackupPath", s.m_strPlatConfigBackupPath);
    v("PlatConfigBackupPeriod", s.m_nPlatConfigBackupPeriod);
    v("PlatConfigBackupWeekDay", s.m_nPlatConfigBackupWeekDay);
    v("PlatConfigBackupMonthDay", s.m_strPlatConfigBackupMonthDay);
    v("PlatConfigBackupTime", s.m_strPlatConfigBackupTime);
    v("PlatConfigBackupFileNum", s.m_nPlatConfigBackupFileNum);
}

template <typename Store, typename Visit>
void Intercom(Store& s, Visit&& v) {
    v("SipServerPort", s.m_nSipServerPort);
    v("OrgBuilding", s.m_bOrgBuilding);
    v("OrgUnit", s.m_bOrgUnit);
}

// The group must be closed before the next one opens; otherwise "Base" opened after "Attendance"
// would put its keys under Attendance/Base.
template <typename Members>
void InGroup(QSettings& ini, const char* group, Members members) {
    ini.beginGroup(QLatin1String(group));
    members();
    ini.endGroup();
}

// The visitor must hold the same QSettings as ini, since the group prefix is set on that object.
// It carries no other state, so one visitor serves both groups.
template <typename Store, typename Visit>
void AttendanceAndBase(QSettings& ini, Store& store, Visit visit) {
    InGroup(ini, "Attendance", [&] { Attendance(store, visit); });
    InGroup(ini, "Base", [&] { Base(store, visit); });
}

}  // namespace

void WriteAttendanceAndBase(QSettings& ini, const QSystemData& store) {
    AttendanceAndBase(ini, store, Writer{ini});
}

void ReadAttendanceAndBase(QSettings& ini, QSystemData& store) { AttendanceAndBase(ini, store, Reader{ini}); }

void WriteAlarm(QSettings& ini, const QSystemData& store) {
    InGroup(ini, "Alarm", [&] { Alarm(store, Writer{ini}); });
}

void ReadAlarm(QSettings& ini, QSystemData& store) {
    InGroup(ini, "Alarm", [&] { Alarm(store, Reader{ini}); });
}

void WriteBackup(QSettings& ini, const QSystemData& store) {
    InGroup(ini, "Backup", [&] { Backup(store, Writer{ini}); });
}

void ReadBackup(QSettings& ini, QSystemData& store) {
    InGroup(ini, "Backup", [&] { Backup(store, Reader{ini}); });
}

void WriteIntercom(QSettings& ini, const QSystemData& store) {
    InGroup(ini, "VIConfig", [&] { Intercom(store, Writer{ini}); });
}

void ReadIntercom(QSettings& ini, QSystemData& store) {
    InGroup(ini, "VIConfig", [&] { Intercom(store, Reader{ini}); });
}

// No QSettings is involved, so the lists carry neither keys nor groups. Values are matched by
// position alone, which works because both sides of a comparison come from this same visiting
// order.
QVariantList AttendanceAndBaseValues(const QSystemData& store) {
    QVariantList values;
    Attendance(store, ValueCollector{values});
    Base(store, ValueCollector{values});
    return values;
}

QVariantList AlarmValues(const QSystemData& store) {
    QVariantList values;
    Alarm(store, ValueCollector{values});
    return values;
}

// QSystem appends this list to the values of the storage folders, so a change in either rewrites
// both groups.
QVariantList BackupValues(const QSystemData& store) {
    QVariantList values;
    Backup(store, ValueCollector{values});
    return values;
}

QVariantList IntercomValues(const QSystemData& store) {
    QVariantList values;
    Intercom(store, ValueCollector{values});
    return values;
}

// LoadConfing calls this after reading and before it records the stored values. The filled-in
// paths therefore count as unchanged and cause no write themselves, but they go into the file once
// something else in their group changes. An empty stored path is treated like a missing one.
void DefaultFolders(QSystemData& store) {
    const struct {
        // Index into m_strSetting, and also the number in the file's key: 12 is "Setting12", the
        // entry QSystem passes on as the picture folder.
        int entry;
        const char* name;
    } folders[] = {{12, "Capture"},
                   {14, "Record"},
                   {15, "FacePictures"},
                   {16, "HumanTraitPictures"},
                   {17, "FaceGather"}};
    for (const auto& f : folders)
        if (store.m_strSetting[f.entry].isEmpty())
            store.m_strSetting[f.entry] = QGetAbsolutePath(QLatin1String(f.name));
    if (store.m_strBackupPath.isEmpty())
        store.m_strBackupPath = QGetUserDataDirPath() + QStringLiteral("Backup");
    if (store.m_strPlatConfigBackupPath.isEmpty())
        store.m_strPlatConfigBackupPath = QGetUserDataDirPath() + QStringLiteral("BackupPlatConfig");
}

}  // namespace Groundwork
