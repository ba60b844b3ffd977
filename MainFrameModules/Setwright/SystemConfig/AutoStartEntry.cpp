#include "SystemConfig/AutoStartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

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
    if (!on) {
        if (QFile::exists(path) && !QFile::remove(path)) {
            LogLine(6, QStringLiteral("cannot remove %1").arg(path));
            return false;
        }
        return true;
    }
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        LogLine(6, QStringLiteral("cannot create the folder of %1").arg(path));
        return false;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        LogLine(6, QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\nType=Application\nName=Wardex-Lite\nExec=%1\n"
                              "X-GNOME-Autostart-enabled=true\n")
                              .arg(ExecValue(program));
    file.write(entry.toUtf8());
    if (!file.commit()) {
        LogLine(6, QStringLiteral("cannot write %1").arg(path));
        return false;
    }
    return true;
}

}  // namespace AutoStartEntry
