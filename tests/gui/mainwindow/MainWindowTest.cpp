/*
 * Drives a real MainWindow end to end. Each test builds a fresh, initialized window whose isolated
 * settings point the cloud at a closed local port. publishFromThread pushes frames onto the
 * window's event bus from a separate std::thread, as a driver would, then pumps the event loop and
 * flushes the monitor panel before rows reads cells back from the panel's model. The frame
 * builders and logFileText supply the inputs and the log to compare against. The tests cover
 * startup layout and log order, row numbering, filtering and recording, ordering while a modal box
 * runs its own loop, CAN error states, and destruction while a driver keeps publishing.
 */
#include "gui/support/MainWindowAccess.h"

#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"
#include "gui/widgets/FiltersPanel.h"
#include "gui/widgets/LoggingPanel.h"
#include "gui/widgets/MessageTableModel.h"
#include "infrastructure/logging/LogManager.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "support/CoreTestApp.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using GUI::MainWindow::MainWindow;
using Access = GUI::MainWindow::MainWindowTestAccess;
using Core::Hardware::CanErrorInfo;

QString logFileText()
{
    // Reads the whole log file from the default log folder; it returns an empty string if the file
    // can't be opened, so the searches in the tests then fail instead of throwing.
    QFile file(QString::fromStdString(LogManager::defaultLogDirectory()) + "/tarvo_bus_analyzer.log");
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

std::shared_ptr<Drivers::BaseMessage> canFrame(uint32_t id, uint8_t channel = 0, bool extended = false)
{
    // Every CAN test frame carries the payload 1, 2, 3; the extended flag chooses the Can20B type,
    // otherwise Can20A.
    auto frame = std::make_shared<Drivers::CANMessage>(id, channel, std::vector<uint8_t>{1, 2, 3}, false);
    frame->isExtended = extended;
    frame->type = extended ? Drivers::FrameType::Can20B : Drivers::FrameType::Can20A;
    return frame;
}

std::shared_ptr<Drivers::BaseMessage> linFrame(uint32_t id)
{
    return std::make_shared<Drivers::LINMessage>(id, 0, std::vector<uint8_t>{0xAA, 0x55});
}

std::shared_ptr<Drivers::BaseMessage> errorReport(uint8_t channel, uint8_t state, uint16_t errorFrames)
{
    // The error count goes into byte 4 and the cast keeps only its low byte, e.g. 300 would be
    // sent as 44.
    auto frame = std::make_shared<Drivers::CANMessage>(
        0, channel,
        std::vector<uint8_t>{CanErrorInfo::kErrorBitDominant, state, 130, 4, static_cast<uint8_t>(errorFrames), 0,
                             CanErrorInfo::kFlagBitDominant, 0},
        false);
    // Marked as an error report so the window treats it as bus health input, not as an ordinary
    // frame.
    frame->isError = true;
    return frame;
}

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once per suite: application data is isolated, the GUI application exists, and
        // logging runs so logFileText has a file to read.
        TestSupport::isolateApplicationData();
        TestSupport::guiApp();
        LogManager::getInstance().initialize();
    }

    void SetUp() override
    {
        // No request may leave the machine: the cloud address points at a closed local port.
        TestSupport::IsolatedSettings::user().setValue("cloud/baseUrl", "http://127.0.0.1:9");
        window = std::make_unique<MainWindow>();
        // Every test needs a fully initialized window; a failed initialize stops the test here.
        ASSERT_TRUE(window->initialize());
    }

    void TearDown() override { window.reset(); }

    // Publishes the frames from a thread of its own, as a driver would, and waits for the monitor.
    void publishFromThread(const std::vector<std::shared_ptr<Drivers::BaseMessage>>& frames)
    {
        auto bus = Access::bus(*window);
        // Bus and frames are captured by value, and the thread is joined before the wait, so all
        // publishes are done before the event loop runs.
        std::thread driver([bus, frames] {
            for (const auto& frame : frames)
                bus->publish(Core::Hardware::RxFrameEvent(frame));
        });
        driver.join();
        // The queued calls run on the next turns of the event loop.
        QElapsedTimer turns;
        turns.start();
        // There is no condition to poll for, so events are processed for a fixed 150 ms; flushNow
        // then moves any buffered rows into the model.
        TestSupport::processEventsUntil([&turns] { return turns.elapsed() >= 150; });
        Access::panel(*window).flushNow();
    }

    // One string list per model row, holding that row's cells in the order of the given columns,
    // e.g. rows({kColumnNo}) gives one-cell lists.
    std::vector<QStringList> rows(std::initializer_list<int> columns)
    {
        std::vector<QStringList> result;
        auto* model = Access::panel(*window).model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column : columns)
                cells << model->rowAt(row)->cell(column);
            result.push_back(cells);
        }
        return result;
    }

    TestSupport::IsolatedSettings settings;
    // Declared after settings, so the window is destroyed before the isolated settings it read.
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, StartsWithTheFixedMessagesTabDefaultDevicesAndCentredSize)
{
    QTabWidget& tabs = Access::tabs(*window);
    ASSERT_GE(tabs.count(), 1);
    EXPECT_EQ(tabs.widget(0), &Access::panel(*window));
    EXPECT_EQ(tabs.tabText(0), "Messages");
    // No close button on either side of tab 0: the Messages tab cannot be closed.
    EXPECT_EQ(tabs.tabBar()->tabButton(0, QTabBar::RightSide), nullptr);
    EXPECT_EQ(tabs.tabBar()->tabButton(0, QTabBar::LeftSide), nullptr);

    // 1400 x 900 where the screen has room for it (the test screen has not), centred on it.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // boundedTo takes the smaller value in each dimension; on a 1920x1080 area at the origin
        // the size is 1400x900 and the expected position is (260, 90).
        const QSize size = QSize(1400, 900).boundedTo(area.size());
        EXPECT_EQ(window->size(), size);
        EXPECT_EQ(window->pos(), QPoint(area.x() + (area.width() - size.width()) / 2,
                                        area.y() + (area.height() - size.height()) / 2));
    }

    // Devices in the listed order, after the timers and before the window reports itself ready.
    const QString log = logFileText();
    const QStringList expected = {"Device added successfully: PEAK USB-CAN1 (ID: PCAN_USB_1)",
                                  "Device added successfully: PEAK USB-CAN2 (ID: PCAN_USB_2)",
                                  "Device added successfully: PEAK PCI-CAN1 (ID: PCAN_PCI_1)",
                                  "Device added successfully: PEAK PCI-CAN2 (ID: PCAN_PCI_2)",
                                  "Default devices added to BusCore", "Main window initialized successfully"};
    // The log file collects every test of the suite, so the search starts at the last startup line
    // that carries the settings' cloud address.
    const int start = log.lastIndexOf("云端地址: http://127.0.0.1:9");
    ASSERT_GE(start, 0) << "the cloud session takes the address from the settings";
    int at = start;
    for (const QString& line : expected) {
        // Each line must come strictly after the previous one found; a missing line leaves the
        // position unchanged, so the later lines are still checked in order.
        const int next = log.indexOf(line, at);
        EXPECT_GT(next, at) << line.toStdString();
        at = std::max(at, next);
    }
}

