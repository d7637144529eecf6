// Before any Qt object header: the databases have members named "signals", which Qt makes a keyword.
#include "TarvoPaths.h"
#include "core/logfiles/LogRecorder.h"
#include "core/projects/Project.h"
#include "core/databases/DecodedFrame.h"

#include "gui/util/I18nManager.h"
#include "gui/widgets/MessagePanel.h"
#include "gui/widgets/MessageTableModel.h"
#include "gui/support/BoxAnswers.h"
#include "gui/support/DialogCapture.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/support/TabFromView.h"
#include "support/CoreTestApp.h"
#include "support/LogCapture.h"
#include "support/FileContents.h"
#include "support/FileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using Core::Bus::FrameId;
using Core::Bus::Message;
using Core::Bus::Protocol;
using GUI::Widgets::MessageDisplayMode;
using GUI::Widgets::MessagePanel;
using GUI::Widgets::MessageTableModel;

namespace {

// Builds a message named "Frame" from the given identifier, extended flag, protocol, payload and
// timestamp, then sets the channel afterwards. The defaults give a standard CAN frame on channel 0
// with one byte 0x01 at time 0; the rows show channel 0 as CAN1 and channel 1 as CAN2.
Message frame(uint32_t id, std::vector<uint8_t> data = {0x01}, uint8_t channel = 0, bool extended = false,
              Protocol protocol = Protocol::CAN, int64_t time = 0)
{
    Message m(FrameId(id, extended), "Frame", protocol, std::move(data), time);
    m.channel = channel;
    return m;
}

using TestSupport::captureNextDialog;

// Each test gets a fresh panel built after the "messagePanel" settings group has been removed, so
// display and overwrite choices stored by an earlier test never reach the next one.
class MessagePanelTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. The static IsolatedSettings lives until the process ends, so
    // every panel and every default-constructed QSettings in these tests use the same store.
    static void SetUpTestSuite()
    {
        // The page reads and writes the user's Qt settings.
        static TestSupport::IsolatedSettings settings;
        QStandardPaths::setTestModeEnabled(true);
        TestSupport::startLogInTemporaryFolder();
        TestSupport::guiApp();
        // With the organization and application names fixed, a bare QSettings() in a test body
        // reads the same keys that the panel writes, such as "messagePanel/displayMode".
        QCoreApplication::setOrganizationName("Tarvo");
        QCoreApplication::setApplicationName("TarvoStudio");
    }

    void SetUp() override
    {
        // The group is removed before the panel is constructed because a new panel reads its
        // stored modes when it is built. DisplayModeSettingIsReadBack depends on this.
        QSettings settings;
        settings.remove("messagePanel");
        panel = std::make_unique<MessagePanel>();
        // The panel is given a fixed size so that row positions and scrolling behave the same in
        // every run, even before it is shown.
        panel->resize(1000, 600);
    }

    MessageTableModel& model() { return *panel->model(); }
    // Reads the display text of one cell through the model, as the view would show it.
    QString cell(int row, int column) { return model().index(row, column).data().toString(); }
    // Toggling the button is enough to change modes. The panel reacts to the toggle by emptying
    // the list and storing the choice.
    void setOverwrite(bool on) { panel->widgets().overwriteButton->setChecked(on); }
    // Only queues the frames. Rows appear at the next flushNow or timer tick.
    void add(const Message& m, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            panel->addMessage(m);
    }

    std::unique_ptr<MessagePanel> panel;
};

// Sequence numbers start at 1, and the count label counts frames, not rows.
TEST_F(MessagePanelTest, ScrollingModeAppendsOneRowPerFrameAtTheNextTick)
{
    add(frame(0x100), 3);
    // addMessage only queues the frames. No row exists until flushNow runs.
    EXPECT_EQ(model().rowCount(), 0);  // nothing before the flush
    panel->flushNow();
    EXPECT_EQ(model().rowCount(), 3);
    EXPECT_EQ(cell(2, 0), QStringLiteral("3"));
    EXPECT_EQ(panel->widgets().messageCountLabel->text(), QStringLiteral("Messages: 3"));
    EXPECT_TRUE(panel->widgets().saveButton->isEnabled());

    // Sequence numbers given by the main window leave gaps where the filters dropped frames.
    const uint64_t first = panel->nextSequenceNumber();
    // This second call uses up number 5, which no frame receives, just as a frame dropped by a
    // filter would. The row below still shows the 4 that was passed in.
    panel->nextSequenceNumber();
    panel->addMessage(frame(0x200), first);
    panel->flushNow();
    EXPECT_EQ(cell(3, 0), QStringLiteral("4"));

    // Clearing resets the count to 0, disables Clear, and restarts numbering, so the next frame is
    // row 1 again.
    panel->clear();
    EXPECT_EQ(panel->widgets().messageCountLabel->text(), QStringLiteral("Messages: 0"));
    EXPECT_FALSE(panel->widgets().clearButton->isEnabled());
    add(frame(0x300));
    panel->flushNow();
    EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
}

// In overwrite mode the row key is made of protocol, channel, identifier and the extended flag. Of
// the eight frames, the three standard CAN1 0x123 frames share one row. J1939 0x123 extended gets
// its own row apart from CAN 0x123 extended, which gives six rows in all.
TEST_F(MessagePanelTest, OverwriteModeKeepsOneRowPerKey)
{
    setOverwrite(true);
    const std::vector<Message> frames = {
        frame(0x123),                                       // CAN1 standard
        frame(0x123, {0x02}),                               // same key: updated in place
        frame(0x123, {0x01}, 1),                            // CAN2
        frame(0x123, {0x01}, 0, true),                      // extended
        frame(0x23, {0x01}, 0, false, Protocol::LIN),       // LIN 0x23 is not CAN 0x23
        frame(0x23, {0x01}, 0, false),                      // CAN 0x23
        frame(0x123, std::vector<uint8_t>(9, 1), 0, true, Protocol::J1939),  // a transfer
        frame(0x123, {0x03}),                               // CAN1 standard again
    };
    for (const Message& m : frames)
        panel->addMessage(m);
    panel->flushNow();
    EXPECT_EQ(model().rowCount(), 6);
    // receivedCount counts every frame, so it is 8, while only 6 rows remain.
    EXPECT_EQ(panel->receivedCount(), 8u);
    EXPECT_EQ(panel->widgets().messageCountLabel->text(), QStringLiteral("Messages: 8"));
    // A row shows the sequence number and data of the last frame for its key, which here is frame
    // 8 with data 03.
    EXPECT_EQ(cell(0, 0), QStringLiteral("8"));
    EXPECT_EQ(cell(0, 5), QStringLiteral("03"));
    ASSERT_TRUE(model().rowAt(0)->tracker);
    // Changed bits gather every bit that ever flipped: 01^02 = 02 and 02^03 = 01, so the union is
    // 0x03.
    EXPECT_EQ(model().rowAt(0)->tracker->changedBits(0), 0x03);  // 01 -> 02 -> 03
    // One message is kept per row, which is what Save writes in this mode.
    EXPECT_EQ(panel->keptMessageCount(), 6u);

    // Switching modes always starts an empty list.
    setOverwrite(false);
    EXPECT_EQ(model().rowCount(), 0);
    EXPECT_EQ(panel->widgets().messageCountLabel->text(), QStringLiteral("Messages: 0"));
    // Leaving overwrite mode also writes false to the stored setting.
    EXPECT_FALSE(QSettings().value("messagePanel/overwriteMode").toBool());
}

