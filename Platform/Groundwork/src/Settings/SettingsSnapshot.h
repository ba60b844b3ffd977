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

// The storage settings' rules for the picture folder: circulation clear
// (the oldest pictures make room below percent of the volume) and timed
// clear (pictures older than days go).
struct PictureRules {
    bool circulate = false;
    int percent = 5;
    bool timed = false;
    int days = 30;
};
PictureRules PictureRulesSnapshot();
void SetPictureRulesSnapshot(const PictureRules& rules);

}  // namespace Groundwork
