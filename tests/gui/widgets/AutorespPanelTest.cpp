// Automatic responses: the text forms of a rule as a table, the page writing rules into a device's
// response slots (limits, disabled rules, channels), and the simulated CAN device answering a
// request with the response frame.

#include "core/hardware/FrameEvents.h"
#include "core/hardware/HardwareHub.h"
#include "drivers/can_simulation/CanSimulationDriver.h"
#include "drivers/interface/FakeDriver.h"
#include "drivers/interface/HardwareTypes.h"
#include "gui/support/GuiTestApp.h"
#include "gui/widgets/AutorespPanel.h"
#include "infrastructure/events/EventBus.h"
#include "support/CoreTestApp.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>

using Core::Hardware::HardwareHub;
using Core::Models::AutoResponseRule;
using GUI::Widgets::AutorespPanel;
namespace Text = GUI::Widgets::AutorespText;

namespace {

// Sets only the two IDs, the match text and the response data; every other rule field keeps its
// default.
AutoResponseRule rule(const QString& rxId, const QString& txId, const QString& match = QString(),
                      const QString& txData = QString())
{
    AutoResponseRule r;
    r.rxId = rxId;
    r.txId = txId;
    r.match = match;
    r.txData = txData;
    return r;
}

TEST(AutorespText, RulesParseAsTheDeviceNeedsThem)
{
    struct IdCase {
        const char* text;
        bool extendedAllowed;
        bool valid;
    };
    // Standard IDs stop at 7FF and extended IDs at 1FFFFFFF. The "0x" prefix and surrounding
    // spaces are accepted. A bare "0x", empty text and non-hex text are rejected.
    for (const IdCase& c : {IdCase{"0x7FF", false, true}, IdCase{" 7ff ", false, true}, IdCase{"800", false, false},
                            IdCase{"1FFFFFFF", false, false}, IdCase{"1FFFFFFF", true, true},
                            IdCase{"20000000", true, false}, IdCase{"0x", true, false}, IdCase{"", true, false},
                            IdCase{"zz", true, false}}) {
        uint32_t id = 0;
        EXPECT_EQ(Text::parseId(c.text, c.extendedAllowed, id), c.valid) << c.text;
    }

    struct BytesCase {
        const char* text;
        bool wildcards;
        bool valid;
        std::vector<uint8_t> bytes, mask;
    };
    const BytesCase bytes[] = {
        {"10 xx ?? 03", true, true, {0x10, 0, 0, 0x03}, {0xFF, 0, 0, 0xFF}},
        {"1  2", false, true, {0x01, 0x02}, {}},
        {"", false, true, {}, {}},
        {"XX", false, false, {}, {}},
        {"100", true, false, {}, {}},
        {"1 2 3 4 5 6 7 8 9", true, false, {}, {}},
        {"1 2 3 4 5 6 7 8 9", false, false, {}, {}},
    };
    for (const BytesCase& c : bytes) {
        SCOPED_TRACE(c.text);
        std::vector<uint8_t> out, mask;
        // A mask is requested only where wildcards are allowed.
        ASSERT_EQ(Text::parseBytes(c.text, c.wildcards, out, c.wildcards ? &mask : nullptr), c.valid);
        if (c.valid) {
            EXPECT_EQ(out, c.bytes);
            if (c.wildcards) {
                EXPECT_EQ(mask, c.mask);
            }
        }
    }

    struct ChannelCase {
        const char* text;
        int index;
    };
    // The cases agree with reading the text's digits as one number and subtracting one, never
    // going below 0: "CAN3" gives 2, and "C1A2" gives 12 − 1 = 11.
    for (const ChannelCase& c : {ChannelCase{"CAN1", 0}, ChannelCase{"CAN3", 2}, ChannelCase{"CAN0", 0},
                                 ChannelCase{"CAN", 0}, ChannelCase{"C1A2", 11}})
        EXPECT_EQ(Text::channelIndex(c.text), c.index) << c.text;

    struct DelayCase {
        int ms;
        uint32_t us;
    };
    // Milliseconds become microseconds: 5 gives 5000, a negative delay gives 0, and 2500 is held
    // at 1000000.
    for (const DelayCase& c : {DelayCase{5, 5000}, DelayCase{0, 0}, DelayCase{-3, 0}, DelayCase{2500, 1000000}}) {
        AutoResponseRule r = rule("0x100", "0x200");
        r.delayMs = c.ms;
        Drivers::AutoResponseSlotConfig config;
        ASSERT_TRUE(Text::buildSlotConfig(r, config));
        EXPECT_EQ(config.delayUs, c.us) << c.ms;
    }
    Drivers::AutoResponseSlotConfig config;
    // "18DAF110" is above 7FF, so the response is extended; "CAN2" gives channel index 1 on both
    // the frame and the slot.
    AutoResponseRule extendedReply = rule("0x100", "18DAF110", "", "1 2");
    extendedReply.txChannel = "CAN2";
    ASSERT_TRUE(Text::buildSlotConfig(extendedReply, config));
    EXPECT_TRUE(config.response.isExtended);
    EXPECT_EQ(config.response.channel, 1);
    EXPECT_EQ(config.responseChannel, 1);
    EXPECT_EQ(config.response.data, (std::vector<uint8_t>{1, 2}));
    // Response data that does not parse makes the whole config fail.
    EXPECT_FALSE(Text::buildSlotConfig(rule("0x100", "0x200", "", "XX"), config));
}

// Records what the panel writes into each slot number and counts clears. `count` is the slot total
// the panel reads, and tests change it directly between panel calls.
class SlotDevice : public TestSupport::FakeDriver {
public:
    using FakeDriver::FakeDriver;
    int32_t autoResponseSlotCount() override { return count; }
    bool setAutoResponse(uint8_t slot, const Drivers::AutoResponseSlotConfig& config) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        held[slot] = config;
        return true;
    }
    bool clearAutoResponse(uint8_t slot) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        held.erase(slot);
        ++clears;
        return true;
    }
    std::mutex mutex;
    std::atomic<int32_t> count{16};
    std::map<uint8_t, Drivers::AutoResponseSlotConfig> held;
    int clears = 0;
};

