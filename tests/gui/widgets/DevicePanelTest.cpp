// The Hardware page offscreen: device tree, channel rows, bit timing, receive filters and the
// restoring of a project's settings, with the simulated devices and the maker's interface
// through its stand-in library.

#include "gui/widgets/DevicePanel.h"

#include "drivers/interface/FakeDriver.h"
#include "drivers/registry/HardwareFactory.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/util/I18nManager.h"
#include "support/LogCapture.h"
#include "support/NvbStandin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using GUI::Widgets::ChannelConfig;
using GUI::Widgets::DevicePanel;

namespace {

class DevicePanelTest : public ::testing::Test {
protected:
    // Runs once per suite: the application, log, Debug level and library paths are shared by every
    // test below.
    static void SetUpTestSuite()
    {
        TestSupport::guiApp();
        TestSupport::startLogInTemporaryFolder();
        LogManager::getInstance().setLevel(TestSupport::LogCapture::Level::Debug);
        setenv("TARVO_NVB_LIBRARY", TestSupport::NvbStandin::path().c_str(), 1);
        // No PEAK hardware here: the PEAK drivers find their libraries nowhere.
        setenv("TARVO_PCAN_LIBRARY", "/nonexistent/libpcanbasic.so", 1);
        setenv("TARVO_PLIN_LIBRARY", "/nonexistent/libplinapi.so", 1);
    }

    void SetUp() override
    {
        // Two interfaces of the maker: one with CAN FD (80 MHz timing), one without (42 MHz).
        nvb.reset(0);
        // Rows 0 and 1 of NVB-FD are CAN and row 2 is LIN, which is why the LIN cases below use
        // row 2.
        nvb.addDevice("NVB-FD", "TNV-FD-7", 2, 1, true);
        nvb.addDevice("NVB-CL", "TNV-CL-7", 2, 1, false);
    }