TEST_F(MainWindowTest, FramesFromADriverThreadBecomeRowsNumberedInOrder)
{
    // Four frames of mixed kinds (LIN and a 29-bit ID on channel 1 included) must be numbered 1 to
    // 4 in publish order; none is sent, so txFrames stays 0.
    publishFromThread({canFrame(0x1A3), linFrame(0x3C), canFrame(0x1FFFFFFF, 1, true), canFrame(0x7FF)});
    const auto shown = rows({GUI::Widgets::kColumnNo, GUI::Widgets::kColumnId, GUI::Widgets::kColumnChannel});
    ASSERT_EQ(shown.size(), 4u);
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i][0], QString::number(i + 1));
    EXPECT_EQ(Access::totalFrames(*window), 4u);
    EXPECT_EQ(Access::txFrames(*window), 0u);
}

TEST_F(MainWindowTest, IdentifierOutOfRangeIsLoggedAndChangesNothing)
{
    // 0x800 is 2048, one past the largest 11-bit ID 0x7FF, so the frame is rejected before it is
    // counted or shown.
    publishFromThread({canFrame(0x800)});
    EXPECT_EQ(Access::panel(*window).model()->rowCount(), 0);
    EXPECT_EQ(Access::totalFrames(*window), 0u);
    EXPECT_TRUE(logFileText().contains(
        "Error processing hardware message: Standard frame ID exceeds 11-bit limit"));
}

