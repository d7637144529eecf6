// Connect and Disconnect on the Hardware page with the simulated devices and the maker's
// interface through its stand-in library; the main window's part is played by the test.

#include "gui/widgets/DevicePanel.h"

#include "drivers/interface/HardwareInterface.h"
#include "gui/support/DialogCapture.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/HardwareChannels.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/util/I18nManager.h"
#include "support/LogCapture.h"
#include "support/NvbStandin.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <stdexcept>

using GUI::Widgets::ChannelConfig;
using GUI::Widgets::DeviceInfo;
using GUI::Widgets::DevicePanel;

namespace {

class DevicePanelConnect : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once for the whole suite: the application, the log folder and the library paths
        // stay set for every test.
        TestSupport::guiApp();
        TestSupport::startLogInTemporaryFolder();
        setenv("TARVO_NVB_LIBRARY", TestSupport::NvbStandin::path().c_str(), 1);
        setenv("TARVO_PCAN_LIBRARY", "/nonexistent/libpcanbasic.so", 1);
        setenv("TARVO_PLIN_LIBRARY", "/nonexistent/libplinapi.so", 1);
    }

    void SetUp() override { nvb.reset(1); }

    template <typename T>
    T* find(const QString& name)
    {
        // A missing widget records a test failure and returns null.
        T* widget = panel->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name.toStdString();
        return widget;
    }

    void clickConnect() { find<QPushButton>("connectButton")->click(); }

    TestSupport::IsolatedSettings settings;
    TestSupport::NvbStandin nvb;
    TestSupport::LogCapture log;
    std::unique_ptr<DevicePanel> panel = std::make_unique<DevicePanel>();
};

TEST_F(DevicePanelConnect, RefusesWithAWarningWhatCannotConnect)
{
    struct Case {
        const char* device; // empty: none selected
        QVector<ChannelConfig> channels;
        const char* text;
        const char* chineseText;
    };
    ChannelConfig badFilter = TestSupport::enabledChannel("CAN", 2);
    badFilter.rxFilterOn = true;
    badFilter.rxFilterIds = QStringLiteral("7F0-810");
    // An empty device means nothing is selected, which gives the first warning; SIM-CAN-1 with no
    // saved channel has every channel disabled.
    const Case cases[] = {
        {"", {}, "Please select a device first.", "请先选择设备。"},
        {"SIM-CAN-1", {}, "Please enable at least one channel.", "请至少启用一个通道。"},
        {"NVB-1", {TestSupport::enabledChannel("CAN", 1), badFilter},
         "CAN Channel 2 receive filter: \"7F0-810\" crosses 7FF: write standard and extended IDs separately",
         "CAN 通道 2 接收过滤：“7F0-810” 跨越 7FF：请分开填写标准帧和扩展帧 ID"},
    };
    // The boxes speak the language the user chose.
    for (const char* language : {"en_US", "zh_CN"}) {
        ASSERT_TRUE(I18nManager::instance().loadLanguage(language));
        const bool chinese = QLatin1String(language) == QLatin1String("zh_CN");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.text);
            // A new panel per case, so a device or channel left from the previous case cannot
            // change which warning appears.
            panel = std::make_unique<DevicePanel>();
            // Applied only when the device string is not empty.
            if (*c.device)
                panel->applyConfig(c.device, c.channels);
            // The dialog capture is set up before the click, so the modal box opened during the
            // call is recorded and not left waiting.
            const auto seen = TestSupport::captureNextDialog();
            // Calls the slot by name, so the refusal is checked even where the Connect button
            // would be disabled.
            QMetaObject::invokeMethod(panel.get(), "onConnectClicked");
            EXPECT_EQ(seen->title, chinese ? QString::fromUtf8("警告") : QStringLiteral("Warning"));
            EXPECT_EQ(seen->text, QString::fromUtf8(chinese ? c.chineseText : c.text));
            EXPECT_FALSE(panel->isConnected());
            // A refused connect leaves no driver behind for the caller to take.
            EXPECT_EQ(panel->releaseActiveDriver(), nullptr);
        }
    }
    // Brings English back for the tests that run after this one.
    ASSERT_TRUE(I18nManager::instance().loadLanguage("en_US"));
}

TEST_F(DevicePanelConnect, ConnectHandsTheDriverAndDisconnectResetsThePage)
{
    panel->applyConfig("SIM-CAN-1", {TestSupport::enabledChannel("CAN", 1)});
    std::unique_ptr<Drivers::HardwareInterface> taken;
    DeviceInfo reported;
    QVector<ChannelConfig> reportedChannels;
    QObject::connect(panel.get(), &DevicePanel::connected, [&](DeviceInfo device, QVector<ChannelConfig> channels) {
        reported = device;
        reportedChannels = channels;
        // The handler takes the driver inside the connected signal, the way the main window would.
        taken = panel->releaseActiveDriver();
    });
    int disconnects = 0;
    QObject::connect(panel.get(), &DevicePanel::disconnected, [&] { ++disconnects; });
    clickConnect();

    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(taken->isConnected());
    EXPECT_TRUE(panel->isConnected());
    // The reported device marks its channel connected, while the channel list sent with the signal
    // keeps connected false.
    EXPECT_TRUE(reported.channels[0].connected);
    ASSERT_EQ(reportedChannels.size(), 1);
    EXPECT_FALSE(reportedChannels[0].connected);
    EXPECT_EQ(find<QLabel>("chStatus")->text(), "● Connected");
    EXPECT_FALSE(find<QCheckBox>("channelEnable_0")->isEnabled());
    EXPECT_FALSE(find<QPushButton>("connectButton")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("disconnectButton")->isEnabled());

    // Disconnect on the page resets the labels and buttons and emits disconnected once.
    find<QPushButton>("disconnectButton")->click();
    EXPECT_EQ(disconnects, 1);
    EXPECT_FALSE(panel->isConnected());
    EXPECT_EQ(find<QLabel>("chStatus")->text(), "○ Idle");
    EXPECT_TRUE(find<QCheckBox>("channelEnable_0")->isEnabled());
    EXPECT_TRUE(find<QPushButton>("connectButton")->isEnabled());
    // The driver belongs to whoever took it: the page's disconnect does not reach it.
    EXPECT_TRUE(taken->isConnected());
}

