// The Transmit page driven as a user drives it: list cell edits, the stored list, the single-message
// form, Send All, cyclic sending against a device with four periodic slots, the signal editor,
// the database pickers, list files, and the simulated CAN device end to end. Also pictures of the
// page (captures/transmit_<theme>_<language>.png in the build folder).

// Before any Qt object header: the databases have members named "signals", which Qt makes a keyword.
#include "gui/support/PageCapture.h"
#include "gui/support/TabFromView.h"
#include "core/projects/Project.h"

#include "core/hardware/FrameEvents.h"
#include "core/hardware/HardwareHub.h"
#include "core/hardware/TransmitQueue.h"
#include "drivers/can_simulation/CanSimulationDriver.h"
#include "drivers/interface/CANMessage.h"
#include "drivers/interface/FakeDriver.h"
#include "gui/support/GuiTestApp.h"
#include "gui/widgets/MessageSenderWidget.h"
#include "gui/widgets/TransmitRows.h"
#include "gui/widgets/TxSignalEditor.h"
#include "infrastructure/events/EventBus.h"
#include "support/CoreTestApp.h"
#include "support/LogCapture.h"
#include "support/ModalAnswers.h"
#include "support/TemporaryFolder.h"

#include <QAbstractItemDelegate>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <map>
#include <memory>
#include <mutex>

using Core::Bus::Message;
using Core::Bus::Protocol;
using Core::Hardware::ChannelRef;
using Core::Hardware::HardwareHub;
using Core::Models::TransmitMessageConfig;
using GUI::Widgets::MessageSenderWidget;
using GUI::Widgets::TxSignalEditor;
using TestSupport::LogCapture;
using Level = Infrastructure::Logging::LogLevel;

namespace {

// Joins the fixtures folder given at compile time with a relative path; for example
// "dbc/multiplexed.dbc" becomes that folder followed by "/dbc/multiplexed.dbc".
QString fixture(const char* relative)
{
    return QString::fromLatin1(TARVO_FIXTURES_DIR) + "/" + relative;
}

// A device with four periodic slots per channel whose counters the test sets, and whose stall
// recovery count the test raises.
class SlotDriver : public TestSupport::FakeDriver {
public:
    // One periodic slot as the fake stores it: the armed flag, the period in microseconds, the
    // repeat count, the sent counter that the test sets by hand, the frame flags and the payload.
    struct Slot {
        bool armed = false;
        uint32_t periodUs = 0;
        uint32_t repeat = 0;
        uint32_t sent = 0;
        bool extended = false;
        bool remote = false;
        std::vector<uint8_t> data;
    };
    using FakeDriver::FakeDriver;

    // Returns whatever the test has stored, including out-of-range values such as 100000 or -5
    // that SlotCountsBeyondOneByteAreClamped uses.
    int32_t periodicSlotCount() override { return slotCount; }
    // Ignores its pointer argument; raising stalls is how a test makes the page see that the
    // device restarted its channels.
    uint32_t stallRecoveryCount(uint32_t*) override { return stalls; }
    // Keys the slot by the frame's channel and the slot index, overwrites any earlier entry with
    // sent reset to 0, and counts the call in setCalls so tests can tell a re-created slot from
    // one updated in place.
    bool setPeriodic(uint8_t slot, const Drivers::BaseMessage& frame, uint32_t periodUs, uint32_t repeat) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        Slot& s = slotTable[{frame.channel, slot}];
        s = Slot{true, periodUs, repeat, 0, frame.isExtended, frame.isRemote, frame.data};
        ++setCalls;
        return true;
    }
    // Refuses to update a slot that was never set or is disarmed, and also refuses while
    // acceptUpdates is false, which lets a test push the page into re-creating the slot.
    bool updatePeriodic(uint8_t channel, uint8_t slot, const std::vector<uint8_t>& data) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = slotTable.find({channel, slot});
        if (it == slotTable.end() || !it->second.armed || !acceptUpdates)
            return false;
        it->second.data = data;
        return true;
    }
    // Reports the final sent counter through the optional pointer and disarms the slot but keeps
    // its entry, so slot() still returns the last state after a stop.
    bool clearPeriodic(uint8_t channel, uint8_t slot, uint32_t* sent) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = slotTable.find({channel, slot});
        if (it == slotTable.end())
            return false;
        if (sent)
            *sent = it->second.sent;
        it->second.armed = false;
        return true;
    }
    // Reports the counter the test set with setSent; returns false for a slot that was never set.
    bool periodicStats(uint8_t channel, uint8_t slot, uint32_t* sent) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto it = slotTable.find({channel, slot});
        if (it == slotTable.end())
            return false;
        *sent = it->second.sent;
        return true;
    }
    // Returns a copy taken under the lock; operator[] adds a default, unarmed entry for a slot
    // that was never set, so an unused slot reads as not armed.
    Slot slot(int channel, int index)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return slotTable[{static_cast<uint8_t>(channel), static_cast<uint8_t>(index)}];
    }
    // Stands in for device progress: the page sees the new counter the next time it polls the
    // slot.
    void setSent(int channel, int index, uint32_t sent)
    {
        std::lock_guard<std::mutex> lock(mutex);
        slotTable[{static_cast<uint8_t>(channel), static_cast<uint8_t>(index)}].sent = sent;
    }

    // These four settings are atomic, so the test can change them while the page reads them
    // without a data race.
    std::atomic<int32_t> slotCount{4};
    std::atomic<uint32_t> stalls{0};
    std::atomic<bool> acceptUpdates{true};
    std::atomic<int> setCalls{0};

private:
    // Guards slotTable for every accessor above.
    std::mutex mutex;
    // Keyed by (channel, slot index), so each channel has its own slot numbers starting at 0.
    std::map<std::pair<uint8_t, uint8_t>, Slot> slotTable;
};

// Every row carries the same four data bytes "11 22 33 44"; by default it is on CAN1, runs at 100
// ms and is checked for cyclic sending. Many expected cells below, such as "4" or "11 22 33 44",
// come from these defaults.
TransmitMessageConfig row(const QString& name, const QString& canId, const QString& channel = "CAN1",
                          int interval = 100, bool cyclic = true)
{
    TransmitMessageConfig c;
    c.name = name;
    c.canId = canId;
    c.data = "11 22 33 44";
    c.channel = channel;
    c.interval = interval;
    c.cyclic = cyclic;
    return c;
}

// The application member is declared before the page, so it is constructed first and destroyed
// last; the widget needs it for its whole life.
struct TransmitPage : ::testing::Test {
    TestSupport::GuiAppFirst app;
    MessageSenderWidget page;
    std::vector<Message> sent;

    TransmitPage()
    {
        // Collects every messageSendRequested emission, which is how the tests see single sends,
        // Send All and PC-timed runs when no sequence sender is set.
        QObject::connect(&page, &MessageSenderWidget::messageSendRequested,
                         [this](const Message& m) { sent.push_back(m); });
    }

    // Looks a child up by object name and records a non-fatal failure that names any missing
    // object before returning the pointer as found.
    template <typename T>
    T* child(const char* name)
    {
        T* w = page.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QTableWidget* table() { return child<QTableWidget>("messageTableWidget"); }
    // Gives an empty string for a cell that has no item.
    QString cell(int r, int c) { return table()->item(r, c) ? table()->item(r, c)->text() : QString(); }
    // Two passes, so that events posted while the first pass is handled are delivered as well.
    void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }
    // Sets the cell text as a committed user edit would and then lets the page's change handling
    // run.
    void edit(int r, int c, const QString& text)
    {
        table()->item(r, c)->setText(text);
        settle();
    }
    // Column 9 holds the row's check box, which decides whether Send All and cyclic sending use
    // the row.
    void setChecked(int r, bool on)
    {
        table()->item(r, 9)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        settle();
    }
    QString status() { return child<QLabel>("cyclicStatusLabel")->text(); }
    void click(const char* name) { child<QPushButton>(name)->click(); settle(); }
};

// A page on a connected device with four periodic slots per channel.
struct CyclicPage : TransmitPage {
    // The hub publishes to this bus; the page reaches the device only through the hub.
    std::shared_ptr<Infrastructure::Events::EventBus> bus = std::make_shared<Infrastructure::Events::EventBus>();
    std::shared_ptr<HardwareHub> hub = std::make_shared<HardwareHub>(bus);
    SlotDriver* driver = nullptr;

    // The hub takes ownership of the driver, and driver stays a plain pointer into it; the pointer
    // is valid until hub->disconnect() in the destructor.
    CyclicPage()
    {
        auto owned = std::make_unique<SlotDriver>("Slots");
        driver = owned.get();
        EXPECT_TRUE(hub->connect(std::move(owned)));
        page.setHardwareConnected(true);
        page.setHardwareHub(hub);
        page.setAvailableChannels({{"CAN", 1}, {"CAN", 2}, {"LIN", 1}});
    }
    // Cyclic sending stops first, so the page gives its slots back while the driver is still
    // connected.
    ~CyclicPage() override
    {
        page.stopCyclic();
        hub->disconnect();
    }
    // Runs the event loop until done() is true or 3 s pass, and returns whether done() became
    // true.
    bool waitPoll(const std::function<bool()>& done) { return TestSupport::processEventsUntil(done, 3000); }
};

} // namespace

