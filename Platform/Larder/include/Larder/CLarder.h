// The resource library's copy of the global storage settings: picture and
// record folders and the clean-up rules that the resource manager applies.
#pragma once

#include <string>

#include "Larder_export.h"

namespace Larder {

struct tagSysCirculateClear {
    bool bCirculateClear = false;
    int nCirculateClearPercent = 0;
};

// Both folders in UTF-8.
struct tagSysGloalPath {
    std::string strPicPath;
    std::string strRecordPath;
};

class LARDER_EXPORT CLarder {
public:
    // Takes over the settings after a settings save; they are kept in
    // "Conf/User/GlobalData.ini" below the current folder. false when the
    // file could not be written (the previous copy stays).
    static bool SynSystemGlobalDataCfg(const tagSysCirculateClear& circulate, bool bTimingClear,
                                       int nPicSaveDays, const tagSysGloalPath& path);
    // Reads back what the last synchronisation stored; false when nothing
    // was stored yet.
    static bool GetSystemGlobalDataCfg(tagSysCirculateClear& circulate, bool& bTimingClear, int& nPicSaveDays,
                                       tagSysGloalPath& path);

    CLarder() = delete;
};

}  // namespace Larder
