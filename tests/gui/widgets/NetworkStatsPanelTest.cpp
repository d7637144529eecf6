// The network statistics page: bus load, error frames, per-message cycle status against a clock
// of the test's own, the CSV file, and the page fed and destroyed while a bus thread publishes.

#include "core/hardware/FrameEvents.h"
#include "drivers/interface/CANMessage.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/PageChurn.h"
#include "gui/support/SendFromThread.h"
#include "gui/widgets/NetworkStatsPanel.h"
#include "infrastructure/events/EventBus.h"
#include "support/CoreTestApp.h"
#include "support/ModalAnswers.h"
#include "support/QtPrinters.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTextStream>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using GUI::Widgets::NetworkStatsPanel;
using Infrastructure::Events::EventBus;

namespace {

std::shared_ptr<Drivers::CANMessage> canFrame(uint32_t id, bool extended, int64_t timeUs, int channel = 0,
                                               std::vector<uint8_t> data = std::vector<uint8_t>(8, 0))
{
    auto frame = std::make_shared<Drivers::CANMessage>(id, static_cast<uint8_t>(channel), data, false);
    frame->isExtended = extended;
    frame->type = extended ? Drivers::FrameType::Can20B : Drivers::FrameType::Can20A;
    frame->timestamp = timeUs * 1000;
    return frame;
}

// A page listening on its own bus, with a clock the test moves; publishing on the GUI thread is
// counted at once.
struct Stats : TestSupport::GuiAppFirst {
    Stats()
    {
        page.setSteadyClock([this] { return nowUs; });
        page.setEventBus(bus);
    }
    void rx(const std::shared_ptr<Drivers::BaseMessage>& frame) { bus->publish(Core::Hardware::RxFrameEvent(frame)); }
    // A sent frame as the device reports it: its echo.
    void tx(const std::shared_ptr<Drivers::BaseMessage>& frame)
    {
        frame->isTx = true;
        bus->publish(Core::Hardware::RxFrameEvent(frame));
    }
    void tick() { QMetaObject::invokeMethod(&page, "onTick"); }
    QString chan(int row, int column) const { return page.channelTable()->item(row, column)->text(); }
    QString msg(int row, int column) const { return page.messageTable()->item(row, column)->text(); }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    qint64 nowUs = 1'000'000;
    NetworkStatsPanel page;
};

} // namespace

TEST(NetworkStats, FrameBitsAndKeys)
{
    EXPECT_EQ(GUI::Widgets::canFrameBits(8, false), 111.0);
    EXPECT_EQ(GUI::Widgets::canFrameBits(8, true), 131.0);
    EXPECT_EQ(GUI::Widgets::canFrameBits(0, false), 47.0);
    EXPECT_NE(GUI::Widgets::messageStatsKey("CAN1", 0x100, false), GUI::Widgets::messageStatsKey("CAN1", 0x100, true));
}

TEST(NetworkStats, BusLoadRatesAndTheSummary)
{
    Stats s;
    for (int i = 0; i < 1000; ++i)
        s.rx(canFrame(0x123, false, i * 1000));
    s.tx(canFrame(0x18FF0001, true, 0, 1));
    s.tick();
    ASSERT_EQ(s.page.channelTable()->rowCount(), 2);
    EXPECT_EQ(s.chan(0, 0), "CAN1");
    EXPECT_EQ(s.chan(0, 1), "1000");
    EXPECT_EQ(s.chan(0, 4), "1000");
    EXPECT_EQ(s.chan(0, 5), "22.2%");
    EXPECT_EQ(s.chan(1, 0), "CAN2");
    EXPECT_EQ(s.chan(1, 2), "1");
    EXPECT_EQ(s.chan(1, 5), QString::number(131.0 / 500000 * 100, 'f', 1) + "%");
    EXPECT_EQ(s.msg(1, 1), "0x18FF0001");
    // The next interval without traffic: rate and load drop to 0.
    s.tick();
    EXPECT_EQ(s.chan(0, 4), "0");
    EXPECT_EQ(s.chan(0, 5), "0.0%");
    EXPECT_EQ(s.msg(0, 3), "1000");

    // A lower bitrate raises the same traffic's load.
    s.page.findChild<QSpinBox*>("nsBitrate")->setValue(250);
    for (int i = 0; i < 1000; ++i)
        s.rx(canFrame(0x123, false, 2'000'000 + i * 1000));
    s.tick();
    EXPECT_EQ(s.chan(0, 5), "44.4%");
}

