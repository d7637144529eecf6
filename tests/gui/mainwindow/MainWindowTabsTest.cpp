// The workspace pages by their tab keys: title in both languages, the page each factory makes
// and what it hands the page; the placeholder for keys without a factory; floating and docking
// by key; the page-usage counter.

#include "ProjectWindowFixture.h"

#include "core/projects/ProjectManager.h"
#include "gui/mainwindow/FloatingTabWindow.h"
#include "gui/util/I18nManager.h"
#include "gui/widgets/DatabasesPanel.h"
#include "gui/widgets/DevicePanel.h"
#include "gui/widgets/DiagnosticsPanel.h"
#include "gui/widgets/FiltersPanel.h"
#include "gui/widgets/LoggingPanel.h"
#include "gui/widgets/MessageSenderWidget.h"
#include "gui/widgets/NetworkStatsPanel.h"
#include "gui/widgets/ReplayPanel.h"
#include "gui/widgets/SignalsPanel.h"
#include "infrastructure/cloud/UsageStats.h"
#include "infrastructure/logging/LogManager.h"
#include "support/CoreTestApp.h"
#include "support/QtPrinters.h"
#include "support/TemporaryFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTableView>

#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using GUI::MainWindow::MainWindow;
using Access = GUI::MainWindow::MainWindowTestAccess;

using TestSupport::projects;

// Every test starts with the window already started, because SetUp runs the base fixture's SetUp
// and then startWindow.
class WorkspacePages : public TestSupport::ProjectWindowTest {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        startWindow();
    }

    void TearDown() override
    {
        ProjectWindowTest::TearDown();
        // One test switches the I18nManager instance to zh_CN, and that instance outlives the
        // test, so English is reloaded after every test for the ones that follow.
        I18nManager::instance().loadLanguage("en_US");
    }

    // Folder the usage statistics are initialized in by SwitchingTabsCountsThePage, kept as a
    // member so it exists for the whole test.
    TestSupport::TemporaryFolder usageFolder;
};

