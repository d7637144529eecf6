#include "drivers/peak_can/PeakCanTiming.h"

#include <gtest/gtest.h>

using namespace Drivers::PeakCanTiming;

TEST(PeakCanTiming, BaudCodes)
{
    const struct {
        uint32_t bitrate;
        std::optional<uint16_t> code;
    } cases[] = {
        {1000000, 0x0014}, {800000, 0x0016}, {500000, 0x001C}, {250000, 0x011C},     {125000, 0x031C},
        {100000, 0x432F},  {95000, 0xC34E},  {83000, 0x852B},  {50000, 0x472F},      {47000, 0x1414},
        {33000, 0x8B2F},   {20000, 0x532F},  {10000, 0x672F},  {5000, 0x7F7F},
        // Only the named rates have a code: the exact rates behind them do not.
        {95238, std::nullopt}, {83333, std::nullopt}, {47619, std::nullopt}, {33333, std::nullopt},
        {0, std::nullopt},     {2000000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bitrate);
        EXPECT_EQ(baudCode(c.bitrate), c.code);
    }
}

TEST(PeakCanTiming, FdTimingStrings)
{
    const struct {
        uint32_t nominal;
        uint32_t data;
        const char* expected;
    } cases[] = {
        {500000, 2000000,
         "f_clock=80000000,nom_brp=2,nom_tseg1=63,nom_tseg2=16,nom_sjw=16,data_brp=1,data_tseg1=31,data_tseg2=8,"
         "data_sjw=8"},
        // Data brp 1 would need tseg1 63, above the data phase's 32.
        {1000000, 1000000,
         "f_clock=80000000,nom_brp=2,nom_tseg1=31,nom_tseg2=8,nom_sjw=8,data_brp=2,data_tseg1=31,data_tseg2=8,"
         "data_sjw=8"},
        {800000, 4000000,
         "f_clock=80000000,nom_brp=2,nom_tseg1=39,nom_tseg2=10,nom_sjw=10,data_brp=1,data_tseg1=15,data_tseg2=4,"
         "data_sjw=4"},
        {250000, 5000000,
         "f_clock=80000000,nom_brp=2,nom_tseg1=127,nom_tseg2=32,nom_sjw=32,data_brp=1,data_tseg1=12,data_tseg2=3,"
         "data_sjw=3"},
        {125000, 8000000,
         "f_clock=80000000,nom_brp=2,nom_tseg1=255,nom_tseg2=64,nom_sjw=64,data_brp=1,data_tseg1=7,data_tseg2=2,"
         "data_sjw=2"},
        {100000, 10000000,
         "f_clock=80000000,nom_brp=4,nom_tseg1=159,nom_tseg2=40,nom_sjw=40,data_brp=1,data_tseg1=6,data_tseg2=1,"
         "data_sjw=1"},
        {83000, 2000000, ""},
        {95000, 2000000, ""},
        {47000, 2000000, ""},
        {33000, 2000000, ""},
        {500000, 12000000, ""},
        {500000, 0, ""},
        {0, 2000000, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nominal) + "/" + std::to_string(c.data));
        EXPECT_EQ(buildFdBitTiming(c.nominal, c.data), c.expected);
    }
}

TEST(PeakCanTiming, SearchEdges)
{
    // Brp 1 is only tried for the nominal phase when no brp from 2 fits: 8 Mbit/s nominal has
    // 10 quanta at brp 1 and 5 at brp 2.
    const auto nominal = findBitTiming(8000000, 2, 1024, 256, 128);
    ASSERT_TRUE(nominal);
    EXPECT_EQ(nominal->brp, 2u);
    // A rate near the 32-bit limit times a prescaler must not wrap into a divisor of the clock.
    EXPECT_FALSE(findBitTiming(4294967295u, 1, 1024, 256, 128));
    EXPECT_FALSE(findBitTiming(80000000, 1, 1, 256, 128)) << "one quantum per bit";
    EXPECT_FALSE(findBitTiming(500000, 1, 10, 8, 4)) << "segments out of range at every brp tried";
}