TEST_F(MessagePanelTest, OverwriteChangesStartTheFadeAndMasksAreCounted)
{
    int64_t now = 1000;
    // The clock is injected and reads the local variable, so fade ages are exact milliseconds
    // rather than wall time.
    panel->setClock([&now] { return now; });
    setOverwrite(true);
    add(frame(0x10, {0x00, 0x00}));
    panel->flushNow();
    // changeAge(byte, at, window) gives -1 for a byte that has never changed. A row's first frame
    // sets no change.
    EXPECT_EQ(model().rowAt(0)->tracker->changeAge(0, now, 2000), -1);  // a new row starts plain

    now = 2000;
    add(frame(0x10, {0x0F, 0x00}));
    panel->flushNow();
    // The byte changed at 2000, so at 2500 its age is 500 ms within the 2000 ms window.
    EXPECT_EQ(model().rowAt(0)->tracker->changeAge(0, 2500, 2000), 500);

    // Each flush that still has a fading row emits dataChanged once. The spy counts those
    // repaints.
    QSignalSpy repaints(&model(), &QAbstractItemModel::dataChanged);
    now = 4000;  // 2000 ms after the change: still repainting
    // At exactly 2000 ms the fade still repaints once. At 2100 ms nothing more is emitted, so the
    // window's end is inclusive.
    panel->flushNow();
    EXPECT_EQ(repaints.count(), 1);
    now = 4100;  // 2100 ms: the fade is over
    panel->flushNow();
    EXPECT_EQ(repaints.count(), 1);

    // Masking takes in the bits that changed: 0x00 to 0x0F flips four bits, hence "Masked 4
    // bit(s)". Clearing the mask hides the label and disables Clear Mask again.
    QPushButton* mask = panel->widgets().maskChangesButton;
    EXPECT_TRUE(mask->isEnabled());
    mask->click();
    EXPECT_EQ(panel->widgets().maskStatusLabel->text(), QStringLiteral("Masked 4 bit(s)"));
    EXPECT_FALSE(panel->widgets().maskStatusLabel->isHidden());
    EXPECT_TRUE(panel->widgets().clearMaskButton->isEnabled());
    panel->widgets().clearMaskButton->click();
    EXPECT_TRUE(panel->widgets().maskStatusLabel->isHidden());
    EXPECT_FALSE(panel->widgets().clearMaskButton->isEnabled());
}

