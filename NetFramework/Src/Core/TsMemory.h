#pragma once
#include <pthread.h>

#include <atomic>

#include "Infra/Mutex.h"

namespace Tarsk {
namespace NetFramework {

// Block allocator with 46 size classes, cached per worker thread (no lock)
// and once for the process (under a mutex).
class CTsMemory {
public:
    struct SizeClass {
        short limit;
        short count;
        unsigned int size;
        void* first;
        void* last;
    };
    enum { CLASS_NUM = 46, HEADER = 16 };
    static const unsigned int kMaxClassed = 229376;

    static void InitStaticVal();
    static void CreateMemPool();
    static void DestroyThreadMemPool();
    static void DestroyMemPool();
    static void* TsMalloc(unsigned int size);
    static void TsFree(void* p);
    static void* Malloc(unsigned int size);
    static void Free(void* p);

    // Class of a request of n bytes; -1 for a system block.
    static int ClassOf(unsigned int n);
    static const SizeClass* Template() { return m_mem_template; }
    // The class recorded in a block's header (-1 for a system block).
    static int BlockClass(void* p);
    // Blocks kept by the shared cache / the calling thread's cache in a class.
    static int SharedKept(int cls);
    static int ThreadKept(int cls);
    static bool HasThreadCache();

private:
    static void* do_malloc(SizeClass* cache, unsigned int n, bool locked);
    static void do_free(SizeClass* cache, void* p, bool locked);
    static void free_mem_key(void* cache);
    static SizeClass* NewCache();
    static void MakeKey();

    static SizeClass m_mem_template[CLASS_NUM];
    static std::atomic<SizeClass*> m_mem_pool;
    static Tarsk::Infra::CMutex m_pool_mutex;
    static pthread_key_t mem_pool_key;
    static pthread_once_t key_once;
    static std::atomic<bool> key_valid;
};

}  // namespace NetFramework
}  // namespace Tarsk