TEST_F(TransmitPage, CellEditsAreCheckedAndARefusedEditRestoresTheCell)
{
    // One edit: the starting row, the column typed into, the text, whether the page should take
    // it, and the column and text expected afterwards. A refused edit must put the old text back.
    struct Case {
        const char* what;
        TransmitMessageConfig start;
        int column;
        const char* text;
        bool accepted;
        int checkColumn;
        const char* shown;
    };
    TransmitMessageConfig fd = row("Fd", "0x100");
    fd.canFd = true;
    fd.data = "01 02 03 04 05 06 07 08 09 0A 0B 0C";
    TransmitMessageConfig ext = row("Ext", "0x100");
    ext.extended = true;
    // Worked cases: "100" is read as decimal and shows as 0X64; 0x800 is above the 11-bit maximum
    // 0x7FF; 0x20000000 is above the 29-bit maximum 0x1FFFFFFF; 0x40 is above the 6-bit LIN
    // maximum 0x3F; a CAN FD length of 9 rounds up to 12 and the data is padded with zeros to
    // match; 3600001 ms is one past an hour; and a row with id 0x100 cannot move to LIN.
    const Case cases[] = {
        {"decimal id", row("A", "0x10"), 1, "100", true, 1, "0X64"},
        {"hex id", row("A", "0x10"), 1, "0x100", true, 1, "0X100"},
        {"standard id over 11 bits", row("A", "0x10"), 1, "0x800", false, 1, "0X10"},
        {"extended id at 29 bits", ext, 1, "0x1FFFFFFF", true, 1, "0X1FFFFFFF"},
        {"extended id over 29 bits", ext, 1, "0x20000000", false, 1, "0X100"},
        {"LIN id over 6 bits", row("L", "0x10", "LIN1"), 1, "0x40", false, 1, "0X10"},
        {"LIN id at 6 bits", row("L", "0x10", "LIN1"), 1, "0x3F", true, 1, "0X3F"},
        {"empty name", row("A", "0x10"), 0, " ", false, 0, "A"},
        {"FD length rounds up", fd, 3, "9", true, 3, "12"},
        {"classic length over 8", row("A", "0x10"), 3, "9", false, 3, "4"},
        {"FD data pads", fd, 4, "1 2 3 4 5 6 7 8 9", true, 4, "01 02 03 04 05 06 07 08 09 00 00 00"},
        {"classic nine bytes", row("A", "0x10"), 4, "1 2 3 4 5 6 7 8 9", false, 4, "11 22 33 44"},
        {"three digits", row("A", "0x10"), 4, "123", false, 4, "11 22 33 44"},
        {"period 0", row("A", "0x10"), 7, "0", false, 7, "100"},
        {"period over an hour", row("A", "0x10"), 7, "3600001", false, 7, "100"},
        {"period an hour", row("A", "0x10"), 7, "3600000", true, 7, "3600000"},
        {"channel not offered", row("A", "0x10"), 6, "3", false, 6, "1"},
        {"channel offered", row("A", "0x10"), 6, "2", true, 6, "2"},
        {"bus to LIN", row("A", "0x10"), 5, "LIN", true, 5, "LIN"},
        {"bus to LIN with wide id", row("A", "0x100"), 5, "LIN", false, 5, "CAN"},
    };
    page.setAvailableChannels({{"CAN", 1}, {"CAN", 2}, {"LIN", 1}});
    for (const Case& c : cases) {
        // Each case starts from a single fresh row, so earlier cases cannot leak into it.
        page.setMessages({c.start});
        // The capture lives for one iteration, so the log check sees only this edit.
        LogCapture log;
        edit(0, c.column, QString::fromLatin1(c.text));
        EXPECT_EQ(cell(0, c.checkColumn), QString::fromLatin1(c.shown)) << c.what;
        // A refusal is recognised by the log line that names row 0 and the edited column; an
        // accepted edit must not write that line.
        EXPECT_EQ(log.containsFragment("Message table edit rejected (row=0, col=" + std::to_string(c.column) + ")"),
                  !c.accepted)
            << c.what;
        // Whatever the outcome, every row must still be within the TransmitRows limits.
        for (const Message& m : page.rowMessages())
            EXPECT_TRUE(GUI::Widgets::TransmitRows::withinLimits(m)) << c.what;
    }
}

// Tab and Shift+Tab leave the list for the page's other controls.
TEST_F(TransmitPage, TabLeavesTheList)
{
    // Adds one row so the list has something to start from.
    click("addMessageButton");
    // Makes the list's tab current so the table is in the focus chain.
    page.findChild<QTabWidget*>()->setCurrentWidget(table()->parentWidget());
    for (bool back : {false, true}) {
        // Returns the widget that has focus after Tab, or after Shift+Tab when back is true.
        QWidget* next = TestSupport::focusAfterTabFromView(table(), back);
        EXPECT_NE(next, table()) << (back ? "Shift+Tab" : "Tab");
    }
}

TEST_F(TransmitPage, TypeChangesFitLengthAndLinTypesDropCanFlags)
{
    TransmitMessageConfig fd = row("Fd", "0x100");
    fd.canFd = true;
    fd.data = "01 02 03 04 05 06 07 08 09 0A 0B 0C";
    page.setMessages({fd});
    // Writes the type key into Qt::UserRole the way the Type choice does. On a 12-byte FD row,
    // "Standard+RTR" clears FD, sets remote and cuts the length to 8.
    table()->item(0, 2)->setData(Qt::UserRole, "Standard+RTR");
    settle();
    ASSERT_EQ(page.rowMessages().size(), 1u);
    EXPECT_FALSE(page.rowMessages()[0].fd);
    EXPECT_TRUE(page.rowMessages()[0].remote);
    EXPECT_EQ(page.rowMessages()[0].length(), 8);
    EXPECT_EQ(cell(0, 2), "Standard remote");

    // On a LIN row, an extended FD type key leaves the row neither extended nor FD.
    page.setMessages({row("L", "0x10", "LIN1")});
    table()->item(0, 2)->setData(Qt::UserRole, "Extended+FD");
    settle();
    EXPECT_FALSE(page.rowMessages()[0].extended());
    EXPECT_FALSE(page.rowMessages()[0].fd);
}

// The Type cell's choice offers every form of the row's bus, CAN FD among them: opening it on a
// row and leaving it keeps the row as it was (an FD row taken from a database stays FD with all
// its bytes), and a row made by hand can become CAN FD.
TEST_F(TransmitPage, TypeChoiceOffersTheCanFdFormsAndLeavesARowAsItWas)
{
    // Sets the frame flags; an FD row also gets 24 bytes, so any fall back to a classic length
    // would show in the data comparison.
    const auto typed = [](TransmitMessageConfig c, bool extended, bool remote, bool fd, bool brs) {
        c.extended = extended;
        c.remote = remote;
        c.canFd = fd;
        c.brs = brs;
        if (fd)
            c.data = "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18";
        return c;
    };
    const struct {
        TransmitMessageConfig start;
        const char* shown;
        // The number of entries the Type choice lists: 8 for a CAN row and 2 for a LIN row.
        int offered;
    } cases[] = {
        {typed(row("S", "0x10"), false, false, false, false), "Standard", 8},
        {typed(row("X", "0x10"), true, false, false, false), "Extended", 8},
        {typed(row("R", "0x10"), false, true, false, false), "Standard remote", 8},
        {typed(row("F", "0x10"), false, false, true, false), "Standard FD", 8},
        {typed(row("B", "0x1ABCDE"), true, false, true, true), "Extended FD + BRS", 8},
        {row("L", "0x10", "LIN1"), "Data", 2},
    };
    page.setAvailableChannels({{"CAN", 1}, {"LIN", 1}});
    QAbstractItemDelegate* delegate = table()->itemDelegateForColumn(2);
    ASSERT_NE(delegate, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        page.setMessages({c.start});
        const Message before = page.rowMessages().at(0);
        const QModelIndex index = table()->model()->index(0, 2);
        // The editor is built straight from the column's delegate and owned here, so it is
        // destroyed at the end of each iteration.
        std::unique_ptr<QWidget> editor(delegate->createEditor(table()->viewport(), QStyleOptionViewItem(), index));
        auto* choice = qobject_cast<QComboBox*>(editor.get());
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->count(), c.offered);
        // setEditorData followed by setModelData with no change in between acts as opening the
        // choice and leaving it; the row must come out as it went in.
        delegate->setEditorData(choice, index);
        EXPECT_EQ(choice->currentText(), c.shown);
        delegate->setModelData(choice, table()->model(), index);
        settle();
        const Message after = page.rowMessages().at(0);
        EXPECT_EQ(cell(0, 2), c.shown);
        EXPECT_EQ(after.fd, before.fd);
        EXPECT_EQ(after.brs, before.brs);
        EXPECT_EQ(after.remote, before.remote);
        EXPECT_EQ(after.extended(), before.extended());
        EXPECT_EQ(after.data(), before.data());
    }

    // A row added by hand turned into CAN FD with bit rate switch, then given 48 bytes.
    page.setMessages({row("Hand", "0x123")});
    const QModelIndex index = table()->model()->index(0, 2);
    std::unique_ptr<QWidget> editor(delegate->createEditor(table()->viewport(), QStyleOptionViewItem(), index));
    auto* choice = qobject_cast<QComboBox*>(editor.get());
    ASSERT_NE(choice, nullptr);
    // The entry is looked up by its visible text, and the assertion stops the test if it is
    // missing.
    const int fdBrs = choice->findText("Standard FD + BRS");
    ASSERT_GE(fdBrs, 0);
    choice->setCurrentIndex(fdBrs);
    delegate->setModelData(choice, table()->model(), index);
    settle();
    // Column 3 is the length; 33 is not a CAN FD length.
    edit(0, 3, "33");
    const Message hand = page.rowMessages().at(0);
    EXPECT_TRUE(hand.fd);
    EXPECT_TRUE(hand.brs);
    EXPECT_EQ(hand.length(), 48) << "33 bytes round up to the next CAN FD length";
    EXPECT_EQ(cell(0, 2), "Standard FD + BRS");
}