// The label later shows 200025 for the cap plus 25 frames, which puts kDefaultRowCap at 200000.
// Masking the identifier with 0x7FF keeps it within 11 bits.
TEST_F(MessagePanelTest, RowCapDropsTheOldestRowsAndKeepsTheViewInPlace)
{
    QTableView* view = panel->widgets().messageTableView;
    panel->show();
    for (uint32_t i = 0; i < MessagePanel::kDefaultRowCap; ++i)
        panel->addMessage(frame(i & 0x7FF));
    panel->flushNow();
    ASSERT_EQ(model().rowCount(), MessagePanel::kDefaultRowCap);

    // Scrolls away from both ends so the view is neither at the top nor following the newest rows.
    view->verticalScrollBar()->setValue(1000);
    const QString shown = cell(view->rowAt(0), 0);
    // The 25 extra frames push out the 25 oldest rows, so the first row now holds sequence 26. The
    // view shifts by the same amount, so the row that was at the top stays there.
    add(frame(0x7FF), 25);
    panel->flushNow();
    EXPECT_EQ(model().rowCount(), MessagePanel::kDefaultRowCap);
    EXPECT_EQ(panel->keptMessageCount(), static_cast<std::size_t>(MessagePanel::kDefaultRowCap));
    EXPECT_EQ(cell(0, 0), QStringLiteral("26"));
    EXPECT_EQ(cell(view->rowAt(0), 0), shown);  // the rows in view stay in view
    EXPECT_EQ(panel->widgets().messageCountLabel->text(), QStringLiteral("Messages: 200025"));

    // At the bottom the view follows the newest rows.
    view->scrollToBottom();
    add(frame(0x7FF), 5);
    panel->flushNow();
    QScrollBar* bar = view->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(MessagePanelTest, ALoadLargerThanTheCapBuildsOnlyTheRowsThatStay)
{
    // A small cap lets a single flush hold more frames than can stay.
    panel->setRowCap(10);
    for (int i = 0; i < 25; ++i)
        add(frame(0x100, {0x01}, 0, false, Protocol::CAN, 10000000LL * (i + 1)));
    panel->flushNow();
    EXPECT_EQ(model().rowCount(), 10);
    // Of 25 frames only the last 10 stay, numbers 16 to 25. The time is still measured from the
    // first frame: (160,000,000 − 10,000,000) / 10,000,000 = 15.000000.
    EXPECT_EQ(cell(0, 0), QStringLiteral("16"));
    EXPECT_EQ(cell(0, 1), QStringLiteral("15.000000"));  // still timed from the first frame
    EXPECT_EQ(panel->receivedCount(), 25u);
}

// At full load the page shows a slice of the queue per turn of the event loop and the queue may
// never run empty: each frame shown lets go of the decoder's record at once, so records do not
// pile up behind the frames still waiting. Every frame is still shown, in order.
TEST_F(MessagePanelTest, FramesShownFromALongQueueLetGoOfTheDecodersRecords)
{
    // Large enough that the first slice of the queue cannot hold every frame.
    constexpr long kFrames = 150000;
    // One shared decoded record goes with every frame, so its use_count shows how many queued
    // frames still hold it.
    const auto record = std::make_shared<const Core::Services::DecodedFrame>();
    for (long i = 0; i < kFrames; ++i)
        panel->addMessage(frame(0x100), static_cast<uint64_t>(i + 1), record);
    // Waits on the event loop until the first slice has been shown, without calling flushNow.
    while (panel->receivedCount() == 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    const auto shown = static_cast<long>(panel->receivedCount());
    EXPECT_LT(shown, kFrames);  // one slice, not the whole queue
    // The test itself holds one reference. Each frame not yet shown holds one more, and each shown
    // frame has let go of its reference.
    EXPECT_EQ(record.use_count() - 1, kFrames - shown);

    // flushNow drains the rest of the queue. Afterwards only the test's own reference remains and
    // every frame has a row, in order.
    panel->flushNow();
    EXPECT_EQ(record.use_count(), 1);
    ASSERT_EQ(model().rowCount(), kFrames);
    EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(kFrames - 1, 0), QString::number(kFrames));
}

TEST_F(MessagePanelTest, FindDebouncesSelectsAndCountsMatches)
{
    // The 0x7DF frames land in rows 1, 3 and 5.
    const uint32_t ids[] = {0x100, 0x7DF, 0x200, 0x7DF, 0x300, 0x7DF};
    for (uint32_t id : ids)
        add(frame(id));
    panel->flushNow();
    panel->show();
    panel->openFind();
    QLineEdit* edit = panel->widgets().findEdit;
    QLabel* label = panel->widgets().findStatusLabel;
    QTableView* view = panel->widgets().messageTableView;

    // The lower-case "7df" matches the identifier 0x7DF, so the match ignores case in the ID
    // scope.
    QTest::keyClicks(edit, "7df");
    EXPECT_FALSE(view->currentIndex().isValid());  // nothing before the debounce ran
    // The debounce runs on the event loop: wait for its result, not for a fixed time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->currentIndex().isValid(); }, 5000));
    // The first match is selected, and the label gives its place among all matches.
    EXPECT_EQ(view->currentIndex().row(), 1);
    EXPECT_EQ(label->text(), QStringLiteral("1 of 3"));

    // Two steps forward go to rows 3 and 5. A third step wraps back to row 1, and a step backward
    // from row 1 wraps to row 5.
    panel->findStep(true);
    panel->findStep(true);
    EXPECT_EQ(label->text(), QStringLiteral("3 of 3"));
    panel->findStep(true);  // wraps
    EXPECT_EQ(view->currentIndex().row(), 1);
    panel->findStep(false);
    EXPECT_EQ(view->currentIndex().row(), 5);

    // The scope applies at once, without the timer.
    panel->widgets().findScopeCombo->setCurrentIndex(GUI::Widgets::kFindName);
    EXPECT_EQ(label->text(), QStringLiteral("No matches"));
    panel->widgets().findScopeCombo->setCurrentIndex(GUI::Widgets::kFindId);
    EXPECT_EQ(model().matchCount(), 3);

    // Closing and reopening brings the search back.
    panel->widgets().findCloseButton->click();
    EXPECT_TRUE(panel->widgets().findBar->isHidden());
    EXPECT_EQ(model().matchCount(), 0);
    EXPECT_TRUE(label->text().isEmpty());
    panel->openFind();
    EXPECT_EQ(model().matchCount(), 3);
}

TEST_F(MessagePanelTest, ShortcutsWorkOnlyWithTheFindBarOpen)
{
    for (uint32_t id : {0x7DFu, 0x100u, 0x7DFu})
        add(frame(id));
    panel->flushNow();
    panel->show();
    QTableView* view = panel->widgets().messageTableView;
    // The view needs focus and an active window for the key clicks to reach the panel's shortcuts.
    view->setFocus();
    QApplication::setActiveWindow(panel.get());
    view->setCurrentIndex(model().index(1, 0));
    // With the find bar closed, F3 does nothing and row 1 stays current.
    QTest::keyClick(view, Qt::Key_F3);
    EXPECT_EQ(view->currentIndex().row(), 1);

    // Ctrl+F opens the find bar.
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    ASSERT_FALSE(panel->widgets().findBar->isHidden());
    QTest::keyClicks(panel->widgets().findEdit, "7df");
    // Return right after typing finds the first match at or after the current row (2), then moves
    // on to the next one, wrapping to 0.
    QTest::keyClick(panel->widgets().findEdit, Qt::Key_Return);
    EXPECT_EQ(view->currentIndex().row(), 0);
    // Shift+F3 steps backward from row 0 to row 2, wrapping. F3 then wraps forward to row 0 again.
    QTest::keyClick(panel->widgets().findEdit, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(view->currentIndex().row(), 2);
    QTest::keyClick(panel->widgets().findEdit, Qt::Key_F3);
    EXPECT_EQ(view->currentIndex().row(), 0);
    // Escape closes the bar.
    QTest::keyClick(panel->widgets().findEdit, Qt::Key_Escape);
    EXPECT_TRUE(panel->widgets().findBar->isHidden());
}

// The monitor's rows keep coming: Tab must leave the table for the page's controls rather than
// step through its cells.
TEST_F(MessagePanelTest, TabLeavesTheMonitor)
{
    // Rows are needed so the view has cells that Tab could otherwise step through.
    add(frame(0x100), 3);
    panel->flushNow();
    QTableView* view = panel->widgets().messageTableView;
    // The display choice comes next.
    QWidget* next = TestSupport::focusAfterTabFromView(view);
    ASSERT_NE(next, nullptr);
    EXPECT_TRUE(next->objectName().startsWith("rbDisplay")) << next->objectName().toStdString();
    // Shift+Tab must leave the view as well.
    EXPECT_NE(TestSupport::focusAfterTabFromView(view, true), view);
}

TEST_F(MessagePanelTest, FindStateFollowsDroppedRows)
{
    // With the cap at 6, every new frame drops the oldest row.
    panel->setRowCap(6);
    for (uint32_t id : {0x100u, 0x7DFu, 0x200u, 0x7DFu, 0x300u, 0x7DFu})
        add(frame(id));
    panel->flushNow();
    panel->openFind();
    panel->widgets().findEdit->setText("7df");
    // The first step applies the pending edit and selects the first match, row 1. The second step
    // moves on to row 3, the second match.
    panel->findStep(true);  // applies the pending edit
    panel->findStep(true);
    ASSERT_EQ(panel->findRow(), 3);
    EXPECT_EQ(panel->findOrdinal(), 2);

    // Two new rows drop rows 0 (0x100) and 1 (a match). The found row moves from 3 to 1 and
    // becomes the first match, and the count goes 3 − 1 + 2 = 4.
    add(frame(0x7DF), 2);  // drops rows 0 and 1 (one match), adds one match
    panel->flushNow();
    EXPECT_EQ(panel->findRow(), 1);
    EXPECT_EQ(panel->findOrdinal(), 1);
    EXPECT_EQ(model().matchCount(), 4);
    EXPECT_EQ(panel->widgets().findStatusLabel->text(), QStringLiteral("1 of 4"));

    // The rows are 0x200, 0x7DF (found), 0x300, 0x7DF, 0x7DF, 0x7DF. Three 0x400 frames drop the
    // first three, including the found row. Three matches remain with none selected, so the label
    // gives only the count.
    add(frame(0x400), 3);  // drops the selected match itself
    panel->flushNow();
    EXPECT_EQ(panel->findRow(), -1);
    EXPECT_EQ(model().matchCount(), 3);
    EXPECT_EQ(panel->widgets().findStatusLabel->text(), QStringLiteral("3 match(es)"));
}

TEST_F(MessagePanelTest, FindRowIsRevalidatedWhenOverwriteRowsChange)
{
    // In overwrite mode a row changes in place, so a match can end without any row being dropped.
    setOverwrite(true);
    add(frame(0x100, {0xAA}));
    add(frame(0x200, {0xAA}));
    panel->flushNow();
    panel->openFind();
    // In the data scope, "aa" matches the data byte AA of both rows.
    panel->widgets().findScopeCombo->setCurrentIndex(GUI::Widgets::kFindData);
    panel->widgets().findEdit->setText("aa");
    panel->findStep(true);
    panel->findStep(true);
    ASSERT_EQ(panel->findRow(), 1);
    EXPECT_EQ(panel->widgets().findStatusLabel->text(), QStringLiteral("2 of 2"));

    // Row 0 now holds 00. Only row 1 matches, so the selected match becomes "1 of 1".
    add(frame(0x100, {0x00}));  // the first row stops matching: the ordinal moves
    panel->flushNow();
    EXPECT_EQ(panel->widgets().findStatusLabel->text(), QStringLiteral("1 of 1"));
    // The found row itself stops matching. The selection is dropped and the label says there are
    // none.
    add(frame(0x200, {0x00}));  // the found row stops matching
    panel->flushNow();
    EXPECT_EQ(panel->findRow(), -1);
    EXPECT_EQ(panel->widgets().findStatusLabel->text(), QStringLiteral("No matches"));
}

TEST_F(MessagePanelTest, CopyLeavesOutTheHiddenColumn)
{
    add(frame(0x7DF, {0x02, 0x01}));
    add(frame(0x100, {0xFF}));
    panel->flushNow();
    // Physical mode hides column 5 (data) and Hex mode hides column 9 (decoded values). Copy
    // leaves the hidden column out, joins cells with tabs and rows with newlines, and adds no
    // newline at the end.
    const struct {
        QRadioButton* button;
        const char* text;
    } cases[] = {
        {panel->widgets().rbDisplayPhysical, "1\t0.000000\t0x7DF\tStd\t2\tRx\tCAN1\t\t\n2\t0.000000\t0x100\tStd\t1\tRx\tCAN1\t\t"},
        {panel->widgets().rbDisplayHex, "1\t0.000000\t0x7DF\tStd\t2\t02 01\tRx\tCAN1\t\n2\t0.000000\t0x100\tStd\t1\tFF\tRx\tCAN1\t"},
    };
    for (const auto& c : cases) {
        c.button->setChecked(true);
        panel->selectAll();
        panel->copySelectedRows();
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), c.text);
    }
    // The loop ends in Hex mode, which is stored as 0.
    EXPECT_EQ(QSettings().value("messagePanel/displayMode").toInt(), 0);
}

