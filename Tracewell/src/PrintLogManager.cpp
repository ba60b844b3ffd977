/*
 * Maps module names to their log writers and passes level and port changes on to those that exist
 * at the time; a single mutex guards the map in lookups and updates alike.
 */
#include "PrintLogManager.h"

#include <new>

#include "PrintLog.h"

namespace Tracewell {

CPrintLogManager* CPrintLogManager::GetInstance() {
    static CPrintLogManager instance;
    return &instance;
}

CPrintLogManager::~CPrintLogManager() {
    for (auto& entry : m_mapPrintLog) delete entry.second;
}

CPrintLog* CPrintLogManager::GetPrintLog(const char* module) {
    if (!module) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    auto it = m_mapPrintLog.find(module);
    if (it != m_mapPrintLog.end()) return it->second;
    CPrintLog* log = new (std::nothrow) CPrintLog();
    // A failed allocation is not stored, so the next request for the module tries again.
    if (log) m_mapPrintLog.emplace(module, log);
    return log;
}

// Writers created later start at their own default level.
void CPrintLogManager::SetAllModulesLogLevel(int level) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto& entry : m_mapPrintLog) entry.second->setLogLevel(level);
}

void CPrintLogManager::SetAllModulesPrintPort(int port) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    for (auto& entry : m_mapPrintLog) entry.second->setPrintPort(port);
}

}  // namespace Tracewell
