#pragma once
// The files the client saves the user's data in, and what a save stopped
// before its end (a killed process, a power cut) leaves beside them: the
// save's temporary file ("<name>.XXXXXX", StoredFile.h) or the lock a
// settings file's writer took ("<name>.lock").

#include <QString>

#include <functional>

#include "Groundwork_export.h"

namespace Groundwork {

// Removes those leftovers beside the client's own files in the user
// configuration folder and beside its language file, the temporary files of
// backups cut short in the backup folders of the settings (only files that
// begin as a backup does), what a replacement of the languages folder
// stopped before its end left (the old folder is put back when the new one
// had not taken its place yet), the temporary files of restores staged for
// the next start, and what a restore that is over left in the staging
// folder. Never a file of another name, and never a lock that a running
// process holds. Called at start, after a staged restore was applied and the
// settings were read, before anything else saves a file. The number of files
// removed.
GROUNDWORK_EXPORT int RemoveSaveLeftovers();

// Replaces a folder of the client's (the unpacked language packages) with a
// new one, whole: fill makes the new content in "<folder>.new" beside it,
// which starts as a copy of the folder; it is synced and then takes the
// folder's place in one step (the two names exchanged), and the old content
// goes. Where the file system cannot exchange two names, the folder first
// becomes "<folder>.old". false, with the cause in why, when the folder was
// not replaced (fill's false included; it says why itself).
GROUNDWORK_EXPORT bool ReplaceFolder(const QString& folder, const std::function<bool(const QString&)>& fill,
                                     QString& why);

// The folder of the unpacked language packages: "Languages" in the
// application folder.
GROUNDWORK_EXPORT QString LanguagesFolder();

// Whether a file below the user configuration folder (its path relative to
// that folder) is such a leftover, which no backup takes.
GROUNDWORK_EXPORT bool IsSaveLeftover(const QString& relative);

}  // namespace Groundwork
