#pragma once
// Folder getters of the application folder. The launcher makes the
// application folder current, so everything is resolved against the current
// folder at the time of the call (tests chdir into a folder of their own).

#include <QString>

#include "Groundwork_export.h"

// "Solutions/": relative to the application folder, with a trailing separator,
// so that a plug-in file name can be appended directly.
GROUNDWORK_EXPORT QString QGetSolutionsDirPath();
// <app>/Conf (no trailing separator).
GROUNDWORK_EXPORT QString QgetConfBasePath();
// <app>/Conf/User (no trailing separator).
GROUNDWORK_EXPORT QString QGetUserConfDirPath();
// <app>/Sound (no trailing separator).
GROUNDWORK_EXPORT QString QGetSoundDirPath();
// <app>/UserData/ (with a trailing separator).
GROUNDWORK_EXPORT QString QGetUserDataDirPath();
// <app>/UserData/<name>.
GROUNDWORK_EXPORT QString QGetAbsolutePath(const QString& name);
