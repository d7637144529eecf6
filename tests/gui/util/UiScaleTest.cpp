#include "gui/util/UiScale.h"

#include <gtest/gtest.h>

using namespace GUI::Util;

namespace {

struct ScaleCase {
    double dpi;
    double ratio;
    double expected;
};

TEST(UiScaleFormula, SystemDpiOverDevicePixelRatioWithFloorOne)
{
    const ScaleCase cases[] = {
        {96, 1, 1.0},   {120, 1, 1.25}, {144, 1, 1.5}, {192, 2, 1.0}, {240, 2, 1.25},
        {168, 2, 1.0},  // 0.875 raised to the floor
        {72, 1, 1.0},   // below 96 DPI
        {288, 1, 3.0},  // no upper bound
        {144, 0, 1.0},  // no usable ratio
        {144, -1, 1.0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(computeUiScale(c.dpi, c.ratio), c.expected) << "dpi " << c.dpi << " ratio " << c.ratio;
}

TEST(UiScaleFormula, ComputedOnceThenFixed)
{
    // Before the scale is computed every length passes unchanged.
    EXPECT_DOUBLE_EQ(uiScale(), 1.0);
    EXPECT_EQ(scaled(7), 7);
    EXPECT_EQ(scaleQss("padding: 6px;"), "padding: 6px;");

    initUiScale(144, 1);
    EXPECT_DOUBLE_EQ(uiScale(), 1.5);
    initUiScale(192, 1); // a later change of the display takes effect at the next start
    initUiScale();
    EXPECT_DOUBLE_EQ(uiScale(), 1.5);
    EXPECT_EQ(scaled(5), 8);
    EXPECT_EQ(scaleQss("min-width: 76px;"), "min-width: 114px;");
}

struct ScaledCase {
    int px;
    double scale;
    int expected;
};

TEST(Scaled, RoundsHalfAwayFromZero)
{
    const ScaledCase cases[] = {
        {5, 1.5, 8},   {-5, 1.5, -8}, {3, 1.5, 5},    {1, 1.5, 2},   {0, 1.5, 0},   {10, 1.5, 15},
        {32, 1.25, 40}, {6, 1.25, 8}, {1, 1.25, 1},   {5, 1.0, 5},   {-7, 1.0, -7}, {420, 2.0, 840},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaledBy(c.px, c.scale), c.expected) << c.px << " at " << c.scale;
}

struct QssCase {
    const char* input;
    double scale;
    const char* expected;
};

TEST(ScaleQss, ScalesOnlyDigitRunsFollowedByPx)
{
    const QssCase cases[] = {
        {"padding: 6px 10px;", 1.5, "padding: 9px 15px;"},
        {"min-width: 76px;", 1.5, "min-width: 114px;"},
        {"margin: -1px;", 2.0, "margin: -2px;"},               // the sign is copied as text
        {"border: 1.5px solid #15C8C8;", 1.5, "border: 1.8px solid #15C8C8;"}, // only the run after the dot
        {"font-size: 12pt; width: 50%;", 1.5, "font-size: 12pt; width: 50%;"},
        {"padding: 6px;", 1.001, "padding: 6px;"},             // at or below 1.001 nothing changes
        {"padding: 6px;", 1.0, "padding: 6px;"},
        {"border: 1px solid;", 1.25, "border: 1px solid;"},     // 1.25 rounds down
        {"a { top: 3px; }\nb { left: 7px }", 1.5, "a { top: 5px; }\nb { left: 11px }"},
        {"px 0 px", 2.0, "px 0 px"},
        {"10pxx", 2.0, "20pxx"},
        {"", 2.0, ""},
        {"\xe4\xb8\xad 4px \xe6\x96\x87", 2.0, "\xe4\xb8\xad 8px \xe6\x96\x87"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleQssBy(QString::fromUtf8(c.input), c.scale), QString::fromUtf8(c.expected))
            << c.input << " at " << c.scale;
}

} // namespace
