#include "core/logfiles/ImportCapacity.h"

#include <algorithm>
#include <new>

#include <unistd.h>

namespace Core::LogFiles {

namespace {

std::size_t memoryBoundCount()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::size_t(1) << 24;
    const uint64_t bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    return static_cast<std::size_t>(bytes / 4 / sizeof(Core::Bus::Message));
}

} // namespace

std::size_t ImportCapacity::expectedTotal(uint64_t frames, uint64_t bytes, uint64_t fileBytes)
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

void ImportCapacity::observe(uint64_t frames, uint64_t bytes)
{
    m_expected.store(expectedTotal(frames, bytes, m_fileBytes), std::memory_order_relaxed);
}

void ImportCapacity::makeRoom(std::vector<Core::Bus::Message>& messages, std::size_t incoming) const
{
    const std::size_t needed = messages.size() + incoming;
    if (needed <= messages.capacity())
        return;
    std::size_t target = std::max(m_expected.load(std::memory_order_relaxed), needed);
    // Never grow by less than half: a density that keeps rising must not cost a move per batch.
    target = std::max(target, messages.capacity() + messages.capacity() / 2);
    try {
        messages.reserve(target);
    } catch (const std::bad_alloc&) {
        messages.reserve(needed);
    }
}

} // namespace Core::LogFiles