TEST_F(MessagePanelTest, DisplayModeSettingIsReadBack)
{
    const struct {
        int stored;
        MessageDisplayMode mode;
    } cases[] = {{0, MessageDisplayMode::Hex}, {1, MessageDisplayMode::Physical}, {7, MessageDisplayMode::Both}};
    for (const auto& c : cases) {
        QSettings().setValue("messagePanel/displayMode", c.stored);
        MessagePanel page;
        EXPECT_EQ(page.displayMode(), c.mode) << c.stored;
        EXPECT_EQ(page.widgets().messageTableView->isColumnHidden(9), c.mode == MessageDisplayMode::Hex);
        EXPECT_EQ(page.widgets().messageTableView->isColumnHidden(5), c.mode == MessageDisplayMode::Physical);
    }
    // A stored overwrite mode is read back at construction, which also enables Mask Changes.
    QSettings().setValue("messagePanel/overwriteMode", true);
    MessagePanel page;
    EXPECT_TRUE(page.overwriteMode());
    EXPECT_TRUE(page.widgets().maskChangesButton->isEnabled());
}

TEST_F(MessagePanelTest, ClickingARowReportsItsIdentifier)
{
    add(frame(0x7DF));
    // An error frame with identifier 0 goes in row 1.
    Message error = frame(0, std::vector<uint8_t>(8, 0));
    error.frameKind = Message::kFrameCanError;
    add(error);
    panel->flushNow();
    panel->show();
    // Registered so that QSignalSpy can record the uint32_t argument of messageSelected.
    qRegisterMetaType<uint32_t>("uint32_t");
    QSignalSpy selected(panel.get(), &MessagePanel::messageSelected);
    QTableView* view = panel->widgets().messageTableView;
    // Clicks both rows at the identifier column. Only the data frame reports its identifier; the
    // error frame row emits nothing.
    for (int row : {0, 1}) {
        const QRect r = view->visualRect(model().index(row, 2));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    }
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.front().front().value<uint32_t>(), 0x7DFu);
}