// `app` is declared first, so the application exists before `panel`, since members are built in
// declaration order. `device` points into the driver whose ownership moves to the hub, and the
// destructor disconnects the hub.
struct AutorespOnDevice : ::testing::Test {
    TestSupport::GuiAppFirst app;
    std::shared_ptr<Infrastructure::Events::EventBus> bus = std::make_shared<Infrastructure::Events::EventBus>();
    std::shared_ptr<HardwareHub> hub = std::make_shared<HardwareHub>(bus);
    SlotDevice* device = nullptr;
    AutorespPanel panel;

    AutorespOnDevice()
    {
        auto owned = std::make_unique<SlotDevice>("Responder");
        device = owned.get();
        EXPECT_TRUE(hub->connect(std::move(owned)));
        panel.setHardwareHub(hub);
        panel.setHardwareConnected(true);
    }
    ~AutorespOnDevice() override { hub->disconnect(); }

    // Looks the button up by object name and clicks it.
    void click(const char* name) { panel.findChild<QPushButton*>(name)->click(); }
    QTableWidget* table() { return panel.findChild<QTableWidget*>("autorespTable"); }
    QString status() { return panel.findChild<QLabel*>("autorespStatusLabel")->text(); }
};

TEST_F(AutorespOnDevice, RulesBeyondTheSlotsAreMarkedAndDisabledRulesTakeNone)
{
    // 21 rules against 16 slots. Rule 0 gets slot 0 and the disabled rule 1 gets −1. Rules 2 to 16
    // fill slots 1 to 15, and rules 17 to 20 get −1 plus the limit tooltip in column 3.
    QVector<AutoResponseRule> rules;
    for (int i = 0; i < 21; ++i)
        rules << rule(QString::number(0x100 + i, 16), "0x700");
    rules[1].enabled = false;
    panel.setRules(rules);
    click("autorespStartButton");
    ASSERT_TRUE(panel.isRunning());
    const QVector<int> held = panel.deviceSlots();
    EXPECT_EQ(held[0], 0);
    EXPECT_EQ(held[1], -1) << "disabled";
    EXPECT_EQ(held[2], 1) << "the next enabled rule takes the next free slot";
    EXPECT_EQ(held[16], 15);
    for (int row = 17; row < 21; ++row) {
        EXPECT_EQ(held[row], -1) << row;
        EXPECT_EQ(table()->item(row, 3)->toolTip(), "Beyond the device limit, this entry will not reply");
    }
    EXPECT_TRUE(table()->item(16, 3)->toolTip().isEmpty());
    EXPECT_TRUE(table()->item(1, 3)->toolTip().isEmpty()) << "a disabled rule is not marked";
    EXPECT_EQ(status(), "Running (device replies) · 16 enabled / up to 16");
    EXPECT_EQ(device->held.size(), 16u);

    click("autorespStopButton");
    // Stopping must clear every slot it filled.
    EXPECT_TRUE(device->held.empty()) << "stopping gives every slot back";
    EXPECT_EQ(status(), "Stopped");
}