    template <typename T>
    T* find(const QString& name)
    {
        T* widget = panel.findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    // Searches only the second level, the devices under each vendor item, and matches on the id
    // kept in Qt::UserRole + 1; returns null when no device has that id.
    QTreeWidgetItem* deviceItem(const QString& id)
    {
        QTreeWidget* tree = find<QTreeWidget>("deviceTree");
        for (int top = 0; top < tree->topLevelItemCount(); ++top) {
            for (int child = 0; child < tree->topLevelItem(top)->childCount(); ++child) {
                QTreeWidgetItem* item = tree->topLevelItem(top)->child(child);
                if (item->data(0, Qt::UserRole + 1).toString() == id)
                    return item;
            }
        }
        return nullptr;
    }

    // Enumerates and selects the device as a project would.
    void select(const QString& id, const QVector<ChannelConfig>& saved = {})
    {
        // applyConfig enumerates the devices again and then selects the device; a failed assertion
        // here ends only this helper, not the test.
        panel.applyConfig(id, saved);
        ASSERT_EQ(panel.selectedDevice().id, id);
    }

    // A channel record with only its id set; applyConfig matches saved channels to device channels
    // by this id.
    static ChannelConfig saved(const char* id)
    {
        ChannelConfig c;
        c.id = QString::fromLatin1(id);
        return c;
    }

    TestSupport::IsolatedSettings settings;
    TestSupport::NvbStandin nvb;
    TestSupport::LogCapture log;
    DevicePanel panel;
};

TEST_F(DevicePanelTest, TreeListsVendorsAndDevicesWithSerialAndChannelTips)
{
    panel.applyConfig("SIM-CAN-1", {});
    QTreeWidget* tree = find<QTreeWidget>("deviceTree");
    // Two vendor items and not three, because the empty PEAK entry gets no item in the tree.
    ASSERT_EQ(tree->topLevelItemCount(), 2); // the empty PEAK entry shows nothing
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Simulated Devices");
    EXPECT_EQ(tree->topLevelItem(1)->text(0), "Tarvo Technology");
    struct Case {
        const char* id;
        const char* text;
        const char* toolTip;
    };
    const Case cases[] = {
        {"SIM-LIN-1", "Simulated LIN Device (SIM-0001)", "Channels: 1 LIN"},
        {"SIM-CAN-1", "Simulated CAN Device (SIM-0001)", "Channels: 1 CAN"},
        {"NVB-FD", "MZR-NVB (TNV-FD-7)", "Channels: 2 CAN, 1 LIN"},
    };
    for (const Case& c : cases) {
        QTreeWidgetItem* item = deviceItem(c.id);
        ASSERT_NE(item, nullptr) << c.id;
        EXPECT_EQ(item->text(0), c.text);
        EXPECT_EQ(item->toolTip(0), c.toolTip);
    }
}

TEST_F(DevicePanelTest, WithoutDriversTheTreeShowsAnUnselectablePlaceholder)
{
    HardwareFactory& factory = *HardwareFactory::getInstance();
    // Every kind returns a null driver, so enumeration finds nothing at all.
    for (auto [bus, kind] : {std::pair{0, 6}, {0, 0}, {1, 0}, {1, 5}, {0, 5}})
        factory.registerDriver(bus, kind, [](const std::string&) { return std::unique_ptr<Drivers::HardwareInterface>(); });
    panel.applyConfig("SIM-CAN-1", {});
    QTreeWidget* tree = find<QTreeWidget>("deviceTree");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "No devices found");
    EXPECT_FALSE(tree->topLevelItem(0)->flags() & Qt::ItemIsSelectable);
    // The saved device is not in the new list, so applyConfig logs that it skipped it.
    EXPECT_TRUE(log.containsFragment("applyConfig: 设备不在当前列表, 跳过回填: SIM-CAN-1"));
}

TEST_F(DevicePanelTest, SelectingEnablingAndRefreshingDriveTheButtons)
{
    auto* connectButton = find<QPushButton>("connectButton");
    auto* disconnectButton = find<QPushButton>("disconnectButton");
    panel.applyConfig("SIM-CAN-1", {});
    EXPECT_TRUE(connectButton->isEnabled());
    EXPECT_FALSE(disconnectButton->isEnabled());
    // Connect is enabled with no channel on, but its tooltip asks for a channel first.
    EXPECT_EQ(connectButton->toolTip(), "Please enable at least one channel before connecting");

    auto* enable = find<QCheckBox>("channelEnable_0");
    EXPECT_EQ(enable->text(), "Simulated CAN Channel 1");
    enable->setChecked(true);
    EXPECT_TRUE(panel.selectedDevice().channels[0].enabled);
    EXPECT_TRUE(connectButton->toolTip().isEmpty());
    EXPECT_EQ(panel.enabledChannels().size(), 1);

    // Clearing the current item keeps the device; choosing a vendor item drops it.
    find<QTreeWidget>("deviceTree")->setCurrentItem(nullptr);
    EXPECT_EQ(panel.selectedDevice().id, "SIM-CAN-1");
    EXPECT_TRUE(connectButton->isEnabled());
    find<QTreeWidget>("deviceTree")->setCurrentItem(deviceItem("SIM-CAN-1")->parent());
    EXPECT_TRUE(panel.selectedDevice().id.isEmpty());
    EXPECT_FALSE(connectButton->isEnabled());

    select("SIM-LIN-1");
    EXPECT_NE(panel.findChild<QWidget*>("channelRow_0"), nullptr);
    // The Refresh button is found by its text because it is looked up without an object name here.
    for (QPushButton* button : panel.findChildren<QPushButton*>()) {
        if (button->text() == "Refresh")
            button->click();
    }
    // Refresh removes the channel rows and the selection, so Connect turns off until a device is
    // chosen again.
    EXPECT_EQ(panel.findChild<QWidget*>("channelRow_0"), nullptr);
    EXPECT_TRUE(panel.selectedDevice().id.isEmpty());
    EXPECT_FALSE(connectButton->isEnabled());
}

TEST_F(DevicePanelTest, RowsHaveTheWidgetsOfTheirVendorAndBus)
{
    struct Case {
        const char* device;
        int row;
        bool customTiming; // with termination and receive filter
        bool canFd;
        bool linRole;
    };
    // Custom timing, termination and receive filter come as a group on the maker's CAN rows only;
    // the data timing row needs both CAN FD and custom timing, so the simulated CAN row has CAN FD
    // without it.
    const Case cases[] = {
        {"SIM-CAN-1", 0, false, true, false}, {"SIM-LIN-1", 0, false, false, true},
        {"NVB-FD", 0, true, true, false},     {"NVB-FD", 2, false, false, true},
        {"NVB-CL", 1, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " row " + std::to_string(c.row));
        select(c.device);
        const QString n = QString::number(c.row);
        EXPECT_EQ(panel.findChild<QCheckBox*>("customTiming_" + n) != nullptr, c.customTiming);
        EXPECT_EQ(panel.findChild<QCheckBox*>("channelTerm_" + n) != nullptr, c.customTiming);
        EXPECT_EQ(panel.findChild<QCheckBox*>("channelRxFilter_" + n) != nullptr, c.customTiming);
        EXPECT_EQ(panel.findChild<QCheckBox*>("channelFd_" + n) != nullptr, c.canFd);
        EXPECT_EQ(panel.findChild<QWidget*>("dataTimingRow_" + n) != nullptr, c.canFd && c.customTiming);
        EXPECT_EQ(panel.findChild<QComboBox*>("linRole_" + n) != nullptr, c.linRole);
    }
}

TEST_F(DevicePanelTest, BitRateCombosShowAndSetTheChannelRate)
{
    struct Case {
        const char* channel;
        uint32_t saved;
        const char* shown;
        const char* pick;
        uint32_t picked;
    };
    // 83333 matches no item: the combo shows its first item, "10 kbps", while the record keeps
    // 83333 until a rate is picked.
    const Case cases[] = {
        {"CAN1", 1000000, "1 Mbps", "125 kbps", 125000},
        {"CAN1", 800000, "800 kbps", "1 Mbps", 1000000},
        // A rate no item shows: the first item, while the record keeps its rate until a pick.
        {"CAN1", 83333, "10 kbps", "500 kbps", 500000},
        {"LIN1", 10417, "10417", "9600", 9600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.channel) + " " + std::to_string(c.saved));
        ChannelConfig channel = saved(c.channel);
        channel.baudRate = c.saved;
        select("NVB-FD", {channel});
        // The row is worked out from the first letter of the channel id: LIN1 is row 2 of NVB-FD,
        // and CAN1 is row 0.
        const int row = c.channel[0] == 'L' ? 2 : 0;
        auto* combo = find<QComboBox>(QStringLiteral("channelBaud_%1").arg(row));
        EXPECT_EQ(combo->currentText(), c.shown);
        EXPECT_EQ(panel.selectedDevice().channels[row].baudRate, c.saved);
        combo->setCurrentText(c.pick);
        EXPECT_EQ(panel.selectedDevice().channels[row].baudRate, c.picked);
    }
}