TEST_F(TransmitPage, StoredListRoundTripsAndUnusableEntriesAreSkippedWithAWarning)
{
    TransmitMessageConfig lin = row("Lin", "0X3C", "LIN1", 20, false);
    lin.remote = true;
    TransmitMessageConfig fd = row("Fd", "0X1ABCDE", "CAN2", 5, true);
    fd.extended = true;
    fd.canFd = true;
    fd.brs = true;
    fd.data = "01 02 03 04 05 06 07 08 09 00 00 00";
    TransmitMessageConfig zero = row("Zero", "0X7FF", "CAN1", 0, false);
    page.setAvailableChannels({{"CAN", 1}, {"CAN", 2}, {"LIN", 1}});
    LogCapture log;
    // Three of the six entries cannot be used: "xyz" is no identifier, 0x800 is too wide for a
    // standard id, and "11 zz 22" has a token that is not a byte. Each of these is skipped with a
    // warning, and the other three keep their order.
    page.setMessages({lin, row("Bad", "xyz"), fd, row("Wide", "0x800"), zero, [] {
                          TransmitMessageConfig t = row("Token", "0x10");
                          t.data = "11 zz 22";
                          return t;
                      }()});
    EXPECT_TRUE(log.containsFragment("Transmit list entry \"Bad\" skipped"));
    EXPECT_TRUE(log.containsFragment("Transmit list entry \"Wide\" skipped"));
    EXPECT_TRUE(log.containsFragment("Transmit list entry \"Token\" skipped"));
    const QVector<TransmitMessageConfig> back = page.messages();
    ASSERT_EQ(back.size(), 3);
    // The kept rows get ids by position, "0" to "2", so the expected entries are given the same
    // ids before they are compared.
    lin.id = "0";
    fd.id = "1";
    zero.id = "2";
    zero.interval = 100;  // a period of 0 becomes 100 ms in the list
    EXPECT_EQ(back[0], lin);
    EXPECT_EQ(back[1], fd);
    EXPECT_EQ(back[2], zero);
}

TEST_F(TransmitPage, ChannelsDefaultToTwoCanChannelsAndKeepTheSelectionAndChecks)
{
    auto* combo = child<QComboBox>("txChannelCombo");
    // With no channels given yet, the choice offers CAN1 and CAN2.
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), "CAN2");
    combo->setCurrentIndex(1);
    page.setMessages({row("A", "0x10", "CAN1", 100, false), row("B", "0x11", "CAN2")});
    // The new channel list has no CAN1: the selected CAN2 stays selected and row A moves to the
    // first CAN channel.
    page.setAvailableChannels({{"LIN", 1}, {"CAN", 2}});
    EXPECT_EQ(combo->currentText(), "CAN2");
    EXPECT_EQ(page.rowMessages()[0].channel, 1) << "CAN1 is gone: the first CAN channel";
    // Row A was added unchecked and keeps that state across the channel change.
    EXPECT_EQ(table()->item(0, 9)->checkState(), Qt::Unchecked);
    // A rule added on the Auto Response tab listens on the open CAN channel.
    child<QPushButton>("autorespAddButton")->click();
    ASSERT_EQ(page.autoResponseRules().size(), 1);
    EXPECT_EQ(page.autoResponseRules()[0].rxChannel, "CAN2");
    // An empty channel list falls back to the two default CAN channels.
    page.setAvailableChannels({});
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), "CAN1");
    const QStringList tabs{"Single Message", "Message List", "Sequence", "LIN Schedule", "Auto Response"};
    auto* tabWidget = child<QTabWidget>("tabWidget");
    for (int i = 0; i < tabs.size(); ++i)
        EXPECT_EQ(tabWidget->tabText(i), tabs[i]);
}

TEST_F(TransmitPage, FormKeepsIdentifierWithinItsChannelAndKind)
{
    page.setAvailableChannels({{"CAN", 1}, {"LIN", 1}});
    auto* id = child<QSpinBox>("canIdSpinBox");
    auto* ext = child<QCheckBox>("extendedFrameCheckBox");
    auto* combo = child<QComboBox>("txChannelCombo");
    struct Case {
        const char* what;
        int channel;
        bool extended;
        int typed;
        int shown;
    };
    // The typed value is held to the limit of the channel and id kind: 0x1000 becomes 0x7FF for a
    // standard id, 0x1FFFFFFF is kept for an extended one, and 0x100 becomes 0x3F on LIN.
    const Case cases[] = {
        {"standard", 0, false, 0x1000, 0x7FF},
        {"extended", 0, true, 0x1FFFFFFF, 0x1FFFFFFF},
        {"LIN", 1, false, 0x100, 0x3F},
    };
    for (const Case& c : cases) {
        combo->setCurrentIndex(c.channel);
        ext->setChecked(c.extended);
        id->setValue(c.typed);
        EXPECT_EQ(id->value(), c.shown) << c.what;
    }
    combo->setCurrentIndex(0);
    ext->setChecked(true);
    // 0x800 is accepted while Extended is ticked; unticking it brings the value down to 0x7FF.
    id->setValue(0x800);
    ext->setChecked(false);
    EXPECT_EQ(id->value(), 0x7FF);
    id->setValue(0x7FF);
    // Moving to LIN brings 0x7FF down to 63 (0x3F), disables Extended and renames the id label and
    // the RTR box.
    combo->setCurrentIndex(1);
    EXPECT_FALSE(ext->isEnabled());
    EXPECT_EQ(id->value(), 63);
    EXPECT_EQ(child<QLabel>("canIdLabel")->text(), "LIN ID:");
    EXPECT_EQ(child<QCheckBox>("rtrCheckBox")->text(), "Header only (read slave response)");
    // Moving back to CAN keeps 63; the earlier 0x7FF does not come back.
    combo->setCurrentIndex(0);
    EXPECT_EQ(id->value(), 63);
}

TEST_F(TransmitPage, FormFitsDataToLengthAndRefusesAnUnreadableByte)
{
    auto* length = child<QSpinBox>("dataLengthSpinBox");
    auto* data = child<QLineEdit>("dataLineEdit");
    data->setText("11 22 33 44 55");
    // A shorter length cuts the data to that many bytes, and a longer one pads it with 00.
    length->setValue(3);
    EXPECT_EQ(data->text(), "11 22 33");
    data->setText("11");
    length->setValue(5);
    EXPECT_EQ(data->text(), "11 00 00 00 00");

    // The unreadable token "zz" blocks the send, and the status label names it.
    data->setText("11 zz 22");
    length->setValue(3);
    click("sendOnceButton");
    EXPECT_TRUE(sent.empty()) << "a bad token would move the later bytes";
    EXPECT_TRUE(child<QLabel>("statusLabel")->text().contains("zz"));
    // "11 22" with length 3 is padded to 11 22 00 and goes out under the default name with
    // direction 1.
    data->setText("11 22");
    click("sendOnceButton");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].data(), (std::vector<uint8_t>{0x11, 0x22, 0x00}));
    EXPECT_EQ(sent[0].name(), "User Message");
    EXPECT_EQ(sent[0].direction, 1);
}

// A remote frame asks for its length and carries no data: the bytes its data cell (or the form's
// data field, greyed out under RTR) still holds do not go out with it.
TEST_F(TransmitPage, RemoteFramesGoOutWithoutTheBytesTheirDataFieldHolds)
{
    TransmitMessageConfig remote = row("Remote", "0x123");
    remote.remote = true;
    page.setMessages({remote});
    page.setHardwareConnected(true);
    // Send All needs the page to be marked connected; the list row is sent first and the form's
    // frame second.
    click("sendAllButton");
    child<QLineEdit>("dataLineEdit")->setText("AA BB CC");
    child<QSpinBox>("dataLengthSpinBox")->setValue(3);
    child<QCheckBox>("rtrCheckBox")->setChecked(true);
    click("sendOnceButton");
    ASSERT_EQ(sent.size(), 2u);
    // A remote frame's payload is expected to be zeros of its length: 4 for the row, which holds
    // four bytes, and 3 for the form.
    const std::vector<uint8_t> lengths[] = {std::vector<uint8_t>(4, 0), std::vector<uint8_t>(3, 0)};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "list row" : "form");
        EXPECT_TRUE(sent[i].remote);
        EXPECT_EQ(sent[i].data(), lengths[i]);
    }
    EXPECT_EQ(cell(0, 4), "11 22 33 44") << "the row keeps its bytes for when it is a data frame again";
}

