// The Sequence tab: row texts and flag rules as tables, the panel as a user edits and runs it
// against a recording send function, and the Transmit page handing it the list and the project's
// steps. Pictures of a running sequence go to captures/sequence_<theme>_<language>.png.

// Before any Qt object header: the databases have members named "signals", which Qt makes a keyword.
#include "gui/support/PageCapture.h"

#include "drivers/interface/CANMessage.h"
#include "gui/support/GuiTestApp.h"
#include "gui/widgets/MessageSenderWidget.h"
#include "gui/widgets/SequencePanel.h"
#include "support/CoreTestApp.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <utility>

using Core::Hardware::ChannelRef;
using Core::Models::SequenceStep;
using GUI::Widgets::SequencePanel;
namespace SequenceRowsOf = GUI::Widgets::SequenceRows;

namespace {

// Builds a step from the four values the tests vary; every other field keeps SequenceStep's
// defaults, so tests that need flags, data or a disabled step set them afterwards.
SequenceStep makeStep(const QString& name, const QString& channel, const QString& id, int delayMs = 100)
{
    SequenceStep s;
    s.name = name;
    s.channel = channel;
    s.canId = id;
    s.delayMs = delayMs;
    return s;
}

// Each type value is applied, read back and looked up among the offered values, so applyTypeValue,
// typeValueOf and typeValues must agree for every bus and flag combination in the table.
TEST(SequenceRows, TypeValuesFollowTheFlagsBothWays)
{
    struct Case {
        const char* value;
        const char* channel;
        bool extended, remote, canFd, brs;
    };
    // The first eight rows are CAN types and the last two are LIN types, picked by the step's
    // channel; one remote row uses CAN2, so a second CAN channel is covered too.
    const Case cases[] = {
        {"Standard", "CAN1", false, false, false, false},
        {"Extended", "CAN1", true, false, false, false},
        {"Standard+RTR", "CAN1", false, true, false, false},
        {"Extended+RTR", "CAN2", true, true, false, false},
        {"Standard+FD", "CAN1", false, false, true, false},
        {"Extended+FD", "CAN1", true, false, true, false},
        {"Standard+FD+BRS", "CAN1", false, false, true, true},
        {"Extended+FD+BRS", "CAN1", true, false, true, true},
        {"Data", "LIN1", false, false, false, false},
        {"Header only", "LIN1", false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SequenceStep step;
        step.channel = c.channel;
        // The flags start at the opposite of what the case expects, so a flag that applyTypeValue
        // leaves untouched fails its check instead of passing by its default.
        step.extended = !c.extended;
        step.remote = !c.remote;
        step.canFd = !c.canFd;
        step.brs = !c.brs;
        SequenceRowsOf::applyTypeValue(step, c.value);
        EXPECT_EQ(step.extended, c.extended);
        EXPECT_EQ(step.remote, c.remote);
        EXPECT_EQ(step.canFd, c.canFd);
        EXPECT_EQ(step.brs, c.brs);
        // Round trip: the text derived from the flags just set must be the text that set them.
        EXPECT_EQ(SequenceRowsOf::typeValueOf(step), QString(c.value));
        EXPECT_TRUE(SequenceRowsOf::typeValues(step).contains(c.value)) << "a row's own type is always offered";
    }
    SequenceStep fd;
    fd.canFd = true;
    // A step with only canFd set and no channel is offered five values, which pins how many that
    // list holds.
    EXPECT_EQ(SequenceRowsOf::typeValues(fd).size(), 5) << "FD values only for a step that has one";
}

// normalizeData returns whether the text is accepted within the byte limit. Accepted text is
// written back with each byte as two upper-case hex digits and single spaces, so "1 a  ff" becomes
// "01 0A FF". A three-digit token, a non-hex token, or nine bytes against a limit of 8 are
// refused; the same nine bytes pass with a limit of 64.
TEST(SequenceRows, DataIdentifiersAndChannelLists)
{
    struct DataCase {
        const char* text;
        int limit;
        const char* normalized;  // nullptr: refused
    };
    const DataCase data[] = {
        {"1 a  ff", 8, "01 0A FF"}, {"", 8, ""},         {"123", 8, nullptr},
        {"zz", 8, nullptr},         {"1 2 3 4 5 6 7 8 9", 8, nullptr},
        {"1 2 3 4 5 6 7 8 9", 64, "01 02 03 04 05 06 07 08 09"},
    };
    for (const DataCase& c : data) {
        SCOPED_TRACE(c.text);
        // The output is seeded but only checked for accepted input, so what a refused call leaves
        // in it is not part of the contract tested here.
        QString out = "unchanged";
        EXPECT_EQ(SequenceRowsOf::normalizeData(c.text, c.limit, out), c.normalized != nullptr);
        if (c.normalized) {
            EXPECT_EQ(out, QString(c.normalized));
        }
    }
    // Identifiers format as upper-case hex digits behind a lower-case "0x" prefix, for example 256
    // gives "0x100".
    EXPECT_EQ(SequenceRowsOf::formatId(256), "0x100");
    EXPECT_EQ(SequenceRowsOf::formatId(0x1ab), "0x1AB");
    // With no known channels the list falls back to CAN1 and CAN2. A current channel is matched
    // without regard to case, so "can1" adds nothing; one that is missing is appended in upper
    // case, as "lin4" becomes LIN4.
    EXPECT_EQ(SequenceRowsOf::channelItems({}, QString()), (QStringList{"CAN1", "CAN2"}));
    EXPECT_EQ(SequenceRowsOf::channelItems({{"CAN", 1}, {"LIN", 1}}, "can1"), (QStringList{"CAN1", "LIN1"}));
    EXPECT_EQ(SequenceRowsOf::channelItems({{"CAN", 1}}, "lin4"), (QStringList{"CAN1", "LIN4"}));
}

// The fixture gives the panel a converter and a sender that record the identifier of every sent
// frame. sentIds is guarded by mutex and refuseConvert is atomic, so the callbacks may run off the
// test's thread; sent() copies the list under the same lock.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fixed size gives the table room to lay out its columns before any check reads them.
        panel.resize(900, 400);
        panel.setSequenceSender(
            [this](const Core::Bus::Message& m) -> std::shared_ptr<Drivers::BaseMessage> {
                // A null frame is how the panel learns that a step cannot be sent;
                // StartRefusesWhatCannotRun turns this on and expects a "cannot be sent" status
                // with nothing sent.
                if (refuseConvert)
                    return nullptr;
                return std::make_shared<Drivers::CANMessage>(m.id(), m.channel, m.data(), m.fd);
            },
            [this](std::shared_ptr<Drivers::BaseMessage> frame) {
                std::lock_guard<std::mutex> lock(mutex);
                sentIds.push_back(frame->id);
                // Every frame is reported as sent, so any status the tests see comes from the
                // panel's own rules, not from a failed send.
                return true;
            });
    }

