/*
 * Checks ByteChangeTracker, which compares each new payload with the previous one byte by byte.
 * Per byte it keeps the time of the last unmasked change, that change's bits (recentBits), every
 * bit ever seen changing (stickyBits) and a mask of bits to ignore. update sizes these vectors to
 * the current payload and reports whether any unmasked bit changed. changeAge, changedBits,
 * hasMask, maskChangedBits and clearMask read or reshape that state. A row starts with an update
 * from an empty previous payload, which only sizes the vectors.
 */
#include "core/databases/ByteChangeTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Core::Services::ByteChangeTracker;
using Bytes = std::vector<uint8_t>;

TEST(ByteChangeTracker, UpdateRecordsUnmaskedChanges)
{
    // The mask is written after resizing so it lines up with current. times, recent and sticky are
    // the expected vectors after one update at 500 ms.
    struct Case {
        std::string name;
        Bytes mask;  // set before the update (after sizing)
        Bytes previous, current;
        bool changed;
        std::vector<int64_t> times;
        Bytes recent, sticky;
    };
    // For the partly masked row, 0x00 to 0xFF under mask 0x0F makes all eight bits sticky but only
    // 0xF0 recent, and the unmasked half alone stamps 500. For grown and shrunk frames, only bytes
    // both payloads share are compared: 0xAA to 0xAB gives 0x01, and 0xBB to 0xBA gives 0x01 in
    // byte 1.
    const Case cases[] = {
        {"one bit", {}, {0x00, 0x00}, {0x01, 0x00}, true, {500, 0}, {0x01, 0}, {0x01, 0}},
        {"masked bit: sticky only", {0x01, 0}, {0x00, 0x00}, {0x01, 0x00}, false, {0, 0}, {0, 0}, {0x01, 0}},
        {"partly masked byte", {0x0F, 0}, {0x00, 0x00}, {0xFF, 0x00}, true, {500, 0}, {0xF0, 0}, {0xFF, 0}},
        {"no change", {}, {0x12, 0x34}, {0x12, 0x34}, false, {0, 0}, {0, 0}, {0, 0}},
        {"created row: only the size", {}, {}, {1, 2, 3}, false, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
        {"grown frame: new bytes record nothing", {}, {0xAA}, {0xAB, 0xFF}, true, {500, 0}, {0x01, 0}, {0x01, 0}},
        {"shrunk frame", {}, {0xAA, 0xBB, 0xCC}, {0xAA, 0xBA}, true, {0, 500}, {0, 0x01}, {0, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteChangeTracker t;
        // Sizing first lets the mask be set by index before update runs.
        t.resize(c.current.size());
        for (size_t i = 0; i < c.mask.size(); ++i) t.mask[i] = c.mask[i];
        EXPECT_EQ(t.update(c.previous, c.current, 500), c.changed);
        EXPECT_EQ(t.lastChangeTime, c.times);
        EXPECT_EQ(t.recentBits, c.recent);
        EXPECT_EQ(t.stickyBits, c.sticky);
        EXPECT_EQ(t.mask.size(), c.current.size());
    }
}

TEST(ByteChangeTracker, LaterChangesReplaceRecentBitsAndAccumulateSticky)
{
    ByteChangeTracker t;
    // Coming from an empty payload, this only sizes the state and reports nothing.
    t.update({}, {0x00}, 100);
    EXPECT_TRUE(t.update({0x00}, {0x01}, 200));
    // 0x01 to 0x03 flips only 0x02, so recentBits is replaced by 0x02 while stickyBits gathers
    // 0x01 | 0x02.
    EXPECT_TRUE(t.update({0x01}, {0x03}, 300));
    EXPECT_EQ(t.recentBits[0], 0x02);
    EXPECT_EQ(t.stickyBits[0], 0x03);
    EXPECT_EQ(t.lastChangeTime[0], 300);
    t.mask[0] = 0x04;
    // 0x03 to 0x07 flips only the masked 0x04. update returns false and the time and recent bits
    // stay at 300 and 0x02, yet sticky still gains 0x04.
    EXPECT_FALSE(t.update({0x03}, {0x07}, 400));  // a masked change leaves the highlight alone
    EXPECT_EQ(t.lastChangeTime[0], 300);
    EXPECT_EQ(t.recentBits[0], 0x02);
    EXPECT_EQ(t.stickyBits[0], 0x07);
}

TEST(ByteChangeTracker, ChangeAge)
{
    ByteChangeTracker t;
    t.update({}, {0, 0}, 1);
    t.update({0, 0}, {1, 0}, 1000);
    // changeAge returns now minus the last change time while that is inside the window, else -1.
    // With the change at 1000 and a window of 2000, 2999 gives 1999 but 3000 gives -1, so the
    // window's end is excluded.
    struct Case { size_t index; int64_t now; int64_t expected; };
    const Case cases[] = {
        {0, 1000, 0},    {0, 1001, 1},  {0, 2999, 1999}, {0, 3000, -1},  // window 2000
        {0, 999, -1},                                                    // before the change
        {1, 1000, -1},                                                   // never changed
        {2, 1000, -1},                                                   // beyond the data
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " @ " + std::to_string(c.now));
        EXPECT_EQ(t.changeAge(c.index, c.now, 2000), c.expected);
    }
}

TEST(ByteChangeTracker, MasksAndChangedBits)
{
    ByteChangeTracker t;
    t.update({}, {0, 0, 0}, 1);
    t.update({0, 0, 0}, {0x0F, 0x01, 0x00}, 100);
    t.update({0x0F, 0x01, 0x00}, {0x0F, 0x03, 0x00}, 200);  // byte 1: recent 0x02, sticky 0x03
    // No mask bit is set yet, so hasMask is false even though the mask vector is sized.
    EXPECT_FALSE(t.hasMask());
    EXPECT_EQ(t.changedBits(0), 0x0F);
    // An index past the data reports no changed bits rather than failing.
    EXPECT_EQ(t.changedBits(3), 0);

    t.mask[1] = 0x01;
    EXPECT_TRUE(t.hasMask());
    EXPECT_EQ(t.changedBits(1), 0x02);  // masked bits left out

    t.mask[1] = 0;
    // Recent bits outside the sticky ones (a state update() never builds) stay unmasked: only a
    // wholly masked recent change loses its highlight.
    t.stickyBits[1] = 0x01;
    // The mask becomes a copy of stickyBits, {0x0F, 0x01, 0x00}. Byte 0's recent 0x0F then lies
    // wholly under the mask and is cleared, while byte 1's recent 0x02 lies outside mask 0x01 and
    // survives.
    t.maskChangedBits();
    EXPECT_EQ(t.mask, (Bytes{0x0F, 0x01, 0x00}));
    EXPECT_EQ(t.lastChangeTime[0], 0);  // its recent change is wholly masked: highlight ends
    EXPECT_EQ(t.recentBits[0], 0);
    EXPECT_EQ(t.lastChangeTime[1], 200);  // other recent bits keep it
    EXPECT_EQ(t.recentBits[1], 0x02);
    EXPECT_EQ(t.changedBits(0), 0);

    // clearMask zeroes the mask but keeps its length of 3, so byte 0's 0x0F shows again.
    t.clearMask();
    EXPECT_FALSE(t.hasMask());
    EXPECT_EQ(t.mask.size(), 3u);
    EXPECT_EQ(t.changedBits(0), 0x0F);
}

TEST(ByteChangeTracker, ShrinkingDropsStateAndGrowingStartsAtZero)
{
    ByteChangeTracker t;
    const Bytes eight(8, 0);
    t.update({}, eight, 1);
    t.update(eight, Bytes(8, 0xFF), 50);
    t.maskChangedBits();
    // Shrinking to two bytes truncates the mask to the first two entries; those bytes stay 0xFF
    // and record no change.
    t.update(Bytes(8, 0xFF), {0xFF, 0xFF}, 60);
    EXPECT_EQ(t.mask, (Bytes{0xFF, 0xFF}));
    // Growing back appends zeros to mask, sticky and times, so byte 5 has no age even though it
    // was 0xFF before the shrink.
    t.update({0xFF, 0xFF}, Bytes(8, 0xFF), 70);
    EXPECT_EQ(t.mask, (Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(t.stickyBits, (Bytes{0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(t.lastChangeTime, std::vector<int64_t>(8, 0));
    EXPECT_EQ(t.changeAge(5, 70, 2000), -1);
}

TEST(ByteChangeTracker, NowMsIsNeverZeroAndNeverGoesBack)
{
    // A positive value keeps a real timestamp apart from the 0 that lastChangeTime holds for an
    // unchanged byte.
    const int64_t a = ByteChangeTracker::nowMs();
    const int64_t b = ByteChangeTracker::nowMs();
    EXPECT_GT(a, 0);
    EXPECT_GE(b, a);
}
