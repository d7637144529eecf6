// DBC files: any text parses in time linear in its length, lookups find the messages parsed, and
// the signals read from the file decode and encode within their message's frame.

#include "core/databases/DbcActiveSignals.h"
#include "core/databases/DbcFrameSummary.h"
#include "core/databases/DbcParser.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SignalRoundTrip.h"

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Core::Services;
    const std::string text(reinterpret_cast<const char*>(data), size);
    DbcParser parser;
    Fuzz::withinLinearTime(size, "DBC parse", [&] { parser.parseContent(text); });
    const DbcDatabase& db = parser.database();

    // A bounded share of what was parsed, so one input costs little whatever it declares.
    const std::size_t messages = std::min<std::size_t>(db.messages.size(), 32);
    std::vector<uint8_t> active;
    for (std::size_t m = 0; m < messages; ++m) {
        const DbcMessage& message = db.messages[m];
        if (!message.isPlaceholder) {
            const DbcMessage* found = db.findMessage(message.id, message.isExtended);
            if (!found || found->id != message.id || found->isExtended != message.isExtended)
                Fuzz::fail("a parsed message is not found by its identifier");
        }
        // Frames of the message's own length and of every shorter one that matters.
        for (const std::size_t length : {std::size_t(message.dlc), std::size_t(0), std::size_t(1), std::size_t(8)}) {
            const std::vector<uint8_t> frame(length, static_cast<uint8_t>(0xA5 ^ length));
            activeSignals(message.signals, frame.data(), frame.size(), active);
            dbcSignalSummary(&message, frame, 8);
            const std::size_t signalCount = std::min<std::size_t>(message.signals.size(), 16);
            for (std::size_t s = 0; s < signalCount; ++s)
                Fuzz::checkSignalCodec(message.signals[s], frame.data(), frame.size(), 0x5A5A5A5A5A5A5A5Aull ^ s);
        }
    }
    return 0;
}