    template <typename T>
    T* child(const char* name)
    {
        // A missing child records a failure that carries its object name, and the null pointer is
        // still returned to the caller.
        T* widget = panel.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QTableWidget* table() { return child<QTableWidget>("seqTable"); }
    void click(const char* name) { child<QPushButton>(name)->click(); }
    // Sets a cell's text as a user edit would, then processes events so whatever the panel queues
    // in reaction has run before the test reads the model or the cell.
    void edit(int row, int column, const QString& text)
    {
        table()->item(row, column)->setText(text);
        QApplication::processEvents();
    }
    QString cell(int row, int column) { return table()->item(row, column)->text(); }
    QString status() { return child<QLabel>("seqStatusLabel")->text(); }
    // Rebuilt rows replace their combo boxes; the old ones go at the next deferred delete.
    QComboBox* combo(const QString& name)
    {
        // Flushes pending deletes first, so findChild cannot return a combo box from a rebuilt row
        // that is still waiting to be deleted and carries the same name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return panel.findChild<QComboBox*>(name);
    }
    // Chooses an entry by its item data, not its shown text, so the helper works in any language;
    // a missing box or value fails the test.
    void choose(const QString& comboName, const QString& data)
    {
        QComboBox* box = combo(comboName);
        ASSERT_NE(box, nullptr) << comboName.toStdString();
        const int index = box->findData(data);
        ASSERT_GE(index, 0) << data.toStdString();
        box->setCurrentIndex(index);
        QApplication::processEvents();
    }
    std::vector<uint32_t> sent()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sentIds;
    }

    // Declared before panel, so the application exists before the widget is built and, by reverse
    // destruction order, outlives it.
    TestSupport::GuiAppFirst appFirst;
    SequencePanel panel;
    std::atomic<bool> refuseConvert{false};
    std::mutex mutex;
    std::vector<uint32_t> sentIds;
};

