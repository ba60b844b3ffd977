#pragma once
// In-process component model: named factories, reference-counted components.
#include <atomic>
#include <string>
#include "Infra_export.h"

namespace Tarsk {
namespace Infra {

struct INFRA_EXPORT CVersion {
    CVersion(const char* name = "", int major = 0, int minor = 0, int build = 0, const char* revision = "",
             const char* date = "");
    std::string name;
    int major;
    int minor;
    int build;
    std::string revision;
    std::string date;
};

}  // namespace Infra

namespace Component {

class INFRA_EXPORT IUnknown {
public:
    virtual ~IUnknown();
    virtual void destroy() = 0;
    virtual Infra::CVersion getVersion() = 0;
    virtual void addRef();
    // The last release destroys the component.
    virtual void release();
    int refCount() const { return m_refCount.load(); }

protected:
    IUnknown() = default;

private:
    std::atomic<int> m_refCount{1};
};

class INFRA_EXPORT IFactoryUnknown {
public:
    virtual ~IFactoryUnknown();
    virtual const char* clsid() = 0;
    virtual IUnknown* create() = 0;

    // Registers this factory under the name; false when the name is taken by
    // another factory or empty.
    bool registerFactory(const char* name);
    bool unregisterFactory(const char* name);
};

class INFRA_EXPORT CComponentHelper {
public:
    // The factory registered under name whose clsid matches (server must be
    // null: there are no remote components). Null with a last error otherwise.
    static IFactoryUnknown* getComponentFactory(const char* name, const char* clsid = "Local",
                                                const char* server = nullptr);
    // Adopts a freshly created component as a counted instance (count 1).
    static IUnknown* makeComponentInstance(IUnknown* created);
    static void release(IUnknown* component);
    static void release(IFactoryUnknown* factory);
    // Marks the calling thread as the component's current user (no effect
    // in-process; kept for callers).
    static void setAsCurrentUser(IUnknown* component);
};

// Owning pointer that releases its component.
template <class T>
class TComPtr {
public:
    TComPtr() = default;
    explicit TComPtr(T* p) : m_p(p) {}
    TComPtr(const TComPtr& o) : m_p(o.m_p) {
        if (m_p) m_p->addRef();
    }
    TComPtr& operator=(const TComPtr& o) {
        if (this != &o) {
            reset();
            m_p = o.m_p;
            if (m_p) m_p->addRef();
        }
        return *this;
    }
    ~TComPtr() { reset(); }
    void reset(T* p = nullptr) {
        if (m_p) m_p->release();
        m_p = p;
    }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

}  // namespace Component
}  // namespace Tarsk