TEST_F(MessagePanelTest, J1939TransfersAreReassembledWhereTheChannelHasJ1939Messages)
{
    Core::Models::Project project;
    const QString dbc = QString::fromLatin1(TARVO_FIXTURES_DIR) + "/dbc/monitor.dbc";
    ASSERT_TRUE(project.loadDbc(dbc));
    // Binds the DBC to CAN1 only, so only CAN1 reassembles J1939 transfers.
    project.setDatabaseChannels(dbc, {"CAN1"});
    panel->setProject(&project);
    // A broadcast of 10 bytes of parameter group 0xFEF1 from address 0x21, on CAN1 and on CAN2.
    for (uint8_t channel : {0, 1}) {
        // This is a broadcast announcement: 32 marks a broadcast, 10 and 0 give the size low byte
        // first, 2 is the packet count, and F1 FE 00 is the parameter group. The two data packets
        // that follow are numbered 1 and 2 and carry 7 + 3 bytes, with FF padding after the tenth
        // byte.
        add(frame(0x1CECFF21, {32, 10, 0, 2, 255, 0xF1, 0xFE, 0x00}, channel, true));
        add(frame(0x1CEBFF21, {1, 1, 2, 3, 4, 5, 6, 7}, channel, true));
        add(frame(0x1CEBFF21, {2, 8, 9, 10, 0xFF, 0xFF, 0xFF, 0xFF}, channel, true));
    }
    panel->flushNow();
    // The 6 frames are joined by one transfer row, placed right after the frame that completed it.
    ASSERT_EQ(model().rowCount(), 7);  // CAN2 has no J1939 messages: no transfer row there
    // The transfer row shows the parameter group's identifier, 0x18FEF121, with the 10 reassembled
    // bytes, the Ext/TP type, the message name with its source address, and its own channel.
    const struct {
        int column;
        const char* text;
    } cells[] = {{0, "3"}, {2, "0x18FEF121"}, {3, "Ext/TP"}, {4, "10"}, {5, "01 02 03 04 05 06 07 08 09 0A"},
                 {7, "CAN1"}, {8, "CCVS [SA 21]"}};
    for (const auto& c : cells)
        EXPECT_EQ(cell(3, c.column).toStdString(), c.text) << c.column;
    // The completing frame and its transfer row share sequence number 3.
    EXPECT_EQ(cell(2, 0), QStringLiteral("3"));  // the frame that completed it shares its number
    EXPECT_TRUE(model().rowAt(3)->j1939Text.startsWith(QStringLiteral("Multi-packet message, reassembled\n")));
    // The CAN2 frames are shown only as plain frames.
    for (int row = 4; row < 7; ++row)
        EXPECT_EQ(cell(row, 7), QStringLiteral("CAN2"));

    // Save leaves the transfer out; its frames are written.
    EXPECT_EQ(panel->messagesForSave().size(), 6u);

    // Loaded again, the frames give the same rows, the transfer reassembled behind the frame that
    // completed it; a frame that comes after them is numbered on from the file's.
    std::vector<std::vector<QString>> before;
    // Captures every cell so the rows loaded from the file can be compared one for one.
    for (int row = 0; row < model().rowCount(); ++row) {
        before.emplace_back();
        for (int column = 0; column < GUI::Widgets::kMessageColumnCount; ++column)
            before.back().push_back(cell(row, column));
    }
    TestSupport::TemporaryFolder folder;
    const std::string saved = folder.file("transfers.asc");
    ASSERT_TRUE(Core::Services::LogRecorder::exportToFile(saved, panel->messagesForSave()));
    // Takes the result box that loadFromFile raises, so no modal box blocks the test.
    auto seen = captureNextDialog();
    ASSERT_TRUE(panel->loadFromFile(QString::fromStdString(saved)));
    panel->flushNow();
    // The file holds only the 6 frames. Reassembly on load brings back the seventh row.
    ASSERT_EQ(model().rowCount(), 7);
    for (int row = 0; row < 7; ++row) {
        for (int column = 0; column < GUI::Widgets::kMessageColumnCount; ++column)
            EXPECT_EQ(cell(row, column).toStdString(), before[row][column].toStdString()) << row << "," << column;
    }
    // The file's frames used numbers 1 to 6. The next frame gets 7 and lands in row 7, behind the
    // transfer row, which has no number of its own.
    add(frame(0x100));
    panel->flushNow();
    EXPECT_EQ(cell(7, 0), QStringLiteral("7"));
    // The project is a local that ends with this body while the fixture's panel lives on, so the
    // panel is pointed away from it first.
    panel->setProject(nullptr);
}

TEST(KeptFrames, MessagesComeBackWithEveryFieldALogRecords)
{
    // Copies a message, applies a change to the copy and returns it, so each entry below can set
    // fields the helper has no parameters for.
    auto with = [](Message m, auto change) {
        change(m);
        return m;
    };
    // The messages cover Tx direction with an explicit timestamp, CAN FD flags with 64 bytes, a
    // remote frame, a LIN frame with classic checksum, a baud rate, a checksum error kind and a
    // name, a 1785-byte J1939 transfer (255 packets of 7 bytes), and an empty payload.
    const std::vector<Message> messages = {
        with(frame(0x18FEF100, {1, 2, 3}, 2, true), [](Message& m) {
            m.direction = Message::kDirectionTx;
            m.timestamp = 123456789;
        }),
        with(frame(0x7DF, std::vector<uint8_t>(64, 0xA5), 1, false, Protocol::CAN_FD),
             [](Message& m) { m.fd = m.brs = m.esi = true; }),
        with(frame(0x123, std::vector<uint8_t>(4, 0), 0), [](Message& m) { m.remote = true; }),
        with(frame(0x21, {5}, 0, false, Protocol::LIN), [](Message& m) {
            m.enhancedChecksum = false;
            m.linBaudRate = 10400;
            m.frameKind = Message::kFrameLinChecksumError;
            m.setName("DoorInfo");
        }),
        frame(0x18ECFF00, std::vector<uint8_t>(1785, 0x11), 0, true, Protocol::J1939),
        frame(0x100, {}),
    };
    GUI::Widgets::KeptFrames kept;
    for (const Message& m : messages)
        kept.push_back(m);
    ASSERT_EQ(kept.size(), messages.size());
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Message& in = messages[i];
        // message(i) rebuilds a whole Message from what was kept. Each field is compared on its
        // own so a failure names the field.
        const Message out = kept.message(i);
        EXPECT_EQ(out.frameId(), in.frameId()) << i;
        EXPECT_EQ(out.name(), in.name()) << i;
        EXPECT_EQ(out.protocol(), in.protocol()) << i;
        EXPECT_EQ(out.data(), in.data()) << i;
        EXPECT_EQ(out.timestamp, in.timestamp) << i;
        EXPECT_EQ(out.channel, in.channel) << i;
        EXPECT_EQ(out.direction, in.direction) << i;
        EXPECT_EQ(out.frameKind, in.frameKind) << i;
        EXPECT_EQ(out.linBaudRate, in.linBaudRate) << i;
        EXPECT_EQ(std::make_tuple(out.remote, out.fd, out.brs, out.esi, out.enhancedChecksum),
                  std::make_tuple(in.remote, in.fd, in.brs, in.esi, in.enhancedChecksum))
            << i;
    }
    // replace overwrites a slot in place; the kept data becomes the other message's.
    kept.replace(0, messages[1]);
    EXPECT_EQ(kept.data(0), messages[1].data());
    // Dropping two leaves the remote 0x123 frame at the front. Dropping more than remain empties
    // the store without failing.
    kept.dropFront(2);
    EXPECT_EQ(kept.message(0).id(), 0x123u);
    kept.dropFront(10);
    EXPECT_TRUE(kept.empty());
}

