// The main window's hardware commands with real drivers: the simulated devices and the maker's
// and PEAK's interfaces through their stand-in libraries, connected on a Hardware page the
// window's own tab factory made.

#include "HardwareWindowFixture.h"

#pragma push_macro("signals")
#undef signals
#include "core/bus/Message.h"
#include "core/diagnostics/NvbDiagBackend.h"
#include "core/diagnostics/SimDiagBackend.h"
#include "core/hardware/FrameEvents.h"
#pragma pop_macro("signals")
#include "drivers/interface/CANMessage.h"
#include "gui/support/HardwareChannels.h"
#include "gui/support/PageCapture.h"
#include "gui/support/TextRoom.h"
#include "gui/widgets/DevicePanel.h"
#include "gui/widgets/DiagnosticsPanel.h"
#include "gui/widgets/MessageSenderWidget.h"
#include "gui/widgets/ReplayPanel.h"
#include "core/projects/ProjectManager.h"
#include "infrastructure/cloud/UsageStats.h"
#include "support/CoreTestApp.h"
#include "support/QtPrinters.h"
#include "support/TemporaryFolder.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDockWidget>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

namespace {

using GUI::Widgets::ChannelConfig;
using Access = GUI::MainWindow::MainWindowTestAccess;

// Builds the usage report, reads its "days" array and returns the last day's "counters" object;
// with no day at all the object is empty, so every counter reads 0 through toInt(). For example
// "bus.can" missing before a connect reads 0, and 1 after it.
QJsonObject usageCounters()
{
    const QJsonArray days = QJsonDocument::fromJson(Infrastructure::Cloud::UsageStats::instance().buildReport())
                                .object()
                                .value("days")
                                .toArray();
    return days.isEmpty() ? QJsonObject() : days.last().toObject().value("counters").toObject();
}

// Joins bus type and index with no space, e.g. CAN 1, CAN 2 and LIN 1 give "CAN1,CAN2,LIN1", which
// is the explorer's "CAN1, CAN2, LIN1" with the spaces removed.
QString channelList(const QVector<Core::Hardware::ChannelRef>& channels)
{
    QStringList names;
    for (const auto& channel : channels)
        names << channel.busType + QString::number(channel.channelIndex);
    return names.join(',');
}

// Adds to the hardware window fixture usage consent and helpers that open pages through the
// window's own tab factory, connect the way the Hardware page does, and read the status bar and
// the explorer's Hardware node.
class MainWindowHardware : public TestSupport::HardwareWindowTest {
protected:
    void SetUp() override
    {
        HardwareWindowTest::SetUp();
        // Consent is given before any connect so that each connect is counted and usageCounters()
        // can see the counters grow.
        Infrastructure::Cloud::UsageStats::instance().setConsent(true);
    }

    // Uses EXPECT rather than ASSERT because the function returns a value; a key that opens a page
    // of another type gives null.
    template <typename Page>
    Page* open(const char* key)
    {
        auto* page = qobject_cast<Page*>(Access::openTab(*window, key));
        EXPECT_NE(page, nullptr) << key;
        return page;
    }

    // Connects on the window's Hardware page as its Connect button does.
    GUI::Widgets::DevicePanel* connectDevice(const QString& deviceId, const QVector<ChannelConfig>& channels)
    {
        // applyConfig selects the device and fills in its channels as the user would; the check
        // that follows confirms the device id was found.
        auto* page = open<GUI::Widgets::DevicePanel>("Hardware");
        page->applyConfig(deviceId, channels);
        EXPECT_EQ(page->selectedDevice().id, deviceId);
        // invokeMethod calls the slot by name; the page lives in this thread, so the call runs at
        // once and the connection exists when it returns.
        QMetaObject::invokeMethod(page, "onConnectClicked");
        return page;
    }

    void pressKey(int key)
    {
        // sendEvent delivers the key press to the window synchronously, so its effect can be
        // checked on the next line.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &press);
    }

    // Shows the window at its default size with its layouts settled; the project explorer's width then.
    int showAtDefaultSize()
    {
        window->resize(1400, 900);
        window->show();
        // The condition never holds, so this just runs the event loop for the full 200 ms and lets
        // layouts settle before the explorer's width is read.
        TestSupport::processEventsUntil([] { return false; }, 200);
        return Access::explorer(*window).width();
    }

    QString statusMessage() { return Access::statusBar(*window).currentMessage(); }
    QString connectionLabel()
    {
        return Access::statusBar(*window).findChild<QLabel*>("connectionLabel")->text();
    }

    // Collects the text of each explorer item whose parent is the Hardware category node, found by
    // its UserRole data; an empty list means no device is shown there.
    QStringList explorerHardware()
    {
        QStringList texts;
        QTreeWidget* tree = Access::explorer(*window).tree();
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            QTreeWidgetItem* item = *it;
            if (item->parent() != nullptr &&
                item->parent()->data(0, Qt::UserRole).toInt() == GUI::Widgets::ProjectExplorer::HardwareCategory)
                texts << item->text(0);
        }
        return texts;
    }

};

