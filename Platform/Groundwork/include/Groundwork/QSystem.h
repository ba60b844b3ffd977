#pragma once
// The client settings store. Pages read and assign the members directly on
// the GUI thread; the Write* operations persist them to
// "Conf/User/System.ini" below the application folder. Secrets (the default
// device login key) are kept there only enciphered.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

#include "Groundwork_export.h"

struct tagLanguageInfo {
    QString strName;         // display name
    QString strPackageName;  // the key that a language package's file name carries
    bool bInstalled = false;
};

// The settings values. A plain copyable record, so a caller can keep a copy
// and put it back (the settings dialog does so when a save pass fails).
struct GROUNDWORK_EXPORT QSystemData {
    static constexpr int kSettingCount = 18;

    // Basic settings.
    bool m_bAutoStart = false;
    bool m_bAutoCheckTime = false;
    QString m_strAutoCheckTime = QStringLiteral("08:00:00");
    int m_nLanguageId = 1;
    int m_nDefaultLanguageId = 1;
    QVector<tagLanguageInfo> m_vecLanguage;
    int m_nLogSaveDays = 30;
    QString m_strDateFormat = QStringLiteral("yyyy/MM/dd");
    int m_nTimeFormat = 0;
    int m_nNetAbility = 5;
    QString m_strSkin = QStringLiteral("DustyBlue");
    int m_nExperiencePlan = 0;
    int m_nMaximizeMode = 1;
    bool m_bShowFloatWindow = false;
    int m_nInitialPage = 0;
    int m_nCloseAction = 1;
    int m_bCloseDontRemind = 1;

    // Monitor settings.
    int m_nDefaultStreamType = 0;
    int m_nInstantReplaySeconds = 300;
    int m_nLocalRecordSeconds = 1800;
    int m_nDevTreeType = 0;
    int m_nDecodeType = 0;
    bool m_bShowIVSRule = true;
    bool m_bResumeLastPreview = false;
    bool m_bSaveDevTreeSelection = false;
    int m_nTVWallMode = 0;
    int m_nTVWallStream = 0;

    // Device settings.
    bool m_bShowDevChnlNumber = false;
    int m_nAutoLoginDevice = 1;
    bool m_bAutoFillUserKey = false;
    QString m_strDevLoginUser;
    QString m_strDevLoginKey;
    // The built-in login of the local recorder service (for its shutdown
    // request) and the password of language packages: settings with the
    // built-in values as defaults, kept enciphered in the file.
    QString m_strLocalRecorderUser = QStringLiteral("admin");
    QString m_strLocalRecorderKey = QStringLiteral("vexor");
    QString m_strLanguagePackageKey = QStringLiteral("qwykop41957163");
    bool m_bAutoRegister = false;
    int m_nAutoRegisterPort = 9500;
    QString m_strAutoRegisterServerIp;

    // Alarm centre switches: no new events in the real-time list; no linked
    // video pop-ups.
    bool m_bAlarmStopRefresh = false;
    bool m_bAlarmDisableLinkVideo = false;
    // The alarm centre's live view: its split (1, 4 or 9 windows).
    int m_nAlarmCenterSplit = 4;
    // The format of captured pictures, handed to the capture service.
    int pictureFormat = 0;

    // Storage folders (entry 12 pictures, 14 records, 15 to 17 further
    // picture kinds) and hot keys (entries 0 to 10).
    QString m_strSetting[kSettingCount];

    // Attendance data clean-up.
    bool m_bTimingClear = false;
    int m_nPicSaveDays = 30;
    bool m_bCirculateClear = false;
    int m_nCirculateClearPercent = 5;

    // Attendance extraction and retention (the data-management page).
    bool m_bTimeExtract = false;
    bool m_bTimeExtractACS = false;
    bool m_bExtractPicture = false;
    int m_nExtractPeriod = 0;      // 0 every day, 1 every week
    int m_nExtractWeekDay = 0;     // 0 Sunday to 6 Saturday
    QStringList m_lstExtractTime;  // "hh:00" texts
    bool m_bAutoExtraction = false;
    int m_nDataSaveDays = 62;
    int m_nResetTemperCount = 0;
    int m_nSavePicVideoMode = 0;

