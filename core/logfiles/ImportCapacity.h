#pragma once

#include "core/bus/Message.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Core::LogFiles {

// Sizes the message list of an import from what has been read, never from a count the file
// claims (a line count, a header's object count): a file of empty lines or a header that lies
// must not make the import ask for gigabytes. The reading side publishes how many frames it met
// in how many bytes of the file; the list is made room for that density over the whole file,
// so a uniform log is sized once instead of doubling (each doubling moves every message and
// touches fresh memory again).
class ImportCapacity {
public:
    explicit ImportCapacity(uint64_t fileBytes) : m_fileBytes(fileBytes) {}

    // Reading side: `frames` frames were met in the first `bytes` bytes of the file.
    void observe(uint64_t frames, uint64_t bytes);

    // Building side: makes room for `incoming` more messages.
    void makeRoom(std::vector<Core::Bus::Message>& messages, std::size_t incoming) const;

    // The expected message count for `frames` frames in `bytes` of a file of `fileBytes`,
    // bounded by a quarter of the machine's memory.
    static std::size_t expectedTotal(uint64_t frames, uint64_t bytes, uint64_t fileBytes);

private:
    const uint64_t m_fileBytes;
    std::atomic<std::size_t> m_expected {0};
};

} // namespace Core::LogFiles
