#include "SiteModel.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include "Keystone/TimeZone.h"
#include "kbl/DPrintLog.h"

namespace Quelt {
namespace Sim {

namespace {

void LogLine(int level, const QString& text) {
    kbl::DPrintLog::instance()->Log("Keystone/SiteModel", 0, "ReadSite", "", level, "%s",
                                    text.toUtf8().constData());
}

std::string Text(const QJsonObject& o, const char* key, const char* fallback = "") {
    return o.value(QLatin1String(key)).toString(QString::fromUtf8(fallback)).toStdString();
}

int Int(const QJsonObject& o, const char* key, int fallback = 0) {
    return o.value(QLatin1String(key)).toInt(fallback);
}

// 64-bit rights travel as hexadecimal text ("0x...") because JSON numbers
// lose bits beyond 2^53.
uint64_t Rights(const QJsonValue& value) {
    if (value.isDouble()) return static_cast<uint64_t>(value.toDouble());
    bool ok = false;
    const uint64_t rights = value.toString().toULongLong(&ok, 0);
    return ok ? rights : 0;
}

Unit ReadUnit(const QJsonObject& o, int64_t deviceId) {
    Unit u;
    u.id = static_cast<int64_t>(o.value("id").toDouble());
    u.deviceId = deviceId;
    u.type = Int(o, "type");
    u.number = Int(o, "number");
    u.name = Text(o, "name");
    u.linkedCamera = static_cast<int64_t>(o.value("camera").toDouble());
    return u;
}

// "readers": {"entry": name, "exit": name, "users": [client user ids]}.
bool ReadDoorReaders(const QJsonObject& unit, DoorReaders& readers) {
    const QJsonObject o = unit.value("readers").toObject();
    if (o.isEmpty()) return false;
    readers.doorId = static_cast<int64_t>(unit.value("id").toDouble());
    readers.entry = Text(o, "entry");
    readers.exit = Text(o, "exit");
    for (const QJsonValue& user : o.value("users").toArray()) readers.users.push_back(user.toInt());
    return true;
}

SiteDevice ReadDevice(const QJsonObject& o) {
    SiteDevice d;
    DeviceInfo& dev = d.device;
    dev.id = static_cast<int64_t>(o.value("id").toDouble());
    dev.name = Text(o, "name");
    dev.type = Int(o, "type");
    dev.classText = Text(o, "class");
    dev.model = Text(o, "model");
    const QString address = o.value("address").toString();
    dev.ip = address.section(':', 0, 0).toStdString();
    dev.port = address.section(':', 1, 1).toInt();
    dev.serial = Text(o, "serial");
    dev.version = Text(o, "version", "V1.0.0");
    dev.generation = Int(o, "generation");
    d.online = o.value("online").toBool(true);
    dev.streams = Int(o, "streams", 1);
    dev.subKind = Int(o, "subKind");
    dev.doorStationView = o.value("doorStationView").toBool(true);
    dev.gate = o.value("gate").toBool(false);
    dev.sipNumber = Text(o, "sipNumber");
    for (const QJsonValue& a : o.value("accounts").toArray()) {
        const QJsonObject acc = a.toObject();
        d.accounts.emplace_back(Text(acc, "name"), Text(acc, "password"));
    }
    const QJsonObject login = o.value("login").toObject();
    if (!login.isEmpty()) {
        dev.loginUser = Text(login, "user");
        dev.loginPassword = Text(login, "password");
    } else if (!d.accounts.empty()) {
        dev.loginUser = d.accounts.front().first;
        dev.loginPassword = d.accounts.front().second;
    }
    const QJsonArray units = o.value("units").toArray();
    dev.units.reserve(static_cast<size_t>(units.size()));
    for (const QJsonValue& u : units) {
        dev.units.push_back(ReadUnit(u.toObject(), dev.id));
        DoorReaders readers;
        if (dev.units.back().type == 6 && ReadDoorReaders(u.toObject(), readers))
            d.doorReaders.push_back(std::move(readers));
    }
    d.timeZone = Int(o, "timeZone", -1);
    d.logRows = Int(o, "logRows");
    d.cardRecords = Int(o, "cardRecords");
    d.cardRecordSpacingSec = Int(o, "cardRecordSpacingSec", 2700);
    dev.newestFirst = o.value("newestFirst").toBool(false);
    for (const QJsonValue& v : o.value("subControllers").toArray()) {
        const QJsonObject sub = v.toObject();
        dev.subControllers.emplace_back(Int(sub, "id"), Text(sub, "name"));
    }
    return d;
}

void ReadClient(const QJsonObject& client, SiteModel& site) {
    site.loggedInUser = Int(client, "user", -1);
    for (const QJsonValue& v : client.value("users").toArray()) {
        const QJsonObject o = v.toObject();
        ClientUser user;
        user.id = Int(o, "id");
        user.name = Text(o, "name");
        user.roleId = Int(o, "roleId");
        user.menuRights = Rights(o.value("menuRights"));
        site.users.push_back(user);
    }
}

}  // namespace

QString DefaultSitePath() {
    const QByteArray env = qgetenv("WDX_SIM_SITE");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return QDir::current().absoluteFilePath(QStringLiteral("Sim/Site.json"));
}

int NearestTimeZone() {
    const double hours = QDateTime::currentDateTime().offsetFromUtc() / 3600.0;
    int best = 0;
    for (int code = 1; code < TIME_ZONE_COUNT; ++code)
        if (std::fabs(TIME_ZONE_HOUR[code] - hours) < std::fabs(TIME_ZONE_HOUR[best] - hours)) best = code;
    return best;
}

SiteModel ReadSite(const QString& path) {
    SiteModel site;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        LogLine(5, QStringLiteral("no site file %1").arg(path));
        return site;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        LogLine(6, QStringLiteral("site file %1 is malformed: %2").arg(path, error.errorString()));
        return site;
    }
    const QJsonObject root = doc.object();
    const QJsonObject timing = root.value("timing").toObject();
    site.timing.replyDelayMs = Int(timing, "replyDelayMs", 50);
    site.timing.offlineTimeoutMs = Int(timing, "offlineTimeoutMs", 3000);
    site.timing.rebootMs = Int(timing, "rebootSeconds", 10) * 1000;
    site.timing.upgradeStepMs = Int(timing, "upgradeStepMs", 200);
    const QJsonObject generator = root.value("generator").toObject();
    site.generatorEnabled = generator.value("enabled").toBool(false);
    site.meanIntervalSec = generator.value("meanIntervalSec").toDouble(30.0);
    site.seed = static_cast<uint32_t>(generator.value("seed").toDouble(1));
    for (const QJsonValue& v : root.value("solutions").toArray())
        if (v.isDouble()) site.solutions.push_back(v.toInt());
    ReadClient(root.value("client").toObject(), site);
    for (const QJsonValue& v : root.value("persons").toArray()) {
        const QJsonObject o = v.toObject();
        site.persons.push_back(Person{Int(o, "id"), Text(o, "card"), Text(o, "userId"), Text(o, "name")});
    }
    const QJsonArray devices = root.value("devices").toArray();
    site.devices.reserve(static_cast<size_t>(devices.size()));
    // The computer's zone is asked once: a big site has thousands of devices
    // without a zone of their own.
    const int nearestZone = NearestTimeZone();
    for (const QJsonValue& v : devices) {
        site.devices.push_back(ReadDevice(v.toObject()));
        int& zone = site.devices.back().timeZone;
        if (zone < 0 || zone >= TIME_ZONE_COUNT) zone = nearestZone;
    }
    site.loaded = true;
    LogLine(4, QStringLiteral("site %1: %2 devices").arg(path).arg(site.devices.size()));
    return site;
}

}  // namespace Sim
}  // namespace Quelt
