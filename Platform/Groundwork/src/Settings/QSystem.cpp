#include "Groundwork/QSystem.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QTemporaryFile>
#include <QTextCodec>

#include <atomic>

#include "Common/SaveWhole.h"
#include "Groundwork/DamagedFile.h"
#include "Groundwork/FolderPath.h"
#include "Groundwork/Testing.h"
#include "KWDXLogic/KWDXLogic.h"
#include "Keystone/QueltSdk.h"
#include "PageSettings.h"
#include "SecretBox.h"
#include "SettingsSnapshot.h"
#include "kbl/DPrintLog.h"

namespace {

const char kLogFile[] = "Groundwork/QSystem";

void LogLine(int level, const char* func, const QString& text) {
    kbl::DPrintLog::instance()->Log(kLogFile, 0, func, "", level, "%s", text.toUtf8().constData());
}

QVector<tagLanguageInfo> BuiltInLanguages() {
    // Position in the list is the language id (1-based); 2 is Chinese.
    return {{QStringLiteral("English"), QStringLiteral("English"), true},
            {QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87"), QStringLiteral("Chinese"), true}};
}

// Secrets go to the file only enciphered; when that cannot be done the
// secret is not kept at all, never in clear. Its name is logged, never it.
void WriteSecret(QSettings& ini, const char* key, const QString& secret) {
    QString sealed;
    if (Groundwork::SecretBox::Seal(QGetUserConfDirPath(), secret, sealed)) {
        ini.setValue(QLatin1String(key), sealed);
        return;
    }
    ini.remove(QLatin1String(key));
    LogLine(6, "WriteNorConfig", QStringLiteral("%1 cannot be enciphered; it is not stored").arg(key));
}

// A secret missing from the file keeps its default, and so does one that
// cannot be read (another installation's key, tampered): its key is noted so
// the user can be asked to enter it again.
void ReadSecret(QSettings& ini, const char* key, QString& secret, QStringList& unreadable) {
    if (!ini.contains(QLatin1String(key))) return;
    QString opened;
    if (Groundwork::SecretBox::Open(QGetUserConfDirPath(), ini.value(QLatin1String(key)).toString(),
                                    opened)) {
        secret = opened;
        return;
    }
    unreadable.append(QLatin1String(key));
    LogLine(5, "LoadConfing", QStringLiteral("the stored %1 cannot be read; its default is in use").arg(key));
}

// The visitors of the groups below: each member is visited with its key.
struct Writer {
    QSettings& ini;
    template <typename T>
    void operator()(const char* key, const T& value) const {
        ini.setValue(QLatin1String(key), value);
    }
    void Secret(const char* key, const QString& value) const { WriteSecret(ini, key, value); }
};

// Where the reading under way (LoadConfing) notes the secrets it cannot open.
QStringList* g_unreadableSecrets = nullptr;

// A key missing from the file keeps the member's value.
struct Reader {
    QSettings& ini;
    template <typename T>
    void operator()(const char* key, T& value) const {
        value = ini.value(QLatin1String(key), value).template value<T>();
    }
    void Secret(const char* key, QString& value) const {
        QStringList ignored;
        ReadSecret(ini, key, value, g_unreadableSecrets ? *g_unreadableSecrets : ignored);
    }
};

template <typename Store, typename Visit>
void Normal(Store& s, Visit&& v) {
    v("AutoStart", s.m_bAutoStart);
    v("AutoCheckTime", s.m_bAutoCheckTime);
    v("AutoCheckTimeOfDay", s.m_strAutoCheckTime);
    v("LanguageId", s.m_nLanguageId);
    v("DefaultLanguageId", s.m_nDefaultLanguageId);
    v("LogSaveDays", s.m_nLogSaveDays);
    v("DateFormat", s.m_strDateFormat);
    v("TimeFormat", s.m_nTimeFormat);
    v("NetAbility", s.m_nNetAbility);
    v("Skin", s.m_strSkin);
    v("ExperiencePlan", s.m_nExperiencePlan);
    v("MaximizeMode", s.m_nMaximizeMode);
    v("ShowFloatWindow", s.m_bShowFloatWindow);
    v("InitialPage", s.m_nInitialPage);
    v("CloseAction", s.m_nCloseAction);
    v("CloseDontRemind", s.m_bCloseDontRemind);
    v("DefaultStreamType", s.m_nDefaultStreamType);
    v("InstantReplaySeconds", s.m_nInstantReplaySeconds);
    v("LocalRecordSeconds", s.m_nLocalRecordSeconds);
    v("DevTreeType", s.m_nDevTreeType);
    v("DecodeType", s.m_nDecodeType);
    v("ShowIVSRule", s.m_bShowIVSRule);
    v("ResumeLastPreview", s.m_bResumeLastPreview);
    v("SaveDevTreeSelection", s.m_bSaveDevTreeSelection);
    v("TVWallMode", s.m_nTVWallMode);
    v("TVWallStream", s.m_nTVWallStream);
    v("ShowDevChnlNumber", s.m_bShowDevChnlNumber);
    v("AutoLoginDevice", s.m_nAutoLoginDevice);
    v("AutoFillUserKey", s.m_bAutoFillUserKey);
    v("DevLoginUser", s.m_strDevLoginUser);
    v.Secret("DevLoginKey", s.m_strDevLoginKey);
    v("LocalRecorderUser", s.m_strLocalRecorderUser);
    v.Secret("LocalRecorderKey", s.m_strLocalRecorderKey);
    v.Secret("LanguagePackageKey", s.m_strLanguagePackageKey);
    v("TimingClear", s.m_bTimingClear);
    v("PicSaveDays", s.m_nPicSaveDays);
    v("CirculateClear", s.m_bCirculateClear);
    v("CirculateClearPercent", s.m_nCirculateClearPercent);
}

template <typename Store, typename Visit>
void Folders(Store& s, Visit&& v) {
    for (int i = 0; i < QSystemData::kSettingCount; ++i)
        v(QStringLiteral("Setting%1").arg(i).toLatin1().constData(), s.m_strSetting[i]);
}

template <typename Store, typename Visit>
void ServerInfo(Store& s, Visit&& v) {
    v("AutoRegister", s.m_bAutoRegister);
    v("AutoRegisterPort", s.m_nAutoRegisterPort);
    v("AutoRegisterServerIp", s.m_strAutoRegisterServerIp);
}

template <typename Store, typename Visit>
void Languages(Store& s, Visit&& v) {
    for (auto& lang : s.m_vecLanguage)
        v((lang.strPackageName + QStringLiteral("Installed")).toLatin1().constData(), lang.bInstalled);
}

template <typename Members>
void InGroup(QSettings& ini, const char* group, Members members) {
    ini.beginGroup(QLatin1String(group));
    members();
    ini.endGroup();
}

// One part of the file: how it is written, read and compared.
struct GroupIo {
    unsigned bit;
    const char* name;
    void (*write)(QSettings&, const QSystemData&);
    void (*read)(QSettings&, QSystemData&);
    QVariantList (*values)(const QSystemData&);
};

template <typename Store>
QVariantList Values(Store& s, void (*visit)(Store&, const Groundwork::ValueCollector&)) {
    QVariantList values;
    visit(s, Groundwork::ValueCollector{values});
    return values;
}

// The enabled modules: written by an installer or by hand, read by the store
// and never changed by it, so no caller asks for this group. It is written
// only when the file is written anew after damage, which would lose it.
constexpr unsigned kModulesGroup = 64;

void WriteModules(QSettings& ini, const QSystemData& s) {
    InGroup(ini, "Modules", [&] {
        ini.setValue(QStringLiteral("EnableModules"), QStringList(s.m_vecEnableModules.toList()));
    });
}

void ReadModules(QSettings& ini, QSystemData& s) {
    InGroup(ini, "Modules", [&] {
        if (ini.contains(QStringLiteral("EnableModules")))
            s.m_vecEnableModules = ini.value(QStringLiteral("EnableModules")).toStringList().toVector();
    });
}

const GroupIo kGroups[] = {
    {QSystem::NorConfig, "WriteNorConfig",
     [](QSettings& ini, const QSystemData& s) {
         InGroup(ini, "Normal", [&] { Normal(s, Writer{ini}); });
         Groundwork::WriteAttendanceAndBase(ini, s);
     },
     [](QSettings& ini, QSystemData& s) {
         InGroup(ini, "Normal", [&] { Normal(s, Reader{ini}); });
         Groundwork::ReadAttendanceAndBase(ini, s);
     },
     [](const QSystemData& s) {
         return Values<const QSystemData>(s, Normal) + Groundwork::AttendanceAndBaseValues(s);
     }},
    {QSystem::FileConfig, "WriteFileConfig",
     [](QSettings& ini, const QSystemData& s) {
         InGroup(ini, "File", [&] { Folders(s, Writer{ini}); });
         Groundwork::WriteBackup(ini, s);
     },
     [](QSettings& ini, QSystemData& s) {
         InGroup(ini, "File", [&] { Folders(s, Reader{ini}); });
         Groundwork::ReadBackup(ini, s);
     },
     [](const QSystemData& s) {
         return Values<const QSystemData>(s, Folders) + Groundwork::BackupValues(s);
     }},
    {QSystem::AlarmConfig, "WriteAlarmConfig", Groundwork::WriteAlarm, Groundwork::ReadAlarm,
     Groundwork::AlarmValues},
    {QSystem::ServerInfoConfig, "WriteServerInfoConfig",
     [](QSettings& ini, const QSystemData& s) {
         InGroup(ini, "ServerInfo", [&] { ServerInfo(s, Writer{ini}); });
     },
     [](QSettings& ini, QSystemData& s) { InGroup(ini, "ServerInfo", [&] { ServerInfo(s, Reader{ini}); }); },
     [](const QSystemData& s) { return Values<const QSystemData>(s, ServerInfo); }},
    {QSystem::VIConfig, "WriteVIConfigInfo", Groundwork::WriteIntercom, Groundwork::ReadIntercom,
     Groundwork::IntercomValues},
    {QSystem::LanguageConfig, "ImportLangChangeDB",
     [](QSettings& ini, const QSystemData& s) {
         InGroup(ini, "Language", [&] { Languages(s, Writer{ini}); });
     },
     [](QSettings& ini, QSystemData& s) { InGroup(ini, "Language", [&] { Languages(s, Reader{ini}); }); },
     [](const QSystemData& s) { return Values<const QSystemData>(s, Languages); }},
    {kModulesGroup, "WriteConfigs", WriteModules, ReadModules,
     [](const QSystemData& s) { return QVariantList{QStringList(s.m_vecEnableModules.toList())}; }},
};

// The name a log line gives a write: its single group's operation, or the
// combined write.
const char* WriteName(unsigned groups) {
    for (const GroupIo& group : kGroups)
        if (groups == group.bit) return group.name;
    return "WriteConfigs";
}

std::atomic<int> g_failStep{0};

// Counts a step of the write under way; true when the test seam makes it fail.
bool StepFails(int& step) {
    ++step;
    const int failing = g_failStep.load();
    if (failing == 0 || failing != step) return false;
    g_failStep.store(0);
    return true;
}

// Why a settings file's bytes are no clean settings file; empty when they
// are one. The store writes only whole lines of printable text, so a cut, a
// stray byte or a line that is neither a group, a key nor a comment tells
// of damage.
QString Damage(const QByteArray& bytes) {
    if (bytes.isEmpty()) return QStringLiteral("it is empty");
    QTextCodec::ConverterState state;
    QTextCodec::codecForName("UTF-8")->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return QStringLiteral("it holds bytes that are no text");
    for (const char c : bytes)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\r' && c != '\n') || c == 0x7f)
            return QStringLiteral("it holds bytes that are no text");
    if (!bytes.endsWith('\n')) return QStringLiteral("it ends in the middle of a line");
    const QList<QByteArray> lines = bytes.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(';') || line.startsWith('#') || line.contains('=')) continue;
        if (line.startsWith('[') && line.endsWith(']')) continue;
        return QStringLiteral("line %1 is no setting").arg(i + 1);
    }
    return QString();
}

// A scratch copy of the settings file, for QSettings to read or change:
// QSettings works on files, and the real file must be neither touched by a
// write that may still fail nor read through QSettings' cache, which would
// not see a file replaced in the same instant.
class Scratch {
public:
    bool Make(const QByteArray& bytes) {
        if (!m_file.open() || m_file.write(bytes) != bytes.size() || !m_file.flush()) return false;
        m_file.close();
        return true;
    }
    QString Path() const { return m_file.fileName(); }
    bool Take(QByteArray& bytes) const {
        QFile file(Path());
        if (!file.open(QIODevice::ReadOnly)) return false;
        bytes = file.readAll();
        return true;
    }

private:
    QTemporaryFile m_file;
};

// false when the file exists and cannot be read.
bool ReadFile(const QString& path, QByteArray& bytes, bool& exists) {
    QFile file(path);
    exists = file.exists();
    if (!exists) return true;
    if (!file.open(QIODevice::ReadOnly)) return false;
    bytes = file.readAll();
    return true;
}

Groundwork::Saved ReplaceFile(const QString& path, const QByteArray& bytes, int& step, QString& why) {
    if (StepFails(step)) {
        why = QStringLiteral("the test seam refused it");
        return Groundwork::Saved::No;
    }
    return Groundwork::Save(path, bytes, why);
}

}  // namespace

