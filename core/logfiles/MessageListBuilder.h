#pragma once

#include "core/bus/Message.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
// Fresh memory: every page of a new list is handed out by the kernel on first touch, which costs
// about as much as building the messages on it. A helper thread asks the kernel for the pages
// ahead of the messages being built (MADV_POPULATE_WRITE, which never changes the memory's
// content), so where a core is free the building thread finds them ready. The list's memory is
// also offered to the kernel for huge pages: one 2 MiB page instead of 512 small ones, each of
// which costs a fault (several, under a hypervisor's shadow page tables) on first touch.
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
        Core::Bus::Message& message = m_messages.emplace_back(std::forward<Args>(args)...);
        return message;
    }
    std::size_t size() const { return m_messages.size(); }
    // The list, without a far larger capacity than it needs.
    std::vector<Core::Bus::Message> finish();

    // The expected message count for `frames` frames in `bytes` of a file of `fileBytes`,
    // bounded by a quarter of the machine's memory.
    static std::size_t expectedTotal(uint64_t frames, uint64_t bytes, uint64_t fileBytes);

private:
    void adviseHugePages();
    void startWarming();
    void stopWarming();
    void runWarmer();

    const uint64_t m_fileBytes;
    std::atomic<std::size_t> m_expected {0};
    std::vector<Core::Bus::Message> m_messages;

    // The helper asks for the pages of [m_warmNext, m_warmEnd) step by step; m_warmBusy is set
    // while it is inside a request, so the list never moves under one.
    std::mutex m_warmMutex;
    std::condition_variable m_warmChanged;
    uint8_t* m_warmNext = nullptr;
    uint8_t* m_warmEnd = nullptr;
    bool m_warmBusy = false;
    bool m_warmQuit = false;
    std::atomic<bool> m_warmUnsupported {false};
    std::atomic<uint8_t*> m_builtUpTo {nullptr}; // where the building thread is
    std::thread m_warmer;
};

} // namespace Core::LogFiles