    // Attendance summary reports (the attendance report page). Hours and
    // dates are texts as the page shows them, or "select time" / "select date".
    bool m_bAttTripartiteSync = false;
    int m_nAttReportTimeFormat = 0;
    bool m_bAttSummarySend = false;
    int m_nAttSummaryMonth = 1;
    QString m_strAttReportTypes1;
    int m_nAttPeriod1 = 0;
    QString m_strAttMonthDate1 = QStringLiteral("select date");
    QString m_strAttMonthTime1 = QStringLiteral("select time");
    int m_nAttWeekDay1 = 0;
    QString m_strAttWeekTime1 = QStringLiteral("select time");
    QString m_strAttDayTime1 = QStringLiteral("select time");
    QString m_strAttReportTypes2;
    int m_nAttPeriod2 = 0;
    QString m_strAttMonthDate2 = QStringLiteral("select date");
    QString m_strAttMonthTime2 = QStringLiteral("select time");
    int m_nAttWeekDay2 = 0;
    QString m_strAttWeekTime2 = QStringLiteral("select time");
    QString m_strAttDayTime2 = QStringLiteral("select time");

    // Alarm sounds: one file per sound slot, or one for every event. Files
    // inside the sound folder are kept relative to it.
    static constexpr int kAlarmSoundCount = 159;
    bool m_bAlarmSoundLoop = false;
    bool m_bGlobalAlarmSound = false;
    QString m_strGlobalAlarmSound;
    QString m_strAlarmSound[kAlarmSoundCount];

    // Backups of all data and of the platform configuration alone. Periods:
    // 0 every day, 1 every week, 2 every month; weekdays 0 Sunday to 6.
    bool m_bAutoBackup = false;
    QString m_strBackupPath;  // empty until loaded: then <UserData>/Backup
    int m_nBackupPeriod = 0;
    int m_nBackupWeekDay = 0;
    QString m_strBackupMonthDay = QStringLiteral("1");
    QString m_strBackupTime = QStringLiteral("08:00:00");
    int m_nBackupFileNum = 10;
    bool m_bAutoBackupPlatConfig = false;
    QString m_strPlatConfigBackupPath;  // empty until loaded: then <UserData>/BackupPlatConfig
    int m_nPlatConfigBackupPeriod = 0;
    int m_nPlatConfigBackupWeekDay = 0;
    QString m_strPlatConfigBackupMonthDay = QStringLiteral("1");
    QString m_strPlatConfigBackupTime = QStringLiteral("08:00:00");
    int m_nPlatConfigBackupFileNum = 10;

    // Window and video defaults of the base page.
    int m_nVideoScale = 0;          // 0 original, 1 expanding
    int m_nAudioEnhanceLevel = -1;  // -1 off, 0 to 4

    // Face attributes shown.
    bool m_bFaceAttrAge = true;
    bool m_bFaceAttrGender = true;
    bool m_bFaceAttrExpression = true;
    bool m_bFaceAttrGlasses = true;
    bool m_bFaceAttrMask = true;
    bool m_bFaceAttrBeard = true;

    // Video intercom: the PC's SIP server port and the community's levels.
    int m_nSipServerPort = 5080;
    bool m_bOrgBuilding = false;
    bool m_bOrgUnit = false;

    // The client's enabled modules ("Attendance", "AccessControl", "Visitor",
    // "LedDisplay", ...), group "Modules", key "EnableModules" of the file.
    QVector<QString> m_vecEnableModules = {QStringLiteral("Attendance")};