TEST_F(PanelTest, AddStepInsertsAfterTheSelectionWithTheChannelsDefaults)
{
    // Three steps with row 0 selected: the new step lands at index 1, and its default name carries
    // the number 4, the size of the list after the add.
    panel.setSequence({makeStep("A", "CAN1", "0x1"), makeStep("B", "CAN1", "0x2"), makeStep("C", "CAN1", "0x3")}, 1);
    QSignalSpy changed(&panel, &SequencePanel::sequenceChanged);
    table()->selectRow(0);
    click("seqAddButton");
    ASSERT_EQ(panel.sequence().size(), 4);
    EXPECT_EQ(panel.sequence()[1].name, "Step 4");
    EXPECT_EQ(panel.sequence()[1].channel, "CAN1");
    // A CAN step starts with eight zero bytes, and one sequenceChanged is emitted for the whole
    // add.
    EXPECT_EQ(panel.sequence()[1].data, "00 00 00 00 00 00 00 00");
    EXPECT_EQ(table()->currentRow(), 1);
    EXPECT_EQ(changed.count(), 1);

    // From an empty list with LIN as the only channel, the new step takes LIN1, the identifier
    // 0x10 and the LIN type "Data" instead of the CAN defaults.
    panel.setSequence({}, 1);
    panel.setAvailableChannels({{"LIN", 1}});
    click("seqAddButton");
    ASSERT_EQ(panel.sequence().size(), 1);
    EXPECT_EQ(panel.sequence()[0].channel, "LIN1");
    EXPECT_EQ(panel.sequence()[0].canId, "0x10");
    EXPECT_EQ(SequenceRowsOf::typeValueOf(panel.sequence()[0]), "Data");
}

// Column 3 holds the identifier, 5 the data and 6 the wait; columns 2 and 4 hold the channel and
// type combo boxes, named by row as seqCh_N and seqType_N.
TEST_F(PanelTest, CellAndComboEditsKeepEachStepWithinItsBus)
{
    SequenceStep fd = makeStep("F", "CAN1", "0x5");
    fd.canFd = true;
    SequenceStep wide = makeStep("W", "CAN1", "0x1FFFFFFF");
    wide.extended = true;
    panel.setSequence({makeStep("A", "CAN1", "0x100"), fd, wide}, 1);
    QSignalSpy changed(&panel, &SequencePanel::sequenceChanged);

    // The typed "1ab" is stored and shown as "0x1AB". "800" on a standard step is refused, and the
    // cell falls back to the stored text; only the accepted edit counts in the spy.
    edit(0, 3, "1ab");
    EXPECT_EQ(panel.sequence()[0].canId, "0x1AB");
    EXPECT_EQ(cell(0, 3), "0x1AB");
    edit(0, 3, "800");
    EXPECT_EQ(panel.sequence()[0].canId, "0x1AB");
    EXPECT_EQ(cell(0, 3), "0x1AB") << "a refused edit shows the stored value again";
    EXPECT_EQ(changed.count(), 1);

    // Nine bytes are too many for a classic CAN step, so its data stays at makeStep's empty
    // default, while the FD step in row 1 takes all 64 bytes.
    edit(0, 5, "1 2 3 4 5 6 7 8 9");
    EXPECT_EQ(panel.sequence()[0].data, "");
    const QString sixtyFour = QString("ab ").repeated(64).trimmed().toUpper();
    edit(1, 5, sixtyFour);
    EXPECT_EQ(panel.sequence()[1].data, sixtyFour);
    // A wait of 600001 ms is refused and 100 stays; " 250 " is accepted once the spaces are
    // trimmed.
    edit(1, 6, "600001");
    EXPECT_EQ(panel.sequence()[1].delayMs, 100);
    edit(1, 6, " 250 ");
    EXPECT_EQ(panel.sequence()[1].delayMs, 250);

    // Turning the extended 0x1FFFFFFF step into a standard one clamps its identifier to 0x7FF, the
    // largest standard value, instead of keeping an identifier the new type cannot carry.
    choose("seqType_2", "Standard");
    EXPECT_EQ(panel.sequence()[2].canId, "0x7FF");
    EXPECT_FALSE(panel.sequence()[2].extended);

    panel.setSequence({makeStep("A", "CAN1", "0x100")}, 1);
    panel.setAvailableChannels({{"CAN", 1}, {"LIN", 1}});
    changed.clear();
    // Moving a CAN step onto LIN1 resets it to identifier 0x0 and type "Data" in a single
    // sequenceChanged. The row's type box is rebuilt with the two LIN values, so the new box is
    // fetched again by name.
    choose("seqCh_0", "LIN1");
    EXPECT_EQ(panel.sequence()[0].channel, "LIN1");
    EXPECT_EQ(panel.sequence()[0].canId, "0x0");
    EXPECT_EQ(SequenceRowsOf::typeValueOf(panel.sequence()[0]), "Data");
    EXPECT_EQ(changed.count(), 1);
    ASSERT_NE(combo("seqType_0"), nullptr);
    EXPECT_EQ(combo("seqType_0")->count(), 2);
}

