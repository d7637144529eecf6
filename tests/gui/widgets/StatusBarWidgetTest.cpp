/*
 * Checks the status bar widget through its public calls and the child labels it names: the state
 * it starts in, the connection text and style, message counters above 32 bits, the bus-status
 * label's visibility and style for each severity, and timed messages that fall back to "Ready".
 * Each test calls TestSupport::guiApp() before it builds the widget. The labels are found by
 * object name, so these tests depend on those names staying the same.
 */
#include "gui/support/GuiTestApp.h"
#include "gui/widgets/StatusBarWidget.h"

#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTest>
#include <QTime>

#include <gtest/gtest.h>

using GUI::Widgets::StatusBarWidget;

namespace {

// Finds a child label by object name and returns null if there is none, so a renamed label makes
// the calling check dereference null.
QLabel* label(StatusBarWidget& bar, const char* name)
{
    return bar.findChild<QLabel*>(QLatin1String(name));
}

TEST(StatusBarWidget, StartsReadyAndDisconnected)
{
    // Makes sure an application object exists before any widget is constructed.
    TestSupport::guiApp();
    StatusBarWidget bar;
    EXPECT_EQ(bar.currentMessage(), "Ready");
    EXPECT_EQ(label(bar, "connectionLabel")->text(), "Disconnected");
    EXPECT_EQ(label(bar, "connectionLabel")->styleSheet(), "color: #d32f2f; font-weight: bold;");
    EXPECT_EQ(label(bar, "messageCountLabel")->text(), "Messages: 0 (Rx: 0, Tx: 0)");
    EXPECT_TRUE(label(bar, "busStatusLabel")->isHidden());
    EXPECT_TRUE(bar.findChild<QProgressBar*>()->isHidden());
    EXPECT_FALSE(bar.isSizeGripEnabled());
    // The clock label is parsed as hh:mm:ss and may differ from the current time by up to 2
    // seconds, so a second boundary or a slow run between the two reads does not fail the test.
    const QTime shown = QTime::fromString(label(bar, "clockLabel")->text(), "hh:mm:ss");
    ASSERT_TRUE(shown.isValid());
    EXPECT_LE(std::abs(shown.secsTo(QTime::currentTime())), 2);
}

TEST(StatusBarWidget, ConnectionCountersAndBusStatus)
{
    TestSupport::guiApp();
    StatusBarWidget bar;
    bar.setConnectionStatus(true, "Tarvo USB-CAN FD");
    EXPECT_EQ(label(bar, "connectionLabel")->text(), "Connected: Tarvo USB-CAN FD");
    EXPECT_EQ(label(bar, "connectionLabel")->styleSheet(), "color: #4CAF50; font-weight: bold;");
    bar.setConnectionStatus(false, "Tarvo USB-CAN FD");
    EXPECT_EQ(label(bar, "connectionLabel")->text(), "Disconnected");

    // Beyond 2^32 frames: what a day and a half at 40,000 frames/s adds up to.
    bar.setMessageCounts(5'000'000'123ULL, 4'000'000'000ULL, 1'000'000'123ULL);
    // Each of these counts is above 4,294,967,295, so a 32-bit counter anywhere between the call
    // and the label would wrap and show a different number.
    EXPECT_EQ(label(bar, "messageCountLabel")->text(), "Messages: 5000000123 (Rx: 4000000000, Tx: 1000000123)");

    // Each case gives the text, the severity flag, whether the label should then show, and the
    // style expected; in the last case an empty text hides the label while the style still follows
    // the severe flag.
    const struct {
        QString text;
        bool severe;
        bool visible;
        QString style;
    } cases[] = {
        {"CAN1: error passive", false, true, "color: #c78a00; font-weight: bold;"},
        {"CAN1: bus off", true, true, "color: #d32f2f; font-weight: bold;"},
        {"", true, false, "color: #d32f2f; font-weight: bold;"},
    };
    QLabel* busStatus = label(bar, "busStatusLabel");
    for (const auto& c : cases) {
        bar.setBusStatus(c.text, "details", c.severe);
        EXPECT_EQ(busStatus->text(), c.text);
        EXPECT_EQ(busStatus->toolTip(), "details");
        // isHidden is used rather than isVisible because the bar is never shown, and isVisible
        // would be false in every case.
        EXPECT_EQ(!busStatus->isHidden(), c.visible) << c.text.toStdString();
        EXPECT_EQ(busStatus->styleSheet(), c.style);
    }
}

TEST(StatusBarWidget, TimedMessagesFallBackToReady)
{
    TestSupport::guiApp();
    StatusBarWidget bar;
    // Counts statusMessageTimeout emissions across the whole test.
    QSignalSpy timeouts(&bar, &StatusBarWidget::statusMessageTimeout);

    // A message without time-out that follows a timed one stays.
    bar.showStatusMessage("Saving...", 40);
    // The untimed message replaces the 40 ms one, so after 150 ms the text must be unchanged and
    // no time-out may have fired.
    bar.showStatusMessage("Project saved", 0);
    QTest::qWait(150);
    EXPECT_EQ(bar.currentMessage(), "Project saved");
    EXPECT_EQ(timeouts.count(), 0);

    bar.showStatusMessage("Connected", 30);
    EXPECT_EQ(bar.currentMessage(), "Connected");
    // Waits up to 3 s for the 30 ms timer to fire.
    ASSERT_TRUE(timeouts.wait(3000));
    EXPECT_EQ(bar.currentMessage(), "Ready");
    // The extra wait shows that the timer fired only once.
    QTest::qWait(100);
    EXPECT_EQ(timeouts.count(), 1);

    // A language switch replaces a temporary message by "Ready".
    bar.showStatusMessage("Replaying", 0);
    QEvent languageChange(QEvent::LanguageChange);
    // sendEvent delivers the event at once, so the check that follows already sees its effect.
    QCoreApplication::sendEvent(&bar, &languageChange);
    EXPECT_EQ(bar.currentMessage(), "Ready");
}

} // namespace