// The program's transmit event and the device's echo are the same frame: it counts once, as Tx,
// as in the window's status bar.
TEST(NetworkStats, ASentFrameCountsOnce)
{
    Stats s;
    auto sent = canFrame(0x350, false, 0);
    s.bus->publish(Core::Hardware::TxFrameEvent(sent));
    s.tx(canFrame(0x350, false, 0));
    s.tick();
    ASSERT_EQ(s.page.channelTable()->rowCount(), 1);
    EXPECT_EQ(s.chan(0, 1), "0");
    EXPECT_EQ(s.chan(0, 2), "1");
    ASSERT_EQ(s.page.messageTable()->rowCount(), 1);
    EXPECT_EQ(s.msg(0, 3), "1");
}

TEST(NetworkStats, ErrorFramesAddTheirCountAndNoRx)
{
    Stats s;
    struct Case {
        uint32_t id;
        std::vector<uint8_t> data;
        const char* errors; // on CAN1 after this frame
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0, 3, 0, 0, 0}, "3"}, // the adapter's report with its count
        {0, {0, 0, 0, 0, 0, 0, 0, 0}, "3"}, // count 0: nothing
        {2, {0, 0, 0, 0}, "4"},             // any other error frame counts once
    };
    for (const Case& c : cases) {
        auto frame = canFrame(c.id, false, 0, 0, c.data);
        frame->isError = true;
        frame->isErrorFrame = true;
        s.rx(frame);
        s.tick();
        ASSERT_EQ(s.page.channelTable()->rowCount(), 1);
        EXPECT_EQ(s.chan(0, 3), c.errors);
        EXPECT_EQ(s.chan(0, 1), "0");
    }
    EXPECT_EQ(s.page.channelTable()->item(0, 3)->foreground().color(), QColor(232, 74, 74));
    EXPECT_EQ(s.page.messageTable()->rowCount(), 0);
}