TEST_F(PanelTest, StartRefusesWhatCannotRun)
{
    // Before a device is connected, Start is disabled and its tooltip gives the reason.
    EXPECT_FALSE(child<QPushButton>("seqStartButton")->isEnabled());
    EXPECT_EQ(child<QPushButton>("seqStartButton")->toolTip(), "Connect a device first");
    panel.setHardwareConnected(true);

    SequenceStep off = makeStep("Off", "CAN1", "0x1");
    off.enabled = false;
    panel.setSequence({off}, 1);
    EXPECT_FALSE(child<QPushButton>("seqStartButton")->isEnabled()) << "no enabled step";

    // Loops of 0 repeat until stopped, so zero-millisecond waits are refused with a status line
    // and no run starts.
    panel.setSequence({makeStep("A", "CAN1", "0x1", 0), makeStep("B", "CAN1", "0x1", 0)}, 0);
    click("seqStartButton");
    EXPECT_EQ(status(), "To repeat until stopped, the waits must add up to more than 0 ms");
    EXPECT_FALSE(panel.isRunning());

    // setSequence takes 0x800 on a standard step without checking it. Start checks every step,
    // names the first bad one by its one-based number, and selects its row.
    panel.setSequence({makeStep("A", "CAN1", "0x1"), makeStep("B", "CAN1", "0x800")}, 1);
    click("seqStartButton");
    EXPECT_EQ(status(), "Step 2: Invalid ID");
    EXPECT_EQ(table()->currentRow(), 1);
    EXPECT_FALSE(panel.isRunning());

    panel.setSequence({makeStep("A", "CAN1", "0x1")}, 1);
    // The converter now returns null, so Start stops at step 1 before any frame is sent.
    refuseConvert = true;
    click("seqStartButton");
    EXPECT_EQ(status(), "Step 1: cannot be sent on this device");
    EXPECT_FALSE(panel.isRunning());
    EXPECT_TRUE(sent().empty());
}

TEST_F(PanelTest, ProgressRunsThroughStepsAndRoundsAndSkipsDisabledSteps)
{
    panel.setHardwareConnected(true);
    SequenceStep off = makeStep("Off", "CAN1", "0x9");
    off.enabled = false;
    // The disabled middle step is left out of the count: "Step 2 of 2" is row 2, and two rounds
    // give four frames in the order 1, 2, 1, 2.
    panel.setSequence({makeStep("A", "CAN1", "0x1", 150), off, makeStep("B", "CAN1", "0x2", 150)}, 2);
    QSignalSpy runningSpy(&panel, &SequencePanel::runningChanged);
    click("seqStartButton");
    ASSERT_TRUE(panel.isRunning());
    // While running, adding is disabled and cells are not editable, so the list cannot change
    // under the run.
    EXPECT_FALSE(child<QPushButton>("seqAddButton")->isEnabled());
    EXPECT_FALSE(table()->item(0, 3)->flags() & Qt::ItemIsEditable);
    QStringList seen;
    QSet<int> highlighted;
    // Polls until the run ends, for at most 5000 ms, collecting the status texts and every
    // highlighted row seen along the way.
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] {
            // A text is recorded only when it differs from the last one, so the list holds each
            // state once, in order.
            if (seen.isEmpty() || seen.last() != status())
                seen << status();
            if (panel.highlightedStep() >= 0)
                highlighted << panel.highlightedStep();
            return !panel.isRunning();
        },
        5000));
    // The last step has no wait after it: the poll that sees it also sees the end of the run.
    EXPECT_EQ(seen.join('|').toStdString(), (QStringList{"Running…", "Step 1 of 2 · round 1 of 2", "Step 2 of 2 · round 1 of 2",
                                 "Step 1 of 2 · round 2 of 2", "Done: sent 4 frame(s)"})
                                  .join('|')
                                  .toStdString());
    // Only the enabled rows 0 and 2 were ever highlighted. Two running changes, start and end,
    // prove the run reported its own end.
    EXPECT_EQ(highlighted, (QSet<int>{0, 2}));
    EXPECT_EQ(sent(), (std::vector<uint32_t>{1, 2, 1, 2}));
    ASSERT_EQ(runningSpy.count(), 2);
    EXPECT_TRUE(child<QPushButton>("seqAddButton")->isEnabled());
}

