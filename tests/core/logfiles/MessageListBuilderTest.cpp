// The list an import builds stays exactly what was appended while helper threads fault its pages
// in ahead of the building thread: through moves to a larger list, appends past the room made,
// a list that ends far short of its expected size, and an estimate that grows while the helpers
// wait at the old one (also under ThreadSanitizer).

#include "core/logfiles/MessageListBuilder.h"

#include <gtest/gtest.h>

#include <string>

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
using Core::LogFiles::MessageListBuilder;

namespace {

// Large enough that the list's pages are touched by helpers (several huge pages of messages).
constexpr std::size_t kMany = 200000;

struct Case {
    const char* name;
    std::size_t observedFrames; // frames reported in the first 1,000 bytes of a 1 MB file
    std::size_t appended;
    std::size_t batch;          // makeRoom per batch; 0 appends without making room first
    std::size_t laterFrames = 0; // when not 0: the density observed again halfway through
};

} // namespace

TEST(MessageListBuilder, AppendedMessagesSurviveHelpersAndMoves)
{
    const Case cases[] = {
        {"density as expected", kMany / 1000, kMany, 4096},
        {"density far too low: the list moves while helpers work", 10, kMany, 1000},
        {"density far too high: most of the list stays untouched", kMany / 100, kMany / 2, 777},
        {"appends without room made first", kMany / 1000, kMany, 0},
        {"one message at a time", kMany / 1000, kMany, 1},
        {"density rises halfway: helpers waiting at the estimate go on", kMany / 4000, kMany, 2048, kMany / 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MessageListBuilder builder(1000000);
        builder.observe(c.observedFrames, 1000);
        for (std::size_t n = 0; n < c.appended;) {
            if (c.laterFrames != 0 && n >= c.appended / 2 && n < c.appended / 2 + c.batch)
                builder.observe(c.laterFrames, 1000);
            const std::size_t count = c.batch == 0 ? c.appended - n : std::min(c.batch, c.appended - n);
            if (c.batch != 0)
                builder.makeRoom(count);
            for (std::size_t k = 0; k < count; ++k, ++n) {
                const auto i = static_cast<uint32_t>(n);
                Message& message = builder.append(FrameId(i & 0x7FF, false), std::string_view("m"), Protocol::CAN,
                    std::vector<uint8_t> {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}, int64_t(n) * 10);
                message.channel = static_cast<uint8_t>(i % 7);
            }
        }
        const std::vector<Message> list = builder.finish();
        ASSERT_EQ(c.appended, list.size());
        std::size_t wrong = 0;
        for (std::size_t n = 0; n < list.size(); ++n) {
            const auto i = static_cast<uint32_t>(n);
            const Message& m = list[n];
            if (m.timestamp != int64_t(n) * 10 || m.id() != (i & 0x7FF) || m.channel != i % 7 || m.data().size() != 2
                || m.data()[0] != static_cast<uint8_t>(i) || m.data()[1] != static_cast<uint8_t>(i >> 8)
                || m.name() != "m")
                ++wrong;
        }
        EXPECT_EQ(0u, wrong);
    }
}
