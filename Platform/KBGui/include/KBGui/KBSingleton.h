// Process-wide lazily created instance of T.
#pragma once

#include <QMutex>
#include <QMutexLocker>

#include <atomic>
#include <memory>

namespace KBGUI {

// Instance() creates the object on first use, from any thread, and keeps it
// until the process ends. The fast path reads an atomic pointer; creation is
// serialised by one mutex per T.
//
// A type shared by several plug-ins must have its Instance() specialised and
// defined inside a library (see KBMessageNotify.h): a template static in a
// header would otherwise give each plug-in, built with hidden visibility and
// -Bsymbolic, an instance of its own.
template <typename T>
class KBSingleton {
public:
    static T* Instance();

    KBSingleton() = delete;
};

template <typename T>
T* KBSingleton<T>::Instance() {
    static std::unique_ptr<T> owner;
    static std::atomic<T*> instance{nullptr};
    static QMutex mutex;

    T* current = instance.load(std::memory_order_acquire);
    if (current != nullptr) {
        return current;
    }
    QMutexLocker lock(&mutex);
    current = instance.load(std::memory_order_relaxed);
    if (current == nullptr) {
        owner.reset(new T);
        current = owner.get();
        instance.store(current, std::memory_order_release);
    }
    return current;
}

}  // namespace KBGUI
