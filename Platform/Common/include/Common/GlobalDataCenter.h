#pragma once

#include <string>

#include "Common_export.h"
#include "Common/Singleton.h"

namespace Common {

// Folders shared by the client's modules.
class COMMON_EXPORT CGlobalDataCenter {
public:
    // "<application folder>/UserData/ThirdDatabase/" in the local 8-bit encoding.
    std::string GetThirdDatabaseDirPath() const;
};

template <>
COMMON_EXPORT CGlobalDataCenter* CSingleton<CGlobalDataCenter>::GetInstance();

}  // namespace Common
