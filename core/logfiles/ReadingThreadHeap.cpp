#include "core/logfiles/ReadingThreadHeap.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TARVO_OWN_ALLOCATOR 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TARVO_OWN_ALLOCATOR 0
#endif
#endif
#ifndef TARVO_OWN_ALLOCATOR
#define TARVO_OWN_ALLOCATOR 1
#endif

namespace Core::LogFiles {

#if defined(__GLIBC__) && TARVO_OWN_ALLOCATOR

namespace {

// The step a heap grows by beyond what an allocation needs: several huge pages, and half of
// the largest heap a thread gets.
constexpr int kHeapGrowthStep = 32 << 20;
// The C library places each thread heap on a boundary of its largest size (64 MiB on 64-bit
// systems), so that it can find a block's heap from the block's address; the same rule finds
// the heap of this thread's blocks here.
constexpr std::uintptr_t kThreadHeapSize = std::uintptr_t(64) << 20;
constexpr std::uintptr_t kHeapHugePage = std::uintptr_t(2) << 20;
constexpr std::size_t kMainHeapProbe = 64 << 10;
constexpr std::size_t kMainHeapProbes = 64;

} // namespace

void prepareReadingThreadHeap()
{
    static std::once_flag growthSet;
    std::call_once(growthSet, [] { ::mallopt(M_TOP_PAD, kHeapGrowthStep); });
    thread_local bool prepared = false;
    if (prepared)
        return;
    prepared = true;
    void* probe = std::malloc(1);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(probe);
    std::free(probe);
    // The first thread's heap lies below the program break and is grown by moving the break;
    // thread heaps are mapped elsewhere, above it.
    const bool threadHeap = address > reinterpret_cast<std::uintptr_t>(::sbrk(0));
    if (threadHeap) {
        const std::uintptr_t heap = address & ~(kThreadHeapSize - 1);
        ::madvise(reinterpret_cast<void*>(heap), kThreadHeapSize, MADV_HUGEPAGE); // advice: failure changes nothing
        return;
    }
    // The first thread's heap: grown now by a whole step, and advised over the huge pages it
    // spans. Blocks below the size the library maps on its own are taken until the break moves,
    // for a few megabytes at most: a heap with more room than that has its pages already.
    const std::uintptr_t oldBreak = reinterpret_cast<std::uintptr_t>(::sbrk(0));
    void* blocks[kMainHeapProbes] = {};
    std::size_t taken = 0;
    while (taken < kMainHeapProbes && reinterpret_cast<std::uintptr_t>(::sbrk(0)) == oldBreak) {
        blocks[taken] = std::malloc(kMainHeapProbe);
        if (!blocks[taken])
            break;
        ++taken;
    }
    const std::uintptr_t from = (oldBreak + kHeapHugePage - 1) & ~(kHeapHugePage - 1);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(::sbrk(0)) & ~(kHeapHugePage - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE); // advice: failure changes nothing
    for (std::size_t i = 0; i < taken; ++i)
        std::free(blocks[i]);
}

#else

void prepareReadingThreadHeap() {}

#endif

} // namespace Core::LogFiles
