// LDF files: any text parses in time linear in its length, and the frames and signals of a file
// that parses decode within the frame's data.

#include "core/databases/LdfFrameSummary.h"
#include "core/databases/LdfParser.h"
#include "fuzz/FuzzSupport.h"

#include <algorithm>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Core::Services;
    const std::string text(reinterpret_cast<const char*>(data), size);
    LdfDatabase db;
    std::string error;
    bool ok = false;
    Fuzz::withinLinearTime(size, "LDF parse", [&] {
        db = LdfDatabase();
        error.clear();
        ok = LdfParser::parse(text, db, error);
    });
    if (!ok)
        return 0;
    const std::size_t frames = std::min<std::size_t>(db.frames.size(), 32);
    for (std::size_t f = 0; f < frames; ++f) {
        const LdfFrame& frame = db.frames[f];
        if (!db.frameByName(frame.name))
            Fuzz::fail("a parsed frame is not found by its name");
        // The frame's declared length, and the shortest and the longest data a bus can bring.
        for (const std::size_t length : {std::size_t(frame.length), std::size_t(0), std::size_t(8)}) {
            const std::vector<uint8_t> bytes(length, static_cast<uint8_t>(0x5A ^ length));
            ldfSignalSummary(&frame, &db, bytes, 8);
            const std::size_t placements = std::min<std::size_t>(frame.signals.size(), 16);
            for (std::size_t s = 0; s < placements; ++s) {
                const LdfSignal* signal = db.signalByName(frame.signals[s].signalName);
                if (!signal)
                    continue;
                LdfSignalValue value;
                std::string unit;
                db.decodeSignal(frame, *signal, bytes, value, &unit);
            }
        }
    }
    for (const LdfEventTriggeredFrame& event : db.eventTriggeredFrames) {
        db.resolveEventTriggeredFrame(event, std::vector<uint8_t>());
        db.resolveEventTriggeredFrame(event, std::vector<uint8_t>(1, 0x3F));
    }
    return 0;
}
