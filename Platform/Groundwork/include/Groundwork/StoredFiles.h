#pragma once
// The files the client saves the user's data in, what a save stopped before
// its end (a killed process, a power cut) leaves beside them (the save's
// temporary file, "<name>.~wdx~XXXXXX", StoredFile.h), and the one client
// that may touch them (StoredFile/FolderLock.h). Only a name with the
// client's mark is ever the client's: a file or folder a person made beside
// the client's files, under any other name, is the user's, kept by every
// start and taken into every backup.

#include <QString>

#include <functional>
#include <string>

class QSettings;

#include "Groundwork_export.h"

namespace Groundwork {

// The environment variable through which a client that holds its folder
// names itself to the program it hands the folder over to (its restart, the
// installer that starts the new version): that one waits for it to end.
GROUNDWORK_EXPORT extern const char kPredecessorVariable[];

// The variable, naming this process, as a change of a started program's
// environment ("NAME=value", SpawnOptions::environment): given to the
// restart and to the installer alone, never to the other programs the client
// starts (a viewer, a browser), whose own starts of the client take over
// from nobody.
GROUNDWORK_EXPORT std::string HandOverVariable();

// Takes the application folder for this process's life (StoredFile/
// FolderLock.h), before anything touches a stored file or the debug log of
// it; the client named by kPredecessorVariable is waited for while it ends,
// up to 30 s, any other holder not at all. The variable is taken out of this
// process's environment. A start that waits says whom it waits for, that it
// goes on by itself and when it gives up, on standard error and, while the
// application object shows windows, in a window that stays (no button, no
// close) until the wait ends. Empty when the
// folder is held; else the text that tells the user why the start stops (the
// folder is in use by another client, with its process id, or cannot be
// locked, and why) having changed nothing.
GROUNDWORK_EXPORT QString HoldApplicationFolder(const QString& folder);

// Tells the user why the start stops: on standard error, and in a message box
// when the application object shows windows (not on the offscreen platform).
GROUNDWORK_EXPORT void TellStartStopped(const QString& text);

// Removes those leftovers: the temporary files below the user configuration
// folder and beside the language file, the temporary files of backups cut
// short in the backup folders of the settings (only files that begin as a
// backup does), what a replacement of the languages folder stopped before
// its end left (the old folder is put back when the new one had not taken
// its place yet), the temporary files of restores staged for the next start,
// and what a restore that is over left in the staging folder. Never a file or
// folder without the client's mark. Called at start, while the client holds
// its folder, after a staged restore was applied and the settings were read,
// before anything else saves a file. The number of files removed.
GROUNDWORK_EXPORT int RemoveSaveLeftovers();

// Replaces a folder of the client's (the unpacked language packages) with a
// new one, whole: fill makes the new content in "<folder>.~wdx~new" beside
// it, which starts as a copy of the folder (fill may run a program that
// writes there); every file and folder of it is synced and then it takes the
// folder's place in one step (the two names exchanged), and the old content
// goes. Where the file system cannot exchange two names, the folder first
// becomes "<folder>.~wdx~old". false, with the cause in why, when the folder
// was not replaced (fill's false included; it says why itself). A new folder
// in its place whose parent folder could not be synced is replaced, and the
// user is told it is not yet safe from a power cut (what names the content
// in the user's words).
GROUNDWORK_EXPORT bool ReplaceFolder(const QString& folder, const QString& what,
                                     const std::function<bool(const QString&)>& fill, QString& why);

// Changes an ini file of the user's data through QSettings, which works on a
// scratch copy (written in place it would leave a temporary file and a lock
// of its own beside the file, named without the client's mark); the result
// replaces the file as every save does, when it differs. false, with the
// cause in why, when the file was left as it was; a new file in place whose
// folder could not be synced is saved, and the user is told it is not yet
// safe from a power cut.
GROUNDWORK_EXPORT bool ChangeIniFile(const QString& path, const std::function<void(QSettings&)>& change,
                                     QString& why);

// The folder of the unpacked language packages: "Languages" in the
// application folder.
GROUNDWORK_EXPORT QString LanguagesFolder();

// Whether a file below the user configuration folder (its path relative to
// that folder) is a save's temporary file, which no backup takes.
GROUNDWORK_EXPORT bool IsSaveLeftover(const QString& relative);

}  // namespace Groundwork
