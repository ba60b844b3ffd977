#pragma once
// The library's saves of the user's files, all or nothing and durably
// (StoredFile.h), from Qt's types.

#include <QByteArray>
#include <QString>

#include "StoredFile/StoredFile.h"

namespace Groundwork {

enum class MakeFolder { Yes, No };

// What became of a save.
enum class Saved {
    No,          // the old file is as it was
    NotYetSafe,  // the new content is in place, but its folder could not be
                 // synced: a power cut may still take the old content back
    Yes,
};

// Writes bytes as the whole new content of path, its folder made first when
// asked. Anything but Saved::Yes comes with the failed step and its cause
// in why.
Saved Save(const QString& path, const QByteArray& bytes, QString& why, MakeFolder folder = MakeFolder::Yes,
           int mode = StoredFile::kKeepMode);

// Save, true only for Saved::Yes.
bool SaveWhole(const QString& path, const QByteArray& bytes, QString& why,
               MakeFolder folder = MakeFolder::Yes, int mode = StoredFile::kKeepMode);

// Tells the user ("Saved, but not yet safe from a power cut: <what>
// (<why>).") and the log that a save of path is in place but not yet safe
// from a power cut; what names its content in the user's words.
void TellNotYetSafe(const QString& what, const QString& path, const QString& why);

// A path as the file system takes it.
std::string FileName(const QString& path);

}  // namespace Groundwork
