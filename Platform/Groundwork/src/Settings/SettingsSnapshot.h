// Copies of settings for the library's own worker threads, which must not
// read the store's members (those belong to the GUI thread). The store
// refreshes them when it loads or writes the group they belong to.
#pragma once

#include <QString>

namespace Groundwork {

// The picture folder (entry 12 of the folders), absolute; "UserData/Capture"
// below the application folder while none is set.
QString PictureFolderSnapshot();
void SetPictureFolderSnapshot(const QString& folder);

}  // namespace Groundwork
