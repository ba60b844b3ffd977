/*
 * Asks an upgrade server which releases it offers and picks those newer than the modules the
 * caller has. getUpdateModuleVersion drives the run: it reads the cluster info from a config file,
 * has getVersionInfoFromServer fetch the release list, and lets getUpdateModuleInfo compare that
 * list with the local one. The fetch takes two posts through one CHttp object: a login whose reply
 * carries a token, then the query that sends this token as a header. A step that fails is logged
 * and ends the run with an error.
 */
#include <Groundwork/CHttp.h>
#include <Groundwork/EncCommonAPI.h>
#include <json/json.h>

#include <QDateTime>
#include <QDebug>
#include <memory>

#include "CUpgrade.h"
#include "ServerClusterInfo.h"
#include "UpgradeInternal.h"
#include "UpgradeUtils.h"

namespace {
const char kLoginPath[] = "/support/api/uac/uac-users/commonLogin";
const char kQueryPath[] = "/support/api/extend/tools-software/queryUpgradeByTitle";
const char kTitle[] = "Wardex Lite";

// False means the text is not valid JSON; the parser's error text is dropped. The UTF-8 bytes are
// kept in a local because the reader works on raw pointers into them.
bool parseJson(const QString& text, Json::Value& root) {
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const QByteArray bytes = text.toUtf8();
    std::string errors;
    return reader->parse(bytes.constData(), bytes.constData() + bytes.size(), &root, &errors);
}

// A member that is missing or not a string reads as an empty text (asString would throw on objects).
QString stringMember(const Json::Value& object, const char* key) {
    const Json::Value& v = object[key];
    return v.isString() ? QString::fromStdString(v.asString()) : QString();
}

// The text names no time zone, so it is read as this machine's local time. Text in another form,
// or an impossible date such as month 13, gives 0, which needsUpgrade never finds newer than a
// local date of 0 or more.
qint64 releaseDateOf(const QString& text) {
    const QDateTime time = QDateTime::fromString(text, "yyyy-MM-dd hh:mm:ss");
    return time.isValid() ? time.toMSecsSinceEpoch() : 0;
}

// The service sends "12.5MB": the last two characters are the unit.
double sizeOf(const QString& text) {
    if (text.size() <= 2) return 0.0;
    bool ok = false;
    // "12.5MB" has six characters, so the left four, "12.5", give 12.5; trimming also allows "12.5
    // MB". A text that is no number, or a negative one, ends as 0.
    const double size = text.left(text.size() - 2).trimmed().toDouble(&ok);
    return ok && size >= 0 ? size : 0.0;
}

// All four conditions must hold: a later release date alone is not enough when compareVersionText
// does not rank the local version lower. Only the local nState counts, as server entries carry 0
// there.
bool needsUpgrade(const ModuleVersion& local, const ModuleVersion& server) {
    return local.strId == server.strId && local.nState != 0 && local.nReleaseDate < server.nReleaseDate &&
           compareVersionText(local.strUpgradeVersion, server.strUpgradeVersion) < 0;
}

QString styled(const Json::Value& value) { return QString::fromStdString(value.toStyledString()); }
}  // namespace

UpgradeOpError CUpgrade::getUpdateModuleVersion(const QVector<ModuleVersion>& vecLocal,
                                                QVector<ModuleVersion>& vecNeedUpgrade,
                                                QVector<ModuleVersion>& vecServerModule) {
    ServerClusterInfo cluster;
    if (!readUpgradeServerClusterInfoFromCfg(strServerCfgPath, cluster)) {
        qWarning() << "read upgrade server cluster info from cfg failed";
        return UPGRADE_OP_ERR_READ_CLUSTER;
    }
    // Any false from the fetch becomes the network error, including a refused login or an
    // unreadable reply.
    if (!getVersionInfoFromServer(cluster, vecServerModule)) {
        qWarning() << "getVersionInfoFromServer failed";
        return UPGRADE_OP_ERR_NETWORK;
    }
    vecNeedUpgrade.clear();
    getUpdateModuleInfo(vecLocal, vecServerModule, vecNeedUpgrade);
    return UPGRADE_OP_ERR_SUCCESS;
}

bool CUpgrade::getUpdateModuleInfo(QVector<ModuleVersion> vecLocal, const QVector<ModuleVersion>& vecServer,
                                   QVector<ModuleVersion>& vecNeedUpgrade) {
    for (const ModuleVersion& local : vecLocal) {
        for (const ModuleVersion& server : vecServer) {
            // The server's entry is appended, since it carries the download URL. One local module
            // can match several entries, and each of them is added.
            if (needsUpgrade(local, server)) vecNeedUpgrade.append(server);
        }
    }
    return true;
}

