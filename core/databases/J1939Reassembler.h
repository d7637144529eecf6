#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace Core::Services {

// A multi-packet J1939 message collected from the transport protocol.
struct J1939Transfer {
    uint8_t channel = 0;
    uint32_t pgn = 0;  // of the transported message, from its announcement
    uint8_t sourceAddress = 0;
    uint8_t destinationAddress = 255;  // 255 for a broadcast (BAM)
    bool isBroadcast = true;
    std::vector<uint8_t> data;  // exactly the announced number of bytes
};

// One transfer per (channel, sender, receiver); a broadcast's receiver is 255.
struct J1939TransferKey {
    uint8_t channel = 0;
    uint8_t sourceAddress = 0;
    uint8_t destinationAddress = 255;

    bool operator<(const J1939TransferKey& other) const {
        if (channel != other.channel) return channel < other.channel;
        if (sourceAddress != other.sourceAddress) return sourceAddress < other.sourceAddress;
        return destinationAddress < other.destinationAddress;
    }
};

struct J1939OpenTransfer {
    uint32_t pgn = 0;
    uint16_t totalSize = 0;    // 9..1785
    uint8_t totalPackets = 0;  // 1..255
    bool isBroadcast = false;
    std::vector<uint8_t> buffer;  // totalPackets * 7 bytes, 0xFF until a packet fills them
    std::vector<bool> received;   // one flag per packet
    uint8_t receivedCount = 0;    // distinct packets seen
    int64_t lastTimeUs = 0;       // announcement or latest accepted packet
};

// Listens to the J1939 transport protocol (TP.CM, PDU format 0xEC; TP.DT, 0xEB) and hands back
// each completed multi-packet message. It only listens: RTS/CTS transfers between two other nodes
// and broadcasts are collected from the traffic alone, with no CTS window or acknowledgement check.
//
// A transfer left without a packet for more than 1.25 s is dropped by the next transport frame.
// Open transfers are also indexed by their last time, so that sweep costs only the transfers it
// removes, however many a busy bus or a crafted log keeps open.
//
// Not thread-safe: each user owns its reassembler and serialises its calls.
class J1939Reassembler {
public:
    static constexpr int64_t kIdleTimeoutUs = 1250000;

    // Feeds one received frame (any identifier: the caller decides what counts as J1939 traffic).
    // True exactly when this frame completed a transfer, which is then written to `out`; `out` is
    // left alone otherwise. `timeUs` may be on any clock that does not go backwards.
    bool onFrame(uint8_t channel, uint32_t id, const std::vector<uint8_t>& data, int64_t timeUs,
                 J1939Transfer& out);

    std::size_t openTransferCount() const { return openTransfers.size(); }

private:
    void sweepIdle(int64_t timeUs);
    void remove(const J1939TransferKey& key);
    void stamp(const J1939TransferKey& key, J1939OpenTransfer& transfer, int64_t timeUs);

    std::map<J1939TransferKey, J1939OpenTransfer> openTransfers;
    // (lastTimeUs, key) of every open transfer, oldest first.
    std::set<std::pair<int64_t, J1939TransferKey>> idleOrder;
};

}  // namespace Core::Services
