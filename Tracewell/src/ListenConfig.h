// Watcher that applies "PlayConfig.ini" beside the library to every module
// writer, so an operator can raise the logging of a running process.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "SFThread.h"

namespace Tracewell {

void* ListenLogConfig(void* arg);

class CListenConfig : public CSFThread {
public:
    static constexpr unsigned kDefaultIntervalMs = 5000;

    // Watches the file "PlayConfig.ini" in the library's folder.
    CListenConfig();
    // Watches the given file at the given interval (tests use short ones).
    CListenConfig(std::string configPath, unsigned intervalMs);
    ~CListenConfig() override;

    void WarmBoot();
    bool CheckPlayConfigIsExist() const;
    void SetReelkitLogConfig();
    static bool GetProfileStringByKeyName(const std::string& key, const std::string& file, char* value);
    int SeletAndSetPortEnable();
    // Stops the watcher: wakes it from its wait and joins it. A pass that
    // runs is finished first, so no lock is left held.
    void Close();

    const std::string& configPath() const { return m_strConfigPath; }
    unsigned passes() const { return m_nPasses.load(); }

private:
    void Start();

    std::atomic<bool> m_bStop{false};
    std::string m_strConfigPath;
    unsigned m_nIntervalMs;
    std::atomic<unsigned> m_nPasses{0};
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
};

}  // namespace Tracewell