TEST_F(AutorespOnDevice, DeviceCountsAreKeptToWhatAByteAddresses)
{
    panel.setRules({rule("0x100", "0x200")});
    // A negative count leaves no slots: the start button is disabled and the hint is shown. A
    // count of 100000 is held at 256, the number of slot indices a `uint8_t` can address.
    device->count = -4;
    panel.updateState();
    EXPECT_FALSE(panel.findChild<QPushButton*>("autorespStartButton")->isEnabled());
    EXPECT_FALSE(panel.findChild<QLabel*>("autorespNoSlotsHint")->isHidden());
    device->count = 100000;
    panel.updateState();
    click("autorespStartButton");
    EXPECT_EQ(status(), "Running (device replies) · 1 enabled / up to 256");
    // Losing the connection stops the panel without clearing the device, so its one held slot
    // stays.
    panel.setHardwareConnected(false);
    EXPECT_FALSE(panel.isRunning());
    EXPECT_EQ(panel.deviceSlots()[0], -1);
    EXPECT_EQ(device->held.size(), 1u) << "a lost device is not told";
}

TEST_F(AutorespOnDevice, ChannelChoosersOfferOpenChannelsAndKeepTheRulesOwn)
{
    AutoResponseRule onThree = rule("0x100", "0x200");
    onThree.rxChannel = "CAN3";
    panel.setRules({onThree});
    // With no open channels given, the chooser still lists CAN1 and CAN2 and adds the rule's own
    // CAN3 as a third entry.
    panel.setAvailableChannels({});
    auto* chooser = qobject_cast<QComboBox*>(table()->cellWidget(0, 2));
    ASSERT_NE(chooser, nullptr);
    ASSERT_EQ(chooser->count(), 3);
    EXPECT_EQ(chooser->itemText(0), "CAN1");
    EXPECT_EQ(chooser->itemText(1), "CAN2");
    EXPECT_EQ(chooser->currentText(), "CAN3");
    int changes = 0;
    QObject::connect(&panel, &AutorespPanel::rowsChanged, [&] { ++changes; });
    // Choosing index 1 writes "CAN2" back into the rule and emits `rowsChanged` once.
    chooser->setCurrentIndex(1);
    EXPECT_EQ(panel.rules()[0].rxChannel, "CAN2");
    EXPECT_EQ(changes, 1);
}

TEST(AutorespOnSimulator, TheSimulatedDeviceAnswersAMatchingRequest)
{
    TestSupport::guiApp();
    auto bus = std::make_shared<Infrastructure::Events::EventBus>();
    std::mutex mutex;
    std::vector<std::shared_ptr<Drivers::BaseMessage>> seen;
    // Keeps only frames with the rule's response ID 0x7A0. The handler and the polling loop both
    // touch `seen`, so each locks `mutex`.
    bus->subscribe<Core::Hardware::RxFrameEvent>(bus->generateHandlerId(), [&](const Core::Hardware::RxFrameEvent& e) {
        std::lock_guard<std::mutex> lock(mutex);
        if (e.message && e.message->id == 0x7A0)
            seen.push_back(e.message);
    });
    auto hub = std::make_shared<HardwareHub>(bus);
    auto driver = std::make_unique<Drivers::CanSimulationDriver>("sim");
    Drivers::DeviceConfiguration config;
    config.deviceName = "Simulation CAN";
    ASSERT_TRUE(driver->initialize(config));
    ASSERT_TRUE(driver->connect());
    ASSERT_TRUE(hub->connect(std::move(driver)));

    AutorespPanel panel;
    panel.setHardwareHub(hub);
    panel.setHardwareConnected(true);
    // The device's own 0x100 frame every 200 ms is the request.
    panel.setRules({rule("0x100", "0x7A0", "", "DE AD")});
    panel.findChild<QPushButton*>("autorespStartButton")->click();
    // The single rule must have taken slot 0 before the test waits for a reply.
    ASSERT_EQ(panel.deviceSlots()[0], 0);
    ASSERT_TRUE(TestSupport::processEventsUntil(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return !seen.empty();
        },
        5000));
    {
        std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(seen[0]->data, (std::vector<uint8_t>{0xDE, 0xAD}));
    }
    // The page reads the device's count of answers while it runs.
    QTableWidget* table = panel.findChild<QTableWidget*>("autorespTable");
    // Column 10 shows the device's answer count and column 11 the slowest answer; an em dash there
    // means no answer has been shown.
    EXPECT_TRUE(TestSupport::processEventsUntil([&] { return table->item(0, 10)->text().toInt() >= 1; }, 5000))
        << table->item(0, 10)->text().toStdString();
    EXPECT_NE(table->item(0, 11)->text(), QString::fromUtf8("\u2014")) << "the slowest answer is shown";
    panel.findChild<QPushButton*>("autorespStopButton")->click();
    // Stopping comes before disconnecting, so the slot is cleared while the device is still
    // connected.
    hub->disconnect();
}

} // namespace
