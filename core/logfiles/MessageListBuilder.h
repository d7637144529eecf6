#pragma once

#include "core/bus/Message.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace Core::LogFiles {

// The list of messages an import builds, on the caller's thread, while the file is read on
// others.
//
// Sizing: the list is sized from what has been read, never from a count the file claims (a
// line count, a header's object count), so a file of empty lines or a header that lies cannot
// make the import ask for gigabytes. The reading side reports how many frames it met in how many
// bytes of the file; the list gets room for that density over the whole file, so a uniform log
// is sized once instead of doubling (each doubling moves every message and touches fresh memory
// again).
//
// Fresh memory: every page of a new list is handed out by the kernel on first touch, and under a
// hypervisor that hands freed memory back to its host each such page also costs the host a fault:
// about 0.5 GB/s on one thread, three to four times that on four. Helper threads therefore touch
// the list's pages ahead of the building thread, in units of one huge page that each side claims
// before touching it, so a helper never writes where a message is (or is being) built. They fault
// the pages in by writing, not by asking the kernel to populate them: a fault locks only the
// memory area it lands in, while a populate request holds the memory map's lock for the whole
// unit, and every reader growing its heap (mprotect) has to wait for it. The list's memory is
// also offered to the kernel for huge pages: one 2 MiB page instead of 512 small ones, each of
// which costs a fault on first touch. The helpers stop at the list's expected size without the
// margin it was given (and go on as the estimate grows): a page touched and never built in costs
// as much as one that is, and past the estimate the building thread touches its own pages.
//
// Threads: the building side (makeRoom, append, finish) is one thread; observe() may be called
// from any. The helpers only ever write to units they claimed, and stop (and are waited for)
// before the list moves.
class MessageListBuilder {
public:
    explicit MessageListBuilder(uint64_t fileBytes);
    ~MessageListBuilder();
    MessageListBuilder(const MessageListBuilder&) = delete;
    MessageListBuilder& operator=(const MessageListBuilder&) = delete;

    // Reading side, any thread: `frames` frames were met in the first `bytes` bytes of the file.
    void observe(uint64_t frames, uint64_t bytes);

    // Building side: makes room for `incoming` more messages before they are appended.
    void makeRoom(std::size_t incoming);
    template <typename... Args>
    Core::Bus::Message& append(Args&&... args)
    {
        if (m_messages.size() == m_messages.capacity()
            || reinterpret_cast<uint8_t*>(m_messages.data() + m_messages.size() + 1) > m_claimedEnd)
            makeRoom(1);
        return m_messages.emplace_back(std::forward<Args>(args)...);
    }
    std::size_t size() const { return m_messages.size(); }
    // The list, without a far larger capacity than it needs.
    std::vector<Core::Bus::Message> finish();

    // The expected message count for `frames` frames in `bytes` of a file of `fileBytes`, with a
    // margin over what the density promises (`withMargin`), bounded by a quarter of the
    // machine's memory.
    static std::size_t expectedTotal(uint64_t frames, uint64_t bytes, uint64_t fileBytes, bool withMargin = true);

private:
    void adviseHugePages();
    void startWarming();
    void stopWarming();
    void claimUpTo(uint8_t* end);
    // Units that lie (partly) below the end of the expected list.
    std::size_t expectedUnits() const;
    void runWarmer();

    const uint64_t m_fileBytes;
    std::atomic<std::size_t> m_expected {0};
    // The expected count without the margin: how far the helpers touch the list.
    std::atomic<std::size_t> m_expectedExact {0};
    std::vector<Core::Bus::Message> m_messages;
    // The building thread may write below this without asking the helpers.
    uint8_t* m_claimedEnd = nullptr;

    // The units ahead of the list's end: [m_unitsBegin + i * unit size, ...) up to m_unitsEnd.
    // m_listBegin is where the list's storage begins while the helpers work.
    // A unit's state goes from free to warming (a helper touches it) or built (the building
    // thread took it), and from warming to built; m_nextUnit is the next one a helper tries.
    static constexpr uint8_t kUnitFree = 0;
    static constexpr uint8_t kUnitWarming = 1;
    static constexpr uint8_t kUnitBuilt = 2;
    Core::Bus::Message* m_listBegin = nullptr;
    uint8_t* m_unitsBegin = nullptr;
    uint8_t* m_unitsEnd = nullptr;
    std::size_t m_unitCount = 0;
    std::unique_ptr<std::atomic<uint8_t>[]> m_units;
    std::atomic<std::size_t> m_nextUnit {0};
    std::size_t m_firstUnclaimed = 0; // building side: units below are built

    // Helpers take work under m_warmMutex; m_warmGeneration changes with every new set of units,
    // m_warmActive counts helpers inside one; m_warmStop asks them to leave it.
    std::mutex m_warmMutex;
    std::condition_variable m_warmChanged;
    uint64_t m_warmGeneration = 0;
    unsigned m_warmActive = 0;
    bool m_warmQuit = false;
    std::atomic<bool> m_warmStop {false};
    std::vector<std::thread> m_warmers;
};

} // namespace Core::LogFiles
