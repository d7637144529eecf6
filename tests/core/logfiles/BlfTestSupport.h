/*
 * Builds BLF test files from raw bytes and takes written ones apart again, using only
 * little-endian field access and zlib. On the building side, fileHeader starts a file, object
 * frames a body, container wraps a byte run as a type-10 object (zlib-packed or stored), and
 * canBody makes a 16-byte CAN body. On the reading side, containers walks a file's top-level
 * objects from the offset in the header's size field. It unpacks each type-10 one, innerStream
 * joins their contents, and objects splits that stream back into RawObject records.
 */
#pragma once

// Builds BLF files byte by byte and takes written ones apart, independently of the reader under
// test (plain zlib, explicit offsets).

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace BlfTest {

// Stores the low `size` bytes of value, least significant first, growing the string with zeros
// when needed; put(s, 0, 0x1234, 2) gives 0x34 then 0x12.
inline void put(std::string& s, std::size_t offset, uint64_t value, int size)
{
    if (s.size() < offset + static_cast<std::size_t>(size))
        s.resize(offset + static_cast<std::size_t>(size), '\0');
    for (int i = 0; i < size; ++i)
        s[offset + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Reverse of put: walks from the highest byte down, shifting left. s.at throws std::out_of_range
// when the field runs past the end.
inline uint64_t get(const std::string& s, std::size_t offset, int size)
{
    uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(s.at(offset + static_cast<std::size_t>(i)));
    return v;
}

inline std::string fileHeader(uint16_t year = 2024, uint16_t month = 3, uint16_t day = 5, uint32_t headerSize = 144)
{
    // The header is always 144 bytes long; headerSize only fills the field at offset 4, which
    // containers() takes as the offset of the first object.
    std::string h(144, '\0');
    std::memcpy(&h[0], "LOGG", 4);
    put(h, 4, headerSize, 4);
    put(h, 40, year, 2);
    put(h, 42, month, 2);
    put(h, 46, day, 2);
    put(h, 48, 12, 2);
    put(h, 50, 30, 2);
    put(h, 52, 15, 2);
    put(h, 54, 250, 2);
    return h;
}

// One object with a version-1 header (time in nanoseconds unless flags say otherwise).
inline std::string object(uint32_t type, const std::string& body, uint64_t time, uint16_t headerVersion = 1,
    uint32_t flags = 2)
{
    std::string o(32, '\0');
    std::memcpy(&o[0], "LOBJ", 4);
    put(o, 4, 32, 2);
    put(o, 6, headerVersion, 2);
    // The size field counts the 32-byte header plus the body.
    put(o, 8, 32 + body.size(), 4);
    put(o, 12, type, 4);
    put(o, 16, flags, 4);
    put(o, 24, time, 8);
    return o + body;
}

inline std::string zlibCompress(const std::string& data)
{
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(data.data()),
        static_cast<uLong>(data.size()), 6);
    out.resize(size);
    return out;
}

// A log container around `content`, with its padding.
inline std::string container(const std::string& content, uint16_t method = 2, int64_t declared = -1)
{
    // Method 2 means zlib; any other method stores content unchanged.
    const std::string payload = method == 2 ? zlibCompress(content) : content;
    std::string c(32, '\0');
    std::memcpy(&c[0], "LOBJ", 4);
    put(c, 4, 16, 2);
    put(c, 6, 1, 2);
    put(c, 8, 32 + payload.size(), 4);
    put(c, 12, 10, 4);
    put(c, 16, method, 2);
    // A negative declared records the true unpacked size; passing one lets a test declare a wrong
    // size.
    put(c, 24, declared >= 0 ? static_cast<uint64_t>(declared) : content.size(), 4);
    c += payload;
    // Pads by (32 + payload size) % 4 bytes, e.g. a 37-byte payload gives 69 % 4 = 1 byte, the
    // same rule containers() steps by.
    c.append((32 + payload.size()) % 4, '\0');
    return c;
}

inline std::string canBody(uint16_t channel, uint32_t id, const std::vector<uint8_t>& data, uint8_t flags = 0)
{
    std::string b(16, '\0');
    put(b, 0, channel, 2);
    b[2] = static_cast<char>(flags);
    // The length byte holds data.size() even though only the first 8 data bytes are copied.
    b[3] = static_cast<char>(data.size());
    put(b, 4, id, 4);
    for (std::size_t i = 0; i < data.size() && i < 8; ++i)
        b[8 + i] = static_cast<char>(data[i]);
    return b;
}

struct Container {
    uint16_t method = 0;
    uint32_t declared = 0;
    std::string content; // unpacked
};

// The containers of a written file, in order, unpacked with zlib.
inline std::vector<Container> containers(const std::string& file)
{
    std::vector<Container> out;
    std::size_t p = get(file, 4, 4);
    while (p + 32 <= file.size() && file.compare(p, 4, "LOBJ") == 0) {
        const uint32_t size = static_cast<uint32_t>(get(file, p + 8, 4));
        // Only type-10 objects are unpacked; other objects are stepped over.
        if (get(file, p + 12, 4) == 10) {
            Container c;
            c.method = static_cast<uint16_t>(get(file, p + 16, 2));
            c.declared = static_cast<uint32_t>(get(file, p + 24, 4));
            // The buffer is sized from the declared length whatever the method field says, so a
            // stream that fails or does not fit it becomes the marker text.
            c.content.resize(c.declared);
            uLongf length = c.declared;
            if (uncompress(reinterpret_cast<Bytef*>(&c.content[0]), &length,
                    reinterpret_cast<const Bytef*>(file.data() + p + 32), size - 32) != Z_OK)
                c.content = "<bad zlib stream>";
            out.push_back(c);
        }
        p += size + size % 4;
    }
    return out;
}

inline std::string innerStream(const std::string& file)
{
    std::string all;
    for (const Container& c : containers(file))
        all += c.content;
    return all;
}

struct RawObject {
    uint32_t type = 0;
    uint64_t time = 0;
    uint16_t objectVersion = 0;
    uint32_t flags = 0;
    std::string body;
};

inline std::vector<RawObject> objects(const std::string& stream)
{
    std::vector<RawObject> out;
    std::size_t q = 0;
    // Objects inside the stream carry no padding; the walk stops silently at a short tail or at
    // the first position not starting with LOBJ.
    while (q + 32 <= stream.size() && stream.compare(q, 4, "LOBJ") == 0) {
        RawObject o;
        const uint32_t size = static_cast<uint32_t>(get(stream, q + 8, 4));
        o.type = static_cast<uint32_t>(get(stream, q + 12, 4));
        o.flags = static_cast<uint32_t>(get(stream, q + 16, 4));
        o.objectVersion = static_cast<uint16_t>(get(stream, q + 22, 2));
        o.time = get(stream, q + 24, 8);
        o.body = stream.substr(q + 32, size - 32);
        out.push_back(o);
        q += size;
    }
    return out;
}

} // namespace BlfTest
