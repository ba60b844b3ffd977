/*
 * Loads the upgrade-service settings from an INI file, deciding key by key between the file and
 * the built-in values, so a missing file still yields a complete set.
 */
#include <QSettings>

#include "UpgradeInternal.h"

namespace {
const char kDefaultUserName[] = "wardexlite-client";
const char kDefaultPassWord[] = "Q4m#Tx&7!k";
const char kDefaultPublicKey[] =
    "-----BEGIN PUBLIC KEY-----\n"
    "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQC/"
    "JDAVYbdOOWR5ckCxmb4INUO7fIXl5C75mWDWNmJ5BWAUBlD7VNQVEXZp00wxUKgKHEN+"
    "CiMB30gJ0gz/"
    "taC7q7+CH7gna+zzeuJV7QexjAjOog8TML5a0MKuxw4bXBRZ+71lRKIRUaMaNBwUd33+nZDc+Iw+Pp3xZdaXLTkeqwIDAQAB\n"
    "-----END PUBLIC KEY-----\n";
}  // namespace

namespace Molter {
UpgradeServiceSettings loadUpgradeServiceSettings(const QString& appDir) {
    QSettings ini(appDir + "/Conf/System/UpgradeService.ini", QSettings::IniFormat);
    ini.beginGroup("UpgradeService");
    UpgradeServiceSettings s;
    s.strUserName = ini.value("UserName", QString::fromUtf8(kDefaultUserName)).toString();
    s.strPassWord = ini.value("PassWord", QString::fromUtf8(kDefaultPassWord)).toString();
    // A PEM key spans lines; the file keeps it with "\n" escapes on one line.
    const QString pem = ini.value("RsaPublicKey").toString();
    // An empty key counts as absent, whereas an empty UserName or PassWord entry is taken as
    // written. The replacement turns any remaining backslash-n pair into a real line break, which
    // PEM needs around its BEGIN and END lines.
    s.rsaPublicKeyPem = pem.isEmpty() ? QByteArray(kDefaultPublicKey) : pem.toUtf8().replace("\\n", "\n");
    s.bAllowPlainHttp = ini.value("AllowPlainHttp", false).toBool();
    return s;
}
}  // namespace Molter
