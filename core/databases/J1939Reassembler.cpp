/*
 * Gathers J1939 transport-protocol transfers from observed frames. A TP.CM announcement (RTS or
 * BAM) opens a transfer keyed by channel, sender and receiver. TP.DT packets fill that transfer's
 * buffer, and the packet that completes it copies the announced bytes to the caller and closes it.
 * Every open transfer has exactly one (lastTimeUs, key) entry in idleOrder, so every change to
 * lastTimeUs or to the map goes through stamp, remove or a paired erase/insert. If they fell out
 * of step, sweepIdle could erase a live transfer or miss a stale one.
 */
#include "core/databases/J1939Reassembler.h"

#include <algorithm>
#include <limits>

namespace Core::Services {

namespace {
constexpr uint8_t kPfConnectionManagement = 0xEC;
constexpr uint8_t kPfDataTransfer = 0xEB;
constexpr uint8_t kControlRts = 16;
constexpr uint8_t kControlBam = 32;
constexpr uint8_t kControlAbort = 255;
constexpr uint8_t kGlobalAddress = 255;
constexpr unsigned kBytesPerPacket = 7;
constexpr unsigned kMinSize = 9;
constexpr unsigned kMaxSize = 1785;
}  // namespace

// The old pair must be erased before lastTimeUs changes, because afterwards it can no longer be
// found. A stale pair left behind would later make sweepIdle erase whatever transfer then holds
// this key.
void J1939Reassembler::stamp(const J1939TransferKey& key, J1939OpenTransfer& transfer, int64_t timeUs) {
    idleOrder.erase({transfer.lastTimeUs, key});
    transfer.lastTimeUs = timeUs;
    idleOrder.insert({timeUs, key});
}

void J1939Reassembler::remove(const J1939TransferKey& key) {
    auto it = openTransfers.find(key);
    if (it == openTransfers.end()) return;
    idleOrder.erase({it->second.lastTimeUs, key});
    openTransfers.erase(it);
}

void J1939Reassembler::sweepIdle(int64_t timeUs) {
    // Older than the limit means timeUs - lastTimeUs > limit; a transfer stamped after the frame stays.
    if (timeUs < std::numeric_limits<int64_t>::min() + kIdleTimeoutUs) return;
    const int64_t oldestKept = timeUs - kIdleTimeoutUs;
    // For example, with timeUs 2,000,000, oldestKept is 750,000: a transfer last stamped at
    // 700,000 goes, and one stamped at exactly 750,000 stays.
    while (!idleOrder.empty() && idleOrder.begin()->first < oldestKept) {
        openTransfers.erase(idleOrder.begin()->second);
        idleOrder.erase(idleOrder.begin());
    }
}

bool J1939Reassembler::onFrame(uint8_t channel, uint32_t id, const std::vector<uint8_t>& data, int64_t timeUs,
                               J1939Transfer& out) {
    const uint8_t pf = static_cast<uint8_t>((id >> 16) & 0xFF);
    const uint8_t ps = static_cast<uint8_t>((id >> 8) & 0xFF);
    const uint8_t sa = static_cast<uint8_t>(id & 0xFF);
    if (pf != kPfConnectionManagement && pf != kPfDataTransfer) return false;
    if (data.size() < 8) return false;

    sweepIdle(timeUs);

    if (pf == kPfConnectionManagement) {
        const uint8_t control = data[0];
        if (control == kControlRts || control == kControlBam) {
            // The size is little-endian in bytes 1 and 2. For example, 20 bytes need at least 3
            // packets, since 3 * 7 = 21 is at least 20.
            const unsigned size = data[1] + 256u * data[2];
            const unsigned packets = data[3];
            if (size < kMinSize || size > kMaxSize || packets < 1 || packets * kBytesPerPacket < size) return false;
            const bool broadcast = control == kControlBam;
            // A broadcast is keyed to receiver 255, which matches its TP.DT packets sent to the
            // global address; an RTS transfer is keyed to the addressed receiver.
            const J1939TransferKey key{channel, sa, broadcast ? kGlobalAddress : ps};
            remove(key);  // a new announcement restarts the transfer
            J1939OpenTransfer& transfer = openTransfers[key];
            // The transported PGN is little-endian in bytes 5 to 7, kept to 18 bits.
            transfer.pgn = (data[5] + 256u * data[6] + 65536u * data[7]) & 0x3FFFFu;
            transfer.totalSize = static_cast<uint16_t>(size);
            transfer.totalPackets = static_cast<uint8_t>(packets);
            transfer.isBroadcast = broadcast;
            transfer.buffer.assign(packets * kBytesPerPacket, 0xFF);
            transfer.received.assign(packets, false);
            transfer.receivedCount = 0;
            transfer.lastTimeUs = timeUs;
            idleOrder.insert({timeUs, key});
        } else if (control == kControlAbort) {
            // Either end may abort.
            remove({channel, sa, ps});
            remove({channel, ps, sa});
        }
        return false;
    }

    const J1939TransferKey key{channel, sa, ps};
    auto it = openTransfers.find(key);
    if (it == openTransfers.end()) return false;
    J1939OpenTransfer& transfer = it->second;
    const unsigned sequence = data[0];
    // Sequence numbers are 1-based, so packet n fills bytes (n-1)*7 to (n-1)*7+6.
    if (sequence == 0 || sequence > transfer.totalPackets) return false;
    std::copy(data.begin() + 1, data.begin() + 8, transfer.buffer.begin() + (sequence - 1) * kBytesPerPacket);
    // A repeated packet overwrites its bytes again but is counted once.
    if (!transfer.received[sequence - 1]) {
        transfer.received[sequence - 1] = true;
        ++transfer.receivedCount;
    }
    stamp(key, transfer, timeUs);
    if (transfer.receivedCount < transfer.totalPackets) return false;

    out.channel = channel;
    out.pgn = transfer.pgn;
    out.sourceAddress = sa;
    out.destinationAddress = ps;
    out.isBroadcast = transfer.isBroadcast;
    // The padding of the last packet is cut off: 3 packets hold 21 bytes, and only the 20
    // announced are returned.
    out.data.assign(transfer.buffer.begin(), transfer.buffer.begin() + transfer.totalSize);
    // This erase uses lastTimeUs while `transfer` is still valid; the map erase that follows
    // invalidates it.
    idleOrder.erase({transfer.lastTimeUs, key});
    openTransfers.erase(it);
    return true;
}

}  // namespace Core::Services
