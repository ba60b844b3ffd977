#pragma once
// Intrusive reference counting: DRefObj carries the count, DRef<T> is the
// smart pointer. An object starts with a count of 0; the first DRef takes it
// to 1, and the Release that brings it back to 0 deletes the object.

#include <atomic>
#include <utility>

#include "kbl_export.h"

namespace kbl {

class KBL_EXPORT DRefObj {
public:
    DRefObj() = default;
    DRefObj(const DRefObj&) : m_nRef(0) {}
    DRefObj& operator=(const DRefObj&) { return *this; }
    virtual ~DRefObj();

    // Returns the new count.
    long AddRef() { return m_nRef.fetch_add(1, std::memory_order_relaxed) + 1; }
    // Returns the new count; the object is gone when it returns 0.
    long Release();
    long RefCount() const { return m_nRef.load(std::memory_order_acquire); }

private:
    std::atomic<long> m_nRef{0};
};

template <class T>
class DRef {
public:
    DRef() = default;
    DRef(T* p) : m_p(p) {
        if (m_p) m_p->AddRef();
    }  // NOLINT: implicit by design
    DRef(const DRef& other) : DRef(other.m_p) {}
    DRef(DRef&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
    template <class U>
    DRef(const DRef<U>& other) : DRef(other.get()) {}  // NOLINT
    ~DRef() { reset(); }

    DRef& operator=(const DRef& other) {
        DRef(other).swap(*this);
        return *this;
    }
    DRef& operator=(DRef&& other) noexcept {
        DRef(std::move(other)).swap(*this);
        return *this;
    }
    DRef& operator=(T* p) {
        DRef(p).swap(*this);
        return *this;
    }

    void reset() {
        T* p = m_p;
        m_p = nullptr;
        if (p) p->Release();
    }
    void swap(DRef& other) noexcept { std::swap(m_p, other.m_p); }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T& operator*() const { return *m_p; }
    explicit operator bool() const { return m_p != nullptr; }

    bool operator==(const DRef& o) const { return m_p == o.m_p; }
    bool operator!=(const DRef& o) const { return m_p != o.m_p; }
    bool operator==(const T* p) const { return m_p == p; }
    bool operator!=(const T* p) const { return m_p != p; }

private:
    T* m_p = nullptr;
};

}  // namespace kbl
