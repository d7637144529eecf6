// The Replay page offscreen: loading logs our own writers wrote, the frame table, breakpoints,
// the send settings, pacing on a clock the test moves, and sending to the bus.

#include "gui/widgets/ReplayPanel.h"

#include "gui/support/DialogCapture.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/PageCapture.h"
#include "support/CoreTestApp.h"
#include "support/TemporaryFolder.h"

// The database records name members `signals`, which Qt defines as a keyword macro.
#undef signals
#include "core/hardware/FrameEvents.h"
#include "core/logfiles/LogRecorder.h"
#include "core/logfiles/LogTestSupport.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/LINMessage.h"
#include "infrastructure/events/EventBus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTableView>
#include <QTextDocument>
#include <QTextStream>

#include <gtest/gtest.h>

#include <mutex>

namespace {

using Core::Bus::Message;
using GUI::Widgets::ReplayPanel;
using TestSupport::TemporaryFolder;

constexpr int64_t kTick = 10000;   // message-clock ticks (100 ns) per millisecond
constexpr int64_t kStart = 638000000000000000; // some time in 2022, in message-clock ticks

// A failed ASSERT here returns only from this helper, which is why it returns void. The calling
// test keeps running, and the file is left missing or empty.
void writeText(const std::string& path, const QString& text)
{
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream(&file) << text;
}

// Wraps the frame lines in an ASC header declaring hex ids and absolute time stamps, inside one
// trigger block.
QString ascFile(const QStringList& frameLines)
{
    return QStringLiteral("date Tue Mar 05 13:00:00.000 2024\nbase hex  timestamps absolute\n"
                          "Begin Triggerblock Tue Mar 05 13:00:00.000 2024\n")
        + frameLines.join('\n') + QStringLiteral("\nEnd TriggerBlock\n");
}

// Reads the display text of one cell from the rpTable view's model.
QString cell(const ReplayPanel& page, int row, int column)
{
    auto* table = page.findChild<QTableView*>("rpTable");
    return table->model()->index(row, column).data().toString();
}

// Returns the first four columns: time, channel, id and data bytes, as the expected rows in
// AscFramesShowTheirCellsInFileOrder show.
QStringList row(const ReplayPanel& page, int r)
{
    return {cell(page, r, 0), cell(page, r, 1), cell(page, r, 2), cell(page, r, 3)};
}

// Frames the page published, copied out with the time stamp they carried.
struct Published {
    std::shared_ptr<Drivers::BaseMessage> frame;
    // The time stamp is copied at publication, so a later write to the shared message would show
    // up as a difference from frame->timestamp.
    int64_t timestamp;
    // The page clock at the moment of publication, used to check pacing without real waiting.
    int64_t atNs;
};

// Base classes are constructed before members, so GuiAppFirst gets the application up before the
// ReplayPanel member is built.
struct ReplayPage : TestSupport::GuiAppFirst, ::testing::Test {
    TemporaryFolder dir;
    // The clock starts at 5 s, not at zero. Tests measure from a start they read, never from the
    // absolute value.
    qint64 nowNs = 5000000000;
    // The page reads its time from this lambda, so nowNs alone decides when frames are due.
    // advanceMs and the slow subscriber move it.
    ReplayPanel page {nullptr, [this] { return nowNs; }};
    std::shared_ptr<Infrastructure::Events::EventBus> bus = std::make_shared<Infrastructure::Events::EventBus>();
    std::vector<Published> published;

    void SetUp() override
    {
        // This subscriber is registered first. When another subscriber moves nowNs, each record
        // still carries the time from before that move.
        bus->subscribe<Core::Hardware::RxFrameEvent>("test", [this](const Core::Hardware::RxFrameEvent& event) {
            published.push_back({event.message, event.message->timestamp, nowNs});
        });
        page.setEventBus(bus);
    }

