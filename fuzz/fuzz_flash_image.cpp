// Flash images as users receive them: every input is read as an Intel HEX file, as an S-record
// file and as a binary file (the format follows the file's suffix), the binary one low in memory,
// ending exactly at the top of the address space and one byte past it. A file is read or refused
// without touching the caller's image, in time linear in the file whatever its record order, and
// what is read is a well-formed image whose size and CRC are those of its segments.

#include "core/diagnostics/FlashImage.h"
#include "fuzz/FuzzSupport.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

using Core::Diagnostics::FlashImage;
using Core::Diagnostics::FlashSegments;

// IEEE CRC-32, computed here bit by bit rather than with the image's own table.
uint32_t referenceCrc(const FlashSegments& image)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const auto& segment : image) {
        for (uint8_t byte : segment.data) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return image.empty() ? 0 : ~crc;
}

void checkWellFormed(const FlashSegments& image)
{
    uint64_t total = 0;
    uint64_t previousEnd = 0;
    bool first = true;
    for (const auto& segment : image) {
        if (segment.data.empty())
            Fuzz::fail("an empty segment");
        const uint64_t end = uint64_t{segment.start} + segment.data.size();
        if (end > (uint64_t{1} << 32))
            Fuzz::fail("a segment past the 32-bit address space");
        if (!first && segment.start <= previousEnd)
            Fuzz::fail(segment.start < previousEnd ? "segments out of order or overlapping"
                                                   : "touching segments not merged");
        first = false;
        previousEnd = end;
        total += segment.data.size();
    }
    if (FlashImage::totalSize(image) != total)
        Fuzz::fail("a total size that is not the sum of the segments");
    if (FlashImage::crc32(image) != referenceCrc(image))
        Fuzz::fail("a CRC that is not the CRC of the segments' data");
}

void writeFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out || (size > 0 && std::fwrite(data, 1, size, out) != size))
        Fuzz::fail("cannot write the scratch file");
    std::fclose(out);
}

// Loads the file into an image that already holds data; the result is the image when the file
// was read, and the old image must be untouched when it was refused.
bool load(const std::string& path, uint32_t binaryStart, size_t size, FlashSegments& image)
{
    image.assign(1, {0x7FFF0000u, {0xA5, 0x5A}});
    bool loaded = false;
    Fuzz::withinLinearTime(size, "loading a flash image", [&] {
        FlashSegments attempt = image;
        QString error;
        loaded = FlashImage::load(QString::fromStdString(path), binaryStart, attempt, &error);
        if (loaded) {
            image.swap(attempt);
            return;
        }
        if (attempt.size() != 1 || attempt[0].start != 0x7FFF0000u || attempt[0].data.size() != 2)
            Fuzz::fail("a refused file changed the caller's image");
        if (error.isEmpty())
            Fuzz::fail("a refused file without a reason");
    });
    if (loaded) {
        if (image.empty())
            Fuzz::fail("an image without data was accepted");
        checkWellFormed(image);
    }
    return loaded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string dir = Fuzz::scratchDir();
    FlashSegments image;
    for (const char* name : {"/image.hex", "/image.s19"}) {
        writeFile(dir + name, data, size);
        load(dir + name, 0, size, image);
    }

    // A binary file is one block at its start address, refused only when it is empty or does not
    // fit below 2^32.
    const std::string binary = dir + "/image.bin";
    writeFile(binary, data, size);
    const uint64_t top = uint64_t{1} << 32;
    const uint32_t atTop = static_cast<uint32_t>(top - std::max<size_t>(size, 1));
    const struct {
        uint32_t start;
        bool fits;
    } places[] = {{0x1000, size > 0}, {atTop, size > 0}, {atTop + 1, false}};
    // One byte past the top has no 32-bit start address for a one-byte file.
    const size_t count = atTop == UINT32_MAX ? 2 : 3;
    for (size_t i = 0; i < count; ++i) {
        const auto& place = places[i];
        const bool loaded = load(binary, place.start, size, image);
        if (loaded != place.fits)
            Fuzz::fail(loaded ? "a binary file past 2^32 or empty was read" : "a binary file that fits was refused");
        if (loaded && (image.size() != 1 || image[0].start != place.start || image[0].data.size() != size ||
                       !std::equal(image[0].data.begin(), image[0].data.end(), data)))
            Fuzz::fail("a binary image that is not the file at its start address");
    }
    return 0;
}