TEST_F(MessagePanelTest, SaveFileNameFollowsTheChosenFilter)
{
    const struct {
        const char* typed;
        int filter;
        const char* saved;
    } cases[] = {
        {"/d/trace.asc", 1, "/d/trace.blf"}, {"/d/trace", 1, "/d/trace.blf"}, {"/d/trace.BLF", 1, "/d/trace.BLF"},
        {"/d/trace.trc", 0, "/d/trace.asc"}, {"/d/trace.txt", 2, "/d/trace.txt.trc"}, {"/d/a.Asc", 0, "/d/a.Asc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessagePanel::saveFileName(c.typed, c.filter).toStdString(), c.saved) << c.typed;
}

TEST_F(MessagePanelTest, SaveWritesTheRowsAndReportsWhatTheFormatCannotHold)
{
    TestSupport::TemporaryFolder folder;
    // Saving an empty list writes nothing and returns false.
    EXPECT_FALSE(panel->saveToFile(QString::fromStdString(folder.file("empty.asc"))));  // nothing kept

    add(frame(0x100, {0x01, 0x02}));
    add(frame(0x21, {0x05}, 0, false, Protocol::LIN));
    // A J1939 frame of 20 bytes becomes a reassembled transfer row, which Save leaves out.
    add(frame(0x18ECFF00, std::vector<uint8_t>(20, 0x11), 0, true, Protocol::J1939));
    panel->flushNow();

    auto seen = captureNextDialog();
    // ASC holds CAN and LIN, so 2 of the 3 rows are written. The box reports the left-out transfer
    // row under an "omissions" title.
    ASSERT_TRUE(panel->saveToFile(QString::fromStdString(folder.file("all.asc"))));
    EXPECT_EQ(seen->title, QStringLiteral("Saved with omissions"));
    EXPECT_EQ(seen->text, QStringLiteral("Saved 2 messages.\n1 reassembled J1939 transfer row(s) left out; their "
                                         "transport frames are saved."));
    EXPECT_EQ(Core::Services::LogRecorder::importFromFile(folder.file("all.asc")).size(), 2u);

    seen = captureNextDialog();
    // TRC holds only the CAN frame. The LIN row and the transfer row are each reported separately.
    ASSERT_TRUE(panel->saveToFile(QString::fromStdString(folder.file("can.trc"))));
    EXPECT_EQ(seen->text, QStringLiteral("Saved 1 messages.\n1 row(s) left out: this file format cannot hold them.\n"
                                         "1 reassembled J1939 transfer row(s) left out; their transport frames are "
                                         "saved."));
    EXPECT_EQ(Core::Services::LogRecorder::importFromFile(folder.file("can.trc")).size(), 1u);

    seen = captureNextDialog();
    // A folder that does not exist cannot be opened. The box says so, and the list keeps its 3
    // rows.
    EXPECT_FALSE(panel->saveToFile(QString::fromStdString(folder.path() + "/missing/x.blf")));
    EXPECT_EQ(seen->title, QStringLiteral("Error"));
    EXPECT_TRUE(seen->text.startsWith(QStringLiteral("Cannot open file for writing:\n")));
    EXPECT_EQ(model().rowCount(), 3);
}

// A file that can be created but not written (a full disk) is not taken for one that cannot be
// opened: the user is told why, and an older file of that name is left as it was.
TEST_F(MessagePanelTest, ASaveThatRunsOutOfRoomSaysWhyAndKeepsTheOlderFile)
{
    TestSupport::TemporaryFolder folder;
    // 200 frames of 8 bytes make every format larger than the 64-byte limit below.
    for (int i = 0; i < 200; ++i)
        add(frame(0x100 + i, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
    panel->flushNow();
    for (const char* name : {"full.asc", "full.blf", "full.trc"}) {
        SCOPED_TRACE(name);
        const std::string file = folder.file(name);
        TestSupport::writeFile(file, "older");
        auto seen = captureNextDialog();
        {
            // The limit holds only within this block, so the "older" file can be written again in
            // the next round.
            TestSupport::FileSizeLimit limit(64);
            EXPECT_FALSE(panel->saveToFile(QString::fromStdString(file)));
        }
        EXPECT_EQ(seen->title, QStringLiteral("Error"));
        EXPECT_TRUE(seen->text.startsWith(QStringLiteral("Could not write %1:\n").arg(QString::fromStdString(file))))
            << seen->text.toStdString();
        // The reason given in the box is the system's text for a write past the size limit.
        EXPECT_TRUE(seen->text.contains(QStringLiteral("File too large"))) << seen->text.toStdString();
        // A failed save leaves the file of that name as it was.
        EXPECT_EQ(TestSupport::readFile(file), "older");
    }
}

// The file dialog asks before the name typed is replaced; the filter can make another name of it
// ("x.blf" with the ASC filter is saved as "x.asc"), whose file must not go without a question.
TEST_F(MessagePanelTest, SaveAsksBeforeReplacingAFileTheFilterNamedOtherwise)
{
    add(frame(0x100, {0x01}));
    panel->flushNow();
    const struct {
        const char* typed;
        int filter;
        const char* answer;  // empty: no question expected
        bool replaced;
    } cases[] = {
        {"x.blf", 0, "messageButtonNo", false},
        {"x.blf", 0, "messageButtonYes", true},
        {"x.asc", 0, "", true},  // the dialog itself asked about this name
        {"y.trc", 0, "", true},  // nothing of the name the filter makes: nothing to ask
    };
    for (const auto& c : cases) {
        TestSupport::TemporaryFolder folder;
        const std::string older = folder.file("x.asc");
        TestSupport::writeFile(older, "older\n");
        // The name the ASC filter makes: the last lower-case extension becomes ".asc", so "x.blf"
        // and "x.asc" give x.asc, and "y.trc" gives y.asc.
        const QString saved = QString::fromStdString(folder.file(c.typed)).replace(QRegularExpression("\\.[a-z]+$"), ".asc");
        // The answers are given to the boxes in order: first the replace question, then Ok for the
        // result box. An empty first answer stands for no question being asked.
        TestSupport::BoxAnswers answers({{c.answer}, {"messageButtonOk"}});
        const bool wrote = panel->saveChosen(QString::fromStdString(folder.file(c.typed)), c.filter);
        EXPECT_EQ(wrote, c.replaced) << c.typed << " " << c.answer;
        // A question was asked only if the first box seen carries the save dialog's title.
        const bool asked = !answers.seen.isEmpty() && answers.seen.first().title == "Save Messages";
        EXPECT_EQ(asked, *c.answer != 0) << c.typed << " " << c.answer;
        if (asked) {
            EXPECT_EQ(answers.seen.first().text, QDir::toNativeSeparators(saved) + " already exists.\nDo you want to replace it?");
        }
        // The older x.asc changes only when a save went to that very name.
        EXPECT_EQ(TestSupport::readFile(older) == "older\n", !(c.replaced && saved.toStdString() == older)) << c.typed;
        EXPECT_EQ(Core::Services::LogRecorder::importFromFile(saved.toStdString()).size(), c.replaced ? 1u : 0u) << c.typed;
    }
}

TEST_F(MessagePanelTest, SaveOfRowsAFormatHoldsIsPlainSuccess)
{
    TestSupport::TemporaryFolder folder;
    add(frame(0x100, {0x01}));
    panel->flushNow();
    auto seen = captureNextDialog();
    // BLF holds a CAN frame, so nothing is left out and the box is a plain success.
    ASSERT_TRUE(panel->saveToFile(QString::fromStdString(folder.file("one.blf"))));
    EXPECT_EQ(seen->title, QStringLiteral("Success"));
    EXPECT_EQ(seen->text, QStringLiteral("Saved 1 messages."));

    // A list the format holds nothing of writes no file at all.
    panel->clear();
    // TRC cannot hold the only row, a LIN frame. The save fails before any file is created.
    add(frame(0x21, {0x05}, 0, false, Protocol::LIN));
    panel->flushNow();
    seen = captureNextDialog();
    EXPECT_FALSE(panel->saveToFile(QString::fromStdString(folder.file("lin.trc"))));
    EXPECT_EQ(seen->text, QStringLiteral("None of the 1 row(s) can be saved in this file format."));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(folder.file("lin.trc"))));
}

TEST_F(MessagePanelTest, LoadReplacesTheListOnlyWithMessagesTheFileHolds)
{
    TestSupport::TemporaryFolder folder;
    const std::string good = folder.file("good.asc");
    // Three frames at 1, 2 and 3 seconds: two with key 0x100 on CAN1 and one with 0x200 on CAN2.
    ASSERT_TRUE(Core::Services::LogRecorder::exportToFile(
        good, {frame(0x100, {0x01}, 0, false, Protocol::CAN, 10000000), frame(0x100, {0x02}, 0, false, Protocol::CAN, 20000000),
               frame(0x200, {0x03}, 1, false, Protocol::CAN, 30000000)}));
    {
        // A file that exists but holds nothing.
        QFile empty(QString::fromStdString(folder.file("empty.asc")));
        ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    }
    // The list that every failed load must leave unchanged.
    add(frame(0x7FF), 4);
    panel->flushNow();

    // Text in a file named .blf, and a TRC file that declares version 3.0.
    TestSupport::writeFile(folder.file("text.blf"), "date Tue Mar 05 13:00:00.000 2024\n");
    TestSupport::writeFile(folder.file("v3.trc"), ";$FILEVERSION=3.0\n1 1.0 DT 1 0100 Rx - 0\n");

    const struct {
        std::string path;
        const char* text;
        const char* reason;
    } failures[] = {
        {folder.file("missing.asc"), "Cannot open file for reading:\n", ""},
        {folder.file("empty.asc"), "No messages found in file:\n", ""},
        {folder.path(), "Cannot open file for reading:\n", ""},
        {folder.file("text.blf"), "No messages found in file:\n", "The file is not a BLF log file."},
        {folder.file("v3.trc"), "No messages found in file:\n", "TRC file version 3.0 is not supported."},
    };
    for (const auto& f : failures) {
        auto seen = captureNextDialog();
        EXPECT_FALSE(panel->loadFromFile(QString::fromStdString(f.path)));
        EXPECT_EQ(seen->title, QStringLiteral("Error")) << f.path;
        EXPECT_EQ(seen->text, QString::fromLatin1(f.text) + QString::fromStdString(f.path));
        EXPECT_EQ(seen->info, QString::fromLatin1(f.reason));
        EXPECT_EQ(model().rowCount(), 4) << "the list is kept";
    }

    // A file cut off in a frame line loads what it holds, and says it is damaged rather than
    // that all went well.
    const std::string cut = folder.file("cut.asc");
    const std::string whole = TestSupport::readFile(good);
    // If the file ends with a newline, the three searches step back over its last two line ends
    // and land at the start of the next-to-last line. Cutting 20 bytes into that line leaves 2
    // whole frames and a damage report at that offset.
    const std::size_t lastLine = whole.rfind("\n", whole.rfind("\n", whole.rfind("\n") - 1) - 1) + 1;
    TestSupport::writeFile(cut, whole.substr(0, lastLine + 20));
    {
        auto seen = captureNextDialog();
        ASSERT_TRUE(panel->loadFromFile(QString::fromStdString(cut)));
        EXPECT_EQ(seen->title, QStringLiteral("Damaged log file"));
        EXPECT_EQ(seen->text, QStringLiteral("Loaded 2 messages."));
        EXPECT_TRUE(seen->info.startsWith(QStringLiteral("The file is damaged at byte %1: 2 ").arg(lastLine)))
            << seen->info.toStdString();
    }

    auto seen = captureNextDialog();
    // A good load replaces the list. Numbering restarts at 1, and times are measured from the
    // file's first frame, so the third frame is at 2.000000.
    ASSERT_TRUE(panel->loadFromFile(QString::fromStdString(good)));
    EXPECT_EQ(seen->text, QStringLiteral("Loaded 3 messages."));
    panel->flushNow();
    ASSERT_EQ(model().rowCount(), 3);
    EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(2, 1), QStringLiteral("2.000000"));

    // In overwrite mode a loaded file gives one row per key with its last frame.
    setOverwrite(true);
    seen = captureNextDialog();
    ASSERT_TRUE(panel->loadFromFile(QString::fromStdString(good)));
    panel->flushNow();
    ASSERT_EQ(model().rowCount(), 2);
    EXPECT_EQ(cell(0, 5), QStringLiteral("02"));
}

// Load reads the file on a thread of its own: meanwhile the page says so, Load is off and a second
// file is not taken; then the file's frames reach the table a slice per turn of the event loop,
// and the rows are those the same frames give when they come one by one, in either mode and with
// the row cap.
TEST_F(MessagePanelTest, LoadOnAThreadGivesTheRowsOfTheFramesInSlices)
{
    constexpr int kFrames = 60000;
    std::vector<Message> frames;
    frames.reserve(kFrames);
    // Identifiers, channels and keys cycle in threes, so overwrite mode ends with 3 rows. The time
    // step of 10000 is 1 ms at 10,000,000 per second.
    for (int i = 0; i < kFrames; ++i)
        frames.push_back(frame(0x100 + i % 3, {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)},
                               static_cast<uint8_t>(i % 3), false, Protocol::CAN, 10000LL * (i + 1)));
    TestSupport::TemporaryFolder folder;
    const std::string path = folder.file("long.asc");
    ASSERT_TRUE(Core::Services::LogRecorder::exportToFile(path, frames));

    const struct {
        const char* what;
        bool overwrite;
        int cap;
        int rows;
        bool sliced; // the rows take many slices: some turn sees part of the frames counted
    } cases[] = {
        {"scrolling", false, MessagePanel::kDefaultRowCap, kFrames, true},
        {"scrolling past the row cap", false, 1000, 1000, false},
        {"overwrite", true, MessagePanel::kDefaultRowCap, 3, true},
    };
    const auto& ui = panel->widgets();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setOverwrite(c.overwrite);
        panel->setRowCap(c.cap);
        // A list that the load must replace.
        add(frame(0x7FF));
        panel->flushNow();

        auto seen = captureNextDialog();
        // true means the read has started. The result box comes later, when the thread is done.
        ASSERT_TRUE(panel->loadFromFileInBackground(QString::fromStdString(path)));
        EXPECT_EQ(ui.messageCountLabel->text(), QStringLiteral("Loading long.asc…"));
        EXPECT_FALSE(ui.loadButton->isEnabled());
        // A second load is refused while the first one is still reading.
        EXPECT_FALSE(panel->loadFromFileInBackground(QString::fromStdString(folder.file("other.asc"))));
        // What the count is at each turn of the event loop once the file is in.
        std::vector<uint64_t> counts;
        // A zero-interval timer fires once per turn of the event loop. It records the count only
        // after reading has ended, so the counts show the frames arriving in slices.
        QTimer turns;
        turns.setInterval(0);
        QObject::connect(&turns, &QTimer::timeout, [&] {
            if (!panel->loading())
                counts.push_back(panel->receivedCount());
        });
        turns.start();
        // loading() turns false once the file is read. By then the result box is up and Load is
        // enabled again, but the frames may still be reaching the table.
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !panel->loading(); }));
        EXPECT_EQ(seen->text, QStringLiteral("Loaded %1 messages.").arg(kFrames));
        EXPECT_TRUE(ui.loadButton->isEnabled());
        ASSERT_TRUE(TestSupport::processEventsUntil([&] { return panel->receivedCount() == kFrames; }));
        turns.stop();
        EXPECT_EQ(ui.messageCountLabel->text(), QStringLiteral("Messages: %1").arg(kFrames));
        const bool between = std::any_of(counts.begin(), counts.end(), [](uint64_t n) { return n > 0 && n < kFrames; });
        if (c.sliced) {
            EXPECT_TRUE(between);
        }

        // A second panel is given the same frames one at a time with the same mode and cap. Its
        // rows must match the loaded ones cell for cell.
        MessagePanel oneByOne;
        oneByOne.widgets().overwriteButton->setChecked(c.overwrite);
        oneByOne.setRowCap(c.cap);
        for (const Message& m : frames)
            oneByOne.addMessage(m);
        oneByOne.flushNow();
        ASSERT_EQ(model().rowCount(), c.rows);
        ASSERT_EQ(oneByOne.model()->rowCount(), c.rows);
        for (int row = 0; row < c.rows; ++row) {
            for (int column = 0; column < GUI::Widgets::kMessageColumnCount; ++column)
                ASSERT_EQ(model().rowAt(row)->cell(column), oneByOne.model()->rowAt(row)->cell(column))
                    << row << "," << column;
        }
    }

    // A file that cannot be opened is said so as from the synchronous load, and the list stays.
    auto seen = captureNextDialog();
    // A missing file still starts a background load. The error comes when it ends, and the 3
    // overwrite rows and the count from the last case stay.
    ASSERT_TRUE(panel->loadFromFileInBackground(QString::fromStdString(folder.file("missing.asc"))));
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return !panel->loading(); }));
    EXPECT_EQ(seen->text, QStringLiteral("Cannot open file for reading:\n") + QString::fromStdString(folder.file("missing.asc")));
    EXPECT_EQ(model().rowCount(), 3);
    EXPECT_EQ(ui.messageCountLabel->text(), QStringLiteral("Messages: %1").arg(kFrames));
}

