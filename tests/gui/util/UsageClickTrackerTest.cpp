/*
 * Checks that a click tracker made on the application counts left clicks on named, enabled push
 * buttons into the usage statistics. Each count is keyed by the page's tab key or the window's
 * object name. `SetUp` redirects `QSettings` to a per-test temporary folder, turns consent on, and
 * initialises the stats store before creating the tracker. `counters()` reads the counters back
 * from the last day of the JSON report that `buildReport` returns.
 */
#include "gui/util/UsageClickTracker.h"
#include "infrastructure/cloud/UsageStats.h"
#include "gui/support/GuiTestApp.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

namespace {

using GUI::Util::UsageClickTracker;
using Infrastructure::Cloud::UsageStats;

class UsageClickTrackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestSupport::guiApp();
        // Settings written during the test go under this test's own temporary folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_folder.file("settings")));
        UsageStats::instance().setConsent(true);
        UsageStats::instance().initialize("1.7.0", QString::fromStdString(m_folder.file("usage")));
        // Parented to `qApp` but deleted in `TearDown`, so each test gets a fresh tracker.
        m_tracker = new UsageClickTracker(qApp);
    }
    void TearDown() override { delete m_tracker; }

    static QJsonObject counters()
    {
        const QJsonArray days =
            QJsonDocument::fromJson(UsageStats::instance().buildReport()).object().value("days").toArray();
        // An empty object when the report has no days, so `value` gives 0 and `contains` gives
        // false.
        return days.isEmpty() ? QJsonObject() : days.last().toObject().value("counters").toObject();
    }

    TestSupport::TemporaryFolder m_folder;
    UsageClickTracker* m_tracker = nullptr;
};

TEST_F(UsageClickTrackerTest, CountsLeftClicksOnNamedEnabledButtons)
{
    QWidget window;
    window.setObjectName("settingsWindow");
    auto* layout = new QVBoxLayout(&window);
    auto* page = new QWidget;
    page->setProperty("tabKey", "Transmit");
    auto* pageLayout = new QVBoxLayout(page);
    auto* send = new QPushButton("Send");
    send->setObjectName("sendButton");
    pageLayout->addWidget(send);
    auto* disabled = new QPushButton("Off");
    disabled->setObjectName("offButton");
    disabled->setEnabled(false);
    pageLayout->addWidget(disabled);
    auto* internal = new QPushButton("x");
    internal->setObjectName("qt_internal");
    pageLayout->addWidget(internal);
    auto* plain = new QPushButton("Plain");
    plain->setObjectName("plainButton");
    layout->addWidget(page);
    layout->addWidget(plain);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Only this click and the plain button's left click should count. The right click, the
    // disabled button, the `qt_internal` name and the release outside the button are all expected
    // to add nothing, which yields counts of exactly 1.
    QTest::mouseClick(send, Qt::LeftButton);
    QTest::mouseClick(send, Qt::RightButton);
    QTest::mouseClick(disabled, Qt::LeftButton);
    QTest::mouseClick(internal, Qt::LeftButton);
    QTest::mouseClick(plain, Qt::LeftButton);
    // Pressed on the button, released outside it.
    QTest::mousePress(plain, Qt::LeftButton);
    QTest::mouseRelease(plain, Qt::LeftButton, {}, QPoint(-5, -5));

    const QJsonObject seen = counters();
    // The send button's page carries the tab key "Transmit", giving "ui.transmit.sendbutton". The
    // plain button sits directly in the window, so it takes the window's name, giving
    // "ui.settingswindow.plainbutton". Both parts are lowercased.
    EXPECT_EQ(seen.value("ui.transmit.sendbutton").toInt(), 1);
    EXPECT_EQ(seen.value("ui.settingswindow.plainbutton").toInt(), 1);
    EXPECT_FALSE(seen.contains("ui.transmit.offbutton"));
    EXPECT_FALSE(seen.contains("ui.transmit.qt_internal"));

    QWidget unnamed;
    // A widget with no tab key and a null pointer both fall back to "main".
    EXPECT_EQ(UsageClickTracker::tabKeyFor(&unnamed), "main");
    EXPECT_EQ(UsageClickTracker::tabKeyFor(nullptr), "main");
}

} // namespace
