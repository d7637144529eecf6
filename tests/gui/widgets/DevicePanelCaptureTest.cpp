// Pictures of the Hardware page for a person to look at: the simulated devices, and the maker's
// interface through its stand-in library with a CAN FD channel configured, in both themes, as
// captures/hardware_<device>_<theme>.png in the build folder.

#include "gui/widgets/DevicePanel.h"

#include "TarvoPaths.h"

#include "gui/support/GuiTestApp.h"
#include "gui/support/HardwareChannels.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/util/ThemeManager.h"
#include "support/LogCapture.h"
#include "support/NvbStandin.h"

#include <QDir>
#include <QImage>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

using GUI::Widgets::ChannelConfig;
using GUI::Widgets::DevicePanel;

namespace {

void capture(DevicePanel& panel, const QString& path)
{
    panel.resize(1500, 640);
    panel.show();
    QApplication::processEvents();
    const QImage image = panel.grab().toImage();
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 5) {
        for (int x = 0; x < image.width(); x += 5)
            colours.insert(image.pixel(x, y));
    }
    EXPECT_GT(colours.size(), 20u) << path.toStdString();
}

TEST(DevicePanelCapture, SimulatedAndStandInDevicesInBothThemes)
{
    TestSupport::IsolatedSettings settings;
    QStandardPaths::setTestModeEnabled(true);
    TestSupport::startLogInTemporaryFolder();
    QApplication& app = TestSupport::guiApp();
    setenv("TARVO_NVB_LIBRARY", TestSupport::NvbStandin::path().c_str(), 1);
    setenv("TARVO_PCAN_LIBRARY", "/nonexistent/libpcanbasic.so", 1);
    setenv("TARVO_PLIN_LIBRARY", "/nonexistent/libplinapi.so", 1);
    setenv("TARVO_SIM_LIN_CHANNELS", "2", 1);
    TestSupport::NvbStandin nvb;
    const QString folder = QString::fromLatin1(TARVO_BINARY_DIR) + "/captures";
    ASSERT_TRUE(QDir().mkpath(folder));

    for (const char* theme : {"light", "dark"}) {
        ASSERT_TRUE(ThemeManager::instance().loadTheme(theme));
        ThemeManager::instance().applyToApplication(&app);
        {
            DevicePanel panel;
            ChannelConfig lin2 = TestSupport::enabledChannel("LIN", 2);
            lin2.linMaster = false;
            lin2.linShowNoResponse = true;
            panel.applyConfig("SIM-LIN-1", {TestSupport::enabledChannel("LIN", 1), lin2});
            capture(panel, QStringLiteral("%1/hardware_simulated_lin_%2.png").arg(folder, theme));
        }
        {
            DevicePanel panel;
            ChannelConfig can = TestSupport::enabledChannel("CAN", 1);
            can.canFd = true;
            can.dataBaudRate = 4000000;
            panel.applyConfig("SIM-CAN-1", {can});
            capture(panel, QStringLiteral("%1/hardware_simulated_can_%2.png").arg(folder, theme));
        }
        {
            DevicePanel panel;
            const ChannelConfig can1 = TestSupport::makersCanFdChannel();
            ChannelConfig can2 = TestSupport::enabledChannel("CAN", 2);
            can2.rxFilterOn = true;
            can2.rxFilterIds = QStringLiteral("100-1FF, 7E8, 18DA00F1");
            ChannelConfig lin1 = TestSupport::enabledChannel("LIN", 1);
            lin1.baudRate = 10417;
            panel.applyConfig("NVB-1", {can1, can2, lin1});
            ASSERT_EQ(panel.selectedDevice().id, "NVB-1");
            capture(panel, QStringLiteral("%1/hardware_nvb_fd_%2.png").arg(folder, theme));
        }
    }
}

} // namespace
