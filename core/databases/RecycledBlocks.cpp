#include "core/databases/RecycledBlocks.h"

#include <array>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TARVO_RECYCLED_BLOCKS_PLAIN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVO_RECYCLED_BLOCKS_PLAIN 1
#endif
#endif

namespace Core::Services::RecycledBlocks {

namespace {

constexpr std::size_t kSmallestClass = 64;
constexpr std::size_t kClassCount = 7;  // 64 .. 4096 bytes
// Blocks that move between a thread's cache and the shared lists at once.
constexpr std::size_t kBatch = 64;
// What the shared lists keep of one class; blocks beyond go back to the heap.
constexpr std::size_t kSharedBytesPerClass = std::size_t{16} << 20;

// The class of a request, or kClassCount when the heap serves it.
std::size_t classOf(std::size_t bytes) {
    std::size_t size = kSmallestClass;
    std::size_t index = 0;
    while (size < bytes && index < kClassCount) {
        size <<= 1;
        ++index;
    }
    return index;
}

std::size_t sizeOfClass(std::size_t index) { return kSmallestClass << index; }

#ifndef TARVO_RECYCLED_BLOCKS_PLAIN

struct SharedLists {
    std::mutex mutex;
    std::array<std::vector<void*>, kClassCount> free;
};

// Never destroyed: threads may end, and give their caches back, after static destruction began.
SharedLists& shared() {
    static SharedLists* lists = new SharedLists;
    return *lists;
}

// Hands the last `count` blocks of `from` to the shared list of `index` (or to the heap when
// that list is full); `from` keeps the others.
void giveBack(std::vector<void*>& from, std::size_t count, std::size_t index) {
    const std::size_t keep = from.size() - count;
    const std::size_t sharedCap = kSharedBytesPerClass / sizeOfClass(index);
    {
        SharedLists& lists = shared();
        std::lock_guard<std::mutex> lock(lists.mutex);
        std::vector<void*>& to = lists.free[index];
        try {
            while (from.size() > keep && to.size() < sharedCap) {
                to.push_back(from.back());
                from.pop_back();
            }
        } catch (const std::bad_alloc&) {
            // No room to list them: the heap takes them below.
        }
    }
    while (from.size() > keep) {
        ::operator delete(from.back());
        from.pop_back();
    }
}

// Set once the thread's cache is gone: what other thread-local objects let go after it goes to
// the heap.
thread_local bool t_cacheGone = false;

struct ThreadCache {
    std::array<std::vector<void*>, kClassCount> free;

    ThreadCache() {
        for (auto& list : free) list.reserve(2 * kBatch);
    }
    ~ThreadCache() {
        t_cacheGone = true;
        for (std::size_t i = 0; i < kClassCount; ++i) giveBack(free[i], free[i].size(), i);
    }
};

// Null while the thread ends.
ThreadCache* threadCache() {
    if (t_cacheGone) return nullptr;
    thread_local ThreadCache cache;
    return &cache;
}

#endif

}  // namespace

std::size_t classBytes(std::size_t bytes) {
    const std::size_t index = classOf(bytes);
    return index < kClassCount ? sizeOfClass(index) : 0;
}

#ifdef TARVO_RECYCLED_BLOCKS_PLAIN

bool recycles() { return false; }

void* allocate(std::size_t bytes) { return ::operator new(bytes); }

void deallocate(void* block, std::size_t) noexcept { ::operator delete(block); }

#else

bool recycles() { return true; }

void* allocate(std::size_t bytes) {
    const std::size_t index = classOf(bytes);
    if (index >= kClassCount) return ::operator new(bytes);
    ThreadCache* cache = threadCache();
    if (cache == nullptr) return ::operator new(sizeOfClass(index));
    std::vector<void*>& list = cache->free[index];
    if (list.empty()) {
        SharedLists& lists = shared();
        std::lock_guard<std::mutex> lock(lists.mutex);
        std::vector<void*>& from = lists.free[index];
        while (!from.empty() && list.size() < kBatch) {
            list.push_back(from.back());
            from.pop_back();
        }
    }
    if (list.empty()) return ::operator new(sizeOfClass(index));
    void* block = list.back();
    list.pop_back();
    return block;
}

void deallocate(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    const std::size_t index = classOf(bytes);
    ThreadCache* cache = index < kClassCount ? threadCache() : nullptr;
    if (cache == nullptr) {
        ::operator delete(block);
        return;
    }
    std::vector<void*>& list = cache->free[index];
    // The cache never grows past its reserve: at two batches one of them moves on.
    list.push_back(block);
    if (list.size() >= 2 * kBatch) giveBack(list, kBatch, index);
}

#endif

}  // namespace Core::Services::RecycledBlocks