TEST_F(WorkspacePages, EveryKeyOpensItsPageWithItsTitleAndWiring)
{
    // A project whose sections the new pages start from.
    projects().newProject("Pages");
    // The LIN schedule choice names a table of one of the project's LDF files.
    const QString ldfPath = path("body.ldf");
    {
        QFile ldf(ldfPath);
        ASSERT_TRUE(ldf.open(QIODevice::WriteOnly));
        ldf.write("LIN_description_file;\nLIN_protocol_version = \"2.1\";\nLIN_language_version = \"2.1\";\n"
                  "LIN_speed = 19.2 kbps;\nNodes { Master: Gw, 5 ms, 0.1 ms; Slaves: Door; }\n"
                  "Signals { S: 8, 0, Gw, Door; }\nFrames { Cmd: 0x12, Gw, 1 { S, 0; } }\n"
                  "Schedule_tables { Normal { Cmd delay 10 ms; } }\n");
    }
    // Key format is the LDF path, a bar, then the table name, e.g. ".../body.ldf|Normal"; the
    // Transmit page must report exactly this string.
    const QString scheduleKey = ldfPath + "|Normal";
    Core::Models::TransmitConfig transmit;
    transmit.linSchedule = scheduleKey;
    Core::Models::SequenceStep step;
    step.name = "Step";
    transmit.sequence = {step};
    // The values 4 and 1234 are read back on the Transmit and Diagnostics pages, so they prove the
    // pages got the opened project's sections.
    transmit.sequenceLoops = 4;
    projects().currentProject()->setTransmit(transmit);
    Core::Models::DiagnosticsConfig diagnostics;
    diagnostics.testerPresentMs = 1234;
    projects().currentProject()->setDiagnostics(diagnostics);
    // Written as it is and applied as an open does it.
    ASSERT_TRUE(projects().saveProjectAs(path("pages.tws")));
    // Saving and reopening through the window means the pages start from what the window read on
    // open, not from the in-memory project built above.
    ASSERT_TRUE(window->openProjectFromPath(path("pages.tws")));
    auto* project = projects().currentProject();
    ASSERT_TRUE(project->loadLdf(ldfPath));
    auto bus = Access::bus(*window);

    // Each check casts the page to its class and inspects what the factory handed it; an ASSERT
    // inside a lambda returns only from that lambda, so the loop goes on to the next key.
    struct Case {
        QString key;
        QString english;
        QString chinese;
        std::function<void(QWidget*)> check;  // the page's class and what it was handed
    };
    const Case cases[] = {
        {"Hardware", "Hardware", "硬件",
         [](QWidget* page) { EXPECT_NE(qobject_cast<GUI::Widgets::DevicePanel*>(page), nullptr); }},
        {"Databases", "Databases", "数据库",
         [](QWidget* page) { EXPECT_NE(qobject_cast<GUI::Widgets::DatabasesPanel*>(page), nullptr); }},
        {"Filters", "Filters", "过滤器",
         [this](QWidget* page) {
             EXPECT_NE(qobject_cast<GUI::Widgets::FiltersPanel*>(page), nullptr);
             // Opening the Filters page leaves the window holding a filter engine.
             EXPECT_TRUE(Access::filterEngine(*window));
         }},
        {"Transmit", "Transmit", "发送",
         [&](QWidget* widget) {
             auto* page = qobject_cast<GUI::Widgets::MessageSenderWidget*>(widget);
             ASSERT_NE(page, nullptr);
             EXPECT_EQ(page->hardwareHub(), Access::hub(*window));
             EXPECT_EQ(page->eventBus(), bus);
             EXPECT_EQ(page->project(), project);
             EXPECT_EQ(page->linSchedule(), scheduleKey);
             EXPECT_EQ(page->sequence(), transmit.sequence);
             EXPECT_EQ(page->sequenceLoops(), 4);
             EXPECT_TRUE(page->sendFunction());
             // No device is started in this test, so the page must see the hardware as
             // disconnected.
             EXPECT_FALSE(page->hardwareConnected());
         }},
        {"Logging", "Logging", "记录",
         [&](QWidget* widget) {
             auto* page = qobject_cast<GUI::Widgets::LoggingPanel*>(widget);
             ASSERT_NE(page, nullptr);
             EXPECT_TRUE(page->logRecorder());
             EXPECT_EQ(page->project(), project);
         }},
        {"Diagnostics", "Diagnostics", "诊断",
         [&](QWidget* widget) {
             auto* page = qobject_cast<GUI::Widgets::DiagnosticsPanel*>(widget);
             ASSERT_NE(page, nullptr);
             EXPECT_EQ(page->config().testerPresentMs, 1234);
             EXPECT_EQ(page->setBackendCount(), 1);
         }},
        {"Signals", "Signals", "信号",
         [&](QWidget* widget) {
             auto* page = qobject_cast<GUI::Widgets::SignalsPanel*>(widget);
             ASSERT_NE(page, nullptr);
             EXPECT_EQ(page->eventBus(), bus);
         }},
        {"Replay", "Replay", "回放",
         [&](QWidget* widget) {
             auto* page = qobject_cast<GUI::Widgets::ReplayPanel*>(widget);
             ASSERT_NE(page, nullptr);
             EXPECT_EQ(page->eventBus(), bus);
             EXPECT_TRUE(page->sendFunction());
         }},
        {"NetworkStats", "Network Statistics", "网络统计",
         [&](QWidget* widget) {
             auto* page = qobject_cast<GUI::Widgets::NetworkStatsPanel*>(widget);
             ASSERT_NE(page, nullptr);
             EXPECT_EQ(page->eventBus(), bus);
         }},
    };
    // Pages opened here stay open, so the second loop can find the same tabs and check that they
    // were retitled.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(Access::tabTitle(*window, c.key), c.english);
        QWidget* page = Access::openTab(*window, c.key);
        ASSERT_NE(page, nullptr);
        // The tabKey property is how EveryTableLetsTabLeave later finds which page a table belongs
        // to.
        EXPECT_EQ(page->property("tabKey").toString(), c.key);
        QTabWidget& tabs = Access::tabs(*window);
        // If the page were not a tab, indexOf would give -1 and tabText(-1) an empty string, so a
        // missing tab fails the comparison instead of crashing.
        EXPECT_EQ(tabs.tabText(tabs.indexOf(page)), c.english);
        c.check(page);
    }
    ASSERT_TRUE(I18nManager::instance().loadLanguage("zh_CN"));
    // The language change reaches the widgets through the event loop.
    QCoreApplication::processEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(Access::tabTitle(*window, c.key), c.chinese);
        QTabWidget& tabs = Access::tabs(*window);
        // findTab is used because the pages were opened in the first loop; both the title lookup
        // and the existing tab texts must now be Chinese.
        EXPECT_EQ(tabs.tabText(tabs.indexOf(Access::findTab(*window, c.key))), c.chinese);
    }
}

