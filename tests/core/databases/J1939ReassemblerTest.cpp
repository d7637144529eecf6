/*
 * Feeds sequences of J1939 transport frames, built by the TestSupport helpers, into a
 * J1939Reassembler through onFrame and checks which frame completes each transfer and what that
 * transfer holds. Each table case starts from a fresh reassembler and records the step index and
 * transfer of every completion. The cases cover BAM and RTS announcements, packet order, aborts
 * and the idle sweep. Two more tests track openTransferCount as transfers complete, abort or go
 * idle, and drive 65,536 open transfers at once.
 */
#include "core/databases/J1939Reassembler.h"

#include "support/J1939Frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Core::Services::J1939Reassembler;
using Core::Services::J1939Transfer;
using namespace TestSupport;

namespace {

// One onFrame call: the frame plus the time and channel it is delivered with.
struct Step {
    J1939Frame frame;
    int64_t timeUs = 0;
    uint8_t channel = 0;
};

struct Completion {
    size_t step;  // index of the frame that completed the transfer
    J1939Transfer transfer;
};

// Builds an expected transfer; isBroadcast is derived from the global destination 255, just as BAM
// transfers carry it.
J1939Transfer transfer(uint32_t pgn, uint8_t source, uint8_t destination, std::vector<uint8_t> data,
                       uint8_t channel = 0)
{
    J1939Transfer t;
    t.channel = channel;
    t.pgn = pgn;
    t.sourceAddress = source;
    t.destinationAddress = destination;
    t.isBroadcast = destination == 255;
    t.data = std::move(data);
    return t;
}

// The first n bytes of bytes; n must not exceed the size.
std::vector<uint8_t> first(const std::vector<uint8_t>& bytes, size_t n)
{
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)};
}

// Every frame of a transfer's packets, in the order given, at the given times.
std::vector<Step> packets(const std::vector<uint8_t>& message, uint8_t source, uint8_t destination,
                          const std::vector<uint8_t>& order, int64_t time = 0, uint8_t channel = 0)
{
    std::vector<Step> steps;
    // The order may repeat, skip or contain out-of-range sequence numbers, which several cases
    // rely on.
    for (uint8_t n : order) steps.push_back({j1939Packet(n, message, source, destination), time, channel});
    return steps;
}

std::vector<Step> join(std::initializer_list<std::vector<Step>> parts)
{
    std::vector<Step> all;
    // Steps are numbered from 0 across all joined parts, and these are the numbers
    // Completion::step is compared with.
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::vector<Step> one(J1939Frame frame, int64_t time = 0, uint8_t channel = 0)
{
    return {{std::move(frame), time, channel}};
}

// 20 bytes need three 7-byte packets, so the last packet carries one byte of padding.
const std::vector<uint8_t> kA = j1939Payload(20, 0x10);
const std::vector<uint8_t> kB = j1939Payload(20, 0x80);
// 14 bytes fill two packets exactly; the cases announce only 9, so the expected data is
// first(kNine, 9).
const std::vector<uint8_t> kNine = j1939Payload(14, 0x40);

}  // namespace

