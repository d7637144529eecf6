/*
 * Checks parsePeakLinChannels on single lin_channels strings. Each expected setting is an
 * optional: an empty one means the parser left that setting alone. Per the rows, an unknown role
 * letter such as x, or an empty role, reads as master. An n after the role sets showNoResponse
 * even when no baud number is present.
 */
#include "drivers/peak_lin/PeakLinChannelSettings.h"

#include <gtest/gtest.h>

using Drivers::parsePeakLinChannels;

TEST(PeakLinChannelSettings, Grammar)
{
    const std::optional<bool> unset;
    // An empty baud rate means the text's number was out of range, unreadable or absent.
    const std::optional<uint32_t> keep;
    const struct {
        const char* text;
        std::optional<bool> master;
        std::optional<bool> showNoResponse;
        std::optional<uint32_t> baud;
    } cases[] = {
        {"0:s:19200:n", false, true, 19200u},
        {"0:s:19200", false, false, 19200u},
        {"0:m:10417", true, false, 10417u},
        {"0:slave:2400", false, false, 2400u},
        {"0:S:9600:n", false, true, 9600u},
        {"0:master:20000", true, false, 20000u},
        {"0:x:1000", true, false, 1000u},
        // Out of range or no number: the baud rate stays as it was, the rest still counts.
        {"0:m:500", true, false, keep},
        {"0:m:20001", true, false, keep},
        {"0:m:abc", true, false, keep},
        {"0:s:n", false, true, keep},
        {"0:s:99999999999999", false, false, keep},
        // Only the first entry counts.
        {"0:m:19200,1:s:9600", true, false, 19200u},
        {",1:s:9600", unset, unset, keep},
        // No colon, or no second colon.
        {"", unset, unset, keep},
        {"0", unset, unset, keep},
        {"0:s", false, unset, keep},
        {"0:", true, unset, keep},
    };
    // Each text is parsed on its own, so no case depends on another.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto settings = parsePeakLinChannels(c.text);
        EXPECT_EQ(settings.master, c.master);
        EXPECT_EQ(settings.showNoResponse, c.showNoResponse);
        EXPECT_EQ(settings.baudRate, c.baud);
    }
}