TEST_F(DevicePanelTest, CustomTimingProposesTheFixedRuleOnlyWhereThePrescalerFits)
{
    struct Case {
        const char* device;
        uint32_t baud;
        int brp; // after checking "Custom timing"
        const char* label;
        bool red;
    };
    // Worked values: at 42 MHz and 14 quanta, 1 Mbit/s gives 42000000 / (14 × 1000000) = 3; 800
    // kbit/s gives 3.75, which is not whole, so the starting prescaler 6 stays (42000000 / (6 ×
    // 14) = 500 kbit/s); 10 kbit/s would need 300, above 255. At 80 MHz and 16 quanta, 500 kbit/s
    // gives 10 and 10 kbit/s would need 500.
    const Case cases[] = {
        {"NVB-CL", 1000000, 3, "Sample point 85.7% · 14 tq · actual 1000.0 kbit/s", false},
        // 42 MHz does not divide into 14 quanta at 800 kbit/s: the 500 kbit/s start values stay.
        {"NVB-CL", 800000, 6, "Sample point 85.7% · 14 tq · actual 500.0 kbit/s  ⚠ ≠ baud 800k", true},
        // The rule would need a prescaler of 300, beyond the 8 bits a channel keeps.
        {"NVB-CL", 10000, 6, "Sample point 85.7% · 14 tq · actual 500.0 kbit/s  ⚠ ≠ baud 10k", true},
        {"NVB-FD", 500000, 10, "Sample point 87.5% · 16 tq · actual 500.0 kbit/s", false},
        {"NVB-FD", 10000, 10, "Sample point 87.5% · 16 tq · actual 500.0 kbit/s  ⚠ ≠ baud 10k", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.baud));
        ChannelConfig channel = saved("CAN1");
        channel.baudRate = c.baud;
        select(c.device, {channel});
        auto* label = find<QLabel>("timingDerived_0");
        // The timing spin boxes stay hidden until Custom timing is checked.
        EXPECT_FALSE(find<QWidget>("brpSpin_0")->isVisibleTo(&panel));
        find<QCheckBox>("customTiming_0")->setChecked(true);
        EXPECT_TRUE(find<QWidget>("brpSpin_0")->isVisibleTo(&panel));
        EXPECT_EQ(find<QSpinBox>("brpSpin_0")->value(), c.brp);
        EXPECT_EQ(find<QSpinBox>("brpSpin_0")->maximum(), 255);
        EXPECT_EQ(label->text().toStdString(), c.label);
        // #e74c3c marks the label in red only when the actual rate differs from the chosen rate.
        EXPECT_EQ(label->styleSheet().contains("#e74c3c"), c.red);
        const ChannelConfig& stored = panel.selectedDevice().channels[0];
        EXPECT_EQ(stored.prescaler, c.brp);
        // Proposed timing keeps propSeg at 0.
        EXPECT_EQ(stored.propSeg, 0);

        find<QCheckBox>("customTiming_0")->setChecked(false);
        const ChannelConfig& cleared = panel.selectedDevice().channels[0];
        // Unchecking clears the prescaler, both phase segments, SJW and sample point; checking
        // their sum tests them together.
        EXPECT_EQ(cleared.prescaler + cleared.phaseSeg1 + cleared.phaseSeg2 + cleared.sjw + cleared.samplePoint, 0);
        EXPECT_FALSE(label->styleSheet().contains("#e74c3c"));
    }
}