TEST_F(PanelTest, DisconnectStopAndProjectLoadEndARun)
{
    panel.setHardwareConnected(true);
    // One step with a 20 ms wait and loops of 0 repeats until something ends it; each of the three
    // endings below is checked.
    const QVector<SequenceStep> endless{makeStep("A", "CAN1", "0x1", 20)};

    panel.setSequence(endless, 0);
    click("seqStartButton");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return sent().size() >= 2; }, 3000));
    // A disconnect ends the run at once, without processing events, and says why in the status
    // line.
    panel.setHardwareConnected(false);
    EXPECT_FALSE(panel.isRunning());
    EXPECT_EQ(status(), "Device disconnected, sequence stopped");

    panel.setHardwareConnected(true);
    click("seqStartButton");
    ASSERT_TRUE(panel.isRunning());
    // Stop ends the run with a status that counts the frames sent; the count depends on timing, so
    // only the start of the text is checked.
    click("seqStopButton");
    EXPECT_FALSE(panel.isRunning());
    EXPECT_TRUE(status().startsWith("Stopped: sent ")) << status().toStdString();

    click("seqStartButton");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return panel.highlightedStep() == 0; }, 3000));
    const QVector<SequenceStep> loaded{makeStep("L1", "CAN2", "0x7"), makeStep("L2", "CAN2", "0x8")};
    // Loading a project while running stops the run, clears the stop text, and replaces both the
    // steps and the loop count, and the table shows the new rows.
    panel.setSequence(loaded, 3);
    EXPECT_FALSE(panel.isRunning());
    EXPECT_TRUE(status().isEmpty()) << "loading clears the stop text";
    EXPECT_EQ(panel.sequence(), loaded);
    EXPECT_EQ(panel.loops(), 3);
    EXPECT_EQ(cell(1, 1), "L2");
    const size_t after = sent().size();
    // 60 ms is three of the old step's 20 ms waits, long enough for a frame that was still
    // scheduled to show up.
    QTest::qWait(60);
    EXPECT_EQ(sent().size(), after) << "nothing leaves once the run has ended";
}

TEST_F(PanelTest, TransmitPageHandsOverListRowsStepsAndStops)
{
    GUI::Widgets::MessageSenderWidget page;
    QSignalSpy changed(&page, &GUI::Widgets::MessageSenderWidget::messagesChanged);
    // The odd spellings "0X123" and "can1" check that rows taken from the message list are
    // normalized to "0x123" and "CAN1"; the row's interval of 10 does not become the step's wait,
    // which is 100.
    Core::Models::TransmitMessageConfig a;
    a.name = "A";
    a.canId = "0X123";
    a.data = "01 02";
    a.channel = "can1";
    a.interval = 10;
    Core::Models::TransmitMessageConfig b = a;
    b.name = "B";
    b.canId = "0x124";
    page.setMessages({a, b});
    auto* inner = page.findChild<SequencePanel*>("sequencePanel");
    ASSERT_NE(inner, nullptr);
    // A sequence loaded through the page reaches the inner panel with its loop count and does not
    // emit messagesChanged.
    page.setSequence({makeStep("S", "CAN1", "0x1")}, 4);
    EXPECT_EQ(page.sequenceLoops(), 4);
    EXPECT_EQ(changed.count(), 0) << "a loaded sequence is no user edit";

    // With no row selected in the message table, both rows are appended after the existing step,
    // giving three steps and one messagesChanged.
    inner->findChild<QPushButton*>("seqAddFromListButton")->click();
    const QVector<SequenceStep> steps = page.sequence();
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[1].canId, "0x123");
    EXPECT_EQ(steps[1].channel, "CAN1");
    EXPECT_EQ(steps[1].delayMs, 100);
    EXPECT_EQ(steps[2].name, "B");
    EXPECT_EQ(inner->statusText(), "Added 2 step(s) from the message list");
    EXPECT_EQ(changed.count(), 1) << "the step edit reaches the window";

    // With row 1 selected, only that row is added, as the fourth step.
    page.findChild<QTableWidget*>("messageTableWidget")->selectRow(1);
    inner->findChild<QPushButton*>("seqAddFromListButton")->click();
    ASSERT_EQ(page.sequence().size(), 4);
    EXPECT_EQ(page.sequence()[3].name, "B") << "only the selected row";
}