    // Finds a child by object name. The result is nullptr when no child of that type has the name,
    // which ChannelChoicesSurviveAReconnect relies on.
    template <typename T>
    T* child(const char* name)
    {
        return page.findChild<T*>(name);
    }
    void click(const char* name) { child<QPushButton>(name)->click(); }
    // Moves the page's clock on and runs the tick its pacing timer would run then.
    void advanceMs(qint64 ms)
    {
        // The clock moves first, so the tick invoked next sees the new time. invokeMethod by name
        // calls onTick directly instead of waiting for the pacing timer.
        nowNs += ms * 1000000;
        QMetaObject::invokeMethod(&page, "onTick");
    }
    int loadAsc(const QStringList& lines)
    {
        // Every call overwrites the same log.asc. The return value is the number of frames the
        // page loaded.
        const std::string path = dir.file("log.asc");
        writeText(path, ascFile(lines));
        return page.loadReplayFile(QString::fromStdString(path));
    }
    // `count` CAN frames on channel 1 (index 0), `step` ms apart.
    int loadEvenFrames(int count, int stepMs)
    {
        QStringList lines;
        for (int i = 0; i < count; ++i)
            lines << QStringLiteral("   %1 1  100             Rx   d 1 %2")
                         .arg(i * stepMs / 1000.0, 0, 'f', 6)
                         .arg(i & 0xFF, 2, 16, QLatin1Char('0'));
        return loadAsc(lines);
    }
};

TEST_F(ReplayPage, AscFramesShowTheirCellsInFileOrder)
{
    ASSERT_EQ(5, loadAsc({
        "   0.500000 1  1A0             Rx   d 2 0A FF",
        "   0.200000 2  7DF             Tx   d 0",
        "   0.300000 2  ErrorFrame",
        "   0.400000 1  18DAF100x       Rx   d 3 01 02 03",
        "   0.600000 L1 21              Rx 2 10 20",
    }));
    // Rows keep file order, not time order. Ids are upper-cased with a 0X prefix, and the extended
    // id loses its x suffix. The error frame shows id 0X0 and no data. L1 becomes LIN1.
    const QList<QStringList> expected = {
        {"0.500000", "CAN1", "0X1A0", "0A FF"},
        {"0.200000", "CAN2", "0X7DF", ""},
        {"0.300000", "CAN2", "0X0", ""},
        {"0.400000", "CAN1", "0X18DAF100", "01 02 03"},
        {"0.600000", "LIN1", "0X21", "10 20"},
    };
    for (int r = 0; r < expected.size(); ++r)
        EXPECT_EQ(expected[r], row(page, r)) << "row " << r;
    EXPECT_TRUE(page.frames()[1].message->isTx);
    auto* error = dynamic_cast<Drivers::CANMessage*>(page.frames()[2].message.get());
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isErrorFrame && error->isError);
    // Loading leaves the page stopped at position 0 of the five frames.
    EXPECT_EQ("Stopped · 0 / 5 frames", page.statusText());
    EXPECT_TRUE(child<QSlider>("rpSeek")->isEnabled());
    // The seek slider runs from 0 to one less than the frame count.
    EXPECT_EQ(4, child<QSlider>("rpSeek")->maximum());
}

// Lines a lax reader would take as frames the bus cannot carry: the page reads ASC text through
// the same reading as the import, which refuses them or reads them as they are meant.
TEST_F(ReplayPage, AscLinesTheBusCannotCarryAreNotReadAsClassicFrames)
{
    // The first line claims 99 data bytes. The second has id 800, which is above 7FF.
    loadAsc({
        "   0.100000 1  123             Rx   d 99 11 22 33",
        "   0.200000 1  800             Rx   d 1 01",
        "   0.300000 1  123             Rx   d 2 11 22",
    });
    // The 99-byte line is refused outright, so of the three lines two frames remain, and the
    // id-800 frame is first.
    ASSERT_EQ(2u, page.frames().size()) << "a 99-byte classic frame is no frame";
    EXPECT_TRUE(page.frames()[0].message->isExtended) << "an identifier above 7FF is never standard";
    for (const auto& frame : page.frames())
        EXPECT_LE(frame.message->data.size(), 8u);
}

TEST_F(ReplayPage, BlfFramesAreSortedStablyByTime)
{
    const std::string path = dir.file("out_of_order.BLF");
    using LogTest::can;
    // Time stamps are 10, 30, 20, 10 and 30 ms after kStart, and data bytes 1 to 5 identify the
    // frames.
    const std::vector<Message> messages = {
        can(0x100, false, {1}, kStart + 10 * kTick), can(0x100, false, {2}, kStart + 30 * kTick),
        can(0x100, false, {3}, kStart + 20 * kTick), can(0x100, false, {4}, kStart + 10 * kTick),
        can(0x100, false, {5}, kStart + 30 * kTick),
    };
    ASSERT_TRUE(Core::Services::LogRecorder::exportToFile(path, messages));
    ASSERT_EQ(5, page.loadReplayFile(QString::fromStdString(path)));
    std::vector<int> order;
    for (const auto& frame : page.frames())
        order.push_back(frame.message->data[0]);
    // The sort is stable. Frames 1 and 4 share 10 ms and keep file order, and so do frames 2 and 5
    // at 30 ms, which gives 1, 4, 3, 2, 5.
    EXPECT_EQ((std::vector<int>{1, 4, 3, 2, 5}), order);
}

