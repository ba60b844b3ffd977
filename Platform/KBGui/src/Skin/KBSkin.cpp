/*
 * Holds one skin name for the whole process behind a mutex, so that threads can read and replace
 * it; readers get a copy made under the lock.
 */
#include "KBGui/KBSkin.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

namespace KBGUI {
namespace {

struct SkinState {
    QMutex mutex;
    QString skin = QStringLiteral("DustyBlue");
};

SkinState& State() {
    static SkinState state;
    return state;
}

}  // namespace

QString GetSkinVersion() {
    QMutexLocker lock(&State().mutex);
    return State().skin;
}

void SetSkinVersion(const QString& skin) {
    // An empty name leaves the current skin in place.
    if (skin.isEmpty()) return;
    QMutexLocker lock(&State().mutex);
    State().skin = skin;
}

QString KBDir::GetCurrentPath() { return QDir::currentPath(); }

}  // namespace KBGUI