// With custom timing on, a new bit rate is timed anew: the connection runs at the rate shown,
// and the label tells when the rule cannot time it.
TEST_F(DevicePanelTest, ChangingTheRateWithCustomTimingRetimesTheChannel)
{
    select("NVB-FD");
    find<QCheckBox>("customTiming_0")->setChecked(true);
    ASSERT_EQ(find<QSpinBox>("brpSpin_0")->value(), 10);
    auto* label = find<QLabel>("timingDerived_0");

    find<QComboBox>("channelBaud_0")->setCurrentText("250 kbps");
    // At 250 kbit/s the rule gives 80000000 / (16 × 250000) = 20.
    EXPECT_EQ(find<QSpinBox>("brpSpin_0")->value(), 20);
    EXPECT_EQ(panel.selectedDevice().channels[0].baudRate, 250000u);
    EXPECT_EQ(panel.selectedDevice().channels[0].prescaler, 20);
    EXPECT_EQ(label->text().toStdString(), "Sample point 87.5% · 16 tq · actual 250.0 kbit/s");
    EXPECT_FALSE(label->styleSheet().contains("#e74c3c"));

    find<QComboBox>("channelBaud_0")->setCurrentText("10 kbps");
    // 10 kbit/s would need a prescaler of 500, so the earlier 20 stays, the stored rate becomes
    // the new 10 kbit/s and the label turns red.
    EXPECT_EQ(find<QSpinBox>("brpSpin_0")->value(), 20) << "the rule cannot time 10 kbit/s in 8 bits";
    EXPECT_EQ(label->text().toStdString(), "Sample point 87.5% · 16 tq · actual 250.0 kbit/s  ⚠ ≠ baud 10k");
    EXPECT_TRUE(label->styleSheet().contains("#e74c3c"));
}