TEST_F(ReplayPage, AFileThatCannotBeReadKeepsTheLoadedLogAndSaysWhich)
{
    // Three frames are loaded and one step moves the position to 1. That is the state a failed
    // load must keep.
    loadEvenFrames(3, 10);
    click("rpStepBtn");
    const QString missing = QString::fromStdString(dir.file("gone.blf"));
    // The capture takes the next message box instead of letting it block, and holds its text for
    // the checks below.
    auto seen = TestSupport::captureNextDialog();
    EXPECT_EQ(0, page.loadReplayFile(missing));
    EXPECT_TRUE(seen->text.contains(missing)) << seen->text.toStdString();
    EXPECT_EQ(3u, page.frames().size());
    EXPECT_EQ(1, page.position());
    EXPECT_EQ(QString::fromStdString(dir.file("log.asc")), child<QLineEdit>("rpPathEdit")->text());
}

// Open Log reads the file on a thread of its own: the page says it loads, takes no second file
// meanwhile, and has the log once the reading is done.
TEST_F(ReplayPage, OpenLogReadsTheFileWhileThePageGoesOn)
{
    const std::string path = dir.file("long.asc");
    QStringList lines;
    // 2000 frames, 1 ms apart, make a file large enough that the reading is still going on when
    // the checks below run.
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("   %1 1  100             Rx   d 1 %2").arg(i / 1000.0, 0, 'f', 6).arg(i & 0xFF, 2, 16, QLatin1Char('0'));
    writeText(path, ascFile(lines));
    // The call returns at once. Loading shows in the status text, and Open is disabled until the
    // reading thread is done.
    page.loadReplayFileInBackground(QString::fromStdString(path));
    EXPECT_EQ(QStringLiteral("Loading long.asc…"), page.statusText());
    EXPECT_FALSE(child<QPushButton>("rpOpenBtn")->isEnabled());
    // This second request arrives while the first is loading and is dropped, so the loaded path
    // below is still long.asc.
    page.loadReplayFileInBackground(QString::fromStdString(dir.file("other.asc"))); // ignored while one loads
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !page.frames().empty(); }, 30000));
    EXPECT_EQ(2000u, page.frames().size());
    EXPECT_TRUE(child<QPushButton>("rpOpenBtn")->isEnabled());
    EXPECT_EQ(QStringLiteral("Stopped · 0 / 2000 frames"), page.statusText());
    EXPECT_EQ(QString::fromStdString(path), page.filePath());
}

// A file that gives no frame never replaces the loaded log, and the box says why it gave none.
TEST_F(ReplayPage, AFileWithoutFramesKeepsTheLoadedLogAndSaysWhy)
{
    loadEvenFrames(3, 10);
    writeText(dir.file("empty.asc"), QString());
    writeText(dir.file("text.blf"), ascFile({"   0.100000 1  100  Rx   d 1 01"}));
    writeText(dir.file("v3.trc"), QStringLiteral(";$FILEVERSION=3.0\n1 1.0 DT 1 0100 Rx - 0\n"));
    const struct {
        const char* file;
        QString text;
        QString reason;
    } cases[] = {
        {"empty.asc", QStringLiteral("The file holds no frames:\n%1"), QString()},
        {"text.blf", QStringLiteral("Cannot read the log file:\n%1"), QStringLiteral("The file is not a BLF log file.")},
        {"v3.trc", QStringLiteral("Cannot read the log file:\n%1"), QStringLiteral("TRC file version 3.0 is not supported.")},
    };
    for (const auto& c : cases) {
        const QString path = QString::fromStdString(dir.file(c.file));
        auto seen = TestSupport::captureNextDialog();
        EXPECT_EQ(0, page.loadReplayFile(path)) << c.file;
        // The main text names the full path of the file that failed.
        EXPECT_EQ(c.text.arg(path), seen->text);
        EXPECT_EQ(c.reason, seen->info);
        EXPECT_EQ(3u, page.frames().size()) << c.file;
        EXPECT_EQ(QString::fromStdString(dir.file("log.asc")), child<QLineEdit>("rpPathEdit")->text());
    }
}

