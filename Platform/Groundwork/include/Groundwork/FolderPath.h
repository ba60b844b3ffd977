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

// Where a dialog for a file of the user's own (an export, a file to import)
// opens: the folder of the last such file chosen in this run, else the
// user's documents folder when there is one, else the home folder; never
// the application folder among the program's files. With a name, the path
// of that name in the folder.
GROUNDWORK_EXPORT QString QUserFileFolder(const QString& name = QString());
// Keeps the folder of a file the user chose for the next dialog.
GROUNDWORK_EXPORT void QRememberUserFile(const QString& path);