// The theme's padding and the longer labels of a language must not cut a channel's number or a
// type's name: the two combo columns are at least as wide as the widest of their boxes wants.
TEST_F(PanelTest, ChannelAndTypeColumnsShowTheirWholeTextInEveryThemeAndLanguage)
{
    // Three channels and one row of each kind put the longest type text, "Extended+FD+BRS", and
    // every channel name into the boxes.
    panel.setAvailableChannels({{"CAN", 1}, {"CAN", 2}, {"LIN", 1}});
    SequenceStep fd = makeStep("Burst", "CAN2", "0x18FF0001", 200);
    fd.extended = true;
    fd.canFd = true;
    fd.brs = true;
    panel.setSequence({makeStep("Start", "CAN1", "0x100", 200), fd, makeStep("Wake", "LIN1", "0x3C", 200)}, 1);
    // Shown so the style lays out the boxes and reports real size hints.
    panel.show();
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        SCOPED_TRACE(std::string(language) + " " + theme);
        // After each theme or language switch, the rows may be rebuilt; old boxes are deleted
        // first so the later lookups find the new ones.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Floors of 96 and 176 pixels for the channel and type columns, and no horizontal scroll
        // bar, so the table is no wider than its view.
        EXPECT_GE(table()->columnWidth(2), 96);
        EXPECT_GE(table()->columnWidth(4), 176);
        EXPECT_EQ(table()->horizontalScrollBar()->maximum(), 0) << "no wider than the boxes need";
        for (int row = 0; row < 3; ++row) {
            for (const auto& [column, name] : {std::pair{2, "seqCh_%1"}, std::pair{4, "seqType_%1"}}) {
                QComboBox* box = combo(QString::fromLatin1(name).arg(row));
                ASSERT_NE(box, nullptr);
                EXPECT_GE(table()->columnWidth(column), box->sizeHint().width());
                // The style draws the entry in the box's edit field as laid out in the cell.
                QStyleOptionComboBox option;
                // The option describes the box as it is now, so the style computes the edit field
                // at the width the cell gave it; the text plus 2 pixels must fit in that field.
                option.initFrom(box);
                option.subControls = QStyle::SC_All;
                const QRect field =
                    box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
                EXPECT_GE(field.width(), box->fontMetrics().horizontalAdvance(box->currentText()) + 2)
                    << box->currentText().toStdString() << " in " << box->objectName().toStdString();
            }
        }
    });
    panel.hide();
}

// A run that repeats until stopped keeps a row highlighted while the captures are taken in each
// theme and language.
TEST_F(PanelTest, CapturesOfARunningSequence)
{
    panel.setHardwareConnected(true);
    panel.setAvailableChannels({{"CAN", 1}, {"LIN", 1}});
    SequenceStep fd = makeStep("Burst", "CAN1", "0x18FF0001", 200);
    fd.extended = true;
    fd.canFd = true;
    fd.brs = true;
    // Nine bytes on an FD step and a two-byte LIN step give the data column texts of different
    // lengths in the picture.
    fd.data = "11 22 33 44 55 66 77 88 99";
    SequenceStep lin = makeStep("Wake", "LIN1", "0x3C", 200);
    lin.data = "01 02";
    panel.setSequence({makeStep("Start", "CAN1", "0x100", 200), fd, lin}, 0);
    click("seqStartButton");
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return panel.highlightedStep() == 1; }, 3000));
    // Only the highlighted row's name cell gets the translucent teal background; row 0 has no
    // brush.
    EXPECT_EQ(table()->item(1, 1)->background().color(), QColor(21, 181, 179, 70));
    EXPECT_EQ(table()->item(0, 1)->background().style(), Qt::NoBrush);
    // Deletes the replaced boxes before capturing, so none of them is drawn into the images.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        const QImage image =
            TestSupport::saveCapture(panel, QString("sequence_%1_%2.png").arg(theme, language));
        ASSERT_FALSE(image.isNull());
        // A painted page must give more than eight colours in sampledColours' count.
        EXPECT_GT(TestSupport::sampledColours(image, 8), 8u);
    });
    // Stops the endless run before the fixture destroys the panel.
    panel.stop();
}

} // namespace