TEST(J1939Reassembler, Transfers)
{
    constexpr uint32_t pgn = 0xFECA;
    // Each case lists its frames and the completions expected, in the order they happen. In
    // "sequence numbers 0 and above the count are ignored", the BAM is step 0, packets 0, 3 and 1
    // are steps 1 to 3, and packet 2 at step 4 completes the transfer, so the expected step is 4.
    struct Case {
        std::string name;
        std::vector<Step> steps;
        std::vector<Completion> expected;
    };
    std::vector<uint8_t> repeated = kA;
    for (size_t i = 0; i < 7; ++i) repeated[i] = static_cast<uint8_t>(0xA0 + i);  // the later copy of packet 1
    // 1785 = 255 × 7 bytes, the most 255 packets can carry; the 1786-byte announcement below is
    // one byte over.
    const std::vector<uint8_t> big = j1939Payload(1785, 1);
    std::vector<uint8_t> allPackets;
    for (int n = 1; n <= 255; ++n) allPackets.push_back(static_cast<uint8_t>(n));

    // The timing cases treat 1,250,000 us of idleness as the limit. In "the sweep keeps transfers
    // touched since", the packet of 0x32 at 1,250,001 us sweeps that sender's own transfer, last
    // touched at 0, before the packet could apply. 0x31 was touched at 1,000,000 us, so it
    // survives and completes at step 5. In "20 bytes in 2 packets", 20 bytes need ceil(20 / 7) = 3
    // packets, so the announcement is inconsistent and is dropped.
    const Case cases[] = {
        {"BAM of 9 bytes in 2 packets drops the padding of the last packet",
         join({one(j1939Bam(9, 2, pgn, 0x31)), packets(kNine, 0x31, 255, {1, 2})}),
         {{2, transfer(pgn, 0x31, 255, first(kNine, 9))}}},
        {"RTS/CTS between two other nodes, with CTS and acknowledgement ignored",
         join({one(j1939Rts(20, 3, 0xEF00, 0x10, 0x20)), one(j1939Control(17, 0x0302, 1, 0xEF00, 0x20, 0x10)),
               packets(kA, 0x10, 0x20, {1, 2, 3}), one(j1939Control(19, 20, 3, 0xEF00, 0x20, 0x10))}),
         {{4, transfer(0xEF00, 0x10, 0x20, kA)}}},
        {"packets out of order",
         join({one(j1939Bam(20, 3, pgn, 0x31)), packets(kA, 0x31, 255, {3, 1, 2})}),
         {{3, transfer(pgn, 0x31, 255, kA)}}},
        {"a repeated packet counts once and its later copy wins",
         join({one(j1939Bam(20, 3, pgn, 0x31)), packets(kA, 0x31, 255, {1, 1, 2}),
               packets(repeated, 0x31, 255, {1}), packets(kA, 0x31, 255, {3})}),
         {{5, transfer(pgn, 0x31, 255, repeated)}}},
        {"sequence numbers 0 and above the count are ignored",
         join({one(j1939Bam(9, 2, pgn, 0x31)), packets(kNine, 0x31, 255, {0, 3, 1}),
               packets(kNine, 0x31, 255, {2})}),
         {{4, transfer(pgn, 0x31, 255, first(kNine, 9))}}},
        {"the largest message: 1785 bytes in 255 packets",
         join({one(j1939Bam(1785, 255, pgn, 0x31)), packets(big, 0x31, 255, allPackets)}),
         {{255, transfer(pgn, 0x31, 255, big)}}},
        {"the parameter group keeps 18 bits",
         join({one(j1939Bam(9, 2, 0xFFFFFF, 0x31)), packets(kNine, 0x31, 255, {1, 2})}),
         {{2, transfer(0x3FFFF, 0x31, 255, first(kNine, 9))}}},
        {"announcements of 8 bytes, 1786 bytes, 0 packets and 20 bytes in 2 packets are ignored",
         join({one(j1939Bam(8, 2, pgn, 0x31)), packets(kA, 0x31, 255, {1, 2}), one(j1939Bam(1786, 255, pgn, 0x32)),
               one(j1939Bam(9, 0, pgn, 0x33)), packets(kA, 0x33, 255, {1}), one(j1939Bam(20, 2, pgn, 0x34)),
               packets(kA, 0x34, 255, {1, 2})}),
         {}},
        {"packets for no open transfer, or for another receiver, are ignored",
         join({packets(kA, 0x10, 0x20, {1, 2, 3}), one(j1939Rts(20, 3, pgn, 0x10, 0x20)),
               packets(kA, 0x10, 0x30, {1, 2, 3})}),
         {}},
        {"a second RTS restarts the transfer",
         join({one(j1939Rts(20, 3, pgn, 0x10, 0x20)), packets(kA, 0x10, 0x20, {1, 2}),
               one(j1939Rts(20, 3, 0xEF00, 0x10, 0x20)), packets(kB, 0x10, 0x20, {3}),
               packets(kB, 0x10, 0x20, {1}), packets(kB, 0x10, 0x20, {2})}),
         {{6, transfer(0xEF00, 0x10, 0x20, kB)}}},
        {"an abort from the sender ends the transfer",
         join({one(j1939Rts(20, 3, pgn, 0x10, 0x20)), packets(kA, 0x10, 0x20, {1, 2}),
               one(j1939Abort(pgn, 0x10, 0x20)), packets(kA, 0x10, 0x20, {3})}),
         {}},
        {"an abort from the receiver ends the transfer",
         join({one(j1939Rts(20, 3, pgn, 0x10, 0x20)), packets(kA, 0x10, 0x20, {1, 2}),
               one(j1939Abort(pgn, 0x20, 0x10)), packets(kA, 0x10, 0x20, {3})}),
         {}},
        {"an abort between other nodes leaves the transfer alone",
         join({one(j1939Rts(20, 3, pgn, 0x10, 0x20)), packets(kA, 0x10, 0x20, {1, 2}),
               one(j1939Abort(pgn, 0x10, 0x30)), packets(kA, 0x10, 0x20, {3})}),
         {{4, transfer(pgn, 0x10, 0x20, kA)}}},
        {"two senders broadcast at once and never mix",
         join({one(j1939Bam(20, 3, pgn, 0x31)), one(j1939Bam(20, 3, 0xFEF1, 0x32)), packets(kA, 0x31, 255, {1}),
               packets(kB, 0x32, 255, {1, 2}), packets(kA, 0x31, 255, {2, 3}), packets(kB, 0x32, 255, {3})}),
         {{6, transfer(pgn, 0x31, 255, kA)}, {7, transfer(0xFEF1, 0x32, 255, kB)}}},
        {"one sender on two channels: two transfers",
         join({one(j1939Bam(20, 3, pgn, 0x31), 0, 0), one(j1939Bam(20, 3, pgn, 0x31), 0, 1),
               packets(kA, 0x31, 255, {1, 2}, 0, 0), packets(kB, 0x31, 255, {1, 2, 3}, 0, 1),
               packets(kA, 0x31, 255, {3}, 0, 0)}),
         {{6, transfer(pgn, 0x31, 255, kB, 1)}, {7, transfer(pgn, 0x31, 255, kA, 0)}}},
        {"a broadcast and an RTS of one sender are two transfers",
         join({one(j1939Bam(20, 3, pgn, 0x31)), one(j1939Rts(20, 3, 0xEF00, 0x31, 0x20)),
               packets(kB, 0x31, 0x20, {1, 2, 3}), packets(kA, 0x31, 255, {1, 2, 3})}),
         {{4, transfer(0xEF00, 0x31, 0x20, kB)}, {7, transfer(pgn, 0x31, 255, kA)}}},
        {"a packet 1,250,000 us after the previous one still belongs",
         join({one(j1939Bam(20, 3, pgn, 0x31), 1000), packets(kA, 0x31, 255, {1}, 1000 + 1250000),
               packets(kA, 0x31, 255, {2}, 1000 + 2500000), packets(kA, 0x31, 255, {3}, 1000 + 3750000)}),
         {{3, transfer(pgn, 0x31, 255, kA)}}},
        {"at 1,250,001 us the transfer is gone",
         join({one(j1939Bam(20, 3, pgn, 0x31), 1000), packets(kA, 0x31, 255, {1, 2}, 1000),
               packets(kA, 0x31, 255, {3}, 1000 + 1250001)}),
         {}},
        {"any later transport frame sweeps an idle transfer",
         join({one(j1939Bam(20, 3, pgn, 0x31), 0), packets(kA, 0x31, 255, {1, 2}, 0),
               one(j1939Abort(pgn, 0x55, 0x66), 1250001), packets(kA, 0x31, 255, {3}, 1250001)}),
         {}},
        {"frames of other PDU formats and short transport frames do not sweep",
         join({one(j1939Bam(20, 3, pgn, 0x31), 0), packets(kA, 0x31, 255, {1, 2}, 0),
               one({0x18FEF131, {1, 2, 3, 4, 5, 6, 7, 8}}, 5000000),
               one({j1939TransportId(0xEC, 255, 0x55), {32, 20, 0, 3, 0xFF, 0xCA, 0xFE}}, 5000000),
               one({j1939TransportId(0xEB, 255, 0x31), {3, 1, 2, 3, 4, 5, 6}}, 5000000),
               packets(kA, 0x31, 255, {3}, 1250000)}),
         {{6, transfer(pgn, 0x31, 255, kA)}}},
        {"a transfer stamped later than the frame survives the sweep",
         join({one(j1939Bam(20, 3, pgn, 0x31), 9000000), packets(kA, 0x31, 255, {1, 2}, 9000000),
               packets(kA, 0x31, 255, {3}, 0)}),
         {{3, transfer(pgn, 0x31, 255, kA)}}},
        {"the sweep keeps transfers touched since and drops the idle ones",
         join({one(j1939Bam(20, 3, pgn, 0x31), 0), one(j1939Bam(20, 3, pgn, 0x32), 0),
               packets(kA, 0x31, 255, {1}, 1000000), packets(kB, 0x32, 255, {1}, 1250001),
               packets(kA, 0x31, 255, {2, 3}, 2000000), packets(kB, 0x32, 255, {2, 3}, 2000000)}),
         {{5, transfer(pgn, 0x31, 255, kA)}}},
        {"times near the ends of the range",
         join({one(j1939Bam(20, 3, pgn, 0x31), INT64_MIN), packets(kA, 0x31, 255, {1, 2, 3}, INT64_MIN + 1250000),
               one(j1939Bam(20, 3, pgn, 0x31), INT64_MAX - 1), packets(kB, 0x31, 255, {1, 2, 3}, INT64_MAX)}),
         {{3, transfer(pgn, 0x31, 255, kA)}, {7, transfer(pgn, 0x31, 255, kB)}}},
        {"CAN FD transport frames use their first eight bytes",
         join({one({j1939TransportId(0xEC, 255, 0x31), {32, 9, 0, 2, 0xFF, 0xCA, 0xFE, 0, 0xEE, 0xEE}}),
               one({j1939TransportId(0xEB, 255, 0x31), {1, 0x40, 0x43, 0x46, 0x49, 0x4C, 0x4F, 0x52, 0xEE}}),
               one({j1939TransportId(0xEB, 255, 0x31), {2, 0x55, 0x58, 0x5B, 0x5E, 0x61, 0x64, 0x67, 0xEE}})}),
         {{2, transfer(pgn, 0x31, 255, first(kNine, 9))}}},
    };

    // A new reassembler per case keeps open transfers from leaking between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        J1939Reassembler reassembler;
        std::vector<Completion> got;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            J1939Transfer out;
            out.pgn = 0xDEAD;  // must stay unless a transfer completes
            const Step& s = c.steps[i];
            // onFrame returns true only on the frame that supplies the last missing packet, and
            // only then fills out.
            if (reassembler.onFrame(s.channel, s.frame.id, s.frame.data, s.timeUs, out)) {
                got.push_back({i, out});
            } else {
                EXPECT_EQ(out.pgn, 0xDEADu) << "step " << i;
                EXPECT_TRUE(out.data.empty()) << "step " << i;
            }
        }
        // An ASSERT is used so the loop below never indexes past the expected list.
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t k = 0; k < got.size(); ++k) {
            SCOPED_TRACE(k);
            const J1939Transfer& g = got[k].transfer;
            const J1939Transfer& e = c.expected[k].transfer;
            EXPECT_EQ(got[k].step, c.expected[k].step);
            EXPECT_EQ(g.channel, e.channel);
            EXPECT_EQ(g.pgn, e.pgn);
            EXPECT_EQ(g.sourceAddress, e.sourceAddress);
            EXPECT_EQ(g.destinationAddress, e.destinationAddress);
            EXPECT_EQ(g.isBroadcast, e.isBroadcast);
            EXPECT_EQ(g.data, e.data);
        }
    }
}

