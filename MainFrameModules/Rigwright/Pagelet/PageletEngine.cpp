/*
 * Sets the environment variables and the application attribute that Qt WebEngine reads at its
 * start, so PrepareEngine has to run before the application object is constructed.
 */
#include "PageletEngine.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>

namespace Pagelet {

namespace {

bool HasOpenGl() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // Checked before the device folder, which may well exist on a machine where the program runs
    // on one of these platforms.
    if (platform == "offscreen" || platform == "minimal") return false;
    return QFileInfo::exists(QStringLiteral("/dev/dri"));
}

void AddChromiumFlag(const QByteArray& flag) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Compares whole words, so a longer flag that merely begins with this one does not count as
    // present.
    if (flags.split(' ').contains(flag)) return;
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? flag : flags + ' ' + flag);
}

}  // namespace

void PrepareEngine() {
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!HasOpenGl()) {
        AddChromiumFlag("--disable-gpu");
        if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
    }
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

}  // namespace Pagelet
