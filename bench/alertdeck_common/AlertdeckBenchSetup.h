// What the alarm-centre benchmarks share: offscreen, no generated alarms, and
// a temporary application folder with the skin tree of the folder they start
// in (the build's application folder).
#pragma once

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "AlarmCenter/AlarmMetaTypes.h"
#include "Groundwork/QSystem.h"

namespace AlertdeckBench {

// Before the QApplication.
inline void SetEnvironment() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("WDX_SIM_ALARMS", "0");
}

// Makes folder the current folder with the skin tree; loads the settings and
// registers the alarm centre's meta types.
inline void EnterAppFolder(const QTemporaryDir& folder) {
    const QString skin = QDir::current().absoluteFilePath("Skin");
    QDir::setCurrent(folder.path());
    QDirIterator it(skin, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = "Skin/" + QDir(skin).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(source, target);
    }
    QSystem::GetInstance()->LoadConfing();
    Alertdeck::RegisterAlarmCenterMetaTypes();
}

}  // namespace AlertdeckBench