// An enabled LIN channel as a master or a slave; the slaves show up later in the Transmit page's
// linSlaveChannels().
ChannelConfig linChannel(int number, bool master)
{
    ChannelConfig channel = TestSupport::enabledChannel("LIN", number);
    channel.linMaster = master;
    return channel;
}

ChannelConfig canFdChannel(int number)
{
    ChannelConfig channel = TestSupport::enabledChannel("CAN", number);
    channel.canFd = true;
    return channel;
}

// Which diagnostics back-end the Diagnostics page is expected to hold after a connect: none, the
// simulated one, or the maker's.
enum class Backend { None, Simulated, Maker };

TEST_F(MainWindowHardware, ConnectTellsEveryPageWhatIsOpenAndDisconnectTakesItBack)
{
    // Expected unavailable texts: with no CAN channel open, and for a device diagnostics does not
    // support.
    const QString noCanChannel = "Open a CAN channel in Hardware to use diagnostics.";
    const QString unsupported =
        "This device does not support diagnostics. Diagnostics works with MZR-NVB and the simulated CAN device.";
    struct Case {
        const char* deviceId;
        QVector<ChannelConfig> channels;
        const char* explorer;
        QStringList counters; // each grows by exactly one
        Backend backend;
        QString unavailable;
        QVector<int> diagChannels;
        QSet<int> linSlaves;
        bool disconnectFromExplorer; // else F6
    };
    // Each case disconnects either through the explorer's signal or with F6; the LIN-only device
    // has no CAN channel, so its Diagnostics page has no back-end and shows the no-CAN text.
    const Case cases[] = {
        {"SIM-CAN-1", {TestSupport::enabledChannel("CAN", 1)}, "Simulated CAN Device - CAN1",
         {"device.simulation", "bus.can"}, Backend::Simulated, "", {1}, {}, true},
        {"SIM-LIN-1", {linChannel(1, true), linChannel(2, false)}, "Simulated LIN Device - LIN1, LIN2",
         {"device.simulation", "bus.lin"}, Backend::None, noCanChannel, {}, {2}, false},
        {"PCAN_USB_1", {TestSupport::enabledChannel("CAN", 1)}, "PCAN-USB FD - CAN1", {"device.peak", "bus.can"},
         Backend::None, unsupported, {1}, {}, true},
        {"NVB-1", {TestSupport::enabledChannel("CAN", 1), canFdChannel(2), linChannel(1, false)},
         "MZR-NVB - CAN1, CAN2, LIN1", {"device.tarvo", "bus.can", "bus.canfd", "bus.lin"}, Backend::Maker, "",
         {1, 2}, {1}, false},
    };
    // The three pages are opened once, before the loop, so the same pages must follow every
    // connect and every disconnect in turn.
    auto* transmit = open<GUI::Widgets::MessageSenderWidget>("Transmit");
    auto* replay = open<GUI::Widgets::ReplayPanel>("Replay");
    auto* diagnostics = open<GUI::Widgets::DiagnosticsPanel>("Diagnostics");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deviceId);
        // Read before connecting, so each listed counter must be exactly one higher afterwards.
        const QJsonObject before = usageCounters();
        auto* hardware = connectDevice(c.deviceId, c.channels);

        ASSERT_TRUE(Access::session(*window).isConnected());
        EXPECT_TRUE(Access::hub(*window)->isConnected());
        // releaseActiveDriver() returning null shows the page no longer holds the driver after
        // Connect.
        EXPECT_EQ(hardware->releaseActiveDriver(), nullptr) << "the session owns the driver";
        // The status names only the device: section(" - ", 0, 0) of "Simulated CAN Device - CAN1"
        // gives "Simulated CAN Device".
        EXPECT_EQ(statusMessage(), QString("Connected to ") + QString(c.explorer).section(" - ", 0, 0));
        EXPECT_EQ(connectionLabel(), QString("Connected: ") + c.deviceId);
        EXPECT_EQ(explorerHardware(), QStringList{c.explorer});
        const QJsonObject after = usageCounters();
        for (const QString& counter : c.counters)
            EXPECT_EQ(after.value(counter).toInt(), before.value(counter).toInt() + 1) << counter.toStdString();

        // The project record: one connection holding the reported channels.
        const auto& saved = Access::hardwareConfig(*window);
        // One connection record per connect; it is emptied on disconnect, so each case starts
        // again with the id "conn0".
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(saved[0].id, "conn0");
        EXPECT_EQ(saved[0].deviceId, c.deviceId);
        EXPECT_EQ(saved[0].vendor, hardware->selectedDevice().vendor);
        EXPECT_EQ(saved[0].deviceName, hardware->selectedDevice().name);
        ASSERT_EQ(saved[0].channels.size(), c.channels.size());
        for (int i = 0; i < c.channels.size(); ++i) {
            EXPECT_EQ(saved[0].channels[i].channelId, c.channels[i].id);
            EXPECT_EQ(saved[0].channels[i].canFd, c.channels[i].canFd);
            EXPECT_EQ(saved[0].channels[i].linMaster, c.channels[i].linMaster);
        }

        EXPECT_TRUE(transmit->hardwareConnected());
        // section(" - ", 1) keeps the channel part of the explorer text, e.g. "CAN1, CAN2, LIN1"
        // becomes "CAN1,CAN2,LIN1" once the spaces are removed.
        EXPECT_EQ(channelList(transmit->availableChannels()), QString(c.explorer).section(" - ", 1).remove(' '));
        EXPECT_EQ(transmit->linSlaveChannels(), c.linSlaves);
        // The Replay page is expected to list the CAN channels of the session's device in that
        // device's order, e.g. {1, 2} for the case with CAN1 and CAN2.
        QVector<int> canNumbers;
        for (const auto& channel : Access::session(*window).device().channels)
            if (channel.busType == "CAN")
                canNumbers << channel.channelIndex;
        EXPECT_EQ(replay->openCanChannels(), canNumbers);
        EXPECT_EQ(diagnostics->canChannels(), c.diagChannels);
        EXPECT_EQ(diagnostics->unavailableText(), c.unavailable);
        const auto* backend = diagnostics->backend().get();
        // Taken together, the two casts check that the back-end is exactly the expected kind, and
        // that with Backend::None it is neither.
        EXPECT_EQ(dynamic_cast<const Drivers::SimDiagBackend*>(backend) != nullptr, c.backend == Backend::Simulated);
        EXPECT_EQ(dynamic_cast<const Drivers::NvbDiagBackend*>(backend) != nullptr, c.backend == Backend::Maker);

        // Emitting the explorer's signal directly stands for the explorer's own disconnect
        // request; the other cases use F6, so both paths are covered.
        if (c.disconnectFromExplorer)
            emit Access::explorer(*window).disconnectHardwareRequested();
        else
            pressKey(Qt::Key_F6);

        // Everything the connect set up must be undone: session, hub, page, status, explorer,
        // project record and the three pages.
        EXPECT_FALSE(Access::session(*window).isConnected());
        EXPECT_FALSE(Access::hub(*window)->isConnected());
        EXPECT_FALSE(hardware->isConnected()) << "the page follows the session";
        EXPECT_EQ(statusMessage(), "Disconnected from device");
        EXPECT_EQ(connectionLabel(), "Disconnected");
        EXPECT_TRUE(explorerHardware().isEmpty());
        EXPECT_TRUE(Access::hardwareConfig(*window).isEmpty());
        EXPECT_FALSE(transmit->hardwareConnected());
        // Told of no channel, the Transmit page offers its two default CAN channels again.
        EXPECT_EQ(channelList(transmit->availableChannels()), "CAN1,CAN2");
        EXPECT_TRUE(transmit->linSlaveChannels().isEmpty());
        EXPECT_TRUE(replay->openCanChannels().isEmpty());
        EXPECT_EQ(diagnostics->backend(), nullptr);
        EXPECT_TRUE(diagnostics->canChannels().isEmpty());
        EXPECT_EQ(diagnostics->unavailableText(), "");
    }
}