TEST_F(MainWindowTest, BlockedFramesLeaveGapsButReachTheRecorder)
{
    auto engine = std::make_shared<Core::Managers::FilterEngine>(nullptr);
    ASSERT_TRUE(engine->initialize());
    Core::Managers::FilterRule block("block", "Block 0x100");
    block.action = Core::Managers::FilterAction::Block;
    // The rule blocks ID 256, i.e. 0x100, given as a decimal string.
    block.conditions.emplace_back(Core::Managers::FilterType::MessageId, Core::Managers::FilterOperator::Equals,
                                  "messageId", "256");
    ASSERT_TRUE(engine->addRule(block));
    Access::setFilterEngine(*window, engine);

    TestSupport::TemporaryFolder folder;
    auto recorder = std::make_shared<Core::Services::LogRecorder>();
    ASSERT_TRUE(recorder->startLogging(folder.path() + "/all.asc"));
    Access::setRecorder(*window, recorder);

    auto sent = canFrame(0x200);
    sent->isTx = true;
    // Frames 1 and 3 are blocked: the shown rows keep their receive numbers 2 and 4, while the
    // recorder and the total count all four frames and the sent one counts as tx.
    publishFromThread({canFrame(0x100), canFrame(0x101), canFrame(0x100), sent});
    const auto shown = rows({GUI::Widgets::kColumnNo});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0][0], "2");
    EXPECT_EQ(shown[1][0], "4");
    EXPECT_EQ(recorder->messageCount(), 4u);
    EXPECT_EQ(Access::totalFrames(*window), 4u);
    EXPECT_EQ(Access::txFrames(*window), 1u);
    recorder->stopLogging();
}