// A damaged file loads what could be read, and a box says where it is damaged.
TEST_F(ReplayPage, ADamagedFileLoadsWhatCouldBeReadAndSaysWhere)
{
    const QString head = ascFile({"   0.100000 1  100  Rx   d 1 01"});
    const QString path = QString::fromStdString(dir.file("cut.asc"));
    // The last line claims 8 data bytes but has two and no newline, so the reading stops inside
    // it.
    writeText(path.toStdString(), head + QStringLiteral("   0.200000 1  100  Rx   d 8 01 02"));
    auto seen = TestSupport::captureNextDialog();
    // The one complete frame before the damage is loaded and returned, and a box reports where the
    // file is damaged.
    EXPECT_EQ(1, page.loadReplayFile(path));
    EXPECT_EQ(QStringLiteral("Damaged log file"), seen->title);
    EXPECT_EQ(path, seen->text);
    // The damage offset is the UTF-8 size of everything before the cut line, that is, the byte
    // where that line begins.
    EXPECT_TRUE(seen->info.startsWith(QStringLiteral("The file is damaged at byte %1: 1 ").arg(head.toUtf8().size())))
        << seen->info.toStdString();
}

TEST_F(ReplayPage, DoubleClickTogglesABreakpointAndALoadClearsThem)
{
    loadEvenFrames(4, 10);
    auto* model = child<QTableView>("rpTable")->model();
    // The slot takes a row and a column. Only the row matters, since a double click on column 3
    // and one on column 0 toggle the same breakpoint.
    QMetaObject::invokeMethod(&page, "onRowDoubleClicked", Q_ARG(int, 2), Q_ARG(int, 3));
    EXPECT_TRUE(page.breakpoints().contains(2));
    // A row with a breakpoint gets a background brush. A row without one has no BackgroundRole
    // data at all.
    EXPECT_EQ(QColor(150, 40, 40), model->index(2, 0).data(Qt::BackgroundRole).value<QBrush>().color());
    EXPECT_FALSE(model->index(1, 0).data(Qt::BackgroundRole).isValid());
    QMetaObject::invokeMethod(&page, "onRowDoubleClicked", Q_ARG(int, 2), Q_ARG(int, 0));
    EXPECT_FALSE(page.breakpoints().contains(2));
    EXPECT_FALSE(model->index(2, 0).data(Qt::BackgroundRole).isValid());
    QMetaObject::invokeMethod(&page, "onRowDoubleClicked", Q_ARG(int, 1), Q_ARG(int, 0));
    // Row 9 lies beyond the four frames and is ignored, so only the breakpoint on row 1 remains.
    QMetaObject::invokeMethod(&page, "onRowDoubleClicked", Q_ARG(int, 9), Q_ARG(int, 0));
    EXPECT_EQ(QSet<int>{1}, page.breakpoints());
    // Loading a new log clears every breakpoint, even when it is the same file.
    loadEvenFrames(4, 10);
    EXPECT_TRUE(page.breakpoints().isEmpty());
}

TEST_F(ReplayPage, ChannelChoicesSurviveAReconnect)
{
    loadAsc({"   0.100000 1  100  Rx   d 1 01", "   0.200000 2  100  Rx   d 1 02", "   0.300000 3  100  Rx   d 1 03",
             "   0.400000 L1 21   Rx 1 04"});
    // Each CAN source channel of the log gets a combo named rpMap_ followed by its zero-based
    // index. Log channel 1 becomes rpMap_0.
    const auto combo = [this](int source) { return child<QComboBox>(qPrintable(QStringLiteral("rpMap_%1").arg(source))); };
    EXPECT_EQ(nullptr, combo(3)) << "LIN frames get no combo";
    ASSERT_NE(nullptr, combo(0));
    // With no device channel open, "Don't send" is the combo's only entry.
    EXPECT_EQ(QStringList{"Don't send"}, QStringList{combo(0)->currentText()}) << "no channel open";
    EXPECT_EQ(1, combo(0)->count());

    // The LIN channel in the device list is not offered to CAN sources.
    const QVector<Core::Hardware::ChannelRef> device = {{"CAN", 1}, {"CAN", 2}, {"LIN", 1}};
    page.setOpenCanChannels(device);
    EXPECT_EQ("CAN1", combo(0)->currentText());
    EXPECT_EQ("CAN2", combo(1)->currentText());
    // Source CAN3 has no open match, so it falls back to the first open channel, CAN1.
    EXPECT_EQ("CAN1", combo(2)->currentText()) << "CAN3 is not open: the first open channel";
    // Data -1 stands for "Don't send".
    combo(1)->setCurrentIndex(combo(1)->findData(-1));
    // channelMap maps source index to target index and leaves out sources set to "Don't send".
    // Sources 0 and 2 both go to target 0, CAN1, and source 1 is absent.
    EXPECT_EQ((std::map<int, int>{{0, 0}, {2, 0}}), page.sendFilter().channelMap);

    // An empty channel list followed by the old one acts as a reconnect. The user's choice for
    // source 1 is kept across it.
    page.setOpenCanChannels({});
    page.setOpenCanChannels(device);
    EXPECT_EQ("Don't send", combo(1)->currentText()) << "kept across the reconnect";
    EXPECT_EQ("CAN1", combo(0)->currentText());
}