bool CUpgrade::getVersionInfoFromServer(const ServerClusterInfo& cluster,
                                        QVector<ModuleVersion>& vecServerModule) {
    // This check comes before at() below, which must not be given an index out of range.
    if (!isCurrServerInfoValid(cluster)) {
        qWarning() << "Curr Server Info Invalid";
        return false;
    }
    const QString base = cluster.vecServerInfo.at(cluster.nCurrentIndex).strSvrUrl;
    const Molter::UpgradeServiceSettings settings = Molter::loadUpgradeServiceSettings(strAppDir);

    CHttp http;
    http.InitData();
    http.setTimeOut(networkParam.nConnectTimeOutMs, networkParam.nLowSpeedLimit, networkParam.nLowSpeedTime);
    http.setAllowPlainHttp(settings.bAllowPlainHttp);
    // The address is passed, not the value, so a change to bStopping during a request can be seen
    // through it.
    http.setAbortFlag(&bStopping);

    Json::Value passwordDoc;
    passwordDoc["password"] = settings.strPassWord.toStdString();
    // The cast picks one Json::Value constructor; a plain qint64 can be ambiguous where
    // Json::Int64 is a different 64-bit type.
    passwordDoc["timestamp"] = Json::Int64(QDateTime::currentMSecsSinceEpoch());
    const QByteArray cipher =
        EncCommonAPI::rsaPubEncrypt(styled(passwordDoc).toUtf8(), settings.rsaPublicKeyPem);
    if (cipher.isEmpty()) {
        qWarning() << "encrypt the login password failed! check the upgrade service public key setting";
        return false;
    }
    Json::Value login;
    login["userName"] = settings.strUserName.toStdString();
    login["passWord"] = cipher.toStdString();
    const QString loginUrl = base + kLoginPath;
    const int loginResult = http.PostInfo(loginUrl, styled(login));
    if (loginResult != 0) {
        qWarning() << "post " << loginUrl << " failed! result is " << loginResult;
        return false;
    }
    // The reply holds the token: it is judged here and never written to the log.
    Json::Value loginReply;
    if (!parseJson(http.GetResult(), loginReply) || !loginReply.isObject()) {
        qWarning() << "login reply of " << loginUrl << " is not readable";
        return false;
    }
    // Looking up an absent key gives a null value, so a missing code or data fails the type tests
    // below. The types are tested first because asInt and asString can throw on the wrong kind.
    const Json::Value& code = loginReply["code"];
    const Json::Value& data = loginReply["data"];
    if (!code.isInt() || code.asInt() != 200 || !data.isString() || data.asString().empty()) {
        qWarning() << "login to " << loginUrl << " refused, code is "
                   << (code.isInt() ? QString::number(code.asInt()) : QStringLiteral("missing"));
        return false;
    }
    const QString token = QString::fromStdString(data.asString());

    Json::Value query;
    query["clientId"] = strClientId.toStdString();
    query["title"] = kTitle;
    const QString queryUrl = base + kQueryPath;
    const int queryResult = http.PostInfo(queryUrl, {QStringLiteral("token:") + token}, styled(query));
    if (queryResult != 0) {
        qWarning() << "get " << queryUrl << " failed!"
                   << " result is " << queryResult;
        return false;
    }
    Json::Value reply;
    if (!parseJson(http.GetResult(), reply) || !reply.isObject()) {
        qWarning() << "parse json failed!";
        return false;
    }
    const Json::Value& retcode = reply["retcode"];
    // A retcode that is absent or not an integer is let through; the shape of value then decides.
    if (retcode.isInt() && retcode.asInt() != 0) {
        qWarning() << "get json error failed!";
        return false;
    }
    const Json::Value& value = reply["value"];
    if (!value.isObject() || !value["upgrade"].isArray()) {
        qWarning() << "json format error failed!";
        return false;
    }
    // One entry without a url fails the whole reply, with the earlier entries already appended, so
    // vecServerModule counts only when true is returned. An empty array is a success that adds
    // nothing.
    for (const Json::Value& element : value["upgrade"]) {
        if (!element.isObject() || stringMember(element, "url").isEmpty()) {
            qWarning() << "json format error failed!";
            return false;
        }
        ModuleVersion module;
        // Every entry gets this fixed id, so only local modules with the same strId can match in
        // needsUpgrade.
        module.strId = QStringLiteral("MainFrame");
        module.strUrl = stringMember(element, "url");
        module.strDesc = stringMember(element, "desc");
        module.nReleaseDate = releaseDateOf(stringMember(element, "releaseDate"));
        module.dSize = sizeOf(stringMember(element, "size"));
        module.strVersion = stringMember(element, "version");
        module.strUpgradeVersion = stringMember(element, "upgradeVersion");
        module.nState = 0;
        vecServerModule.append(module);
    }
    return true;
}