// On a CAN channel the form offers CAN FD: ticked, it ticks the bit rate switch, takes the FD
// lengths (13 bytes round up to 16) and no remote frame; a LIN channel has no CAN FD.
TEST_F(TransmitPage, FormSendsCanFdOnACanChannel)
{
    page.setAvailableChannels({{"CAN", 1}, {"LIN", 1}});
    auto* combo = child<QComboBox>("txChannelCombo");
    auto* fd = child<QCheckBox>("fdFrameCheckBox");
    auto* brs = child<QCheckBox>("brsCheckBox");
    auto* rtr = child<QCheckBox>("rtrCheckBox");
    auto* length = child<QSpinBox>("dataLengthSpinBox");
    combo->setCurrentIndex(0);
    ASSERT_TRUE(fd->isVisibleTo(&page) && fd->isEnabled());
    fd->setChecked(true);
    EXPECT_TRUE(brs->isVisibleTo(&page) && brs->isEnabled() && brs->isChecked());
    EXPECT_FALSE(rtr->isEnabled());
    child<QLineEdit>("dataLineEdit")->setText("01 02");
    // 13 is not a CAN FD length, so the spin box moves up to the next one, 16.
    length->setValue(13);
    EXPECT_EQ(length->value(), 16);
    click("sendOnceButton");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].fd);
    EXPECT_TRUE(sent[0].brs);
    EXPECT_FALSE(sent[0].remote);
    std::vector<uint8_t> bytes(16, 0);
    bytes[0] = 1;
    bytes[1] = 2;
    EXPECT_EQ(sent[0].data(), bytes);

    // A LIN channel hides and unticks FD and brings the length back into the classic range.
    combo->setCurrentIndex(1);
    EXPECT_FALSE(fd->isVisibleTo(&page));
    EXPECT_FALSE(fd->isChecked());
    EXPECT_LE(length->value(), 8);
}

TEST_F(TransmitPage, SlaveLinChannelCannotSendAHeader)
{
    page.setAvailableChannels({{"LIN", 1}, {"LIN", 2}});
    // The role list names LIN2. On LIN2 the header-only box is disabled and unticked and the hint
    // shows; on LIN1 the box stays usable.
    page.setLinChannelRoles({2});
    auto* combo = child<QComboBox>("txChannelCombo");
    auto* rtr = child<QCheckBox>("rtrCheckBox");
    auto* hint = child<QLabel>("txLinRoleHint");
    // The page has to be shown, because isVisible on the hint is false inside a hidden window.
    page.show();
    combo->setCurrentIndex(0);
    rtr->setChecked(true);
    EXPECT_TRUE(rtr->isEnabled());
    EXPECT_FALSE(hint->isVisible());
    combo->setCurrentIndex(1);
    EXPECT_FALSE(rtr->isEnabled());
    EXPECT_FALSE(rtr->isChecked());
    EXPECT_TRUE(hint->isVisible());
}

TEST_F(TransmitPage, SendAllSendsCheckedRowsInOrderOrWarns)
{
    page.setMessages({row("A", "0x1"), row("B", "0x2", "CAN1", 100, false), row("C", "0x3")});
    {
        // Answers the next message box with OK and records its title; the braces end the answers
        // before the connected send.
        TestSupport::ModalAnswers answers({{"messageButtonOk", QString()}});
        click("sendAllButton");
        EXPECT_EQ(answers.titles(), QStringList{"Send All"}) << "not connected";
    }
    EXPECT_TRUE(sent.empty());
    page.setHardwareConnected(true);
    click("sendAllButton");
    // Row B is unchecked, so only A and C go out, in list order.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].name(), "A");
    EXPECT_EQ(sent[1].name(), "C");
}

TEST_F(CyclicPage, SixRowsTakeFourSlotsAndTheRestRunOnThePc)
{
    QVector<TransmitMessageConfig> list;
    // Six CAN1 rows at 50 ms plus one CAN2 row. Slots are counted per channel: the first four CAN1
    // rows take slots 0 to 3, the last two run on the PC, and the CAN2 row takes slot 0 of its own
    // channel, which makes 5 timed by the device and 2 by the PC.
    for (int i = 0; i < 6; ++i)
        list << row(QString("R%1").arg(i), QString::number(0x100 + i, 16), "CAN1", 50);
    list << row("Second", "0x200", "CAN2", 50);
    page.setMessages(list);
    click("startCyclicButton");
    EXPECT_EQ(status(), "Running (5 timed by device, 2 by PC)");
    const auto& runs = page.cyclicRuns();
    ASSERT_EQ(runs.size(), 7u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(runs[static_cast<size_t>(i)].deviceSlot, i);
    EXPECT_EQ(runs[4].deviceSlot, -1);
    EXPECT_EQ(runs[5].deviceSlot, -1);
    EXPECT_EQ(runs[6].deviceSlot, 0) << "slots count per channel";
    EXPECT_EQ(runs[6].deviceChannel, 1);
    // 50 ms is stored in the slot as 50000 microseconds.
    EXPECT_EQ(driver->slot(0, 0).periodUs, 50000u);
    click("stopCyclicButton");
    EXPECT_EQ(status(), "Stopped");
    EXPECT_FALSE(driver->slot(0, 0).armed) << "stop gives the slots back";
}

TEST_F(CyclicPage, RowsTheDeviceCannotTimeRunOnThePc)
{
    TransmitMessageConfig fd = row("Fd", "0x100");
    fd.canFd = true;
    TransmitMessageConfig remote = row("Remote", "0x101");
    remote.remote = true;
    // The device cannot time the FD row, the LIN row or the 60001 ms row, so these run on the PC.
    // The 60000 ms row, the remote row and the period-0 row take slots 0, 1 and 2, which matches
    // the status of 3 and 3.
    page.setMessages({fd, row("Lin", "0x10", "LIN1"), row("Long", "0x102", "CAN1", 60001),
                      row("Minute", "0x103", "CAN1", 60000), remote, row("Zero", "0x104", "CAN1", 0)});
    click("startCyclicButton");
    const auto& runs = page.cyclicRuns();
    ASSERT_EQ(runs.size(), 6u);
    EXPECT_EQ(runs[0].deviceSlot, -1) << "FD";
    EXPECT_EQ(runs[1].deviceSlot, -1) << "LIN";
    EXPECT_EQ(runs[2].deviceSlot, -1) << "60,001 ms";
    EXPECT_EQ(runs[3].deviceSlot, 0) << "60,000 ms";
    EXPECT_EQ(runs[4].deviceSlot, 1);
    EXPECT_TRUE(driver->slot(0, 1).remote) << "a remote row keeps its flag in the slot";
    EXPECT_EQ(driver->slot(0, 1).data, std::vector<uint8_t>(4, 0)) << "a remote frame carries no data bytes";
    EXPECT_EQ(runs[5].periodMs, 100) << "period 0 runs at 100 ms";
    EXPECT_EQ(status(), "Running (3 timed by device, 3 by PC)");
}

TEST_F(CyclicPage, CountFiveEndsEveryPcRunAndThenTheWholeRun)
{
    // With no slots every row runs on the PC; a count of 5 ends each run after 5 frames, which
    // makes 10 frames in all, and then stops the whole run.
    driver->slotCount = 0;
    page.setMessages({row("A", "0x1", "CAN1", 5), row("B", "0x2", "CAN1", 7)});
    child<QSpinBox>("countSpinBox")->setValue(5);
    // The spy is attached before the start, so it records both the start and the stop emissions.
    QSignalSpy state(&page, &MessageSenderWidget::cyclicSendingStateChanged);
    click("startCyclicButton");
    EXPECT_EQ(status(), "Running");
    ASSERT_TRUE(waitPoll([&] { return !page.isCyclicRunning(); }));
    EXPECT_EQ(sent.size(), 10u);
    EXPECT_EQ(cell(0, 8), "5");
    EXPECT_EQ(cell(1, 8), "5");
    EXPECT_EQ(status(), "Stopped");
    EXPECT_TRUE(child<QPushButton>("startCyclicButton")->isEnabled());
    ASSERT_EQ(state.size(), 2);
    EXPECT_FALSE(state.at(1).at(0).toBool());
}

TEST_F(CyclicPage, DeviceCountsAddToTheHandOverAndNeverGoDown)
{
    page.setMessages({row("A", "0x1", "CAN1", 10)});
    // The count of 20 goes into the slot as its repeat count.
    child<QSpinBox>("countSpinBox")->setValue(20);
    click("startCyclicButton");
    ASSERT_EQ(page.cyclicRuns()[0].deviceSlot, 0);
    EXPECT_EQ(driver->slot(0, 0).repeat, 20u);
    // The device reports 3 sent, and column 8 shows that after the next poll.
    driver->setSent(0, 0, 3);
    ASSERT_TRUE(waitPoll([&] { return cell(0, 8) == "3"; }));

    // A stall: the device restarted its channels; the run continues in a slot with what is left.
    driver->stalls = 1;
    driver->setSent(0, 0, 3);
    ASSERT_TRUE(waitPoll([&] { return driver->setCalls == 2; }));
    EXPECT_EQ(driver->slot(0, 0).repeat, 17u);
    EXPECT_EQ(page.cyclicRuns()[0].sentAtHandOver, 3);
    driver->setSent(0, 0, 7);
    ASSERT_TRUE(waitPoll([&] { return cell(0, 8) == "10"; }));

    // Unchecked, the slot is given back with its final count; checked again, the rest goes on.
    driver->setSent(0, 0, 8);
    setChecked(0, false);
    EXPECT_FALSE(driver->slot(0, 0).armed);
    EXPECT_EQ(cell(0, 8), "11");
    setChecked(0, true);
    EXPECT_TRUE(driver->slot(0, 0).armed);
    EXPECT_EQ(driver->slot(0, 0).repeat, 9u);

    // 9 more sent gives 11 + 9 = 20, which reaches the count and ends the run.
    driver->setSent(0, 0, 9);
    ASSERT_TRUE(waitPoll([&] { return !page.isCyclicRunning(); }));
    EXPECT_EQ(cell(0, 8), "20");
    EXPECT_EQ(status(), "Stopped");
}

TEST_F(CyclicPage, DataEditsReachTheSlotOrRecreateIt)
{
    page.setMessages({row("A", "0x1", "CAN1", 10)});
    click("startCyclicButton");
    // The update is accepted, so the slot keeps its single setPeriodic call and only its data
    // changes.
    edit(0, 4, "AA BB");
    EXPECT_EQ(driver->slot(0, 0).data, (std::vector<uint8_t>{0xAA, 0xBB}));
    EXPECT_EQ(driver->setCalls, 1) << "updated in place";
    // With updates refused, the page calls setPeriodic again to carry the new data.
    driver->acceptUpdates = false;
    edit(0, 4, "CC");
    EXPECT_EQ(driver->setCalls, 2) << "a refused update re-creates the run";
    EXPECT_EQ(driver->slot(0, 0).data, (std::vector<uint8_t>{0xCC}));
}

TEST_F(CyclicPage, RemovingOrReplacingRowsStopsCyclicSending)
{
    struct Case {
        const char* what;
        std::function<void(CyclicPage&)> change;
    };
    TestSupport::TemporaryFolder folder;
    // A list file with one cyclic entry for the Load case; the open chooser returns its path, and
    // no save chooser is given.
    const QString listPath = QString::fromStdString(folder.path()) + "/list.json";
    QFile file(listPath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"messages":[{"name":"X","canId":"0x7","channel":"CAN1","cyclic":true}]})");
    file.close();
    page.setFileChoosers([listPath](QWidget*, const QString&, const QString&, const QString&) { return listPath; },
                         nullptr);
    // Each case removes or replaces the rows while they run; every one must stop the run and
    // disarm both slots.
    const Case cases[] = {
        {"Remove", [](CyclicPage& t) {
             t.table()->setCurrentCell(0, 0);
             t.click("removeMessageButton");
         }},
        {"Clear All", [](CyclicPage& t) { t.click("clearMessagesButton"); }},
        {"Load", [](CyclicPage& t) {
             // Load asks before it replaces the list, and Yes is answered.
             TestSupport::ModalAnswers answers({{"messageButtonYes", QString()}});
             t.click("loadMessagesButton");
         }},
        {"project list", [](CyclicPage& t) { t.page.setMessages({row("Y", "0x8")}); }},
    };
    for (const Case& c : cases) {
        // Each case starts again with two 10 ms rows, which take slots 0 and 1 on CAN1.
        page.setMessages({row("A", "0x1", "CAN1", 10), row("B", "0x2", "CAN1", 10)});
        click("startCyclicButton");
        ASSERT_TRUE(page.isCyclicRunning()) << c.what;
        c.change(*this);
        EXPECT_FALSE(page.isCyclicRunning()) << c.what;
        EXPECT_EQ(status(), "Stopped") << c.what;
        EXPECT_FALSE(driver->slot(0, 0).armed) << c.what << ": a removed row's slot goes on sending";
        EXPECT_FALSE(driver->slot(0, 1).armed) << c.what;
    }
    // Add keeps every check state and the run.
    page.setMessages({row("A", "0x1", "CAN1", 10), row("B", "0x2", "CAN1", 10, false)});
    click("startCyclicButton");
    click("addMessageButton");
    EXPECT_TRUE(page.isCyclicRunning());
    EXPECT_EQ(table()->item(1, 9)->checkState(), Qt::Unchecked);
}