// The page's own texts, its column titles, the texts of the rows it builds, its labels and the
// boxes it raises all come from the catalogue of the installed language.
TEST_F(MessagePanelTest, TextsFollowTheInstalledLanguage)
{
    struct Text {
        const char* what;
        const char* english;
        const char* chinese;
    };
    // The entries are in the same order as the vector that shownTexts returns.
    const Text texts[] = {
        {"group title", "Message Monitor", "报文监视"},
        {"overwrite button", "Overwrite", "覆盖"},
        {"first find scope", "All Columns", "所有列"},
        {"name column title", "Msg Name", "报文名称"},
        {"count label", "Messages: 4", "报文：4"},
        {"changed bits tool tip", "Changed bits:\nByte 0: bit 1 (DBC bit 1)",
         "已变化的位：\n字节 0：位 1（DBC 位 1）"},
        {"mask label", "Masked 1 bit(s)", "已屏蔽 1 位"},
        {"error frame row", "CAN error frame: stuff error, CRC error · error passive (TEC 130 / REC 2)",
         "CAN 错误帧：填充错误、CRC 错误 · 错误被动（TEC 130 / REC 2）"},
        {"LIN row without a response", "No response from slave", "从节点无响应"},
        {"load failure title", "Error", "错误"},
        {"load failure text", "Cannot open file for reading:\n", "无法打开文件进行读取：\n"},
    };
    TestSupport::TemporaryFolder folder;
    const QString missing = QString::fromStdString(folder.file("missing.asc"));

    // Rows keep the texts they were built with, so each language builds its own.
    auto shownTexts = [&] {
        // Turning overwrite off and on empties the list, so each call builds fresh rows in the
        // current language.
        setOverwrite(false);
        setOverwrite(true);
        add(frame(0x100, {0x01}));
        panel->flushNow();
        // 01 then 03 flips only bit 1 of byte 0, which is what the tool tip names. Masking then
        // reports 1 bit.
        add(frame(0x100, {0x03}));
        // The error frame becomes row 1 and the LIN frame without a response becomes row 2. Their
        // descriptions are in column 9, and four frames give "Messages: 4".
        Message error = frame(0, {0, 2, 130, 2, 1, 0, 0x21, 1});
        error.frameKind = Message::kFrameCanError;
        add(error);
        Message silent = frame(0x11, {}, 0, false, Protocol::LIN);
        silent.frameKind = Message::kFrameLinNoResponse;
        add(silent);
        panel->flushNow();
        const QString changedBits = model().index(0, 5).data(Qt::ToolTipRole).toString();
        panel->widgets().maskChangesButton->click();
        auto seen = captureNextDialog();
        // A missing file raises the load error box, whose title and text prefix are compared.
        EXPECT_FALSE(panel->loadFromFile(missing));
        const auto& ui = panel->widgets();
        return std::vector<QString> {ui.messageGroup->title(),
                                     ui.overwriteButton->text(),
                                     ui.findScopeCombo->itemText(0),
                                     model().headerData(8, Qt::Horizontal).toString(),
                                     ui.messageCountLabel->text(),
                                     changedBits,
                                     ui.maskStatusLabel->text(),
                                     cell(1, 9),
                                     cell(2, 9),
                                     seen->title,
                                     seen->text.left(seen->text.size() - missing.size())};
    };
    auto switchTo = [](const char* language) {
        const bool loaded = I18nManager::instance().loadLanguage(language);
        // Delivers the posted LanguageChange events so the widgets translate their texts again
        // before they are read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCoreApplication::processEvents();
        return loaded;
    };
    // The destructor switches back to English even when an ASSERT leaves the body early, so later
    // tests see English texts.
    struct BackToEnglish {
        std::function<bool(const char*)> switchTo;
        ~BackToEnglish() { switchTo("en_US"); }
    } backToEnglish {switchTo};

    ASSERT_TRUE(switchTo("zh_CN"));
    std::vector<QString> shown = shownTexts();
    ASSERT_EQ(shown.size(), std::size(texts));
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], QString::fromUtf8(texts[i].chinese)) << texts[i].what;

    ASSERT_TRUE(switchTo("en_US"));
    shown = shownTexts();
    for (std::size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], QString::fromUtf8(texts[i].english)) << texts[i].what;
}

} // namespace
