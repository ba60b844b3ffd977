// Observer list used by the intercom's client manager and call manager.
#pragma once

#include <algorithm>
#include <vector>

#include <boost/thread/mutex.hpp>

namespace Common {

// Marker base of every observer interface. It deliberately has no virtual
// destructor: observers are never deleted through it.
class IObserver {};

// Observers in registration order; the same observer may be added more than
// once and is then notified once per entry. The list's mutex is held while
// observers run, so RemoveObserver returns only when no notification to that
// observer is in progress. An observer must therefore never add or remove an
// observer of the same list from inside a notification: that deadlocks.
template <class T>
class CObservable {
public:
    // A null observer is not added.
    void AddObserver(T* observer) {
        if (observer == nullptr) {
            return;
        }
        boost::mutex::scoped_lock lock(m_mutex);
        m_observers.push_back(observer);
    }

    // Removes the first entry holding this observer; false when there is none.
    bool RemoveObserver(T* observer) {
        boost::mutex::scoped_lock lock(m_mutex);
        auto it = std::find(m_observers.begin(), m_observers.end(), observer);
        if (it == m_observers.end()) {
            return false;
        }
        m_observers.erase(it);
        return true;
    }

    void RemoveAllObservers() {
        boost::mutex::scoped_lock lock(m_mutex);
        m_observers.clear();
    }

    size_t ObserverCount() const {
        boost::mutex::scoped_lock lock(m_mutex);
        return m_observers.size();
    }

    // Calls fn(T*) for every entry, in registration order, under the list's mutex.
    template <class Fn>
    void NotifyObservers(Fn&& fn) {
        boost::mutex::scoped_lock lock(m_mutex);
        for (T* observer : m_observers) {
            fn(observer);
        }
    }

private:
    mutable boost::mutex m_mutex;
    std::vector<T*> m_observers;
};

}  // namespace Common