TEST_F(CyclicPage, StartWarnsWithoutCheckedRowsOrHardware)
{
    // Two OK answers are queued, one for each warning: first the empty list, then the missing
    // hardware.
    TestSupport::ModalAnswers answers({{"messageButtonOk", QString()}, {"messageButtonOk", QString()}});
    click("startCyclicButton");
    page.setMessages({row("A", "0x1")});
    // The row is there now, so the second start fails only because no hardware is connected.
    page.setHardwareConnected(false);
    click("startCyclicButton");
    ASSERT_EQ(answers.seen().size(), 2);
    EXPECT_TRUE(answers.seen()[0].text.startsWith("Message List has no enabled messages."));
    EXPECT_EQ(answers.seen()[1].text, "No hardware connected. Please connect to a device first.");
    EXPECT_FALSE(page.isCyclicRunning());
}

TEST_F(CyclicPage, SlotCountsBeyondOneByteAreClamped)
{
    // Slot indices taken from a count of 100000 must still fit in one byte, 0 to 255; a count of
    // -5 gives every row to the PC.
    driver->slotCount = 100000;
    QVector<TransmitMessageConfig> list;
    for (int i = 0; i < 3; ++i)
        list << row(QString("R%1").arg(i), QString::number(0x100 + i, 16), "CAN1", 50);
    page.setMessages(list);
    click("startCyclicButton");
    for (const auto& run : page.cyclicRuns())
        EXPECT_LE(run.deviceSlot, 255);
    driver->slotCount = -5;
    // Stop and start again, so the new slot count is read when the run starts.
    click("stopCyclicButton");
    click("startCyclicButton");
    for (const auto& run : page.cyclicRuns())
        EXPECT_EQ(run.deviceSlot, -1);
}

TEST_F(CyclicPage, PcRunsGoToTheSenderThreadWithCountsLimitsAndEdits)
{
    // With no slots, every run is timed by the page's sender thread.
    driver->slotCount = 0;
    std::mutex mutex;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::shared_ptr<Drivers::BaseMessage>>> frames;
    std::atomic<bool> accept{true};
    // The first function turns a row into a driver frame; the second receives each frame on the
    // sender thread and returns whether it was accepted. Frames are stored with their time under
    // the mutex, because the test thread reads them at the same time.
    page.setSequenceSender(
        [](const Message& m) -> std::shared_ptr<Drivers::BaseMessage> {
            return std::make_shared<Drivers::CANMessage>(m.id(), m.channel, m.data(), m.fd);
        },
        [&](std::shared_ptr<Drivers::BaseMessage> frame) {
            std::lock_guard<std::mutex> lock(mutex);
            frames.emplace_back(std::chrono::steady_clock::now(), frame);
            return accept.load();
        });
    // Counts the stored frames with the given id, under the mutex.
    auto count = [&](uint32_t id) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::count_if(frames.begin(), frames.end(), [id](const auto& f) { return f.second->id == id; });
    };
    page.setMessages({row("A", "0x1", "CAN1", 5), row("B", "0x2", "CAN1", 7)});
    child<QSpinBox>("countSpinBox")->setValue(5);
    click("startCyclicButton");
    ASSERT_TRUE(waitPoll([&] { return !page.isCyclicRunning(); }));
    EXPECT_EQ(count(0x1), 5);
    EXPECT_EQ(count(0x2), 5);
    EXPECT_TRUE(sent.empty()) << "the thread sends; the page's signal stays quiet";
    EXPECT_EQ(cell(0, 8), "5");
    EXPECT_EQ(cell(1, 8), "5");
    EXPECT_EQ(status(), "Stopped");

    // Endless: an edit reaches the next frame, an unchecked row sends nothing, a refused send stops.
    child<QSpinBox>("countSpinBox")->setValue(0);
    page.setMessages({row("A", "0x1", "CAN1", 5)});
    click("startCyclicButton");
    // Waits for at least 8 frames, so the run is steady before the edit.
    ASSERT_TRUE(waitPoll([&] { return count(0x1) >= 8; }));
    edit(0, 4, "AB");
    // Waits until the latest frame carries the edited byte 0xAB.
    ASSERT_TRUE(waitPoll([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.back().second->data == std::vector<uint8_t>{0xAB};
    }));
    setChecked(0, false);
    // The first 20 ms lets a frame already on its way land; over the next 60 ms, with the row
    // unchecked, no frame may be added.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto paused = count(0x1);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(count(0x1), paused);
    setChecked(0, true);
    ASSERT_TRUE(waitPoll([&] { return count(0x1) > paused + 3; }));
    {
        // Due times stay on the grid of the period.
        std::lock_guard<std::mutex> lock(mutex);
        // Four frames back is three periods: 3 x 5 ms = 15 ms, allowed to be 4 ms off either way.
        const auto& last = frames.back().first;
        const auto& earlier = frames[frames.size() - 4].first;
        const double ms = std::chrono::duration<double, std::milli>(last - earlier).count();
        EXPECT_NEAR(ms, 15.0, 4.0);
    }
    // Refusing a send makes the page stop the whole run.
    accept = false;
    ASSERT_TRUE(waitPoll([&] { return !page.isCyclicRunning(); }));
    EXPECT_EQ(status(), "Stopped");
}