TEST_F(MainWindowHardware, PagesOpenedWhileConnectedStartWithTheConnection)
{
    // Connects before the pages exist, so each page must take the connection when it is created,
    // not from a later change.
    connectDevice("SIM-CAN-1", {TestSupport::enabledChannel("CAN", 1)});
    ASSERT_TRUE(Access::session(*window).isConnected());
    auto* transmit = open<GUI::Widgets::MessageSenderWidget>("Transmit");
    auto* replay = open<GUI::Widgets::ReplayPanel>("Replay");
    auto* diagnostics = open<GUI::Widgets::DiagnosticsPanel>("Diagnostics");
    EXPECT_TRUE(transmit->hardwareConnected());
    EXPECT_EQ(channelList(transmit->availableChannels()), "CAN1");
    EXPECT_EQ(replay->openCanChannels(), QVector<int>{1});
    // The Diagnostics page has its back-end from the moment it exists, exactly once.
    EXPECT_EQ(diagnostics->setBackendCount(), 1);
    EXPECT_NE(dynamic_cast<const Drivers::SimDiagBackend*>(diagnostics->backend().get()), nullptr);
    EXPECT_EQ(diagnostics->canChannels(), QVector<int>{1});

    // Pictures of the three stand-in pages as the window shows them, connected.
    window->resize(1400, 800);
    // Each page is brought to the front and captured; more than 10 sampled colours means the
    // capture is not blank.
    for (const char* key : {"Transmit", "Replay", "Diagnostics"}) {
        Access::openTab(*window, key);
        const QString name = QStringLiteral("main_window_%1_standin.png").arg(QString::fromLatin1(key).toLower());
        const QImage image = TestSupport::saveCapture(*window, name);
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_GT(TestSupport::sampledColours(image, 7), 10u) << name.toStdString();
    }
}

