#include "core/logfiles/MessageListBuilder.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <system_error>

#include <sys/mman.h>
#include <unistd.h>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif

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

} // namespace

MessageListBuilder::MessageListBuilder(uint64_t fileBytes) : m_fileBytes(fileBytes) {}

MessageListBuilder::~MessageListBuilder()
{
    {
        std::lock_guard<std::mutex> lock(m_warmMutex);
        m_warmQuit = true;
    }
    m_warmChanged.notify_all();
    if (m_warmer.joinable())
        m_warmer.join();
}

std::size_t MessageListBuilder::expectedTotal(uint64_t frames, uint64_t bytes, uint64_t fileBytes)
{
    static const std::size_t bound = memoryBoundCount();
    if (frames == 0 || bytes == 0)
        return 0;
    const double density = static_cast<double>(frames) / static_cast<double>(bytes);
    // A twentieth more than the density promises: a shortfall costs a move of the whole list,
    // a surplus only address space that is never touched.
    const double expected = density * static_cast<double>(std::max(fileBytes, bytes)) * 1.05 + 64;
    return expected >= static_cast<double>(bound) ? bound : static_cast<std::size_t>(expected);
}

void MessageListBuilder::observe(uint64_t frames, uint64_t bytes)
{
    m_expected.store(expectedTotal(frames, bytes, m_fileBytes), std::memory_order_relaxed);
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
        m_builtUpTo.store(reinterpret_cast<uint8_t*>(m_messages.data() + m_messages.size()), std::memory_order_relaxed);
        startWarming();
        return;
    }
    m_builtUpTo.store(reinterpret_cast<uint8_t*>(m_messages.data() + m_messages.size()), std::memory_order_relaxed);
}

std::vector<Message> MessageListBuilder::finish()
{
    stopWarming();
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
    if (m_warmUnsupported.load(std::memory_order_relaxed) || static_cast<std::size_t>(end - begin) < kWarmThreshold)
        return;
    {
        std::lock_guard<std::mutex> lock(m_warmMutex);
        m_warmNext = roundUp(begin);
        m_warmEnd = roundDown(end);
    }
    if (!m_warmer.joinable()) {
        try {
            m_warmer = std::thread([this] { runWarmer(); });
        } catch (const std::system_error&) {
            m_warmUnsupported.store(true, std::memory_order_relaxed);
            return;
        }
    }
    m_warmChanged.notify_all();
}

void MessageListBuilder::stopWarming()
{
    std::unique_lock<std::mutex> lock(m_warmMutex);
    m_warmNext = m_warmEnd = nullptr;
    m_warmChanged.wait(lock, [this] { return !m_warmBusy; });
}

void MessageListBuilder::runWarmer()
{
    std::unique_lock<std::mutex> lock(m_warmMutex);
    for (;;) {
        m_warmChanged.wait(lock, [this] { return m_warmQuit || m_warmNext < m_warmEnd; });
        if (m_warmQuit)
            return;
        // Never behind the building thread: pages it has reached are already there.
        uint8_t* built = roundUp(m_builtUpTo.load(std::memory_order_relaxed));
        if (built > m_warmNext && built <= m_warmEnd)
            m_warmNext = built;
        // Steps end on huge page boundaries: each request covers whole huge pages.
        uint8_t* from = m_warmNext;
        const std::size_t length
            = static_cast<std::size_t>(std::min(roundUpTo(from + 1, kWarmStep), m_warmEnd) - from);
        if (length == 0)
            continue;
        m_warmNext = from + length;
        m_warmBusy = true;
        lock.unlock();
        const bool done = ::madvise(from, length, MADV_POPULATE_WRITE) == 0;
        const int error = errno;
        lock.lock();
        m_warmBusy = false;
        if (!done && (error == EINVAL || error == ENOSYS)) {
            // A kernel without the request: nothing to gain here.
            m_warmUnsupported.store(true, std::memory_order_relaxed);
            m_warmNext = m_warmEnd = nullptr;
        }
        m_warmChanged.notify_all();
    }
}

} // namespace Core::LogFiles
