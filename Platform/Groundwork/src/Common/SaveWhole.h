#pragma once
// The library's saves of the user's files, all or nothing and durably
// (StoredFile.h), from Qt's types.

#include <QByteArray>
#include <QString>

#include "StoredFile/StoredFile.h"

namespace Groundwork {

enum class MakeFolder { Yes, No };

// Writes bytes as the whole new content of path, its folder made first when
// asked. false, with the failed step and its cause in why, when the new
// content did not go in (the old file is then as it was).
bool SaveWhole(const QString& path, const QByteArray& bytes, QString& why,
               MakeFolder folder = MakeFolder::Yes, int mode = StoredFile::kKeepMode);

// A path as the file system takes it.
std::string FileName(const QString& path);

}  // namespace Groundwork
