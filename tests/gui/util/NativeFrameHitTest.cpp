#include "gui/util/native_frame/NativeFrame.h"

#include <gtest/gtest.h>

using namespace GUI::Util;

namespace {

// A 400 x 300 physical-pixel window at (100, 100); its drag area is the top 40 logical pixels.
const FrameRect kWindow{100, 100, 500, 400};

struct HitCase {
    int x;
    int y;
    double ratio;
    bool resizable;
    bool maximized;
    int expected;
};

TEST(FrameHitTest, CornersEdgesCaptionAndClient)
{
    const CaptionTest caption = [](const QPoint& p) { return p.y() < 40; };
    const HitCase cases[] = {
        // ratio 1.5: border = qRound(5 x 1.5) = 8 physical pixels; corners win over edges
        {100, 100, 1.5, true, false, HitTopLeft},
        {107, 107, 1.5, true, false, HitTopLeft},
        {108, 107, 1.5, true, false, HitTop},
        {107, 108, 1.5, true, false, HitLeft},
        {499, 100, 1.5, true, false, HitTopRight},
        {492, 100, 1.5, true, false, HitTopRight},
        {491, 100, 1.5, true, false, HitTop},
        {100, 399, 1.5, true, false, HitBottomLeft},
        {100, 392, 1.5, true, false, HitBottomLeft},
        {100, 391, 1.5, true, false, HitLeft},
        {499, 399, 1.5, true, false, HitBottomRight},
        {300, 105, 1.5, true, false, HitTop},
        {300, 395, 1.5, true, false, HitBottom},
        {103, 250, 1.5, true, false, HitLeft},
        {495, 250, 1.5, true, false, HitRight},
        {300, 150, 1.5, true, false, HitCaption}, // local (133, 33)
        {300, 170, 1.5, true, false, HitClient},  // local (133, 47)
        // ratio 1: border 5
        {104, 250, 1.0, true, false, HitLeft},
        {105, 120, 1.0, true, false, HitCaption},
        {105, 250, 1.0, true, false, HitClient},
        {495, 250, 1.0, true, false, HitRight},
        {494, 250, 1.0, true, false, HitClient},
        // a fixed-size window has no resize border: its edges go to the caption test
        {100, 100, 1.5, false, false, HitCaption},
        {100, 399, 1.5, false, false, HitClient},
        {499, 250, 1.5, false, false, HitClient},
        // nor has a maximised one
        {100, 100, 1.5, true, true, HitCaption},
        {499, 399, 1.5, true, true, HitClient},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameHitTest(kWindow, QPoint(c.x, c.y), c.ratio, 5, c.resizable, c.maximized, caption), c.expected)
            << "(" << c.x << ", " << c.y << ") ratio " << c.ratio << " resizable " << c.resizable << " maximized "
            << c.maximized;
}

TEST(FrameHitTest, CaptionTestSeesLogicalWindowPoint)
{
    QPoint seen(-1, -1);
    const CaptionTest record = [&seen](const QPoint& p) {
        seen = p;
        return false;
    };
    EXPECT_EQ(frameHitTest(kWindow, QPoint(300, 250), 1.5, 5, true, false, record), HitClient);
    EXPECT_EQ(seen, QPoint(133, 100)); // qRound(200 / 1.5), qRound(150 / 1.5)
    EXPECT_EQ(frameHitTest(kWindow, QPoint(101, 101), 2.0, 5, false, false, record), HitClient);
    EXPECT_EQ(seen, QPoint(1, 1)); // qRound(0.5) rounds up

    // Without a caption test there is no drag area.
    EXPECT_EQ(frameHitTest(kWindow, QPoint(300, 101), 1.0, 5, false, false, CaptionTest()), HitClient);
}

struct OverhangCase {
    FrameRect window;
    FrameRect work;
    double ratio;
    QMargins expected;
};

TEST(MaximizedOverhang, PerSideNeverNegative)
{
    const OverhangCase cases[] = {
        {{-8, -8, 1928, 1048}, {0, 0, 1920, 1040}, 1.0, QMargins(8, 8, 8, 8)},
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, QMargins(0, 0, 0, 40)},      // task bar below
        {{-11, -11, 2891, 1571}, {0, 0, 2880, 1560}, 1.5, QMargins(7, 7, 7, 7)},   // qRound(11 / 1.5)
        {{10, 10, 100, 100}, {0, 0, 1920, 1040}, 1.0, QMargins(0, 0, 0, 0)},       // inside the work area
        {{1912, -8, 3848, 1048}, {1920, 0, 3840, 1040}, 1.0, QMargins(8, 8, 8, 8)}, // second monitor
    };
    for (const auto& c : cases)
        EXPECT_EQ(maximizedOverhang(c.window, c.work, c.ratio), c.expected)
            << c.window.left << "," << c.window.top << " ratio " << c.ratio;
}

} // namespace