TEST_F(ReplayPage, IdListAcceptsAFullWidthCommaAndMarksABadToken)
{
    loadEvenFrames(2, 10);
    page.setOpenCanChannels({{"CAN", 1}});
    child<QCheckBox>("rpSendToBus")->setChecked(true);
    auto* mode = child<QComboBox>("rpIdMode");
    auto* ids = child<QLineEdit>("rpIdList");
    mode->setCurrentIndex(1);
    // The full-width comma U+FF0C separates tokens like an ASCII comma. This input gives one
    // single id, 7DF, and one range, 7E0 to 7EF.
    ids->setText(QStringLiteral("7DF\uFF0C7E0-7EF"));
    ASSERT_EQ(2u, page.sendFilter().idFilter.ranges.size());
    EXPECT_EQ(0x7DFu, page.sendFilter().idFilter.ranges[0].first);
    EXPECT_EQ(0x7EFu, page.sendFilter().idFilter.ranges[1].last);
    EXPECT_TRUE(ids->styleSheet().isEmpty());

    // A bad token leaves the list in place. The error goes to the tool tip, a non-empty style
    // sheet and the end of the status text.
    ids->setText(QStringLiteral("7DF xyz"));
    const QString error = "\"xyz\" is not a valid ID. Use hex IDs or ranges, e.g. 7DF, 7E0-7EF.";
    EXPECT_EQ(error, ids->toolTip());
    EXPECT_FALSE(ids->styleSheet().isEmpty());
    EXPECT_TRUE(page.statusText().endsWith(error)) << page.statusText().toStdString();
    EXPECT_EQ(2u, page.sendFilter().idFilter.ranges.size()) << "the last good list stays";
    // Play is refused while the list is invalid and sending to the bus is on.
    click("rpPlayBtn");
    EXPECT_FALSE(page.isPlaying()) << "an invalid list keeps a send-to-bus run from starting";

    // A token typed into the field is shown as typed, never read as markup.
    ids->setText(QStringLiteral("<b>7DF</b>"));
    EXPECT_TRUE(ids->toolTip().contains("&lt;b&gt;7DF&lt;/b&gt;")) << ids->toolTip().toStdString();

    // Mode 0 does not use the list, so switching to it clears the style, the tool tip and the
    // error in the status.
    mode->setCurrentIndex(0);
    EXPECT_TRUE(ids->styleSheet().isEmpty());
    EXPECT_TRUE(ids->toolTip().isEmpty());
    EXPECT_FALSE(page.statusText().contains("xyz"));
}

// --- pacing --------------------------------------------------------------------------------------

TEST_F(ReplayPage, DoubleSpeedPublishesAtHalfTheLogsSpacing)
{
    // The frames lie at 0, 1 and 3 s. At 2x speed they are due 0, 500 and 1500 ms after Play.
    loadAsc({"   0.000000 1  100  Rx   d 1 00", "   1.000000 1  100  Rx   d 1 01", "   3.000000 1  100  Rx   d 1 02"});
    child<QComboBox>("rpSpeed")->setCurrentIndex(2); // 2x
    const qint64 start = nowNs;
    click("rpPlayBtn");
    // 200 ticks of 10 ms cover 2000 ms of page clock. That passes the last due time, and playback
    // ends on the tick after the last frame.
    for (int ms = 0; ms < 2000; ms += 10)
        advanceMs(10);
    ASSERT_EQ(3u, published.size());
    const std::vector<qint64> expectedMs = {0, 500, 1500};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(expectedMs[i], (published[i].atNs - start) / 1000000) << "frame " << i;
    EXPECT_FALSE(page.isPlaying());
    EXPECT_EQ("Stopped · 3 / 3 frames", page.statusText());
}

TEST_F(ReplayPage, FramesDueAtOnceGoOutInTicksOfAtMost2000)
{
    QStringList lines;
    // All 5000 frames share one time stamp, so all of them are due the moment Play is clicked.
    for (int i = 0; i < 5000; ++i)
        lines << QStringLiteral("   1.000000 1  100  Rx   d 1 00");
    loadAsc(lines);
    // The click itself publishes the first batch of 2000 right away. Each later tick publishes up
    // to 2000 more, so 2000 + 2000 + 1000 frames take three turns.
    click("rpPlayBtn");
    EXPECT_EQ(2000u, published.size());
    QMetaObject::invokeMethod(&page, "onTick");
    EXPECT_EQ(4000u, published.size());
    QMetaObject::invokeMethod(&page, "onTick");
    EXPECT_EQ(5000u, published.size());
    EXPECT_FALSE(page.isPlaying());
}

