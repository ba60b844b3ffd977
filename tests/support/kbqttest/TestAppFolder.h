// A temporary application folder made current for the length of a test, as
// the launcher makes the real one current.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdlib>

// The application object that queued deliveries (the notifier's, for one)
// need, made once per test program: a case run alone has no other case to
// have made it.
inline void EnsureCoreApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "groundwork-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

class TestAppFolder {
public:
    TestAppFolder() {
        m_previous = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        // The autostart entry goes to the user's configuration folder.
        m_previousConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/xdg")).toLocal8Bit());
    }
    ~TestAppFolder() {
        QDir::setCurrent(m_previous);
        if (m_previousConfig.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", m_previousConfig);
    }
    TestAppFolder(const TestAppFolder&) = delete;
    TestAppFolder& operator=(const TestAppFolder&) = delete;

    bool IsValid() const { return m_dir.isValid(); }
    QString Path() const { return m_dir.path(); }
    QString File(const QString& relative) const { return m_dir.filePath(relative); }
    // Makes an entry of the built application folder ("Solutions", "Skin")
    // appear here, as a link.
    bool LinkFromAppDir(const QString& name) const {
        return QFile::link(QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + QLatin1Char('/') + name,
                           File(name));
    }

    // What the build puts into the application folder and a program only
    // reads: the plug-ins, skins, simulated site, sounds, the SIP
    // configuration and the helper program that the device page starts from
    // the folder ("Pagelet"; its lock, segments and log follow the folder it
    // is started in). The user's state (Conf, UserData, Log, Tmp) is not
    // among them: it stays in this folder.
    static QStringList BuiltParts() {
        return {QStringLiteral("Solutions"), QStringLiteral("Skin"),     QStringLiteral("Sim"),
                QStringLiteral("Sound"),     QStringLiteral("Talkgate"), QStringLiteral("Pagelet")};
    }
    // Links each of BuiltParts() that the build made; false when one that
    // exists could not be linked.
    bool LinkBuiltParts() const {
        const QDir app(QString::fromLocal8Bit(qgetenv("KB_APP_DIR")));
        for (const QString& name : BuiltParts())
            if (QFileInfo::exists(app.filePath(name)) && !LinkFromAppDir(name)) return false;
        return true;
    }

    // Copies the build's skin tree ($KB_APP_DIR/Skin) into the folder's "Skin".
    bool CopySkinTree() const {
        const QString from = QString::fromLocal8Bit(qgetenv("KB_APP_DIR")) + QStringLiteral("/Skin");
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString source = it.next();
            const QString target =
                m_dir.filePath(QStringLiteral("Skin/") + QDir(from).relativeFilePath(source));
            if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(source, target))
                return false;
        }
        return true;
    }

private:
    QTemporaryDir m_dir;
    QString m_previous;
    QByteArray m_previousConfig;
};
