/*
 * Stores the global storage settings in one group of an INI file and reads them back. A save
 * copies the present file to a scratch file, lets QSettings change the group there, and passes the
 * resulting bytes to StoredFile::Replace. Each step that fails logs a warning and returns false
 * before the real file is replaced.
 */
#include "Larder/CLarder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>

#include "StoredFile/StoredFile.h"

namespace Larder {
namespace {

// Worked out on each call, so a change of the current folder also changes which file is used.
QString DataFile() { return QDir::current().absoluteFilePath(QStringLiteral("Conf/User/GlobalData.ini")); }

}  // namespace

bool CLarder::SynSystemGlobalDataCfg(const tagSysCirculateClear& circulate, bool bTimingClear,
                                     int nPicSaveDays, const tagSysGloalPath& path) {
    const QString file = DataFile();
    std::string why;
    if (!StoredFile::MakeFolders(QFile::encodeName(QFileInfo(file).absolutePath()).toStdString(), &why)) {
        qWarning("Larder: %s", why.c_str());
        return false;
    }
    // QSettings changes a scratch copy, which then replaces the file whole:
    // written over in place, a file cut short would lose the other groups.
    QTemporaryFile scratch;
    QFile old(file);
    const QByteArray before = old.open(QIODevice::ReadOnly) ? old.readAll() : QByteArray();
    // On a first save there is no old file: before is empty, and writing 0 bytes passes the size
    // check. The flush matters because QSettings opens the scratch file by name and would miss
    // bytes still buffered here.
    if (!scratch.open() || scratch.write(before) != before.size() || !scratch.flush()) {
        qWarning("Larder: no scratch copy of %s", qUtf8Printable(file));
        return false;
    }
    scratch.close();
    {
        QSettings ini(scratch.fileName(), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("GlobalData"));
        ini.setValue(QStringLiteral("CirculateClear"), circulate.bCirculateClear);
        ini.setValue(QStringLiteral("CirculateClearPercent"), circulate.nCirculateClearPercent);
        ini.setValue(QStringLiteral("TimingClear"), bTimingClear);
        ini.setValue(QStringLiteral("PicSaveDays"), nPicSaveDays);
        ini.setValue(QStringLiteral("PicPath"), QString::fromStdString(path.strPicPath));
        ini.setValue(QStringLiteral("RecordPath"), QString::fromStdString(path.strRecordPath));
        ini.endGroup();
        // Writes the values out now, so that status() covers the write and the bytes read back
        // below are complete.
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            qWarning("Larder: writing %s failed", qUtf8Printable(file));
            return false;
        }
    }
    QFile changed(scratch.fileName());
    const QByteArray bytes = changed.open(QIODevice::ReadOnly) ? changed.readAll() : QByteArray();
    // Six values were just set, so no bytes means that the scratch file could not be read; going
    // on would replace the settings with an empty file.
    if (bytes.isEmpty() ||
        !StoredFile::Replace(QFile::encodeName(file).toStdString(), bytes.constData(),
                             static_cast<size_t>(bytes.size()), StoredFile::kKeepMode, &why)) {
        qWarning("Larder: writing %s failed: %s", qUtf8Printable(file), why.c_str());
        return false;
    }
    return true;
}

bool CLarder::GetSystemGlobalDataCfg(tagSysCirculateClear& circulate, bool& bTimingClear, int& nPicSaveDays,
                                     tagSysGloalPath& path) {
    const QString file = DataFile();
    // QSettings accepts a missing file and answers with defaults, so absence has to be tested
    // separately.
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