// A slow window: each published frame takes 0.1 ms of the page's clock. A turn stops at the first
// look at the clock (every 64 frames) after 8 ms of publishing, and the next turn goes on in order.
TEST_F(ReplayPage, ATurnEndsOnceItHasPublishedFor8Ms)
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << QStringLiteral("   1.000000 1  100  Rx   d 1 %1").arg(i & 0xFF, 2, 16, QLatin1Char('0'));
    loadAsc(lines);
    // Registered after the fixture's recorder, this subscriber moves the clock only after the
    // frame has been recorded.
    bus->subscribe<Core::Hardware::RxFrameEvent>("slow", [this](const Core::Hardware::RxFrameEvent&) { nowNs += 100000; });
    click("rpPlayBtn");
    // After 64 frames the page clock has moved 6.4 ms, still under 8. At the check after 128
    // frames it has moved 12.8 ms, so the turn ends there.
    EXPECT_EQ(128u, published.size());
    EXPECT_TRUE(page.isPlaying());
    QMetaObject::invokeMethod(&page, "onTick");
    EXPECT_EQ(256u, published.size());
    QMetaObject::invokeMethod(&page, "onTick");
    ASSERT_EQ(300u, published.size());
    EXPECT_FALSE(page.isPlaying());
    for (std::size_t i = 0; i < published.size(); ++i)
        ASSERT_EQ(i & 0xFF, published[i].frame->data.at(0)) << "frame " << i;
}

TEST_F(ReplayPage, ABreakpointPausesBeforeItsFrameWithTheRowSelected)
{
    // Six frames lie 100 ms apart, with breakpoints on rows 0 and 3.
    loadEvenFrames(6, 100);
    QMetaObject::invokeMethod(&page, "onRowDoubleClicked", Q_ARG(int, 0), Q_ARG(int, 0));
    QMetaObject::invokeMethod(&page, "onRowDoubleClicked", Q_ARG(int, 3), Q_ARG(int, 0));
    click("rpPlayBtn");
    // Play starts on the row 0 breakpoint without stopping and publishes frame 0 at once, because
    // it is due immediately.
    EXPECT_EQ(1u, published.size()) << "the breakpoint on the frame Play starts at does not stop it";
    advanceMs(1000);
    // Frames 1 and 2 go out. Frame 3 is due within the 1000 ms, but its breakpoint pauses the run
    // before it is published.
    EXPECT_EQ(3u, published.size());
    EXPECT_FALSE(page.isPlaying());
    EXPECT_EQ(3, page.position());
    EXPECT_EQ(3, child<QTableView>("rpTable")->currentIndex().row());
    EXPECT_EQ("Paused · 3 / 6 frames", page.statusText());
    // Play resumes with the frame of the breakpoint it paused on, so frames 3, 4 and 5 follow.
    click("rpPlayBtn");
    advanceMs(1000);
    EXPECT_EQ(6u, published.size()) << "Play replays the breakpoint frame and goes on";
}

TEST_F(ReplayPage, LoopStartsOverWithANewTimeZero)
{
    // The frames lie at 0, 100 and 200 ms.
    loadEvenFrames(3, 100);
    QSignalSpy zero(&page, &ReplayPanel::fileTimeZeroChanged);
    child<QCheckBox>("rpLoop")->setChecked(true);
    click("rpPlayBtn");
    // Each start of a pass emits fileTimeZeroChanged. The first comes with the Play click.
    ASSERT_EQ(1, zero.size());
    // 250 ms covers all three frames. With loop checked, the run wraps back to position 0 and
    // keeps playing.
    advanceMs(250);
    EXPECT_EQ(3u, published.size());
    EXPECT_TRUE(page.isPlaying());
    EXPECT_EQ(0, page.position());
    advanceMs(200);
    // The second time zero lies after the first, because it was taken 250 ms of clock later.
    ASSERT_EQ(2, zero.size());
    EXPECT_GT(zero[1][0].toLongLong(), zero[0][0].toLongLong());
    EXPECT_EQ(4u, published.size());
    // Stopping ends the looping run before the fixture is destroyed.
    click("rpStopBtn");
}