TEST_F(DevicePanelTest, SavedTimingIsShownAndSamplePointDropped)
{
    ChannelConfig channel = saved("CAN1");
    channel.samplePoint = 875;
    channel.prescaler = 7;
    channel.propSeg = 1;
    channel.phaseSeg1 = 10;
    channel.phaseSeg2 = 2;
    channel.canFd = true;
    channel.dataBaudRate = 3000000;
    select("NVB-FD", {channel});
    EXPECT_TRUE(find<QCheckBox>("customTiming_0")->isChecked());
    // The saved propSeg 1 and phaseSeg1 10 are shown as one segment: 1 + 10 = 11.
    EXPECT_EQ(find<QSpinBox>("tseg1Spin_0")->value(), 11);
    EXPECT_EQ(find<QSpinBox>("sjwSpin_0")->value(), 1);
    const ChannelConfig& stored = panel.selectedDevice().channels[0];
    // The saved sample point is dropped and propSeg is folded away, so the record keeps only the
    // merged segment.
    EXPECT_EQ(stored.samplePoint, 0);
    EXPECT_EQ(stored.propSeg, 0);
    EXPECT_EQ(stored.phaseSeg1, 11);
    // 3 Mbit/s is not offered: the 2 Mbit/s item replaces it, with the fallback data timing.
    EXPECT_EQ(find<QComboBox>("channelDataBaud_0")->currentText(), "2 Mbps");
    EXPECT_EQ(stored.dataBaudRate, 2000000u);
    EXPECT_EQ(find<QSpinBox>("dataBrpSpin_0")->value(), 1);
    // Fallback data timing at 80 MHz: 1 + 29 + 10 = 40 quanta gives 80000000 / 40 = 2 Mbit/s, with
    // the sample point at (1 + 29) / 40 = 75%.
    EXPECT_EQ(find<QSpinBox>("dataTseg1Spin_0")->value(), 29);
    EXPECT_EQ(find<QLabel>("dataTimingDerived_0")->text().toStdString(),
              "Data phase: sample point 75.0% · 40 tq · actual 2000.0 kbit/s");

    find<QComboBox>("channelDataBaud_0")->setCurrentText("4 Mbps");
    EXPECT_EQ(find<QSpinBox>("dataBrpSpin_0")->value(), 1);
    // At 4 Mbit/s: 1 + 14 + 5 = 20 quanta, 80000000 / 20 = 4 Mbit/s, sample point 15 / 20 = 75%,
    // with SJW equal to segment 2.
    EXPECT_EQ(find<QSpinBox>("dataTseg1Spin_0")->value(), 14);
    EXPECT_EQ(find<QSpinBox>("dataTseg2Spin_0")->value(), 5);
    EXPECT_EQ(find<QSpinBox>("dataSjwSpin_0")->value(), 5);
    const ChannelConfig& fourMbit = panel.selectedDevice().channels[0];
    EXPECT_EQ(fourMbit.dataBaudRate, 4000000u);
    EXPECT_EQ(fourMbit.dataPrescaler, 1);
    EXPECT_EQ(fourMbit.dataPhaseSeg1, 14);

    // CAN FD off: the data combo locks and the data timing is no longer kept.
    find<QCheckBox>("channelFd_0")->setChecked(false);
    EXPECT_FALSE(find<QComboBox>("channelDataBaud_0")->isEnabled());
    EXPECT_FALSE(panel.selectedDevice().channels[0].canFd);
    // Turning CAN FD off also clears the stored data prescaler, not just the checkbox.
    EXPECT_EQ(panel.selectedDevice().channels[0].dataPrescaler, 0);
}

TEST_F(DevicePanelTest, ApplyConfigCopiesSavedChannelsByIdAndFdOnlyWhereSupported)
{
    ChannelConfig can = saved("CAN1");
    can.enabled = true;
    can.canFd = true;
    can.terminator = true;
    ChannelConfig stray = saved("CAN7");
    stray.enabled = true;
    // NVB-CL has no CAN FD, so the saved canFd is not copied, while enabled and terminator are;
    // CAN7 matches no channel and is ignored, so CAN2 keeps its default disabled state.
    select("NVB-CL", {can, stray});
    const auto& channels = panel.selectedDevice().channels;
    EXPECT_TRUE(channels[0].enabled);
    EXPECT_TRUE(channels[0].terminator);
    EXPECT_FALSE(channels[0].canFd);
    EXPECT_FALSE(channels[1].enabled);
    EXPECT_TRUE(find<QCheckBox>("channelEnable_0")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("channelTerm_0")->isChecked());
    EXPECT_TRUE(log.containsFragment("applyConfig: 已回填工程硬件配置: NVB-CL"));
}

