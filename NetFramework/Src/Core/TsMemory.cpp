/*
 * Hands out memory blocks with a small header in front and keeps freed ones on per-class lists, so
 * that later requests of a similar size can skip the system allocator. TsMalloc and TsFree work on
 * a cache bound to the calling thread and take no lock, while Malloc and Free share one
 * process-wide cache under m_pool_mutex. A thread gets its own cache by calling CreateMemPool;
 * without one, its TsMalloc requests become plain system blocks. The header records the class,
 * which is how a freed block finds the right list again.
 */
#include "Core/TsMemory.h"

#include <cstdlib>
#include <cstring>

#include "Core/NetLog.h"

namespace Tarsk {
namespace NetFramework {

static const char* kSrc = "Src/Core/TsMemory";

namespace {
// Sits directly before the pointer given to callers. cls is the size class index, or -1 for a
// system block, and next links blocks only while they wait on a free list.
struct BlockHeader {
    int cls;
    unsigned int size;
    BlockHeader* next;
};
// With 8-byte pointers the fields add up to 4 + 4 + 8. A 16-byte header also keeps the caller's
// memory on the 16-byte boundary that a 64-bit malloc provides.
static_assert(sizeof(BlockHeader) == CTsMemory::HEADER, "block header is 16 bytes");

CTsMemory::SizeClass MakeClass(short limit, unsigned int size) { return {limit, 0, size, nullptr, nullptr}; }
}  // namespace

// The row order must agree with the arithmetic in ClassOf. The last row, index 45 with limit and
// size 0, only ends the table: ClassOf stops at 44.
CTsMemory::SizeClass CTsMemory::m_mem_template[CTsMemory::CLASS_NUM] = {
    MakeClass(2048, 8),    MakeClass(2048, 16),   MakeClass(2048, 24),   MakeClass(2048, 32),
    MakeClass(2048, 40),   MakeClass(2048, 48),   MakeClass(2048, 56),   MakeClass(2048, 64),
    MakeClass(2048, 72),   MakeClass(2048, 80),   MakeClass(2048, 88),   MakeClass(2048, 96),
    MakeClass(2048, 104),  MakeClass(2048, 112),  MakeClass(2048, 120),  MakeClass(2048, 128),
    MakeClass(2048, 256),  MakeClass(2048, 512),  MakeClass(4096, 1500), MakeClass(2048, 4096),
    MakeClass(2048, 8192), MakeClass(128, 12288), MakeClass(128, 16384), MakeClass(128, 20480),
    MakeClass(128, 24576), MakeClass(128, 28672), MakeClass(128, 32768), MakeClass(128, 36864),
    MakeClass(128, 40960), MakeClass(128, 45056), MakeClass(128, 49152), MakeClass(128, 53248),
    MakeClass(128, 57344), MakeClass(128, 61440), MakeClass(128, 65536), MakeClass(128, 81920),
    MakeClass(128, 98304), MakeClass(64, 114688), MakeClass(64, 131072), MakeClass(64, 147456),
    MakeClass(64, 163840), MakeClass(64, 180224), MakeClass(64, 196608), MakeClass(64, 212992),
    MakeClass(64, 229376), MakeClass(0, 0),
};
std::atomic<CTsMemory::SizeClass*> CTsMemory::m_mem_pool{nullptr};
Tarsk::Infra::CMutex CTsMemory::m_pool_mutex;
pthread_key_t CTsMemory::mem_pool_key;
pthread_once_t CTsMemory::key_once = PTHREAD_ONCE_INIT;
std::atomic<bool> CTsMemory::key_valid{false};

// Rounds a request up to the class that holds it. 100 bytes give 99 >> 3 = 12, the 104-byte class;
// 5000 give (4999 >> 12) + 19 = 20, the 8192-byte class; 70000 give (69999 >> 14) + 31 = 35, the
// 81920-byte class.
int CTsMemory::ClassOf(unsigned int n) {
    if (n == 0) n = 1;  // a 0-byte request gets the smallest block
    if (n <= 128) return static_cast<int>((n - 1) >> 3);
    if (n <= 256) return 16;
    if (n <= 512) return 17;
    if (n <= 1500) return 18;
    if (n <= 65536) return static_cast<int>(((n - 1) >> 12) + 19);
    if (n <= kMaxClassed) return static_cast<int>(((n - 1) >> 14) + 31);
    return -1;
}

// A new cache is a plain copy of the template, so the template has to keep its empty lists and
// zero counts.
CTsMemory::SizeClass* CTsMemory::NewCache() {
    SizeClass* c = new SizeClass[CLASS_NUM];
    memcpy(c, m_mem_template, sizeof(m_mem_template));
    return c;
}

// Runs once, through pthread_once. key_valid is set after the key is created because readers test
// the flag before they touch the key.
void CTsMemory::MakeKey() {
    pthread_key_create(&mem_pool_key, &CTsMemory::free_mem_key);
    key_valid = true;
}

void CTsMemory::InitStaticVal() { m_mem_pool.store(nullptr); }

void CTsMemory::CreateMemPool() {
    pthread_once(&key_once, &CTsMemory::MakeKey);
    // A repeated call on the same thread keeps the cache it has, together with the blocks on its
    // lists.
    if (!pthread_getspecific(mem_pool_key)) pthread_setspecific(mem_pool_key, NewCache());
    // Workers start together: the shared cache is made once, under its mutex.
    m_pool_mutex.enter();
    if (!m_mem_pool.load()) m_mem_pool.store(NewCache());
    m_pool_mutex.leave();
}

void CTsMemory::DestroyThreadMemPool() {
    // The key's destructor frees the thread's cache when the thread ends.
}

void CTsMemory::DestroyMemPool() {
    m_pool_mutex.enter();
    // Once the pointer is swapped out under the mutex, later Malloc and Free calls see null and go
    // to the system allocator, so the old lists can be released without the lock.
    SizeClass* pool = m_mem_pool.exchange(nullptr);
    m_pool_mutex.leave();
    if (pool) free_mem_key(pool);
    // The key stays: worker threads of a later framework start reuse it, and a
    // thread that still owns a cache frees it through the key's destructor.
}

// Releases a thread's cache as the key's destructor, and the shared one for DestroyMemPool. Only
// blocks on the lists are freed; those still held by callers were allocated one by one and can be
// returned later.
void CTsMemory::free_mem_key(void* cache) {
    SizeClass* c = static_cast<SizeClass*>(cache);
    if (!c || c == m_mem_template) return;
    for (int i = 0; i < CLASS_NUM; ++i) {
        BlockHeader* b = static_cast<BlockHeader*>(c[i].first);
        while (b) {
            BlockHeader* next = b->next;
            free(b);
            b = next;
        }
    }
    delete[] c;
}

// Reuses the head of the class list or allocates the full class size, so that the block fits any
// later request of that class. Callers that already hold m_pool_mutex, or use a thread's own
// cache, pass locked as false.
void* CTsMemory::do_malloc(SizeClass* cache, unsigned int n, bool locked) {
    int cls = ClassOf(n);
    if (!cache || cls < 0) {
        BlockHeader* b = static_cast<BlockHeader*>(malloc(static_cast<size_t>(n) + HEADER));
        if (!b) {
            NF_LOG(NF_WARN, kSrc, "%s :malloc falid!\n", "do_malloc");
            return nullptr;
        }
        b->cls = -1;
        b->size = n;
        b->next = nullptr;
        return b + 1;
    }
    if (locked) m_pool_mutex.enter();
    SizeClass& sc = cache[cls];
    BlockHeader* b = static_cast<BlockHeader*>(sc.first);
    if (b) {
        sc.first = b->next;
        // The tail has to be cleared with the last block, or do_free would link the next one
        // behind a block that is already in use.
        if (!sc.first) sc.last = nullptr;
        b->next = nullptr;
        --sc.count;
    }
    unsigned int size = sc.size;
    if (locked) m_pool_mutex.leave();
    if (b) return b + 1;
    b = static_cast<BlockHeader*>(malloc(static_cast<size_t>(size) + HEADER));
    if (!b) {
        NF_LOG(NF_WARN, kSrc, "%s :malloc falid!\n", "do_malloc");
        return nullptr;
    }
    b->cls = cls;
    b->size = size;
    b->next = nullptr;
    return b + 1;
}

// Appends to the tail, so blocks are reused in the order they came back. The block joins the cache
// passed in, which need not be the one it was taken from.
void CTsMemory::do_free(SizeClass* cache, void* p, bool locked) {
    BlockHeader* b = static_cast<BlockHeader*>(p) - 1;
    if (b->cls < 0 || b->cls >= CLASS_NUM - 1 || !cache) {
        free(b);
        return;
    }
    if (locked) m_pool_mutex.enter();
    SizeClass& sc = cache[b->cls];
    // The limit bounds idle memory: with 128 blocks of 65536 bytes already kept, the next one goes
    // back to the system.
    bool keep = sc.count < sc.limit;
    if (keep) {
        b->next = nullptr;
        if (sc.last)
            static_cast<BlockHeader*>(sc.last)->next = b;
        else
            sc.first = b;
        sc.last = b;
        ++sc.count;
    }
    if (locked) m_pool_mutex.leave();
    if (!keep) free(b);
}

bool CTsMemory::HasThreadCache() { return key_valid.load() && pthread_getspecific(mem_pool_key) != nullptr; }

void* CTsMemory::TsMalloc(unsigned int size) {
    SizeClass* cache =
        key_valid.load() ? static_cast<SizeClass*>(pthread_getspecific(mem_pool_key)) : nullptr;
    return do_malloc(cache, size, false);
}

void CTsMemory::TsFree(void* p) {
    if (!p) return;
    SizeClass* cache =
        key_valid.load() ? static_cast<SizeClass*>(pthread_getspecific(mem_pool_key)) : nullptr;
    if (!cache) {
        // Not a pool worker: the block goes back to the system allocator.
        NF_LOG(NF_WARN, kSrc, "%s :TsFree falid! pool:%p\n", "TsFree", static_cast<void*>(cache));
        free(static_cast<BlockHeader*>(p) - 1);
        return;
    }
    do_free(cache, p, false);
}

void* CTsMemory::Malloc(unsigned int size) {
    // A null shared cache (framework not started) gives a system block.
    m_pool_mutex.enter();
    void* p = do_malloc(m_mem_pool.load(), size, false);
    m_pool_mutex.leave();
    return p;
}

void CTsMemory::Free(void* p) {
    if (!p) return;
    m_pool_mutex.enter();
    SizeClass* cache = m_mem_pool.load();
    if (!cache) {
        m_pool_mutex.leave();
        free(static_cast<BlockHeader*>(p) - 1);
        return;
    }
    do_free(cache, p, false);  // already under the mutex
    m_pool_mutex.leave();
}

int CTsMemory::BlockClass(void* p) { return (static_cast<BlockHeader*>(p) - 1)->cls; }

int CTsMemory::SharedKept(int cls) {
    // The mutex keeps DestroyMemPool from deleting the cache between the load and the read of its
    // count.
    Tarsk::Infra::CGuard g(m_pool_mutex);
    SizeClass* c = m_mem_pool.load();
    return c ? c[cls].count : 0;
}

// Needs no lock, since a thread's cache is reached only through that thread's own key value.
int CTsMemory::ThreadKept(int cls) {
    if (!key_valid.load()) return 0;
    SizeClass* c = static_cast<SizeClass*>(pthread_getspecific(mem_pool_key));
    return c ? c[cls].count : 0;
}

}  // namespace NetFramework
}  // namespace Tarsk