// At the window's default size every channel row shows its whole texts (the channel's name, the
// bus, the rates, the role and the status) without taking room from the project explorer.
TEST_F(MainWindowHardware, ChannelRowsShowTheirWholeTextsAtTheDefaultWindowSize)
{
    // The explorer's width at the default size is the reference every case is compared to.
    const int explorerWidth = showAtDefaultSize();
    const QWidget& explorer = Access::explorer(*window);
    auto* page = open<GUI::Widgets::DevicePanel>("Hardware");
    struct Case {
        const char* device;
        QVector<ChannelConfig> channels;
    };
    const Case cases[] = {
        {"SIM-CAN-1", {TestSupport::enabledChannel("CAN", 1)}},
        {"SIM-LIN-1", {linChannel(1, true), linChannel(2, false)}},
        {"NVB-1", {TestSupport::enabledChannel("CAN", 1), canFdChannel(2), linChannel(1, false)}},
    };
    for (const Case& c : cases) {
        // The device is shown on the page but never connected; only its rows' layout is checked.
        page->applyConfig(c.device, c.channels);
        // Layouts settle over a few turns of the event loop, from the rows up to the window.
        TestSupport::processEventsUntil([] { return false; }, 200);
        const QString name = QStringLiteral("main_window_hardware_%1.png").arg(QString::fromLatin1(c.device));
        ASSERT_FALSE(TestSupport::saveCapture(*window, name).isNull()) << c.device;
        EXPECT_EQ(explorer.width(), explorerWidth) << c.device;
        EXPECT_EQ(window->width(), 1400) << c.device;
        // Both kinds of channel row are measured, and each must be at least as wide as its
        // minimumSizeHint().
        QList<QWidget*> lines = page->findChildren<QWidget*>("channelTop");
        lines += page->findChildren<QWidget*>("channelOptions");
        EXPECT_FALSE(lines.isEmpty()) << c.device;
        for (QWidget* line : lines)
            EXPECT_GE(line->width(), line->minimumSizeHint().width()) << c.device;
        // textsWithoutRoom lists each text that does not fit, tagged with the device; an empty
        // list means every text shows whole.
        const QStringList cut = TestSupport::textsWithoutRoom(*page, c.device);
        EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
    }
}

// The Diagnostics page in a window of the default size: each service's page shows its buttons
// whole (the DID buttons among them) and none takes room from the project explorer.
TEST_F(MainWindowHardware, DiagnosticsPagesFitTheDefaultWindowSize)
{
    const int explorerWidth = showAtDefaultSize();
    const QWidget& explorer = Access::explorer(*window);
    auto* page = open<GUI::Widgets::DiagnosticsPanel>("Diagnostics");
    auto* services = page->findChild<QListWidget*>("lstServices");
    ASSERT_NE(services, nullptr);
    // The page lists seven services and has five DID buttons; both counts fail if a service or
    // button is added or removed.
    ASSERT_EQ(services->count(), 7);
    EXPECT_EQ(page->findChildren<QAbstractButton*>(QRegularExpression("^btnDid")).size(), 5);
    // Each service is selected in turn with 150 ms to settle before the explorer's width and the
    // cut texts are checked.
    for (int row = 0; row < services->count(); ++row) {
        services->setCurrentRow(row);
        TestSupport::processEventsUntil([] { return false; }, 150);
        const std::string service = services->item(row)->text().toStdString();
        EXPECT_EQ(explorer.width(), explorerWidth) << service;
        const QStringList cut = TestSupport::textsWithoutRoom(*page, QString::fromStdString(service));
        EXPECT_TRUE(cut.isEmpty()) << cut.join('\n').toStdString();
    }
    ASSERT_FALSE(TestSupport::saveCapture(*window, "main_window_diagnostics_default_size.png").isNull());
}