TEST_F(ReplayPage, PublishedFramesAreCopiesAndTheLoadedFramesNeverChange)
{
    loadEvenFrames(3, 100);
    std::vector<int64_t> loadedStamps;
    for (const auto& frame : page.frames())
        loadedStamps.push_back(frame.message->timestamp);
    click("rpPlayBtn");
    advanceMs(300);
    click("rpStopBtn");
    // The second Play pass gets a new time zero, so its stamps differ from the first pass, as the
    // check on publications 0 and 3 shows.
    click("rpPlayBtn"); // a second pass: a new time zero
    advanceMs(300);
    ASSERT_EQ(6u, published.size());
    for (std::size_t i = 0; i < published.size(); ++i) {
        const auto& loaded = page.frames()[i % 3].message;
        // Each publication is a copy, never the loaded message, so time stamping the copy leaves
        // the loaded frames as they were read.
        EXPECT_NE(loaded.get(), published[i].frame.get()) << "publication " << i;
        EXPECT_EQ(published[i].timestamp, published[i].frame->timestamp) << "nobody wrote it later";
        EXPECT_EQ(loaded->data, published[i].frame->data);
    }
    EXPECT_NE(published[0].timestamp, published[3].timestamp);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(loadedStamps[i], page.frames()[i].message->timestamp);
    // The published times keep the log's spacing.
    EXPECT_EQ(100000000, published[1].timestamp - published[0].timestamp);
}

TEST_F(ReplayPage, DueTimesOfLongLogsAtAFixedDelayDoNotOverflow)
{
    loadEvenFrames(2, 10);
    child<QCheckBox>("rpFixed")->setChecked(true);
    child<QSpinBox>("rpFixedMs")->setValue(10000);
    // Frame 300000 at a fixed 10000 ms delay is due at 3000000000 ms. That exceeds the range of a
    // 32-bit int, which ends near 2147483647, so the sum must be computed in 64 bits.
    EXPECT_EQ(static_cast<qint64>(300000) * 10000, page.dueTimeMs(300000));
}

// --- sending to the bus ---------------------------------------------------------------------------

struct SentFrames {
    // Both the send function and size lock this mutex around the vector, so calls from any thread
    // see a consistent list.
    std::mutex mutex;
    std::vector<std::shared_ptr<Drivers::BaseMessage>> frames;
    ReplayPanel::SendFunction function()
    {
        return [this](std::shared_ptr<Drivers::BaseMessage> frame) {
            std::lock_guard<std::mutex> lock(mutex);
            frames.push_back(std::move(frame));
            // Returning true reports each frame as accepted. Drops are reported separately through
            // setDroppedFrameCounter.
            return true;
        };
    }
    std::size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }
};

TEST_F(ReplayPage, ARunToTheBusSendsTheCanFramesAndSkipsTheRest)
{
    QStringList lines;
    // Ten CAN frames 1 ms apart, followed by two LIN frames that cannot be sent to a CAN bus.
    for (int i = 0; i < 10; ++i)
        lines << QStringLiteral("   %1 1  100  Rx   d 1 %2").arg(i / 1000.0, 0, 'f', 6).arg(i, 2, 10, QLatin1Char('0'));
    lines << "   0.010000 L1 21 Rx 1 AA" << "   0.011000 L1 22 Rx 1 BB";
    loadAsc(lines);
    SentFrames sent;
    page.setSendFunction(sent.function());
    // The channels are listed CAN2 before CAN1. Mapping still finds CAN1 for the log's channel 1.
    page.setOpenCanChannels({{"CAN", 2}, {"CAN", 1}});
    child<QCheckBox>("rpSendToBus")->setChecked(true);
    child<QCheckBox>("rpFixed")->setChecked(true);
    // A fixed delay of 1 ms paces the run by a constant gap instead of the log's time stamps.
    child<QSpinBox>("rpFixedMs")->setValue(1);
    click("rpPlayBtn");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !page.isPlaying(); }, 10000));
    // The ten CAN frames are sent and the two LIN frames are skipped.
    EXPECT_EQ("Stopped · 12 / 12 frames · 10 sent to bus, 2 skipped", page.statusText());
    ASSERT_EQ(10u, sent.size());
    EXPECT_NE(page.frames()[0].message.get(), sent.frames[0].get());
    // The counts are that log's: another log loaded starts without them.
    loadEvenFrames(3, 1);
    EXPECT_EQ("Stopped · 0 / 3 frames", page.statusText());
}

