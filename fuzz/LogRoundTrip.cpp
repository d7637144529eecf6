#include "fuzz/LogRoundTrip.h"

#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace Fuzz {

using Core::Bus::Message;

namespace {

std::string frameText(const Message& m)
{
    std::string text = m.name() + " id 0x" + std::to_string(m.id()) + (m.extended() ? "x" : "") + " ch "
        + std::to_string(m.channel) + " dir " + std::to_string(m.direction) + " kind " + std::to_string(m.frameKind)
        + " protocol " + std::to_string(static_cast<int>(m.protocol())) + " remote " + std::to_string(m.remote)
        + " fd " + std::to_string(m.fd) + " brs " + std::to_string(m.brs) + " esi " + std::to_string(m.esi)
        + " time " + std::to_string(m.timestamp) + " data";
    for (uint8_t b : m.data()) {
        char hex[4];
        std::snprintf(hex, sizeof hex, " %02X", b);
        text += hex;
    }
    if (m.protocol() == Core::Bus::Protocol::LIN)
        text += " baud " + std::to_string(m.linBaudRate) + " enhanced " + std::to_string(m.enhancedChecksum);
    return text;
}

// An error frame's payload (error kind, state, counters) is written in what each format can say:
// TRC has four error types for seven kinds, ASC none at all. So it is compared only once it has
// been through the format (`exact`).
bool sameFrame(const Message& a, const Message& b, bool exact)
{
    const bool dataKept = a.data() == b.data() || (!exact && a.frameKind == Message::kFrameCanError);
    bool same = a.id() == b.id() && a.extended() == b.extended() && a.protocol() == b.protocol()
        && a.channel == b.channel && a.direction == b.direction && a.frameKind == b.frameKind && dataKept
        && a.remote == b.remote && a.fd == b.fd && a.brs == b.brs && a.esi == b.esi;
    // A LIN frame read without a baud rate is written with the usual 19200 bit/s, which the
    // formats need; one read with a rate keeps it. The checksum model of a frame that failed
    // (no response, wrong checksum) is not known and is written by the identifier's rule.
    if (same && a.protocol() == Core::Bus::Protocol::LIN) {
        same = a.linBaudRate == 0 || a.linBaudRate == b.linBaudRate;
        if (a.frameKind == Message::kFrameOrdinary)
            same = same && a.enhancedChecksum == b.enhancedChecksum;
    }
    return same;
}

int64_t distance(int64_t a, int64_t b)
{
    return a > b ? a - b : b - a;
}

std::vector<Message> exportAndImport(const LogFormat& format, const std::vector<Message>& messages)
{
    const std::string copy = scratchDir() + "/roundtrip" + format.extension;
    if (!format.exportTo(copy, messages))
        fail(std::string(format.name) + ": export of " + std::to_string(messages.size()) + " imported frames failed");
    std::vector<Message> again = format.import(copy);
    std::remove(copy.c_str());
    return again;
}

void compare(const LogFormat& format, const std::vector<Message>& first, const std::vector<Message>& second,
             bool exact)
{
    const std::string prefix = std::string(format.name) + (exact ? " second" : "") + " round trip: ";
    if (first.size() != second.size())
        fail(prefix + std::to_string(first.size()) + " frames became " + std::to_string(second.size()));
    for (std::size_t i = 0; i < first.size(); ++i) {
        const Message& a = first[i];
        const Message& b = second[i];
        if (!sameFrame(a, b, exact))
            fail(prefix + "frame " + std::to_string(i) + " changed:\n  " + frameText(a) + "\n  " + frameText(b));
        // Frames before the first one have no offset a format can hold; their order is kept.
        if (i > 0 && a.timestamp >= first[0].timestamp
            && distance(a.timestamp - first[0].timestamp, b.timestamp - second[0].timestamp) > 10)
            fail(prefix + "frame " + std::to_string(i) + " moved in time:\n  " + frameText(a) + "\n  " + frameText(b));
    }
    if (!first.empty() && distance(first[0].timestamp, second[0].timestamp) > 10000)
        fail(prefix + "the start moved:\n  " + frameText(first[0]) + "\n  " + frameText(second[0]));
}

}  // namespace

void checkLogRoundTrip(const LogFormat& format, const std::string& path, std::size_t size)
{
    std::vector<Message> first;
    withinLinearTime(size, std::string(format.name) + " import", [&] { first = format.import(path); });
    const std::vector<Message> second = exportAndImport(format, first);
    compare(format, first, second, false);
    const bool hasErrorFrames = std::any_of(first.begin(), first.end(),
                                            [](const Message& m) { return m.frameKind == Message::kFrameCanError; });
    if (hasErrorFrames)
        compare(format, second, exportAndImport(format, second), true);
}

}  // namespace Fuzz
