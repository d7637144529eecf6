#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TestSupport {

// J1939 transport frames (TP.CM, PF 0xEC; TP.DT, PF 0xEB) as they appear on the bus.
struct J1939Frame {
    uint32_t id = 0;
    std::vector<uint8_t> data;
};

inline uint32_t j1939TransportId(uint8_t pduFormat, uint8_t destination, uint8_t source)
{
    return (6u << 26) | (static_cast<uint32_t>(pduFormat) << 16) | (static_cast<uint32_t>(destination) << 8) | source;
}

// A connection-management frame: control 16 RTS, 17 CTS, 19 end-of-message acknowledgement, 32 BAM, 255 abort.
inline J1939Frame j1939Control(uint8_t control, uint16_t size, uint8_t packets, uint32_t pgn, uint8_t source,
                               uint8_t destination)
{
    return {j1939TransportId(0xEC, destination, source),
            {control, static_cast<uint8_t>(size & 0xFF), static_cast<uint8_t>(size >> 8), packets, 0xFF,
             static_cast<uint8_t>(pgn & 0xFF), static_cast<uint8_t>((pgn >> 8) & 0xFF),
             static_cast<uint8_t>((pgn >> 16) & 0xFF)}};
}

inline J1939Frame j1939Bam(uint16_t size, uint8_t packets, uint32_t pgn, uint8_t source)
{
    return j1939Control(32, size, packets, pgn, source, 255);
}

inline J1939Frame j1939Rts(uint16_t size, uint8_t packets, uint32_t pgn, uint8_t source, uint8_t destination)
{
    return j1939Control(16, size, packets, pgn, source, destination);
}

inline J1939Frame j1939Abort(uint32_t pgn, uint8_t source, uint8_t destination)
{
    return j1939Control(255, 0xFFFF, 0xFF, pgn, source, destination);
}

// Packet `sequence` carrying the seven message bytes from index (sequence - 1) * 7 of `message`,
// padded with 0xFF after its end.
inline J1939Frame j1939Packet(uint8_t sequence, const std::vector<uint8_t>& message, uint8_t source,
                              uint8_t destination)
{
    J1939Frame frame{j1939TransportId(0xEB, destination, source), {sequence}};
    for (unsigned k = 0; k < 7; ++k) {
        const std::size_t at = (sequence - 1u) * 7u + k;
        frame.data.push_back(sequence > 0 && at < message.size() ? message[at] : 0xFF);
    }
    return frame;
}

// `size` bytes that differ per position and per `seed`.
inline std::vector<uint8_t> j1939Payload(std::size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 3);
    return bytes;
}

} // namespace TestSupport
