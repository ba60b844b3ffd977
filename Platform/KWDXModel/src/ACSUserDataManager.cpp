/*
 * Answers lookups over two sets of data: persons copied once from the simulated site, and the
 * entries that tie an alarm centre window to a camera, kept in a JSON file. The window calls go
 * through Load first, which reads the file only when its path has changed, and then work on
 * m_byWnd; those that change an entry write the whole map back through Save. A door id is resolved
 * to a camera against the site directly and uses neither set.
 */
#include "KWDXModel/ACSUserDataManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

#include "Keystone/Sim.h"
#include "StoredFile/StoredFile.h"
#include "kbl/DPrintLog.h"

namespace KWDXModel {

// The lookups by id, card and user id search this copy, so they see the persons as they stood when
// the manager was made.
ACSUserDataManager::ACSUserDataManager() {
    for (const Quelt::Sim::Person& p : Quelt::Sim::Persons()) {
        _PERSON person;
        person.nPersonId = static_cast<uint32_t>(p.id);
        person.strUserId = QString::fromStdString(p.userId);
        person.strName = QString::fromStdString(p.name);
        person.strCardNo = QString::fromStdString(p.card);
        m_persons.push_back(person);
    }
}

ACSUserDataManager::~ACSUserDataManager() = default;

bool ACSUserDataManager::GetPersonByID(unsigned int personId, _PERSON& person, bool) {
    auto it = std::find_if(m_persons.begin(), m_persons.end(),
                           [personId](const _PERSON& p) { return p.nPersonId == personId; });
    if (it == m_persons.end()) return false;
    person = *it;
    return true;
}

bool ACSUserDataManager::GetPersonByID(const QString& cardNo, unsigned int& personId, QString& text) {
    personId = 0;
    text.clear();
    // An empty number would match a person stored without a card. Both outputs are cleared by now,
    // so a miss leaves 0 and an empty text.
    if (cardNo.isEmpty()) return false;
    auto it = std::find_if(m_persons.begin(), m_persons.end(),
                           [&cardNo](const _PERSON& p) { return p.strCardNo == cardNo; });
    if (it == m_persons.end()) return false;
    personId = it->nPersonId;
    text = it->strName;
    return true;
}

// 0 stands for no match, so it cannot tell an unknown user id from an empty one.
unsigned int ACSUserDataManager::GetPersonCode(const QString& userId) {
    if (userId.isEmpty()) return 0;
    auto it = std::find_if(m_persons.begin(), m_persons.end(),
                           [&userId](const _PERSON& p) { return p.strUserId == userId; });
    return it == m_persons.end() ? 0 : it->nPersonId;
}

// The manager is made at the first call and belongs to this function; callers must not delete it.
ACSUserDataManager* ACSUserDataManager::GetInstance() {
    static ACSUserDataManager manager;
    return &manager;
}

// Resolved against the working directory at each call, so the path can change while the process
// runs; the comparison in Load catches that.
QString ACSUserDataManager::FilePath() {
    return QDir::current().absoluteFilePath(QStringLiteral("Conf/User/AlarmCenterWnd.json"));
}

void ACSUserDataManager::Load() {
    const QString path = FilePath();
    if (path == m_loadedFrom) return;
    // Noted before the file is opened: a missing file counts as loaded with no entries and is not
    // tried again until the path changes.
    m_loadedFrom = path;
    m_byWnd.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    // Text that is not valid JSON, or has no array at its top, gives an empty array and so no
    // entries.
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject o = v.toObject();
        tagAlarmCenterWndInfo info;
        info.cameraId = o.value(QStringLiteral("cameraId")).toString();
        // A missing or non-numeric index becomes -1 and falls to the range check below, which
        // keeps 63 and drops 64.
        info.wndIndex = o.value(QStringLiteral("wndIndex")).toInt(-1);
        info.streamType = o.value(QStringLiteral("streamType")).toInt(2);
        if (info.cameraId.isEmpty() || info.wndIndex < 0 || info.wndIndex > 63) continue;
        m_byWnd.insert(info.wndIndex, info);
    }
}