namespace Groundwork {

namespace {
QMutex g_snapshotMutex;
QString g_pictureFolder;
PictureRules g_pictureRules;
}  // namespace

QString PictureFolderSnapshot() {
    QMutexLocker lock(&g_snapshotMutex);
    return g_pictureFolder.isEmpty() ? QStringLiteral("UserData/Capture") : g_pictureFolder;
}

void SetPictureFolderSnapshot(const QString& folder) {
    QMutexLocker lock(&g_snapshotMutex);
    // The application folder as the settings were first read: the folders
    // the settings name inside it were made of that path.
    static const QString base = QDir::current().absolutePath();
    const QString clean = QDir::cleanPath(folder);
    for (const QString& app : {base, QDir::current().absolutePath()}) {
        if (clean == app || !clean.startsWith(app + QLatin1Char('/'))) continue;
        g_pictureFolder = clean.mid(app.size() + 1);
        return;
    }
    // The default folder of an application folder that has moved since the
    // settings were saved is the default folder here.
    const bool movedDefault = QDir::isAbsolutePath(clean) && !QFileInfo::exists(clean) &&
                              clean.endsWith(QStringLiteral("/UserData/Capture"));
    g_pictureFolder = movedDefault ? QString() : folder;
}

PictureRules PictureRulesSnapshot() {
    QMutexLocker lock(&g_snapshotMutex);
    return g_pictureRules;
}

void SetPictureRulesSnapshot(const PictureRules& rules) {
    QMutexLocker lock(&g_snapshotMutex);
    g_pictureRules = rules;
}

namespace {
void SetPictureRulesFrom(const QSystemData& s) {
    SetPictureRulesSnapshot(
        {s.m_bCirculateClear, s.m_nCirculateClearPercent, s.m_bTimingClear, s.m_nPicSaveDays});
}
}  // namespace

namespace Testing {

void FailSettingsWriteStep(int step) { g_failStep.store(step); }

}  // namespace Testing

}  // namespace Groundwork

