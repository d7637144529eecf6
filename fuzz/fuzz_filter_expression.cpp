// Filter expressions as a user types them: any text compiles or is refused with a message, in
// time linear in its length, and a compiled expression tests frames of any length.

#include "core/bus/Message.h"
#include "core/filters/FilterExpression.h"
#include "fuzz/FuzzSupport.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

std::vector<Core::Bus::Message> sampleFrames()
{
    using Core::Bus::FrameId;
    using Core::Bus::Message;
    using Core::Bus::Protocol;
    std::vector<Message> frames;
    frames.emplace_back(FrameId(0x123, false), "A", Protocol::CAN, std::vector<uint8_t>{1, 2, 3}, 0);
    frames.emplace_back(FrameId(0x1FFFFFFF, true), "B", Protocol::CAN_FD, std::vector<uint8_t>(64, 0xFF), 0);
    frames.emplace_back(FrameId(0x3C, false), "C", Protocol::LIN, std::vector<uint8_t>(), 0);
    frames.back().direction = Message::kDirectionTx;
    frames.back().channel = 3;
    return frames;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::vector<Core::Bus::Message> frames = sampleFrames();
    const std::string text(reinterpret_cast<const char*>(data), size);
    FilterExpression expression;
    std::string error;
    bool ok = false;
    Fuzz::withinLinearTime(size, "filter expression", [&] {
        error.clear();
        ok = expression.compile(text, &error);
        for (const Core::Bus::Message& frame : frames)
            expression.matches(frame);
        try {
            FilterExpression::tokenize(text);
        } catch (const std::runtime_error&) {
        }
    });
    if (!ok && error.empty())
        Fuzz::fail("an expression was refused without a message");
    return 0;
}
