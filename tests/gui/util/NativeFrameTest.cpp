/*
 * Runs enableNativeFrame on a real frameless window and uses synthetic mouse events to check which
 * points reach the widgets and which the frame takes for resizing, dragging and double-click
 * maximising. It also checks how the native handle is stored in and read from the
 * tarvoNativeFrameHwnd property, and when nativeFrameMargins reports anything.
 */
#include "gui/util/native_frame/NativeFrame.h"
#include "gui/support/GuiTestApp.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

using namespace GUI::Util;

namespace {

// A frameless window: a 40 px caption strip (label plus a button) above a client button.
struct FramedWindow {
    // Declared first so the test application exists before the window member is constructed, since
    // members are built in declaration order.
    bool appReady = (TestSupport::guiApp(), true);
    QWidget window;
    QLabel* caption = nullptr;
    QPushButton* captionButton = nullptr;
    QPushButton* client = nullptr;

    FramedWindow()
    {
        window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        window.resize(300, 200);
        caption = new QLabel("Title", &window);
        caption->setGeometry(0, 0, 250, 40);
        captionButton = new QPushButton("x", &window);
        captionButton->setGeometry(250, 0, 50, 40);
        client = new QPushButton("client", &window);
        client->setGeometry(0, 40, 300, 160);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The drag area is the top 40 pixels minus the title-bar button, so that button keeps
    // receiving clicks.
    CaptionTest captionTest()
    {
        return [this](const QPoint& p) { return p.y() < 40 && !captionButton->geometry().contains(p); };
    }

    // Presses and releases the left button at p; true when the widget under p saw the press.
    bool pressReaches(QPushButton* button, const QPoint& p)
    {
        QSignalSpy pressed(button, &QPushButton::pressed);
        // Sent to the QWindow rather than the widget, so the press travels the window-system event
        // path instead of going straight to the button.
        QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, p);
        QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, p);
        return pressed.count() == 1;
    }
};

TEST(NativeFrame, StoresHandleOncePerNativeWindow)
{
    FramedWindow w;
    EXPECT_EQ(nativeFrameHwnd(&w.window), 0u);
    enableNativeFrame(&w.window, false, false, w.captionTest());
    // The stored handle equals winId(), and the property holds it as an unsigned 64-bit value.
    EXPECT_EQ(nativeFrameHwnd(&w.window), static_cast<quint64>(w.window.winId()));
    EXPECT_EQ(w.window.property("tarvoNativeFrameHwnd").userType(), QMetaType::ULongLong);

    // A second call on the same native window changes nothing: still not resizable.
    enableNativeFrame(&w.window, true, true, w.captionTest());
    // The second call was ignored, so the window is still not resizable, and a press one pixel
    // from the left edge reaches the client button.
    EXPECT_TRUE(w.pressReaches(w.client, QPoint(1, 150)));
}

TEST(NativeFrame, BorderAndCaptionPressesNeverReachTheWidgets)
{
    FramedWindow w;
    // Resizable here, so points on the border and corners are taken by the frame even over the
    // client button, and the title-bar button loses only the part that lies inside the border.
    enableNativeFrame(&w.window, true, false, w.captionTest());
    const struct {
        QPoint at;
        QPushButton* button;
        bool reaches;
    } cases[] = {
        {{1, 150}, w.client, false},    // left edge
        {{298, 198}, w.client, false},  // bottom-right corner
        {{150, 197}, w.client, false},  // bottom edge
        {{150, 100}, w.client, true},   // client area
        {{270, 20}, w.captionButton, true}, // a button in the title bar stays clickable
        {{296, 20}, w.captionButton, false}, // ... except on the resize border
    };
    for (const auto& c : cases)
        EXPECT_EQ(w.pressReaches(c.button, c.at), c.reaches) << c.at.x() << "," << c.at.y();
}

TEST(NativeFrame, ReadsOnlyUsableHandles)
{
    TestSupport::guiApp();
    QWidget window;
    const struct {
        QVariant stored;
        quint64 expected;
    } cases[] = {
        {QVariant(), 0},
        {QVariant::fromValue<qulonglong>(42), 42},
        {QVariant(QStringLiteral("77")), 77},
        {QVariant(QStringLiteral("not a handle")), 0},
    };
    // A missing value, or text that is not a number, reads as 0; a number stored either as an
    // integer or as numeric text is returned as it is.
    for (const auto& c : cases) {
        window.setProperty("tarvoNativeFrameHwnd", c.stored);
        EXPECT_EQ(nativeFrameHwnd(&window), c.expected) << c.stored.toString().toStdString();
    }
}

TEST(NativeFrame, DoubleClickOnCaptionTogglesMaximisedOnlyWithBoxes)
{
    // The boxes flag decides whether a caption double-click toggles maximised; without the flag
    // the window must stay normal, and in both runs a double-click below the caption does nothing.
    for (bool boxes : {true, false}) {
        FramedWindow w;
        enableNativeFrame(&w.window, true, boxes, w.captionTest());
        QTest::mouseDClick(w.window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 20));
        if (boxes) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return w.window.isMaximized(); }, 2000));
            QTest::mouseDClick(w.window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 20));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !w.window.isMaximized(); }, 2000));
        } else {
            QTest::qWait(20);
            EXPECT_FALSE(w.window.isMaximized());
        }
        // A double-click in the client area does nothing.
        QTest::mouseDClick(w.window.windowHandle(), Qt::LeftButton, {}, QPoint(100, 120));
        QTest::qWait(20);
        EXPECT_FALSE(w.window.isMaximized());
    }
}

TEST(NativeFrame, MarginsOnlyForMaximisedFramedWindows)
{
    FramedWindow w;
    // Margins stay empty before the frame is enabled, and while the window is not maximised.
    EXPECT_EQ(nativeFrameMargins(&w.window), QMargins());
    enableNativeFrame(&w.window, true, true, w.captionTest());
    EXPECT_EQ(nativeFrameMargins(&w.window), QMargins());
    w.window.showMaximized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.window.isMaximized(); }, 2000));
    // The offscreen screen fits a maximised window into its work area exactly.
    EXPECT_EQ(nativeFrameMargins(&w.window), QMargins());
}

} // namespace