TEST(TransmitEndToEnd, SendOnceAndADeviceTimedRowReachTheSimulatedBus)
{
    TestSupport::guiApp();
    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    std::mutex mutex;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::shared_ptr<Drivers::BaseMessage>>> tx;
    // Records every frame the hub sends, with its time.
    bus->subscribe<Core::Hardware::TxFrameEvent>(bus->generateHandlerId(), [&](const Core::Hardware::TxFrameEvent& e) {
        std::lock_guard<std::mutex> lock(mutex);
        tx.emplace_back(std::chrono::steady_clock::now(), e.message);
    });
    // The device sends its periodic slots itself; they come back as echoes of sent frames.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::shared_ptr<Drivers::BaseMessage>>> echoes;
    // Keeps only the echoes of sent frames with id 0x456, the periodic row's id.
    bus->subscribe<Core::Hardware::RxFrameEvent>(bus->generateHandlerId(), [&](const Core::Hardware::RxFrameEvent& e) {
        std::lock_guard<std::mutex> lock(mutex);
        if (e.message && e.message->isTx && e.message->id == 0x456)
            echoes.emplace_back(std::chrono::steady_clock::now(), e.message);
    });
    auto hub = std::make_shared<HardwareHub>(bus);
    auto driver = std::make_unique<Drivers::CanSimulationDriver>("sim");
    Drivers::DeviceConfiguration config;
    config.deviceName = "Simulation CAN";
    // The simulated driver is initialised and connected before the hub takes it over.
    ASSERT_TRUE(driver->initialize(config));
    ASSERT_TRUE(driver->connect());
    ASSERT_TRUE(hub->connect(std::move(driver)));
    // The queue passes each frame to hub->transmit on its own thread once started.
    TransmitQueue queue([hub](const std::shared_ptr<Drivers::BaseMessage>& m) { return hub->transmit(m); }, [] {},
                        1024);
    queue.start();

    MessageSenderWidget page;
    page.setHardwareConnected(true);
    page.setHardwareHub(hub);
    page.setAvailableChannels({{"CAN", 1}});
    // Each single send from the page becomes a CAN frame, with its extended flag copied, pushed
    // onto the queue.
    QObject::connect(&page, &MessageSenderWidget::messageSendRequested, [&queue](const Message& m) {
        auto frame = std::make_shared<Drivers::CANMessage>(m.id(), m.channel, m.data(), m.fd);
        frame->isExtended = m.extended();
        queue.push(frame);
    });
    // The form is set to id 0x321 with the three bytes DE AD BE.
    page.findChild<QSpinBox*>("canIdSpinBox")->setValue(0x321);
    page.findChild<QSpinBox*>("dataLengthSpinBox")->setValue(3);
    page.findChild<QLineEdit*>("dataLineEdit")->setText("DE AD BE");
    page.findChild<QPushButton*>("sendOnceButton")->click();
    auto countId = [&](uint32_t id) {
        std::lock_guard<std::mutex> lock(mutex);
        return std::count_if(tx.begin(), tx.end(), [id](const auto& e) { return e.second->id == id; });
    };
    // Waits up to 5 s for one sent frame with id 0x321.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return countId(0x321) == 1; }, 5000));
    {
        std::lock_guard<std::mutex> lock(mutex);
        const auto it = std::find_if(tx.begin(), tx.end(), [](const auto& e) { return e.second->id == 0x321; });
        EXPECT_EQ(it->second->data, (std::vector<uint8_t>{0xDE, 0xAD, 0xBE}));
    }

    TransmitMessageConfig periodic = row("Periodic", "0x456", "CAN1", 20);
    page.setMessages({periodic});
    page.findChild<QPushButton*>("startCyclicButton")->click();
    // A slot index of 0 or more means the simulated device times the row.
    ASSERT_GE(page.cyclicRuns().at(0).deviceSlot, 0) << "the simulated device times the row";
    auto echoCount = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return echoes.size();
    };
    // 11 echoes give 10 intervals; the mean is the span divided by the count minus one, expected
    // 20 ms with 6 ms allowed either way.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return echoCount() >= 11; }, 5000));
    page.stopCyclic();
    std::vector<std::chrono::steady_clock::time_point> times;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& e : echoes)
            times.push_back(e.first);
    }
    const double spanMs = std::chrono::duration<double, std::milli>(times.back() - times.front()).count();
    const double meanMs = spanMs / static_cast<double>(times.size() - 1);
    EXPECT_NEAR(meanMs, 20.0, 6.0);
    // The queue stops before the hub disconnects, so it does not transmit to a disconnected hub.
    queue.stop();
    hub->disconnect();
}

namespace {
// The signals the editor's table lists, top to bottom.
QStringList signalNames(const QTableWidget* table)
{
    // Reads column 0, the signal name, of each row from top to bottom.
    QStringList out;
    for (int r = 0; r < table->rowCount(); ++r)
        out << table->item(r, 0)->text();
    return out;
}

} // namespace