TEST(NetworkStats, CycleStatusFromFirstGapsToLateAndStopped)
{
    Stats s;
    const QColor defaultColour = QBrush().color();
    auto status = [&](int row) { return s.msg(row, 8); };
    auto colour = [&](int row) { return s.page.messageTable()->item(row, 8)->foreground().color(); };
    for (int i = 0; i < 3; ++i) {
        s.rx(canFrame(0x10, false, i * 10'000));
        s.tx(canFrame(0x20, false, i * 10'000));
    }
    s.tick();
    EXPECT_EQ(status(0), "\u2014");
    EXPECT_EQ(s.msg(0, 5), "10.0");
    s.rx(canFrame(0x10, false, 30'000));
    s.tx(canFrame(0x20, false, 30'000));
    s.tick();
    EXPECT_EQ(status(0), "OK");
    EXPECT_EQ(status(1), "OK");
    s.nowUs += 300'000; // exactly the limit: still on time
    s.tick();
    EXPECT_EQ(status(0), "OK");
    s.nowUs += 1'000;
    s.tick();
    EXPECT_EQ(status(0), "LATE");
    EXPECT_EQ(colour(0), QColor(232, 74, 74));
    EXPECT_EQ(status(1), "Stopped");
    EXPECT_EQ(colour(1), QColor(140, 140, 140));
    EXPECT_EQ(s.page.messageTable()->item(1, 0)->foreground().color(), QColor(140, 140, 140));
    // Back on time: back to the default colour.
    s.rx(canFrame(0x10, false, 40'000));
    s.tick();
    EXPECT_EQ(status(0), "OK");
    EXPECT_EQ(colour(0), defaultColour);
    // A time stamp going backwards gives no gap.
    s.rx(canFrame(0x10, false, 5'000));
    s.tick();
    EXPECT_EQ(s.msg(0, 7), "10.0");
}

TEST(NetworkStats, StandardAndExtendedIdentifiersKeepSeparateRows)
{
    Stats s;
    s.rx(canFrame(0x100, false, 0));
    s.rx(canFrame(0x100, true, 5'000));
    s.rx(canFrame(0x100, false, 0, 1));
    s.rx(canFrame(0x100, false, 10'000));
    s.tick();
    ASSERT_EQ(s.page.messageTable()->rowCount(), 3);
    EXPECT_EQ(s.msg(0, 1), "0x100");
    EXPECT_EQ(s.msg(0, 3), "2");
    EXPECT_EQ(s.msg(0, 5), "10.0"); // not mixed with the extended frame's time
    EXPECT_EQ(s.msg(1, 1), "0x00000100");
    EXPECT_EQ(s.msg(1, 3), "1");
    EXPECT_EQ(s.msg(2, 0), "CAN2");
}

// Paused, the page counts nothing and its tables hold still: a message on time stays on time
// however long the pause, and its rate keeps its last value.
TEST(NetworkStats, PauseAndClear)
{
    Stats s;
    for (int i = 0; i < 4; ++i)
        s.rx(canFrame(0x10, false, i * 100'000));
    s.tick();
    EXPECT_EQ(s.msg(0, 8), "OK");
    s.page.findChild<QCheckBox*>("nsPause")->setChecked(true);
    s.rx(canFrame(0x10, false, 400'000));
    s.nowUs += 10'000'000;
    s.tick();
    EXPECT_EQ(s.chan(0, 1), "4");
    EXPECT_EQ(s.msg(0, 3), "4");
    EXPECT_EQ(s.msg(0, 4), "4");
    EXPECT_EQ(s.msg(0, 8), "OK");
    s.page.findChild<QCheckBox*>("nsPause")->setChecked(false);
    s.page.findChild<QPushButton*>("nsClearBtn")->click();
    EXPECT_EQ(s.page.channelTable()->rowCount(), 0);
    EXPECT_EQ(s.page.messageTable()->rowCount(), 0);
    s.rx(canFrame(0x30, false, 0, 1));
    s.tick();
    EXPECT_EQ(s.chan(0, 0), "CAN2");
}

TEST(NetworkStats, CsvHoldsBothSectionsAsShown)
{
    Stats s;
    s.rx(canFrame(0x123, false, 0));
    s.rx(canFrame(0x18FF0001, true, 0, 1));
    s.tick();
    // A cell text with a comma and quotes, as a future column might hold.
    s.page.messageTable()->item(0, 8)->setText("a,\"b\"");
    TestSupport::TemporaryFolder folder;
    const QString path = QString::fromStdString(folder.path()) + "/stats.csv";
    ASSERT_TRUE(s.page.exportCsv(path));
    const QStringList expected = {
        "[Channels]",
        "Channel,Rx,Tx,Errors,Rate (f/s),Bus load",
        "CAN1,1,0,0,1,0.0%",
        "CAN2,1,0,0,1,0.0%",
        "",
        "[Messages]",
        "Channel,ID,DLC,Count,Rate (f/s),Cycle (ms),Min (ms),Max (ms),Status",
        "CAN1,0x123,8,1,1,\u2014,\u2014,\u2014,\"a,\"\"b\"\"\"",
        "CAN2,0x18FF0001,8,1,1,\u2014,\u2014,\u2014,\u2014",
    };
    EXPECT_EQ(TestSupport::textFileLines(path), expected);

    // A file that cannot be written: false, nothing left behind, and the button says so.
    const QString missing = QString::fromStdString(folder.path()) + "/no/such/stats.csv";
    EXPECT_FALSE(s.page.exportCsv(missing));
    EXPECT_FALSE(QFile::exists(missing));
    s.page.setSaveFileChooser([&](QWidget*, const QString&, const QString&, const QString&) { return missing; });
    TestSupport::ModalAnswers answers({{QStringLiteral("messageButtonOk"), QString()}});
    s.page.findChild<QPushButton*>("nsExportBtn")->click();
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_TRUE(answers.seen()[0].text.contains(missing));
}

// Whoever emits the page's `frameSeen` or `errorSeen` reaches its counts: on the GUI thread at
// once, from another thread queued to the GUI thread. Each frame and each error report counts
// once, and so does a frame the bus handler brings afterwards, which reaches the counts through
// the same signal.
TEST(NetworkStats, FramesAndErrorsEmittedOnItsSignalsCountOnceFromAnyThread)
{
    for (const bool otherThread : {false, true}) {
        SCOPED_TRACE(otherThread ? "from another thread" : "on the GUI thread");
        Stats s;
        QSignalSpy frames(&s.page, &NetworkStatsPanel::frameSeen);
        QSignalSpy errors(&s.page, &NetworkStatsPanel::errorSeen);
        // Channel row: Rx, Tx, Errors; message row: Count and Cycle (ms).
        const auto counted = [&](const QStringList& channel, const QStringList& message) {
            s.tick();
            return s.page.channelTable()->rowCount() == 1 && s.page.messageTable()->rowCount() == 1
                   && QStringList({s.chan(0, 1), s.chan(0, 2), s.chan(0, 3)}) == channel
                   && QStringList({s.msg(0, 3), s.msg(0, 5)}) == message;
        };

        TestSupport::sendFrom(otherThread, [&] {
            emit s.page.frameSeen(QStringLiteral("CAN1"), 0x100, 8, false, false, false, 1'000);
            emit s.page.errorSeen(QStringLiteral("CAN1"), 3);
        });
        const QStringList firstChannel {"1", "0", "3"};
        const QStringList firstMessage {"1", "\u2014"};
        if (!otherThread) {
            EXPECT_TRUE(counted(firstChannel, firstMessage)) << "not at once";
        }
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return counted(firstChannel, firstMessage); }));

        TestSupport::sendFrom(otherThread, [&] { s.rx(canFrame(0x100, false, 11'000)); });
        const QStringList channel {"2", "0", "3"};
        const QStringList message {"2", "10.0"};
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return counted(channel, message); }));
        QTest::qWait(20);
        EXPECT_TRUE(counted(channel, message));
        EXPECT_EQ(frames.count(), 2);
        EXPECT_EQ(errors.count(), 1);
    }
}

// Frames from a bus thread are counted by channel and message numbers made there: channels
// whose texts only differ in the number, the same identifier on two channels, a standard and an
// extended identifier, transmitted frames and error reports each land on their own row, as on the
// GUI thread, and after Clear the next frames make new rows.
TEST(NetworkStats, FramesFromABusThreadLandOnTheirRows)
{
    Stats s;
    const auto publish = [&](int rounds) {
        std::thread([&] {
            for (int i = 0; i < rounds; ++i) {
                s.bus->publish(Core::Hardware::RxFrameEvent("CAN", 0, canFrame(0x100, false, i * 10'000)));
                s.bus->publish(Core::Hardware::RxFrameEvent("CAN", 10, canFrame(0x100, false, i * 10'000)));
                s.bus->publish(Core::Hardware::RxFrameEvent("CAN1", 0, canFrame(0x100, true, i * 10'000)));
                s.bus->publish(Core::Hardware::RxFrameEvent("LIN", 0, canFrame(0x100, false, i * 10'000)));
                auto sent = canFrame(0x200, false, i * 20'000);
                sent->isTx = true;
                s.bus->publish(Core::Hardware::RxFrameEvent("CAN", 0, sent));
                auto report = canFrame(0, false, 0, 1, {0, 0, 0, 0, 2, 0, 0, 0});
                report->isError = true;
                report->isErrorFrame = true;
                s.bus->publish(Core::Hardware::RxFrameEvent("CAN", 1, report));
            }
        }).join();
    };
    // Channel rows: name, Rx, Tx, Errors. Message rows: channel, ID, Count. "CAN" channel 10
    // and "CAN1" channel 0 are both "CAN11": one channel row, but their standard and extended
    // frames keep two message rows.
    const auto expectRows = [&](int rounds) {
        const QString n = QString::number(rounds);
        const QStringList channels[] = {{"CAN1", n, n, "0"},
                                        {"CAN11", QString::number(2 * rounds), "0", "0"},
                                        {"LIN1", n, "0", "0"},
                                        {"CAN2", "0", "0", QString::number(2 * rounds)}};
        const QStringList messages[] = {{"CAN1", "0x100", n},
                                        {"CAN11", "0x100", n},
                                        {"CAN11", "0x00000100", n},
                                        {"LIN1", "0x100", n},
                                        {"CAN1", "0x200", n}};
        ASSERT_TRUE(TestSupport::processEventsUntil([&] {
            s.tick();
            return s.page.channelTable()->rowCount() == 4 && s.page.messageTable()->rowCount() == 5
                   && s.msg(4, 3) == n && s.chan(3, 3) == QString::number(2 * rounds);
        }));
        for (int row = 0; row < 4; ++row)
            EXPECT_EQ((QStringList {s.chan(row, 0), s.chan(row, 1), s.chan(row, 2), s.chan(row, 3)}), channels[row])
                << row;
        for (int row = 0; row < 5; ++row)
            EXPECT_EQ((QStringList {s.msg(row, 0), s.msg(row, 1), s.msg(row, 3)}), messages[row]) << row;
        EXPECT_EQ(s.msg(0, 5), "10.0");
        EXPECT_EQ(s.msg(4, 5), "20.0");
    };
    publish(30);
    expectRows(30);
    s.page.findChild<QPushButton*>("nsClearBtn")->click();
    EXPECT_EQ(s.page.messageTable()->rowCount(), 0);
    publish(7);
    expectRows(7);
}

TEST(NetworkStats, FramesFromABusThreadAndDestroyedWhilePublishing)
{
    TestSupport::guiApp();
    auto bus = std::make_shared<EventBus>();
    {
        NetworkStatsPanel page;
        page.setEventBus(bus);
        page.setEventBus(bus); // moves both subscriptions; still one of each
        std::thread([&] {
            for (int i = 0; i < 100; ++i)
                bus->publish(Core::Hardware::RxFrameEvent(canFrame(0x55, false, i * 1000)));
        }).join();
        ASSERT_TRUE(TestSupport::processEventsUntil([&] {
            QMetaObject::invokeMethod(&page, "onTick");
            return page.channelTable()->rowCount() == 1 && page.messageTable()->item(0, 3)->text() == "100";
        }));
    }
    int64_t n = 0;
    TestSupport::churnPagesWhilePublishing(
        [&] {
            ++n;
            bus->publish(Core::Hardware::RxFrameEvent(canFrame(0x55, false, n)));
            auto sent = canFrame(0x56, false, n);
            sent->isTx = true;
            bus->publish(Core::Hardware::RxFrameEvent(sent));
        },
        [&] {
            auto page = std::make_unique<NetworkStatsPanel>();
            page->setEventBus(bus);
            return page;
        });
}