TEST_F(DevicePanelConnect, AFailingDriverLeavesThePageAsItWas)
{
    nvb.force("initialize_ex", 7);
    nvb.force("initialize_ex2", 7);
    nvb.force("initialize_fd", 7);
    nvb.force("initialize", 7);
    panel->applyConfig("NVB-1", {TestSupport::enabledChannel("CAN", 1)});
    const auto seen = TestSupport::captureNextDialog();
    clickConnect();
    EXPECT_EQ(seen->title, "Error");
    // Only the first line of the message is fixed; what follows may vary with the driver.
    EXPECT_TRUE(seen->text.startsWith("Failed to connect to device.\n")) << seen->text.toStdString();
    EXPECT_FALSE(panel->isConnected());
    EXPECT_EQ(panel->releaseActiveDriver(), nullptr);
}

TEST_F(DevicePanelConnect, AnExceptionWhileThePageStillHoldsTheDriverRollsBack)
{
    panel->applyConfig("SIM-CAN-1", {TestSupport::enabledChannel("CAN", 1)});
    int disconnects = 0;
    QObject::connect(panel.get(), &DevicePanel::disconnected, [&] { ++disconnects; });
    // The handler throws before anyone takes the driver, so the page still owns it.
    QObject::connect(panel.get(), &DevicePanel::connected,
                     [](DeviceInfo, QVector<ChannelConfig>) { throw std::runtime_error("session refused"); });
    const auto seen = TestSupport::captureNextDialog();
    clickConnect();
    EXPECT_EQ(seen->text, "Connection failed: session refused");
    EXPECT_FALSE(panel->isConnected());
    EXPECT_EQ(panel->releaseActiveDriver(), nullptr);
    // The rollback emits disconnected once and returns the page to Idle with Connect enabled, as a
    // user disconnect would.
    EXPECT_EQ(disconnects, 1);
    EXPECT_EQ(find<QLabel>("chStatus")->text(), "○ Idle");
    EXPECT_TRUE(find<QPushButton>("connectButton")->isEnabled());
}

TEST_F(DevicePanelConnect, AnExceptionAfterTheSessionTookTheDriverKeepsTheConnection)
{
    panel->applyConfig("SIM-CAN-1", {TestSupport::enabledChannel("CAN", 1)});
    std::unique_ptr<Drivers::HardwareInterface> taken;
    QObject::connect(panel.get(), &DevicePanel::connected, [&](DeviceInfo, QVector<ChannelConfig>) {
        taken = panel->releaseActiveDriver();
        // The throw comes after the driver was taken, so the page stays connected and the session
        // keeps it; an exception that is not a std::exception shows "Unknown error".
        throw 7;
    });
    const auto seen = TestSupport::captureNextDialog();
    clickConnect();
    EXPECT_EQ(seen->text, "Connection failed: Unknown error");
    EXPECT_TRUE(panel->isConnected());
    EXPECT_TRUE(taken && taken->isConnected());
}

TEST_F(DevicePanelConnect, MakersInterfaceReportsItsVersions)
{
    panel->applyConfig("NVB-1", {TestSupport::enabledChannel("CAN", 1)});
    QString firmware;
    // The firmware version reaches the caller through nvbFirmwareVersionRead as well as through a
    // label on the page.
    QObject::connect(panel.get(), &DevicePanel::nvbFirmwareVersionRead, [&](QString v) { firmware = v; });
    clickConnect();
    ASSERT_TRUE(panel->isConnected());
    EXPECT_EQ(firmware, "1.4.2");
    bool shown = false;
    for (QLabel* label : panel->findChildren<QLabel*>())
        shown = shown || label->text().contains("Firmware 1.4.2 · Hardware 2.0.0");
    EXPECT_TRUE(shown);
    // Destroying the page destroys the driver nobody took, closing the device.
    panel.reset();
    EXPECT_FALSE(nvb.calls("uninitialize").empty());
}

TEST_F(DevicePanelConnect, DoubleClickConnectsOnlyWhileNotConnected)
{
    panel->applyConfig("SIM-CAN-1", {TestSupport::enabledChannel("CAN", 1)});
    int connects = 0;
    QObject::connect(panel.get(), &DevicePanel::connected, [&](DeviceInfo, QVector<ChannelConfig>) { ++connects; });
    auto* tree = find<QTreeWidget>("deviceTree");
    QTreeWidgetItem* item = tree->currentItem();
    ASSERT_NE(item, nullptr);
    // The second double-click comes while already connected, so it must not connect again.
    emit tree->itemDoubleClicked(item, 0);
    emit tree->itemDoubleClicked(item, 0);
    EXPECT_EQ(connects, 1);
}

} // namespace