TEST_F(ReplayPage, FramesTheFullQueueDroppedAreNotCountedAsSent)
{
    loadEvenFrames(10, 1);
    SentFrames sent;
    page.setSendFunction(sent.function());
    uint64_t dropped = 7;
    // The counter is read as a running total. The page counts only its growth during the run, so
    // the 7 drops from before Play are not counted.
    page.setDroppedFrameCounter([&] { return dropped; });
    page.setOpenCanChannels({{"CAN", 1}});
    child<QCheckBox>("rpSendToBus")->setChecked(true);
    child<QCheckBox>("rpFixed")->setChecked(true);
    child<QSpinBox>("rpFixedMs")->setValue(1);
    click("rpPlayBtn");
    dropped += 3; // the queue let three of the run's frames go
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !page.isPlaying(); }, 10000));
    // All 10 frames reach the send function. The counter grew by 3, from 7 to 10, during the run,
    // so 10 - 3 = 7 are counted as sent.
    EXPECT_EQ("Stopped · 10 / 10 frames · 7 sent to bus, 0 skipped · 3 dropped (transmit queue full)",
              page.statusText());
}

TEST_F(ReplayPage, StepSkipsWhatTheBusCannotCarry)
{
    // Frames in order: CAN 0x100, a LIN frame, a CAN error frame and CAN 0x7DF.
    loadAsc({"   0.100000 1  100  Rx   d 1 01", "   0.200000 L1 21 Rx 1 02", "   0.300000 1  ErrorFrame",
             "   0.400000 1  7DF  Rx   d 1 03"});
    SentFrames sent;
    page.setSendFunction(sent.function());
    page.setOpenCanChannels({{"CAN", 2}});
    child<QCheckBox>("rpSendToBus")->setChecked(true);
    child<QComboBox>("rpMap_0")->setCurrentIndex(0); // CAN1 of the log goes out on CAN2
    // With id mode 2 and the list 7DF, only the 0x7DF frame passes the id filter.
    child<QComboBox>("rpIdMode")->setCurrentIndex(2);
    child<QLineEdit>("rpIdList")->setText("7DF");
    // A step sends the frame at the position, if it passes, and moves on one. Four steps reach the
    // end without Play.
    for (int i = 0; i < 4; ++i)
        click("rpStepBtn");
    ASSERT_EQ(1u, sent.size());
    // The frame leaves on channel 1, CAN2 counted from zero, and keeps the Rx direction it had in
    // the log.
    EXPECT_EQ(1, sent.frames[0]->channel);
    EXPECT_FALSE(sent.frames[0]->isTx);
    // The 0x100 frame is skipped by the id filter, the LIN frame and the error frame because the
    // bus cannot carry them.
    EXPECT_EQ("Stopped · 4 / 4 frames · 1 sent to bus, 3 skipped", page.statusText());
}

TEST_F(ReplayPage, LosingTheLastCanChannelStopsTheRun)
{
    loadEvenFrames(50, 100);
    SentFrames sent;
    page.setSendFunction(sent.function());
    page.setOpenCanChannels({{"CAN", 1}});
    auto* toBus = child<QCheckBox>("rpSendToBus");
    toBus->setChecked(true);
    click("rpPlayBtn");
    ASSERT_TRUE(page.isPlaying());
    // Losing the last open CAN channel stops a running send-to-bus replay and unchecks the option.
    page.setOpenCanChannels({});
    EXPECT_FALSE(page.isPlaying());
    EXPECT_FALSE(toBus->isChecked());
    // The option stays disabled with an explanatory tool tip until a CAN channel opens again.
    EXPECT_FALSE(toBus->isEnabled());
    EXPECT_EQ("Connect a device with an open CAN channel to send to the bus.", toBus->toolTip());
    EXPECT_TRUE(page.statusText().endsWith("Device disconnected, replay stopped.")) << page.statusText().toStdString();
}

TEST_F(ReplayPage, Captures)
{
    loadAsc({"   0.100000 1  100  Rx   d 8 01 02 03 04 05 06 07 08", "   0.200000 2  7DF  Tx   d 2 02 10",
             "   0.300000 L1 21 Rx 2 AA BB"});
    // Two open channels and send-to-bus on give the captures populated channel combos.
    page.setOpenCanChannels({{"CAN", 1}, {"CAN", 2}});
    child<QCheckBox>("rpSendToBus")->setChecked(true);
    // The breakpoint on row 1 makes the breakpoint background appear in every capture.
    QMetaObject::invokeMethod(&page, "onRowDoubleClicked", Q_ARG(int, 1), Q_ARG(int, 0));
    page.resize(1000, 600);
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        const QImage image = TestSupport::saveCapture(page, QStringLiteral("replay_page_%1_%2.png").arg(language, theme));
        // More than four distinct colours among the samples show that the capture is not blank in
        // any language or theme.
        EXPECT_GT(TestSupport::sampledColours(image, 8), 4u);
    });
}

} // namespace