    // Restart flags: in memory only, raised by the pages' saves.
    bool m_bLanguageChanged = false;
    bool m_bSkinChanged = false;
    bool m_bOrganizationChanged = false;
    bool m_bAutoLoginChanged = false;
    bool m_bLogSaveDaysChanged = false;
    bool m_bDevTreeChanged = false;
    bool m_bSipPortChanged = false;
    bool m_bServerIpChanged = false;

    // In effect for this run, set when the store is loaded: the skin and the
    // language code ("zh_cn" for language 2, else "en").
    QString m_strSkinDir;
    QString language;
};

class GROUNDWORK_EXPORT QSystem : public QSystemData {
public:
    // The one store, read from disk on first use.
    static QSystem* GetInstance();

    // The parts of the file that the Write* operations persist.
    enum ConfigGroup : unsigned {
        NorConfig = 1,         // general, attendance and base settings
        FileConfig = 2,        // storage folders and backups
        AlarmConfig = 4,       // alarm centre switches and alarm sounds
        ServerInfoConfig = 8,  // auto-register service
        VIConfig = 16,         // video intercom
        LanguageConfig = 32,   // installed language packages
    };
    // Persists the groups (ConfigGroup bits) together: the file is replaced
    // by a complete new one, written beside it and renamed over it, or left
    // as it was. Groups whose members still hold what the file holds are not
    // written; when none changed the file is not touched at all. false (with
    // a log line) when the file could not be written; the members keep their
    // values either way. A new file in place whose folder could not be
    // synced is saved (true), and the user is told that a power cut may
    // still take it back.
    bool WriteConfigs(unsigned groups);
    // Each persists its group as WriteConfigs does.
    bool WriteNorConfig() { return WriteConfigs(NorConfig); }
    bool WriteFileConfig() { return WriteConfigs(FileConfig); }
    bool WriteAlarmConfig() { return WriteConfigs(AlarmConfig); }
    // The alarm centre's settings (its group "Alarm").
    bool WriteAlarmCenterConfig() { return WriteAlarmConfig(); }
    bool WriteServerInfoConfig() { return WriteConfigs(ServerInfoConfig); }
    bool WriteVIConfigInfo() { return WriteConfigs(VIConfig); }

    // Reads the store again from disk; members missing there take their
    // defaults. A file that cannot be read cleanly (cut, not a settings file)
    // is kept as a numbered ".bad" copy and taken away, the user is told,
    // and every member takes its default.
    void LoadConfing();

    // The id of the known language with that display name; an unknown name
    // gives the current language id.
    int getLanguageIDByName(const QString& name) const;
    // The display name of a language id; empty for an unknown id.
    QString getLanguageNameByID(int id) const;
    // Marks the language at the 1-based list position as installed and
    // persists that.
    void ImportLangChangeDB(int pos1);
    // Asks every device of the device manager to take the computer's time
    // (platform SDK operator 4); fire-and-forget, refused requests are logged.
    void SetDeviceTimeAsLocalPCTime();

    // The stored form of an alarm sound file: a path inside the sound folder
    // becomes relative to it, any other path stays as it is (separators as
    // "/").
    QString MakeRelativeSoundPath(const QString& path) const;
    // The file a stored sound names: a relative one lies in the sound
    // folder; an absolute or empty one is taken as it is.
    QString SoundFilePath(const QString& stored) const;
    // true when this user cannot write into the folder, or, for a folder that
    // does not exist yet, into its nearest existing parent.
    bool NeedModify(const QString& folder) const;

    // The settings file.
    static QString ConfigFilePath();

    // The setting keys ("DevLoginKey", ...) of the secrets that the last load
    // found but could not read with this installation's key (a file restored
    // from another computer); each holds its built-in default instead.
    QStringList UnreadableSecrets() const { return m_unreadableSecrets; }

private:
    QSystem();

    // What the file held of each group (by ConfigGroup bit) when it was last
    // read or written.
    QHash<unsigned, QVariantList> m_stored;
    QStringList m_unreadableSecrets;
};
