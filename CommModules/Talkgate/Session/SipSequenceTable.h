// Ties the answers of this side's outgoing INVITEs to the call messages that
// wait for them, by the From tag key of each INVITE. Every outgoing INVITE
// keeps its own entry until its final answer, so concurrent calls each get
// their answers.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include <mutex>

namespace Quelt {

class CSipSequenceTable {
public:
    // Entries beyond this many (INVITEs whose final answer never came) drop the oldest.
    static constexpr size_t kMaxEntries = 1024;

    // Inserts or overwrites.
    void AddSipSequence(const std::string& key, int sequence);
    bool GetSipSequence(const std::string& key, int& sequence) const;
    // Removes the entry of that key; false when there was none.
    bool DeleteKey(const std::string& key);
    // Removes the first entry holding that sequence.
    void DeleteSequence(int sequence);
    void ClearSequence();
    size_t Size() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::pair<int, unsigned long long>> m_entries;  // key -> (sequence, age)
    unsigned long long m_nAdded = 0;
};

}  // namespace Quelt