// Runs look(where) on each mode a page has: every tab of its tab widgets and every page of its
// other stacks, each in turn; each goes back to where it was after.
void forEachMode(QWidget& page, const QString& name, const std::function<void(const QString&)>& look)
{
    // look runs once on the page as it is, before any tab or stack page is changed.
    look(name);
    const auto settle = [] { TestSupport::processEventsUntil([] { return false; }, 100); };
    // Tabs that are already current or disabled are skipped; the tab widget goes back to its
    // starting index after its loop.
    for (QTabWidget* tabs : page.findChildren<QTabWidget*>()) {
        const int start = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == start || !tabs->isTabEnabled(i))
                continue;
            tabs->setCurrentIndex(i);
            settle();
            look(name + " / " + tabs->tabText(i));
        }
        tabs->setCurrentIndex(start);
    }
    for (QStackedWidget* stack : page.findChildren<QStackedWidget*>()) {
        // A QTabWidget keeps its pages in a stack of its own, which the loop above already covers,
        // so that stack is skipped here.
        if (qobject_cast<QTabWidget*>(stack->parentWidget()) != nullptr)
            continue;
        const int start = stack->currentIndex();
        for (int i = 0; i < stack->count(); ++i) {
            if (i == start)
                continue;
            stack->setCurrentIndex(i);
            settle();
            // A stack page has no tab text, so it is named by its objectName.
            look(name + " / " + stack->widget(i)->objectName());
        }
        stack->setCurrentIndex(start);
    }
    // One last settle, so the restored tabs and stacks are laid out before the caller's next
    // check.
    settle();
}

// At the window's default size, with the project explorer beside the pages, each page the explorer
// and the menus open shows every button, box, label and table column whole in each of its modes,
// and none widens the window or takes room from the explorer. All cut texts are listed at once.
TEST_F(MainWindowHardware, EveryPageShowsItsTextsWholeAtTheDefaultWindowSize)
{
    const int explorerWidth = showAtDefaultSize();
    const QWidget& explorer = Access::explorer(*window);
    QStringList cut;
    // Each look settles 100 ms, adds the page's cut texts to the shared list and checks that
    // neither the window nor the explorer changed width.
    const auto look = [&](QWidget& page, const QString& where) {
        TestSupport::processEventsUntil([] { return false; }, 100);
        cut += TestSupport::textsWithoutRoom(page, where);
        EXPECT_EQ(window->width(), 1400) << where.toStdString();
        EXPECT_EQ(explorer.width(), explorerWidth) << where.toStdString();
    };
    look(*window, "window");

    // The Hardware page with each kind of device, then connected for the pages that need a bus.
    auto* hardware = open<GUI::Widgets::DevicePanel>("Hardware");
    // Three devices are shown on the Hardware page without connecting; SIM-CAN-1 is then connected
    // for the pages that need a bus.
    const std::pair<const char*, QVector<ChannelConfig>> devices[] = {
        {"SIM-LIN-1", {linChannel(1, true), linChannel(2, false)}},
        {"NVB-1", {TestSupport::enabledChannel("CAN", 1), canFdChannel(2), linChannel(1, false)}},
        {"PCAN_USB_1", {TestSupport::enabledChannel("CAN", 1)}},
    };
    for (const auto& device : devices) {
        hardware->applyConfig(device.first, device.second);
        look(*hardware, QStringLiteral("Hardware / ") + device.first);
    }
    connectDevice("SIM-CAN-1", {TestSupport::enabledChannel("CAN", 1)});
    ASSERT_TRUE(Access::session(*window).isConnected());

    // The Diagnostics page with its transport settings shown and a request in its history.
    auto* diagnostics = open<GUI::Widgets::DiagnosticsPanel>("Diagnostics");
    // The transport settings are shown and a read is sent; the wait of up to 5000 ms is for the
    // answer to appear as a row in the history table.
    diagnostics->findChild<QAbstractButton*>("btnTransport")->click();
    diagnostics->findChild<QAbstractButton*>("btnRead")->click();
    auto* history = diagnostics->findChild<QTableWidget*>("tblHistory");
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return history->rowCount() > 0; }, 5000));

    // The Transmit page's automatic responses with a rule in their table (its choosers sit in cells).
    open<GUI::Widgets::MessageSenderWidget>("Transmit")->findChild<QAbstractButton*>("autorespAddButton")->click();

    // Each of the twelve pages is opened by key and looked at in every mode, and a picture of the
    // window is saved for each.
    for (const char* key : {"Hardware", "Databases", "Filters", "Transmit", "Logging", "Diagnostics", "Orchestration",
                            "Scripts", "Flash", "Signals", "Replay", "NetworkStats"}) {
        QWidget* page = Access::openTab(*window, key);
        ASSERT_NE(page, nullptr) << key;
        forEachMode(*page, key, [&](const QString& where) { look(*page, where); });
        const QString name = QStringLiteral("main_window_text_room_%1.png").arg(QString::fromLatin1(key).toLower());
        EXPECT_FALSE(TestSupport::saveCapture(*window, name).isNull()) << key;
    }
    // The script assistant's side page beside the Scripts page, which a user opens it from.
    QWidget* scripts = Access::openTab(*window, "Scripts");
    ASSERT_NE(scripts, nullptr);
    // The assistant is opened with the Scripts page in front, the way a user opens it.
    Access::openAssistant(*window);
    QDockWidget& assistant = Access::assistantDock(*window);
    ASSERT_TRUE(assistant.isVisible());
    look(*window, "Scripts with the assistant");
    cut += TestSupport::textsWithoutRoom(assistant, "the assistant");
    // It opens over the window's lower right, clear of the Scripts page's buttons and editor.
    const QRect over = assistant.frameGeometry();
    EXPECT_TRUE(window->frameGeometry().intersects(over)) << "it opens over the window";
    for (auto* kept : {scripts->findChild<QWidget*>("saveButton"), scripts->findChild<QWidget*>("codeEditor")}) {
        ASSERT_NE(kept, nullptr);
        const QRect place(kept->mapToGlobal(QPoint(0, 0)), kept->size());
        EXPECT_FALSE(over.intersects(place)) << kept->objectName().toStdString() << " at y " << place.top() << "-" << place.bottom() << ", the assistant from " << over.top();
    }
    EXPECT_FALSE(TestSupport::saveCapture(assistant, "main_window_text_room_assistant.png").isNull());
    EXPECT_TRUE(cut.isEmpty()) << cut.size() << " texts cut:\n" << cut.join('\n').toStdString();
}