TEST(J1939Reassembler, CompletedAbortedAndIdleTransfersAreDropped)
{
    J1939Reassembler r;
    J1939Transfer out;
    // Every frame goes to channel 0; out is shared and its content is not checked here.
    auto feed = [&](const J1939Frame& f, int64_t t) { return r.onFrame(0, f.id, f.data, t, out); };

    feed(j1939Bam(20, 3, 0xFECA, 0x31), 0);
    feed(j1939Rts(20, 3, 0xEF00, 0x10, 0x20), 0);
    feed(j1939Rts(20, 3, 0xEF00, 0x10, 0x21), 0);
    // The two RTS transfers differ only in destination, so they are kept apart, and the BAM makes
    // the third.
    EXPECT_EQ(r.openTransferCount(), 3u);
    for (uint8_t n = 1; n <= 3; ++n) feed(j1939Packet(n, kA, 0x31, 255), 10);
    // The three packets complete the BAM from 0x31, which is then removed.
    EXPECT_EQ(r.openTransferCount(), 2u);
    // An abort sent by the receiver 0x20 back to the sender 0x10 closes the RTS transfer to 0x20.
    feed(j1939Abort(0xEF00, 0x20, 0x10), 20);
    EXPECT_EQ(r.openTransferCount(), 1u);
    // The RTS to 0x21 was last touched at 0, so this frame arrives kIdleTimeoutUs + 21 us later
    // and sweeps it, while the new BAM opens: the count stays 1.
    feed(j1939Bam(9, 2, 0xFECA, 0x40), 20 + J1939Reassembler::kIdleTimeoutUs + 1);
    EXPECT_EQ(r.openTransferCount(), 1u);  // the RTS to 0x21 went idle, the new BAM is open
}

