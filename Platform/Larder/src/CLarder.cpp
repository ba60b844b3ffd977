#include "Larder/CLarder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace Larder {
namespace {

QString DataFile() { return QDir::current().absoluteFilePath(QStringLiteral("Conf/User/GlobalData.ini")); }

}  // namespace

bool CLarder::SynSystemGlobalDataCfg(const tagSysCirculateClear& circulate, bool bTimingClear,
                                     int nPicSaveDays, const tagSysGloalPath& path) {
    const QString file = DataFile();
    if (!QDir().mkpath(QFileInfo(file).absolutePath())) {
        qWarning("Larder: cannot create the folder of %s", qUtf8Printable(file));
        return false;
    }
    // QSettings writes through a temporary file and renames it, so a failed
    // write keeps the previous copy.
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("GlobalData"));
    ini.setValue(QStringLiteral("CirculateClear"), circulate.bCirculateClear);
    ini.setValue(QStringLiteral("CirculateClearPercent"), circulate.nCirculateClearPercent);
    ini.setValue(QStringLiteral("TimingClear"), bTimingClear);
    ini.setValue(QStringLiteral("PicSaveDays"), nPicSaveDays);
    ini.setValue(QStringLiteral("PicPath"), QString::fromStdString(path.strPicPath));
    ini.setValue(QStringLiteral("RecordPath"), QString::fromStdString(path.strRecordPath));
    ini.endGroup();
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        qWarning("Larder: writing %s failed", qUtf8Printable(file));
        return false;
    }
    return true;
}

bool CLarder::GetSystemGlobalDataCfg(tagSysCirculateClear& circulate, bool& bTimingClear, int& nPicSaveDays,
                                     tagSysGloalPath& path) {
    const QString file = DataFile();
    if (!QFile::exists(file)) return false;
    QSettings ini(file, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("GlobalData"));
    circulate.bCirculateClear = ini.value(QStringLiteral("CirculateClear")).toBool();
    circulate.nCirculateClearPercent = ini.value(QStringLiteral("CirculateClearPercent")).toInt();
    bTimingClear = ini.value(QStringLiteral("TimingClear")).toBool();
    nPicSaveDays = ini.value(QStringLiteral("PicSaveDays")).toInt();
    path.strPicPath = ini.value(QStringLiteral("PicPath")).toString().toStdString();
    path.strRecordPath = ini.value(QStringLiteral("RecordPath")).toString().toStdString();
    return ini.status() == QSettings::NoError;
}

}  // namespace Larder