// F6 is handled by the window, not by the Hardware page, so it still disconnects after that page
// is closed.
TEST_F(MainWindowHardware, F6WithTheHardwarePageClosedStillDisconnects)
{
    connectDevice("SIM-CAN-1", {TestSupport::enabledChannel("CAN", 1)});
    ASSERT_TRUE(Access::session(*window).isConnected());
    Access::closeTab(*window, "Hardware");
    // The tab may be removed only after a turn of the event loop, so the test waits up to 2000 ms
    // before checking it is gone.
    TestSupport::processEventsUntil([&] { return Access::findTab(*window, "Hardware") == nullptr; }, 2000);
    ASSERT_EQ(Access::findTab(*window, "Hardware"), nullptr);
    EXPECT_TRUE(Access::hub(*window)->isConnected()) << "closing the page leaves the connection";

    pressKey(Qt::Key_F6);
    EXPECT_FALSE(Access::session(*window).isConnected());
    EXPECT_FALSE(Access::hub(*window)->isConnected());
    EXPECT_EQ(statusMessage(), "Disconnected from device");
    EXPECT_TRUE(explorerHardware().isEmpty());
}

TEST_F(MainWindowHardware, DisconnectWithNothingConnectedOnlySaysSo)
{
    auto* transmit = open<GUI::Widgets::MessageSenderWidget>("Transmit");
    auto* hardware = open<GUI::Widgets::DevicePanel>("Hardware");
    const int stops = transmit->stopCyclicCount();
    // With nothing connected the request only sets the status; the unchanged stopCyclicCount()
    // shows no page was told of a change.
    emit Access::explorer(*window).disconnectHardwareRequested();
    EXPECT_EQ(statusMessage(), "Disconnected from device");
    EXPECT_EQ(transmit->stopCyclicCount(), stops) << "no page hears of a change";
    EXPECT_FALSE(hardware->isConnected());
    EXPECT_EQ(connectionLabel(), "Disconnected");
}

TEST_F(MainWindowHardware, SendFailuresStopSendingAndShowAtMostOneBoxInTwoSeconds)
{
    auto* transmit = open<GUI::Widgets::MessageSenderWidget>("Transmit");
    auto* replay = open<GUI::Widgets::ReplayPanel>("Replay");
    qint64 now = 0;
    // The window reads time through this lambda, so each case sets now before its failure and the
    // two-second rule is checked without waiting.
    Access::setClock(*window, [&now] { return now; });
    struct Case {
        qint64 atMs;
        bool box;
    };
    // The first box comes at 1,000,000 ms; then measured from the last box shown.
    const Case cases[] = {
        {1000000, true},  // the first failure after start always shows one
        {1001500, false}, // 1500 ms after the box
        {1002500, true},  // 2500 ms after the first box
        {1002400, false}, // the clock went back
        {1004500, false}, // exactly 2000 ms: still inside
        {1004501, true},
    };
    // A new page is told it has no hardware, which stops its cyclic sends once already.
    const int stopsBefore = transmit->stopCyclicCount();
    int failures = 0;
    int boxes = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atMs);
        now = c.atMs;
        // Without a device the hub refuses the frame; the queue's worker reports it to the window.
        Access::queueFrame(*window, std::make_shared<Drivers::CANMessage>(0x123, 0, std::vector<uint8_t>{1}, false));
        ++failures;
        // Each failure stops the Transmit page's cyclic sends once more, so after n failures the
        // count is stopsBefore + n.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return transmit->stopCyclicCount() == stopsBefore + failures; }, 5000));
        boxes += c.box ? 1 : 0;
        // The box opens once the batch of relayed calls has run.
        if (c.box) {
            ASSERT_TRUE(TestSupport::processEventsUntil([&] { return dialogs.seen().size() == boxes; }, 5000));
        }
        // One more turn of the event loop before the count is compared, so a box that should not
        // have opened would be counted here.
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs.seen().size(), boxes);
        if (c.box) {
            EXPECT_EQ(dialogs.seen().last().title, "Error");
            EXPECT_EQ(dialogs.seen().last().text, "Failed to send message");
        }
        // No replay was sending: the page is told, but has nothing to stop and nothing to say.
        EXPECT_FALSE(replay->isPlaying());
        EXPECT_FALSE(replay->statusText().contains("replay stopped"));
    }
    dialogs.clear();
}