TEST_F(WorkspacePages, PagesHandBackWhatTheyChange)
{
    projects().newProject("Back");
    auto* diagnostics = qobject_cast<GUI::Widgets::DiagnosticsPanel*>(Access::openTab(*window, "Diagnostics"));
    ASSERT_NE(diagnostics, nullptr);
    Core::Models::DiagnosticsConfig changed;
    changed.testerPresentMs = 777;
    // Emitting the signal from the test stands in for an edit on the page.
    emit diagnostics->configChanged(changed);

    auto* transmit = qobject_cast<GUI::Widgets::MessageSenderWidget*>(Access::openTab(*window, "Transmit"));
    ASSERT_NE(transmit, nullptr);
    Core::Models::SequenceStep step;
    step.name = "Edited";
    // Replaces the one-step sequence and sets 9 loops.
    transmit->setSequence({step}, 9);
    transmit->setLinSchedule("Fast");
    // A step added on the Sequence tab reaches the window through the page's change signal.
    auto* addStep = transmit->findChild<QPushButton*>("seqAddButton");
    ASSERT_NE(addStep, nullptr);
    // The click appends a second step to the one set above; the saved file must hold it as "Step
    // 2".
    addStep->click();

    // Closed pages: the window keeps what they said.
    Access::closeTab(*window, "Diagnostics");
    Access::closeTab(*window, "Transmit");
    const QString file = path("back.tws");
    ASSERT_TRUE(window->saveProjectToPath(file));
    // Reloading straight from the file checks what was written, not the window's state.
    auto saved = Core::Models::Project::loadFromFile(file);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->diagnostics().testerPresentMs, 777);
    EXPECT_EQ(saved->transmit().sequenceLoops, 9);
    EXPECT_EQ(saved->transmit().linSchedule, "Fast");
    ASSERT_EQ(saved->transmit().sequence.size(), 2);
    EXPECT_EQ(saved->transmit().sequence[0].name, "Edited");
    EXPECT_EQ(saved->transmit().sequence[1].name, "Step 2");
}

// A table that steps through its cells on Tab wraps round them for ever: the keyboard would
// never reach the rest of its page. Every table of the window and of every page lets Tab leave.
TEST_F(WorkspacePages, EveryTableLetsTabLeave)
{
    projects().newProject("Keys");
    // All twelve keys are opened so that every page's tables exist before the search below.
    for (const char* key : {"Hardware", "Databases", "Filters", "Transmit", "Logging", "Diagnostics", "Orchestration",
                            "Scripts", "Flash", "Signals", "Replay", "NetworkStats"})
        ASSERT_NE(Access::openTab(*window, key), nullptr) << key;
    const QList<QTableView*> views = window->findChildren<QTableView*>();
    // A lower bound keeps the test from passing vacuously if the search found too few tables.
    EXPECT_GE(views.size(), 15);
    for (const QTableView* view : views) {
        const QWidget* owner = view->parentWidget();
        // Climbs to the nearest ancestor that has a tabKey, to name the page in a failure message;
        // a table under no page is reported as "window".
        while (owner != nullptr && owner->property("tabKey").isNull())
            owner = owner->parentWidget();
        EXPECT_FALSE(view->tabKeyNavigation())
            << (owner ? owner->property("tabKey").toString().toStdString() : std::string("window")) << " "
            << view->objectName().toStdString() << " " << view->metaObject()->className();
    }
}