TEST_F(DevicePanelTest, ReceiveFilterFieldShowsErrorsOnlyWhileTheFilterIsOn)
{
    select("NVB-FD");
    auto* filter = find<QCheckBox>("channelRxFilter_0");
    auto* ids = find<QLineEdit>("channelRxFilterIds_0");
    EXPECT_FALSE(find<QWidget>("channelRxFilterRow_0")->isVisibleTo(&panel));
    ids->setText("7F0-810");
    // An invalid list gets no red border while the filter is off.
    EXPECT_TRUE(ids->styleSheet().isEmpty());
    filter->setChecked(true);
    EXPECT_TRUE(find<QWidget>("channelRxFilterRow_0")->isVisibleTo(&panel));
    EXPECT_EQ(ids->styleSheet(), "QLineEdit { border: 1px solid #e81123; }");
    EXPECT_EQ(ids->toolTip(), "\"7F0-810\" crosses 7FF: write standard and extended IDs separately");
    // Surrounding spaces are trimmed before the text is stored, so the record keeps "7E8".
    ids->setText("  7E8  ");
    EXPECT_TRUE(ids->styleSheet().isEmpty());
    find<QComboBox>("channelRxFilterMode_0")->setCurrentIndex(1);
    const ChannelConfig& channel = panel.selectedDevice().channels[0];
    EXPECT_TRUE(channel.rxFilterOn);
    // Combo index 1 is stored as mode 2; the default record holds mode 1.
    EXPECT_EQ(channel.rxFilterMode, 2);
    EXPECT_EQ(channel.rxFilterIds, "7E8");
    // The "Receive filter on" mark belongs to a connected channel only.
    EXPECT_FALSE(find<QLabel>("chRxFilterOn")->isVisibleTo(&panel));
}

TEST_F(DevicePanelTest, NoResponseBoxFollowsTheLinRole)
{
    select("NVB-FD");
    auto* noResponse = find<QCheckBox>("linNoResp_2");
    // The no-response box is disabled while the channel is master and is enabled for the slave at
    // index 1.
    EXPECT_FALSE(noResponse->isEnabled());
    find<QComboBox>("linRole_2")->setCurrentIndex(1);
    EXPECT_TRUE(noResponse->isEnabled());
    EXPECT_FALSE(panel.selectedDevice().channels[2].linMaster);
    noResponse->setChecked(true);
    EXPECT_TRUE(panel.selectedDevice().channels[2].linShowNoResponse);
}

TEST_F(DevicePanelTest, EditsAnnounceTheChange)
{
    select("NVB-FD");
    int changes = 0;
    QObject::connect(&panel, &DevicePanel::configurationChanged, [&changes] { ++changes; });
    find<QCheckBox>("channelEnable_1")->setChecked(true);
    find<QComboBox>("channelBaud_1")->setCurrentText("250 kbps");
    find<QCheckBox>("channelTerm_1")->setChecked(true);
    find<QSpinBox>("brpSpin_1")->setValue(4);
    // One configurationChanged per edit: enable, rate, termination and prescaler each announce
    // once.
    EXPECT_EQ(changes, 4);
}

