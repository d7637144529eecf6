/*
 * Checks the conversions between bit rates and their display texts. CAN rates read as whole kbps
 * or Mbps and LIN rates as bare numbers. Each listed text parses back to its rate and appears
 * among the selectable items.
 */
#include "gui/widgets/ChannelRates.h"

#include <gtest/gtest.h>

namespace {

TEST(ChannelRates, RateTextsBothWays)
{
    struct Case {
        bool lin;
        uint32_t rate;
        const char* text;
    };
    const Case cases[] = {
        {false, 1000000, "1 Mbps"}, {false, 800000, "800 kbps"}, {false, 125000, "125 kbps"},
        {false, 10000, "10 kbps"},  {true, 10417, "10417"},      {true, 19200, "19200"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GUI::Widgets::baudRateText(c.lin, c.rate), c.text);
        EXPECT_EQ(GUI::Widgets::baudRateFromText(c.text), c.rate) << c.text;
        EXPECT_TRUE(GUI::Widgets::baudRateItems(c.lin).contains(c.text)) << c.text;
    }
    // Rates between the items show as no item at all.
    EXPECT_EQ(GUI::Widgets::baudRateText(false, 83333), "83 kbps");
    EXPECT_EQ(GUI::Widgets::baudRateText(false, 2500000), "2 Mbps");
    for (const char* unreadable : {"83.3 kbps", "fast", ""})
        EXPECT_EQ(GUI::Widgets::baudRateFromText(unreadable), 0u) << unreadable;
}

} // namespace