// Many transfers opened at once and left idle: the sweep must not walk all of them per frame.
TEST(J1939Reassembler, ManyOpenTransfersStayCheap)
{
    J1939Reassembler r;
    J1939Transfer out;
    int64_t t = 0;
    // The transfers are distinct because channel, source and destination all differ: 16 × 256 × 16
    // combinations, each opened by its own RTS.
    for (int channel = 0; channel < 16; ++channel) {
        for (int source = 0; source < 256; ++source) {
            for (int destination = 0; destination < 16; ++destination) {
                const J1939Frame f = j1939Rts(20, 3, 0xEF00, static_cast<uint8_t>(source),
                                              static_cast<uint8_t>(destination));
                r.onFrame(static_cast<uint8_t>(channel), f.id, f.data, t, out);
            }
        }
    }
    EXPECT_EQ(r.openTransferCount(), 16u * 256u * 16u);
    // Each of these frames would walk all 65,536 transfers if the sweep scanned the map.
    for (int i = 0; i < 65536; ++i) {
        // Each packet reaches the channel 0 transfer from 0x10 to 0x05 and restamps it. Packet 1
        // of 3 never completes it, so onFrame keeps returning false.
        const J1939Frame f = j1939Packet(1, kA, 0x10, 0x05);
        EXPECT_FALSE(r.onFrame(0, f.id, f.data, t + i % 1000, out));
    }
    const J1939Frame late = j1939Abort(0, 0x99, 0x98);
    // The last packet, i = 65535, stamped that transfer at 65535 % 1000 = 535. At t +
    // kIdleTimeoutUs + 500 it has been idle kIdleTimeoutUs − 35 us and stays, while every other
    // transfer, stamped at t, has been idle longer and is dropped.
    r.onFrame(0, late.id, late.data, t + J1939Reassembler::kIdleTimeoutUs + 500, out);
    EXPECT_EQ(r.openTransferCount(), 1u);  // only the one touched last (at t + 535) is left
}