TEST_F(WorkspacePages, KeysWithoutAFactoryGetThePlaceholder)
{
    struct Case {
        QString key;
        QString title;
    };
    const Case cases[] = {
        {"Nonsense", "Nonsense"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        QWidget* page = Access::openTab(*window, c.key);
        ASSERT_NE(page, nullptr);
        auto* label = page->findChild<QLabel*>("placeholderLabel");
        ASSERT_NE(label, nullptr);
        // For "Nonsense" the expected text is "Configuration page for: Nonsense" followed by a
        // blank line and "Coming soon...".
        EXPECT_EQ(label->text(), "Configuration page for: " + c.title + "\n\nComing soon...");
        EXPECT_EQ(label->alignment(), Qt::AlignCenter);
        QTabWidget& tabs = Access::tabs(*window);
        EXPECT_EQ(tabs.tabText(tabs.indexOf(page)), c.title);
    }
}

TEST_F(WorkspacePages, ScriptsAndOrchestrationOpenTheirPages)
{
    const struct {
        const char* key;
        const char* className;
    } cases[] = {{"Scripts", "GUI::Widgets::ScriptPanel"}, {"Orchestration", "GUI::Widgets::OrchestrationPanel"}};
    for (const auto& c : cases) {
        QWidget* page = Access::openTab(*window, c.key);
        ASSERT_NE(page, nullptr) << c.key;
        // className reports the namespace-qualified name, so the expected strings include the
        // namespaces.
        EXPECT_STREQ(page->metaObject()->className(), c.className);
        EXPECT_EQ(page->findChild<QLabel*>("placeholderLabel"), nullptr);
        QTabWidget& tabs = Access::tabs(*window);
        // For these two keys the English tab title is the key itself.
        EXPECT_EQ(tabs.tabText(tabs.indexOf(page)), c.key);
    }
}

TEST_F(WorkspacePages, FlashOpensTheFlashPage)
{
    QWidget* page = Access::openTab(*window, "Flash");
    ASSERT_NE(page, nullptr);
    // The Flash page is recognised by its objectName rather than by a class cast.
    EXPECT_EQ(page->objectName(), "FlashPanel");
    EXPECT_EQ(page->findChild<QLabel*>("placeholderLabel"), nullptr);
}

TEST_F(WorkspacePages, PagesFloatAndDockBackByKey)
{
    window->show();
    QWidget* filters = Access::openTab(*window, "Filters");
    auto& tabs = Access::tabManager(*window);

    // "Messages" is the fixed monitor tab; detaching it floats the panel that is always tab 0.
    Access::detach(*window, "Messages");
    EXPECT_NE(tabs.floatingWindowFor(&Access::panel(*window)), nullptr) << "Messages floats the monitor";
    Access::detach(*window, "Replay");
    // Replay was never opened in this test, so detaching its key must not create a page.
    EXPECT_EQ(Access::findTab(*window, "Replay"), nullptr) << "a key without a page floats nothing";
    // Redocking a page that is not floating must leave it where it is.
    Access::redock(*window, "Filters");
    EXPECT_EQ(tabs.floatingWindowFor(filters), nullptr) << "a docked page stays docked";
    Access::detach(*window, "Filters");
    ASSERT_NE(tabs.floatingWindowFor(filters), nullptr);
    Access::redock(*window, "Filters");
    EXPECT_EQ(tabs.floatingWindowFor(filters), nullptr);
    // Back in the tab widget: indexOf is -1 for a widget that is not a tab.
    EXPECT_GE(Access::tabs(*window).indexOf(filters), 0);
    Access::redock(*window, "Messages");
    EXPECT_EQ(Access::tabs(*window).indexOf(&Access::panel(*window)) >= 0, true);
}

TEST_F(WorkspacePages, SwitchingTabsCountsThePage)
{
    auto& usage = Infrastructure::Cloud::UsageStats::instance();
    // Consent is switched on so that page switches are counted; it is switched off at the end so
    // later tests in the process add nothing.
    usage.setConsent(true);
    usage.initialize("1.7.0", QString::fromStdString(usageFolder.path()));
    // Today's counters as the next report would send them.
    const auto count = [&usage](const QString& name) {
        const QJsonArray days = QJsonDocument::fromJson(usage.buildReport()).object().value("days").toArray();
        return days.isEmpty() ? 0 : days.last().toObject().value("counters").toObject().value(name).toInt();
    };
    QWidget* filters = Access::openTab(*window, "Filters");
    Access::openTab(*window, "NetworkStats");
    // Both counts are taken after the two pages were opened, so only the two switches below are
    // measured.
    const int filtersBefore = count("page.filters");
    const int messagesBefore = count("page.messages");
    QTabWidget& tabs = Access::tabs(*window);
    tabs.setCurrentWidget(filters);
    // Index 0 is the fixed Messages tab, so this switch must add one to page.messages.
    tabs.setCurrentIndex(0);
    EXPECT_EQ(count("page.filters"), filtersBefore + 1);
    EXPECT_EQ(count("page.messages"), messagesBefore + 1);
    usage.setConsent(false);
}

} // namespace