TEST_F(MainWindowHardware, TransmitRequestsGoToTheBusOnlyWhenConnected)
{
    auto* transmit = open<GUI::Widgets::MessageSenderWidget>("Transmit");
    const Core::Bus::Message message(Core::Bus::FrameId(0x321, false), "Probe", 2, Core::Bus::Protocol::CAN);
    // Incremented in the bus handler and read with load() in the wait loop.
    std::atomic<int> sent{0};
    const auto bus = Access::bus(*window);
    const std::string handler = bus->generateHandlerId();
    bus->subscribe<Core::Hardware::TxFrameEvent>(handler, [&sent](const Core::Hardware::TxFrameEvent& event) {
        if (event.message && event.message->id == 0x321)
            ++sent;
    });

    const int stops = transmit->stopCyclicCount();
    // Not connected: the request stops cyclic sends once and shows one error box, and no frame
    // reaches the bus.
    emit transmit->messageSendRequested(message);
    EXPECT_EQ(transmit->stopCyclicCount(), stops + 1);
    ASSERT_EQ(dialogs.seen().size(), 1);
    EXPECT_EQ(dialogs.seen()[0].title, "Error");
    EXPECT_EQ(dialogs.seen()[0].text, "No hardware connected. Please connect to a device first.");
    dialogs.clear();

    connectDevice("SIM-CAN-1", {TestSupport::enabledChannel("CAN", 1)});
    // Connected: the frame reaches the bus as a TxFrameEvent with id 0x321, and stopCyclicCount()
    // stays at stops + 1, so a send that works stops nothing.
    emit transmit->messageSendRequested(message);
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return sent.load() == 1; }, 5000));
    EXPECT_EQ(transmit->stopCyclicCount(), stops + 1);
    // The handler captures the local counter, so it is removed before the test returns.
    bus->unsubscribe(handler);
}

TEST_F(MainWindowHardware, KeysAndCommandsInvokedByName)
{
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* status;      // empty: not checked
        const char* dialogTitle; // empty: no box
        const char* dialogText;
    };
    // An empty status is not checked, and an empty dialog title means no box may appear.
    const Case cases[] = {
        {"Delete", [this] { pressKey(Qt::Key_Delete); }, "Messages cleared", "", ""},
        {"F7", [this] { pressKey(Qt::Key_F7); }, "", "Transmit",
         "Message transmit will be available through Project Explorer -> Transmit configuration."},
        {"refresh", [this] { QMetaObject::invokeMethod(window.get(), "onRefreshDevicesClicked"); },
         "Device list refreshed", "", ""},
        {"start receiving", [this] { QMetaObject::invokeMethod(window.get(), "onStartReceivingClicked"); },
         "", "Receive Error", "Failed to start receiving messages"}, // nothing in the bus core to receive from
        {"stop receiving", [this] { QMetaObject::invokeMethod(window.get(), "onStopReceivingClicked"); },
         "Stopped receiving messages", "", ""},
        {"hardware error from a driver thread",
         [this] {
             // The error is reported from a separate thread; the box opens on the GUI thread only
             // once events are processed, hence the wait of up to 3000 ms after the join.
             std::thread driver([this] { window->onErrorOccurred("Bus-off on CAN1 \xc2\xb5s"); });
             driver.join();
             TestSupport::processEventsUntil([this] { return !dialogs.seen().isEmpty(); }, 3000);
         },
         "", "Hardware Error", "Bus-off on CAN1 µs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        // *c.status tests the first character, so an empty string skips the check.
        if (*c.status) {
            EXPECT_EQ(statusMessage(), c.status);
        }
        if (*c.dialogTitle) {
            ASSERT_EQ(dialogs.seen().size(), 1);
            EXPECT_EQ(dialogs.seen()[0].title, c.dialogTitle);
            EXPECT_EQ(dialogs.seen()[0].text, QString::fromUtf8(c.dialogText));
        } else {
            EXPECT_TRUE(dialogs.seen().isEmpty());
        }
        dialogs.clear();
    }

    // F5 must bring the Hardware page to the front.
    pressKey(Qt::Key_F5);
    EXPECT_NE(qobject_cast<GUI::Widgets::DevicePanel*>(Access::tabs(*window).currentWidget()), nullptr);
}

