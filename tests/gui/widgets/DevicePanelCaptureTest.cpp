// Pictures of the Hardware page for a person to look at: the simulated devices, and the maker's
// interface through its stand-in library with a CAN FD channel configured, in both themes, as
// captures/hardware_<device>_<theme>.png in the build folder.

#include "gui/widgets/DevicePanel.h"

#include "gui/support/GuiTestApp.h"
#include "gui/support/HardwareChannels.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/support/PageCapture.h"
#include "gui/util/ThemeManager.h"
#include "support/LogCapture.h"
#include "support/NvbStandin.h"

#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

using GUI::Widgets::ChannelConfig;
using GUI::Widgets::DevicePanel;

namespace {

void capture(DevicePanel& panel, const QString& name)
{
    // A fixed size so the pictures of each device and theme can be compared side by side.
    panel.resize(1500, 640);
    panel.show();
    // The panel is shown before saving so the capture holds its laid-out widgets.
    const QImage image = TestSupport::saveCapture(panel, name);
    ASSERT_FALSE(image.isNull()) << name.toStdString();
    // Expects more than 20 from sampledColours(image, 5), so a nearly uniform picture fails.
    EXPECT_GT(TestSupport::sampledColours(image, 5), 20u) << name.toStdString();
}

TEST(DevicePanelCapture, SimulatedAndStandInDevicesInBothThemes)
{
    TestSupport::IsolatedSettings settings;
    // Test mode makes QStandardPaths return test locations for the whole process.
    QStandardPaths::setTestModeEnabled(true);
    TestSupport::startLogInTemporaryFolder();
    QApplication& app = TestSupport::guiApp();
    setenv("TARVO_NVB_LIBRARY", TestSupport::NvbStandin::path().c_str(), 1);
    // Paths that do not exist, so the PEAK drivers load no library and list no devices.
    setenv("TARVO_PCAN_LIBRARY", "/nonexistent/libpcanbasic.so", 1);
    setenv("TARVO_PLIN_LIBRARY", "/nonexistent/libplinapi.so", 1);
    // The simulated LIN device gets two channels, so LIN2 can be captured as a slave.
    setenv("TARVO_SIM_LIN_CHANNELS", "2", 1);
    TestSupport::NvbStandin nvb;

    // Each panel lives in its own scope and is destroyed before the next one is built, so only one
    // page is on screen at a time.
    for (const char* theme : {"light", "dark"}) {
        ASSERT_TRUE(ThemeManager::instance().loadTheme(theme));
        ThemeManager::instance().applyToApplication(&app);
        {
            DevicePanel panel;
            ChannelConfig lin2 = TestSupport::enabledChannel("LIN", 2);
            // LIN2 is made a slave with the no-response display on, so the capture shows the other
            // LIN role and its box enabled.
            lin2.linMaster = false;
            lin2.linShowNoResponse = true;
            panel.applyConfig("SIM-LIN-1", {TestSupport::enabledChannel("LIN", 1), lin2});
            capture(panel, QStringLiteral("hardware_simulated_lin_%1.png").arg(theme));
        }
        {
            DevicePanel panel;
            ChannelConfig can = TestSupport::enabledChannel("CAN", 1);
            can.canFd = true;
            can.dataBaudRate = 4000000;
            panel.applyConfig("SIM-CAN-1", {can});
            capture(panel, QStringLiteral("hardware_simulated_can_%1.png").arg(theme));
        }
        {
            DevicePanel panel;
            const ChannelConfig can1 = TestSupport::makersCanFdChannel();
            ChannelConfig can2 = TestSupport::enabledChannel("CAN", 2);
            can2.rxFilterOn = true;
            // A filter on CAN2 that mixes a range, a standard ID and an extended ID.
            can2.rxFilterIds = QStringLiteral("100-1FF, 7E8, 18DA00F1");
            ChannelConfig lin1 = TestSupport::enabledChannel("LIN", 1);
            lin1.baudRate = 10417;
            panel.applyConfig("NVB-1", {can1, can2, lin1});
            ASSERT_EQ(panel.selectedDevice().id, "NVB-1");
            capture(panel, QStringLiteral("hardware_nvb_fd_%1.png").arg(theme));
        }
    }
}

} // namespace
