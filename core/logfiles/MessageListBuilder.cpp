#include "core/logfiles/MessageListBuilder.h"
#include "core/logfiles/UsableCores.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

namespace Core::LogFiles {

namespace {

using Core::Bus::Message;

// Below this the list's pages cost too little to be worth a thread.
constexpr std::size_t kWarmThreshold = 8u << 20;
constexpr std::size_t kWarmStep = 2u << 20;
// The size of a transparent huge page on x86-64 and most ARM kernels.
constexpr std::size_t kHugePage = 2u << 20;

std::size_t pageSize()
{
    static const std::size_t size = [] {
        const long value = ::sysconf(_SC_PAGESIZE);
        return value > 0 ? static_cast<std::size_t>(value) : std::size_t(4096);
    }();
    return size;
}

uint8_t* roundUp(uint8_t* p)
{
    const std::uintptr_t mask = pageSize() - 1;
    return reinterpret_cast<uint8_t*>((reinterpret_cast<std::uintptr_t>(p) + mask) & ~mask);
}

uint8_t* roundUpTo(uint8_t* p, std::size_t alignment)
{
    const std::uintptr_t mask = alignment - 1;
    return reinterpret_cast<uint8_t*>((reinterpret_cast<std::uintptr_t>(p) + mask) & ~mask);
}

uint8_t* roundDown(uint8_t* p)
{
    const std::uintptr_t mask = pageSize() - 1;
    return reinterpret_cast<uint8_t*>(reinterpret_cast<std::uintptr_t>(p) & ~mask);
}

std::size_t memoryBoundCount()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    if (pages <= 0)
        return std::size_t(1) << 24;
    const uint64_t bytes = static_cast<uint64_t>(pages) * pageSize();
    return static_cast<std::size_t>(bytes / 4 / sizeof(Message));
}

// Helpers touching the list's pages: host faults scale to about four threads, and the readers
// keep the other cores busy.
std::size_t warmerCount()
{
    const unsigned cores = usableCores();
    return std::clamp<std::size_t>(cores / 2 > 1 ? cores / 2 - 1 : 1, 1, 3);
}

} // namespace

MessageListBuilder::MessageListBuilder(uint64_t fileBytes) : m_fileBytes(fileBytes) {}

MessageListBuilder::~MessageListBuilder()
{
    stopWarming();
    {
        std::lock_guard<std::mutex> lock(m_warmMutex);
        m_warmQuit = true;
    }
    m_warmChanged.notify_all();
    for (std::thread& warmer : m_warmers)
        warmer.join();
}

std::size_t MessageListBuilder::expectedTotal(uint64_t frames, uint64_t bytes, uint64_t fileBytes, bool withMargin)
{
    static const std::size_t bound = memoryBoundCount();
    if (frames == 0 || bytes == 0)
        return 0;
    const double density = static_cast<double>(frames) / static_cast<double>(bytes);
    // A twentieth more than the density promises: a shortfall costs a move of the whole list,
    // a surplus only address space that is never touched.
    const double expected = density * static_cast<double>(std::max(fileBytes, bytes)) * (withMargin ? 1.05 : 1.0) + 64;
    return expected >= static_cast<double>(bound) ? bound : static_cast<std::size_t>(expected);
}

void MessageListBuilder::observe(uint64_t frames, uint64_t bytes)
{
    m_expected.store(expectedTotal(frames, bytes, m_fileBytes), std::memory_order_relaxed);
    m_expectedExact.store(expectedTotal(frames, bytes, m_fileBytes, false), std::memory_order_relaxed);
}

void MessageListBuilder::makeRoom(std::size_t incoming)
{
    const std::size_t needed = m_messages.size() + incoming;
    if (needed > m_messages.capacity()) {
        std::size_t target = std::max(m_expected.load(std::memory_order_relaxed), needed);
        // Never grow by less than half: a density that keeps rising must not cost a move per batch.
        target = std::max(target, m_messages.capacity() + m_messages.capacity() / 2);
        stopWarming();
        try {
            m_messages.reserve(target);
        } catch (const std::bad_alloc&) {
            m_messages.reserve(needed);
        }
        adviseHugePages();
        startWarming();
    }
    claimUpTo(reinterpret_cast<uint8_t*>(m_messages.data() + needed));
}

std::vector<Message> MessageListBuilder::finish()
{
    stopWarming();
    m_claimedEnd = nullptr;
    if (m_messages.capacity() > m_messages.size() + m_messages.size() / 2 + 1024)
        m_messages.shrink_to_fit();
    return std::move(m_messages);
}

void MessageListBuilder::adviseHugePages()
{
    uint8_t* begin = roundUpTo(reinterpret_cast<uint8_t*>(m_messages.data() + m_messages.size()), kHugePage);
    uint8_t* end = roundDown(reinterpret_cast<uint8_t*>(m_messages.data() + m_messages.capacity()));
    if (end - begin >= static_cast<std::ptrdiff_t>(kHugePage))
        ::madvise(begin, static_cast<std::size_t>(end - begin), MADV_HUGEPAGE); // advice only: failure changes nothing
}

