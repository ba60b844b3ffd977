/*
 * Keeps, behind one mutex, a bounded map from a text key to a sequence number and a growing stamp,
 * so that several threads can add, look up and remove entries and the lowest stamp marks the one
 * to drop.
 */
#include "Session/SipSequenceTable.h"

namespace Quelt {

void CSipSequenceTable::AddSipSequence(const std::string& key, int sequence) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Overwriting takes a new stamp too, so a key added again counts as the newest.
    m_entries[key] = std::make_pair(sequence, ++m_nAdded);
    if (m_entries.size() <= kMaxEntries) {
        return;
    }
    // One insertion adds at most one entry, so dropping one restores the limit: 1025 entries go
    // back to 1024.
    auto oldest = m_entries.begin();
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->second.second < oldest->second.second) {
            oldest = it;
        }
    }
    m_entries.erase(oldest);
}

bool CSipSequenceTable::GetSipSequence(const std::string& key, int& sequence) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        return false;
    }
    sequence = it->second.first;
    return true;
}

bool CSipSequenceTable::DeleteKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.erase(key) > 0;
}

void CSipSequenceTable::DeleteSequence(int sequence) {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->second.first == sequence) {
            // The erased iterator cannot be advanced, hence the immediate return.
            m_entries.erase(it);
            return;
        }
    }
}

void CSipSequenceTable::ClearSequence() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

size_t CSipSequenceTable::Size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

}  // namespace Quelt
