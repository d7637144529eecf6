#pragma once

// A main window whose Hardware page finds the simulated devices and the maker's and PEAK's
// interfaces through their stand-in libraries; every box it shows is closed and kept, and a
// test that saw one it did not expect fails.

#include "gui/support/DialogCapture.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/support/MainWindowAccess.h"
#include "infrastructure/logging/LogManager.h"
#include "support/NvbStandin.h"
#include "support/PcanStandin.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace TestSupport {

class HardwareWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        isolateApplicationData();
        guiApp();
        LogManager::getInstance().initialize();
        setenv("TARVO_NVB_LIBRARY", NvbStandin::path().c_str(), 1);
        setenv("TARVO_PCAN_LIBRARY", PcanStandin::path().c_str(), 1);
        setenv("TARVO_PLIN_LIBRARY", "/nonexistent/libplinapi.so", 1);
        setenv("TARVO_SIM_LIN_CHANNELS", "2", 1);
    }

    void SetUp() override
    {
        // No request may leave the machine: the cloud address points at a closed local port.
        IsolatedSettings::user().setValue("cloud/baseUrl", "http://127.0.0.1:9");
        nvb.reset(1);
        pcan.reset(1);
        window = std::make_unique<GUI::MainWindow::MainWindow>();
        ASSERT_TRUE(window->initialize());
    }

    void TearDown() override
    {
        window.reset();
        EXPECT_TRUE(dialogs.seen().isEmpty()) << "unexpected box: " << dialogs.seen().first().text.toStdString();
    }

    IsolatedSettings settings;
    NvbStandin nvb;
    PcanStandin pcan;
    DialogRecorder dialogs;
    std::unique_ptr<GUI::MainWindow::MainWindow> window;
};

} // namespace TestSupport
