#pragma once

// A main window of its own per test with no project open, isolated settings and application
// data, no way to the network, and file choosers that answer from a list.

#include "gui/support/GuiTestApp.h"
#include "gui/support/IsolatedSettings.h"
#include "gui/support/MainWindowAccess.h"

#include "core/projects/ProjectManager.h"
#include "infrastructure/logging/LogManager.h"
#include "support/CoreTestApp.h"
#include "support/TemporaryFolder.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTreeWidget>

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace TestSupport {

inline Core::Managers::ProjectManager& projects()
{
    return Core::Managers::ProjectManager::instance();
}

// The simulated CAN device selected on the Hardware page and its first channel switched on.
inline void enableSimulatedCan(QWidget& page)
{
    auto* tree = page.findChild<QTreeWidget*>("deviceTree");
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* device = nullptr;
    processEventsUntil(
        [&] {
            for (QTreeWidgetItemIterator it(tree); *it; ++it) {
                if ((*it)->data(0, Qt::UserRole + 1).toString() == "SIM-CAN-1")
                    device = *it;
            }
            return device != nullptr;
        },
        5000);
    ASSERT_NE(device, nullptr);
    tree->setCurrentItem(device);
    page.findChild<QCheckBox*>("channelEnable_0")->click();
}

// The simulated CAN device with its first channel, as a user connects it on the Hardware page.
inline void connectSimulatedCan(QWidget& page)
{
    ASSERT_NO_FATAL_FAILURE(enableSimulatedCan(page));
    page.findChild<QPushButton*>("connectButton")->click();
}

class ProjectWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        isolateApplicationData();
        guiApp();
        LogManager::getInstance().initialize();
    }

    void SetUp() override
    {
        // No request may leave the machine: the cloud address points at a closed local port.
        IsolatedSettings::user().setValue("cloud/baseUrl", "http://127.0.0.1:9");
        projects().closeProject();
    }

    void TearDown() override
    {
        window.reset();
        projects().closeProject();
    }

    // The window as the program starts it; every file chooser takes the next of `chosenPaths`
    // (none left: cancelled) and notes its caption in `fileCaptions`.
    void startWindow()
    {
        window = std::make_unique<GUI::MainWindow::MainWindow>();
        ASSERT_TRUE(window->initialize());
        GUI::MainWindow::MainWindowTestAccess::answerFileDialogs(*window, chosenPaths, fileCaptions);
    }

    QString path(const QString& name) const { return QString::fromStdString(folder.path()) + "/" + name; }

public:
    // Open to the commands a test keeps in a table.
    IsolatedSettings settings;
    TemporaryFolder folder;
    std::unique_ptr<GUI::MainWindow::MainWindow> window;
    std::shared_ptr<QStringList> chosenPaths = std::make_shared<QStringList>();
    std::shared_ptr<QStringList> fileCaptions = std::make_shared<QStringList>();
};

} // namespace TestSupport
