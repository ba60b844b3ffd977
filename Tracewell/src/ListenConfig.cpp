/*
 * Runs a background thread that re-reads a small settings file at a fixed interval and pushes its
 * log level and print port into the module writers registered at that moment. Construction starts
 * the thread, which enters WarmBoot through ListenLogConfig; a pass opens the file anew, so edits
 * take effect without a restart. Close sets a stop flag and cuts the wait short.
 */
#include "ListenConfig.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "PrintLogManager.h"
#include "SFSystem.h"

namespace Tracewell {

namespace {
constexpr int kValueSize = 64;

std::string DefaultConfigPath() {
    char dir[1024];
    CSFSystem::GetModulePath(nullptr, dir, sizeof dir);
    return std::string(dir) + "PlayConfig.ini";
}
}  // namespace

void* ListenLogConfig(void* arg) {
    if (arg) static_cast<CListenConfig*>(arg)->WarmBoot();
    return nullptr;
}

CListenConfig::CListenConfig() : CListenConfig(DefaultConfigPath(), kDefaultIntervalMs) {}

CListenConfig::CListenConfig(std::string configPath, unsigned intervalMs)
    : m_strConfigPath(std::move(configPath)), m_nIntervalMs(intervalMs) {
    Start();
}

// The thread uses this object's members, so it must end before they are destroyed.
CListenConfig::~CListenConfig() { Close(); }

void CListenConfig::Start() {
    // The registry must outlive the watcher: built before the thread starts,
    // it is destroyed after this object at exit or unload.
    CPrintLogManager::GetInstance();
    CreateThread(0, &ListenLogConfig, this, 0, nullptr, "ListenLogConfig");
}

void CListenConfig::WarmBoot() {
    while (!m_bStop.load()) {
        if (CheckPlayConfigIsExist()) SetReelkitLogConfig();
        m_nPasses.fetch_add(1);
        std::unique_lock<std::mutex> lock(m_waitMutex);
        m_wake.wait_for(lock, std::chrono::milliseconds(m_nIntervalMs), [this] { return m_bStop.load(); });
    }
}

bool CListenConfig::CheckPlayConfigIsExist() const {
    std::ifstream in(m_strConfigPath);
    return in.is_open();
}

void CListenConfig::SetReelkitLogConfig() {
    char value[kValueSize];
    memset(value, 0, sizeof value);
    // A missing key or empty value leaves the setting unchanged; text that is not a number becomes
    // 0.
    if (GetProfileStringByKeyName("loglevel", m_strConfigPath, value)) {
        CPrintLogManager::GetInstance()->SetAllModulesLogLevel(atoi(value));
    }
    memset(value, 0, sizeof value);
    if (GetProfileStringByKeyName("printlogport", m_strConfigPath, value)) {
        CPrintLogManager::GetInstance()->SetAllModulesPrintPort(atoi(value));
    }
}

// Takes the first whitespace-separated word containing the key and copies what follows its last
// '=', so "loglevel=5" yields "5". The buffer must hold kValueSize bytes, as up to 63 characters
// and a zero are written.
bool CListenConfig::GetProfileStringByKeyName(const std::string& key, const std::string& file, char* value) {
    if (!value) return false;
    std::ifstream in(file);
    if (!in.is_open()) return false;
    std::string word;
    bool found = false;
    while (in >> word) {
        if (word.find(key) != std::string::npos) {
            found = true;
            break;
        }
    }
    if (!found) return false;
    size_t eq = word.find_last_of('=');
    std::string v = eq == std::string::npos ? word : word.substr(eq + 1);
    if (v.empty()) return false;
    size_t n = v.size() < kValueSize - 1 ? v.size() : kValueSize - 1;
    memcpy(value, v.data(), n);
    value[n] = '\0';
    return true;
}

int CListenConfig::SeletAndSetPortEnable() { return 0; }

void CListenConfig::Close() {
    {
        // Setting the flag under the mutex keeps it from slipping in between the watcher's test
        // and its sleep, where the wake-up would be lost.
        std::lock_guard<std::mutex> lock(m_waitMutex);
        m_bStop.store(true);
    }
    m_wake.notify_all();
    WaitThreadExit(0);
}

}  // namespace Tracewell