void MessageListBuilder::startWarming()
{
    uint8_t* begin = reinterpret_cast<uint8_t*>(m_messages.data() + m_messages.size());
    uint8_t* end = reinterpret_cast<uint8_t*>(m_messages.data() + m_messages.capacity());
    m_claimedEnd = end;
    m_unitCount = 0;
    if (static_cast<std::size_t>(end - begin) < kWarmThreshold)
        return;
    // The building thread keeps the part before the first whole unit: it is about to write there.
    m_unitsBegin = roundUpTo(begin, kWarmStep);
    m_unitsEnd = end;
    m_unitCount = (static_cast<std::size_t>(end - m_unitsBegin) + kWarmStep - 1) / kWarmStep;
    m_units.reset(new std::atomic<uint8_t>[m_unitCount]);
    for (std::size_t i = 0; i < m_unitCount; ++i)
        m_units[i].store(kUnitFree, std::memory_order_relaxed);
    m_nextUnit.store(0, std::memory_order_relaxed);
    m_listBegin = m_messages.data();
    m_firstUnclaimed = 0;
    m_claimedEnd = m_unitsBegin;
    {
        std::lock_guard<std::mutex> lock(m_warmMutex);
        m_warmStop.store(false, std::memory_order_relaxed);
        ++m_warmGeneration;
    }
    while (m_warmers.size() < warmerCount()) {
        try {
            m_warmers.emplace_back([this] { runWarmer(); });
        } catch (const std::system_error&) {
            break; // fewer helpers; with none the building thread touches every unit itself
        }
    }
    m_warmChanged.notify_all();
}

void MessageListBuilder::stopWarming()
{
    std::unique_lock<std::mutex> lock(m_warmMutex);
    m_warmStop.store(true, std::memory_order_relaxed);
    m_warmChanged.wait(lock, [this] { return m_warmActive == 0; });
}

void MessageListBuilder::claimUpTo(uint8_t* end)
{
    if (end <= m_claimedEnd)
        return;
    while (m_firstUnclaimed < m_unitCount && m_unitsBegin + m_firstUnclaimed * kWarmStep < end) {
        std::atomic<uint8_t>& unit = m_units[m_firstUnclaimed];
        uint8_t state = kUnitFree;
        if (!unit.compare_exchange_strong(state, kUnitBuilt, std::memory_order_acquire)) {
            // A helper is inside this unit: it is faulting in the very pages needed next.
            while (unit.load(std::memory_order_acquire) != kUnitBuilt)
                std::this_thread::yield();
        }
        ++m_firstUnclaimed;
    }
    m_claimedEnd = m_firstUnclaimed < m_unitCount ? m_unitsBegin + m_firstUnclaimed * kWarmStep : m_unitsEnd;
}

std::size_t MessageListBuilder::expectedUnits() const
{
    const std::size_t listBytes = m_expectedExact.load(std::memory_order_relaxed) * sizeof(Message);
    const std::size_t skipped = static_cast<std::size_t>(m_unitsBegin - reinterpret_cast<uint8_t*>(m_listBegin));
    if (listBytes <= skipped)
        return 0;
    return std::min(m_unitCount, (listBytes - skipped + kWarmStep - 1) / kWarmStep);
}

void MessageListBuilder::runWarmer()
{
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(m_warmMutex);
    for (;;) {
        m_warmChanged.wait(lock, [&] { return m_warmQuit || (m_warmGeneration != seen && !m_warmStop); });
        if (m_warmQuit)
            return;
        seen = m_warmGeneration;
        ++m_warmActive;
        lock.unlock();
        const std::size_t page = pageSize();
        while (!m_warmStop.load(std::memory_order_relaxed)) {
            std::size_t index = m_nextUnit.load(std::memory_order_relaxed);
            if (index >= m_unitCount)
                break;
            // Units past what the file is now expected to hold wait until the estimate grows
            // (or the building thread gets there and touches its own pages).
            if (index >= expectedUnits()) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            if (!m_nextUnit.compare_exchange_weak(index, index + 1, std::memory_order_relaxed))
                continue;
            uint8_t* from = m_unitsBegin + index * kWarmStep;
            uint8_t* to = std::min(from + kWarmStep, m_unitsEnd);
            uint8_t state = kUnitFree;
            if (!m_units[index].compare_exchange_strong(state, kUnitWarming, std::memory_order_acquire))
                continue; // the building thread got there first
            // Nothing lives in a unit before the building thread claims it: one byte per page
            // makes the kernel hand the page out now.
            for (uint8_t* p = roundUp(from); p < to; p += page)
                *reinterpret_cast<volatile uint8_t*>(p) = 0;
            m_units[index].store(kUnitBuilt, std::memory_order_release);
        }
        lock.lock();
        --m_warmActive;
        m_warmChanged.notify_all();
    }
}

} // namespace Core::LogFiles