TEST_F(DevicePanelTest, ChannelDisplayNames)
{
    // Only the "Sim " prefix is rewritten to "Simulated "; names without it stay unchanged, even
    // without a number.
    const std::pair<const char*, const char*> cases[] = {
        {"Sim CAN Channel 1", "Simulated CAN Channel 1"}, {"CAN Channel 10", "CAN Channel 10"},
        {"LIN Channel 2", "LIN Channel 2"},               {"CAN Channel", "CAN Channel"},
        {"Channel 1", "Channel 1"},
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(panel.channelDisplayName(name), shown);
    EXPECT_EQ(DevicePanel::deviceDisplayName("Simulation LIN Device"), "Simulated LIN Device");
    EXPECT_EQ(DevicePanel::deviceDisplayName("MZR-NVB"), "MZR-NVB");
}

TEST_F(DevicePanelTest, LanguageChangeRetranslatesThePageAndItsRows)
{
    select("NVB-FD");
    find<QCheckBox>("customTiming_0")->setChecked(true);
    const auto switchTo = [](const char* language) {
        ASSERT_TRUE(I18nManager::instance().loadLanguage(language));
        // The LanguageChange events are delivered and the queue run, so the page has retranslated
        // before the checks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        QCoreApplication::processEvents();
    };
    switchTo("zh_CN");
    // The tree built in English follows too, with the device still selected.
    QTreeWidget* tree = find<QTreeWidget>("deviceTree");
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QString::fromUtf8("模拟设备"));
    ASSERT_NE(deviceItem("SIM-CAN-1"), nullptr);
    EXPECT_EQ(deviceItem("SIM-CAN-1")->text(0), QString::fromUtf8("模拟 CAN 设备 (SIM-0001)"));
    EXPECT_EQ(deviceItem("NVB-FD")->toolTip(0), QString::fromUtf8("通道：2 CAN, 1 LIN"));
    EXPECT_EQ(panel.selectedDevice().id, "NVB-FD");
    // Rebuilding the tree in the new language keeps the same device current.
    EXPECT_EQ(tree->currentItem(), deviceItem("NVB-FD"));
    EXPECT_EQ(find<QCheckBox>("channelTerm_0")->text(), QString::fromUtf8("120 欧终端电阻"));
    EXPECT_TRUE(find<QCheckBox>("channelRxFilter_0")->toolTip().startsWith(QString::fromUtf8("按 CAN ID")));
    // So do the rows built in English: their names, choices, hints and timing.
    const auto items = [this](const char* combo) {
        QStringList texts;
        for (int i = 0; i < find<QComboBox>(combo)->count(); ++i)
            texts << find<QComboBox>(combo)->itemText(i);
        return texts.join('|');
    };
    EXPECT_EQ(find<QCheckBox>("channelEnable_0")->text(), QString::fromUtf8("CAN 通道 1"));
    EXPECT_EQ(find<QCheckBox>("channelEnable_2")->text(), QString::fromUtf8("LIN 通道 1"));
    EXPECT_EQ(items("linRole_2"), QString::fromUtf8("主节点|从节点"));
    EXPECT_EQ(items("channelRxFilterMode_0"), QString::fromUtf8("仅接收列出的 ID|不接收列出的 ID"));
    EXPECT_TRUE(find<QLineEdit>("channelRxFilterIds_0")->placeholderText().startsWith(QString::fromUtf8("例如")));
    EXPECT_TRUE(find<QComboBox>("channelDataBaud_0")->toolTip().startsWith(QString::fromUtf8("数据段波特率")));
    EXPECT_TRUE(find<QLabel>("timingDerived_0")->text().startsWith(QString::fromUtf8("采样点")));
    EXPECT_EQ(find<QLabel>("chLabel_baud")->text(), QString::fromUtf8("波特率:"));
    EXPECT_EQ(find<QLabel>("chStatus")->text(), QString::fromUtf8("○ 空闲"));
    EXPECT_EQ(find<QPushButton>("connectButton")->text(), QString::fromUtf8("连接"));
    // A row built now speaks the new language, its timing label included.
    select("SIM-LIN-1");
    EXPECT_EQ(find<QCheckBox>("channelEnable_0")->text(), QString::fromUtf8("模拟 LIN 通道 1"));
    select("NVB-FD");
    find<QCheckBox>("customTiming_0")->setChecked(true);
    EXPECT_TRUE(find<QLabel>("timingDerived_0")->text().startsWith(QString::fromUtf8("采样点 87.5%")));
    // Switching back proves the same rows and tree follow a second change, and restores English
    // for later tests.
    switchTo("en_US");
    EXPECT_EQ(find<QCheckBox>("channelTerm_0")->text(), "120 Ohm termination");
    EXPECT_EQ(find<QLabel>("chStatus")->text(), "○ Idle");
    EXPECT_EQ(find<QCheckBox>("channelEnable_0")->text(), "CAN Channel 1");
    EXPECT_EQ(items("linRole_2"), "Master|Slave");
    EXPECT_TRUE(find<QLabel>("timingDerived_0")->text().startsWith("Sample point 87.5%"));
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Simulated Devices");
    EXPECT_EQ(deviceItem("SIM-CAN-1")->text(0), "Simulated CAN Device (SIM-0001)");
    EXPECT_EQ(deviceItem("NVB-FD")->toolTip(0), "Channels: 2 CAN, 1 LIN");
}

} // namespace