// The status line and the device under Hardware in the explorer speak the language chosen in the
// title bar, also for a device connected before the switch.
TEST_F(MainWindowHardware, StatusLineAndExplorerFollowTheLanguage)
{
    // The device is connected before the switch, so the explorer must translate an entry that
    // already exists.
    connectDevice("SIM-CAN-1", {TestSupport::enabledChannel("CAN", 1)});
    ASSERT_EQ(explorerHardware(), QStringList{"Simulated CAN Device - CAN1"});
    Access::chooseLanguage(*window, "zh_CN");
    // Delivers the pending LanguageChange events now, so the texts are retranslated before they
    // are read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(explorerHardware(), QStringList{QString::fromUtf8("模拟 CAN 设备 - CAN1")});
    struct Case {
        const char* name;
        std::function<void()> act;
        const char* status;
    };
    const Case cases[] = {
        {"Delete", [this] { pressKey(Qt::Key_Delete); }, "报文已清空"},
        {"refresh", [this] { QMetaObject::invokeMethod(window.get(), "onRefreshDevicesClicked"); }, "设备列表已刷新"},
        {"disconnect on the Hardware page",
         [this] { connectDevice("SIM-CAN-1", {TestSupport::enabledChannel("CAN", 1)})->onDisconnectClicked(); },
         "已断开连接"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.act();
        EXPECT_EQ(statusMessage(), QString::fromUtf8(c.status));
    }
    EXPECT_FALSE(Access::session(*window).isConnected());
    // A driver's own report keeps its words; the box around it is in the language.
    dialogs.clear();
    // The report comes from a separate thread as a driver's would; only the box title is
    // translated, the text stays as reported.
    std::thread driver([this] { window->onErrorOccurred("Bus-off on CAN1"); });
    driver.join();
    TestSupport::processEventsUntil([this] { return !dialogs.seen().isEmpty(); }, 3000);
    ASSERT_EQ(dialogs.seen().size(), 1);
    EXPECT_EQ(dialogs.seen()[0].title, QString::fromUtf8("硬件错误"));
    EXPECT_EQ(dialogs.seen()[0].text, "Bus-off on CAN1");
    dialogs.clear();
    // Connects once more and switches back, so the English entry is checked for a device connected
    // while the other language was in use.
    connectDevice("SIM-CAN-1", {TestSupport::enabledChannel("CAN", 1)});
    Access::chooseLanguage(*window, "en_US");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    EXPECT_EQ(explorerHardware(), QStringList{"Simulated CAN Device - CAN1"});
}

TEST_F(MainWindowHardware, AProjectsFirstConnectionFillsANewHardwarePage)
{
    TestSupport::TemporaryFolder folder;
    const QString path = QString::fromStdString(folder.file("bench.tws"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two connections are written; the Hardware page must take only the first, the simulated
    // device at 250000.
    file.write(R"({"version": "1.0", "name": "Bench", "hardware": {"connections": [
        {"id": "conn0", "vendor": "SIMULATION", "deviceId": "SIM-CAN-1", "deviceName": "Simulation CAN Device",
         "channels": [{"channelId": "CAN1", "busType": "CAN", "enabled": true, "baudRate": 250000,
                       "channelIndex": 1}]},
        {"id": "conn1", "vendor": "TARVO", "deviceId": "NVB-1", "deviceName": "MZR-NVB",
         "channels": [{"channelId": "CAN1", "busType": "CAN", "enabled": true, "baudRate": 1000000,
                       "channelIndex": 1}]}]}})");
    file.close();
    ASSERT_TRUE(window->openProjectFromPath(path));

    auto* page = open<GUI::Widgets::DevicePanel>("Hardware");
    EXPECT_EQ(page->selectedDevice().id, "SIM-CAN-1") << "only the first connection is used";
    const QVector<ChannelConfig> channels = page->enabledChannels();
    ASSERT_EQ(channels.size(), 1);
    EXPECT_EQ(channels[0].id, "CAN1");
    EXPECT_EQ(channels[0].baudRate, 250000u);

    // Connect goes on from there as after a user's own settings.
    QMetaObject::invokeMethod(page, "onConnectClicked");
    EXPECT_TRUE(Access::session(*window).isConnected());
    ASSERT_EQ(Access::hardwareConfig(*window).size(), 1);
    // The saved record keeps the loaded rate of 250000, not a default.
    EXPECT_EQ(Access::hardwareConfig(*window)[0].channels[0].baudRate, 250000);
    // Closes the project this test opened from the file.
    Core::Managers::ProjectManager::instance().closeProject();
}

} // namespace
