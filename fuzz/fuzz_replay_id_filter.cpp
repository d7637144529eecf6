// The identifier filter of a replay, as typed and as read back from a project: any text parses or
// is refused naming the token at fault, leaving the ranges as they were, in time linear in its
// length; what parses holds ranges of valid identifiers.

#include "core/replay/ReplayEngine.h"
#include "fuzz/FuzzSupport.h"

#include <string>

constexpr uint32_t kMaxId = 0x1FFFFFFF;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using Core::Services::ReplayIdFilter;
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReplayIdFilter filter;
    filter.mode = 1;
    filter.ranges = {{0x10, 0x20}};
    std::string bad;
    bool ok = false;
    Fuzz::withinLinearTime(size, "replay identifier filter", [&] {
        filter.ranges = {{0x10, 0x20}};
        bad.clear();
        ok = filter.parse(text, &bad);
    });
    if (filter.mode != 1)
        Fuzz::fail("parsing changed the filter's mode");
    if (!ok) {
        if (bad.empty())
            Fuzz::fail("a refused filter without the token at fault");
        if (filter.ranges.size() != 1 || filter.ranges[0].first != 0x10 || filter.ranges[0].last != 0x20)
            Fuzz::fail("a refused filter changed the ranges");
        return 0;
    }
    for (const Core::Services::IdRange& range : filter.ranges) {
        if (range.first > range.last || range.last > kMaxId)
            Fuzz::fail("an accepted range outside the identifiers");
        if (!filter.contains(range.first) || !filter.contains(range.last))
            Fuzz::fail("the filter leaves out the bounds of its own range");
    }
    return 0;
}
