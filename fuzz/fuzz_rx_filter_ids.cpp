// Receive-filter identifier lists: the list a user types on the hardware page and the driver's
// "can_rx_filters" text, both of which come back from project files. Any text parses or is refused
// with an error and the entry at fault, in time linear in its length; what parses stays inside the
// identifier ranges, and the text the driver configuration carries reads back there as the same
// ranges.

#include "drivers/nvb/NvbChannelSettings.h"
#include "fuzz/FuzzSupport.h"
#include "gui/widgets/RxFilterIds.h"

#include <QString>

#include <string>
#include <vector>

namespace {

using GUI::Widgets::RxFilterParseResult;
using GUI::Widgets::RxFilterRange;

void checkTypedList(const std::string& text)
{
    const QString typed = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    RxFilterParseResult result;
    Fuzz::withinLinearTime(text.size(), "receive-filter list", [&] {
        result = GUI::Widgets::parseRxFilterIds(typed, GUI::Widgets::kMaxRxFilterEntries);
    });
    if (result.error != 0) {
        if (result.error < 1 || result.error > 6)
            Fuzz::fail("unknown receive-filter error " + std::to_string(result.error));
        if (result.error >= 2 && result.error <= 5 && result.token.isEmpty())
            Fuzz::fail("a receive-filter error without the entry at fault");
        if (GUI::Widgets::rxFilterErrorText(result).isEmpty())
            Fuzz::fail("a receive-filter error without a text");
        return;
    }
    if (result.ranges.isEmpty() || result.ranges.size() > GUI::Widgets::kMaxRxFilterEntries)
        Fuzz::fail("a receive-filter list of " + std::to_string(result.ranges.size()) + " entries was accepted");
    for (const RxFilterRange& range : result.ranges) {
        if (range.first > range.last || range.last > 0x1FFFFFFF || (!range.extended && range.last > 0x7FF))
            Fuzz::fail("a receive-filter range outside the identifiers was accepted");
    }

    // The configuration's form reads back as the same ranges in the driver.
    const QString written = GUI::Widgets::rxFilterRangesText(result.ranges);
    std::vector<Drivers::NvbCanChannelConfig> configs(1);
    const std::vector<std::string> dropped =
        Drivers::NvbSettings::applyRxFilters("0/1/" + written.toStdString(), configs);
    if (!dropped.empty() || configs[0].filterMode != 1 ||
        configs[0].filterRanges.size() != static_cast<size_t>(result.ranges.size()))
        Fuzz::fail("the driver does not read back the receive-filter text " + written.toStdString());
    for (int i = 0; i < result.ranges.size(); ++i) {
        const Drivers::NvbFilterRange& read = configs[0].filterRanges[static_cast<size_t>(i)];
        const RxFilterRange& range = result.ranges[i];
        if (read.first != range.first || read.last != range.last || (read.extended != 0) != range.extended)
            Fuzz::fail("the driver reads back another range from " + written.toStdString());
    }
}

void checkDriverText(const std::string& text)
{
    std::vector<Drivers::NvbCanChannelConfig> configs(4);
    for (size_t i = 0; i < configs.size(); ++i)
        configs[i].index = static_cast<uint8_t>(i);
    Fuzz::withinLinearTime(text.size(), "driver receive filters", [&] {
        for (Drivers::NvbCanChannelConfig& config : configs) {
            config.filterMode = 0;
            config.filterRanges.clear();
        }
        Drivers::NvbSettings::applyRxFilters(text, configs);
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkTypedList(text);
    checkDriverText(text);
    return 0;
}