QSystem::QSystem() { m_vecLanguage = BuiltInLanguages(); }

QSystem* QSystem::GetInstance() {
    static QSystem* instance = [] {
        auto* store = new QSystem;
        store->LoadConfing();
        return store;
    }();
    return instance;
}

QString QSystem::ConfigFilePath() { return QGetUserConfDirPath() + QStringLiteral("/System.ini"); }

bool QSystem::WriteConfigs(unsigned groups) {
    const char* func = WriteName(groups);
    unsigned changed = 0;
    for (const GroupIo& group : kGroups)
        if ((groups & group.bit) && group.values(*this) != m_stored.value(group.bit)) changed |= group.bit;
    if (changed == 0) return true;

    const QString path = ConfigFilePath();
    QByteArray bytes;
    bool exists = false;
    if (!ReadFile(path, bytes, exists)) {
        LogLine(6, func, QStringLiteral("%1 cannot be read, so it is not written").arg(path));
        return false;
    }
    const QString damage = exists ? Damage(bytes) : QString();
    if (!damage.isEmpty()) {
        // What the file still held is gone with the damage: the new file
        // takes every group as the members hold it.
        Groundwork::KeepDamagedFile(path, Groundwork::KeepDamaged::Copy, damage,
                                    QCoreApplication::translate("Groundwork", "It is written anew."));
        bytes.clear();
        for (const GroupIo& group : kGroups) changed |= group.bit;
    }

    int step = 0;
    Scratch scratch;
    if (!scratch.Make(bytes)) {
        LogLine(6, func, QStringLiteral("no scratch file for %1").arg(path));
        return false;
    }
    {
        QSettings ini(scratch.Path(), QSettings::IniFormat);
        for (const GroupIo& group : kGroups) {
            if (!(changed & group.bit)) continue;
            if (StepFails(step)) {
                LogLine(6, func,
                        QStringLiteral("writing %1 failed at its group %2").arg(path).arg(group.bit));
                return false;
            }
            group.write(ini, *this);
        }
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            LogLine(6, func, QStringLiteral("writing %1 failed").arg(path));
            return false;
        }
    }
    QString why = QStringLiteral("its scratch copy cannot be read");
    const Groundwork::Saved saved =
        scratch.Take(bytes) ? ReplaceFile(path, bytes, step, why) : Groundwork::Saved::No;
    if (saved == Groundwork::Saved::No) {
        LogLine(6, func, QStringLiteral("writing %1 failed (%2); it is left as it was").arg(path, why));
        return false;
    }
    // In place, the next start reads it: saved, which the user is told, with
    // what a power cut may still undo.
    if (saved == Groundwork::Saved::NotYetSafe)
        Groundwork::TellNotYetSafe(QCoreApplication::translate("Groundwork", "the settings"), path, why);
    for (const GroupIo& group : kGroups)
        if (changed & group.bit) m_stored.insert(group.bit, group.values(*this));
    if (changed & FileConfig) Groundwork::SetPictureFolderSnapshot(m_strSetting[12]);
    if (changed & NorConfig) Groundwork::SetPictureRulesFrom(*this);
    return true;
}