bool ACSUserDataManager::Save() {
    QJsonArray array;
    for (const tagAlarmCenterWndInfo& info : m_byWnd)
        array.append(QJsonObject{{QStringLiteral("cameraId"), info.cameraId},
                                 {QStringLiteral("wndIndex"), info.wndIndex},
                                 {QStringLiteral("streamType"), info.streamType}});
    const QByteArray text = QJsonDocument(array).toJson();
    std::string why;
    // The folder has to exist before the file can be written. If making it fails the replacement
    // is not tried, and why holds the reason of whichever step failed for the log.
    if (StoredFile::MakeFolders(QFile::encodeName(QFileInfo(FilePath()).absolutePath()).toStdString(),
                                &why) &&
        StoredFile::Replace(QFile::encodeName(FilePath()).toStdString(), text.constData(),
                            static_cast<size_t>(text.size()), StoredFile::kKeepMode, &why))
        return true;
    kbl::DPrintLog::instance()->Log("KWDXModel/ACSUserDataManager", __LINE__, "Save", "", 5,
                                    "cannot write %s: %s", FilePath().toUtf8().constData(), why.c_str());
    return false;
}

void ACSUserDataManager::GetAllAlarmCenterWndInfo(std::vector<tagAlarmCenterWndInfo>& infos) {
    Load();
    infos.assign(m_byWnd.cbegin(), m_byWnd.cend());
}

bool ACSUserDataManager::GetAlarmCenterWndInfoForWndIdx(int wndIndex, tagAlarmCenterWndInfo& info) {
    Load();
    const auto it = m_byWnd.constFind(wndIndex);
    if (it == m_byWnd.cend()) return false;
    info = *it;
    return true;
}

// The map is keyed by window, so one camera may stand in several; the first entry met answers.
bool ACSUserDataManager::GetAlarmCenterWndInfoForCameraId(const QString& cameraId,
                                                          tagAlarmCenterWndInfo& info) {
    Load();
    for (const tagAlarmCenterWndInfo& entry : m_byWnd) {
        if (entry.cameraId != cameraId) continue;
        info = entry;
        return true;
    }
    return false;
}

bool ACSUserDataManager::ExcistAlarmCenterWndInfo(const QString& cameraId) {
    tagAlarmCenterWndInfo info;
    return GetAlarmCenterWndInfoForCameraId(cameraId, info);
}

bool ACSUserDataManager::AddAlarmCenterWndInfo(const tagAlarmCenterWndInfo& info) {
    Load();
    // The same limits as in Load, so that an entry saved here is not dropped when the file is read
    // back.
    if (info.wndIndex < 0 || info.wndIndex > 63 || info.cameraId.isEmpty()) return false;
    m_byWnd.insert(info.wndIndex, info);
    return Save();
}

bool ACSUserDataManager::DeleteAlarmCenterWndInfo(int wndIndex) {
    Load();
    // A window without an entry returns here, and the file is not rewritten.
    if (m_byWnd.remove(wndIndex) == 0) return false;
    return Save();
}

bool ACSUserDataManager::DeleteAlarmCenterWndInfo(const QString& cameraId) {
    Load();
    bool removed = false;
    // Goes through the whole map, as the camera may stand in several windows. erase returns the
    // entry after the removed one, so the iterator is stepped on only past an entry that stays.
    for (auto it = m_byWnd.begin(); it != m_byWnd.end();) {
        if (it->cameraId == cameraId) {
            it = m_byWnd.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    return removed && Save();
}

// A door id "device$type$unit$door": the site's door unit of that number on
// the device names the camera unit watching it, given as "device$1$0$channel".
QString ACSUserDataManager::GetUidByDoorid(const QString& doorId) {
    const QStringList parts = doorId.split(QLatin1Char('$'));
    // Only the first and last parts are used, the device id and the door number; the two between
    // are not checked.
    if (parts.size() != 4) return QString();
    Quelt::Sim::DeviceEntry device;
    if (!Quelt::Sim::GetDeviceEntry(parts[0].toLongLong(), device)) return QString();
    int64_t camera = 0;
    for (const Quelt::Sim::UnitRow& door : device.info->units) {
        Quelt::Sim::Unit unit;
        if (door.unitType == 6 && door.number == parts[3].toInt() && Quelt::Sim::GetUnit(door.id, unit))
            camera = unit.linkedCamera;
    }
    Quelt::Sim::Unit unit;
    // A door without a linked camera leaves 0 here; a link counts only if it leads to an existing
    // unit of type 1.
    if (camera == 0 || !Quelt::Sim::GetUnit(camera, unit) || unit.type != 1) return QString();
    // The device is the camera's own, which may differ from the door's: if door 2 of device 7
    // links to channel 3 of device 9, "7$1$0$2" gives "9$1$0$3".
    return QStringLiteral("%1$1$0$%2").arg(unit.deviceId).arg(unit.number);
}

}  // namespace KWDXModel
