#include "SystemConfig/AutoStartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include "StoredFile/StoredFile.h"
#include "kbl/DPrintLog.h"

namespace AutoStartEntry {
namespace {

void LogLine(int level, const QString& text) {
    kbl::DPrintLog::instance()->Log("Setwright/AutoStartEntry", 0, "Update", "", level, "%s",
                                    text.toUtf8().constData());
}

// The program path as one quoted argument of the Exec key (freedesktop.org
// desktop entry rules for the Exec key): inside the quotes '"', '`', '$' and '\'
// are escaped with '\', '%' is doubled, and the value as a whole escapes
// '\' once more as every string value does.
QString ExecValue(const QString& program) {
    QString quoted;
    for (const QChar c : program) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%')) quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted = QLatin1Char('"') + quoted + QLatin1Char('"');
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return quoted;
}

}  // namespace

QString FilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/Wardex-Lite.desktop");
}

bool Update(bool on) {
    const QString path = FilePath();
    const std::string file = QFile::encodeName(path).toStdString();
    // What an earlier change stopped before its end left beside it.
    StoredFile::RemoveTemporaries(file);
    std::string why;
    if (!on) {
        if (StoredFile::Remove(file, &why)) return true;
        LogLine(6, QString::fromLocal8Bit(why.c_str()));
        return false;
    }
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    const QByteArray entry = QStringLiteral(
                                 "[Desktop Entry]\nType=Application\nName=Wardex-Lite\nExec=%1\n"
                                 "X-GNOME-Autostart-enabled=true\n")
                                 .arg(ExecValue(program))
                                 .toUtf8();
    if (StoredFile::MakeFolders(StoredFile::FolderOf(file), &why) &&
        StoredFile::Replace(file, entry.constData(), static_cast<size_t>(entry.size()), StoredFile::kKeepMode,
                            &why))
        return true;
    LogLine(6, QString::fromLocal8Bit(why.c_str()));
    return false;
}

}  // namespace AutoStartEntry