TEST(TxSignalEditorTest, ShowsRangesRawTextsAndMultiplexedSignals)
{
    TestSupport::guiApp();
    Core::Models::Project project;
    ASSERT_TRUE(project.loadDbc(fixture("dbc/multiplexed.dbc")));
    const auto* message = project.findDbcMessage(768, false, "CAN1");
    ASSERT_NE(message, nullptr);
    TxSignalEditor editor;
    auto* table = editor.findChild<QTableWidget*>("txSigTable");
    auto* hint = editor.findChild<QLabel*>("txSigHint");
    auto names = [table] { return signalNames(table); };
    std::vector<std::vector<uint8_t>> edits;
    QObject::connect(&editor, &TxSignalEditor::dataEdited, [&](const std::vector<uint8_t>& d) { edits.push_back(d); });
    // Eight zero bytes put the selector at 0, which lists PageA next to the unmultiplexed Always.
    editor.setMessage(Core::Services::MessageLayout::fromDbcMessage(*message), "Muxed (0x300)",
                      {0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(names(), (QStringList{"Selector", "PageA", "Always"}));
    // Column 4 shows the range; here it is 0 to 255 for the selector.
    EXPECT_EQ(table->item(0, 4)->text(), QString("0 \u2026 255"));
    EXPECT_EQ(table->item(0, 0)->toolTip(), "Multiplexor: selects which group of signals is in the message.");

    // The raw column takes the same "1 (0x1)" form it displays; selector 1 lists PageB in place of
    // PageA.
    table->item(0, 3)->setText("1 (0x1)");
    QCoreApplication::processEvents();
    EXPECT_EQ(edits.back()[0], 1);
    EXPECT_EQ(names(), (QStringList{"Selector", "PageB", "Always"})) << "re-listed after the multiplexor changed";
    // "0xc" is read as 12 and shown again as "12 (0xC)"; 12 selects no group, so only Selector and
    // Always stay.
    table->item(0, 3)->setText("0xc");
    QCoreApplication::processEvents();
    EXPECT_EQ(table->item(0, 3)->text(), "12 (0xC)");
    EXPECT_EQ(names(), (QStringList{"Selector", "Always"}));
    // Values over 255 in the physical column (1) and in the raw column (3) are both set to 255,
    // and the hint says so.
    table->item(1, 1)->setText("300");
    QCoreApplication::processEvents();
    EXPECT_EQ(hint->text(), "Always: 300 is out of range, set to 255.");
    table->item(1, 3)->setText("0x1FF");
    QCoreApplication::processEvents();
    EXPECT_EQ(hint->text(), "Always: raw value 511 is out of range, set to 255.");

    const size_t before = edits.size();
    const std::vector<uint8_t> held = editor.data();
    // Texts that are not numbers, nan and inf among them, are refused and the bytes stay as they
    // were, yet dataEdited still fires once for each.
    for (const char* text : {"abc", "nan", "inf", "-inf"}) {
        table->item(1, 1)->setText(text);
        QCoreApplication::processEvents();
        EXPECT_EQ(hint->text(), QString("\"%1\" is not a number.").arg(text)) << text;
        EXPECT_EQ(editor.data(), held) << text;
    }
    EXPECT_EQ(edits.size(), before + 4) << "a rejected text still reports the bytes";

    // A row shorter than a signal: listed greyed, with dashes and the hint to lengthen it.
    editor.setMessage(Core::Services::MessageLayout::fromDbcMessage(*message), "Muxed", {0, 0});
    const int always = names().indexOf("Always");
    ASSERT_GE(always, 0);
    EXPECT_EQ(table->item(always, 1)->text(), QString("\u2014"));
    EXPECT_FALSE(table->item(always, 3)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(table->item(always, 1)->toolTip(),
              "The message is too short for this signal. Increase the length to edit it.");
    EXPECT_NE(table->item(always, 0)->foreground().color(), table->item(0, 0)->foreground().color());
}

// A signal with value texts whose raw value has none shows its physical value in the choice, as
// the Value column does everywhere else (and as the monitor decodes it), not the raw number.
TEST(TxSignalEditorTest, ChoiceWithoutATextShowsThePhysicalValue)
{
    TestSupport::guiApp();
    Core::Models::Project project;
    ASSERT_TRUE(project.loadDbc(fixture("dbc/value_tables.dbc")));
    ASSERT_TRUE(project.loadLdf(fixture("ldf/multi_range.ldf")));
    const auto* transmission = project.findDbcMessage(1280, false, "CAN1");
    ASSERT_NE(transmission, nullptr);
    const auto& ldf = project.ldfDatabases().begin()->second;
    const auto* battery = ldf.frameById(0x30);
    ASSERT_NE(battery, nullptr);
    struct Case {
        const char* name;
        Core::Services::MessageLayout layout;
        std::vector<uint8_t> data;
        const char* choice;
        const char* shown;
        const char* raw;
    };
    // Raw 7 at 0.5 per bit shows as 3.5; raw 2 has the text "One"; the LDF's raw 100 x 0.5 - 40
    // gives 10.
    const Case cases[] = {
        {"DBC, 0.5 per bit", Core::Services::MessageLayout::fromDbcMessage(*transmission), {0, 0, 7, 0, 0, 0, 0, 0},
         "txSigChoice_Scaled", "3.5", "7 (0x7)"},
        {"DBC, a value with a text", Core::Services::MessageLayout::fromDbcMessage(*transmission),
         {0, 0, 2, 0, 0, 0, 0, 0}, "txSigChoice_Scaled", "One (2)", "2 (0x2)"},
        {"LDF, 0.5 per bit from -40", Core::Services::MessageLayout::fromLdfFrame(ldf, *battery), {0, 100},
         "txSigChoice_Temperature", "10", "100 (0x64)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TxSignalEditor editor;
        editor.setMessage(c.layout, c.name, c.data);
        auto* choice = editor.findChild<QComboBox*>(QString::fromLatin1(c.choice));
        ASSERT_NE(choice, nullptr);
        EXPECT_EQ(choice->currentText(), QString::fromLatin1(c.shown));
        auto* table = editor.findChild<QTableWidget*>("txSigTable");
        // The signal name is the part of the choice's object name after the underscore, for
        // example "Scaled"; its row gives the raw column to check.
        const QList<QTableWidgetItem*> row = table->findItems(QString::fromLatin1(c.choice).section('_', 1), Qt::MatchExactly);
        ASSERT_EQ(row.size(), 1);
        EXPECT_EQ(table->item(row[0]->row(), 3)->text(), QString::fromLatin1(c.raw));
    }
}

// Some writers mark a multiplexed multiplexor plain "M" and tie it to its switch by a value range
// only: it and the signals it selects belong to one group (Nested and Inner at Outer = 2), First
// to another (Outer = 1) on the same bits. Outer and Nested have start values.
namespace {
QString writeCascadeDbc(const TestSupport::TemporaryFolder& folder)
{
    const QString path = QString::fromStdString(folder.path()) + "/cascade.dbc";
    QFile file(path);
    // Returns an empty path if the file cannot be written, so the caller's loadDbc assertion
    // fails.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // Outer takes bits 0-7; First and Nested both take bits 8-15; Inner takes bits 16-23.
    file.write("VERSION \"\"\nNS_ :\n\tSG_MUL_VAL_\nBS_:\nBU_: Ecu\n"
               "BO_ 2147483649 Cascade: 8 Ecu\n"
               " SG_ Outer M : 0|8@1+ (1,0) [0|0] \"\" Ecu\n"
               " SG_ First m1 : 8|8@1+ (1,0) [0|0] \"\" Ecu\n"
               " SG_ Nested M : 8|8@1+ (1,0) [0|0] \"\" Ecu\n"
               " SG_ Inner m1 : 16|8@1+ (1,0) [0|0] \"\" Ecu\n"
               "BA_DEF_ SG_ \"GenSigStartValue\" INT 0 255;\n"
               "BA_ \"GenSigStartValue\" SG_ 2147483649 Outer 1;\n"
               "BA_ \"GenSigStartValue\" SG_ 2147483649 Nested 5;\n"
               "SG_MUL_VAL_ 2147483649 First Outer 1-1;\n"
               "SG_MUL_VAL_ 2147483649 Nested Outer 2-2;\n"
               "SG_MUL_VAL_ 2147483649 Inner Nested 1-1;\n");
    return path;
}
} // namespace

// Only the signals of the groups the bytes select are listed, never one over another group's bits.
TEST(TxSignalEditorTest, ListsOnlyTheGroupsTheBytesSelect)
{
    TestSupport::guiApp();
    TestSupport::TemporaryFolder folder;
    const QString path = writeCascadeDbc(folder);
    Core::Models::Project project;
    ASSERT_TRUE(project.loadDbc(path));
    const auto* message = project.findDbcMessage(1, true, "CAN1");
    ASSERT_NE(message, nullptr);
    TxSignalEditor editor;
    auto* table = editor.findChild<QTableWidget*>("txSigTable");
    auto names = [table] { return signalNames(table); };
    // Outer 1 lists First; Outer 2 lists Nested, plus Inner only when Nested is 1; Outer 3 selects
    // no group. First and Nested share byte 1, so only one of them is ever listed.
    const struct {
        std::vector<uint8_t> data;
        QStringList listed;
    } cases[] = {
        {{1, 7, 0, 0, 0, 0, 0, 0}, {"Outer", "First"}},
        {{2, 0, 0, 0, 0, 0, 0, 0}, {"Outer", "Nested"}},
        {{2, 1, 9, 0, 0, 0, 0, 0}, {"Outer", "Nested", "Inner"}},
        {{3, 1, 9, 0, 0, 0, 0, 0}, {"Outer"}},
        {{2, 1}, {"Outer", "Nested", "Inner"}},  // Inner listed greyed: the row is too short for it
    };
    for (const auto& c : cases) {
        editor.setMessage(Core::Services::MessageLayout::fromDbcMessage(*message), "Cascade", c.data);
        EXPECT_EQ(names(), c.listed) << int(c.data[0]) << " " << int(c.data[1]);
    }

    editor.setMessage(Core::Services::MessageLayout::fromDbcMessage(*message), "Cascade", {1, 0, 0, 0, 0, 0, 0, 0});
    // 200 goes into byte 1 as First's value; Outer stays 1, so the same signals are listed.
    table->item(1, 3)->setText("200");  // First
    QCoreApplication::processEvents();
    EXPECT_EQ(editor.data(), (std::vector<uint8_t> {1, 200, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(names(), (QStringList {"Outer", "First"}));
}

TEST(TxSignalEditorTest, DecimalCommaIsReadInTheUsersLocale)
{
    TestSupport::guiApp();
    Core::Models::Project project;
    ASSERT_TRUE(project.loadDbc(fixture("dbc/start_values.dbc")));
    const auto* message = project.findDbcMessage(1793, false, "CAN1");
    ASSERT_NE(message, nullptr);
    // The default locale is kept here and restored right after the edit, so later tests run with
    // the earlier default.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TxSignalEditor editor;
    auto* table = editor.findChild<QTableWidget*>("txSigTable");
    editor.setMessage(Core::Services::MessageLayout::fromDbcMessage(*message), "WithStart", std::vector<uint8_t>(8, 0));
    table->item(0, 1)->setText("11,5");  // Level: factor 0.5, offset 10
    QCoreApplication::processEvents();
    QLocale::setDefault(previous);
    // (11.5 - 10) / 0.5 = 3 raw, written to byte 0; the cell then shows "11.5" with a point.
    EXPECT_EQ(editor.data()[0], 3);
    EXPECT_EQ(table->item(0, 1)->text(), "11.5");
}

TEST_F(TransmitPage, SignalEditorFollowsTheSelectedRowAndWritesItsData)
{
    Core::Models::Project project;
    ASSERT_TRUE(project.loadDbc(fixture("dbc/start_values.dbc")));
    page.setProject(&project);
    TransmitMessageConfig remote = row("Remote", "0x701");
    remote.remote = true;
    page.setMessages({row("WithStart", "0x701"), remote, row("Unknown", "0x5")});
    auto* hint = child<QLabel>("txSigHint");
    // Row 1 is remote, row 2's id is in no loaded database, and row 0 (0x701) has its signals
    // listed.
    table()->selectRow(1);
    EXPECT_EQ(hint->text(), "Remote frames carry no data.");
    table()->selectRow(2);
    EXPECT_TRUE(hint->text().startsWith("This message is not in the loaded DBC files"));
    table()->selectRow(0);
    EXPECT_EQ(child<QLabel>("txSigTitle")->text(), QString("Signals \u00b7 WithStart (0x701)"));
    QSignalSpy changed(&page, &MessageSenderWidget::messagesChanged);
    auto* sigTable = child<QTableWidget>("txSigTable");
    // Raw 7 written into Mode changes the second byte of the row's "11 22 33 44" and emits
    // messagesChanged once.
    sigTable->item(1, 3)->setText("7");  // Mode, byte 1
    settle();
    EXPECT_EQ(cell(0, 4), "11 07 33 44");
    EXPECT_EQ(changed.size(), 1);
    table()->clearSelection();
    EXPECT_EQ(hint->text(), "Select a message in the list above to edit its signals.");
    // Detaches the project before the local Project goes out of scope.
    page.setProject(nullptr);
}

TEST_F(TransmitPage, PickersAddRowsWithStartAndInitialValues)
{
    TestSupport::TemporaryFolder folder;
    const QString ldfPath = QString::fromStdString(folder.path()) + "/init.ldf";
    QFile ldf(ldfPath);
    ASSERT_TRUE(ldf.open(QIODevice::WriteOnly));
    // Gw is the master and Door a slave. Cmd (0x12) is published by Gw and has Nib, 4 bits with
    // initial value 5, at bit 12, so byte 1 gets 5 << 4 = 0x50. Status (0x13) is published by
    // Door.
    ldf.write("LIN_description_file;\nLIN_protocol_version = \"2.1\";\nLIN_language_version = \"2.1\";\n"
              "LIN_speed = 19.2 kbps;\nNodes { Master: Gw, 5 ms, 0.1 ms; Slaves: Door; }\n"
              "Signals { Nib: 4, 5, Gw, Door; Reply: 8, 0, Door, Gw; }\n"
              "Frames { Cmd: 0x12, Gw, 8 { Nib, 12; } Status: 0x13, Door, 2 { Reply, 0; } }\n");
    ldf.close();
    Core::Models::Project project;
    ASSERT_TRUE(project.loadDbc(fixture("dbc/start_values.dbc")));
    ASSERT_TRUE(project.loadLdf(ldfPath));
    page.setAvailableChannels({{"CAN", 1}, {"LIN", 1}});
    page.setProject(&project);
    page.setMessages({row("First", "0x1", "CAN1", 100, false)});

    // Sets up a handler for the next dialog that selects the given rows of the named table and
    // accepts.
    auto pickRows = [](const char* tableName, QList<int> rowsToPick) {
        TestSupport::onNextModal([tableName, rowsToPick](QWidget* dialog) {
            auto* table = dialog->findChild<QTableWidget*>(QString::fromLatin1(tableName));
            ASSERT_NE(table, nullptr);
            for (int r : rowsToPick)
                table->selectionModel()->select(table->model()->index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
            static_cast<QDialog*>(dialog)->accept();
        });
    };
    // Picking two database rows adds two rows after the existing one.
    pickRows("dbcMultiPickerTable", {0, 1});
    click("txAddFromDbcButton");
    ASSERT_EQ(page.rowMessages().size(), 3u);
    EXPECT_EQ(page.rowMessages()[1].data()[0], 20) << "start value 20 (raw) of Level";
    EXPECT_EQ(page.rowMessages()[1].name(), "WithStart");
    EXPECT_EQ(table()->item(0, 9)->checkState(), Qt::Unchecked) << "old rows keep their check state";
    EXPECT_EQ(table()->item(1, 9)->checkState(), Qt::Checked);

    // Moves the form to LIN1 before the LDF frames are added.
    child<QComboBox>("txChannelCombo")->setCurrentIndex(1);
    pickRows("ldfMultiPickerTable", {0, 1});
    click("txAddFromLdfButton");
    ASSERT_EQ(page.rowMessages().size(), 5u);
    const Message& cmd = page.rowMessages()[3];
    EXPECT_EQ(cmd.protocol(), Protocol::LIN);
    EXPECT_EQ(cmd.data()[1], 0x50) << "initial value 5 at bit 12";
    EXPECT_FALSE(cmd.remote) << "published by the master";
    EXPECT_TRUE(page.rowMessages()[4].remote) << "published by a slave on the bus: header only";

    // The slave node unchecked: its frames come with data.
    TestSupport::onNextModal([](QWidget* dialog) {
        auto* box = dialog->findChild<QCheckBox*>("ldfSlaveNode_Door");
        ASSERT_NE(box, nullptr);
        box->setChecked(false);
        auto* table = dialog->findChild<QTableWidget*>("ldfMultiPickerTable");
        table->selectRow(1);
        static_cast<QDialog*>(dialog)->accept();
    });
    click("txAddFromLdfButton");
    ASSERT_EQ(page.rowMessages().size(), 6u);
    EXPECT_FALSE(page.rowMessages()[5].remote);
    EXPECT_TRUE(page.absentSlaves().contains("Door"));

    // A slave channel shows no group and adds no header-only frame.
    page.setLinChannelRoles({1});
    TestSupport::onNextModal([](QWidget* dialog) {
        EXPECT_EQ(dialog->findChild<QGroupBox*>("ldfSlaveNodesGroup"), nullptr);
        dialog->findChild<QTableWidget*>("ldfMultiPickerTable")->selectRow(1);
        static_cast<QDialog*>(dialog)->accept();
    });
    page.absentSlaves();
    click("txAddFromLdfButton");
    EXPECT_FALSE(page.rowMessages().back().remote);
    page.setProject(nullptr);
}

TEST_F(TransmitPage, AddFromDbcLeavesStartValuesOfUnselectedGroupsOut)
{
    TestSupport::TemporaryFolder folder;
    Core::Models::Project project;
    ASSERT_TRUE(project.loadDbc(writeCascadeDbc(folder)));
    page.setProject(&project);
    page.setMessages({});
    TestSupport::onNextModal([](QWidget* dialog) {
        // Adds the one Cascade message, whose Outer start value is 1.
        dialog->findChild<QTableWidget*>("dbcMultiPickerTable")->selectRow(0);
        static_cast<QDialog*>(dialog)->accept();
    });
    click("txAddFromDbcButton");
    ASSERT_EQ(page.rowMessages().size(), 1u);
    // Outer = 1 selects First, which has no start value; Nested's 5 would read as First's value.
    EXPECT_EQ(page.rowMessages()[0].data(), (std::vector<uint8_t> {1, 0, 0, 0, 0, 0, 0, 0}));
    page.setProject(nullptr);
}

TEST_F(TransmitPage, ListFileSavesThroughATemporaryFileAndLoadsAfterAsking)
{
    TestSupport::TemporaryFolder folder;
    const QString path = QString::fromStdString(folder.path()) + "/list.json";
    QString chosen = path;
    // The chooser returns the current value of chosen, so the test can point later saves and loads
    // elsewhere.
    auto chooser = [&chosen](QWidget*, const QString&, const QString&, const QString&) { return chosen; };
    page.setFileChoosers(chooser, chooser);
    TransmitMessageConfig fd = row("Fd", "0X100", "CAN1", 10, true);
    fd.canFd = true;
    fd.data = "01 02 03 04 05 06 07 08 09 00 00 00";
    page.setMessages({fd, row("Plain", "0X7", "CAN1", 20, false)});
    // Kept to compare with the list after it is loaded back.
    const QVector<TransmitMessageConfig> saved = page.messages();
    click("saveMessagesButton");
    ASSERT_TRUE(QFile::exists(path));

    page.setMessages({row("A", "0x1"), row("B", "0x2"), row("C", "0x3"), row("D", "0x4"), row("E", "0x5")});
    {
        // No keeps the five rows; the question gives both counts.
        TestSupport::ModalAnswers answers({{"messageButtonNo", QString()}});
        click("loadMessagesButton");
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_EQ(answers.seen()[0].text, "Replace the 5 messages in the list with the 2 messages in the file?");
    }
    EXPECT_EQ(page.rowMessages().size(), 5u);
    {
        TestSupport::ModalAnswers answers({{"messageButtonYes", QString()}});
        click("loadMessagesButton");
    }
    EXPECT_EQ(page.messages(), saved);

    // A folder where the file should be cannot be written: the warning, and nothing else changes.
    chosen = QString::fromStdString(folder.path());
    {
        TestSupport::ModalAnswers answers({{"messageButtonOk", QString()}});
        // The chosen path is the folder itself, so the save fails with the "Cannot save the file"
        // warning.
        click("saveMessagesButton");
        ASSERT_EQ(answers.seen().size(), 1);
        EXPECT_TRUE(answers.seen()[0].text.startsWith("Cannot save the file:\n"));
    }
    // A failed save keeps the old file.
    QFile::setPermissions(QString::fromStdString(folder.path()), QFile::ReadOwner | QFile::ExeOwner);
    chosen = path;
    {
        TestSupport::ModalAnswers answers({{"messageButtonOk", QString()}});
        click("saveMessagesButton");
    }
    // Write permission comes back so the following steps and the folder's removal can write again.
    QFile::setPermissions(QString::fromStdString(folder.path()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    page.setMessages({});
    click("loadMessagesButton");
    EXPECT_EQ(page.messages(), saved);

    const QString notList = QString::fromStdString(folder.path()) + "/other.json";
    QFile other(notList);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    // Valid JSON that is not a saved list is refused, and the list is left as it was.
    other.write("{\"list\": 1}");
    other.close();
    chosen = notList;
    TestSupport::ModalAnswers answers({{"messageButtonOk", QString()}});
    click("loadMessagesButton");
    ASSERT_EQ(answers.seen().size(), 1);
    EXPECT_EQ(answers.seen()[0].text, "The file is not a message list saved by this software.");
    EXPECT_EQ(page.messages(), saved);
}

TEST_F(CyclicPage, PicturesOfThePage)
{
    Core::Models::Project project;
    ASSERT_TRUE(project.loadDbc(fixture("dbc/start_values.dbc")));
    page.setProject(&project);
    page.setMessages({row("WithStart", "0x701", "CAN1", 10), row("Plain", "0x7", "CAN2", 20, false),
                      row("Lin", "0x10", "LIN1", 50)});
    page.resize(1000, 640);
    page.findChild<QTabWidget*>("tabWidget")->setCurrentIndex(1);
    page.show();
    click("startCyclicButton");
    table()->selectRow(0);
    // Slot 0 on CAN1 reports 42 sent for the pictures.
    driver->setSent(0, 0, 42);
    TestSupport::forEachLanguageAndTheme([&](const char* language, const char* theme) {
        // A language change writes "Stopped" into the status line; start again to show a running one.
        click("stopCyclicButton");
        click("startCyclicButton");
        const QImage image =
            TestSupport::saveCapture(page, QString("transmit_%1_%2.png").arg(theme, language));
        EXPECT_FALSE(image.isNull());
        // The picture must have more than eight distinct colours, which a blank or single-colour
        // capture would not.
        EXPECT_GT(TestSupport::sampledColours(image, 8), 8u);
    });
    page.setProject(nullptr);
}
