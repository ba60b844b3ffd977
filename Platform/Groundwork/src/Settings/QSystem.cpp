#include "Groundwork/QSystem.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>

#include <memory>

#include "Groundwork/FolderPath.h"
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

// Opens the settings file for writing, its folder made first.
std::unique_ptr<QSettings> OpenForWrite(const char* func) {
    const QString file = QSystem::ConfigFilePath();
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        LogLine(6, func, QStringLiteral("cannot create the folder of %1").arg(file));
        return nullptr;
    }
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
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

bool Finish(QSettings& ini, const char* func) {
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        LogLine(6, func, QStringLiteral("writing %1 failed").arg(ini.fileName()));
        return false;
    }
    return true;
}

}  // namespace

namespace Groundwork {

namespace {
QMutex g_snapshotMutex;
QString g_pictureFolder;
}  // namespace

QString PictureFolderSnapshot() {
    QMutexLocker lock(&g_snapshotMutex);
    return g_pictureFolder.isEmpty() ? QGetAbsolutePath(QStringLiteral("Capture")) : g_pictureFolder;
}

void SetPictureFolderSnapshot(const QString& folder) {
    QMutexLocker lock(&g_snapshotMutex);
    g_pictureFolder = folder;
}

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

bool QSystem::WriteNorConfig() {
    auto ini = OpenForWrite("WriteNorConfig");
    if (!ini) return false;
    ini->beginGroup(QStringLiteral("Normal"));
    ini->setValue(QStringLiteral("AutoStart"), m_bAutoStart);
    ini->setValue(QStringLiteral("AutoCheckTime"), m_bAutoCheckTime);
    ini->setValue(QStringLiteral("AutoCheckTimeOfDay"), m_strAutoCheckTime);
    ini->setValue(QStringLiteral("LanguageId"), m_nLanguageId);
    ini->setValue(QStringLiteral("DefaultLanguageId"), m_nDefaultLanguageId);
    ini->setValue(QStringLiteral("LogSaveDays"), m_nLogSaveDays);
    ini->setValue(QStringLiteral("DateFormat"), m_strDateFormat);
    ini->setValue(QStringLiteral("TimeFormat"), m_nTimeFormat);
    ini->setValue(QStringLiteral("NetAbility"), m_nNetAbility);
    ini->setValue(QStringLiteral("Skin"), m_strSkin);
    ini->setValue(QStringLiteral("ExperiencePlan"), m_nExperiencePlan);
    ini->setValue(QStringLiteral("MaximizeMode"), m_nMaximizeMode);
    ini->setValue(QStringLiteral("ShowFloatWindow"), m_bShowFloatWindow);
    ini->setValue(QStringLiteral("InitialPage"), m_nInitialPage);
    ini->setValue(QStringLiteral("CloseAction"), m_nCloseAction);
    ini->setValue(QStringLiteral("CloseDontRemind"), m_bCloseDontRemind);
    ini->setValue(QStringLiteral("DefaultStreamType"), m_nDefaultStreamType);
    ini->setValue(QStringLiteral("InstantReplaySeconds"), m_nInstantReplaySeconds);
    ini->setValue(QStringLiteral("LocalRecordSeconds"), m_nLocalRecordSeconds);
    ini->setValue(QStringLiteral("DevTreeType"), m_nDevTreeType);
    ini->setValue(QStringLiteral("DecodeType"), m_nDecodeType);
    ini->setValue(QStringLiteral("ShowIVSRule"), m_bShowIVSRule);
    ini->setValue(QStringLiteral("ResumeLastPreview"), m_bResumeLastPreview);
    ini->setValue(QStringLiteral("SaveDevTreeSelection"), m_bSaveDevTreeSelection);
    ini->setValue(QStringLiteral("TVWallMode"), m_nTVWallMode);
    ini->setValue(QStringLiteral("TVWallStream"), m_nTVWallStream);
    ini->setValue(QStringLiteral("ShowDevChnlNumber"), m_bShowDevChnlNumber);
    ini->setValue(QStringLiteral("AutoLoginDevice"), m_nAutoLoginDevice);
    ini->setValue(QStringLiteral("AutoFillUserKey"), m_bAutoFillUserKey);
    ini->setValue(QStringLiteral("DevLoginUser"), m_strDevLoginUser);
    WriteSecret(*ini, "DevLoginKey", m_strDevLoginKey);
    ini->setValue(QStringLiteral("LocalRecorderUser"), m_strLocalRecorderUser);
    WriteSecret(*ini, "LocalRecorderKey", m_strLocalRecorderKey);
    WriteSecret(*ini, "LanguagePackageKey", m_strLanguagePackageKey);
    ini->setValue(QStringLiteral("TimingClear"), m_bTimingClear);
    ini->setValue(QStringLiteral("PicSaveDays"), m_nPicSaveDays);
    ini->setValue(QStringLiteral("CirculateClear"), m_bCirculateClear);
    ini->setValue(QStringLiteral("CirculateClearPercent"), m_nCirculateClearPercent);
    ini->endGroup();
    Groundwork::WriteAttendanceAndBase(*ini, *this);
    return Finish(*ini, "WriteNorConfig");
}

bool QSystem::WriteFileConfig() {
    auto ini = OpenForWrite("WriteFileConfig");
    if (!ini) return false;
    ini->beginGroup(QStringLiteral("File"));
    for (int i = 0; i < kSettingCount; ++i)
        ini->setValue(QStringLiteral("Setting%1").arg(i), m_strSetting[i]);
    ini->endGroup();
    Groundwork::WriteBackup(*ini, *this);
    Groundwork::SetPictureFolderSnapshot(m_strSetting[12]);
    return Finish(*ini, "WriteFileConfig");
}

bool QSystem::WriteAlarmConfig() {
    auto ini = OpenForWrite("WriteAlarmConfig");
    if (!ini) return false;
    Groundwork::WriteAlarm(*ini, *this);
    return Finish(*ini, "WriteAlarmConfig");
}

bool QSystem::WriteServerInfoConfig() {
    auto ini = OpenForWrite("WriteServerInfoConfig");
    if (!ini) return false;
    ini->beginGroup(QStringLiteral("ServerInfo"));
    ini->setValue(QStringLiteral("AutoRegister"), m_bAutoRegister);
    ini->setValue(QStringLiteral("AutoRegisterPort"), m_nAutoRegisterPort);
    ini->setValue(QStringLiteral("AutoRegisterServerIp"), m_strAutoRegisterServerIp);
    ini->endGroup();
    return Finish(*ini, "WriteServerInfoConfig");
}

bool QSystem::WriteVIConfigInfo() {
    auto ini = OpenForWrite("WriteVIConfigInfo");
    if (!ini) return false;
    Groundwork::WriteIntercom(*ini, *this);
    return Finish(*ini, "WriteVIConfigInfo");
}

void QSystem::LoadConfing() {
    static_cast<QSystemData&>(*this) = QSystemData();
    m_unreadableSecrets.clear();
    m_vecLanguage = BuiltInLanguages();
    QSettings ini(ConfigFilePath(), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        LogLine(5, "LoadConfing", QStringLiteral("%1 is unreadable; defaults in use").arg(ini.fileName()));

    ini.beginGroup(QStringLiteral("Normal"));
    auto b = [&ini](const char* key, bool& v) { v = ini.value(QLatin1String(key), v).toBool(); };
    auto n = [&ini](const char* key, int& v) { v = ini.value(QLatin1String(key), v).toInt(); };
    auto s = [&ini](const char* key, QString& v) { v = ini.value(QLatin1String(key), v).toString(); };
    b("AutoStart", m_bAutoStart);
    b("AutoCheckTime", m_bAutoCheckTime);
    s("AutoCheckTimeOfDay", m_strAutoCheckTime);
    n("LanguageId", m_nLanguageId);
    n("DefaultLanguageId", m_nDefaultLanguageId);
    n("LogSaveDays", m_nLogSaveDays);
    s("DateFormat", m_strDateFormat);
    n("TimeFormat", m_nTimeFormat);
    n("NetAbility", m_nNetAbility);
    s("Skin", m_strSkin);
    n("ExperiencePlan", m_nExperiencePlan);
    n("MaximizeMode", m_nMaximizeMode);
    b("ShowFloatWindow", m_bShowFloatWindow);
    n("InitialPage", m_nInitialPage);
    n("CloseAction", m_nCloseAction);
    n("CloseDontRemind", m_bCloseDontRemind);
    n("DefaultStreamType", m_nDefaultStreamType);
    n("InstantReplaySeconds", m_nInstantReplaySeconds);
    n("LocalRecordSeconds", m_nLocalRecordSeconds);
    n("DevTreeType", m_nDevTreeType);
    n("DecodeType", m_nDecodeType);
    b("ShowIVSRule", m_bShowIVSRule);
    b("ResumeLastPreview", m_bResumeLastPreview);
    b("SaveDevTreeSelection", m_bSaveDevTreeSelection);
    n("TVWallMode", m_nTVWallMode);
    n("TVWallStream", m_nTVWallStream);
    b("ShowDevChnlNumber", m_bShowDevChnlNumber);
    n("AutoLoginDevice", m_nAutoLoginDevice);
    b("AutoFillUserKey", m_bAutoFillUserKey);
    s("DevLoginUser", m_strDevLoginUser);
    ReadSecret(ini, "DevLoginKey", m_strDevLoginKey, m_unreadableSecrets);
    s("LocalRecorderUser", m_strLocalRecorderUser);
    ReadSecret(ini, "LocalRecorderKey", m_strLocalRecorderKey, m_unreadableSecrets);
    ReadSecret(ini, "LanguagePackageKey", m_strLanguagePackageKey, m_unreadableSecrets);
    b("TimingClear", m_bTimingClear);
    n("PicSaveDays", m_nPicSaveDays);
    b("CirculateClear", m_bCirculateClear);
    n("CirculateClearPercent", m_nCirculateClearPercent);
    ini.endGroup();
    Groundwork::ReadAttendanceAndBase(ini, *this);
    Groundwork::ReadAlarm(ini, *this);
    Groundwork::ReadBackup(ini, *this);
    Groundwork::ReadIntercom(ini, *this);

    ini.beginGroup(QStringLiteral("File"));
    for (int i = 0; i < kSettingCount; ++i)
        m_strSetting[i] = ini.value(QStringLiteral("Setting%1").arg(i)).toString();
    ini.endGroup();
    Groundwork::DefaultFolders(*this);
    Groundwork::SetPictureFolderSnapshot(m_strSetting[12]);

    ini.beginGroup(QStringLiteral("ServerInfo"));
    b("AutoRegister", m_bAutoRegister);
    n("AutoRegisterPort", m_nAutoRegisterPort);
    s("AutoRegisterServerIp", m_strAutoRegisterServerIp);
    ini.endGroup();

    ini.beginGroup(QStringLiteral("Modules"));
    if (ini.contains(QStringLiteral("EnableModules")))
        m_vecEnableModules = ini.value(QStringLiteral("EnableModules")).toStringList().toVector();
    ini.endGroup();

    ini.beginGroup(QStringLiteral("Language"));
    for (tagLanguageInfo& lang : m_vecLanguage)
        lang.bInstalled =
            ini.value(lang.strPackageName + QStringLiteral("Installed"), lang.bInstalled).toBool();
    ini.endGroup();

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
    auto ini = OpenForWrite("ImportLangChangeDB");
    if (!ini) return;
    ini->setValue(QStringLiteral("Language/") + lang.strPackageName + QStringLiteral("Installed"), true);
    Finish(*ini, "ImportLangChangeDB");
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