void QSystem::LoadConfing() {
    static_cast<QSystemData&>(*this) = QSystemData();
    m_unreadableSecrets.clear();
    m_vecLanguage = BuiltInLanguages();
    const QString path = ConfigFilePath();
    QByteArray bytes;
    bool exists = false;
    QString damage = ReadFile(path, bytes, exists) ? QString() : QStringLiteral("it cannot be opened");
    if (exists && damage.isEmpty()) damage = Damage(bytes);
    if (!damage.isEmpty()) {
        // Taken away, so that neither this run nor the next reads it again;
        // the copy keeps what it held for whoever can mend it.
        Groundwork::KeepDamagedFile(
            path, Groundwork::KeepDamaged::Move, damage,
            QCoreApplication::translate("Groundwork", "The default settings are in use."));
        bytes.clear();
    }
    Scratch scratch;
    if (!scratch.Make(bytes)) LogLine(5, "LoadConfing", QStringLiteral("no scratch file; defaults in use"));
    QSettings ini(scratch.Path(), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        LogLine(5, "LoadConfing", QStringLiteral("%1 is unreadable; defaults in use").arg(path));

    // The secrets this reading cannot open are noted for the user.
    g_unreadableSecrets = &m_unreadableSecrets;
    for (const GroupIo& group : kGroups) group.read(ini, *this);
    g_unreadableSecrets = nullptr;
    Groundwork::DefaultFolders(*this);
    Groundwork::SetPictureFolderSnapshot(m_strSetting[12]);
    Groundwork::SetPictureRulesFrom(*this);

    m_stored.clear();
    for (const GroupIo& group : kGroups) m_stored.insert(group.bit, group.values(*this));
    m_strSkinDir = m_strSkin;
    language = m_nLanguageId == 2 ? QStringLiteral("zh_cn") : QStringLiteral("en");
}

int QSystem::getLanguageIDByName(const QString& name) const {
    for (int i = 0; i < m_vecLanguage.size(); ++i)
        if (m_vecLanguage[i].strName == name) return i + 1;
    return m_nLanguageId;
}

QString QSystem::getLanguageNameByID(int id) const {
    if (id < 1 || id > m_vecLanguage.size()) return QString();
    return m_vecLanguage[id - 1].strName;
}

void QSystem::ImportLangChangeDB(int pos1) {
    if (pos1 < 1 || pos1 > m_vecLanguage.size()) {
        LogLine(5, "ImportLangChangeDB", QStringLiteral("no language at position %1").arg(pos1));
        return;
    }
    tagLanguageInfo& lang = m_vecLanguage[pos1 - 1];
    lang.bInstalled = true;
    WriteConfigs(LanguageConfig);
}

void QSystem::SetDeviceTimeAsLocalPCTime() {
    KWDXLogic::IDeviceManager* devices = KWDXLogic::GetDeviceManager();
    Quelt::IXSDKDevConfigEx* sdk = Quelt::GetQUELTEntity()->GetXSDKDevConfigEx();
    std::vector<int64_t> ids;
    devices->GetAllDeviceId(ids);
    const QByteArray now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8();
    for (int64_t id : ids) {
        KWDXLogic::tagOrgDevice device;
        if (devices->GetOrgDevice(id, device) != 0) continue;
        Quelt::DevLogin_Info login;
        login.nDeviceId = id;
        login.strIp = device.strIp.c_str();
        login.nPort = device.nPort;
        login.strUser = device.strUser.c_str();
        login.strPassword = device.strPassword.c_str();
        auto* request = Quelt::ConfigExFactory<Quelt::DevConfigEx_Operator_SetCurrentTime>(login, false);
        request->currentTime = now.constData();
        if (sdk->SendOperatorEx(request) < 0)
            LogLine(5, "SetDeviceTimeAsLocalPCTime", QStringLiteral("device %1 refused the time").arg(id));
        request->Release();
    }
}
