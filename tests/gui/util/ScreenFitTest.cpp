// Fitting a window onto a screen's available area: the size no larger than the area, the place
// moved the least so that the whole window, its title bar first, is on the screen.

#include "gui/util/ScreenFit.h"

#include <gtest/gtest.h>

namespace {

// Worked example for "past the bottom right": x 1000 + 600 = 1600 exceeds 1366 by 234, giving x
// 766; y 600 + 400 = 1000 exceeds 768 by 232, giving y 368; the size is kept. On the right screen,
// height 733 is cut to 720 at y 0, and 3000 + 900 is moved back to end at 3200, giving x 2300.
TEST(ScreenFit, ARectangleIsShrunkAndMovedTheLeastOntoTheArea)
{
    const QRect laptop(0, 0, 1366, 768);
    const QRect belowTaskbar(0, 40, 1280, 680);
    const QRect rightScreen(1920, 0, 1280, 720);
    const struct {
        const char* name;
        QRect rect;
        QRect area;
        QRect fitted;
    } cases[] = {
        {"inside already", {100, 100, 600, 400}, laptop, {100, 100, 600, 400}},
        {"taller: shrunk, title bar on the screen", {300, -50, 600, 900}, laptop, {300, 0, 600, 768}},
        {"larger both ways", {-20, -20, 1400, 900}, laptop, {0, 0, 1366, 768}},
        {"past the bottom right", {1000, 600, 600, 400}, laptop, {766, 368, 600, 400}},
        {"above the taskbar's band", {10, 0, 600, 400}, belowTaskbar, {10, 40, 600, 400}},
        {"a screen on the right", {3000, 500, 900, 733}, rightScreen, {2300, 0, 900, 720}},
        {"no area: unchanged", {-20, -20, 1400, 900}, QRect(), {-20, -20, 1400, 900}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GUI::Util::fittedInto(c.rect, c.area), c.fitted) << c.name;
}

// A rect spanning x 1800 to 2400 shows 120 px on the left screen and 480 px on the right, so the
// right one wins; a rect on neither screen gives an empty `QRect`.
TEST(ScreenFit, TheAreaThatShowsMostOfTheRectangle)
{
    const QRect left(0, 0, 1920, 1080);
    const QRect right(1920, 0, 1280, 720);
    const struct {
        const char* name;
        QRect rect;
        QRect area;
    } cases[] = {
        {"on the left", {100, 100, 600, 400}, left},
        {"mostly on the right", {1800, 100, 600, 400}, right},
        {"mostly on the left", {1500, 100, 600, 400}, left},
        {"on none", {5000, 5000, 600, 400}, QRect()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GUI::Util::areaShowingMost(c.rect, {left, right}), c.area) << c.name;
}

} // namespace
