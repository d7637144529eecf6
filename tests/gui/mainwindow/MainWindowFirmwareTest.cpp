// The firmware offer as it comes after a connect to the maker's interface through its stand-in
// library: Update Now disconnects the Hardware page first, so the firmware dialog opens rather
// than the hint to disconnect; while the hub is connected the menu entry shows that hint.

#include "gui/support/BoxAnswers.h"
#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/support/MainWindowAccess.h"

#include "core/projects/ProjectManager.h"
#include "gui/widgets/DevicePanel.h"
#include "infrastructure/logging/LogManager.h"
#include "support/CoreTestApp.h"
#include "support/QtPrinters.h"
#include "support/FirmwarePackages.h"
#include "support/NvbStandin.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace {

using Access = GUI::MainWindow::MainWindowTestAccess;

using TestSupport::BoxAnswers;

// Turns each box the answers saw into one "title: text" string, in the order the boxes came, so a
// test can compare a whole box with a single string.
QStringList titlesAndTexts(const BoxAnswers& answers)
{
    QStringList seen;
    for (const TestSupport::Box& box : answers.seen)
        seen << box.title + ": " + box.text;
    return seen;
}

class FirmwareOffer : public ::testing::Test {
protected:
    // Runs once, before the suite's first test: application data is isolated, the GUI application
    // and the log manager exist, and the library variables are in the environment before any
    // window is made.
    static void SetUpTestSuite()
    {
        TestSupport::isolateApplicationData();
        TestSupport::guiApp();
        LogManager::getInstance().initialize();
        // The last argument 1 makes setenv overwrite a value already in the environment.
        setenv("TARVO_NVB_LIBRARY", TestSupport::NvbStandin::path().c_str(), 1);
        setenv("TARVO_PCAN_LIBRARY", "/nonexistent/libpcanbasic.so", 1);
        setenv("TARVO_PLIN_LIBRARY", "/nonexistent/libplinapi.so", 1);
    }

    void SetUp() override
    {
        // Written to the isolated user settings before the window is made, so the window reads
        // this cloud base address and not one from a real user's settings.
        TestSupport::IsolatedSettings::user().setValue("cloud/baseUrl", "http://127.0.0.1:9");
        nvb.reset(1);  // one interface, firmware 1.4.2
        // The package file is written before the window exists; its folder is handed to the window
        // right after initialize() succeeds, so the offer made on connect already sees version
        // 1.5.0.
        QFile package(QString::fromStdString(folder.file("tarvo_1_5_0.bin")));
        ASSERT_TRUE(package.open(QIODevice::WriteOnly));
        package.write(TestSupport::firmwarePackage(1, 5, 0));
        package.close();
        window = std::make_unique<GUI::MainWindow::MainWindow>();
        ASSERT_TRUE(window->initialize());
        Access::useFirmwareFolder(*window, QString::fromStdString(folder.path()));
        Access::newProject(*window);
        window->show();
    }

    void TearDown() override
    {
        // The window is destroyed first, then the shared project manager closes the project the
        // window opened in SetUp.
        window.reset();
        Core::Managers::ProjectManager::instance().closeProject();
    }

    // F5, the interface in the tree, its first channel, Connect: as the user does it.
    GUI::Widgets::DevicePanel* connectInterface()
    {
        // Returns null rather than asserting because gtest's ASSERT macros only work in functions
        // returning void; each test asserts on the returned page instead.
        QKeyEvent f5(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &f5);
        auto* page = qobject_cast<GUI::Widgets::DevicePanel*>(Access::tabs(*window).currentWidget());
        if (page == nullptr)
            return nullptr;
        auto* tree = page->findChild<QTreeWidget*>("deviceTree");
        QTreeWidgetItem* device = nullptr;
        // The tree fills in shortly after the page opens, so this waits up to 5000 ms for an item
        // whose UserRole + 1 data is the device id; if several match, the last one is kept.
        TestSupport::processEventsUntil(
            [&] {
                for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                    if ((*it)->data(0, Qt::UserRole + 1).toString() == "NVB-1")
                        device = *it;
                }
                return device != nullptr;
            },
            5000);
        if (device == nullptr)
            return nullptr;
        tree->setCurrentItem(device);
        page->findChild<QCheckBox*>("channelEnable_0")->click();
        page->findChild<QPushButton*>("connectButton")->click();
        return page;
    }

    TestSupport::TemporaryFolder folder;
    TestSupport::IsolatedSettings settings;
    TestSupport::NvbStandin nvb;
    std::unique_ptr<GUI::MainWindow::MainWindow> window;
};

TEST_F(FirmwareOffer, UpdateNowDisconnectsFirstThenOpensTheFirmwareDialog)
{
    // One answer per box, in the order the boxes come: the offer is answered with its Update Now
    // button, and the firmware dialog that follows with an empty button name.
    BoxAnswers answers({{"firmwareUpdateNowButton"}, {""}});
    GUI::Widgets::DevicePanel* page = connectInterface();
    ASSERT_NE(page, nullptr);
    // The offer and the firmware dialog arrive through the event loop after Connect, so the test
    // waits up to 5000 ms for both.
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answers.seen.size() == 2; }, 5000));
    const QStringList seen = titlesAndTexts(answers);
    EXPECT_EQ(seen[0], "Firmware Update Available: The device is running firmware 1.4.2. TarvoStudio "
                       "includes a newer version, 1.5.0.");
    // section(':', 0, 0) keeps only the title before the first colon; the dialog's text is not
    // compared.
    EXPECT_EQ(seen[1].section(':', 0, 0), "Firmware Update");
    EXPECT_EQ(answers.seen[1].className, "GUI::Dialogs::FirmwareUpdateDialog");
    // Both the page and the hub are disconnected, which is what lets the firmware dialog open in
    // place of the hint to disconnect.
    EXPECT_FALSE(page->isConnected());
    EXPECT_FALSE(Access::hub(*window)->isConnected());
}

TEST_F(FirmwareOffer, LaterKeepsTheConnectionAndTheMenuEntryAsksToDisconnect)
{
    // The offer is answered Later, and the hint that the menu entry shows is answered with OK.
    BoxAnswers answers({{"firmwareLaterButton"}, {"messageButtonOk"}});
    GUI::Widgets::DevicePanel* page = connectInterface();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(TestSupport::processEventsUntil([&] { return answers.seen.size() == 1; }, 5000));
    EXPECT_TRUE(page->isConnected());
    // No wait follows the menu call: the hint box is counted right after it returns.
    Access::menu(*window, "Firmware Update");
    ASSERT_EQ(answers.seen.size(), 2);
    EXPECT_EQ(titlesAndTexts(answers)[1],
              "Firmware Update: Disconnect the device in the Devices panel before updating its firmware.");
    EXPECT_EQ(answers.seen.size(), 2) << "no firmware dialog";
    // Disconnects on the page, since Later left the interface connected.
    page->onDisconnectClicked();
}

} // namespace
