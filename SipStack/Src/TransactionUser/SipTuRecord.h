// The handle records of the flat transaction users, made and freed in one
// way: a zeroed record with its tag word and the recursive lock around its
// fields. The handlers that keep dialogs (calls, subscriptions) file each
// dialog twice, by Call-ID and by dialog id, in one table that owns them.
#pragma once

#include <stdint.h>

#include <map>
#include <new>
#include <string>
#include <type_traits>

#include "Utils/Malloc.h"
#include "Utils/SipDefs.h"
#include "Utils/SipUtils.h"

// The current place in a handler's source (its kSipLogFile).
#define SIP_TU_SITE (sip_tu::Site{kSipLogFile, __func__, __LINE__})

namespace sip_tu {

// Where a handle is made or freed: its allocation tag and its log lines name
// the handler's own source file and function.
struct Site {
    const char* file;
    const char* function;
    uint32_t line;
};

// Dialogs filed by Call-ID and by dialog id. The table owns them and hands
// out the ids: 1, 2, ... and 1 again after INT32_MAX.
template <typename Dialog>
class DialogTable {
public:
    DialogTable() = default;
    DialogTable(const DialogTable&) = delete;
    DialogTable& operator=(const DialogTable&) = delete;
    ~DialogTable() { clear(); }

    Dialog* byCallId(const std::string& callId) const {
        auto it = m_byCallId.find(callId);
        return it == m_byCallId.end() ? nullptr : it->second;
    }
    Dialog* byDid(int did) const {
        if (did <= 0) return nullptr;
        auto it = m_byDid.find(static_cast<uint32_t>(did));
        return it == m_byDid.end() ? nullptr : it->second;
    }
    // Files the dialog under the next id, written to its did; false, with
    // nothing filed and no id used, when its Call-ID is taken.
    bool insert(Dialog* dialog) {
        if (m_byCallId.count(dialog->callId)) return false;
        dialog->did = static_cast<uint32_t>(m_nextDid);
        m_nextDid = m_nextDid >= 0 && m_nextDid < INT32_MAX ? m_nextDid + 1 : 1;
        m_byDid[dialog->did] = dialog;
        m_byCallId[dialog->callId] = dialog;
        return true;
    }
    // Takes the dialog out of both maps and frees it; null is ignored.
    void remove(Dialog* dialog) {
        if (!dialog) return;
        m_byDid.erase(dialog->did);
        m_byCallId.erase(dialog->callId);
        delete dialog;
    }
    void clear() {
        for (auto& entry : m_byDid) delete entry.second;
        m_byDid.clear();
        m_byCallId.clear();
    }
    size_t size() const { return m_byDid.size(); }
    void setNextDid(int32_t did) { m_nextDid = did; }

private:
    std::map<std::string, Dialog*> m_byCallId;
    std::map<uint32_t, Dialog*> m_byDid;
    int32_t m_nextDid = 1;
};

// Plain-data handles come zeroed from the tagged allocator (its hook sees
// them); the others are value-initialised by new.
template <typename T>
constexpr bool kPlainHandle = std::is_trivial<T>::value;

template <typename T>
T* allocateHandle(const Site& at) {
    if constexpr (kPlainHandle<T>) {
        return static_cast<T*>(sip_callocTagged(sizeof(T), at.file, at.function, at.line));
    } else {
        return new (std::nothrow) T();
    }
}

template <typename T>
void deallocateHandle(const Site& at, T* h) {
    if constexpr (kPlainHandle<T>) {
        sip_free(h, at.file, at.function, at.line);
    } else {
        delete h;
    }
}

// A new handle with a recursive mutex in its member lock (objLock unless
// named). Null when either cannot be made; with a name, the failure is logged
// as "allocate <name> failed." or "allocate objLock failed.". The caller sets
// the tag word once the rest of the handle is made.
template <typename T>
T* newHandle(const Site& at, const char* name, SipMutex* T::*lock = &T::objLock) {
    T* h = allocateHandle<T>(at);
    if (!h) {
        if (name) sip_logWrite(2, at.file, at.function, at.line, "allocate %s failed.\n", name);
        return nullptr;
    }
    h->*lock = sip_mutexCreate(SIP_MUTEX_RECURSIVE);
    if (!(h->*lock)) {
        if (name) sip_logWrite(2, at.file, at.function, at.line, "allocate objLock failed.\n");
        deallocateHandle(at, h);
        return nullptr;
    }
    return h;
}

// Clears the tag word, destroys the lock and frees the handle; what the
// handle owns besides is the caller's to free first.
template <typename T>
void freeHandle(const Site& at, T* h, SipMutex* T::*lock = &T::objLock) {
    h->magic = 0;
    sip_mutexDestroy(h->*lock);
    deallocateHandle(at, h);
}

// As newHandle, for a handler that keeps its dialogs in the member dialogs
// (a DialogTable pointer); a table that cannot be made is logged as
// "allocate <tableName> failed.".
template <typename T>
T* newDialogHandle(const Site& at, const char* name, const char* tableName) {
    T* h = newHandle<T>(at, name);
    if (!h) return nullptr;
    h->dialogs = new (std::nothrow) typename std::remove_pointer<decltype(h->dialogs)>::type();
    if (!h->dialogs) {
        sip_logWrite(2, at.file, at.function, at.line, "allocate %s failed.\n", tableName);
        freeHandle(at, h);
        return nullptr;
    }
    return h;
}

// Frees every dialog, the table and the handle.
template <typename T>
void freeDialogHandle(const Site& at, T* h) {
    delete h->dialogs;
    h->dialogs = nullptr;
    freeHandle(at, h);
}

}  // namespace sip_tu
