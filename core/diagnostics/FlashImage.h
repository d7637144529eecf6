#pragma once

// The memory image that is programmed into an ECU, read from an Intel HEX, Motorola S-record or
// raw binary file. Messages are translated in the context "Core::Diagnostics::FlashImage".

#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Core::Diagnostics {

// Covers [start, start + data.size()); a segment may end exactly at 2^32.
struct FlashSegment {
    uint32_t start = 0;
    std::vector<uint8_t> data;
};

// Always sorted by start, without shared addresses, and with contiguous data merged into one
// segment.
using FlashSegments = std::vector<FlashSegment>;

class FlashImage {
public:
    // The format follows the file name's suffix (any case): hex/ihex/ihx are Intel HEX,
    // s19/s28/s37/srec/mot/s/sx are S-records, everything else is binary placed at
    // `binaryStart`. On failure `image` is left as it was.
    static bool load(const QString& path, uint32_t binaryStart, FlashSegments& image,
                     QString* error = nullptr);
    // Inserts `size` bytes at `address`, merging with neighbours that touch them. Refuses data
    // past the 32-bit address space and data overlapping what is already there.
    static bool addSegment(FlashSegments& image, uint32_t address, const uint8_t* data, size_t size,
                           QString* error = nullptr);
    static uint64_t totalSize(const FlashSegments& image);
    // IEEE CRC-32 over all segment data in address order, gaps skipped; 0 for an empty image.
    static uint32_t crc32(const FlashSegments& image);
};

} // namespace Core::Diagnostics
