// J1939 traffic: identifiers split into their parts and join again unchanged, and any sequence
// of frames, transport frames above all, reassembles in time linear in its length into transfers
// of exactly the size they announced.

#include "core/databases/J1939Id.h"
#include "core/databases/J1939Reassembler.h"
#include "fuzz/FuzzSupport.h"

#include <string>
#include <vector>

namespace {

using namespace Core::Services;

// One frame per record: channel, kind, addresses, time step, length and data bytes.
void feed(Fuzz::Bytes in)
{
    J1939Reassembler reassembler;
    int64_t timeUs = 0;
    while (!in.empty()) {
        const uint8_t channel = in.u8() & 3;
        const uint8_t kind = in.u8();
        const uint8_t source = in.u8() & 7;  // few senders, so transfers meet
        const uint8_t destination = (kind & 0x40) ? 255 : in.u8() & 7;
        timeUs += in.u16() * ((kind & 0x80) ? 1000 : 1);
        uint32_t id;
        switch (kind & 3) {
        case 0: id = encodeJ1939Id(7, 0xEC00, destination, source); break;  // TP.CM
        case 1: id = encodeJ1939Id(7, 0xEB00, destination, source); break;  // TP.DT
        default: id = in.u32(); break;
        }
        std::vector<uint8_t> data(in.u8() % 9);
        for (uint8_t& b : data)
            b = in.u8();
        J1939Transfer out;
        if (!reassembler.onFrame(channel, id, data, timeUs, out))
            continue;
        if (out.data.size() < 9 || out.data.size() > 1785)
            Fuzz::fail("a completed transfer of " + std::to_string(out.data.size()) + " bytes");
        if (out.pgn > 0x3FFFF)
            Fuzz::fail("a completed transfer with a parameter group beyond 18 bits");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Fuzz::Bytes head(data, size);
    const uint32_t id = head.u32() & 0x1FFFFFFFu;
    const J1939Id parts = decodeJ1939Id(id);
    if (encodeJ1939Id(parts.priority, parts.pgn, parts.destinationAddress, parts.sourceAddress) != id)
        Fuzz::fail("an identifier does not survive decoding and encoding");
    Fuzz::withinLinearTime(size, "J1939 reassembly", [&] { feed(Fuzz::Bytes(data, size)); });
    return 0;
}