// The window's own recorder: started from the Logging page, it gets every frame the window
// receives, sent ones (the device's echo) included, and writes them when the page stops it.
TEST_F(MainWindowTest, TheLoggingPageRecordsWhatTheWindowReceives)
{
    auto* page = qobject_cast<GUI::Widgets::LoggingPanel*>(Access::openTab(*window, "Logging"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->logRecorder());
    TestSupport::TemporaryFolder folder;
    const std::string path = folder.path() + "/window.asc";
    page->findChild<QLineEdit*>("filePathEdit")->setText(QString::fromStdString(path));
    page->findChild<QPushButton*>("startButton")->click();
    ASSERT_TRUE(page->logRecorder()->isLogging());

    auto echo = canFrame(0x300);
    echo->isTx = true;
    publishFromThread({canFrame(0x100), canFrame(0x101), echo});
    EXPECT_EQ(page->logRecorder()->messageCount(), 3u);
    page->findChild<QPushButton*>("stopButton")->click();
    EXPECT_FALSE(page->logRecorder()->isLogging());
    // After stop, the file read back holds exactly the three frames received while logging.
    EXPECT_EQ(Core::Services::LogRecorder::importFromFile(path).size(), 3u);
    // Not logging any more: further frames are not written.
    publishFromThread({canFrame(0x102)});
    EXPECT_EQ(Core::Services::LogRecorder::importFromFile(path).size(), 3u);
}

// A hardware error opens a real modal box (its event loop runs) while a driver thread keeps
// publishing: the monitor numbers the frames and the recorder writes them in receive order.
TEST_F(MainWindowTest, FramesStayInReceiveOrderWhileAnErrorBoxIsOpen)
{
    TestSupport::TemporaryFolder folder;
    const std::string path = folder.path() + "/order.asc";
    auto recorder = std::make_shared<Core::Services::LogRecorder>();
    ASSERT_TRUE(recorder->startLogging(path));
    Access::setRecorder(*window, recorder);

    constexpr int kFrames = 4000;
    // The box is opened at frame 500; at frame 550 the driver waits up to about ten seconds until
    // the timer has seen the box, so frames 551 to 4000 are published while it is open.
    constexpr int kBoxAt = 500;
    std::atomic<int> published{0};
    std::atomic<bool> boxSeen{false};
    auto bus = Access::bus(*window);
    MainWindow* raw = window.get();
    std::thread driver([&] {
        for (int n = 1; n <= kFrames; ++n) {
            // IDs wrap at 0x7FF: frame 2047 gets ID 0 and frame 2048 gets ID 1, matching the (i +
            // 1) % 0x7FF checks below.
            bus->publish(Core::Hardware::RxFrameEvent(canFrame(static_cast<uint32_t>(n % 0x7FF))));
            published = n;
            if (n == kBoxAt)
                raw->onErrorOccurred("bus-off");
            // The rest is sent while the box is open.
            if (n == kBoxAt + 50) {
                for (int wait = 0; wait < 10000 && !boxSeen.load(); ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (n % 100 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The box stays open until the driver has sent everything, then the user closes it.
    QTimer closer;
    // Runs every 2 ms, also inside the box's own event loop; it notes that the box was seen and
    // closes it only once all frames were published.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            boxSeen = true;
            if (published.load() == kFrames)
                box->close();
        }
    });
    closer.start(2);
    const bool shown = TestSupport::processEventsUntil(
        [&] { return published.load() == kFrames && boxSeen.load() && !QApplication::activeModalWidget(); }, 60000);
    driver.join();
    // The window can still be handling queued frames after the driver ends, so the test waits
    // until it has counted all 4000.
    TestSupport::processEventsUntil([&] { return Access::totalFrames(*window) == kFrames; }, 30000);
    closer.stop();
    recorder->stopLogging();
    Access::panel(*window).flushNow();
    ASSERT_TRUE(shown);
    ASSERT_EQ(Access::totalFrames(*window), static_cast<uint64_t>(kFrames));

    const auto numbered = rows({GUI::Widgets::kColumnNo, GUI::Widgets::kColumnId});
    ASSERT_EQ(numbered.size(), static_cast<size_t>(kFrames));
    size_t outOfOrder = 0;
    for (size_t i = 0; i < numbered.size(); ++i) {
        const uint32_t id = static_cast<uint32_t>((i + 1) % 0x7FF);
        // A row counts as out of order if its number is not its position plus one or its ID
        // column, read as hex, is not the expected ID.
        outOfOrder += numbered[i][0] != QString::number(i + 1) || numbered[i][1].toUInt(nullptr, 16) != id;
    }
    EXPECT_EQ(outOfOrder, 0u) << "rows out of receive order";

    const std::vector<Core::Bus::Message> logged = Core::Services::LogRecorder::importFromFile(path);
    ASSERT_EQ(logged.size(), static_cast<size_t>(kFrames));
    size_t loggedOutOfOrder = 0;
    for (size_t i = 0; i < logged.size(); ++i)
        loggedOutOfOrder += logged[i].id() != static_cast<uint32_t>((i + 1) % 0x7FF);
    EXPECT_EQ(loggedOutOfOrder, 0u) << "frames logged out of receive order";
}

TEST_F(MainWindowTest, FiltersPageSharesOneEngineAndItsExpressionFiltersFrames)
{
    // QPointer becomes null when the page is deleted, which lets the test confirm the deletion
    // below.
    QPointer<QWidget> first = Access::openTab(*window, "Filters");
    auto* page = qobject_cast<GUI::Widgets::FiltersPanel*>(first.data());
    ASSERT_NE(page, nullptr);
    const auto engine = Access::filterEngine(*window);
    ASSERT_TRUE(engine);
    // Emitting the signal stands in for typing the expression; of 0x100, 0x101 and 0x102 only the
    // second passes and keeps its number 2.
    emit page->advancedExpressionChanged("id == 0x101");
    publishFromThread({canFrame(0x100), canFrame(0x101), canFrame(0x102)});
    const auto shown = rows({GUI::Widgets::kColumnNo});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0][0], "2");

    // A closed page leaves the engine in place; the next page works on the same one.
    delete first.data();
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(qobject_cast<GUI::Widgets::FiltersPanel*>(Access::openTab(*window, "Filters")), nullptr);
    EXPECT_EQ(Access::filterEngine(*window), engine);
}

TEST_F(MainWindowTest, ErrorReportsUpdateBusHealthAndErrorFramesBecomeRows)
{
    // A passive state with no error frames updates channel 1's health only: no row and no counted
    // frame.
    publishFromThread({errorReport(1, CanErrorInfo::kStatePassive, 0)});
    EXPECT_EQ(Access::panel(*window).model()->rowCount(), 0) << "a state report adds no row";
    EXPECT_EQ(Access::totalFrames(*window), 0u);
    EXPECT_EQ(Access::health(*window).entry(1).errorState, CanErrorInfo::kStatePassive);

    // Bus-off with 2 error frames both updates the health entry and adds one row, flagged as an
    // error, that counts as a frame.
    publishFromThread({errorReport(1, CanErrorInfo::kStateBusOff, 2)});
    const auto shown = rows({GUI::Widgets::kColumnNo, GUI::Widgets::kColumnChannel});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(Access::health(*window).entry(1).errorState, CanErrorInfo::kStateBusOff);
    EXPECT_EQ(Access::totalFrames(*window), 1u);
    const auto* row = Access::panel(*window).model()->rowAt(0);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->error);
}

TEST_F(MainWindowTest, WindowGoesWhileADriverThreadKeepsPublishing)
{
    auto bus = Access::bus(*window);
    std::atomic<bool> stop{false};
    std::atomic<int> published{0};
    // The thread keeps publishing through the test's own bus handle until stop is set, before,
    // during and after the window's destruction.
    std::thread driver([&] {
        while (!stop.load()) {
            bus->publish(Core::Hardware::RxFrameEvent(canFrame(0x123)));
            ++published;
        }
    });
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return Access::totalFrames(*window) > 100; }));
    window.reset();
    const int atDestruction = published.load();
    // Waiting for 1000 more publishes after the window is gone shows that publishing carries on
    // without the window.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return published.load() > atDestruction + 1000; }));
    stop = true;
    driver.join();
}

} // namespace
