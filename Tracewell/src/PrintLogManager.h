// Process-wide registry of module writers, keyed by the exact module name.
#pragma once

#include <mutex>
#include <string>
#include <unordered_map>

namespace Tracewell {

class CPrintLog;

class CPrintLogManager {
public:
    static CPrintLogManager* GetInstance();

    // The module's writer, made on first use; null only when memory runs out.
    CPrintLog* GetPrintLog(const char* module);
    void SetAllModulesLogLevel(int level);
    void SetAllModulesPrintPort(int port);

    CPrintLogManager(const CPrintLogManager&) = delete;
    CPrintLogManager& operator=(const CPrintLogManager&) = delete;

private:
    CPrintLogManager() = default;
    // Writers live as long as the registry: callers keep no pointers to them.
    ~CPrintLogManager();

    std::unordered_map<std::string, CPrintLog*> m_mapPrintLog;
    std::recursive_mutex m_mutex;
};

}  // namespace Tracewell
