#include "Common/GlobalDataCenter.h"

#include <limits.h>
#include <unistd.h>

#include <mutex>

namespace Common {

namespace {

// The folder of the running program; without a Qt application object this is
// the only reliable source on Linux.
std::string ApplicationDir() {
    char path[PATH_MAX] = {0};
    ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (n <= 0) {
        return ".";
    }
    std::string exe(path, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string(".") : exe.substr(0, slash);
}

}  // namespace

std::string CGlobalDataCenter::GetThirdDatabaseDirPath() const {
    return ApplicationDir() + "/UserData/ThirdDatabase/";
}

template <>
CGlobalDataCenter* CSingleton<CGlobalDataCenter>::GetInstance() {
    static std::mutex mutex;
    static CGlobalDataCenter* instance = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (instance == nullptr) {
        instance = new CGlobalDataCenter();
    }
    return instance;
}

}  // namespace Common
